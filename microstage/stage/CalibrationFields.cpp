#include "microstage/stage/CalibrationFields.h"

#include "GlobalProcedures/NumberText.h"

#include <cmath>

namespace CalibrationFields {

namespace {

using Field = float CalibrationParameters::*;
constexpr std::array<Field, 6> Fields = {
    &CalibrationParameters::AlphaX, &CalibrationParameters::AlphaY, &CalibrationParameters::AlphaZ,
    &CalibrationParameters::ThetaX, &CalibrationParameters::ThetaY, &CalibrationParameters::ThetaZ};

} // namespace

TTexts Show(const CalibrationParameters& parameters) {
    TTexts texts;
    for (std::size_t i = 0; i < Fields.size(); ++i)
        texts[i] = NumberText::formatFixed3(parameters.*Fields[i]);
    return texts;
}

bool Parse(const TTexts& texts, CalibrationParameters& parameters) {
    bool allParsed = true;
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        const std::optional<double> value = NumberText::parse(texts[i]);
        const float stored = value ? static_cast<float>(*value) : 0.0f;
        if (value && std::isfinite(stored))
            parameters.*Fields[i] = stored;
        else
            allParsed = false;
    }
    return allParsed;
}

} // namespace CalibrationFields
