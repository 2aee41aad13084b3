/*
 * Builds the coordinate, distance and angle grids, over the project's tables or over tables each
 * grid owns, and turns clicks in the plot views and row selections in the grids into recording,
 * picking and deleting. A view click compares formatted texts to find exactly one coordinate row.
 * That row becomes the coordinate grid's current and top row, and the distance and angle picks
 * read the top row, so the click must set it before picking. A pick that fills its last slot is
 * computed with the active calibration, written to the first free result row, and its slots are
 * emptied. Deletion asks for confirmation only while the Delete button is down.
 */
#include "microstage/measure/TMeasurement.h"

#include "GlobalProcedures/NumberText.h"
#include "microstage/measure/TStringGrid.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/measure/TableRules.h"
#include "microstage/model/TProject.h"
#include "platform/Prompts.h"
#include "platform/Sounds.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <array>

namespace {

// Series roles: 1..4 recorded points, 9..12 the first construction segment of
// each view, 13..15 the second segment of an angle in the plan views, 16 the
// 3D view's second segment (never filled).
constexpr int FirstConstructionSeries = 9;
constexpr int LastConstructionSeries = 16;
// A view's first segment series plus this gives its second segment series: view 1 draws on 9 and
// 13, and view 3 draws on 11 and 15.
constexpr int SecondSegmentOffset = 4;
// The 3D view's series number and the highest view series that SeriesClick accepts.
constexpr int View3D = 4;

// Pixel geometry of the grids in their group boxes; ShowResultsTable switches to the short heights
// when it makes room for a results table.
constexpr int GridLeft = 8;
constexpr int GridTop = 18;
constexpr int GridWidth = 329;
constexpr int DataGridHeight = 465;
constexpr int ResultGridHeight = 187;
constexpr int ShortDataGroupHeight = 250;
constexpr int ShortDataGridHeight = 220;

const QString NoFitMessage = QStringLiteral("No point fits these values\rPoint probably deleted");
// Indexed by series - 1, so the text names the coordinates that view compared.
const std::array<QString, 4> MoreThanOneMessages = {
    QStringLiteral("More than one point fits these values\rTry another view"),
    QStringLiteral("More than one point fits these x and z values\rTry another view"),
    QStringLiteral("More than one point fits these y and z values\rTry another view"),
    QStringLiteral("More than one point fits these x, y and z values\rTry another view"),
};
const QString CoordinatesFullMessage =
    QStringLiteral("The coordinate table is full\rThe point was not recorded");
const QString DistancesFullMessage =
    QStringLiteral("The distance table is full\rThe distance was not recorded");
const QString AnglesFullMessage =
    QStringLiteral("The angle table is full\rThe angle was not recorded");
const QString HelloSound = QStringLiteral("hello.wav");
const QString ChimesSound = QStringLiteral("chimes.wav");

// Without a table the grid creates and owns its own. The constructor passes empty headers, and
// PrepareTables sets the real ones later.
TStringGrid* MakeGrid(TTextTable* table, const QVector<int>& widths, const QStringList& headers,
                      QWidget* group, int height, Qt::ScrollBarPolicy horizontal) {
    auto* grid = table ? new TStringGrid(*table, widths, group) : new TStringGrid(widths, group);
    grid->setGeometry(GridLeft, GridTop, GridWidth, height);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->setHorizontalScrollBarPolicy(horizontal);
    grid->Table().SetHeaders(headers);
    return grid;
}

// The table columns a click compares, with the point's values in the order
// the view plots them: (x, y), (x, z), (y, z) or (x, z, y) across, vertical,
// depth.
std::array<int, 3> ComparedColumns(int series) {
    // Series 4 and any other number take the default; SeriesClick only calls this with 1..4.
    switch (series) {
    case 1:
        return {DataCol::X, DataCol::Y, -1};
    case 2:
        return {DataCol::X, DataCol::Z, -1};
    case 3:
        return {DataCol::Y, DataCol::Z, -1};
    default:
        return {DataCol::X, DataCol::Z, DataCol::Y};
    }
}

} // namespace

// No project: project_ stays null and the counter is the caller's int.
TMeasurement::TMeasurement(const TMeasureControls& controls, IMeasureViews& views,
                           platform::IPrompts& prompts, platform::ISounds& sounds,
                           int& pointCounter, QObject* parent)
    : TMeasurement(controls, views, prompts, sounds, pointCounter, nullptr, parent) {}

// The counter is bound to the project's own point counter record.
TMeasurement::TMeasurement(const TMeasureControls& controls, IMeasureViews& views,
                           platform::IPrompts& prompts, platform::ISounds& sounds,
                           TProject& project, QObject* parent)
    : TMeasurement(controls, views, prompts, sounds, project.PointCounterRecord(), &project,
                   parent) {}

TMeasurement::TMeasurement(const TMeasureControls& controls, IMeasureViews& views,
                           platform::IPrompts& prompts, platform::ISounds& sounds,
                           int& pointCounter, TProject* project, QObject* parent)
    : QObject(parent)
    , controls_(controls)
    , views_(views)
    , prompts_(prompts)
    , sounds_(sounds)
    , pointCounter_(pointCounter)
    , project_(project) {
    // One width per header: 4 coordinate columns, 6 distance columns and 7 angle columns.
    sgData_ = MakeGrid(project ? &project->Coordinates() : nullptr, {42, 86, 89, 80}, {},
                       controls_.gbMeasuredData, DataGridHeight, Qt::ScrollBarAlwaysOff);
    sgDistance_ = MakeGrid(project ? &project->Distances() : nullptr, {50, 50, 50, 50, 50, 50}, {},
                           controls_.gbInferredDistances, ResultGridHeight, Qt::ScrollBarAlwaysOff);
    sgAngles_ = MakeGrid(project ? &project->Angles() : nullptr, {27, 28, 28, 52, 55, 57, 50}, {},
                         controls_.gbinferredAngles, ResultGridHeight, Qt::ScrollBarAsNeeded);
    // The grids report column and row; the handlers need only the row.
    connect(sgData_, &TStringGrid::SelectCell, this,
            [this](int, int row) { sgDataSelectCell(row); });
    connect(sgDistance_, &TStringGrid::SelectCell, this,
            [this](int, int row) { sgDistanceSelectCell(row); });
    connect(sgAngles_, &TStringGrid::SelectCell, this,
            [this](int, int row) { sgAnglesSelectCell(row); });
}

// A missing control counts as not down, so any button in TMeasureControls may be left null.
bool TMeasurement::IsDown(const QAbstractButton* button) const {
    return button && button->isChecked();
}

void TMeasurement::PrepareTables() {
    // Resetting the row count to the default also restores the table's full capacity.
    const std::array<std::pair<TStringGrid*, QStringList>, 3> tables = {{
        {sgData_, DataHeaders()},
        {sgDistance_, DistanceHeaders()},
        {sgAngles_, AngleHeaders()},
    }};
    for (const auto& [grid, headers] : tables) {
        grid->Table().SetHeaders(headers);
        grid->Table().SetRowCount(TTextTable::DefaultRowCount);
    }
}

void TMeasurement::RecordPoint(int& counter, float x, float y, float z) {
    if (!TryRecordPoint(counter, x, y, z))
        prompts_.showMessage(CoordinatesFullMessage());
}

bool TMeasurement::TryRecordPoint(int& counter, float x, float y, float z) {
    // RecordPointRow returns -1 when the table is full, and only then leaves the counter
    // unchanged.
    const int row = RecordPointRow(sgData_->Table(), counter, x, y, z);
    if (row < 0)
        return false;
    // Scrolls so the new row is near the bottom of the visible part: 12 rows in the distance
    // layout, 27 otherwise. For example, row 40 in the distance layout gives top row 28.
    sgData_->SetTopRow(RecordTopRow(row, IsDown(controls_.sbDistance)));
    return true;
}

QString TMeasurement::CoordinatesFullMessage() {
    // The leading :: is needed because this member function hides the namespace constant of the
    // same name.
    return ::CoordinatesFullMessage;
}

// Pending picks are left in place. With a project the counter is reset through the project,
// otherwise the bound int is zeroed directly.
void TMeasurement::ClearAll() {
    ClearAllSeries();
    ClearCoordinateTable();
    ClearDistanceTable();
    ClearAngleTable();
    if (project_)
        project_->SetPointCounter(0);
    else
        pointCounter_ = 0;
}

void TMeasurement::ClearAllSeries() {
    views_.ClearAllSeries();
}

void TMeasurement::ClearCoordinateTable() {
    sgData_->Table().ClearRows();
}

void TMeasurement::ClearDistanceTable() {
    sgDistance_->Table().ClearRows();
}

void TMeasurement::ClearAngleTable() {
    sgAngles_->Table().ClearRows();
}

void TMeasurement::PlotPointFromText(const QString& x, const QString& y, const QString& z) {
    // Any text that does not parse drops the whole point rather than plotting a partial one.
    const auto px = NumberText::parse(x);
    const auto py = NumberText::parse(y);
    const auto pz = NumberText::parse(z);
    if (!px || !py || !pz)
        return;
    views_.PlotMeasuredPoint(static_cast<float>(*px), static_cast<float>(*py),
                             static_cast<float>(*pz));
}

bool TMeasurement::HasRecordedPoints() const {
    // Row 1 is the first data row, and only that row is tested.
    return sgData_->Table().RowInUse(1);
}

void TMeasurement::ClearConstructionSeries() {
    // Series 9 to 16 inclusive: the first and second segments of every view.
    for (int series = FirstConstructionSeries; series <= LastConstructionSeries; ++series)
        views_.ClearSeries(series);
}

TCalibrate TMeasurement::ActiveCalibration() const {
    // Without the off-line test button down, a default-constructed calibration is used.
    return IsDown(controls_.sbOffLineCalibrationTest) ? calibrate_ : TCalibrate{};
}

void TMeasurement::PickDistancePoint() {
    // The picked point is the Pt, X, Y and Z text of the top row, which SeriesClick has just set
    // to the clicked row.
    FinishPick(picks_.PickDistancePoint(PickedRow(sgData_->Table(), sgData_->TopRow())),
               &TMeasurement::ComputeDistance, &TMeasurement::TabulateDistance);
}

void TMeasurement::PickAnglePoint() {
    FinishPick(picks_.PickAnglePoint(PickedRow(sgData_->Table(), sgData_->TopRow())),
               &TMeasurement::ComputeAngles, &TMeasurement::TabulateAngles);
}

// The member pointers let distance and angle share one sequence. compute runs before tabulate and
// its result decides whether the values or the undetermined text are written. The slots are
// emptied afterwards, so the next pick starts a new measurement.
void TMeasurement::FinishPick(const TPickState::TStep& step, bool (TMeasurement::*compute)(),
                              void (TMeasurement::*tabulate)(bool)) {
    // A new distance or angle removes the lines of the previous one.
    if (step.startsNew)
        ClearConstructionSeries();
    if (step.complete) {
        (this->*tabulate)((this->*compute)());
        ResetPicks();
    }
}

bool TMeasurement::ComputeDistance() {
    // Returns whether a result could be computed; a false result is tabulated as undetermined
    // texts.
    return ::ComputeDistance(picks_.DistancePicks, ActiveCalibration());
}

bool TMeasurement::ComputeAngles() {
    return ::ComputeAngles(picks_.AnglePicks, ActiveCalibration());
}

void TMeasurement::TabulateDistance(bool computed) {
    ShowResultRow(sgDistance_,
                  TabulateDistanceRow(sgDistance_->Table(), picks_.DistancePicks, computed),
                  DistancesFullMessage);
}

void TMeasurement::TabulateAngles(bool computed) {
    ShowResultRow(sgAngles_, TabulateAnglesRow(sgAngles_->Table(), picks_.AnglePicks, computed),
                  AnglesFullMessage);
}

void TMeasurement::ShowResultRow(TStringGrid* grid, int row, const QString& fullMessage) {
    // A negative row means the results table had no free row.
    if (row < 0) {
        prompts_.showMessage(fullMessage);
        return;
    }
    grid->SetRow(row);
    // From row 10 on, the new row becomes the tenth shown: row 15 gives top row 6.
    grid->SetTopRow(ResultTopRow(row));
}

void TMeasurement::SeriesClick(int series, int index) {
    // Ignores construction series and indexes outside the clicked series.
    if (series < 1 || series > View3D || index < 0 || index >= views_.Count(series))
        return;
    // The plotted values as single precision, formatted as the table holds them.
    const std::array<float, 3> values = {static_cast<float>(views_.XValue(series, index)),
                                         static_cast<float>(views_.YValue(series, index)),
                                         static_cast<float>(views_.ZValue(series, index))};
    const std::array<int, 3> columns = ComparedColumns(series);
    std::array<TColumnText, 3> compared;
    // A plan view compares two columns; the 3D view also compares depth.
    const size_t count = series == View3D ? 3 : 2;
    for (size_t i = 0; i < count; ++i)
        compared[i] = {columns[i], NumberText::formatFixed3(values[i])};
    // Counts every used row whose compared cells equal the texts exactly; lastRow is the last row
    // that fits.
    const TRowMatch match = MatchRows(sgData_->Table(), std::span(compared.data(), count));
    if (match.count != 1) {
        sounds_.play(ChimesSound);
        // Neither case picks or draws anything.
        prompts_.showMessage(match.count == 0 ? NoFitMessage : MoreThanOneMessages[series - 1]);
        return;
    }

    const int row = match.lastRow;
    // In Delete mode the selection asks whether to delete the row.
    sgData_->SetRow(row);
    // The picks below read TopRow, so this must come before them.
    sgData_->SetTopRow(row);
    // For example, series 2 draws on 10 and 14, and the 3D view on 12 and 16.
    const int firstSegment = FirstConstructionSeries + series - 1;
    const int secondSegment = firstSegment + SecondSegmentOffset;
    // Depth applies only to the 3D view; the plan views plot two values.
    const double c = series == View3D ? values[2] : 0.0;
    if (IsDown(controls_.sbDistance)) {
        // Picking before adding the point matters: a pick that starts a new distance first clears
        // the construction series, and the new point survives that clearing.
        PickDistancePoint();
        views_.AddPoint(firstSegment, values[0], values[1], c);
    }
    // The 3D view takes no angle pick: its click only selects the row.
    if (IsDown(controls_.sbAngle) && series != View3D) {
        PickAnglePoint();
        // The vertex ends both segments.
        const int slot = picks_.AnglePickIndex;
        if (slot == 0 || slot == 1)
            views_.AddPoint(firstSegment, values[0], values[1]);
        if (slot == 1 || slot == 2)
            views_.AddPoint(secondSegment, values[0], values[1]);
    }
    // Only the x-y view fills the go-to labels, with the matched row's texts.
    if (series == 1) {
        const TTextTable& data = sgData_->Table();
        if (controls_.stGoToX)
            controls_.stGoToX->setText(data.Cell(DataCol::X, row));
        if (controls_.stGoToY)
            controls_.stGoToY->setText(data.Cell(DataCol::Y, row));
        if (controls_.stGoToZ)
            controls_.stGoToZ->setText(data.Cell(DataCol::Z, row));
    }
    // Redraw the table and the views before the sound; no operator input is
    // taken meanwhile, so no other handler runs inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    sounds_.play(HelloSound);
    // Emitted only after a single-match click has finished its picks and sound.
    Q_EMIT RowPicked(series, row);
}

void TMeasurement::sbDistanceClick() {
    // Both checks read the buttons' state after the click.
    const bool distance = IsDown(controls_.sbDistance);
    const bool angle = IsDown(controls_.sbAngle);
    // Delete mode, or no mode, keeps the layout of the last Distance or Angle.
    if (!distance && !angle)
        return;
    ShowResultsTable(distance);
}

void TMeasurement::ShowResultsTable(bool distances) {
    // The group boxes may be absent; the data grid is shortened in every case.
    if (controls_.gbMeasuredData)
        controls_.gbMeasuredData->resize(controls_.gbMeasuredData->width(), ShortDataGroupHeight);
    sgData_->resize(sgData_->width(), ShortDataGridHeight);
    // Exactly one results group is visible: distances in Distance mode, angles otherwise.
    if (controls_.gbInferredDistances)
        controls_.gbInferredDistances->setVisible(distances);
    if (controls_.gbinferredAngles)
        controls_.gbinferredAngles->setVisible(!distances);
}

void TMeasurement::sgDataSelectCell(int row) {
    // Outside Delete mode, selecting a coordinate row does nothing.
    if (IsDown(controls_.sbDelete))
        ConfirmDeleteRow(QStringLiteral("Delete Coordinate "), sgData_, row);
}

void TMeasurement::sgDistanceSelectCell(int row) {
    // The distance and angle grids rely on the Delete check inside ConfirmDeleteRow.
    ConfirmDeleteRow(QStringLiteral("Delete Distance "), sgDistance_, row);
}

void TMeasurement::sgAnglesSelectCell(int row) {
    ConfirmDeleteRow(QStringLiteral("Delete Angle "), sgAngles_, row);
}

void TMeasurement::ConfirmDeleteRow(const QString& prefix, TStringGrid* grid, int row) {
    // The check is repeated here because the results grids call this directly.
    if (!IsDown(controls_.sbDelete))
        return;
    // The question lists the prefix, each cell followed by ", ", then " ?". The row is removed
    // only on yes.
    if (prompts_.askYesNo(platform::DialogKind::Warning,
                          DeleteQuestion(prefix, grid->Table(), row)))
        grid->Table().DeleteRow(row);
}
