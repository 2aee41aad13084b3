// Inspecting a part against its drawing: the "Inspection" button of the main
// window and the wiring of the "Inspection" window. The work is done by
// TInspectionWindow and TInspection.

#include "microstage/TTavlinForm.h"

#include "GlobalProcedures/NumberText.h"
#include "microstage/features/window/TFeatureWindow.h"
#include "microstage/inspection/ui/TInspectionWindow.h"
#include "microstage/link/TLinkMonitor.h"
#include "microstage/report/InspectionReport.h"
#include "microstage/stage/StageReading.h"
#include "microstage/uncertainty/PointBudget.h"
#include "platform/SetupDirectory.h"

#include <QGroupBox>
#include <QLayout>
#include <QPushButton>

// Puts the "Inspection..." button into the gbResults layout and creates the Inspection window. The
// window is handed a callback that gathers its inputs from the project, not a copy of them. It is
// then wired to table changes, the link's stale state, part finishing and changes of coordinate
// system.
void TTavlinForm::CreateInspectionControls() {
    // At the end of the strip under the charts, beside the report's buttons.
    btnInspection = new QPushButton(QStringLiteral("Inspection..."), gbResults);
    btnInspection->setObjectName(QStringLiteral("btnInspection"));
    btnInspection->setAutoDefault(false);
    btnInspection->setFixedHeight(18);
    btnInspection->setToolTip(QStringLiteral("Part alignments, characteristics and verdicts"));
    gbResults->layout()->addWidget(btnInspection);
    // The group widens to its size hint so that the added button fits; the height is kept as it
    // was.
    gbResults->resize(gbResults->sizeHint().width(), gbResults->height());

    inspectionWindow_ = new TInspectionWindow(Prompts(), this);
    // Each call of this lambda reads the project's tables, its calibration and the setup file
    // anew, so it always reflects the current state.
    inspectionWindow_->SetSources([this] {
        TInspectionSources sources;
        sources.features = &project_.Features();
        sources.data = &project_.Coordinates();
        sources.distances = &project_.Distances();
        sources.angles = &project_.Angles();
        const CalibrationParameters& p = project_.Calibration();
        sources.parameters = {p.AlphaX, p.AlphaY, p.AlphaZ, p.ThetaX, p.ThetaY, p.ThetaZ};
        // Parameters equal to a default-constructed CalibrationParameters count as no calibration
        // at all.
        sources.calibrated = p != CalibrationParameters{};
        sources.budget = Uncertainty::ReadBudget(platform::setupFilePath());
        return sources;
    });
    connect(btnInspection, &QPushButton::clicked, this, &TTavlinForm::btnInspectionClick);
    // Only a visible window is refreshed on each table change; a hidden one is brought up to date
    // by the Refresh in btnInspectionClick before it is shown.
    connect(&project_, &TProject::TablesChanged, inspectionWindow_, [this] {
        if (inspectionWindow_->isVisible())
            inspectionWindow_->Refresh();
    });
    connect(link_, &TLinkMonitor::StaleChanged, inspectionWindow_, &TInspectionWindow::ShowStale);
    connect(inspectionWindow_, &TInspectionWindow::FinishPartRequested, this,
            &TTavlinForm::FinishInspectedPart);
    // Another system shows at once in the readouts, from the last reading.
    connect(inspectionWindow_, &TInspectionWindow::SystemChanged, this, [this] {
        // Without a last reading the optional is empty and the readouts are left as they are.
        if (const auto& live = inspectionWindow_->LivePosition())
            ShowReadouts({float(live->x()), float(live->y()), float(live->z())});
    });
}

void TTavlinForm::btnInspectionClick() {
    // The data folder is handed over at every opening rather than once at creation.
    inspectionWindow_->SetFileDialogs(dataFolder_, QStringLiteral("Nominals (*.csv)|*.csv"));
    inspectionWindow_->Refresh();
    inspectionWindow_->show();
    inspectionWindow_->raise();
    inspectionWindow_->activateWindow();
}

// Before CreateInspectionControls has run, inspectionWindow_ is null and the reading is ignored.
void TTavlinForm::ShowPartReadout(const StageReading& reading) {
    if (!inspectionWindow_)
        return;
    inspectionWindow_->ShowLivePosition(reading.X, reading.Y, reading.Z);
    // The stage's coordinates unless the operator chose the part's, and the
    // group's title says which.
    const auto part = inspectionWindow_->MainReadoutsInPart()
                          ? inspectionWindow_->PartPosition(reading.X, reading.Y, reading.Z)
                          : std::nullopt;
    // With a part system named "Datum A", the title reads "Actual Position (mm, datum a)".
    const QString title = part ? QStringLiteral("Actual Position (mm, %1)")
                                     .arg(inspectionWindow_->SystemName().toLower())
                               : QStringLiteral("Actual Position (mm)");
    // The title is set only when it differs, not on every reading.
    if (gbActualPosition->title() != title)
        gbActualPosition->setTitle(title);
    // The readouts are written here only for part coordinates.
    if (part) {
        stReadX->setText(NumberText::formatFixed3(part->x(), decimalSeparator_));
        stReadY->setText(NumberText::formatFixed3(part->y(), decimalSeparator_));
        stReadZ->setText(NumberText::formatFixed3(part->z(), decimalSeparator_));
    }
}

// Although the method is const, it refreshes the window, since only the pointer is const.
ReportInspection TTavlinForm::InspectionReport() const {
    // Evaluated now, so the report holds what the tables hold at this moment.
    inspectionWindow_->Refresh();
    const TInspection& inspection = inspectionWindow_->Inspection();
    const TInspectionState& state = inspectionWindow_->State();
    ReportInspection report;
    report.summary = state.summary.Text();
    report.rule = DecisionRuleText(inspection.Rule());
    // A present frame means a part alignment is active and is named in the report.
    report.system = state.frame
                        ? QStringLiteral("Part alignment \"%1\"").arg(inspection.ActiveName())
                        : QStringLiteral("Stage coordinates");
    report.headers = CharacteristicHeaders();
    // state.results is indexed in step with Characteristics(), so it must hold an entry for each
    // characteristic.
    for (size_t i = 0; i < inspection.Characteristics().size(); ++i)
        report.rows.append(CharacteristicCells(inspection.Characteristics()[i], state.results[i]));
    return report;
}

QStringList TTavlinForm::InspectionProjectLines() const {
    return inspectionWindow_->ProjectLines();
}

void TTavlinForm::LoadInspectionProjectText(QStringView afterEnd) {
    inspectionWindow_->LoadProjectText(afterEnd);
}
