#include "microstage/stage/CalibrationFields.h"

#include "GlobalProcedures/NumberText.h"

#include <algorithm>
#include <cmath>

namespace CalibrationFields {

namespace {

constexpr int FixedDecimals = 3;

using Field = float CalibrationParameters::*;
constexpr std::array<Field, 6> Fields = {
    &CalibrationParameters::AlphaX, &CalibrationParameters::AlphaY, &CalibrationParameters::AlphaZ,
    &CalibrationParameters::ThetaX, &CalibrationParameters::ThetaY, &CalibrationParameters::ThetaZ};

// The stored value as few digits as read back the same single-precision
// value: the three-decimal form where that is enough (as the fields have
// always shown), else up to seven significant digits, so that a solved
// 1.000498 is not cut to 1.000 and made live by the next Apply.
QString fieldText(float value) {
    const QString fixed3 = NumberText::formatFixed3(value);
    const std::optional<double> back = NumberText::parse(fixed3);
    if (!std::isfinite(value) || value == 0 || (back && static_cast<float>(*back) == value))
        return fixed3;
    constexpr int Significant = 7;
    const int integerDigits = int(std::floor(std::log10(std::abs(double(value))))) + 1;
    const int most = std::max(FixedDecimals, Significant - integerDigits);
    QString text = fixed3;
    for (int decimals = FixedDecimals + 1; decimals <= most; ++decimals) {
        text = QString::number(double(value), 'f', decimals);
        if (static_cast<float>(text.toDouble()) == value)
            break;
    }
    return text;
}

} // namespace

TTexts Show(const CalibrationParameters& parameters) {
    TTexts texts;
    for (std::size_t i = 0; i < Fields.size(); ++i)
        texts[i] = fieldText(parameters.*Fields[i]);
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
