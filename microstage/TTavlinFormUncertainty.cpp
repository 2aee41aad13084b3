// The uncertainty of every result where it is read: the grids' tool tips
// here, the report and the export through the results host. The work is done
// by microstage/uncertainty.

#include "microstage/TTavlinForm.h"

#include "microstage/features/TFeatureOperations.h"
#include "microstage/features/window/TFeatureWindow.h"
#include "microstage/measure/TStringGrid.h"
#include "microstage/uncertainty/ResultUncertainty.h"
#include "microstage/uncertainty/ui/TUncertaintyTips.h"
#include "platform/SetupDirectory.h"

Uncertainty::TResultContext TTavlinForm::ResultUncertainty() const {
    Uncertainty::TResultContext context;
    context.coordinates = &project_.Coordinates();
    context.features = &project_.Features();
    context.parameters = Uncertainty::ParameterValues(project_.Calibration());
    context.budget = Uncertainty::ReadBudget(platform::setupFilePath());
    context.calibrated = session_.Mode().calibrated;
    return context;
}

void TTavlinForm::CreateUncertaintyTips() {
    const auto context = [this] { return ResultUncertainty(); };
    new TUncertaintyTips(*sgData, sgData->Table(), TableKind::Coordinates, context);
    new TUncertaintyTips(*sgDistance, sgDistance->Table(), TableKind::Distances, context);
    new TUncertaintyTips(*sgAngles, sgAngles->Table(), TableKind::Angles, context);
}
