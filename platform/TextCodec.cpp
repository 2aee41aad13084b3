#include "platform/TextCodec.h"

#include <QStringDecoder>

#include <algorithm>
#include <iterator>

namespace platform {

namespace {

constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence starting at p (1 to 4), or 0 when the
// bytes there do not form one: overlong forms, surrogates and values past
// U+10FFFF are invalid.
int sequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (end - p < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if (!isContinuation(p[i]))
            return 0;
    return length;
}

QString decodeMixed(const unsigned char* p, const unsigned char* end) {
    QString text;
    text.reserve(end - p);
    while (p < end) {
        const int length = sequenceLength(p, end);
        if (length == 0) {
            text.append(fromWindows1252(*p));
            ++p;
        } else {
            text.append(QString::fromUtf8(reinterpret_cast<const char*>(p), length));
            p += length;
        }
    }
    return text;
}

} // namespace

QChar fromWindows1252(unsigned char byte) {
    return QChar((byte >= 0x80 && byte < 0xA0) ? Cp1252High[byte - 0x80] : char16_t(byte));
}

std::optional<QByteArray> toWindows1252(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes.append(char(u));
            continue;
        }
        const auto* found = std::find(std::begin(Cp1252High), std::end(Cp1252High), u);
        if (found == std::end(Cp1252High))
            return std::nullopt;
        bytes.append(char(0x80 + (found - std::begin(Cp1252High))));
    }
    return bytes;
}

QByteArray encodeText(QStringView text) {
    // A few texts of accented capitals and symbols ("Ã¼") give bytes that are
    // valid UTF-8 of another text; those stay UTF-8, or they would read back
    // changed.
    if (const auto bytes = toWindows1252(text); bytes && decodeText(*bytes) == text)
        return *bytes;
    return text.toUtf8();
}

QString decodeText(const QByteArray& bytes) {
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = begin + bytes.size();
    if (end - begin >= 3 && begin[0] == 0xEF && begin[1] == 0xBB && begin[2] == 0xBF)
        begin += 3;
    // Almost every file is valid UTF-8 (or plain ASCII): decode it in one go
    // and fall back byte by byte only when that fails.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(begin, end));
    if (!utf8.hasError())
        return text;
    return decodeMixed(begin, end);
}

std::optional<QStringView> LineReader::next() {
    const qsizetype n = text_.size();
    if (pos_ >= n)
        return std::nullopt;
    const qsizetype start = pos_;
    qsizetype i = start;
    while (i < n && text_[i] != u'\r' && text_[i] != u'\n')
        ++i;
    const QStringView line = text_.sliced(start, i - start);
    if (i < n && text_[i] == u'\r' && i + 1 < n && text_[i + 1] == u'\n')
        ++i;
    pos_ = i < n ? i + 1 : n;
    return line;
}

QStringList splitLines(QStringView text) {
    QStringList lines;
    LineReader reader(text);
    while (const auto line = reader.next())
        lines.append(line->toString());
    return lines;
}

} // namespace platform
