#pragma once
// The measurement operations of the main window: the three record tables and
// their grids, recording and clearing, distance and angle picks with their
// construction lines, picking points in the views and deleting entries. The
// window keeps its handlers one line long by delegating here.

#include "microstage/measure/Geometry.h"
#include "microstage/measure/TPickState.h"

#include <QObject>
#include <QString>

class QAbstractButton;
class QLabel;
class QWidget;
class TStringGrid;
class TProject;

namespace platform {
class IPrompts;
class ISounds;
} // namespace platform

// What the measurements need of the plot views. Series are numbered 1..16;
// values are as the series was given them: (a, b) for a plan view, (across,
// vertical, depth) for the 3D view.
class IMeasureViews {
public:
    virtual ~IMeasureViews() = default;
    virtual void ClearSeries(int series) = 0;
    virtual void AddPoint(int series, double a, double b, double c = 0) = 0;
    virtual int Count(int series) const = 0;
    virtual double XValue(int series, int index) const = 0;
    virtual double YValue(int series, int index) const = 0;
    virtual double ZValue(int series, int index) const = 0;
    virtual void ClearAllSeries() = 0;
    virtual void PlotMeasuredPoint(float x, float y, float z) = 0;
};

// The window's controls the measurements read or change.
struct TMeasureControls {
    QWidget* gbMeasuredData = nullptr;
    QWidget* gbInferredDistances = nullptr;
    QWidget* gbinferredAngles = nullptr;
    QAbstractButton* sbDistance = nullptr;
    QAbstractButton* sbAngle = nullptr;
    QAbstractButton* sbDelete = nullptr;
    QAbstractButton* sbOffLineCalibrationTest = nullptr;
    QLabel* stGoToX = nullptr;
    QLabel* stGoToY = nullptr;
    QLabel* stGoToZ = nullptr;
};

class TMeasurement : public QObject {
    Q_OBJECT
public:
    // Creates the three grids inside their group boxes. `pointCounter` is the
    // window's PointCounter; the views, prompts and sounds must outlive this.
    TMeasurement(const TMeasureControls& controls, IMeasureViews& views,
                 platform::IPrompts& prompts, platform::ISounds& sounds, int& pointCounter,
                 QObject* parent = nullptr);
    // The same over a project: the grids show its tables and the counter is
    // its point counter.
    TMeasurement(const TMeasureControls& controls, IMeasureViews& views,
                 platform::IPrompts& prompts, platform::ISounds& sounds, TProject& project,
                 QObject* parent = nullptr);

    TStringGrid* sgData() const { return sgData_; }
    TStringGrid* sgDistance() const { return sgDistance_; }
    TStringGrid* sgAngles() const { return sgAngles_; }

    // The calibration with the live parameters, used while "Off Line
    // Calibration Test" is down.
    void SetCalibration(TCalibrate calibrate) { calibrate_ = std::move(calibrate); }

    TPickState& Picks() { return picks_; }
    const TPickState& Picks() const { return picks_; }

    // Header texts and 1000 rows (header + 999 entries) for each table.
    void PrepareTables();
    void ResetPicks() { picks_.ResetPicks(); }

    // Records a measured point (already plotted) under the next point number.
    // A full coordinate table refuses it with a message and keeps the counter.
    void RecordPoint(int& counter, float x, float y, float z);
    // The same without the message: false when the full table refused it.
    bool TryRecordPoint(int& counter, float x, float y, float z);
    // The message of a refused point.
    static QString CoordinatesFullMessage();

    void ClearAll();
    void ClearAllSeries();
    void ClearCoordinateTable();
    void ClearDistanceTable();
    void ClearAngleTable();
    // Plots a coordinate row read from a file; silently nothing when a text is
    // not a number.
    void PlotPointFromText(const QString& x, const QString& y, const QString& z);
    bool HasRecordedPoints() const;

    // The picks read the top row of the coordinate table.
    void PickDistancePoint();
    void PickAnglePoint();
    bool ComputeDistance();
    bool ComputeAngles();
    void TabulateDistance(bool computed);
    void TabulateAngles(bool computed);

    // A click on recorded point `index` of series 1..4.
    void SeriesClick(int series, int index);

    // Operation group: the layout of the table area after a button click.
    void sbDistanceClick();
    // The shortened coordinate table with the distance or the angle table
    // under it, as Distance or Angle mode shows them.
    void ShowResultsTable(bool distances);

    // Row selection of each grid.
    void sgDataSelectCell(int row);
    void sgDistanceSelectCell(int row);
    void sgAnglesSelectCell(int row);
    void ConfirmDeleteRow(const QString& prefix, TStringGrid* grid, int row);

Q_SIGNALS:
    // A click in view 1..4 found exactly one coordinate row, after the
    // pick it made in the current mode.
    void RowPicked(int series, int row);

private:
    TMeasurement(const TMeasureControls& controls, IMeasureViews& views,
                 platform::IPrompts& prompts, platform::ISounds& sounds, int& pointCounter,
                 TProject* project, QObject* parent);
    bool IsDown(const QAbstractButton* button) const;
    TCalibrate ActiveCalibration() const;
    // Writes a finished result row: current row and scroll, or the full message.
    void ShowResultRow(TStringGrid* grid, int row, const QString& fullMessage);
    void ClearConstructionSeries();
    void FinishPick(const TPickState::TStep& step, bool (TMeasurement::*compute)(),
                    void (TMeasurement::*tabulate)(bool));

    TMeasureControls controls_;
    IMeasureViews& views_;
    platform::IPrompts& prompts_;
    platform::ISounds& sounds_;
    int& pointCounter_;
    TProject* project_ = nullptr; // null when the grids own their tables
    TCalibrate calibrate_;
    TPickState picks_;
    TStringGrid* sgData_ = nullptr;
    TStringGrid* sgDistance_ = nullptr;
    TStringGrid* sgAngles_ = nullptr;
};
