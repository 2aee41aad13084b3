#include "microstage/inspection/Characteristic.h"

#include <array>

namespace {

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

std::optional<TCharacteristicKind> CharacteristicKindFromName(const QString& name) {
    for (const TCharacteristicKind kind : Kinds)
        if (CharacteristicKindName(kind).compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return kind;
    return std::nullopt;
}

QString CharacteristicUnit(TCharacteristicKind kind) {
    return kind == TCharacteristicKind::Angle ? QStringLiteral("°") : QStringLiteral("mm");
}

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
    return QStringLiteral("no verdict");
}

TVerdict Decide(double value, double expanded, const TLimits& limits, TDecisionRule rule) {
    if (!limits.lower && !limits.upper)
        return TVerdict::None;
    const double u = rule == TDecisionRule::Iso14253 && expanded > 0 ? expanded : 0;
    const bool inside = (!limits.lower || value >= *limits.lower + u) &&
                        (!limits.upper || value <= *limits.upper - u);
    if (inside)
        return TVerdict::Conforms;
    const bool outside =
        (limits.lower && value < *limits.lower - u) || (limits.upper && value > *limits.upper + u);
    return outside || u == 0 ? TVerdict::DoesNotConform : TVerdict::Undecided;
}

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
