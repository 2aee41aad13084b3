/*
 * Builds the project's three tables and turns their changes into the project's own signals. A
 * dataChanged or modelReset from any table runs NoteTableChange, which first tells a counter
 * change made in place through PointCounterRecord, then emits TablesChanged. toldCounter_ and
 * toldCalibration_ hold the last values told, so a signal is emitted only when the value differs
 * from them. Point reads a coordinate row back into numbers.
 */
#include "microstage/model/TProject.h"

#include "GlobalProcedures/NumberText.h"

#include <utility>

namespace {
// Point, X, Y, Z; Point 1, Point 2, four differences; and the angle table's
// three points with four angles.
constexpr int CoordinateColumns = 4;
constexpr int DistanceColumns = 6;
constexpr int AngleColumns = 7;
} // namespace

TProject::TProject(QObject* parent)
    : QObject(parent)
    , coordinates_(CoordinateColumns)
    , distances_(DistanceColumns)
    , angles_(AngleColumns) {
    // headerDataChanged is not connected, so a header edit does not raise TablesChanged.
    for (TTextTable* table : {&coordinates_, &distances_, &angles_}) {
        connect(table, &QAbstractItemModel::dataChanged, this, &TProject::NoteTableChange);
        connect(table, &QAbstractItemModel::modelReset, this, &TProject::NoteTableChange);
    }
}

TTextTable& TProject::Table(TableKind kind) {
    // The const overload does the choosing; casting its result back is allowed because *this is
    // not const here.
    return const_cast<TTextTable&>(std::as_const(*this).Table(kind));
}

const TTextTable& TProject::Table(TableKind kind) const {
    switch (kind) {
    case TableKind::Distances:
        return distances_;
    case TableKind::Angles:
        return angles_;
    case TableKind::Coordinates:
        break;
    }
    // Coordinates, and any value outside the enum, give the coordinate table.
    return coordinates_;
}

void TProject::SetPointCounter(int counter) {
    pointCounter_ = counter;
    // Compared with the last value told, not the old counter: a recorder that advanced 4 to 5 in
    // place leaves pointCounter_ at 5 already, and toldCounter_ 4 still makes this emit 5.
    if (toldCounter_ == pointCounter_)
        return;
    toldCounter_ = pointCounter_;
    Q_EMIT PointCounterChanged(pointCounter_);
}

void TProject::NoteTableChange() {
    // Sets the counter to itself only to tell a change made in place before the table signal.
    SetPointCounter(pointCounter_);
    Q_EMIT TablesChanged();
}

void TProject::SetName(const QString& name) {
    if (name_ == name)
        return;
    name_ = name;
    Q_EMIT NameChanged(name_);
}

void TProject::SetCalibration(const CalibrationParameters& parameters) {
    calibration_ = parameters;
    CalibrationEdited();
}

void TProject::CalibrationEdited() {
    // Setting the same parameters again emits nothing.
    if (toldCalibration_ == calibration_)
        return;
    toldCalibration_ = calibration_;
    Q_EMIT CalibrationChanged();
}

std::optional<TRecordedPoint> TProject::Point(int row) const {
    // Row 0 holds the headers and is never a point.
    if (row < 1 || row >= coordinates_.RowCount() || !coordinates_.RowInUse(row))
        return std::nullopt;
    bool numbered = false;
    const int number = coordinates_.Cell(0, row).toInt(&numbered);
    const auto x = NumberText::parse(coordinates_.Cell(1, row));
    const auto y = NumberText::parse(coordinates_.Cell(2, row));
    const auto z = NumberText::parse(coordinates_.Cell(3, row));
    // One text that is not a number spoils the row: "3", "1.5", "x", "2" gives nothing.
    if (!numbered || !x || !y || !z)
        return std::nullopt;
    return TRecordedPoint{number, static_cast<float>(*x), static_cast<float>(*y),
                          static_cast<float>(*z)};
}
