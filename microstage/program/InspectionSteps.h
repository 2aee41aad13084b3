#pragma once
// The alignment and characteristic steps of a part program: their text is
// the project's record of them without the record's type, so a program file
// reads like the project's inspection section. On the next part the point
// numbers and feature references in it are those the new part got.

#include "microstage/inspection/Inspection.h"
#include "microstage/program/ProgramFile.h"

#include <QHash>
#include <QString>
#include <optional>

namespace Program {

QString StepText(const TAlignment& alignment);
QString StepText(const TCharacteristic& characteristic);

// For ReadProgram: empty when the text reads as its kind's record, else why not.
QString CheckInspectionStep(StepKind kind, const QString& text);

// The text with each point number and feature reference of the taught part
// replaced through `mapping` (taught to this part's). A reference or point
// number the mapping does not know is named in `problem`: the program never
// made it, so the step cannot be carried over. Rows of the distance and
// angle tables ("D3", "A2") stay as they are.
std::optional<QString> MapInspectionStep(StepKind kind, const QString& text,
                                         const QHash<QString, QString>& mapping, QString* problem);

// Puts the step into the inspection: an alignment replaces the one of its
// name and comes into force; a characteristic replaces the one of its name.
bool ApplyInspectionStep(TInspection& inspection, StepKind kind, const QString& text,
                         QString* problem);

} // namespace Program
