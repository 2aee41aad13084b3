#include "GlobalProcedures/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace NumberText {

namespace {

// The decimal digits of a finite, non-zero value: value = 0.d1d2d3... * 10^exponent.
struct Digits {
    std::string digits; // significant digits, no leading zero
    int exponent = 0;   // digits before the point
    bool negative = false;
};

// Seventeen significant digits, correctly rounded, are the value's own
// digits; the shorter forms below are rounded from them half away from zero.
Digits decimalDigits(double value) {
    Digits d;
    d.negative = std::signbit(value);
    std::array<char, 64> buffer{};
    const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                 std::chars_format::scientific, 16);
    const std::string_view text(buffer.data(), r.ptr - buffer.data());
    // "d.dddddddddddddddde+XX"
    const auto e = text.find('e');
    for (char c : text.substr(0, e))
        if (c != '.')
            d.digits.push_back(c);
    int exp10 = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                    exp10);
    d.exponent = exp10 + 1;
    return d;
}

// Keeps `count` significant digits, rounding half away from zero. A carry
// past the first digit raises the exponent. count <= 0 may round to nothing.
void roundTo(Digits& d, int count) {
    if (count < 0) {
        d.digits.clear();
        return;
    }
    if (static_cast<std::size_t>(count) >= d.digits.size())
        return;
    const bool up = d.digits[count] >= '5';
    d.digits.resize(count);
    if (!up)
        return;
    int i = count - 1;
    while (i >= 0 && d.digits[i] == '9') {
        d.digits[i] = '0';
        --i;
    }
    if (i >= 0) {
        ++d.digits[i];
    } else {
        d.digits.insert(d.digits.begin(), '1');
        d.digits.resize(std::max(count, 1));
        ++d.exponent;
    }
}

bool allZero(const std::string& digits) {
    return digits.find_first_not_of('0') == std::string::npos;
}

QString nonFinite(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Scientific form "d.ddddddE+XX": the mantissa's digits with trailing zeros
// kept to `keep` digits (0: trailing zeros dropped), a sign and at least two
// exponent digits.
QString scientific(const Digits& d, QChar separator, int keep) {
    std::string digits = d.digits;
    if (keep > 0)
        digits.resize(keep, '0');
    else
        while (digits.size() > 1 && digits.back() == '0')
            digits.pop_back();
    QString out;
    if (d.negative)
        out += u'-';
    out += QChar(u'0' + (digits[0] - '0'));
    if (digits.size() > 1) {
        out += separator;
        out += QString::fromLatin1(digits.data() + 1, qsizetype(digits.size() - 1));
    }
    const int exp10 = d.exponent - 1;
    out += exp10 < 0 ? QStringLiteral("E-") : QStringLiteral("E+");
    out += QStringLiteral("%1").arg(std::abs(exp10), keep > 0 ? 2 : 1, 10, QChar(u'0'));
    return out;
}

// Writes digits that are scaled by `exponent` in positional form, with at
// least `minDecimals` digits after the separator (none when 0 and no
// fraction is left).
QString positional(const Digits& d, QChar separator, int minDecimals) {
    QString out;
    if (d.negative)
        out += u'-';
    const int count = int(d.digits.size());
    if (d.exponent <= 0) {
        out += u'0';
    } else {
        for (int i = 0; i < d.exponent; ++i)
            out += QLatin1Char(i < count ? d.digits[i] : '0');
    }
    QString fraction;
    for (int i = d.exponent; i < count; ++i)
        fraction += QLatin1Char(i < 0 ? '0' : d.digits[i]);
    if (fraction.size() < minDecimals)
        fraction += QString(minDecimals - fraction.size(), u'0');
    if (!fraction.isEmpty()) {
        out += separator;
        out += fraction;
    }
    return out;
}

constexpr int FixedPrecision = 7;
constexpr int FixedDecimals = 3;
constexpr int SetupPrecision = 15;

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Length of the longest prefix of `s` (from `pos`) that is a number:
// sign, digits, optional point and fraction, optional exponent. 0 when no
// digit of the mantissa is present.
qsizetype numberLength(QStringView s, qsizetype pos, QChar point) {
    const qsizetype start = pos;
    if (pos < s.size() && (s[pos] == u'+' || s[pos] == u'-'))
        ++pos;
    qsizetype mantissaDigits = 0;
    while (pos < s.size() && isDigit(s[pos])) {
        ++pos;
        ++mantissaDigits;
    }
    if (pos < s.size() && s[pos] == point) {
        qsizetype p = pos + 1;
        while (p < s.size() && isDigit(s[p])) {
            ++p;
            ++mantissaDigits;
        }
        if (mantissaDigits > 0)
            pos = p;
    }
    if (mantissaDigits == 0)
        return 0;
    if (pos < s.size() && (s[pos] == u'e' || s[pos] == u'E')) {
        qsizetype p = pos + 1;
        if (p < s.size() && (s[p] == u'+' || s[p] == u'-'))
            ++p;
        if (p < s.size() && isDigit(s[p])) {
            while (p < s.size() && isDigit(s[p]))
                ++p;
            pos = p;
        }
    }
    return pos - start;
}

// Converts a text already known to be a number (numberLength covered all of
// it). nullopt when the value lies beyond the range of a double; a value too
// small for one becomes zero.
std::optional<double> convert(QStringView number, QChar point) {
    std::string ascii;
    ascii.reserve(number.size());
    for (QChar c : number) {
        if (c == point)
            ascii.push_back('.');
        else if (c != u'+')
            ascii.push_back(char(c.unicode()));
    }
    double value = 0;
    const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (r.ec == std::errc())
        return value;
    if (r.ec != std::errc::result_out_of_range)
        return std::nullopt;
    // Tell overflow from underflow by the position of the first significant
    // digit relative to the point, plus the exponent.
    long long magnitude = 0;
    bool seenDigit = false;
    bool afterPoint = false;
    std::size_t i = 0;
    for (; i < ascii.size() && ascii[i] != 'e' && ascii[i] != 'E'; ++i) {
        const char c = ascii[i];
        if (c == '.') {
            afterPoint = true;
        } else if (c >= '1' && c <= '9') {
            seenDigit = true;
            if (!afterPoint)
                ++magnitude;
        } else if (c == '0') {
            if (seenDigit && !afterPoint)
                ++magnitude;
            else if (!seenDigit && afterPoint)
                --magnitude;
        }
    }
    long long exponent = 0;
    bool negativeExponent = false;
    for (++i; i < ascii.size(); ++i) {
        if (ascii[i] == '-')
            negativeExponent = true;
        else if (ascii[i] >= '0' && ascii[i] <= '9' && exponent < 1'000'000'000)
            exponent = exponent * 10 + (ascii[i] - '0');
    }
    magnitude += negativeExponent ? -exponent : exponent;
    if (magnitude > 0)
        return std::nullopt;
    return ascii[0] == '-' ? -0.0 : 0.0;
}

qsizetype skipBlanks(QStringView s) {
    qsizetype pos = 0;
    while (pos < s.size() && s[pos] == u' ')
        ++pos;
    return pos;
}

std::optional<double> parseWith(QStringView text, QChar point) {
    const qsizetype start = skipBlanks(text);
    const qsizetype length = numberLength(text, start, point);
    if (length == 0 || start + length != text.size())
        return std::nullopt;
    return convert(text.sliced(start, length), point);
}

} // namespace

QString formatFixed3(double value) {
    return formatFixed3(value, u'.');
}

QString formatFixed3(double value, QChar decimalSeparator) {
    if (!std::isfinite(value))
        return nonFinite(value);
    if (value == 0)
        return QStringLiteral("0") + decimalSeparator + QStringLiteral("000");
    Digits d = decimalDigits(value);
    roundTo(d, std::min(FixedPrecision, d.exponent + FixedDecimals));
    if (d.digits.empty() || allZero(d.digits))
        return QStringLiteral("0") + decimalSeparator + QStringLiteral("000");
    if (d.exponent > FixedPrecision)
        return scientific(d, decimalSeparator, FixedPrecision);
    return positional(d, decimalSeparator, FixedDecimals);
}

std::optional<double> parse(QStringView text) {
    return parseWith(text, u'.');
}

double readCountField(QStringView field) {
    const qsizetype start = skipBlanks(field);
    const qsizetype length = numberLength(field, start, u'.');
    if (length == 0)
        return 0;
    // A value beyond the range of a double cannot be a count; zero keeps
    // infinities out of the readouts and plots.
    return convert(field.sliced(start, length), u'.').value_or(0.0);
}

QString formatSetupReal(float value) {
    const double wide = value;
    if (!std::isfinite(wide))
        return nonFinite(wide);
    if (wide == 0)
        return QStringLiteral("0");
    Digits d = decimalDigits(wide);
    roundTo(d, SetupPrecision);
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();
    // Positional while the digits before the point fit the precision and
    // the value is not smaller than 0.0001; scientific otherwise.
    if (d.exponent > SetupPrecision || d.exponent < -3)
        return scientific(d, u'.', 0);
    return positional(d, u'.', 0);
}

std::optional<double> parseSetupReal(QStringView text) {
    // Blanks around the value are not part of it. Files written on a system
    // with a decimal comma hold "1,05"; reading that as the default would
    // silently lose a calibration, so either separator is taken.
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    text = text.first(end);
    if (auto value = parseWith(text, u'.'))
        return value;
    return parseWith(text, u',');
}

std::optional<int> parseSetupInteger(QStringView text) {
    qsizetype pos = skipBlanks(text);
    qsizetype end = text.size();
    while (end > pos && text[end - 1] == u' ')
        --end;
    const QStringView body = text.sliced(pos, end - pos);
    if (body.size() > 2 && body[0] == u'0' && (body[1] == u'x' || body[1] == u'X')) {
        // Hexadecimal: the bit pattern of a 32-bit integer, as the profile
        // functions have always read it (0xFFFFFFFF is -1).
        quint64 value = 0;
        for (QChar c : body.sliced(2)) {
            int digit = 0;
            if (isDigit(c))
                digit = c.unicode() - u'0';
            else if (c >= u'a' && c <= u'f')
                digit = c.unicode() - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                digit = c.unicode() - u'A' + 10;
            else
                return std::nullopt;
            value = value * 16 + quint64(digit);
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
        }
        return static_cast<int>(static_cast<quint32>(value));
    }
    qsizetype i = 0;
    bool negative = false;
    if (i < body.size() && (body[i] == u'+' || body[i] == u'-')) {
        negative = body[i] == u'-';
        ++i;
    }
    if (i == body.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < body.size(); ++i) {
        if (!isDigit(body[i]))
            return std::nullopt;
        value = value * 10 + (body[i].unicode() - u'0');
        if (value > qint64(1) << 31)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace NumberText
