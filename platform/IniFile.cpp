#include "platform/IniFile.h"

#include "GlobalProcedures/NumberText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

// The text is handed over as UTF-8 already (see asUtf8), so the parser needs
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

// The file's text as UTF-8 for the parser: files of the old Windows program
// are Windows-1252, which is recognised by not being valid UTF-8.
QByteArray asUtf8(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = fromWindows1252(bytes);
    return text.toUtf8();
}

enum class Load { Missing, Loaded, Unreadable };

Load loadIni(const QString& fileName, CSimpleIniA& ini) {
    ini.SetUnicode(true);
    ini.SetMultiKey(false);
    ini.SetSpaces(false);
    QFile file(fileName);
    if (!file.exists())
        return Load::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return Load::Unreadable;
    const QByteArray data = asUtf8(file.readAll());
    if (file.error() != QFileDevice::NoError)
        return Load::Unreadable;
    if (ini.LoadData(data.constData(), std::size_t(data.size())) < 0)
        return Load::Unreadable;
    return Load::Loaded;
}

// The stored value, or nullopt when file, section or key is missing.
std::optional<QString> readValue(const QString& fileName, const QString& section,
                                 const QString& ident) {
    CSimpleIniA ini;
    if (loadIni(fileName, ini) != Load::Loaded)
        return std::nullopt;
    const QByteArray s = section.toUtf8();
    const QByteArray k = ident.toUtf8();
    const char* value = ini.GetValue(s.constData(), k.constData(), nullptr);
    if (value == nullptr)
        return std::nullopt;
    return QString::fromUtf8(value);
}

// CR LF for every line end, whatever the parser wrote.
QByteArray withCrLf(const std::string& text) {
    QByteArray out;
    out.reserve(qsizetype(text.size() + text.size() / 16));
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r')
            continue;
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out;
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
    CSimpleIniA ini;
    // A file that exists but cannot be read must not be replaced by one
    // holding only the new key.
    if (loadIni(fileName_, ini) == Load::Unreadable)
        fail();
    const QByteArray s = Section.toUtf8();
    const QByteArray k = Ident.toUtf8();
    // A line break inside the value would start a line of its own in the
    // file; the value stays on its one line.
    QString oneLine = Value;
    for (QChar& c : oneLine) {
        if (c == u'\r' || c == u'\n')
            c = u' ';
    }
    const QByteArray v = oneLine.trimmed().toUtf8();
    if (ini.SetValue(s.constData(), k.constData(), v.constData()) < 0)
        fail();
    std::string text;
    if (ini.Save(text, false) < 0)
        fail();

    const QFileInfo info(fileName_);
    if (!QDir().mkpath(info.absolutePath()))
        fail();
    QSaveFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly))
        fail();
    const QByteArray bytes = withCrLf(text);
    if (file.write(bytes) != bytes.size() || !file.commit())
        fail();
}

void TIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value) {
    WriteString(Section, Ident, QString::number(Value));
}

void TIniFile::WriteFloat(const QString& Section, const QString& Ident, float Value) {
    WriteString(Section, Ident, NumberText::formatSetupReal(Value));
}

} // namespace platform
