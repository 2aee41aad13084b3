/*
 * Turns an inspection's characteristics and their evaluated state into the records the results
 * store keeps, and asks the operator to finish a part. Characteristics and results are paired by
 * index: the i-th entry of state.results belongs to the i-th characteristic, and a missing or
 * valueless result leaves that characteristic out. AskFinishedPart uses both lists: it refuses
 * when nothing has a value, asks before leaving out the valueless ones, then asks the serial
 * number and starts the part record.
 */
#include "microstage/results/InspectedPart.h"

#include "platform/Prompts.h"

#include <limits>

namespace Results {

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// state.results may be shorter than the characteristics; an index past its end gives null, handled
// by callers like a result without a value.
const ::TCharacteristicResult* ResultOf(const TInspectionState& state, std::size_t index) {
    return index < state.results.size() ? &state.results[index] : nullptr;
}

// Undecided and None both fall through to Undecided.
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
        // The tolerances are signed distances from this nominal: nominal 10 with limits 9.98 and
        // 10.03 stores about -0.02 and +0.03.
        s.nominal = c.kind == TCharacteristicKind::TruePosition ? 0 : c.nominal;
        // An absent limit becomes -∞ below or +∞ above, so lowerLimit() and upperLimit() also give
        // infinite bounds.
        s.lowerTolerance = r->limits.lower ? *r->limits.lower - s.nominal : -Infinity;
        s.upperTolerance = r->limits.upper ? *r->limits.upper - s.nominal : Infinity;
        s.value = *r->value;
        s.uncertainty = r->expanded.value_or(0);
        s.verdict = StoredVerdict(r->verdict);
        // The rule depends only on whether U exists, not on the verdict; without U the
        // inspection's own rule is not named.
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

std::optional<TPartRecord> AskFinishedPart(const TInspection& inspection,
                                           const TInspectionState& state,
                                           platform::IPrompts& prompts) {
    QList<TCharacteristicResult> characteristics = InspectedCharacteristics(inspection, state);
    const QStringList missing = CharacteristicsWithoutValue(inspection, state);
    // With no kept characteristic there are two cases: none defined at all (missing is then empty
    // too), or all without a value, which are named.
    if (characteristics.isEmpty()) {
        prompts.showMessage(
            missing.isEmpty()
                ? QStringLiteral("The part has no characteristics, so there is nothing to store. "
                                 "Add the drawing's characteristics in the Inspection window, "
                                 "measure them, then finish the part.")
                : QStringLiteral("No characteristic of the part has a value yet (%1), so there "
                                 "is nothing to store. Measure the features they are taken "
                                 "from, then finish the part.")
                      .arg(missing.join(QStringLiteral(", "))));
        return std::nullopt;
    }
    // Asked only when something is missing; %3 is the count kept, so 2 missing of 5 asks "2
    // characteristics without a value … the other 3 anyway?".
    if (!missing.isEmpty() &&
        !prompts.askYesNo(
            platform::DialogKind::Confirmation,
            QStringLiteral("%1 without a value will not be stored: %2. Finish the part with "
                           "the other %3 anyway?")
                .arg(missing.size() == 1 ? QStringLiteral("1 characteristic")
                                         : QStringLiteral("%1 characteristics").arg(missing.size()),
                     missing.join(QStringLiteral(", ")))
                .arg(characteristics.size())))
        return std::nullopt;
    // One text field starting empty; cancelling gives nullopt and nothing is stored.
    const std::optional<QStringList> serial = prompts.askTexts(
        QStringLiteral("Finish part"),
        QStringLiteral("The part's results go to the results store. Type its serial number, or "
                       "leave it empty."),
        {QStringLiteral("Serial number:")}, {QString()});
    if (!serial)
        return std::nullopt;
    // Program and version are left empty for a part inspected by hand; value(0) gives an empty
    // string for an empty list, and the serial is trimmed.
    TPartRecord part = StartPart(QString(), QString(), serial->value(0).trimmed());
    part.characteristics = std::move(characteristics);
    return part;
}

} // namespace Results
