#pragma once
// Every reader and writer of number texts in the system goes through here.

#include <QChar>
#include <QString>
#include <QStringView>
#include <optional>

namespace NumberText {

// The fixed three-decimal format of table cells, files and parameter fields:
// rounded to three decimals (or seven significant digits where that is
// coarser), a point as separator, no grouping, never "-0.000"; scientific
// notation past seven digits before the point.
QString formatFixed3(double value);

// The same rounding with another decimal separator (the live readouts use the
// operating system's separator).
QString formatFixed3(double value, QChar decimalSeparator);

// The strict parse rule: optional leading blanks, optional sign, digits with an
// optional fraction after a point, optional exponent, nothing else. Empty text
// is not a number.
std::optional<double> parse(QStringView text);

// The lenient reader of a position reply's count field: leading blanks skipped,
// then the longest valid leading number is taken; no number at all gives 0.
double readCountField(QStringView field);

// A real of the setup file: the single-precision value widened to double and
// written in general format with up to 15 significant digits
// (1.05f gives "1.04999995231628", 1 gives "1").
QString formatSetupReal(float value);

// A real read from the setup file; nullopt when the text does not convert.
std::optional<double> parseSetupReal(QStringView text);

// An integer of the setup file: decimal, or 0x followed by hex digits.
std::optional<int> parseSetupInteger(QStringView text);

} // namespace NumberText
