#include "platform/IniFile.h"

#include "GlobalProcedures/NumberText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

// The text is handed over as UTF-8 already (see decodeText), so the parser needs
// no converter of its own.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <array>

namespace platform {

namespace {

// Bytes 0x80-0x9F of Windows-1252; the other bytes are Latin-1.
constexpr std::array<char16_t, 32> cp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

QString fromWindows1252(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        text += (b >= 0x80 && b < 0xA0) ? QChar(cp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

// The file's text: files of the old Windows program are Windows-1252, which
// is recognised by not being valid UTF-8. A signature is dropped, and a NUL
// byte (which would end the parser's text early) reads as a blank.
QString decodeText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = fromWindows1252(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QChar(0), u' ');
    return text;
}

enum class Load { Missing, Loaded, Unreadable };

Load loadText(const QString& fileName, QString& text) {
    QFile file(fileName);
    if (!file.exists())
        return Load::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return Load::Unreadable;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Load::Unreadable;
    text = decodeText(bytes);
    return Load::Loaded;
}

// The writer edits the file's lines in place, as the profile functions do,
// so that every other line (comments, blank lines, layout) stays as it is.
// It reads lines the way the parser above does: white space is blank and
// tab, a comment starts with ';' or '#', a section line with '[' and its
// name ends at the first ']', a key line has a non-empty key before '='.
// Names are matched with ASCII letters folded, as the parser matches them.

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QStringView trimmedBlanks(QStringView s) {
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

bool sameName(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y - u'A' + u'a');
        if (x != y)
            return false;
    }
    return true;
}

// Section name of a section line, nullopt for any other line.
std::optional<QStringView> sectionOf(QStringView line) {
    const QStringView t = trimmedBlanks(line);
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    return trimmedBlanks(t.sliced(1, close - 1));
}

// Key of a key line, nullopt for any other line.
std::optional<QStringView> keyOf(QStringView line) {
    const QStringView t = trimmedBlanks(line);
    if (t.isEmpty() || t.front() == u';' || t.front() == u'#' || t.front() == u'[')
        return std::nullopt;
    const qsizetype equals = t.indexOf(u'=');
    if (equals <= 0)
        return std::nullopt;
    return trimmedBlanks(t.first(equals));
}

// Lines ended by CR LF, LF or a lone CR.
QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            lines.append(text.sliced(start, i - start));
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.append(text.sliced(start));
    return lines;
}

// The stored value, or nullopt when file, section or key is missing.
std::optional<QString> readValue(const QString& fileName, const QString& section,
                                 const QString& ident) {
    QString text;
    if (loadText(fileName, text) != Load::Loaded)
        return std::nullopt;
    CSimpleIniA ini;
    ini.SetUnicode(true);
    ini.SetMultiKey(false);
    // A '[' line without its ']' is no section; the parser would take the
    // blank lines after it, and the next line, for the section's name.
    QByteArray data;
    for (const QString& line : splitLines(text)) {
        const QStringView t = trimmedBlanks(line);
        if (!(t.startsWith(u'[') && !t.contains(u']')))
            data += line.toUtf8();
        data += '\n';
    }
    if (ini.LoadData(data.constData(), std::size_t(data.size())) < 0)
        return std::nullopt;
    const QByteArray s = section.toUtf8();
    const QByteArray k = ident.toUtf8();
    const char* value = ini.GetValue(s.constData(), k.constData(), nullptr);
    if (value == nullptr)
        return std::nullopt;
    return QString::fromUtf8(value);
}

void setValue(QStringList& lines, const QString& section, const QString& ident,
              const QString& value) {
    bool inSection = false;
    bool found = false;
    qsizetype insertAt = -1; // after the first matching section's last key
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionOf(lines[i])) {
            inSection = sameName(*name, section);
            if (inSection && insertAt < 0)
                insertAt = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        const auto key = keyOf(lines[i]);
        if (!key)
            continue;
        if (insertAt >= 0 && insertAt <= i && !found)
            insertAt = i + 1;
        // Every copy of the key is changed, so that whichever one a reader
        // takes holds the new value.
        if (sameName(*key, ident)) {
            lines[i] = key->toString() + u'=' + value;
            found = true;
        }
    }
    if (found)
        return;
    if (insertAt >= 0) {
        lines.insert(insertAt, ident + u'=' + value);
        return;
    }
    if (!lines.isEmpty() && !trimmedBlanks(lines.last()).isEmpty())
        lines.append(QString());
    lines.append(u'[' + section + u']');
    lines.append(ident + u'=' + value);
}

} // namespace

TIniFile::TIniFile(QString fileName)
    : fileName_(std::move(fileName)) {}

QString TIniFile::ReadString(const QString& Section, const QString& Ident,
                             const QString& Default) const {
    return readValue(fileName_, Section, Ident).value_or(Default);
}

int TIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default) const {
    const auto text = readValue(fileName_, Section, Ident);
    if (!text)
        return Default;
    return NumberText::parseSetupInteger(*text).value_or(Default);
}

double TIniFile::ReadFloat(const QString& Section, const QString& Ident, double Default) const {
    const auto text = readValue(fileName_, Section, Ident);
    if (!text)
        return Default;
    return NumberText::parseSetupReal(*text).value_or(Default);
}

void TIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value) {
    const auto fail = [this] {
        throw EIniFileError(
            QString(QStringLiteral("Unable to write to ") + fileName_).toStdString());
    };
    QString text;
    // A file that exists but cannot be read must not be replaced by one
    // holding only the new key.
    if (loadText(fileName_, text) == Load::Unreadable)
        fail();
    // A line break inside the value would start a line of its own in the
    // file; the value stays on its one line.
    QString value = Value;
    for (QChar& c : value) {
        if (c == u'\r' || c == u'\n')
            c = u' ';
    }
    QStringList lines = splitLines(text);
    setValue(lines, Section, Ident, trimmedBlanks(value).toString());
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }

    const QFileInfo info(fileName_);
    if (!QDir().mkpath(info.absolutePath()))
        fail();
    QSaveFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly))
        fail();
    // Flush before commit(): a failed flush inside commit() is not reported,
    // and a full disk would leave an empty setup file behind.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
        fail();
}

void TIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value) {
    WriteString(Section, Ident, QString::number(Value));
}

void TIniFile::WriteFloat(const QString& Section, const QString& Ident, float Value) {
    WriteString(Section, Ident, NumberText::formatSetupReal(Value));
}

} // namespace platform
