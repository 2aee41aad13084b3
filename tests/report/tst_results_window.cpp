// The results strip, the charts' context menus and the shortcuts of the main
// window: a picture of the view in front, the report and the spreadsheet export
// of what the window holds, and "Fit all" making a far point pickable.

#include "report/ReadBack.h"
#include "window/WindowFixture.h"

#include "microstage/measure/TStringGrid.h"
#include "microstage/views/TPlanChart.h"
#include "microstage/views/TPlotViews.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>

// Exercises the main window's results strip, shortcuts, chart context menus, picture and report
// output, spreadsheet export and "Fit all" through the window's real controls. Each test gets a
// new window from the fixture in init and drops it in cleanup, so no state carries between tests.
// File dialogs and other questions are answered from the fixture's prompt queue, which has to be
// filled before the button or action is triggered. The checks then read back the files written to
// the fixture's folder.
class TestResultsWindow : public QObject {
    Q_OBJECT
private:
    WindowFixture f_;

    TTavlinForm& form() { return *f_.form; }
    TPlotViews* views() { return f_.views(); }
    // Plots the point and also records it, so it reaches both the charts and the data grid and
    // report; fitAllMakesFarPointPickable needs both the chart graph and the grid row.
    void record(float x, float y, float z) {
        WindowDriver::plotMeasuredPoint(form(), x, y, z);
        WindowDriver::recordPoint(form(), x, y, z);
    }

private Q_SLOTS:
    void init() { f_.start(); }
    // Destroying the form here gives the next init a clean window with empty charts and grid.
    void cleanup() { f_.form.reset(); }

    void stripInFreeSpace();
    void shortcutsAreUnique();
    void contextMenus();
    void pictureOfFrontView();
    void reportAndSpreadsheet();
    void fitAllMakesFarPointPickable();
    void reportIsDrawnInVectors();
};

void TestResultsWindow::stripInFreeSpace() {
    QWidget* strip = drive::control<QGroupBox>(form(), "gbResults");
    QVERIFY(strip->isVisibleTo(&form()));
    QVERIFY2(form().rect().contains(strip->geometry()), "inside the window");
    // QRect::bottom() is top plus height minus one, so this puts the strip two clear pixels below
    // chart 1.
    QCOMPARE(strip->y(), views()->Chart(1)->geometry().bottom() + 3);
    // Only direct children are checked: the buttons inside the strip are its own children and
    // overlap it by design.
    for (QWidget* other : form().findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other == strip || !other->isVisibleTo(&form()))
            continue;
        QVERIFY2(!other->geometry().intersects(strip->geometry()),
                 qPrintable(other->objectName() + " " + other->metaObject()->className()));
    }
    for (QPushButton* button : {drive::control<QPushButton>(form(), "btnPicture"),
                                drive::control<QPushButton>(form(), "btnReport"),
                                drive::control<QPushButton>(form(), "btnExportCsv"),
                                drive::control<QPushButton>(form(), "btnFitAll")}) {
        QVERIFY(strip->rect().contains(button->geometry()));
        // Makes sure each button's caption is not clipped at the button's current font.
        QVERIFY(button->width() >= button->fontMetrics().horizontalAdvance(button->text()));
    }
}

void TestResultsWindow::shortcutsAreUnique() {
    QCOMPARE(drive::control<QAction>(form(), "actPicture")->shortcut(),
             QKeySequence("Ctrl+Shift+S"));
    QCOMPARE(drive::control<QAction>(form(), "actReport")->shortcut(), QKeySequence("Ctrl+P"));
    QCOMPARE(drive::control<QAction>(form(), "actExportCsv")->shortcut(),
             QKeySequence("Ctrl+Shift+E"));
    QCOMPARE(drive::control<QAction>(form(), "actFitAll")->shortcut(), QKeySequence("Ctrl+0"));
    // Every shortcut of the window, however it was given, is given once.
    QHash<QString, int> uses;
    // A key set in two different ways is counted twice. A key is counted whether it comes from an
    // action, a QShortcut or a button's mnemonic, and the failure message names the duplicated
    // key.
    for (const QAction* action : form().findChildren<QAction*>()) {
        for (const QKeySequence& key : action->shortcuts())
            ++uses[key.toString()];
    }
    for (const QShortcut* shortcut : form().findChildren<QShortcut*>()) {
        for (const QKeySequence& key : shortcut->keys())
            ++uses[key.toString()];
    }
    for (const QAbstractButton* button : form().findChildren<QAbstractButton*>()) {
        if (!button->shortcut().isEmpty())
            ++uses[button->shortcut().toString()];
    }
    for (auto it = uses.cbegin(); it != uses.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
}

void TestResultsWindow::contextMenus() {
    for (int view = 1; view <= 4; ++view) {
        QWidget* chart = views()->Chart(view);
        // With ActionsContextMenu the right-click menu lists the widget's own actions. The chart
        // menus therefore share the window's QAction objects and their shortcuts rather than
        // holding copies.
        QCOMPARE(chart->contextMenuPolicy(), Qt::ActionsContextMenu);
        const QList<QAction*> actions = chart->actions();
        for (QAction* action : {drive::control<QAction>(form(), "actPicture"),
                                drive::control<QAction>(form(), "actFitAll"),
                                drive::control<QAction>(form(), "actReport"),
                                drive::control<QAction>(form(), "actExportCsv")})
            QVERIFY(actions.contains(action));
    }
}

void TestResultsWindow::pictureOfFrontView() {
    drive::control<QToolButton>(form(), "sb3DView")->click();
    QCOMPARE(views()->FrontChart(), 4);
    // The answers are consumed in order: file name first, then the filter. The name has no suffix,
    // and the check below expects ".svg" added from the chosen filter. More than 1000 bytes is a
    // rough sign that the view was actually drawn.
    f_.prompts.pushFile(f_.folder + "/front");
    f_.prompts.pushFilter(1); // SVG
    drive::control<QAction>(form(), "actPicture")->trigger();
    QVERIFY2(f_.prompts.errors().isEmpty(), qPrintable(f_.prompts.errors().join('\n')));
    QCOMPARE(f_.prompts.calls().first().title, QString("Save a picture of the 3D view"));
    QVERIFY(QFile(f_.folder + "/front.svg").size() > 1000);

    drive::control<QToolButton>(form(), "sbXZView")->click();
    f_.prompts.clear();
    // The upper-case suffix is kept as typed. Item 1 is the second size choice, whose label the
    // next check reads as twice the chart's width and height. The picture follows the front view,
    // which is now chart 2 (XZ).
    f_.prompts.pushFile(f_.folder + "/xz.PNG");
    f_.prompts.pushItem(1); // twice the size shown
    drive::control<QPushButton>(form(), "btnPicture")->click();
    QCOMPARE(
        f_.prompts.calls().last().items.value(1),
        QString("%1 x %2 pixels").arg(views()->ChartWidth() * 2).arg(views()->ChartHeight() * 2));
    QCOMPARE(QImage(f_.folder + "/xz.PNG").size(), views()->Chart(2)->size() * 2);
}

void TestResultsWindow::reportAndSpreadsheet() {
    drive::control<QLineEdit>(form(), "edProjectName")->setText("Bracket");
    record(1, 2, 3);
    record(149.4f, 10, -119.6f);

    // The dialog is offered the project name in the Data folder, but the report is written to the
    // path given as the answer.
    f_.prompts.pushFile(f_.folder + "/Data/day.pdf");
    drive::control<QPushButton>(form(), "btnReport")->click();
    QVERIFY2(f_.prompts.errors().isEmpty(), qPrintable(f_.prompts.errors().join('\n')));
    QCOMPARE(f_.prompts.calls().first().folder, f_.folder + "/Data/Bracket.pdf");
    QString error;
    const auto text = ReadBack::Text(f_.folder + "/Data/day.pdf", error);
    QVERIFY2(text, qPrintable(error));
    const QStringList lines = ReadBack::NormalisedLines(*text);
    // Each value with its U (k=2): 1 µm setting and 1 µm counts by default.
    QVERIFY(lines.contains("2 149.400 2.1 10.000 2.1 -119.600 2.1"));
    QVERIFY(lines.contains("Coordinates Calibrated (the parameters below applied)"));

    f_.prompts.clear();
    // No suffix and filter 0 give "day.csv". Lines end in CRLF, and the micro sign in the unit
    // headers is the single byte 0xB5, not UTF-8. The distance and angle tables have only their
    // headings here, and the empty "Weak geometry" field leaves a trailing comma on each point
    // row.
    f_.prompts.pushFile(f_.folder + "/Data/day");
    f_.prompts.pushFilter(0);
    f_.prompts.pushItem(0);
    drive::control<QPushButton>(form(), "btnExportCsv")->click();
    QFile csv(f_.folder + "/Data/day.csv");
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(csv.readAll(), QByteArray("Project,Bracket\r\n"
                                       "\r\n"
                                       "Measured Coordinates (mm)\r\n"
                                       "Pt,X value (mm),U X value (\xB5m),Y value (mm),"
                                       "U Y value (\xB5m),Z value (mm),U Z value (\xB5m),"
                                       "Weak geometry\r\n"
                                       "1,1.000,2.1,2.000,2.1,3.000,2.1,\r\n"
                                       "2,149.400,2.1,10.000,2.1,-119.600,2.1,\r\n"
                                       "\r\n"
                                       "Inferred Distances (mm)\r\n"
                                       "Pt 1,Pt 2,delta X (mm),U delta X (\xB5m),delta Y (mm),"
                                       "U delta Y (\xB5m),delta Z (mm),U delta Z (\xB5m),"
                                       "delta R (mm),U delta R (\xB5m),Weak geometry\r\n"
                                       "\r\n"
                                       "Inferred Angles (degrees)\r\n"
                                       "Pt 1,Pt 2,Pt 3,theta3D (degrees),U theta3D (arcsec),"
                                       "thetaXY (degrees),U thetaXY (arcsec),thetaXZ (degrees),"
                                       "U thetaXZ (arcsec),thetaYZ (degrees),U thetaYZ (arcsec),"
                                       "Weak geometry\r\n"));
}

void TestResultsWindow::fitAllMakesFarPointPickable() {
    record(0, 0, 0);
    record(149.4f, 10, -119.6f);
    auto* chart = static_cast<TPlanChart*>(views()->Chart(1));
    const auto clickFarPoint = [chart] {
        // Replotting first makes coordToPixel use the chart's current axis ranges, so after "Fit
        // all" the click lands where the point is now drawn.
        chart->replot();
        QTest::mouseClick(
            chart, Qt::LeftButton, {},
            QPoint(int(chart->xAxis->coordToPixel(149.4)), int(chart->yAxis->coordToPixel(10))));
    };
    // Starting from a known row means an unchanged row proves the first click picked nothing,
    // because 149.4 lies outside chart 1's range.
    drive::control<TStringGrid>(form(), "sgData")->SetRow(1);
    clickFarPoint();
    QCOMPARE(drive::control<TStringGrid>(form(), "sgData")->Row(), 1);

    drive::control<QAction>(form(), "actFitAll")->trigger();
    QVERIFY(chart->xAxis->range().contains(149.4));
    clickFarPoint();
    // After "Fit all" the same click hits the second recorded point and selects its grid row.
    QCOMPARE(drive::control<TStringGrid>(form(), "sgData")->Row(), 2);
}

// A two-page report of the window: the views as vector drawings (no bitmap in
// the file), so that it stays small and sharp at any zoom, with the point
// numbers beside the points and the header filled from the window.
void TestResultsWindow::reportIsDrawnInVectors() {
    drive::control<QLineEdit>(form(), "edProjectName")->setText("Plate");
    for (int i = 1; i <= 40; ++i)
        record(float(i * 3 - 60), float((i * 37) % 100 - 50), float((i * 53) % 120 - 60));
    // The live marker is plotted so that the report can be seen to leave it out of its drawings.
    WindowDriver::plotLiveMarker(form(), 5, 5, 5);
    const QString pdf = f_.folder + "/Data/plate.pdf";
    f_.prompts.pushFile(pdf);
    // The four texts answer the header questions in order (operator, part, drawing, serial
    // number), matching the first four expected lines.
    f_.prompts.pushTexts(QStringList{"Anna", "Plate 3", "DRW-9", "SN 12"});
    form().findChild<QPushButton*>("btnReport")->click();
    QVERIFY2(f_.prompts.errors().isEmpty(), qPrintable(f_.prompts.errors().join('\n')));

    QString error;
    const auto info = ReadBack::Info(pdf, error);
    QVERIFY2(info, qPrintable(error));
    QCOMPARE(info->pages, 2);
    const qint64 bytes = QFileInfo(pdf).size();
    qInfo("two-page report of 40 points: %lld bytes", bytes);
    // A 200 KiB ceiling would be hard to stay under if the views were embedded as bitmaps.
    QVERIFY2(bytes < 200 * 1024, qPrintable(QString::number(bytes)));
    const auto images = ReadBack::Run("pdfimages", {"-list", pdf}, error);
    QVERIFY2(images, qPrintable(error));
    // pdfimages -list prints two heading lines and then one line per image, so two newlines means
    // there are no images.
    QCOMPARE(images->count('\n'), 2); // the heading lines only

    const auto text = ReadBack::Text(pdf, error, 1, 1);
    QVERIFY2(text, qPrintable(error));
    const QStringList lines = ReadBack::NormalisedLines(*text);
    const QStringList expected{"Operator Anna",
                               "Part Plate 3",
                               "Drawing DRW-9",
                               "Serial number SN 12",
                               "Instrument COM",
                               QString("Software " + QCoreApplication::applicationName() + ' ' +
                                       QCoreApplication::applicationVersion())
                                   .trimmed()};
    for (const QString& line : expected)
        QVERIFY2(std::any_of(lines.begin(), lines.end(),
                             [&line](const QString& l) { return l.startsWith(line); }),
                 qPrintable(line + '\n' + *text));
    // Point numbers beside the points of the views, besides the table's rows.
    const QStringList words = text->simplified().split(u' ');
    // The table row for point 40 supplies only one "40", so the rest must come from labels beside
    // the points in the drawn views.
    QVERIFY2(words.count("40") >= 4, qPrintable(*text));
}

// QTEST_MAIN creates the application and runs each private slot in turn, with init and cleanup
// around each test.
QTEST_MAIN(TestResultsWindow)
#include "tst_results_window.moc"
