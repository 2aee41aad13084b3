// The measurement tables of the main window: recording, clearing, picks in the
// views, distances and angles, and deletion. The work is done by TMeasurement;
// these handlers only delegate.

#include "microstage/TTavlinForm.h"

#include "microstage/measure/TMeasurement.h"
#include "microstage/measure/TStringGrid.h"
#include "microstage/measure/TableRules.h"
#include "microstage/views/TPlotViews.h"

#include <QDateTime>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QToolButton>

namespace {

// The plot views as the measurements see them. The window creates its
// TPlotViews before the measurements; without it the series calls do nothing.
class TFormMeasureViews : public QObject, public IMeasureViews {
public:
    TFormMeasureViews(TPlotViews* views, QObject* owner)
        : QObject(owner)
        , views_(views) {}

    TPlotViews* Views() const { return views_; }

    void ClearSeries(int series) override {
        if (views_)
            views_->ClearSeries(series);
    }
    void AddPoint(int series, double a, double b, double c) override {
        if (views_)
            views_->AddPoint(series, a, b, c);
    }
    int Count(int series) const override { return views_ ? views_->Count(series) : 0; }
    double XValue(int series, int index) const override {
        return views_ ? views_->XValue(series, index) : 0;
    }
    double YValue(int series, int index) const override {
        return views_ ? views_->YValue(series, index) : 0;
    }
    double ZValue(int series, int index) const override {
        return views_ ? views_->ZValue(series, index) : 0;
    }
    void ClearAllSeries() override {
        if (views_)
            views_->ClearAllSeries();
    }
    void PlotMeasuredPoint(float x, float y, float z) override {
        if (views_)
            views_->PlotMeasuredPoint(x, y, z);
    }

private:
    QPointer<TPlotViews> views_;
};

} // namespace

void TTavlinForm::CreateMeasureControls() {
    auto* views = new TFormMeasureViews(PlotViews, this);
    TMeasureControls controls;
    controls.gbMeasuredData = gbMeasuredData;
    controls.gbInferredDistances = gbInferredDistances;
    controls.gbinferredAngles = gbinferredAngles;
    controls.sbDistance = sbDistance;
    controls.sbAngle = sbAngle;
    controls.sbDelete = sbDelete;
    controls.sbOffLineCalibrationTest = sbOffLineCalibrationTest;
    controls.stGoToX = stGoToX;
    controls.stGoToY = stGoToY;
    controls.stGoToZ = stGoToZ;
    Measure = new TMeasurement(controls, *views, Prompts(), Sounds(), project_, this);
    Measure->SetCalibration([this](float& x, float& y, float& z) {
        ApplyCalibration(x, y, z, project_.Calibration());
    });
    sgData = Measure->sgData();
    sgDistance = Measure->sgDistance();
    sgAngles = Measure->sgAngles();
    sgData->setObjectName(QStringLiteral("sgData"));
    sgDistance->setObjectName(QStringLiteral("sgDistance"));
    sgAngles->setObjectName(QStringLiteral("sgAngles"));

    for (QToolButton* button : {sbDistance, sbAngle, sbDelete})
        connect(button, &QToolButton::clicked, this, [this] { sbDistanceClick(); });
    // The grids' selections reach the handlers through TMeasurement.
    if (TPlotViews* plotViews = views->Views()) {
        connect(plotViews, &TPlotViews::SeriesClicked, this, [this](int series, int index) {
            switch (series) {
            case 1:
                Series1Click(index);
                break;
            case 2:
                Series2Click(index);
                break;
            case 3:
                Series3Click(index);
                break;
            case 4:
                Series4Click(index);
                break;
            default:
                break;
            }
        });
    }
}

void TTavlinForm::PrepareTables() {
    Measure->PrepareTables();
}

void TTavlinForm::ResetPicks() {
    Measure->ResetPicks();
}

void TTavlinForm::RecordPoint(float x, float y, float z) {
    Measure->RecordPoint(project_.PointCounterRecord(), x, y, z);
}

void TTavlinForm::ClearAll() {
    Measure->ClearAll();
}

void TTavlinForm::ClearAllSeries() {
    Measure->ClearAllSeries();
}

void TTavlinForm::ClearCoordinateTable() {
    Measure->ClearCoordinateTable();
}

void TTavlinForm::ClearDistanceTable() {
    Measure->ClearDistanceTable();
}

void TTavlinForm::ClearAngleTable() {
    Measure->ClearAngleTable();
}

void TTavlinForm::PlotPointFromText(const QString& x, const QString& y, const QString& z) {
    Measure->PlotPointFromText(x, y, z);
}

bool TTavlinForm::HasRecordedPoints() const {
    return Measure->HasRecordedPoints();
}

bool TTavlinForm::ProjectNamePresent() const {
    return ::ProjectNamePresent(project_.Name());
}

QString TTavlinForm::MakeTimestampName() const {
    return ::MakeTimestampName(QDateTime::currentDateTime(), QLocale::system());
}

void TTavlinForm::PickDistancePoint() {
    Measure->PickDistancePoint();
}

void TTavlinForm::PickAnglePoint() {
    Measure->PickAnglePoint();
}

void TTavlinForm::Series1Click(int index) {
    Measure->SeriesClick(1, index);
}

void TTavlinForm::Series2Click(int index) {
    Measure->SeriesClick(2, index);
}

void TTavlinForm::Series3Click(int index) {
    Measure->SeriesClick(3, index);
}

void TTavlinForm::Series4Click(int index) {
    Measure->SeriesClick(4, index);
}

void TTavlinForm::sbDistanceClick() {
    Measure->sbDistanceClick();
}

void TTavlinForm::sgDataSelectCell(int row) {
    Measure->sgDataSelectCell(row);
}

void TTavlinForm::sgDistanceSelectCell(int row) {
    Measure->sgDistanceSelectCell(row);
}

void TTavlinForm::sgAnglesSelectCell(int row) {
    Measure->sgAnglesSelectCell(row);
}

void TTavlinForm::ConfirmDeleteRow(const QString& prefix, TStringGrid* grid, int row) {
    Measure->ConfirmDeleteRow(prefix, grid, row);
}
