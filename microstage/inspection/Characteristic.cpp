/*
 * Names, units and texts for characteristic kinds, decision rules and verdicts, the verdict from a
 * value, its U and the limits, a characteristic's absolute limits, and its row of table cells.
 * Each name function is paired with a FromName inverse that reads the same name back, ignoring
 * case and surrounding spaces. CharacteristicCells lays its cells out in the column order that
 * CharacteristicHeaders gives.
 */
#include "microstage/inspection/Characteristic.h"

#include <array>

namespace {

// Every kind, for CharacteristicKindFromName to try in turn; a kind left out here could be written
// but never read back.
constexpr std::array Kinds{TCharacteristicKind::Size,         TCharacteristicKind::PositionX,
                           TCharacteristicKind::PositionY,    TCharacteristicKind::PositionZ,
                           TCharacteristicKind::TruePosition, TCharacteristicKind::Distance,
                           TCharacteristicKind::Angle,        TCharacteristicKind::Form};

} // namespace

QString CharacteristicKindName(TCharacteristicKind kind) {
    switch (kind) {
    case TCharacteristicKind::Size:
        return QStringLiteral("Size");
    case TCharacteristicKind::PositionX:
        return QStringLiteral("X");
    case TCharacteristicKind::PositionY:
        return QStringLiteral("Y");
    case TCharacteristicKind::PositionZ:
        return QStringLiteral("Z");
    case TCharacteristicKind::TruePosition:
        return QStringLiteral("True position");
    case TCharacteristicKind::Distance:
        return QStringLiteral("Distance");
    case TCharacteristicKind::Angle:
        return QStringLiteral("Angle");
    case TCharacteristicKind::Form:
        return QStringLiteral("Form");
    }
    return {};
}

// Case and surrounding spaces are ignored, so " x " gives PositionX; an unknown name gives
// nothing.
std::optional<TCharacteristicKind> CharacteristicKindFromName(const QString& name) {
    for (const TCharacteristicKind kind : Kinds)
        if (CharacteristicKindName(kind).compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return kind;
    return std::nullopt;
}

QString CharacteristicUnit(TCharacteristicKind kind) {
    // Only an angle is in degrees; every other kind, form included, is in millimetres.
    return kind == TCharacteristicKind::Angle ? QStringLiteral("°") : QStringLiteral("mm");
}

// Any rule other than simple acceptance is named ISO 14253-1.
QString DecisionRuleName(TDecisionRule rule) {
    return rule == TDecisionRule::SimpleAcceptance ? QStringLiteral("Simple acceptance")
                                                   : QStringLiteral("ISO 14253-1");
}

std::optional<TDecisionRule> DecisionRuleFromName(const QString& name) {
    for (const TDecisionRule rule : {TDecisionRule::Iso14253, TDecisionRule::SimpleAcceptance})
        if (DecisionRuleName(rule).compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return rule;
    return std::nullopt;
}

QString DecisionRuleText(TDecisionRule rule) {
    return rule == TDecisionRule::SimpleAcceptance
               ? QStringLiteral("Decision rule: simple acceptance (the measured value against "
                                "the limits, U not taken into account)")
               : QStringLiteral("Decision rule: ISO 14253-1 (conforms inside the tolerance zone "
                                "reduced by U, does not conform outside it widened by U, "
                                "undecided between)");
}

QString VerdictText(TVerdict verdict) {
    switch (verdict) {
    case TVerdict::Conforms:
        return QStringLiteral("conforms");
    case TVerdict::DoesNotConform:
        return QStringLiteral("does not conform");
    case TVerdict::Undecided:
        return QStringLiteral("undecided");
    case TVerdict::None:
        break;
    }
    // None and any value outside the enumerators both read "no verdict".
    return QStringLiteral("no verdict");
}

// Example with limits 9.99 and 10.01 and U 0.002 under ISO 14253-1: 10.008 conforms, 10.009 and
// 10.012 are undecided, and 10.013 does not conform.
TVerdict Decide(double value, double expanded, const TLimits& limits, TDecisionRule rule) {
    if (!limits.lower && !limits.upper)
        return TVerdict::None;
    // Simple acceptance and a zero or negative U all give u = 0, which neither narrows nor widens
    // the zone.
    const double u = rule == TDecisionRule::Iso14253 && expanded > 0 ? expanded : 0;
    const bool inside = (!limits.lower || value >= *limits.lower + u) &&
                        (!limits.upper || value <= *limits.upper - u);
    if (inside)
        return TVerdict::Conforms;
    const bool outside =
        (limits.lower && value < *limits.lower - u) || (limits.upper && value > *limits.upper + u);
    // With u = 0 there is no band between the zones, so any value that is not inside does not
    // conform.
    return outside || u == 0 ? TVerdict::DoesNotConform : TVerdict::Undecided;
}

// Nominal 10 with upper +0.01 and lower -0.01 gives 9.99 to 10.01. A true position keeps only its
// zone diameter as the upper limit, because its value is a diameter around the nominal.
TLimits TCharacteristic::Limits() const {
    if (kind == TCharacteristicKind::TruePosition)
        return {std::nullopt, upper};
    TLimits limits;
    if (lower)
        limits.lower = nominal + *lower;
    if (upper)
        limits.upper = nominal + *upper;
    return limits;
}

namespace {

QString Fixed4(double value) {
    return QString::number(value, 'f', 4);
}

// Zero and positive values get an explicit plus, as in +0.0100; no value gives an empty cell.
QString Signed4(const std::optional<double>& value) {
    if (!value)
        return {};
    return (*value >= 0 ? QStringLiteral("+") : QString()) + Fixed4(*value);
}

} // namespace

QStringList CharacteristicHeaders() {
    return {QStringLiteral("Characteristic"),
            QStringLiteral("Kind"),
            QStringLiteral("Source"),
            QStringLiteral("Nominal"),
            QStringLiteral("Upper tol."),
            QStringLiteral("Lower tol."),
            QStringLiteral("Actual"),
            QStringLiteral("Deviation"),
            QStringLiteral("U (k=2)"),
            QStringLiteral("Verdict"),
            QStringLiteral("Note")};
}

// There are eleven cells, one for each of CharacteristicHeaders, in the same order; the two must
// change together.
QStringList CharacteristicCells(const TCharacteristic& c, const TCharacteristicResult& r) {
    const bool truePosition = c.kind == TCharacteristicKind::TruePosition;
    QString source = c.source;
    if (!c.second.isEmpty())
        source += QStringLiteral(" to ") + c.second;
    QString nominal = truePosition
                          ? QStringLiteral("X %1 Y %2").arg(Fixed4(c.nominal), Fixed4(c.nominalY))
                      : c.kind == TCharacteristicKind::Form ? QString()
                                                            : Fixed4(c.nominal);
    // A true position's upper tolerance is its zone diameter, written "Ø0.0500", with " (M)" at
    // maximum material; its lower cell stays empty.
    QString upper =
        truePosition && c.upper ? QStringLiteral("Ø") + Fixed4(*c.upper) : Signed4(c.upper);
    if (truePosition && c.mmcSize)
        upper += QStringLiteral(" (M)");
    QStringList notes;
    if (truePosition && c.mmcSize && r.value)
        notes.append(QStringLiteral("bonus %1").arg(Fixed4(r.bonus)));
    if (!r.problem.isEmpty())
        notes.append(r.problem);
    return {c.name,
            CharacteristicKindName(c.kind),
            source,
            nominal,
            upper,
            truePosition ? QString() : Signed4(c.lower),
            r.value ? Fixed4(*r.value) : QString(),
            r.value ? Signed4(r.deviation) : QString(),
            r.expanded ? Fixed4(*r.expanded) : QString(),
            VerdictText(r.verdict),
            notes.join(QStringLiteral("; "))};
}
