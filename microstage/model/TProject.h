#pragma once
// The record of the work, without widgets: the coordinate, distance and
// angle tables (their texts are what the grids show and the files hold), the
// point counter, the project name, the calibration in force, the features and
// what the views plot. The grids,
// views and files display and change it; it tells them through its signals.

#include "microstage/model/FeatureRecord.h"
#include "microstage/model/TPlotRecord.h"
#include "microstage/model/TTextTable.h"
#include "microstage/model/TableKind.h"
#include "microstage/stage/Calibration.h"

#include <QObject>
#include <QString>
#include <optional>

// A coordinate row as numbers: point number and millimetres.
struct TRecordedPoint {
    int number = 0;
    float x = 0;
    float y = 0;
    float z = 0;
    bool operator==(const TRecordedPoint&) const = default;
};

class TProject : public QObject {
    Q_OBJECT
public:
    explicit TProject(QObject* parent = nullptr);

    TTextTable& Coordinates() { return coordinates_; }
    const TTextTable& Coordinates() const { return coordinates_; }
    TTextTable& Distances() { return distances_; }
    const TTextTable& Distances() const { return distances_; }
    TTextTable& Angles() { return angles_; }
    const TTextTable& Angles() const { return angles_; }
    TTextTable& Table(TableKind kind);
    const TTextTable& Table(TableKind kind) const;

    // The number the last recorded point got; 0 after "Clear".
    int PointCounter() const { return pointCounter_; }
    void SetPointCounter(int counter);
    // The counter itself, for the recorders that advance it in place. A
    // change made through it is told with the next change of the coordinate
    // table (every recording writes a row).
    int& PointCounterRecord() { return pointCounter_; }

    const QString& Name() const { return name_; }
    void SetName(const QString& name);

    const CalibrationParameters& Calibration() const { return calibration_; }
    void SetCalibration(const CalibrationParameters& parameters);
    // The parameters themselves, for the fields that parse into them in place;
    // CalibrationEdited() tells the change.
    CalibrationParameters& CalibrationRecord() { return calibration_; }
    void CalibrationEdited();

    // Coordinate row `row` as numbers, or nothing when the row is not in use
    // or one of its texts is not a number.
    std::optional<TRecordedPoint> Point(int row) const;
    // The features fitted and constructed so far. The feature operations
    // change the list in place and tell it with FeaturesEdited().
    TFeatureList& Features() { return features_; }
    const TFeatureList& Features() const { return features_; }
    void FeaturesEdited() { Q_EMIT FeaturesChanged(); }

    // What the views show: the recorded points as plotted (a point the full
    // table refused is plotted all the same) and the construction lines.
    TPlotRecord& Plot() { return plot_; }
    const TPlotRecord& Plot() const { return plot_; }

    // Whether any point is recorded (coordinate row 1 in use).
    bool HasRecordedPoints() const { return coordinates_.RowInUse(1); }

Q_SIGNALS:
    void PointCounterChanged(int counter);
    void NameChanged(const QString& name);
    void CalibrationChanged();
    void FeaturesChanged();
    // A cell of one of the three tables changed, or a table was emptied.
    void TablesChanged();

private:
    void NoteTableChange();

    TTextTable coordinates_;
    TTextTable distances_;
    TTextTable angles_;
    int pointCounter_ = 0;
    int toldCounter_ = 0;
    QString name_;
    CalibrationParameters calibration_;
    CalibrationParameters toldCalibration_;
    TFeatureList features_;
    TPlotRecord plot_;
};
