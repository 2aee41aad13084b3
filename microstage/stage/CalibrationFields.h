#pragma once
// The six parameter fields of the maintenance column as texts: shown in the
// fixed three-decimal form where that reads back the stored value, with more
// decimals (up to seven significant digits) where it does not; parsed back by
// Apply and Save.

#include "microstage/stage/Calibration.h"

#include <QString>
#include <array>

namespace CalibrationFields {

// alpha x, alpha y, alpha z, theta x, theta y, theta z.
using TTexts = std::array<QString, 6>;

TTexts Show(const CalibrationParameters& parameters);

// Parses each text with the strict rule (point as separator) and stores each
// value that parses into its parameter; a text that does not parse, or whose
// value does not fit single precision, leaves its parameter as it was.
// Returns false when any of the six failed.
bool Parse(const TTexts& texts, CalibrationParameters& parameters);

// What Apply leaves after bad data: factors 1 and square axes (angles 0).
inline constexpr CalibrationParameters BadDataFallback{};

} // namespace CalibrationFields
