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
#include <QToolButton>

namespace {

// The project's plot record as the measurements see it; the views draw it.
class TRecordMeasureViews : public QObject, public IMeasureViews {
public:
    // Keeps a reference to the plot record, so the record must outlive this adapter; the QObject
    // parent deletes the adapter.
    TRecordMeasureViews(TPlotRecord& record, QObject* owner)
        : QObject(owner)
        , record_(record) {}

    // Series are plain indices into the record, and nothing here checks their range.
    void ClearSeries(int series) override { record_.Clear(series); }
    void AddPoint(int series, double a, double b, double c) override {
        record_.Add(series, a, b, c);
    }
    // Index must lie below Count(series); the a, b and c fields of an entry are exposed as X, Y
    // and Z.
    int Count(int series) const override { return record_.Count(series); }
    double XValue(int series, int index) const override { return record_.At(series, index).a; }
    double YValue(int series, int index) const override { return record_.At(series, index).b; }
    double ZValue(int series, int index) const override { return record_.At(series, index).c; }
    void ClearAllSeries() override { record_.ClearAll(); }
    // Measured points go through AddStagePoint instead of a numbered series.
    void PlotMeasuredPoint(float x, float y, float z) override { record_.AddStagePoint(x, y, z); }

private:
    TPlotRecord& record_;
};

} // namespace

// Gives TMeasurement the window's existing controls and makes the window hold the grids
// TMeasurement created. The adapter's parent is the window.
void TTavlinForm::CreateMeasureControls() {
    auto* views = new TRecordMeasureViews(project_.Plot(), this);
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
    measure_ = new TMeasurement(controls, *views, Prompts(), Sounds(), project_, this);
    // The lambda reads project_.Calibration() at each call, so a newer calibration applies to
    // every later point.
    measure_->SetCalibration([this](float& x, float& y, float& z) {
        ApplyCalibration(x, y, z, project_.Calibration());
    });
    // These pointers are only valid after TMeasurement exists, so this must follow its
    // construction.
    sgData = measure_->sgData();
    sgDistance = measure_->sgDistance();
    sgAngles = measure_->sgAngles();
    sgData->setObjectName(QStringLiteral("sgData"));
    sgDistance->setObjectName(QStringLiteral("sgDistance"));
    sgAngles->setObjectName(QStringLiteral("sgAngles"));

    // Each of the three buttons runs the same handler and passes no sign of which one was pressed.
    for (QToolButton* button : {sbDistance, sbAngle, sbDelete})
        connect(button, &QToolButton::clicked, this, [this] { sbDistanceClick(); });
    // A click on a recorded point picks it; TMeasurement leaves the other
    // series (markers, construction lines) alone.
    connect(plotViews_, &TPlotViews::SeriesClicked, measure_, &TMeasurement::SeriesClick);
}

void TTavlinForm::PrepareTables() {
    measure_->PrepareTables();
}

void TTavlinForm::ResetPicks() {
    measure_->ResetPicks();
}

void TTavlinForm::RecordPoint(float x, float y, float z) {
    // The point number is taken from the project at each recording.
    measure_->RecordPoint(project_.PointCounterRecord(), x, y, z);
}

void TTavlinForm::ClearAll() {
    measure_->ClearAll();
}

void TTavlinForm::ClearAllSeries() {
    measure_->ClearAllSeries();
}

void TTavlinForm::ClearCoordinateTable() {
    measure_->ClearCoordinateTable();
}

void TTavlinForm::ClearDistanceTable() {
    measure_->ClearDistanceTable();
}

void TTavlinForm::ClearAngleTable() {
    measure_->ClearAngleTable();
}

void TTavlinForm::PlotPointFromText(const QString& x, const QString& y, const QString& z) {
    measure_->PlotPointFromText(x, y, z);
}

bool TTavlinForm::HasRecordedPoints() const {
    return measure_->HasRecordedPoints();
}

bool TTavlinForm::ProjectNamePresent() const {
    // The leading :: calls the free function of the same name; without it, the call would resolve
    // to this member and recurse.
    return ::ProjectNamePresent(project_.Name());
}

QString TTavlinForm::MakeTimestampName() const {
    // The name depends on the current time and on the system locale's formats.
    return ::MakeTimestampName(QDateTime::currentDateTime(), QLocale::system());
}

void TTavlinForm::PickDistancePoint() {
    measure_->PickDistancePoint();
}

void TTavlinForm::PickAnglePoint() {
    measure_->PickAnglePoint();
}

void TTavlinForm::Series1Click(int index) {
    // Always series 1.
    measure_->SeriesClick(1, index);
}

void TTavlinForm::sbDistanceClick() {
    measure_->sbDistanceClick();
}

void TTavlinForm::sgDataSelectCell(int row) {
    measure_->sgDataSelectCell(row);
}

void TTavlinForm::sgDistanceSelectCell(int row) {
    measure_->sgDistanceSelectCell(row);
}

void TTavlinForm::sgAnglesSelectCell(int row) {
    measure_->sgAnglesSelectCell(row);
}

void TTavlinForm::ConfirmDeleteRow(const QString& prefix, TStringGrid* grid, int row) {
    measure_->ConfirmDeleteRow(prefix, grid, row);
}
