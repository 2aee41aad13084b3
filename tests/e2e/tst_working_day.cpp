// A working day at the measuring stage: the real window with its engine and
// serial port on the stage simulator's pseudo-terminal, driven by clicks as an
// operator drives it (buttons, plotted points in the charts, dialogs answered
// from a script). The simulator is placed with "p X Y Z" before each measured
// point, so every coordinate, result and file line is known beforehand.

#include "microstage/TTavlinForm.h"
#include "microstage/measure/TStringGrid.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/views/T3DChart.h"
#include "microstage/views/T3DProjection.h"
#include "microstage/views/TPlotViews.h"
#include "platform/IniFile.h"
#include "platform/SetupDirectory.h"
#include "scan/find.h"
#include "scan/wsc.h"
#include "testing/TRecordingSounds.h"
#include "testing/TScriptedPrompts.h"
#include "tests/scan/TRecordingScanPrompts.h"
#include "tools/stagesim/TStageSimProcess.h"
#include "window/WindowDriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <ctime>
#include <memory>
#include <qcustomplot.h>

using platform::TScriptedPrompts;

namespace {

constexpr int Wait = 5000; // ms; generous for a loaded machine

// A stage position in micrometres, so that the texts are exact.
struct StagePoint {
    int x, y, z;
};

QString Mm(int micrometres) {
    return QString::asprintf("%.3f", micrometres / 1000.0);
}

// Thirty points on a 6 x 5 grid, 30 mm apart in X and Y, so that each has a
// place of its own in the X-Y view. Points 1, 2 and 7 give round results: 1 to
// 2 is (30, 0, 40), 50 mm; 1 to 7 is (0, 30, 0), so the angle 2-1-7 is a right
// angle in space, in X-Y and in Y-Z, and has an arm of zero length in X-Z,
// where 1 and 7 also share one place.
StagePoint DayPoint(int k) {
    const int column = (k - 1) % 6;
    const int row = (k - 1) / 6;
    int z = -12345 + 1111 * k;
    if (k == 1 || k == 7)
        z = 0;
    else if (k == 2)
        z = 40000;
    return {-75000 + 30000 * column, -60000 + 30000 * row, z};
}

QStringList CoordinateRow(int k) {
    const StagePoint p = DayPoint(k);
    return {QString::number(k), Mm(p.x), Mm(p.y), Mm(p.z)};
}

QStringList Row(const TStringGrid* grid, int row) {
    QStringList texts;
    for (int col = 0; col < grid->Table().ColCount(); ++col)
        texts << grid->Table().Cell(col, row);
    return texts;
}

// Every cell of a table, header row included.
QList<QStringList> Cells(const TStringGrid* grid) {
    QList<QStringList> rows;
    for (int row = 0; row < grid->Table().RowCount(); ++row)
        rows << Row(grid, row);
    return rows;
}

int RowsInUse(const TStringGrid* grid) {
    int rows = 0;
    for (int row = 1; row < grid->Table().RowCount(); ++row)
        rows += grid->Table().RowInUse(row) ? 1 : 0;
    return rows;
}

// The lines of a text file, each of which must end with CR LF.
QList<QByteArray> Lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {"(cannot read " + path.toUtf8() + ")"};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.takeLast().isEmpty())
        return {"(no line end at the end)"};
    for (QByteArray& line : lines) {
        if (!line.endsWith('\r'))
            return {"(a line ends without CR LF)"};
        line.chop(1);
    }
    return lines;
}

void WriteSetup(const QByteArray& content) {
    QDir().mkpath(platform::setupDirectory());
    QFile file(platform::setupFilePath());
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

} // namespace

class TestWorkingDay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void workingDay();
    void stageUnpluggedAndBack();
    void scanFindsTheStageForTheNextStart();

private:
    void StartWindow();
    QString Readouts() const;
    bool SimReceived(const QString& command) const;
    void ClickPlan(QCustomPlot* chart, double across, double up);
    void Click3D(double x, double y, double z);
    void ClickPlanPoint(int k) {
        ClickPlan(views_->Chart1(), DayPoint(k).x / 1000.0, DayPoint(k).y / 1000.0);
    }
    void ExpectSeriesFollowTable();
    void ExpectMotionCommand(QToolButton* button, const QString& command, int beeps);

    QTemporaryDir work_;
    QString oldCurrent_;
    std::unique_ptr<TStageSimProcess> sim_;
    TScriptedPrompts prompts_;
    platform::TRecordingSounds sounds_;
    std::unique_ptr<TTavlinForm> form_;
    TPlotViews* views_ = nullptr;
};

void TestWorkingDay::init() {
    QVERIFY(work_.isValid());
    oldCurrent_ = QDir::currentPath();
    QDir(platform::setupDirectory()).removeRecursively();
    prompts_.clear();
    sounds_.clear();
    sim_ = std::make_unique<TStageSimProcess>();
}

void TestWorkingDay::cleanup() {
    form_.reset();
    sim_.reset();
    QDir::setCurrent(oldCurrent_);
}

// The window as the program starts it: in its working folder, with the setup
// file as it stands, shown on the screen.
void TestWorkingDay::StartWindow() {
    QVERIFY(QDir::setCurrent(work_.path()));
    form_ = std::make_unique<TTavlinForm>(prompts_, sounds_);
    // A short poll delay keeps the day quick; everything else is as shipped.
    drive::control<QTimer>(form_, "tCommsDelay")->setInterval(10);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    views_ = form_->findChild<TPlotViews*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(views_);
}

// The live readouts with a point as separator, whatever the system uses.
QString TestWorkingDay::Readouts() const {
    return QStringList{drive::control<QLabel>(form_, "stReadX")->text(),
                       drive::control<QLabel>(form_, "stReadY")->text(),
                       drive::control<QLabel>(form_, "stReadZ")->text()}
        .join(u' ')
        .replace(u',', u'.');
}

bool TestWorkingDay::SimReceived(const QString& command) const {
    for (const QString& line : sim_->logLines())
        if (line.split(u'\t').value(1) == command)
            return true;
    return false;
}

// A left click at the pixel where the chart draws (across, up): the chart's own
// hit test decides which point it was.
void TestWorkingDay::ClickPlan(QCustomPlot* chart, double across, double up) {
    const QPointF pixel(chart->xAxis->coordToPixel(across), chart->yAxis->coordToPixel(up));
    QTest::mouseClick(chart, Qt::LeftButton, {}, pixel.toPoint());
}

// A click on the stage position (x, y, z) in the 3D view, which draws it with
// x across, z vertical and y in depth.
void TestWorkingDay::Click3D(double x, double y, double z) {
    const QPointF pixel = views_->Chart4()->Projection().project(x, z, y).screen;
    QTest::mouseClick(views_->Chart4(), Qt::LeftButton, {}, pixel.toPoint());
}

// Series1..4 hold exactly the points of the coordinate rows, through the view
// mapping: (x, y), (x, z), (y, z) and (x, z, y); every other series is empty.
void TestWorkingDay::ExpectSeriesFollowTable() {
    const auto Text = [](double value) { return QString::number(value, 'f', 3); };
    std::array<QStringList, 4> expected;
    for (int row = 1; row < drive::control<TStringGrid>(form_, "sgData")->Table().RowCount();
         ++row) {
        const QStringList cells = Row(drive::control<TStringGrid>(form_, "sgData"), row);
        if (cells[0].isEmpty())
            continue;
        expected[0] << cells[1] + u' ' + cells[2];
        expected[1] << cells[1] + u' ' + cells[3];
        expected[2] << cells[2] + u' ' + cells[3];
        expected[3] << cells[1] + u' ' + cells[3] + u' ' + cells[2];
    }
    for (int series = 1; series <= 4; ++series) {
        QStringList plotted;
        for (int i = 0; i < views_->Count(series); ++i) {
            QString point =
                Text(views_->XValue(series, i)) + u' ' + Text(views_->YValue(series, i));
            if (series == 4)
                point += u' ' + Text(views_->ZValue(series, i));
            plotted << point;
        }
        QStringList want = expected[series - 1];
        // The plan series keep their points sorted by the across value; the
        // 3D series keeps the order of the rows.
        if (series != 4) {
            plotted.sort();
            want.sort();
        }
        QCOMPARE(plotted, want);
    }
    for (int series = 5; series <= TPlotViews::SeriesCount; ++series)
        QCOMPARE(views_->Count(series), 0);
}

// A motion button only sets the pending command; the next polls send it until
// the stage acknowledges it, with a beep, and polling returns to "BR00".
void TestWorkingDay::ExpectMotionCommand(QToolButton* button, const QString& command, int beeps) {
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(drive::session(form_).PendingCommand(), command);
    QTRY_VERIFY_WITH_TIMEOUT(SimReceived(command), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(drive::session(form_).PendingCommand(), QStringLiteral("BR00"), Wait);
    QCOMPARE(sounds_.beepCount(), beeps);
}

void TestWorkingDay::workingDay() {
    QVERIFY2(sim_->start({"--no-pacing", "--position", "20,10,5"}),
             qPrintable(sim_->errorString()));
    WriteSetup("[USB Comms]\r\nPort Number=" + QByteArray::number(sim_->portNumber()) + "\r\n");
    StartWindow();
    const QString data = QDir(WindowDriver::startDirectory(form_)).filePath(QStringLiteral("Data"));
    QVERIFY(QDir(data).exists());
    QCOMPARE(WindowDriver::setupPortNumber(form_), sim_->portNumber());

    // On line: the readouts follow the stage as the joystick moves it.
    QTest::mouseClick(drive::control<QToolButton>(form_, "sbOnLine"), Qt::LeftButton);
    QVERIFY(drive::control<QToolButton>(form_, "sbOnLine")->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(sim_->logLines().size() >= 2, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(Readouts() != QStringLiteral("0.000 0.000 0.000"), Wait);
    const QString seen = Readouts();
    QTRY_VERIFY_WITH_TIMEOUT(Readouts() != seen, Wait);
    QCOMPARE(views_->Count(5), 1); // the live marker of the X-Y view

    // The stage stands still; "Zero" makes its place the origin.
    sim_->sendConsoleLine(QStringLiteral("still"));
    const qsizetype before = sim_->logLines().size();
    QTRY_VERIFY_WITH_TIMEOUT(sim_->logLines().size() >= before + 3, Wait);
    QTest::mouseClick(drive::control<QPushButton>(form_, "btnZero"), Qt::LeftButton);
    QCOMPARE(sounds_.sounds(), QStringList{"hello.wav"});
    QCOMPARE(drive::session(form_).PendingCommand(), QStringLiteral("BZ00"));
    QTRY_VERIFY_WITH_TIMEOUT(SimReceived(QStringLiteral("BZ00")), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(drive::session(form_).PendingCommand(), QStringLiteral("BR00"), Wait);
    QCOMPARE(sounds_.beepCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(Readouts(), QStringLiteral("0.000 0.000 0.000"), Wait);

    // Joystick coarse, then fine again.
    ExpectMotionCommand(drive::control<QToolButton>(form_, "sbCoarse"), QStringLiteral("BU10"), 2);
    QVERIFY(!drive::control<QToolButton>(form_, "sbFine")->isChecked());
    ExpectMotionCommand(drive::control<QToolButton>(form_, "sbFine"), QStringLiteral("BU50"), 3);

    // Thirty measured points, each where the stage was placed.
    QVERIFY(drive::control<QLineEdit>(form_, "edProjectName")->text().isEmpty());
    for (int k = 1; k <= 30; ++k) {
        const StagePoint p = DayPoint(k);
        sim_->sendConsoleLine(QStringLiteral("p %1 %2 %3").arg(Mm(p.x), Mm(p.y), Mm(p.z)));
        sim_->sendConsoleLine(QStringLiteral("m"));
        QTRY_COMPARE_WITH_TIMEOUT(drive::project(form_).PointCounter(), k, Wait);
        QCOMPARE(Row(drive::control<TStringGrid>(form_, "sgData"), k), CoordinateRow(k));
    }
    // The first point named the project after the time of day.
    static const QRegularExpression timestamp(QStringLiteral("^\\d{4}\\D+\\d{2}_\\d{6}$"));
    const QString project = drive::control<QLineEdit>(form_, "edProjectName")->text();
    QVERIFY2(timestamp.match(project).hasMatch(), qPrintable(project));
    QCOMPARE(views_->Count(1), 30);
    QCOMPARE(views_->Count(4), 30);
    QCOMPARE(Readouts(), QStringLiteral("75.000 60.000 20.985"));
    QCOMPARE(views_->XValue(5, 0), 75.0);
    QCOMPARE(sounds_.sounds(), QStringList{"hello.wav"});
    QVERIFY(prompts_.calls().isEmpty());

    // Distance 1 to 2, both clicked in the X-Y view.
    QTest::qWait(50); // let the charts lay themselves out once
    QTest::mouseClick(drive::control<QToolButton>(form_, "sbDistance"), Qt::LeftButton);
    QVERIFY(drive::control<QGroupBox>(form_, "gbInferredDistances")->isVisible());
    ClickPlanPoint(1);
    QCOMPARE(drive::control<TStringGrid>(form_, "sgData")->TopRow(), 1);
    ClickPlanPoint(2);
    QCOMPARE(Row(drive::control<TStringGrid>(form_, "sgDistance"), 1),
             (QStringList{"1", "2", "30.000", "0.000", "40.000", "50.000"}));
    QCOMPARE(views_->Count(9), 2); // the line drawn between them
    QCOMPARE(sounds_.sounds().count(QStringLiteral("hello.wav")), 3);

    // In the X-Z view points 1 and 7 share one place: the click is refused.
    QTest::mouseClick(drive::control<QToolButton>(form_, "sbXZView"), Qt::LeftButton);
    ClickPlan(views_->Chart2(), -75, 0);
    QCOMPARE(prompts_.messages(),
             QStringList{"More than one point fits these x and z values\rTry another view"});
    QCOMPARE(sounds_.sounds().last(), QStringLiteral("chimes.wav"));
    // A distance picked in two views: point 9 in X-Z, point 22 in 3D.
    const StagePoint p9 = DayPoint(9);
    const StagePoint p22 = DayPoint(22);
    ClickPlan(views_->Chart2(), p9.x / 1000.0, p9.z / 1000.0);
    QTest::mouseClick(drive::control<QToolButton>(form_, "sb3DView"), Qt::LeftButton);
    Click3D(p22.x / 1000.0, p22.y / 1000.0, p22.z / 1000.0);
    const double dx = (p22.x - p9.x) / 1000.0, dy = (p22.y - p9.y) / 1000.0,
                 dz = (p22.z - p9.z) / 1000.0;
    QCOMPARE(Row(drive::control<TStringGrid>(form_, "sgDistance"), 2),
             (QStringList{"9", "22", Mm(p22.x - p9.x), Mm(p22.y - p9.y), Mm(p22.z - p9.z),
                          QString::number(std::sqrt(dx * dx + dy * dy + dz * dz), 'f', 3)}));
    QCOMPARE(views_->Count(10), 1);
    QCOMPARE(views_->Count(12), 1);
    QTest::mouseClick(drive::control<QToolButton>(form_, "sbXYView"), Qt::LeftButton);

    // The angle at point 1 between 2 and 7.
    QTest::mouseClick(drive::control<QToolButton>(form_, "sbAngle"), Qt::LeftButton);
    QVERIFY(drive::control<QGroupBox>(form_, "gbinferredAngles")->isVisible());
    for (int k : {2, 1, 7})
        ClickPlanPoint(k);
    QCOMPARE(Row(drive::control<TStringGrid>(form_, "sgAngles"), 1),
             (QStringList{"2", "1", "7", "90.000", "90.000", "***.***", "90.000"}));
    QCOMPARE(views_->Count(9), 2);
    QCOMPARE(views_->Count(13), 2);
    // A click on a point also sets the go-to target to its row.
    QCOMPARE(drive::control<QLabel>(form_, "stGoToX")->text(), Mm(DayPoint(7).x));

    // Point 15 deleted by clicking it in Delete mode; it stays plotted, and a
    // second click on it finds no row.
    QTest::mouseClick(drive::control<QToolButton>(form_, "sbDelete"), Qt::LeftButton);
    prompts_.clear();
    prompts_.pushYesNo(true);
    ClickPlanPoint(15);
    QCOMPARE(prompts_.questions(), QStringList{"Delete Coordinate 15, -15.000, 0.000, 4.320,  ?"});
    QCOMPARE(Row(drive::control<TStringGrid>(form_, "sgData"), 15), CoordinateRow(16));
    QCOMPARE(Row(drive::control<TStringGrid>(form_, "sgData"), 29), CoordinateRow(30));
    QCOMPARE(RowsInUse(drive::control<TStringGrid>(form_, "sgData")), 29);
    QCOMPARE(views_->Count(1), 30);
    ClickPlanPoint(15);
    QCOMPARE(prompts_.messages(),
             QStringList{"No point fits these values\rPoint probably deleted"});
    QTest::mouseClick(drive::control<QToolButton>(form_, "sbDelete"), Qt::LeftButton);
    QCOMPARE(drive::project(form_).PointCounter(), 30);

    // Off line for the paperwork; the one poll that may still be under way ends.
    QTest::mouseClick(drive::control<QToolButton>(form_, "sbOnLine"), Qt::LeftButton);
    QTest::qWait(100);
    QVERIFY(prompts_.errors().isEmpty());

    const QList<QStringList> coordinates = Cells(drive::control<TStringGrid>(form_, "sgData"));
    const QList<QStringList> distances = Cells(drive::control<TStringGrid>(form_, "sgDistance"));
    const QList<QStringList> angles = Cells(drive::control<TStringGrid>(form_, "sgAngles"));

    // Save the project: one file named after the project in the data folder.
    QTest::mouseClick(drive::control<QPushButton>(form_, "btnSaveAll"), Qt::LeftButton);
    const QString projectFile = QDir(data).filePath(project + QStringLiteral(".prj"));
    const QList<QByteArray> lines = Lines(projectFile);
    QCOMPARE(lines.size(), 3 + 2 + 29 + 2 + 2 + 2 + 1 + 1);
    QCOMPARE(lines[0], QByteArray("[General]"));
    QCOMPARE(lines[1], "Project Name = " + project.toLatin1());
    QVERIFY(lines[2].startsWith("Filed on "));
    QCOMPARE(lines[5], QByteArray("1,-75.000,-60.000,0.000"));
    QCOMPARE(lines[34], QByteArray("[Distances]"));
    QCOMPARE(lines[36], QByteArray("1,2,30.000,0.000,40.000,50.000"));
    QCOMPARE(lines[39], QByteArray("Pt 1, Pt 2, Pt 3, theta3D, thetaXY, thetaXZ, thetaYZ"));
    QCOMPARE(lines[40], QByteArray("2,1,7,90.000,90.000,***.***,90.000"));
    QCOMPARE(lines.last(), QByteArray("[End]"));

    // A new project empties everything and asks for a name.
    prompts_.clear();
    QTest::mouseClick(drive::control<QPushButton>(form_, "btnNew"), Qt::LeftButton);
    QCOMPARE(prompts_.messages(), QStringList{"Please enter a project name"});
    QVERIFY(drive::control<QLineEdit>(form_, "edProjectName")->text().isEmpty());
    QCOMPARE(drive::project(form_).PointCounter(), 0);
    QCOMPARE(RowsInUse(drive::control<TStringGrid>(form_, "sgData")) +
                 RowsInUse(drive::control<TStringGrid>(form_, "sgDistance")) +
                 RowsInUse(drive::control<TStringGrid>(form_, "sgAngles")),
             0);
    for (int series = 1; series <= TPlotViews::SeriesCount; ++series)
        QCOMPARE(views_->Count(series), 0);

    // Loading it gives back every cell, the name and the plotted points.
    prompts_.pushFile(projectFile);
    QTest::mouseClick(drive::control<QPushButton>(form_, "btnLoadAll"), Qt::LeftButton);
    QCOMPARE(prompts_.calls().last().folder, data);
    QCOMPARE(drive::control<QLineEdit>(form_, "edProjectName")->text(), project);
    QCOMPARE(Cells(drive::control<TStringGrid>(form_, "sgData")), coordinates);
    QCOMPARE(Cells(drive::control<TStringGrid>(form_, "sgDistance")), distances);
    QCOMPARE(Cells(drive::control<TStringGrid>(form_, "sgAngles")), angles);
    QCOMPARE(drive::project(form_).PointCounter(), 29);
    ExpectSeriesFollowTable();

    // Each table to a file of its own, then everything cleared and the three
    // files loaded back.
    struct TableFile {
        QPushButton* save;
        QPushButton* load;
        QString name;
        QString title;
        int lines;
    };
    const QList<TableFile> tableFiles{
        {drive::control<QPushButton>(form_, "btnSaveCoordinates"),
         drive::control<QPushButton>(form_, "btnLoadCoordinates"), "day coordinates.csv",
         "Select save file for coordinate data", 29},
        {drive::control<QPushButton>(form_, "btnSaveDistances"),
         drive::control<QPushButton>(form_, "btnLoadDistances"), "day distances.csv",
         "Select save file for distance data", 2},
        {drive::control<QPushButton>(form_, "btnSaveAngles"),
         drive::control<QPushButton>(form_, "btnLoadAngles"), "day angles.csv",
         "Select save file for angle data", 1},
    };
    for (const TableFile& file : tableFiles) {
        prompts_.clear();
        prompts_.pushFile(QDir(data).filePath(file.name));
        QTest::mouseClick(file.save, Qt::LeftButton);
        QCOMPARE(prompts_.calls().size(), 1);
        QCOMPARE(prompts_.calls().first().title, file.title);
        QCOMPARE(Lines(QDir(data).filePath(file.name)).size(), file.lines);
    }
    QCOMPARE(Lines(QDir(data).filePath("day coordinates.csv")).first(),
             QByteArray("1,-75.000,-60.000,0.000"));
    QTest::mouseClick(drive::control<QPushButton>(form_, "btnClear"), Qt::LeftButton);
    QCOMPARE(RowsInUse(drive::control<TStringGrid>(form_, "sgData")), 0);
    for (const TableFile& file : tableFiles) {
        prompts_.pushFile(QDir(data).filePath(file.name));
        QTest::mouseClick(file.load, Qt::LeftButton);
    }
    QCOMPARE(Cells(drive::control<TStringGrid>(form_, "sgData")), coordinates);
    QCOMPARE(Cells(drive::control<TStringGrid>(form_, "sgDistance")), distances);
    QCOMPARE(Cells(drive::control<TStringGrid>(form_, "sgAngles")), angles);
    QCOMPARE(drive::project(form_).PointCounter(), 29);
    ExpectSeriesFollowTable();

    // The loaded points are picked like measured ones; the next distance goes
    // below the loaded rows.
    QTest::mouseClick(drive::control<QToolButton>(form_, "sbDistance"), Qt::LeftButton);
    ClickPlanPoint(1);
    ClickPlanPoint(2);
    QCOMPARE(Row(drive::control<TStringGrid>(form_, "sgDistance"), 3),
             Row(drive::control<TStringGrid>(form_, "sgDistance"), 1));

    // Measuring goes on after the reload. Point 15 was deleted before the
    // save, so the file holds 29 rows numbered up to 30; the next point must
    // not take a number that a row (and the results naming it) already uses.
    // (An exchange cut off by going off line ends with its receive time-out;
    // "On Line" pressed before that would be ignored by the busy component.)
    QTRY_VERIFY_WITH_TIMEOUT(!drive::control<TPortManagerRS232>(form_, "USB")->Busy(), Wait);
    QTest::mouseClick(drive::control<QToolButton>(form_, "sbOnLine"), Qt::LeftButton);
    sim_->sendConsoleLine(QStringLiteral("p 5 5 5"));
    sim_->sendConsoleLine(QStringLiteral("m"));
    QTRY_COMPARE_WITH_TIMEOUT(RowsInUse(drive::control<TStringGrid>(form_, "sgData")), 30, Wait);
    QCOMPARE(Row(drive::control<TStringGrid>(form_, "sgData"), 30).mid(1),
             (QStringList{"5.000", "5.000", "5.000"}));
    const QString newNumber = drive::control<TStringGrid>(form_, "sgData")->Table().Cell(0, 30);
    int sameNumber = 0;
    for (int row = 1; row <= 30; ++row)
        sameNumber +=
            drive::control<TStringGrid>(form_, "sgData")->Table().Cell(0, row) == newNumber ? 1 : 0;
    QCOMPARE(sameNumber, 1);
    QTest::mouseClick(drive::control<QToolButton>(form_, "sbOnLine"), Qt::LeftButton);
    QTest::qWait(100);

    // End of the day: no save, and yes, close.
    prompts_.clear();
    prompts_.pushYesNo(false);
    prompts_.pushYesNo(true);
    QVERIFY(form_->close());
    QCOMPARE(prompts_.questions(), (QStringList{"Save current data?", "Are you sure?"}));
    QVERIFY(prompts_.errors().isEmpty());
}

// The adapter is pulled out while on line and plugged in again: polling waits
// without a flood of messages or a busy loop, and opens the port anew by
// itself once the device is back, wherever it now lives; measuring goes on. At the end
// of the day the window is closed while on line.
void TestWorkingDay::stageUnpluggedAndBack() {
    // A number beyond the default table: with the simulator's link gone the
    // port does not exist at all, and no serial port of this machine is tried.
    const QStringList port{"--port", "70"};
    QVERIFY2(sim_->start(QStringList{"--no-pacing", "--still", "--position", "1,2,3"} + port),
             qPrintable(sim_->errorString()));
    WriteSetup("[USB Comms]\r\nPort Number=70\r\n");
    StartWindow();
    QTest::mouseClick(drive::control<QToolButton>(form_, "sbOnLine"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Readouts(), QStringLiteral("1.000 2.000 3.000"), Wait);

    QVERIFY(sim_->stop());
    const std::clock_t cpuBefore = std::clock();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(500);
    const double cpuMs = 1000.0 * double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    QVERIFY2(cpuMs < 0.5 * double(wall.elapsed()),
             qPrintable(QStringLiteral("%1 ms of CPU in %2 ms with the device gone")
                            .arg(cpuMs)
                            .arg(wall.elapsed())));
    QVERIFY2(prompts_.calls().isEmpty(), qPrintable(prompts_.errors().join(u'\n')));
    QTRY_VERIFY_WITH_TIMEOUT(!drive::control<TPortManagerRS232>(form_, "USB")->Busy(), Wait);
    const QString stalled = Readouts();
    QCOMPARE(stalled, QStringLiteral("1.000 2.000 3.000"));

    // Plugged in again: a new pseudo-terminal behind the same COM number.
    sim_ = std::make_unique<TStageSimProcess>();
    QVERIFY2(sim_->start(QStringList{"--no-pacing", "--still", "--position", "4,5,6"} + port),
             qPrintable(sim_->errorString()));
    // Nobody touches "On Line": polling finds the device again by itself.
    QVERIFY(drive::control<QToolButton>(form_, "sbOnLine")->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(Readouts(), QStringLiteral("4.000 5.000 6.000"), Wait);
    sim_->sendConsoleLine(QStringLiteral("m"));
    QTRY_COMPARE_WITH_TIMEOUT(drive::project(form_).PointCounter(), 1, Wait);
    QCOMPARE(Row(drive::control<TStringGrid>(form_, "sgData"), 1),
             (QStringList{"1", "4.000", "5.000", "6.000"}));
    QVERIFY(prompts_.errors().isEmpty());

    // Closed while on line: polling ends with the window, and the program's
    // next start finds the port free again.
    prompts_.pushYesNo(false);
    prompts_.pushYesNo(true);
    QVERIFY(form_->close());
    QVERIFY(!drive::control<QToolButton>(form_, "sbOnLine")->isChecked());
    const qsizetype exchanges = sim_->logLines().size();
    QTest::qWait(100);
    QVERIFY(sim_->logLines().size() <= exchanges + 1);
    form_.reset();
    StartWindow();
    QTest::mouseClick(drive::control<QToolButton>(form_, "sbOnLine"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Readouts(), QStringLiteral("4.000 5.000 6.000"), Wait);
    QVERIFY(prompts_.errors().isEmpty());
}

// The port locator finds the simulator and writes its port into the setup
// file, keeping the calibration there; the window started next opens that
// port and shows the calibrated position.
void TestWorkingDay::scanFindsTheStageForTheNextStart() {
    constexpr int StagePort = 6;
    WriteSetup("[USB Comms]\r\nPort Number=99\r\n[Scale Factors]\r\nAlpha X=2\r\n");
    // Every other port the scan tries names a device that does not exist, so
    // that no real serial port of this machine is touched.
    QVERIFY(QDir().mkpath(platform::portLinkDirectory()));
    const QString missing = QDir(platform::setupDirectory()).filePath(QStringLiteral("none"));
    for (int com = 2; com <= TForm1::LastPortNo; ++com)
        if (com != StagePort)
            QVERIFY(QFile::link(missing,
                                platform::portLinkDirectory() + "/COM" + QString::number(com)));
    QVERIFY2(sim_->start({"--no-pacing", "--still", "--port", QString::number(StagePort),
                          "--position", "12.5,-3,7"}),
             qPrintable(sim_->errorString()));

    {
        TQtSio sio;
        TRecordingScanPrompts scanPrompts;
        TForm1 scan(sio, scanPrompts);
        scan.Timer1->setInterval(300);
        scan.ButtonScanClick();
        QTRY_COMPARE_WITH_TIMEOUT(scanPrompts.boxes, QStringList{"FOUND!: PORT 6 found"}, 10000);
        QVERIFY(scanPrompts.errors.isEmpty());
        scan.close(); // gives the port free for the measuring program
    }
    const platform::TIniFile setup(platform::setupFilePath());
    QCOMPARE(setup.ReadInteger(QStringLiteral("USB Comms"), QStringLiteral("Port Number"), 99),
             StagePort);
    QCOMPARE(setup.ReadString(QStringLiteral("Scale Factors"), QStringLiteral("Alpha X"), {}),
             QStringLiteral("2"));

    StartWindow();
    QCOMPARE(WindowDriver::setupPortNumber(form_), StagePort);
    QTest::mouseClick(drive::control<QToolButton>(form_, "sbOnLine"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Readouts(), QStringLiteral("25.000 -3.000 7.000"), Wait);
    sim_->sendConsoleLine(QStringLiteral("m"));
    QTRY_COMPARE_WITH_TIMEOUT(drive::project(form_).PointCounter(), 1, Wait);
    QCOMPARE(Row(drive::control<TStringGrid>(form_, "sgData"), 1),
             (QStringList{"1", "25.000", "-3.000", "7.000"}));
    QTest::mouseClick(drive::control<QToolButton>(form_, "sbOnLine"), Qt::LeftButton);
    QVERIFY(prompts_.errors().isEmpty());
}

QTEST_MAIN(TestWorkingDay)
#include "tst_working_day.moc"
