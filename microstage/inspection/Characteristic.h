#pragma once
// Characteristics of a part as the drawing gives them: what is measured
// (a size, a position in the part's coordinates, a true position, a distance
// or angle, a form), its nominal and tolerances, and how the measured value,
// its expanded uncertainty U (k = 2) and the limits decide the verdict.
//
// Decision rules:
//  - ISO 14253-1: "conforms" when the value lies inside the tolerance zone
//    reduced by U at both limits, "does not conform" when it lies outside the
//    zone widened by U, "undecided" in between. Boundaries belong to the
//    narrower verdict's zone: a value exactly U inside a limit conforms, one
//    exactly U outside is undecided.
//  - Simple acceptance: the value alone against the limits.
// A characteristic whose U is not known is judged on its value alone, and
// says so.
//
// U (k = 2) comes from the uncertainty propagation of the measured feature or
// point: a feature's centre, size and direction through its fit, a position
// along the part axis it is read on, a distance along its direction from both
// ends (taken as independent), an angle from both directions, a form as the
// span of two settings of the cross-hair. The uncertainty of the alignment's
// own datums is not added, and a true position's bonus is taken as exact.

#include "microstage/inspection/PartAlignment.h"

#include <QString>
#include <QStringList>
#include <optional>

enum class TCharacteristicKind {
    Size,
    PositionX,
    PositionY,
    PositionZ,
    TruePosition,
    Distance,
    Angle,
    Form
};
// "Size", "X", "Y", "Z", "True position", "Distance", "Angle", "Form".
QString CharacteristicKindName(TCharacteristicKind kind);
std::optional<TCharacteristicKind> CharacteristicKindFromName(const QString& name);
// "mm" or "°".
QString CharacteristicUnit(TCharacteristicKind kind);

enum class TDecisionRule { Iso14253, SimpleAcceptance };
// "ISO 14253-1" and "Simple acceptance": the names the file keeps.
QString DecisionRuleName(TDecisionRule rule);
std::optional<TDecisionRule> DecisionRuleFromName(const QString& name);
// The rule in words, as shown beside the verdicts and printed on the report.
QString DecisionRuleText(TDecisionRule rule);

enum class TVerdict { Conforms, DoesNotConform, Undecided, None };
// "conforms", "does not conform", "undecided", "no verdict".
QString VerdictText(TVerdict verdict);

// The limits of the tolerance zone; a single limit leaves the other out.
struct TLimits {
    std::optional<double> lower;
    std::optional<double> upper;
};

// The verdict on `value` with expanded uncertainty `expanded` (ignored by
// simple acceptance). A zone without limits gives no verdict.
TVerdict Decide(double value, double expanded, const TLimits& limits, TDecisionRule rule);

// Whether a hole or a pin: which way the maximum-material bonus runs.
enum class TMaterial { Hole, Pin };

struct TCharacteristic {
    QString name; // as the drawing numbers it: "1", "Ø A"
    TCharacteristicKind kind = TCharacteristicKind::Size;
    // What is measured: a feature ("C1") or point number; a distance or
    // angle may instead be a row of its table ("D3", "A2").
    QString source;
    QString second; // the other end of a distance or angle between features
    // The nominal (true position: the nominal X in part coordinates).
    double nominal = 0;
    // Tolerances added to the nominal: upper (+0.01) and lower (-0.01); one
    // of them alone is a single limit. True position: `upper` is the zone's
    // diameter. Form: `upper` is the limit, the nominal 0.
    std::optional<double> upper;
    std::optional<double> lower;
    double nominalY = 0; // true position: the nominal Y in part coordinates
    // True position at maximum material: the feature's maximum-material size
    // (a hole's smallest, a pin's largest diameter); none for no bonus.
    std::optional<double> mmcSize;
    TMaterial material = TMaterial::Hole;

    TLimits Limits() const;
    bool operator==(const TCharacteristic&) const = default;
};

struct TCharacteristicResult {
    std::optional<double> value;    // none: the source is missing or gives no such value
    double deviation = 0;           // value minus nominal (true position: the value itself)
    std::optional<double> expanded; // U (k = 2), in the value's unit; none when not known
    TLimits limits;                 // true position: the zone with its bonus
    double bonus = 0;               // true position at maximum material
    TVerdict verdict = TVerdict::None;
    QString problem; // why there is no value, or that U was not known
};

// The columns of a characteristics table, as the window, the report and the
// CSV export show them.
QStringList CharacteristicHeaders();
// A characteristic's row: name, kind, source ("C3" or "C3 to C4"), nominal,
// upper and lower tolerance, actual value, deviation, U (k = 2), verdict in
// words, and a note (the bonus, why there is no value, U not known).
// Millimetres and degrees with four decimals.
QStringList CharacteristicCells(const TCharacteristic& characteristic,
                                const TCharacteristicResult& result);
