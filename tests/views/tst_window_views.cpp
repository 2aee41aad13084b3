// The plot views inside the main window: set-up at start, the view buttons, the
// live marker and recorded points from the stage's replies, "Clear" and the layout
// when the window changes width. Also renders the whole window for a look at it.

#include "window/WindowFixture.h"

#include "microstage/views/T3DChart.h"
#include "microstage/views/TPlotViews.h"

#include <QScrollBar>
#include <QTest>
#include <qcustomplot.h>

namespace {

// The controller's position reply: counts of micrometres, which the program
// negates into millimetres.
QByteArray PositionReply(const char* x, const char* y, const char* z, char status = '0') {
    return QByteArray("BR") + x + y + z + status;
}

} // namespace

class TestWindowViews : public QObject {
    Q_OBJECT
private:
    WindowFixture f_;

    TTavlinForm& form() { return *f_.form; }
    TPlotViews* views() { return f_.views(); }
    QWidget* front() {
        QWidget* top = nullptr;
        for (QObject* child : form().children()) {
            for (int c = 1; c <= 4; ++c) {
                if (child == views()->Chart(c))
                    top = views()->Chart(c);
            }
        }
        return top;
    }
    void goOnLine() {
        drive::control<QToolButton>(form(), "sbOnLine")->click();
        QCOMPARE(f_.sent().value(0), QStringLiteral("BR00"));
    }
    // The reply to the exchange in flight, then the next poll sent.
    void answer(const QByteArray& reply) {
        const qsizetype before = f_.sent().size();
        f_.reply(reply);
        QTRY_COMPARE(f_.sent().size(), before + 1);
    }

private Q_SLOTS:
    void init() { f_.start(); }
    void cleanup() { f_.form.reset(); }

    void preparedAtStart();
    void viewButtonsChooseTheFrontChart();
    void repliesMoveMarkerAndPlotPoints();
    void widthChangeLaysOutAgain();
    void clearEmptiesEverySeries();
    void renderWindow();
};

void TestWindowViews::preparedAtStart() {
    QVERIFY(views());
    QCOMPARE(front(), views()->Chart(1));
    for (int c = 1; c <= 4; ++c)
        QCOMPARE(views()->Chart(c)->geometry(), QRect(8, 130, 968 * 62 / 100, 695 - 155));
    QCOMPARE(views()->Chart1()->xAxis->range(), QCPRange(-100, 100));
    QCOMPARE(views()->Chart4()->AxisMin(T3DChart::DepthAxis), -100.0);
    QCOMPARE(views()->scrlZoomYZ()->value(), 100);
    QCOMPARE(views()->scrlZoomYZ()->minimum(), 5);
    QCOMPARE(views()->scrlRotate3D()->value(), 301);
}

void TestWindowViews::viewButtonsChooseTheFrontChart() {
    drive::control<QToolButton>(form(), "sbYZView")->click();
    QCOMPARE(front(), views()->Chart(3));
    QVERIFY(!drive::control<QToolButton>(form(), "sbXYView")->isChecked());
    drive::control<QToolButton>(form(), "sb3DView")->click();
    QCOMPARE(front(), views()->Chart(4));
    // Releasing the down button: the front chart stays, and no marker moves.
    drive::control<QToolButton>(form(), "sb3DView")->click();
    QVERIFY(!drive::control<QToolButton>(form(), "sb3DView")->isChecked());
    QCOMPARE(front(), views()->Chart(4));
    goOnLine();
    answer(PositionReply(" 001000", " 002000", " 003000"));
    for (int series = 5; series <= 8; ++series)
        QCOMPARE(views()->Count(series), 0);
}

void TestWindowViews::repliesMoveMarkerAndPlotPoints() {
    goOnLine();
    // (-10, -20, -30) mm; the X-Y button is down at start.
    answer(PositionReply(" 010000", " 020000", " 030000"));
    QCOMPARE(views()->Count(5), 1);
    QCOMPARE(views()->XValue(5, 0), -10.0);
    QCOMPARE(views()->YValue(5, 0), -20.0);
    QCOMPARE(views()->Count(1), 0);
    QCOMPARE(views()->Count(8), 0);

    drive::control<QToolButton>(form(), "sb3DView")->click();
    answer(PositionReply(" 001000", "-002000", " 003500", '1'));
    // The X-Y marker keeps its last point; the 3D marker moves.
    QCOMPARE(views()->XValue(5, 0), -10.0);
    QCOMPARE(views()->Count(8), 1);
    QCOMPARE(views()->XValue(8, 0), -1.0);
    QCOMPARE(views()->YValue(8, 0), -3.5);
    QCOMPARE(views()->ZValue(8, 0), 2.0);
    // The measured point in all four views.
    const double expected[4][3] = {{-1, 2, 0}, {-1, -3.5, 0}, {2, -3.5, 0}, {-1, -3.5, 2}};
    for (int series = 1; series <= 4; ++series) {
        QCOMPARE(views()->Count(series), 1);
        QCOMPARE(views()->XValue(series, 0), expected[series - 1][0]);
        QCOMPARE(views()->YValue(series, 0), expected[series - 1][1]);
        QCOMPARE(views()->ZValue(series, 0), expected[series - 1][2]);
    }
}

void TestWindowViews::widthChangeLaysOutAgain() {
    // The logo double-click widens the window to show the maintenance column and back; with
    // the 3D button down each resize still puts the X-Y view in front.
    form().show();
    QVERIFY(QTest::qWaitForWindowExposed(f_.form.get()));
    drive::control<QToolButton>(form(), "sb3DView")->click();
    QCOMPARE(front(), views()->Chart(4));
    drive::doubleClick(form(), "Image1");
    QCOMPARE(form().width(), 1212);
    QCOMPARE(front(), views()->Chart(1));
    QVERIFY(drive::control<QToolButton>(form(), "sb3DView")->isChecked());
    QCOMPARE(views()->ChartWidth(), form().width() * 49 / 100);
    drive::doubleClick(form(), "Image1");
    QCOMPARE(form().width(), 968);
    QCOMPARE(views()->ChartWidth(), form().width() * 62 / 100);
    QCOMPARE(views()->Chart(4)->width(), views()->ChartWidth());
}

void TestWindowViews::clearEmptiesEverySeries() {
    for (int series = 1; series <= TPlotViews::SeriesCount; ++series)
        views()->AddPoint(series, 1, 2, 3);
    drive::control<QPushButton>(form(), "btnClear")->click();
    for (int series = 1; series <= TPlotViews::SeriesCount; ++series)
        QCOMPARE(views()->Count(series), 0);
}

void TestWindowViews::renderWindow() {
    // A few recorded points and the live marker, then the whole window as a picture.
    form().resize(form().size());
    form().show();
    QVERIFY(QTest::qWaitForWindowExposed(f_.form.get()));
    goOnLine();
    const char* const points[][3] = {{" 012500", "-031200", " 004400"},
                                     {"-045300", "-012800", "-021000"},
                                     {"-003400", " 042600", " 015200"},
                                     {" 061800", "-055100", "-036300"},
                                     {"-072000", " 008900", " 050700"}};
    for (const auto& p : points)
        answer(PositionReply(p[0], p[1], p[2], '1'));
    answer(PositionReply("-030000", " 020000", "-010000"));
    QCOMPARE(views()->Count(1), 5);
    QCoreApplication::processEvents();
    const QString folder =
        qEnvironmentVariable("TAVLIN_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/views-png");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(form().grab().save(folder + QStringLiteral("/window.png")));
    // The report of the same window, for the pictures of the documentation.
    drive::control<QLineEdit>(form(), "edProjectName")->setText(QStringLiteral("Bracket A"));
    f_.prompts.pushFile(folder + QStringLiteral("/report.pdf"));
    drive::control<QPushButton>(form(), "btnReport")->click();
    QVERIFY2(f_.prompts.errors().isEmpty(), qPrintable(f_.prompts.errors().join(u'\n')));
}

QTEST_MAIN(TestWindowViews)
#include "tst_window_views.moc"
