#pragma once
// A part program as a text file: what to measure on each part of a batch,
// step by step, as taught on the first part. One step a line, so that the
// file reads and edits by hand:
//
//   microstage-program 1
//   name "Bracket 80 x 50"
//   revision 3
//   point 1 manual note "left edge, near the bottom"
//   point 5 at 20 25 5 note "hole 1, first of four"
//   fit L1 line 1-2 LS
//   fit C1 circle XY 5-8 MZ
//   construct T3 Intersection L1 L2
//   alignment A ...                    (the text of the alignment, as the project keeps it)
//   characteristic ...                 (likewise)
//
// Point numbers and feature references are those of the part the program was
// taught on; a run maps them to the numbers the next part's points and
// features get. Any step may end with `note "..."`, the instruction the
// operator reads when the step comes. A reader that meets an unknown version, an unknown step or a
// malformed one refuses the whole file with the line's number: a program that
// skipped a step would measure another part than the one taught.

#include "microstage/features/FeatureConstruction.h"
#include "microstage/features/FeatureFit.h"

#include <QString>
#include <QStringView>
#include <functional>
#include <optional>
#include <vector>

namespace Program {

enum class StepKind { Point, Fit, Construct, Alignment, Characteristic };

struct Nominal {
    double x = 0;
    double y = 0;
    double z = 0;
    bool operator==(const Nominal&) const = default;
};

struct Step {
    StepKind kind = StepKind::Point;
    QString instruction; // shown to the operator; may be empty

    // Point: its number on the taught part, and where it lies in the part's
    // coordinates; none for points taken before the alignment is known, to
    // which the operator drives by joystick.
    int point = 0;
    std::optional<Nominal> nominal;

    // Fit and construction: the feature's reference on the taught part ("C1").
    QString feature;
    // Fit: what is fitted, to which points (a point list, "5-8 10").
    TFeatureType type = TFeatureType::Line;
    TCirclePlane plane = TCirclePlane::Points;
    QString points;
    TFitReference reference = TFitReference::LeastSquares;
    // Construction: what it is made from.
    TConstruction construction;

    // Alignment and characteristic: their text, as the project keeps them.
    QString text;

    bool operator==(const Step& other) const;
};

struct PartProgram {
    QString name;
    int revision = 1;
    std::vector<Step> steps;
    bool operator==(const PartProgram&) const = default;
};

inline constexpr int ProgramVersion = 1;
// The largest program file read: far beyond a thousand steps.
inline constexpr qsizetype MaxProgramBytes = 4 << 20;

// Checks the text of an alignment or characteristic step: empty when it
// reads, otherwise why not.
using StepTextCheck = std::function<QString(StepKind kind, const QString& text)>;

struct ReadOutcome {
    std::optional<PartProgram> program;
    QString error; // "Line 7: ..." when the file is refused
};

ReadOutcome ReadProgram(QStringView text, const StepTextCheck& check = {});
// The file's text; ReadProgram reads it back as the same program.
QString WriteProgram(const PartProgram& program);
// Writes the file (UTF-8) through a temporary file that replaces `path` only
// when complete; false, with `error` in words, when it cannot be written.
bool SaveProgram(const QString& path, const PartProgram& program, QString* error);

} // namespace Program
