/*
 * Gives a float's shortest round-tripping fixed-notation decimal, with nine significant digits as
 * a fallback if conversion fails, and negative zero written as 0.
 */
#include "microstage/calibrate/FieldText.h"

#include <charconv>

namespace Calibrate {

QString FieldText(float value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return QString::number(double(value), 'g', 9);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

} // namespace Calibrate
