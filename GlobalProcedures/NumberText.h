#pragma once
// Every reader and writer of number texts in the system goes through here.

#include <QChar>
#include <QString>
#include <QStringView>
#include <optional>

namespace NumberText {

// The fixed three-decimal format of table cells, files and parameter fields:
// rounded half away from zero to three decimals (or seven significant digits
// where that is coarser), exactly three digits after a point, no grouping,
// never "-0.000" (1.5 -> "1.500", -12.34567 -> "-12.346", 12345.678 ->
// "12345.680"). Past seven digits before the point: "1.234568E+07".
// Not a number: "NAN", "INF", "-INF" (which parse() rejects).
QString formatFixed3(double value);

// The same rounding with another decimal separator (the live readouts use the
// operating system's separator).
QString formatFixed3(double value, QChar decimalSeparator);

// The strict parse rule: optional leading blanks (spaces), optional sign,
// digits with an optional fraction after a point (".5" and "5." included),
// optional exponent, nothing else. Empty text is not a number ("", "1,05",
// "1.5x", "1.5 " are not numbers); nor is a value beyond the range of a double.
std::optional<double> parse(QStringView text);

// The lenient reader of a position reply's count field: leading blanks skipped,
// then the longest valid leading number is taken and the rest ignored
// ("12a4567" -> 12, " 12 345" -> 12, "1.5e2xx" -> 150); no number at all
// ("", blanks, "-") gives 0, and so does a value beyond the range of a double.
// Never reads outside `field`; cheap enough for every reply.
double readCountField(QStringView field);

// A real of the setup file: the single-precision value widened to double and
// written in general format with up to 15 significant digits, a point as
// separator (1.05f gives "1.04999995231628", 1 gives "1"); scientific
// ("9.99999974737875E-5") below 0.0001 or past 15 digits before the point.
QString formatSetupReal(float value);

// A real read from the setup file; nullopt when the text does not convert.
// Blanks around it are allowed, and a decimal comma is read as well as a
// point (files written on systems that use one).
std::optional<double> parseSetupReal(QStringView text);

// An integer of the setup file: decimal with an optional sign, or 0x (0X)
// followed by hex digits, read as a 32-bit pattern ("0x0A" -> 10,
// "0xFFFFFFFF" -> -1); blanks around it allowed; nullopt otherwise.
std::optional<int> parseSetupInteger(QStringView text);

} // namespace NumberText
