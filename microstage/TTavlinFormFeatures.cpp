// Features fitted to measured points: the "Fit" mode and "Features" buttons
// of the main window and the wiring of the "Features" window. The work is
// done by TFeatureWindow and TFeatureOperations.

#include "microstage/TTavlinForm.h"

#include "microstage/features/FeatureReport.h"
#include "microstage/features/window/TFeatureWindow.h"
#include "microstage/measure/TMeasurement.h"
#include "microstage/measure/TStringGrid.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/measure/TableRules.h"
#include "microstage/report/ReportTable.h"
#include "microstage/uncertainty/PointBudget.h"
#include "microstage/views/TPlotViews.h"
#include "platform/SetupDirectory.h"
#include "platform/SpeedButtonGroup.h"
#include "platform/TSpeedButton.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPushButton>
#include <QToolButton>

// Adds a checkable "Fit" speed button and a "Features" button to the Mode group, and builds one
// feature window over the project's coordinate, distance and angle tables. The window gets
// callbacks for the front view, the uncertainty inputs and showing a result row. While Fit is
// down, a point picked in a plot view or a clicked data-table row goes to the window by its point
// number. The project text and report methods below pass through to the window, so this setup must
// run before any of them.
void TTavlinForm::CreateFeatureControls() {
    // Where the (always hidden) "Go To Position" button of the Mode group lies.
    // A speed button: a screen reader's "toggle" is a click, as for the others.
    sbFit = new platform::TSpeedButton(gbMode);
    sbFit->setObjectName(QStringLiteral("sbFit"));
    sbFit->setText(QStringLiteral("Fit"));
    sbFit->setCheckable(true);
    sbFit->setGeometry(228, 18, 50, 25);
    operationButtons_->addButton(sbFit);
    btnFeatures = new QPushButton(QStringLiteral("Features"), gbMode);
    btnFeatures->setObjectName(QStringLiteral("btnFeatures"));
    btnFeatures->setAutoDefault(false);
    btnFeatures->setGeometry(281, 18, 54, 25);

    featureWindow_ = new TFeatureWindow(
        {nullptr, &project_.Coordinates(), &project_.Distances(), &project_.Angles(), &project_},
        plotViews_, Prompts(), this);
    // Returns 1, 2 or 3 for the checked X-Y, X-Z or Y-Z view, and 0 otherwise, including when the
    // 3D view is checked.
    featureWindow_->SetFrontView([this] {
        return sbXYView->isChecked()   ? 1
               : sbXZView->isChecked() ? 2
               : sbYZView->isChecked() ? 3
                                       : 0;
    });
    // The budget as the setup file holds it, read again when the file changes.
    struct Budget {
        QDateTime read;
        Uncertainty::TPointBudget budget;
    };
    auto budget = std::make_shared<Budget>();
    featureWindow_->SetUncertaintyInputs([this, budget] {
        const QString setup = platform::setupFilePath();
        const QDateTime modified = QFileInfo(setup).lastModified();
        // On the first call, or when the setup file's modification time differs from the cached
        // one, the budget is read again.
        if (!budget->read.isValid() || modified != budget->read) {
            budget->budget = Uncertainty::ReadBudget(setup);
            // An invalid time, as when the file cannot be found, is stored as epoch 0, so the
            // cached time is always valid.
            budget->read = modified.isValid() ? modified : QDateTime::fromSecsSinceEpoch(0);
        }
        // Read on each call, so parameters put in force after the window was built are the ones
        // used.
        const CalibrationParameters p = project_.Calibration();
        return std::optional<FeatureExpanded::TInputs>(
            FeatureExpanded::TInputs{{p.AlphaX, p.AlphaY, p.AlphaZ, p.ThetaX, p.ThetaY, p.ThetaZ},
                                     budget->budget,
                                     session_.Mode().calibrated});
    });
    featureWindow_->SetResultShown([this](bool distance, int row) {
        // Shows the distance table when distance is true and the angle table otherwise, then
        // scrolls that table so the result's row is in view.
        measure_->ShowResultsTable(distance);
        (distance ? sgDistance : sgAngles)->SetTopRow(ResultTopRow(row));
    });

    connect(sbFit, &QToolButton::clicked, this, &TTavlinForm::sbFitClick);
    connect(btnFeatures, &QPushButton::clicked, this, &TTavlinForm::btnFeaturesClick);
    // Points picked while "Fit" is down: in a view, or a row of the table.
    const auto addFitPoint = [this](int row, int view) {
        bool numbered = false;
        // Any pick is ignored while Fit is up, or when the Pt cell is not an integer above zero; a
        // row whose Pt reads "7" adds point 7.
        const int point = sgData->Table().Cell(DataCol::Pt, row).toInt(&numbered);
        if (sbFit->isChecked() && numbered && point > 0)
            featureWindow_->AddFitPoint(point, view);
    };
    connect(measure_, &TMeasurement::RowPicked, this,
            [addFitPoint](int series, int row) { addFitPoint(row, series); });
    connect(sgData, &QAbstractItemView::clicked, this,
            [addFitPoint](const QModelIndex& index) { addFitPoint(index.row() + 1, 0); });
}

void TTavlinForm::sbFitClick() {
    // Only pressing Fit down opens the window; releasing it leaves the window as it is.
    if (sbFit->isChecked())
        btnFeaturesClick();
}

void TTavlinForm::btnFeaturesClick() {
    // Set on each opening, so the dialogs follow the data folder as it is now.
    featureWindow_->SetFileDialogs(dataFolder_,
                                   QStringLiteral("Tavlin Feature Tables (*.csv)|*.csv"));
    featureWindow_->show();
    featureWindow_->raise();
    featureWindow_->activateWindow();
}

QStringList TTavlinForm::FeatureProjectLines() const {
    return featureWindow_->Operations().ProjectLines();
}

void TTavlinForm::LoadFeatureProjectText(QStringView afterEnd) {
    featureWindow_->Operations().LoadProjectText(afterEnd);
}

ReportTable TTavlinForm::FeatureReportTable() const {
    TFeatureWindow& window = *featureWindow_;
    // The header and every row ask the window for the same uncertainty cell of each feature.
    const FeatureReport::TUncertaintyCell uncertainty = [&window](const TFeature& feature) {
        return window.UncertaintyCell(feature);
    };
    return {FeatureReport::Title(), FeatureReport::Headers(uncertainty),
            FeatureReport::Rows(window.Operations().List(), uncertainty)};
}
