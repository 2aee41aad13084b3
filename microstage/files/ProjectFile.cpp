#include "microstage/files/ProjectFile.h"

#include "platform/TextCodec.h"

namespace ProjectFile {

namespace {

const QString General = QStringLiteral("[General]");
const QString Coordinates = QStringLiteral("[Coordinates]");
const QString NamePrefix = QStringLiteral("Project Name = ");
const QString FiledPrefix = QStringLiteral("Filed on ");

struct Section {
    QString marker;
    QString header;
};

// Each section's opening marker and fixed header line, then the marker that
// closes the last one.
const std::array<Section, 3> Sections = {{
    {Coordinates, QStringLiteral("Point, X, Y, Z")},
    {QStringLiteral("[Distances]"), QStringLiteral("Pt 1, Pt 2, deltaX, deltaY, deltaZ, deltaR")},
    {QStringLiteral("[Angles]"),
     QStringLiteral("Pt 1, Pt 2, Pt 3, theta3D, thetaXY, thetaXZ, thetaYZ")},
}};
const QString End = QStringLiteral("[End]");

const QString& ClosingMarker(size_t section) {
    return section + 1 < Sections.size() ? Sections[section + 1].marker : End;
}

bool IsMarker(QStringView line, const QString& marker) {
    qsizetype length = line.size();
    while (length > 0 && line.at(length - 1).isSpace())
        --length;
    return line.left(length) == marker;
}

bool IsDeviceName(const QString& name) {
    // Names the Windows file system keeps for devices, with or without an
    // extension: a project called "CON" would write to the console.
    static const QStringList devices = {QStringLiteral("CON"), QStringLiteral("PRN"),
                                        QStringLiteral("AUX"), QStringLiteral("NUL")};
    const QString base = name.section(u'.', 0, 0).trimmed().toUpper();
    if (devices.contains(base))
        return true;
    return base.size() == 4 && (base.startsWith(u"COM") || base.startsWith(u"LPT")) &&
           base.at(3) >= u'1' && base.at(3) <= u'9';
}

} // namespace

QStringList Lines(const QString& name, const QString& timestamp,
                  const std::array<QStringList, 3>& rows) {
    QStringList lines = {General, NamePrefix + name, FiledPrefix + timestamp};
    for (size_t s = 0; s < Sections.size(); ++s) {
        lines.append(Sections[s].marker);
        lines.append(Sections[s].header);
        lines.append(rows[s]);
    }
    lines.append(End);
    return lines;
}

std::optional<QString> NameProblem(const QString& name) {
    // Separators are refused, so the name is one path step: ".." leads out
    // of the data folder only as the whole name ("v1..2" is a plain name).
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    bool bad = name == QStringLiteral("..");
    for (const QChar c : name)
        bad = bad || c.unicode() < 0x20 || c.unicode() == 0x7F || forbidden.contains(c);
    if (bad)
        return QStringLiteral("The project name \"%1\" cannot be used as a file name. Please enter "
                              "a name without \\ / : * ? \" < > | that is not \"..\".")
            .arg(name);
    if (IsDeviceName(name))
        return QStringLiteral("The project name \"%1\" is the name of a device (CON, PRN, AUX, "
                              "NUL, COM1 to COM9, LPT1 to LPT9), with or without an extension, "
                              "and cannot name a file. Please enter another name.")
            .arg(name);
    return std::nullopt;
}

bool LooksLikeProject(QStringView text) {
    platform::LineReader reader(text);
    const auto first = reader.next();
    if (!first || !IsMarker(*first, General))
        return false;
    reader.next();
    reader.next();
    const auto fourth = reader.next();
    return fourth && IsMarker(*fourth, Coordinates);
}

Content Parse(QStringView text, const std::array<int, 3>& capacity) {
    Content content;
    platform::LineReader reader(text);
    reader.next();
    if (const auto nameLine = reader.next()) {
        content.name = nameLine->mid(NameStart, NameLength).toString();
        // Never keep half of a character that needs two UTF-16 units.
        if (!content.name.isEmpty() && content.name.back().isHighSurrogate())
            content.name.chop(1);
    }
    // Lines 3 to 5 (time of filing, marker, header) are skipped by place.
    for (int skipped = 0; skipped < 3; ++skipped)
        reader.next();
    for (size_t s = 0; s < Sections.size(); ++s) {
        bool closed = false;
        while (const auto line = reader.next()) {
            if (IsMarker(*line, ClosingMarker(s))) {
                closed = true;
                break;
            }
            if (content.rows[s].size() < capacity[s])
                content.rows[s].append(line->toString());
            else
                ++content.leftOut[s];
        }
        if (!closed) {
            content.missingMarker = ClosingMarker(s);
            break;
        }
        if (s + 1 == Sections.size())
            content.afterEnd = reader.rest().toString();
        reader.next(); // the header line of the next section
    }
    return content;
}

} // namespace ProjectFile
