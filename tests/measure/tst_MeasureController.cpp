// The measurement operations against real grids and buttons, with fake views,
// scripted dialogs and recorded sounds.

#include "microstage/measure/TMeasurement.h"
#include "microstage/measure/TStringGrid.h"
#include "microstage/measure/TTextTable.h"
#include "platform/SpeedButtonGroup.h"
#include "testing/TRecordingSounds.h"
#include "testing/TScriptedPrompts.h"

#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <array>

namespace {

// Series as plain point lists, in the order the points were added.
class TFakeViews : public IMeasureViews {
public:
    // Each plotted point as its three coordinates; the defaulted equality lets QCOMPARE check
    // whole series lists.
    struct Point {
        double a, b, c;
        bool operator==(const Point&) const = default;
    };
    // Seventeen series indexed as the controller uses them. PlotMeasuredPoint fills 1 to 4, and
    // the tests read the lines the picks draw from higher indices such as 9 to 12 and 15.
    std::array<QList<Point>, 17> series;

    void ClearSeries(int s) override { series[s].clear(); }
    void AddPoint(int s, double a, double b, double c) override { series[s].append({a, b, c}); }
    int Count(int s) const override { return int(series[s].size()); }
    double XValue(int s, int i) const override { return series[s][i].a; }
    double YValue(int s, int i) const override { return series[s][i].b; }
    double ZValue(int s, int i) const override { return series[s][i].c; }
    void ClearAllSeries() override {
        for (auto& s : series)
            s.clear();
    }
    // Mirrors one point onto the four views: X-Y, X-Z and Y-Z as 2D pairs, and the 3D view in (x,
    // z, y) order. So point (1, 2, 3) lands as {1, 3, 2} in series 4.
    void PlotMeasuredPoint(float x, float y, float z) override {
        AddPoint(1, x, y, 0);
        AddPoint(2, x, z, 0);
        AddPoint(3, y, z, 0);
        AddPoint(4, x, z, y);
    }
};

// Collects every column of one grid row, point-number column included, so whole result rows can be
// compared at once.
QStringList RowTexts(const TStringGrid* grid, int row) {
    QStringList texts;
    for (int col = 0; col < grid->Table().ColCount(); ++col)
        texts << grid->Table().Cell(col, row);
    return texts;
}

} // namespace

// Drives TMeasurement through its public calls and through real button clicks and key presses. It
// then checks the grids, the fake series, the recorded sounds and the scripted prompts.
class TestMeasureController : public QObject {
    Q_OBJECT
private:
    // The window's pieces that the measurements use.
    struct Fixture {
        // Every widget and the TMeasurement are children of form and are deleted with it. The fake
        // views, prompts, sounds and counter are handed to TMeasurement by reference, so they must
        // exist before it is built.
        QWidget form;
        QGroupBox* gbMeasuredData = new QGroupBox(&form);
        QGroupBox* gbInferredDistances = new QGroupBox(&form);
        QGroupBox* gbinferredAngles = new QGroupBox(&form);
        QToolButton* sbDistance = new QToolButton(&form);
        QToolButton* sbAngle = new QToolButton(&form);
        QToolButton* sbDelete = new QToolButton(&form);
        QToolButton* sbOffLineCalibrationTest = new QToolButton(&form);
        // The three go-to labels that the measurement fills with the X, Y and Z texts of a point
        // clicked in the X-Y view.
        QLabel* stGoTo[3] = {new QLabel(&form), new QLabel(&form), new QLabel(&form)};
        platform::TSpeedButtonGroup group{&form};
        TFakeViews views;
        platform::TScriptedPrompts prompts;
        platform::TRecordingSounds sounds;
        // The point counter lives in the fixture and is passed by reference, so tests can read it
        // directly after recording, clearing or deleting.
        int PointCounter = 0;
        TMeasurement* m = nullptr;

        Fixture() {
            // This is the starting geometry that the layout rules resize from. The two result
            // boxes overlap and start hidden, so the current mode alone decides which one shows.
            form.resize(968, 695);
            gbMeasuredData->setGeometry(616, 176, 345, 489);
            gbInferredDistances->setGeometry(616, 459, 345, 211);
            gbinferredAngles->setGeometry(615, 459, 345, 211);
            gbInferredDistances->hide();
            gbinferredAngles->hide();
            // All four buttons toggle, but only Distance, Angle and Delete join the group. The
            // calibration-test button stays outside it and is toggled directly.
            for (QToolButton* b : {sbDistance, sbAngle, sbDelete, sbOffLineCalibrationTest})
                b->setCheckable(true);
            for (QToolButton* b : {sbDistance, sbAngle, sbDelete})
                group.addButton(b);
            TMeasureControls c;
            c.gbMeasuredData = gbMeasuredData;
            c.gbInferredDistances = gbInferredDistances;
            c.gbinferredAngles = gbinferredAngles;
            c.sbDistance = sbDistance;
            c.sbAngle = sbAngle;
            c.sbDelete = sbDelete;
            c.sbOffLineCalibrationTest = sbOffLineCalibrationTest;
            c.stGoToX = stGoTo[0];
            c.stGoToY = stGoTo[1];
            c.stGoToZ = stGoTo[2];
            // The tables are prepared and the picks reset before any point is recorded. The form
            // is shown last; a child's isVisible can only become true once its window is shown.
            m = new TMeasurement(c, views, prompts, sounds, PointCounter, &form);
            m->PrepareTables();
            m->ResetPicks();
            form.show();
        }

        // What the reply handler does with a measured point.
        void Measure(float x, float y, float z) {
            // Plots before recording, in the same order as the reply handler, so point n sits at
            // index n − 1 in every series.
            views.PlotMeasuredPoint(x, y, z);
            m->RecordPoint(PointCounter, x, y, z);
        }
        // A click on the recorded point of `series` that came from point `n`
        // (1-based order of plotting).
        void Click(int series, int n) { m->SeriesClick(series, n - 1); }
    };

private Q_SLOTS:
    void clickSelectsTheRowInEveryView_data();
    void clickSelectsTheRowInEveryView();
    void ambiguousAndMissingPoints_data();
    void ambiguousAndMissingPoints();
    void distanceAcrossTwoViews();
    void angleInTheYZView();
    void angleModeInThe3DView();
    void pendingPickSurvivesClear();
    void nonNumberPickShowsNoOldResult();
    void offLineCalibrationTest();
    void recordingScrollsAndSelectsNothing();
    void fullCoordinateTable();
    void resultsTableFull();
    void deleteByPickInDeleteMode();
    void deleteByGridSelection();
    void operationLayout();
    void plotPointFromText_data();
    void plotPointFromText();
};

void TestMeasureController::clickSelectsTheRowInEveryView_data() {
    QTest::addColumn<int>("series");
    QTest::newRow("X-Y") << 1;
    QTest::newRow("X-Z") << 2;
    QTest::newRow("Y-Z") << 3;
    QTest::newRow("3D") << 4;
}

// Forty points make the table longer than the grid can show, so selecting row 35 also needs the
// grid to scroll that row to the top.
void TestMeasureController::clickSelectsTheRowInEveryView() {
    QFETCH(int, series);
    Fixture f;
    for (int i = 1; i <= 40; ++i)
        f.Measure(i * 0.1f, -i * 1.25f, i * 0.333f);
    f.Click(series, 35);
    QCOMPARE(f.m->sgData()->Row(), 35);
    QCOMPARE(f.m->sgData()->TopRow(), 35);
    QCOMPARE(f.sounds.played(), QStringList{"hello.wav"});
    QVERIFY(f.prompts.calls().isEmpty());
    // Only the X-Y view gives the go-to position.
    const QString goTo =
        f.stGoTo[0]->text() + ' ' + f.stGoTo[1]->text() + ' ' + f.stGoTo[2]->text();
    // Point 35 is (35 × 0.1, 35 × −1.25, 35 × 0.333) = (3.500, −43.750, 11.655). Only a click in
    // series 1 writes these texts; otherwise all three labels stay empty and the join leaves two
    // blanks.
    QCOMPARE(goTo, series == 1 ? QStringLiteral("3.500 -43.750 11.655") : QStringLiteral("  "));
}

void TestMeasureController::ambiguousAndMissingPoints_data() {
    QTest::addColumn<QList<float>>("points"); // x, y, z of each recorded point
    QTest::addColumn<bool>("deleteFirst");
    QTest::addColumn<int>("series");
    QTest::addColumn<QString>("message"); // empty: the click finds its row
    // Two points sharing X and Y but not Z are ambiguous only in the X-Y view. Two identical
    // points are ambiguous in every view, and each message names the columns compared.
    const QList<float> sharedXY{1, 2, 3, 1, 2, 7};
    const QList<float> twice{4, 5, 6, 4, 5, 6};
    const QString noFit = "No point fits these values\rPoint probably deleted";
    QTest::newRow("equal X and Y, X-Y")
        << sharedXY << false << 1 << "More than one point fits these values\rTry another view";
    QTest::newRow("equal X and Y, X-Z") << sharedXY << false << 2 << QString();
    QTest::newRow("equal X and Y, Y-Z") << sharedXY << false << 3 << QString();
    QTest::newRow("twice, X-Z")
        << twice << false << 2 << "More than one point fits these x and z values\rTry another view";
    QTest::newRow("twice, Y-Z")
        << twice << false << 3 << "More than one point fits these y and z values\rTry another view";
    QTest::newRow("twice, 3D")
        << twice << false << 4
        << "More than one point fits these x, y and z values\rTry another view";
    // Deleting the first row from the table but not from the plot makes the click on that point
    // find no row.
    QTest::newRow("deleted") << sharedXY << true << 2 << noFit;
}

void TestMeasureController::ambiguousAndMissingPoints() {
    QFETCH(QList<float>, points);
    QFETCH(bool, deleteFirst);
    QFETCH(int, series);
    QFETCH(QString, message);
    Fixture f;
    f.Measure(points[0], points[1], points[2]);
    f.Measure(points[3], points[4], points[5]);
    // Selecting row 2 first shows that a failed click leaves the selection where it was.
    f.m->sgData()->SetRow(2);
    if (deleteFirst)
        f.m->sgData()->Table().DeleteRow(1); // the point stays plotted
    // Distance mode is on so that a click that wrongly went through would fill the first pick or
    // draw into series 9.
    f.sbDistance->click();
    f.Click(series, 1);
    if (message.isEmpty()) {
        QCOMPARE(f.sounds.played(), QStringList{"hello.wav"});
        QCOMPARE(f.m->sgData()->Row(), 1);
        return;
    }
    QCOMPARE(f.sounds.played(), QStringList{"chimes.wav"});
    QCOMPARE(f.prompts.messages(), QStringList{message});
    // Nothing else happens: no selection, no pick.
    QCOMPARE(f.m->sgData()->Row(), 2);
    QVERIFY(f.m->Picks().DistancePicks.First.IsFree());
    QCOMPARE(f.views.Count(9), 0);
}

void TestMeasureController::distanceAcrossTwoViews() {
    Fixture f;
    f.Measure(1, 2, 3);
    f.Measure(4, 6, 3);
    f.sbDistance->click();
    f.Click(1, 1);
    f.Click(2, 2);
    // Points (1, 2, 3) and (4, 6, 3) differ by 3, 4 and 0, so R is 5. The row holds both point
    // numbers, the three differences and R.
    QCOMPARE(RowTexts(f.m->sgDistance(), 1),
             (QStringList{"1", "2", "3.000", "4.000", "0.000", "5.000"}));
    QCOMPARE(f.m->sgDistance()->Row(), 1);
    // One point in each view's line: nothing is drawn between them.
    QCOMPARE(f.views.series[9], QList<TFakeViews::Point>({{1, 2, 0}}));
    QCOMPARE(f.views.series[10], QList<TFakeViews::Point>({{4, 3, 0}}));
    QVERIFY(f.m->Picks().DistancePicks.First.IsFree());

    // The reverse order in the 3D view; the next distance clears the old lines.
    f.Click(4, 2);
    QCOMPARE(f.views.Count(10), 0);
    f.Click(4, 1);
    QCOMPARE(RowTexts(f.m->sgDistance(), 2),
             (QStringList{"2", "1", "-3.000", "-4.000", "0.000", "5.000"}));
    // Picked as 2 then 1, the differences change sign but R does not. The 3D line in series 12
    // stores its points in (x, z, y) order, as the 3D view is plotted.
    QCOMPARE(f.views.series[12], QList<TFakeViews::Point>({{4, 3, 6}, {1, 3, 2}}));
    QCOMPARE(f.m->sgDistance()->Row(), 2);
}

// The three points lie in the plane x = 0. In the X-Y and X-Z projections an outer point falls
// onto the vertex, so those show the undetermined text, while Y-Z and the 3D angle give 90.
void TestMeasureController::angleInTheYZView() {
    Fixture f;
    f.Measure(0, 1, 0);
    f.Measure(0, 0, 0);
    f.Measure(0, 0, 1);
    f.sbAngle->click();
    for (int n = 1; n <= 3; ++n)
        f.Click(3, n);
    using P = TFakeViews::Point;
    // Series 11 holds the first arm from P1 to the vertex, and series 15 the second arm, each as
    // Y-Z pairs.
    QCOMPARE(f.views.series[11], QList<P>({{1, 0, 0}, {0, 0, 0}}));
    QCOMPARE(f.views.series[15], QList<P>({{0, 0, 0}, {0, 1, 0}}));
    QCOMPARE(RowTexts(f.m->sgAngles(), 1),
             (QStringList{"1", "2", "3", "90.000", "***.***", "***.***", "90.000"}));
    QCOMPARE(f.sounds.played(), QStringList(3, "hello.wav"));
}

// In the 3D view, Angle mode only selects the row: no angle pick starts and nothing is drawn in
// series 12.
void TestMeasureController::angleModeInThe3DView() {
    Fixture f;
    f.Measure(1, 1, 1);
    f.Measure(2, 2, 2);
    f.sbAngle->click();
    f.Click(4, 2);
    QCOMPARE(f.m->sgData()->Row(), 2);
    QCOMPARE(f.sounds.played(), QStringList{"hello.wav"});
    QCOMPARE(f.m->Picks().AnglePicks.First.Pt, QString());
    QCOMPARE(f.views.Count(12), 0);
}

void TestMeasureController::pendingPickSurvivesClear() {
    Fixture f;
    f.Measure(1, 2, 3);
    f.sbDistance->click();
    f.Click(1, 1);
    // ClearAll empties the points, the plots and the counter, but keeps the grid headers and
    // leaves the half-made distance pick in place.
    f.m->ClearAll();
    QCOMPARE(f.PointCounter, 0);
    QCOMPARE(f.views.Count(1), 0);
    QCOMPARE(f.m->sgData()->Table().Cell(0, 0), QStringLiteral("Pt")); // headers stay
    f.Measure(4, 6, 3);
    QCOMPARE(f.m->sgData()->Table().Cell(0, 1), QStringLiteral("1"));
    // The new point is numbered 1 again. The resulting row therefore reads 1 to 1, while the
    // differences come from (1, 2, 3) and (4, 6, 3).
    f.Click(1, 1);
    // The first pick still holds the texts copied before the clear.
    QCOMPARE(RowTexts(f.m->sgDistance(), 1),
             (QStringList{"1", "1", "3.000", "4.000", "0.000", "5.000"}));
}

void TestMeasureController::nonNumberPickShowsNoOldResult() {
    Fixture f;
    f.Measure(0, 0, 0);
    f.Measure(3, 4, 0);
    TTextTable& data = f.m->sgData()->Table();
    // A row loaded from a file with a text that is no number.
    data.SetCell(0, 3, "9");
    // "1,5" uses a comma, which is not read as a number, so any pick of this row cannot be
    // computed.
    data.SetCell(1, 3, "1,5");
    data.SetCell(2, 3, "0.000");
    data.SetCell(3, 3, "0.000");
    f.sbDistance->click();
    f.Click(1, 1);
    f.Click(1, 2);
    // PickDistancePoint takes the grid's top row, so rows 3 and then 1 become the next distance.
    f.m->sgData()->SetTopRow(3);
    f.m->PickDistancePoint();
    f.m->sgData()->SetTopRow(1);
    f.m->PickDistancePoint();
    // The first distance computes normally, so its result is still held when the second fails. The
    // second row must show the undetermined text instead of those old values.
    QCOMPARE(RowTexts(f.m->sgDistance(), 1),
             (QStringList{"1", "2", "3.000", "4.000", "0.000", "5.000"}));
    QCOMPARE(RowTexts(f.m->sgDistance(), 2),
             (QStringList{"9", "1", "***.***", "***.***", "***.***", "***.***"}));
}

void TestMeasureController::offLineCalibrationTest() {
    Fixture f;
    // The calibration doubles every coordinate and is applied only once the calibration-test
    // button is checked. The same two points give R 5 before and 10 after, from (0, 0, 0) to (6,
    // 8, 0).
    f.m->SetCalibration([](float& x, float& y, float& z) {
        x *= 2;
        y *= 2;
        z *= 2;
    });
    f.Measure(0, 0, 0);
    f.Measure(3, 4, 0);
    f.sbDistance->click();
    f.Click(1, 1);
    f.Click(1, 2);
    f.sbOffLineCalibrationTest->setChecked(true);
    f.Click(1, 1);
    f.Click(1, 2);
    QCOMPARE(f.m->sgDistance()->Table().Cell(5, 1), QStringLiteral("5.000"));
    QCOMPARE(f.m->sgDistance()->Table().Cell(5, 2), QStringLiteral("10.000"));
}

void TestMeasureController::recordingScrollsAndSelectsNothing() {
    Fixture f;
    f.sbDistance->click();
    QList<int> tops;
    for (int n = 1; n <= 20; ++n) {
        f.Measure(n, n, n);
        if (n == 13 || n == 14 || n == 20)
            tops << f.m->sgData()->TopRow();
    }
    // With the shorter data grid of Distance mode, the top row stays 1 through point 13 and then
    // follows as row − 12: point 14 gives 2 and point 20 gives 8.
    QCOMPARE(tops, (QList<int>{1, 2, 8}));
    f.sbDelete->click(); // the longer table area stays, so the 27-row rule
    f.m->sgData()->SetRow(4);
    // In Delete mode a change of selection asks a question, so recording must leave the selection
    // on row 4 and ask nothing.
    f.prompts.clear();
    for (int n = 21; n <= 29; ++n)
        f.Measure(n, n, n);
    // Row 29 under the 27-row rule gives a top row of 29 − 27 = 2.
    QCOMPARE(f.m->sgData()->TopRow(), 2);
    QCOMPARE(f.m->sgData()->Row(), 4);
    QVERIFY(f.prompts.calls().isEmpty());
}

// The table holds 999 points: the top row ends at 999 − 27 = 972. The thousandth point is refused
// with a message, and the counter and row 999 stay as they were.
void TestMeasureController::fullCoordinateTable() {
    Fixture f;
    for (int n = 1; n <= 999; ++n)
        f.Measure(n, 0, 0);
    QCOMPARE(f.m->sgData()->TopRow(), 972);
    QVERIFY(f.prompts.calls().isEmpty());
    f.m->RecordPoint(f.PointCounter, 1000, 0, 0);
    QCOMPARE(f.PointCounter, 999);
    QCOMPARE(f.prompts.messages(),
             QStringList{"The coordinate table is full\rThe point was not recorded"});
    QCOMPARE(f.m->sgData()->Table().Cell(1, 999), QStringLiteral("999.000"));

    // The picks read the top row, which must be exactly the clicked row even
    // where the grid cannot scroll that far.
    f.sbDistance->click();
    // Picking 999 then 998 gives an X difference of 998 − 999 = −1 and R 1.
    f.Click(1, 999);
    f.Click(1, 998);
    QCOMPARE(RowTexts(f.m->sgDistance(), 1),
             (QStringList{"999", "998", "-1.000", "0.000", "0.000", "1.000"}));
}

// Marking column 0 of every angle row after the header fills the table.
void TestMeasureController::resultsTableFull() {
    Fixture f;
    f.Measure(0, 0, 0);
    TTextTable& angles = f.m->sgAngles()->Table();
    for (int row = 1; row < angles.RowCount(); ++row)
        angles.SetCell(0, row, "x");
    f.sbAngle->click();
    // Three clicks on the same point complete an angle. The full table refuses it with a message,
    // and nothing is written into row 999.
    for (int i = 0; i < 3; ++i)
        f.Click(1, 1);
    QCOMPARE(f.prompts.messages(),
             QStringList{"The angle table is full\rThe angle was not recorded"});
    QCOMPARE(angles.Cell(1, 999), QString());
    // The pick is complete all the same: the next click starts a new angle.
    QVERIFY(f.m->Picks().AnglePicks.First.IsFree());
}

void TestMeasureController::deleteByPickInDeleteMode() {
    Fixture f;
    f.Measure(1.234f, 5.678f, 9.012f);
    f.Measure(2, 2, 2);
    f.Measure(3, 3, 3);
    f.sbDelete->click();
    // One Yes is queued for the one question expected.
    f.prompts.pushYesNo(true);
    f.Click(1, 1); // row 1 is already current: no question
    QVERIFY(f.prompts.questions().isEmpty());
    f.Click(1, 2);
    // The question lists the row's cells, each followed by a comma, and Delete mode asks it as a
    // warning dialog.
    QCOMPARE(f.prompts.questions(), QStringList{"Delete Coordinate 2, 2.000, 2.000, 2.000,  ?"});
    QCOMPARE(f.prompts.calls().first().dialogKind, platform::DialogKind::Warning);
    // Point 3 moved up into row 2, and row 3 is now unused.
    QCOMPARE(RowTexts(f.m->sgData(), 2), (QStringList{"3", "3.000", "3.000", "3.000"}));
    QVERIFY(!f.m->sgData()->Table().RowInUse(3));
    // The go-to texts come from the row that moved up; the point stays plotted
    // and numbers are not reused.
    QCOMPARE(f.stGoTo[0]->text(), QStringLiteral("3.000"));
    QCOMPARE(f.views.Count(1), 3);
    QCOMPARE(f.PointCounter, 3);
    f.Click(1, 2);
    // Plotted point 2 now has no row, so clicking it gives the no-fit message.
    QCOMPARE(f.prompts.messages().last(), "No point fits these values\rPoint probably deleted");
}

void TestMeasureController::deleteByGridSelection() {
    Fixture f;
    TTextTable& distances = f.m->sgDistance()->Table();
    for (int row = 1; row <= 3; ++row)
        distances.SetCell(0, row, QString::number(row));
    f.gbInferredDistances->show();
    TStringGrid* grid = f.m->sgDistance();
    grid->setFocus();
    // Without Delete mode a selection asks nothing.
    QTest::keyClick(grid, Qt::Key_Down);
    QVERIFY(f.prompts.calls().isEmpty());
    // The move from row 1 to row 2 outside Delete mode asked nothing. The queued answers are used
    // in order: No for the move down to row 3, then Yes for the move back up to row 2.
    f.sbDelete->click();
    f.prompts.pushYesNo(false);
    f.prompts.pushYesNo(true);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Up);
    QCOMPARE(f.prompts.questions(),
             (QStringList{"Delete Distance 3, , , , , ,  ?", "Delete Distance 2, , , , , ,  ?"}));
    // Yes deleted row 2, so the row numbered 3 moved up into it and row 3 is empty.
    QCOMPARE(distances.Cell(0, 2), QStringLiteral("3"));
    QVERIFY(!distances.RowInUse(3));

    // An empty row asks too; Yes changes nothing visible.
    f.prompts.pushYesNo(true);
    // Selecting row 9 asks even though that row is empty. Deleting it moves nothing, so the last
    // used row stays 2.
    f.m->sgDistance()->SetRow(9);
    QCOMPARE(f.prompts.questions().last(), "Delete Distance , , , , , ,  ?");
    QCOMPARE(distances.LastUsedRow(), 2);

    // Deleting the last row of a full table.
    TTextTable& angles = f.m->sgAngles()->Table();
    for (int row = 1; row < angles.RowCount(); ++row)
        angles.SetCell(0, row, QString::number(row));
    f.prompts.pushYesNo(true);
    // Deleting row 999 of a full table only empties it; row 998 keeps its text.
    f.m->sgAngles()->SetRow(999);
    QVERIFY(f.prompts.questions().last().startsWith("Delete Angle 999, "));
    QVERIFY(!angles.RowInUse(999));
    QCOMPARE(angles.Cell(0, 998), QStringLiteral("998"));
}

void TestMeasureController::operationLayout() {
    Fixture f;
    QCOMPARE(f.m->sgData()->height(), 465);
    f.sbAngle->click();
    // sbDistanceClick is called after each button change, and the checks read which result box it
    // shows and the heights it sets. Angle mode shows the angles box, shrinks the data box to 250
    // and shrinks its grid from 465 to 220.
    f.m->sbDistanceClick();
    QVERIFY(f.gbinferredAngles->isVisible() && !f.gbInferredDistances->isVisible());
    QCOMPARE(f.gbMeasuredData->height(), 250);
    QCOMPARE(f.m->sgData()->height(), 220);
    f.sbDelete->click();
    f.m->sbDistanceClick();
    // Delete mode, and then no mode at all, both keep the angles box that was shown before.
    QVERIFY(f.gbinferredAngles->isVisible());
    f.sbDelete->click(); // all up
    f.m->sbDistanceClick();
    QVERIFY(f.gbinferredAngles->isVisible());
    // Only Distance mode swaps in the distances box, and the data grid keeps the same reduced
    // height.
    f.sbDistance->click();
    f.m->sbDistanceClick();
    QVERIFY(!f.gbinferredAngles->isVisible() && f.gbInferredDistances->isVisible());
    QCOMPARE(f.m->sgData()->height(), 220);
}

void TestMeasureController::plotPointFromText_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("plotted");
    // The texts are x, y and z. A leading blank is accepted, while a letter or an empty text means
    // nothing is plotted and no message is shown.
    QTest::newRow("numbers") << QStringList{" 1.5", "2", "-3.25"} << true;
    QTest::newRow("letter") << QStringList{"1.5", "2a", "3"} << false;
    QTest::newRow("empty") << QStringList{"1.5", "2", ""} << false;
}

void TestMeasureController::plotPointFromText() {
    QFETCH(QStringList, texts);
    QFETCH(bool, plotted);
    Fixture f;
    f.m->PlotPointFromText(texts[0], texts[1], texts[2]);
    QCOMPARE(f.views.Count(4), plotted ? 1 : 0);
    // Series 4 takes the point as (x, z, y), so the texts 1.5, 2 and −3.25 become {1.5, −3.25, 2}.
    if (plotted)
        QCOMPARE(f.views.series[4].first(), (TFakeViews::Point{1.5, -3.25, 2}));
    QVERIFY(f.prompts.calls().isEmpty());
}

QTEST_MAIN(TestMeasureController)
#include "tst_MeasureController.moc"
