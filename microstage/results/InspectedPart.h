#pragma once
// The bridge from an inspection to a stored part: each characteristic of the
// inspection with its evaluation, in the form the results store keeps.
// Used where a part is finished: "Finish part" after an inspection by hand,
// and the end of a program run.
//
// What is stored for a characteristic:
//  - its name, its kind in words ("Size", "True position", ...);
//  - the nominal the value is measured against (a true position's value is
//    its deviation, so its nominal is 0) and the tolerance zone as signed
//    deviations from it, a true position's bonus included; a limit the
//    drawing leaves open is stored as an infinite one, so that the
//    statistics treat the characteristic as one-sided;
//  - the value, U (k = 2), the verdict, and the rule that decided it. A value
//    whose U was not known was judged on the value alone: U is stored as 0
//    and the rule as "Simple acceptance (U not known)". A zone without limits
//    gives no verdict and is stored as undecided.
// A characteristic without a value (its source missing, or giving no such
// value) is left out: there is nothing to keep, and a made-up value would
// spoil the statistics of the parts that have one.

#include "microstage/inspection/Inspection.h"
#include "microstage/results/PartRecord.h"

#include <QList>
#include <QStringList>
#include <optional>

namespace platform {
class IPrompts;
}

namespace Results {

QList<TCharacteristicResult> InspectedCharacteristics(const TInspection& inspection,
                                                      const TInspectionState& state);

// The names of the characteristics InspectedCharacteristics leaves out
// because they have no value, in their order.
QStringList CharacteristicsWithoutValue(const TInspection& inspection,
                                        const TInspectionState& state);

// "Finish part" after an inspection by hand: the part record to store, or
// nothing when there is nothing to store or the operator cancels. Asks the
// serial number (may be left empty); when some characteristics have no value,
// names them and asks whether to finish without them; a part with no value at
// all gets a message and is not stored.
std::optional<TPartRecord> AskFinishedPart(const TInspection& inspection,
                                           const TInspectionState& state,
                                           platform::IPrompts& prompts);

} // namespace Results
