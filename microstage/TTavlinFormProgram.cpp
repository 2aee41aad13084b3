// Part programs: the "Part Program" panel in the Inspection window and what
// it works on. The panel and the run do the work; here they only get the
// features, the inspection, the stage session and the readings.

#include "microstage/TTavlinForm.h"

#include "GlobalProcedures/NumberText.h"
#include "microstage/features/window/TFeatureWindow.h"
#include "microstage/inspection/ui/TInspectionWindow.h"
#include "microstage/link/TLinkMonitor.h"
#include "microstage/measure/TStringGrid.h"
#include "microstage/program/ui/TProgramPanel.h"
#include "microstage/results/InspectedPart.h"
#include "microstage/results/ResultsService.h"
#include "platform/Prompts.h"
#include "platform/SetupDirectory.h"

void TTavlinForm::CreateProgramControls() {
    TProgramContext context;
    context.run.features = &featureWindow_->Operations();
    context.run.inspection = &inspectionWindow_->Inspection();
    context.run.evaluate = [this] { inspectionWindow_->Refresh(); };
    context.run.frame = [this] { return inspectionWindow_->State().frame; };
    context.run.send = [this](const QString& command) { session_.SendOnce(command); };
    context.run.withdraw = [this] { session_.WithdrawOnce(); };
    context.run.calibration = [this] {
        return session_.Mode().calibrated ? project_.Calibration() : CalibrationParameters{};
    };
    context.settings = [] { return Program::ReadRunSettings(platform::setupFilePath()); };
    context.mayClear = [this] {
        if (!HasRecordedPoints() && featureWindow_->Operations().List().IsEmpty())
            return true;
        return Prompts().askYesNo(
            platform::DialogKind::Confirmation,
            QStringLiteral("A program measures each part from empty tables: the points, "
                           "features and results shown now will be cleared.\rSave the project "
                           "first if you need them. Clear them and run the program?"));
    };
    context.clearPart = [this] {
        ClearAll();
        LoadFeatureProjectText({});
        project_.SetPointCounter(0);
    };
    context.partFinished = [this](const Program::PartProgram& program, const QString& serial,
                                  const QString& reportPath) {
        FinishProgramPart(program, serial, reportPath);
    };
    context.folder = [this] { return dataFolder_; };
    context.millimetres = [this](double value) {
        return NumberText::formatFixed3(value, decimalSeparator_);
    };
    programPanel_ = new TProgramPanel(std::move(context), Prompts(), inspectionWindow_);
    inspectionWindow_->AddPanel(programPanel_);

    // Teaching watches the features and the inspection change.
    const TTextTable* features = &featureWindow_->sgFeatures->Table();
    connect(features, &QAbstractItemModel::dataChanged, programPanel_,
            &TProgramPanel::FeaturesChanged);
    connect(features, &QAbstractItemModel::modelReset, programPanel_,
            &TProgramPanel::FeaturesChanged);
    connect(inspectionWindow_, &TInspectionWindow::Refreshed, programPanel_,
            &TProgramPanel::InspectionChanged);
    // A run sends nothing while the position is not live.
    connect(link_, &TLinkMonitor::StaleChanged, this, &TTavlinForm::ShowProgramLive);
    connect(&session_, &TStageSession::ModeChanged, this, &TTavlinForm::ShowProgramLive);
    // Features and the inspection follow the tables during a run, whether
    // the window is in view or not.
    // A run finishes its own parts: "Finish part" by hand would store half of one.
    connect(programPanel_, &TProgramPanel::ModeChanged, this, [this](TProgramPanel::Mode mode) {
        inspectionWindow_->SetFinishPartEnabled(mode != TProgramPanel::Mode::Running);
        if (mode != TProgramPanel::Mode::Idle)
            btnInspectionClick();
    });
}

void TTavlinForm::ShowProgramLive() {
    const TStageMode& mode = session_.Mode();
    programPanel_->SetPositionLive(mode.onLine && mode.DecodesPositions() && !link_->Stale());
}

void TTavlinForm::ProgramReading(const StageReading& reading, std::optional<int> recordedPoint) {
    if (!programPanel_ || programPanel_->CurrentMode() == TProgramPanel::Mode::Idle)
        return;
    programPanel_->LivePosition(reading.X, reading.Y, reading.Z);
    if (recordedPoint)
        programPanel_->PointRecorded(*recordedPoint, reading.X, reading.Y, reading.Z);
}

void TTavlinForm::FinishProgramPart(const Program::PartProgram& program, const QString& serial,
                                    const QString& reportPath) {
    inspectionWindow_->Refresh();
    if (!reportPath.isEmpty())
        WritePartReport(reportPath, serial);
    // The part's results go to the store under the program's name and revision.
    Results::TPartRecord part =
        Results::StartPart(program.name, QString::number(program.revision), serial);
    part.characteristics = Results::InspectedCharacteristics(inspectionWindow_->Inspection(),
                                                             inspectionWindow_->State());
    if (!part.characteristics.isEmpty())
        ResultsService().FinishPart(std::move(part));
}
