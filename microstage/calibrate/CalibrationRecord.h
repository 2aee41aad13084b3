#pragma once
// The record of a calibration, for the instrument's file: when, against which
// reference, which rows stood for which points, the values found with their
// uncertainties, and the residuals before and after. Comma-separated text.

#include "microstage/calibrate/Pairing.h"
#include "microstage/calibrate/Solver.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace Calibrate {

struct RecordInput {
    QDateTime date;
    QString referenceFile;
    Observations observations;     // the paired points (and distances)
    QStringList leftOut;           // reference points paired with no row
    CalibrationParameters present; // in force before
    Solution solution;
};

QStringList RecordLines(const RecordInput& input);

// Writes the record (UTF-8, CR LF) through a temporary file; on failure
// returns false with a message for the engineer in `error`.
bool WriteRecord(const QString& path, const RecordInput& input, QString& error);

} // namespace Calibrate
