#pragma once
// The one text codec of both programs for files "in the system's 8-bit code
// page": UTF-8, where every byte that does not belong to a valid UTF-8
// sequence is taken as Windows-1252, so that files written by the old Windows
// program (one byte per character) read with their accents intact, and files
// that mix both read as well.

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace platform {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F. The five bytes the
// code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) give the control
// character of the same value, as Windows itself converts them, so that no
// byte is lost.
QChar fromWindows1252(unsigned char byte);

// The text in Windows-1252, one byte per character; nothing when a character
// has no place in the code page.
std::optional<QByteArray> toWindows1252(QStringView text);

// The bytes of a text file: Windows-1252 when every character fits and the
// bytes read back as the same text (so the old Windows program reads the file
// as written), UTF-8 otherwise.
QByteArray encodeText(QStringView text);

// UTF-8 with the Windows-1252 fallback above; a leading byte-order mark is
// dropped.
QString decodeText(const QByteArray& bytes);

// The lines of a text, split at CR LF, LF or a lone CR. A terminator at the
// very end does not start another line, so an empty text has no lines.
QStringList splitLines(QStringView text);

// Walks the lines of a text as splitLines splits them, without copying them:
// a file of millions of short lines costs seconds when each becomes a string
// of its own, and a reader needs only the first lines of a section.
class LineReader {
public:
    explicit LineReader(QStringView text)
        : text_(text) {}

    // The next line, or nothing when the text is used up.
    std::optional<QStringView> next();

    // The text after the lines read so far.
    QStringView rest() const { return text_.sliced(pos_); }

private:
    QStringView text_;
    qsizetype pos_ = 0;
};

} // namespace platform
