#include "platform/IniFile.h"

#include "GlobalProcedures/NumberText.h"
#include "platform/RegularFile.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

// The text is handed over as UTF-8 already (see decodeSetupText), so the parser needs
// no converter of its own.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <optional>
#include <vector>

namespace platform {

namespace {

// Far above any real setup file (a few hundred bytes); anything larger is
// not one and is read as an unreadable file.
constexpr qint64 MaxSetupFileBytes = 1024 * 1024;

enum class Load { Missing, Loaded, Unreadable };

struct TLoaded {
    Load load = Load::Unreadable;
    QByteArray bytes;
    QString problem; // why an existing file cannot be used, for the write error
};

TLoaded loadBytes(const QString& fileName) {
    TFileRead read = readRegularFile(fileName, MaxSetupFileBytes);
    switch (read.outcome) {
    case ReadOutcome::Read:
        return {Load::Loaded, std::move(read.bytes), {}};
    case ReadOutcome::Missing:
        return {Load::Missing, {}, {}};
    case ReadOutcome::NotRegular:
        return {Load::Unreadable,
                {},
                notRegularReason() +
                    QStringLiteral(". Remove it, so that the setup file can be made there.")};
    case ReadOutcome::TooLarge:
        return {Load::Unreadable,
                {},
                QStringLiteral("it is larger than %1, far more than a setup file holds. Check "
                               "the file, or remove it.")
                    .arg(sizeText(MaxSetupFileBytes))};
    case ReadOutcome::Failed:
        break;
    }
    return {Load::Unreadable, {}, read.error};
}

// The file's text (see TextCodec.h). A NUL byte, which would end the
// parser's text early, reads as a blank.
QString decodeSetupText(const QByteArray& bytes) {
    QString text = decodeText(bytes);
    text.replace(QChar(0), u' ');
    return text;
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

// The stored value, or nullopt when file, section or key is missing.
std::optional<QString> readValue(const QString& fileName, const QString& section,
                                 const QString& ident) {
    const TLoaded loaded = loadBytes(fileName);
    if (loaded.load != Load::Loaded)
        return std::nullopt;
    const QString text = decodeSetupText(loaded.bytes);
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

// One line of the file as it stands: its bytes and line end, which a write
// keeps unless this is the line it changes, and its text for finding keys.
struct TLine {
    QByteArray bytes;
    QByteArray end; // "\r\n", "\n", "\r", or empty for a last line without one
    QString text;
};

// The lines of the file's bytes, split as splitLines splits the text: line
// ends are single bytes in UTF-8 and in Windows-1252 alike, so the n-th line
// of the bytes decodes to the n-th line of the text. A leading byte-order
// mark goes into `head`.
std::vector<TLine> fileLines(const QByteArray& bytes, QByteArray& head) {
    const QByteArray bom("\xEF\xBB\xBF");
    head = bytes.startsWith(bom) ? bom : QByteArray();
    const QStringList texts = splitLines(decodeSetupText(bytes));
    std::vector<TLine> lines;
    lines.reserve(std::size_t(texts.size()));
    qsizetype start = head.size();
    const qsizetype n = bytes.size();
    for (qsizetype i = start; i < n; ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        const qsizetype endLength = (bytes[i] == '\r' && i + 1 < n && bytes[i + 1] == '\n') ? 2 : 1;
        lines.push_back({bytes.sliced(start, i - start), bytes.sliced(i, endLength), {}});
        i += endLength - 1;
        start = i + 1;
    }
    if (start < n)
        lines.push_back({bytes.sliced(start), {}, {}});
    for (std::size_t i = 0; i < lines.size() && qsizetype(i) < texts.size(); ++i)
        lines[i].text = texts[qsizetype(i)];
    return lines;
}

TLine newLine(const QString& text) {
    return {text.toUtf8(), QByteArrayLiteral("\r\n"), text};
}

void setValue(std::vector<TLine>& lines, const QString& section, const QString& ident,
              const QString& value) {
    bool inSection = false;
    bool found = false;
    std::ptrdiff_t insertAt = -1; // after the first matching section's last key
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto at = std::ptrdiff_t(i);
        if (const auto name = sectionOf(lines[i].text)) {
            inSection = sameName(*name, section);
            if (inSection && insertAt < 0)
                insertAt = at + 1;
            continue;
        }
        if (!inSection)
            continue;
        const auto key = keyOf(lines[i].text);
        if (!key)
            continue;
        if (insertAt >= 0 && insertAt <= at && !found)
            insertAt = at + 1;
        // Every copy of the key is changed, so that whichever one a reader
        // takes holds the new value. The line keeps its own line end.
        if (sameName(*key, ident)) {
            const QString text = key->toString() + u'=' + value;
            lines[i].bytes = text.toUtf8();
            lines[i].text = text;
            found = true;
        }
    }
    if (found)
        return;
    // A line is added after the last line: that one needs a line end now.
    const auto endLastLine = [&lines] {
        if (!lines.empty() && lines.back().end.isEmpty())
            lines.back().end = QByteArrayLiteral("\r\n");
    };
    if (insertAt >= 0) {
        if (std::size_t(insertAt) == lines.size())
            endLastLine();
        lines.insert(lines.begin() + insertAt, newLine(ident + u'=' + value));
        return;
    }
    endLastLine();
    if (!lines.empty() && !trimmedBlanks(lines.back().text).isEmpty())
        lines.push_back(newLine(QString()));
    lines.push_back(newLine(u'[' + section + u']'));
    lines.push_back(newLine(ident + u'=' + value));
}

} // namespace

TIniFile::TIniFile(QString fileName)
    : fileName_(std::move(fileName)) {}

QString TIniFile::ReadProblem() const {
    const TLoaded loaded = loadBytes(fileName_);
    return loaded.load == Load::Unreadable ? loaded.problem : QString();
}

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
    const auto fail = [this](const QString& reason) {
        QString message = QStringLiteral("Unable to write to ") + fileName_;
        if (!reason.isEmpty())
            message += QStringLiteral(": ") + reason;
        throw EIniFileError(message.toStdString());
    };
    // A file that exists but cannot be read must not be replaced by one
    // holding only the new key; nor may a device or a FIFO be replaced.
    const TLoaded loaded = loadBytes(fileName_);
    if (loaded.load == Load::Unreadable)
        fail(loaded.problem);
    // A line break inside the value would start a line of its own in the
    // file; the value stays on its one line.
    QString value = Value;
    for (QChar& c : value) {
        if (c == u'\r' || c == u'\n')
            c = u' ';
    }
    QByteArray bytes;
    std::vector<TLine> lines = fileLines(loaded.bytes, bytes);
    setValue(lines, Section, Ident, trimmedBlanks(value).toString());
    for (const TLine& line : lines) {
        bytes += line.bytes;
        bytes += line.end;
    }

    const QFileInfo info(fileName_);
    if (!QDir().mkpath(info.absolutePath()))
        fail({});
    // Checked again just before the save: what stands there now is replaced.
    if (!mayReplace(fileName_))
        fail(notRegularReason());
    QSaveFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly))
        fail({});
    // Flush before commit(): a failed flush inside commit() is not reported,
    // and a full disk would leave an empty setup file behind.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
        fail({});
}

void TIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value) {
    WriteString(Section, Ident, QString::number(Value));
}

void TIniFile::WriteFloat(const QString& Section, const QString& Ident, float Value) {
    WriteString(Section, Ident, NumberText::formatSetupReal(Value));
}

} // namespace platform
