// The measurements inside the main window: points recorded as the reply
// handler does, picked through the views' click signal, and deleted through
// the grids, with scripted dialogs and recorded sounds.

#include "microstage/TTavlinForm.h"
#include "microstage/measure/TMeasurement.h"
#include "microstage/measure/TStringGrid.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/views/TPlotViews.h"
#include "testing/TRecordingSounds.h"
#include "testing/TScriptedPrompts.h"
#include "window/WindowDriver.h"

#include <QDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Records the elide mode with which the view asks each cell to be drawn.
class TElideRecorder : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only cells with text add their mode, so blank rows in a 1000-row grid don't fill the set. It
    // then paints as usual, so the grabbed image is real.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!index.data().toString().isEmpty())
            modes.insert(option.textElideMode);
        QStyledItemDelegate::paint(painter, option, index);
    }
    // It is mutable because paint() is const. It holds one entry per distinct elide mode seen, not
    // one per cell.
    mutable QSet<Qt::TextElideMode> modes;
};

} // namespace

// init() builds a new, shown form for every test function and cleanup() destroys it, so no points,
// picks or recordings pass from one test to the next.
class TestMeasureWindow : public QObject {
    Q_OBJECT
private:
    // This is the working directory for the whole run (see initTestCase). Anything the window
    // writes goes away with it.
    QTemporaryDir dir_;
    platform::TScriptedPrompts prompts_;
    platform::TRecordingSounds sounds_;
    // form_ owns the window. views_ points into it and must not be used after form_ is reset.
    std::unique_ptr<TTavlinForm> form_;
    TPlotViews* views_ = nullptr;

    // A measured point, as the reply handler hands it over.
    void Measure(float x, float y, float z) {
        // The point is plotted and recorded in the grid, in that order, as the handler does; a
        // test that skips either call sees a state the window never reaches.
        WindowDriver::plotMeasuredPoint(form_, x, y, z);
        WindowDriver::recordPoint(form_, x, y, z);
    }
    // A click on the recorded point of `series` with the plotted values (a, b).
    void Click(int series, double a, double b) {
        // Exact float equality is used, so a and b must be the plotted values themselves. In the
        // tests below, series 1 plots (x, y), 2 plots (x, z) and 3 plots (y, z); for example,
        // point (4, 6, 3) is picked in series 2 at (4, 3).
        for (int i = 0; i < views_->Count(series); ++i) {
            if (views_->XValue(series, i) == a && views_->YValue(series, i) == b) {
                // Only the first matching index is clicked, as the view's own signal would report
                // it.
                Q_EMIT views_->SeriesClicked(series, i);
                return;
            }
        }
        // QFAIL leaves only this helper; a QCOMPARE after a failed Click still runs and fails on
        // its own.
        QFAIL("no such point plotted");
    }
    // TTextTable::Cell takes the column first, then the row.
    QStringList Row(TStringGrid* grid, int row) const {
        QStringList texts;
        for (int col = 0; col < grid->Table().ColCount(); ++col)
            texts << grid->Table().Cell(col, row);
        return texts;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QDir::setCurrent(dir_.path()); // the window makes its data folder here
    }
    void init() {
        // The recorders are cleared before the form is built, so anything the constructor plays or
        // asks appears in this test's lists.
        prompts_.clear();
        sounds_.clear();
        form_ = std::make_unique<TTavlinForm>(prompts_, sounds_);
        // The form is shown so the isVisible() checks below reflect the real layout.
        form_->show();
        views_ = form_->findChild<TPlotViews*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(views_);
    }
    void cleanup() {
        // The form is destroyed before views_ is dropped; views_ dangles between these two lines
        // and nothing uses it there.
        form_.reset();
        views_ = nullptr;
    }

    // Row 0 of each grid holds headers. No point is recorded yet, the data grid is shown and the
    // inferred-distance box is hidden.
    void startsWithHeadersAndEmptyPicks() {
        QCOMPARE(drive::control<TStringGrid>(form_, "sgData")->Table().Cell(1, 0),
                 QStringLiteral("X value (mm)"));
        QCOMPARE(drive::control<TStringGrid>(form_, "sgAngles")->Table().Cell(6, 0),
                 QStringLiteral("thetaYZ"));
        QCOMPARE(drive::control<TStringGrid>(form_, "sgDistance")->Table().RowCount(), 1000);
        QVERIFY(!WindowDriver::hasRecordedPoints(form_));
        QVERIFY(drive::control<TStringGrid>(form_, "sgData")->isVisible());
        QVERIFY(!drive::control<QGroupBox>(form_, "gbInferredDistances")->isVisible());
    }

    // (1,2,3) is picked in the XY view and (4,6,3) in the XZ view. The differences are 3, 4 and 0,
    // so the distance is sqrt(9+16) = 5.000. Each pick plays hello.wav and asks nothing.
    void distanceInTwoViews() {
        Measure(1, 2, 3);
        Measure(4, 6, 3);
        QVERIFY(WindowDriver::hasRecordedPoints(form_));
        drive::control<QToolButton>(form_, "sbDistance")->click();
        QVERIFY(drive::control<QGroupBox>(form_, "gbInferredDistances")->isVisible());
        QCOMPARE(drive::control<QGroupBox>(form_, "gbMeasuredData")->height(), 250);
        Click(1, 1, 2);
        QCOMPARE(drive::control<QLabel>(form_, "stGoToX")->text(), QStringLiteral("1.000"));
        Click(2, 4, 3);
        QCOMPARE(Row(drive::control<TStringGrid>(form_, "sgDistance"), 1),
                 (QStringList{"1", "2", "3.000", "4.000", "0.000", "5.000"}));
        QCOMPARE(views_->Count(9), 1);
        QCOMPARE(views_->Count(10), 1);
        QCOMPARE(sounds_.played(), (QStringList{"hello.wav", "hello.wav"}));
        QVERIFY(prompts_.calls().isEmpty());

        // "Off Line Calibration Test" applies the live parameters to the table values.
        CalibrationParameters doubledX = drive::project(form_).Calibration();
        doubledX.AlphaX = 2;
        drive::project(form_).SetCalibration(doubledX);
        drive::control<QToolButton>(form_, "sbOffLineCalibrationTest")->setChecked(true);
        Click(1, 1, 2);
        Click(1, 4, 6);
        QCOMPARE(Row(drive::control<TStringGrid>(form_, "sgDistance"), 2),
                 (QStringList{"1", "2", "6.000", "4.000", "0.000", "7.211"}));
    }

    // Picking (y,z) = (1,0), (0,0), (0,1) in series 3 gives arms along y and z from point 2, so
    // the YZ angle (column 6) is 90.000.
    void angleInTheYZView() {
        Measure(0, 1, 0);
        Measure(0, 0, 0);
        Measure(0, 0, 1);
        drive::control<QToolButton>(form_, "sbAngle")->click();
        QVERIFY(drive::control<QGroupBox>(form_, "gbinferredAngles")->isVisible() &&
                !drive::control<QGroupBox>(form_, "gbInferredDistances")->isVisible());
        Click(3, 1, 0);
        Click(3, 0, 0);
        Click(3, 0, 1);
        QCOMPARE(views_->Count(11), 2);
        QCOMPARE(views_->Count(15), 2);
        QCOMPARE(Row(drive::control<TStringGrid>(form_, "sgAngles"), 1),
                 (QStringList{"1", "2", "3", "90.000", "***.***", "***.***", "90.000"}));
    }

    // Both recorded points are (1,2,3), so the click at (1,3) fits two points and the pick is
    // refused with chimes and a message instead of hello.wav.
    void noFitPlaysChimesBeforeTheMessage() {
        Measure(1, 2, 3);
        Measure(1, 2, 3);
        Click(4, 1, 3);
        QCOMPARE(sounds_.played(), QStringList{"chimes.wav"});
        QCOMPARE(prompts_.messages(),
                 QStringList{"More than one point fits these x, y and z values\rTry another view"});
    }

    void deleteByClickingAGridRow() {
        Measure(1, 1, 1);
        Measure(2, 2, 2);
        Measure(3, 3, 3);
        drive::control<QToolButton>(form_, "sbDelete")->click();
        // The answer is queued before the click, because the question is asked from inside the
        // click handler.
        prompts_.pushYesNo(true);
        TStringGrid* grid = drive::control<TStringGrid>(form_, "sgData");
        // Model row 1 is point 2, the first point below the header. The click lands on its column
        // 2.
        const QRect cell = grid->visualRect(grid->model()->index(1, 2));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        // The question lists the row's cells, each followed by ", ".
        QCOMPARE(prompts_.questions(), QStringList{"Delete Coordinate 2, 2.000, 2.000, 2.000,  ?"});
        QCOMPARE(Row(grid, 2), (QStringList{"3", "3.000", "3.000", "3.000"}));
        QCOMPARE(views_->Count(1), 3);
        // The next point goes below the last one and takes the next number.
        Measure(4, 4, 4);
        QCOMPARE(Row(grid, 3), (QStringList{"4", "4.000", "4.000", "4.000"}));
    }

    // Clear empties the counter, the plotted series and the data rows. It leaves row 0's headers
    // and the first distance pick that was already made.
    void clearKeepsHeadersAndPendingPick() {
        Measure(1, 2, 3);
        drive::control<QToolButton>(form_, "sbDistance")->click();
        Click(1, 1, 2);
        drive::control<QPushButton>(form_, "btnClear")->click();
        QCOMPARE(drive::project(form_).PointCounter(), 0);
        QCOMPARE(views_->Count(1), 0);
        QCOMPARE(drive::control<TStringGrid>(form_, "sgData")->Table().Cell(0, 0),
                 QStringLiteral("Pt"));
        QCOMPARE(drive::control<TMeasurement>(form_, "Measure")->Picks().DistancePicks.First.Pt,
                 QStringLiteral("1"));
    }

    void cellsAreNeverElided() {
        // "-110.000" in a 50-pixel distance column: the whole text or the text cut
        // at the cell's edge, never "-110.0…", in every table and header.
        Measure(-110, 0, 0);
        Measure(0, 0, 0);
        drive::control<QToolButton>(form_, "sbDistance")->click();
        Click(1, 0, 0);
        Click(1, -110, 0);
        QCOMPARE(drive::control<TStringGrid>(form_, "sgDistance")->Table().Cell(2, 1),
                 QStringLiteral("-110.000"));
        for (TStringGrid* grid : {drive::control<TStringGrid>(form_, "sgData"),
                                  drive::control<TStringGrid>(form_, "sgDistance"),
                                  drive::control<TStringGrid>(form_, "sgAngles")}) {
            // The delegate is parented to the grid, so it is freed with the form. The cell is set
            // after the delegate is installed, so it is painted through the recorder.
            auto* recorder = new TElideRecorder(grid);
            grid->setItemDelegate(recorder);
            grid->Table().SetCell(1, 1, QStringLiteral("-110.000"));
            // grab() renders the grid off screen, which calls paint() for the visible cells. The
            // set then holds exactly ElideNone only if a cell with text was drawn and never
            // elided.
            grid->grab();
            QCOMPARE(recorder->modes, QSet<Qt::TextElideMode>{Qt::ElideNone});
            QCOMPARE(grid->horizontalHeader()->textElideMode(), Qt::ElideNone);
        }
    }

    // With its default widths, the angle grid fits without a horizontal scroll bar. Widening
    // column 6 to 200 pixels forces one.
    void angleTableScrollsSidewaysOnlyWhenNeeded() {
        drive::control<QToolButton>(form_, "sbAngle")->click();
        TStringGrid* grid = drive::control<TStringGrid>(form_, "sgAngles");
        QVERIFY(grid->isVisible());
        QVERIFY(!grid->horizontalScrollBar()->isVisible());
        grid->setColumnWidth(6, 200);
        // QTRY_VERIFY spins the event loop, since the scroll bar is shown only after the layout
        // updates.
        QTRY_VERIFY(grid->horizontalScrollBar()->isVisible());
    }
};

QTEST_MAIN(TestMeasureWindow)
#include "tst_MeasureWindow.moc"
