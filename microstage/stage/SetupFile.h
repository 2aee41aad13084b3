#pragma once
// The setup file: the COM port of the stage controller and the calibration
// parameters, each key read with its default.

#include "microstage/stage/Calibration.h"

#include <QString>

namespace SetupFile {

inline constexpr int DefaultPortNumber = 99;

struct TValues {
    int PortNumber = DefaultPortNumber;
    CalibrationParameters Parameters;
    // Why a setup file that is there was not read (so the defaults are in
    // force); empty when it was read or there is none.
    QString Problem;
};

// Reads [USB Comms] "Port Number" and the six parameters. A missing file,
// section or key, an empty value or one that does not convert (including a
// real beyond single precision) gives the default.
TValues Read(const QString& fileName);

// The Save buttons' tags 1 to 6: alpha x, y, z, theta x, y, z.
inline constexpr int FirstParameterTag = 1;
inline constexpr int LastParameterTag = 6;

// Writes the one key that belongs to the tag, from `parameters`, and keeps
// everything else in the file. Throws platform::EIniFileError ("Unable to
// write to " + file name) when the file cannot be written.
void WriteParameter(const QString& fileName, int tag, const CalibrationParameters& parameters);

} // namespace SetupFile
