/*
 * Reads and writes an inspection's decision rule, alignments and characteristics as
 * comma-separated records, either as the section a project file carries or as a nominals CSV.
 * Writers turn each object into fields (CharacteristicFields, AlignmentText) and quote them with
 * JoinRecord. Readers split lines with SplitRecord, build objects with CharacteristicOf or
 * AlignmentOf, and add them through TInspection's setters, so a later record with the same name
 * replaces an earlier one. A bad row does not stop a read: it is counted in TRead and only the
 * first few are described. The active alignment is applied after the whole section is read,
 * because its Alignment lines may come after the Active line.
 */
#include "microstage/inspection/InspectionFile.h"

#include "platform/TextCodec.h"

#include <cmath>

namespace InspectionFile {

namespace {

// Caps only the messages kept in TRead::problems; badLineCount goes on counting past it.
constexpr int MaxListedProblems = 5;

// An absent limit is written as an empty field, which ReadOptional reads back as absent, so a
// single-sided tolerance round-trips.
QString Optional(const std::optional<double>& value) {
    return value ? ExactText(*value) : QString();
}

// A number field: nothing when empty; false when it holds something else.
bool ReadOptional(const QString& text, std::optional<double>& value) {
    // A field of only spaces counts as empty. " 0.01 " reads as 0.01. Text, and infinite or NaN
    // values, make the whole row bad instead of being dropped.
    if (text.trimmed().isEmpty()) {
        value.reset();
        return true;
    }
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// The field order matches NominalsHeader. Nominal Y is written only for a true position, and the
// material only when there is an MMC size. A size of 5 +0.01/-0.01 on C1 therefore gives
// "1,Size,C1,,5,0.01,-0.01,,,".
QStringList CharacteristicFields(const TCharacteristic& c) {
    const bool truePosition = c.kind == TCharacteristicKind::TruePosition;
    return {c.name,
            CharacteristicKindName(c.kind),
            c.source,
            c.second,
            ExactText(c.nominal),
            Optional(c.upper),
            Optional(c.lower),
            truePosition ? ExactText(c.nominalY) : QString(),
            Optional(c.mmcSize),
            c.mmcSize
                ? (c.material == TMaterial::Pin ? QStringLiteral("Pin") : QStringLiteral("Hole"))
                : QString()};
}

std::optional<TCharacteristic> CharacteristicOf(QStringList fields, QString& problem) {
    // Five to ten fields are accepted so that rows whose trailing empty columns were dropped still
    // read; the loop below pads them back to ten.
    if (fields.size() < 5 || fields.size() > 10) {
        problem =
            QStringLiteral("a characteristic has 5 to 10 fields, this row %1").arg(fields.size());
        return std::nullopt;
    }
    while (fields.size() < 10)
        fields.append(QString());
    TCharacteristic c;
    c.name = fields[0].trimmed();
    const auto kind = CharacteristicKindFromName(fields[1]);
    if (!kind) {
        problem = QStringLiteral("\"%1\" is not a kind of characteristic").arg(fields[1]);
        return std::nullopt;
    }
    c.kind = *kind;
    c.source = fields[2].trimmed();
    c.second = fields[3].trimmed();
    std::optional<double> nominal, nominalY;
    // The nominal is the one number that must be present: an empty field passes ReadOptional but
    // fails the !nominal test.
    if (!ReadOptional(fields[4], nominal) || !nominal || !ReadOptional(fields[5], c.upper) ||
        !ReadOptional(fields[6], c.lower) || !ReadOptional(fields[7], nominalY) ||
        !ReadOptional(fields[8], c.mmcSize)) {
        problem = QStringLiteral("a nominal or tolerance is not a number");
        return std::nullopt;
    }
    c.nominal = *nominal;
    // A missing Nominal Y reads as 0, which is what the writer's empty field stands for on kinds
    // other than true position.
    c.nominalY = nominalY.value_or(0);
    const QString material = fields[9].trimmed();
    // "Pin" in any case selects Pin. An empty field or "Hole" keeps TCharacteristic's default
    // material. Anything else only sets the problem, which the check below turns into a failure.
    if (material.compare(QLatin1String("Pin"), Qt::CaseInsensitive) == 0)
        c.material = TMaterial::Pin;
    else if (!material.isEmpty() && material.compare(QLatin1String("Hole"), Qt::CaseInsensitive))
        problem = QStringLiteral("the material is \"Hole\" or \"Pin\"");
    if (!problem.isEmpty())
        return std::nullopt;
    // The name is checked last, so a row with a bad kind or number reports that first.
    if (const auto why = InspectionNameProblem(c.name, QStringLiteral("characteristic"))) {
        problem = *why;
        return std::nullopt;
    }
    return c;
}

// Takes the whole record including its "Alignment" type field, hence seven fields with the name at
// index 1. An empty nominal-points field reads as an empty list and is accepted.
std::optional<TAlignment> AlignmentOf(const QStringList& fields, QString& problem) {
    if (fields.size() != 7) {
        problem = QStringLiteral("an alignment has 7 fields, this row %1").arg(fields.size());
        return std::nullopt;
    }
    TAlignment a;
    a.name = fields[1].trimmed();
    const auto kind = AlignmentKindFromName(fields[2]);
    const auto nominals = ParseNominalPoints(fields[6]);
    if (!kind || !nominals || a.name.isEmpty()) {
        problem = QStringLiteral("the alignment's name, kind or nominal points cannot be read");
        return std::nullopt;
    }
    a.kind = *kind;
    a.plane = fields[3].trimmed();
    a.line = fields[4].trimmed();
    a.origin = fields[5].trimmed();
    a.nominals = *nominals;
    return a;
}

// The line number is 1-based within the text being read; the active-alignment check passes 0
// because it belongs to no single line.
void NoteBad(TRead& read, int line, const QString& problem) {
    ++read.badLineCount;
    if (read.problems.size() < MaxListedProblems)
        read.problems.append(QStringLiteral("Line %1: %2.").arg(line).arg(problem));
}

} // namespace

// A quote opens or closes quoting anywhere in a field, and a doubled quote inside quotes adds one
// quote. For example, a,"b,""c""", splits into a, b,"c" and an empty last field. The result always
// holds at least one field, even for an empty line.
QStringList SplitRecord(QStringView line) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields.append(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.append(field);
    return fields;
}

// Only fields containing a comma or a quote are quoted, with inner quotes doubled; SplitRecord
// reverses this exactly.
QString JoinRecord(const QStringList& fields) {
    QStringList written;
    for (const QString& f : fields) {
        if (f.contains(u',') || f.contains(u'"'))
            written.append(u'"' + QString(f).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
                           u'"');
        else
            written.append(f);
    }
    return written.join(u',');
}

// Six fields without the type, matching what AlignmentOf expects after its leading "Alignment".
QString AlignmentText(const TAlignment& a) {
    return JoinRecord({a.name, AlignmentKindName(a.kind), a.plane, a.line, a.origin,
                       FormatNominalPoints(a.nominals)});
}

QString CharacteristicText(const TCharacteristic& characteristic) {
    return JoinRecord(CharacteristicFields(characteristic));
}

std::optional<TAlignment> AlignmentFromText(QStringView text, QString* problem) {
    QString why;
    // The type field is put back in front so that AlignmentOf's field indices apply unchanged.
    auto alignment = AlignmentOf(QStringList{QStringLiteral("Alignment")} + SplitRecord(text), why);
    if (problem)
        *problem = why;
    return alignment;
}

std::optional<TCharacteristic> CharacteristicFromText(QStringView text, QString* problem) {
    QString why;
    auto characteristic = CharacteristicOf(SplitRecord(text), why);
    if (problem)
        *problem = why;
    return characteristic;
}

// Rule and Active lines are always written, Active even when it is empty; ParseSection treats an
// empty Active as the stage's coordinates.
QStringList SectionLines(const TInspection& inspection) {
    if (inspection.IsEmpty())
        return {};
    QStringList lines{SectionMarker,
                      JoinRecord({QStringLiteral("Rule"), DecisionRuleName(inspection.Rule())}),
                      JoinRecord({QStringLiteral("Active"), inspection.ActiveName()})};
    for (const TAlignment& a : inspection.Alignments())
        lines.append(QStringLiteral("Alignment,") + AlignmentText(a));
    for (const TCharacteristic& c : inspection.Characteristics())
        lines.append(QStringLiteral("Characteristic,") + CharacteristicText(c));
    lines.append(SectionEnd);
    return lines;
}

// Lines before the marker are skipped but still counted, so problem line numbers count from the
// start of afterEnd. Without an end marker, reading goes on to the end of the text.
TRead ParseSection(QStringView afterEnd) {
    TRead read;
    platform::LineReader reader(afterEnd);
    bool inSection = false;
    QString active;
    int number = 0;
    while (const auto line = reader.next()) {
        ++number;
        const QStringView trimmed = line->trimmed();
        if (!inSection) {
            inSection = trimmed == SectionMarker;
            continue;
        }
        if (trimmed == SectionEnd)
            break;
        if (trimmed.isEmpty())
            continue;
        const QStringList fields = SplitRecord(*line);
        // SplitRecord never returns an empty list, so fields[0] exists.
        const QString type = fields[0].trimmed();
        QString problem;
        // Rule and Active need exactly two fields; with any other count the line falls through to
        // the last branch and is reported as not a line of the section.
        if (type == QLatin1String("Rule") && fields.size() == 2) {
            if (const auto rule = DecisionRuleFromName(fields[1]))
                read.inspection.SetRule(*rule);
            else
                problem = QStringLiteral("\"%1\" is not a decision rule").arg(fields[1]);
        } else if (type == QLatin1String("Active") && fields.size() == 2) {
            active = fields[1].trimmed();
        } else if (type == QLatin1String("Alignment")) {
            if (const auto a = AlignmentOf(fields, problem))
                read.inspection.SetAlignment(*a);
        } else if (type == QLatin1String("Characteristic")) {
            // The type field is dropped because CharacteristicOf takes the nominals-file layout.
            if (const auto c = CharacteristicOf(fields.mid(1), problem))
                read.inspection.SetCharacteristic(*c);
        } else {
            problem = QStringLiteral("\"%1\" is not a line of the inspection section").arg(type);
        }
        if (!problem.isEmpty())
            NoteBad(read, number, problem);
    }
    // SetActive fails for a name with no alignment, for example when its Alignment line was bad
    // and skipped.
    if (!active.isEmpty() && !read.inspection.SetActive(active))
        NoteBad(read, 0,
                QStringLiteral("the active alignment \"%1\" is not in the section").arg(active));
    return read;
}

// The marker, the end marker and every line between them are dropped. A marker without an end
// drops everything after it.
QStringList LinesOutsideSection(const QStringList& lines) {
    QStringList outside;
    bool inSection = false;
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (!inSection && trimmed == SectionMarker)
            inSection = true;
        else if (inSection && trimmed == SectionEnd)
            inSection = false;
        else if (!inSection)
            outside.append(line);
    }
    return outside;
}

QString NominalsHeader() {
    return QStringLiteral(
        "Name,Kind,Source,Second,Nominal,Upper,Lower,Nominal Y,MMC size,Material");
}

// Uses the same fields as the section's Characteristic records, without the type.
QStringList NominalsLines(const TInspection& inspection) {
    QStringList lines{NominalsHeader()};
    for (const TCharacteristic& c : inspection.Characteristics())
        lines.append(JoinRecord(CharacteristicFields(c)));
    return lines;
}

TRead ParseNominals(QStringView text) {
    TRead read;
    platform::LineReader reader(text);
    int number = 0;
    while (const auto line = reader.next()) {
        ++number;
        const QStringView trimmed = line->trimmed();
        // The header is skipped only when it is the first line of the text and begins with
        // "Name,", in any case. Line numbers include blank lines.
        if (trimmed.isEmpty() ||
            (number == 1 && trimmed.startsWith(QLatin1String("Name,"), Qt::CaseInsensitive)))
            continue;
        QString problem;
        if (const auto c = CharacteristicOf(SplitRecord(*line), problem))
            read.inspection.SetCharacteristic(*c);
        else
            NoteBad(read, number, problem);
    }
    return read;
}

} // namespace InspectionFile
