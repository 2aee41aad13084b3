/*
 * Reads the port number and the six calibration parameters from the setup file, each falling back
 * to its default, and writes a single parameter chosen by a Save button's tag. Keys maps each
 * parameter to its section and key in tag order, so a tag from 1 to 6 indexes it directly.
 */
#include "microstage/stage/SetupFile.h"

#include "platform/IniFile.h"

#include <array>
#include <cmath>
#include <limits>

namespace SetupFile {

namespace {

struct ParameterKey {
    const char* section;
    const char* key;
    float CalibrationParameters::*field;
};

// In tag order.
const std::array<ParameterKey, 6> Keys = {{
    {"Scale Factors", "Alpha X", &CalibrationParameters::AlphaX},
    {"Scale Factors", "Alpha Y", &CalibrationParameters::AlphaY},
    {"Scale Factors", "Alpha Z", &CalibrationParameters::AlphaZ},
    {"Offset Angles", "Theta X", &CalibrationParameters::ThetaX},
    {"Offset Angles", "Theta Y", &CalibrationParameters::ThetaY},
    {"Offset Angles", "Theta Z", &CalibrationParameters::ThetaZ},
}};

// A value that does not survive the single-precision store cannot be a
// parameter: it would turn every reading into infinity.
float ReadParameter(const platform::TIniFile& file, const ParameterKey& key, float fallback) {
    const double value =
        file.ReadFloat(QLatin1String(key.section), QLatin1String(key.key), fallback);
    const float stored = static_cast<float>(value);
    // A double such as 1e40 is read from the file but becomes infinity as a float, so the fallback
    // is kept instead.
    return std::isfinite(stored) ? stored : fallback;
}

} // namespace

TValues Read(const QString& fileName) {
    const platform::TIniFile file(fileName);
    TValues values;
    values.Problem = file.ReadProblem();
    values.PortNumber = file.ReadInteger(QStringLiteral("USB Comms"), QStringLiteral("Port Number"),
                                         DefaultPortNumber);
    for (const ParameterKey& key : Keys)
        values.Parameters.*key.field = ReadParameter(file, key, values.Parameters.*key.field);
    return values;
}

void WriteParameter(const QString& fileName, int tag, const CalibrationParameters& parameters) {
    if (tag < FirstParameterTag || tag > LastParameterTag)
        return;
    // Tag 3 gives Keys[2], "Alpha Z"; a tag outside 1 to 6 has already returned without writing.
    const ParameterKey& key = Keys[std::size_t(tag - FirstParameterTag)];
    platform::TIniFile file(fileName);
    file.WriteFloat(QLatin1String(key.section), QLatin1String(key.key), parameters.*key.field);
}

} // namespace SetupFile
