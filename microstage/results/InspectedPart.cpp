#include "microstage/results/InspectedPart.h"

#include <limits>

namespace Results {

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

const ::TCharacteristicResult* ResultOf(const TInspectionState& state, std::size_t index) {
    return index < state.results.size() ? &state.results[index] : nullptr;
}

Verdict StoredVerdict(TVerdict verdict) {
    switch (verdict) {
    case TVerdict::Conforms:
        return Verdict::Conforms;
    case TVerdict::DoesNotConform:
        return Verdict::DoesNotConform;
    case TVerdict::Undecided:
    case TVerdict::None:
        break;
    }
    return Verdict::Undecided;
}

} // namespace

QList<TCharacteristicResult> InspectedCharacteristics(const TInspection& inspection,
                                                      const TInspectionState& state) {
    QList<TCharacteristicResult> stored;
    const std::vector<TCharacteristic>& characteristics = inspection.Characteristics();
    for (std::size_t i = 0; i < characteristics.size(); ++i) {
        const TCharacteristic& c = characteristics[i];
        const ::TCharacteristicResult* r = ResultOf(state, i);
        if (!r || !r->value)
            continue;
        TCharacteristicResult s;
        s.name = c.name;
        s.kind = CharacteristicKindName(c.kind);
        s.nominal = c.kind == TCharacteristicKind::TruePosition ? 0 : c.nominal;
        s.lowerTolerance = r->limits.lower ? *r->limits.lower - s.nominal : -Infinity;
        s.upperTolerance = r->limits.upper ? *r->limits.upper - s.nominal : Infinity;
        s.value = *r->value;
        s.uncertainty = r->expanded.value_or(0);
        s.verdict = StoredVerdict(r->verdict);
        s.decisionRule = r->expanded ? DecisionRuleName(inspection.Rule())
                                     : DecisionRuleName(TDecisionRule::SimpleAcceptance) +
                                           QStringLiteral(" (U not known)");
        stored.append(s);
    }
    return stored;
}

QStringList CharacteristicsWithoutValue(const TInspection& inspection,
                                        const TInspectionState& state) {
    QStringList names;
    const std::vector<TCharacteristic>& characteristics = inspection.Characteristics();
    for (std::size_t i = 0; i < characteristics.size(); ++i) {
        const ::TCharacteristicResult* r = ResultOf(state, i);
        if (!r || !r->value)
            names.append(characteristics[i].name);
    }
    return names;
}

} // namespace Results
