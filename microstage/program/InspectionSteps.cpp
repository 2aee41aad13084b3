#include "microstage/program/InspectionSteps.h"

#include "microstage/inspection/InspectionFile.h"

#include <QRegularExpression>

namespace Program {

namespace {

// Which fields of a record (after its type) hold references: the plane, the
// line and the origin of an alignment, the source and second end of a
// characteristic. An alignment's nominal points follow in field 5.
constexpr int AlignmentNominals = 5;

// Point numbers and feature references must be carried over. "A2" may be an
// arc or a row of the angle table, "X-Y" a plan view's plane: those stay as
// written unless the program made them.
bool MustBeMapped(const QString& token) {
    static const QRegularExpression reference(QStringLiteral("^(\\d+|[LCPSTU]\\d+)$"));
    return reference.match(token).hasMatch();
}

std::optional<QString> MapTokens(const QString& field, const QHash<QString, QString>& mapping,
                                 QString* problem) {
    QStringList tokens = field.split(u' ', Qt::SkipEmptyParts);
    for (QString& token : tokens) {
        const auto it = mapping.constFind(token);
        if (it == mapping.cend() && !MustBeMapped(token))
            continue;
        if (it == mapping.cend()) {
            *problem = QStringLiteral("%1 is not measured or made by this program on this part")
                           .arg(token.front().isDigit() ? QStringLiteral("point ") + token : token);
            return std::nullopt;
        }
        token = *it;
    }
    return tokens.join(u' ');
}

std::optional<QString> MapNominals(const QString& field, const QHash<QString, QString>& mapping,
                                   QString* problem) {
    QStringList entries = field.split(u';', Qt::SkipEmptyParts);
    for (QString& entry : entries) {
        const qsizetype equals = entry.indexOf(u'=');
        if (equals < 0)
            continue; // the record's own check refuses it
        const auto point = MapTokens(entry.left(equals).trimmed(), mapping, problem);
        if (!point)
            return std::nullopt;
        entry = *point + entry.mid(equals);
    }
    return entries.join(u';');
}

} // namespace

QString StepText(const TAlignment& alignment) {
    return InspectionFile::AlignmentText(alignment);
}

QString StepText(const TCharacteristic& characteristic) {
    return InspectionFile::CharacteristicText(characteristic);
}

QString CheckInspectionStep(StepKind kind, const QString& text) {
    QString problem;
    if (kind == StepKind::Alignment)
        InspectionFile::AlignmentFromText(text, &problem);
    else if (kind == StepKind::Characteristic)
        InspectionFile::CharacteristicFromText(text, &problem);
    return problem;
}

std::optional<QString> MapInspectionStep(StepKind kind, const QString& text,
                                         const QHash<QString, QString>& mapping, QString* problem) {
    QStringList fields = InspectionFile::SplitRecord(text);
    const std::vector<int> references =
        kind == StepKind::Alignment ? std::vector<int>{2, 3, 4} : std::vector<int>{2, 3};
    for (const int i : references) {
        if (i >= fields.size())
            break;
        const auto mapped = MapTokens(fields[i], mapping, problem);
        if (!mapped)
            return std::nullopt;
        fields[i] = *mapped;
    }
    if (kind == StepKind::Alignment && AlignmentNominals < fields.size()) {
        const auto mapped = MapNominals(fields[AlignmentNominals], mapping, problem);
        if (!mapped)
            return std::nullopt;
        fields[AlignmentNominals] = *mapped;
    }
    return InspectionFile::JoinRecord(fields);
}

bool ApplyInspectionStep(TInspection& inspection, StepKind kind, const QString& text,
                         QString* problem) {
    QString why;
    bool applied = false;
    if (kind == StepKind::Alignment) {
        if (const auto alignment = InspectionFile::AlignmentFromText(text, &why))
            applied =
                inspection.SetAlignment(*alignment, &why) && inspection.SetActive(alignment->name);
    } else if (kind == StepKind::Characteristic) {
        if (const auto characteristic = InspectionFile::CharacteristicFromText(text, &why))
            applied = inspection.SetCharacteristic(*characteristic, &why);
    }
    if (!applied && problem)
        *problem = why.isEmpty() ? QStringLiteral("the step does not read") : why;
    return applied;
}

} // namespace Program
