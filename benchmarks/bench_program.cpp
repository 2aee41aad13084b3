// Part programs. The program's own time for each step of a run (the fit or
// construction, the inspection evaluated again, the next go-to planned):
// under 10 ms a step. And a 24-point plate replayed against the stage
// simulator: no longer than its travel and settle time plus 1 s.

#include "program/PlateProgram.h"

#include "microstage/TTavlinForm.h"
#include "microstage/features/TFeatureOperations.h"
#include "microstage/inspection/Inspection.h"
#include "microstage/inspection/ui/TInspectionWindow.h"
#include "microstage/model/TTextTable.h"
#include "microstage/program/TPartRunHost.h"
#include "microstage/program/ui/TProgramPanel.h"
#include "platform/SetupDirectory.h"
#include "testing/TRecordingSounds.h"
#include "testing/TScriptedPrompts.h"
#include "tools/stagesim/TStageSimProcess.h"
#include "window/WindowDriver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtMath>
#include <cmath>

using namespace Program;

namespace {

// Five characteristic rows for the plate program, on features C3 and C4. The last is a distance
// between the two.
QStringList PlateCharacteristics() {
    return {"1,Size,C3,,10,0.02,-0.02,,,", "2,X,C3,,20,0.02,-0.02,,,", "3,Y,C3,,25,0.02,-0.02,,,",
            "4,Size,C4,,12.5,0.02,-0.02,,,", "5,Distance,C3,C4,40,0.02,-0.02,,,"};
}

// The points of the plate where a stage turned by 3° and moved by (12, 7) mm finds them.
Eigen::Vector3d OnStage(const Eigen::Vector3d& part) {
    // A 3° turn about Z plus a shift of (12, 7) mm, the same pose the simulator gets as
    // --part-pose 3,12,7. For example, part (10, 0, 5) lands near (21.986, 7.523, 5).
    const double a = qDegreesToRadians(3.0);
    return {std::cos(a) * part.x() - std::sin(a) * part.y() + 12,
            std::sin(a) * part.x() + std::cos(a) * part.y() + 7, part.z()};
}

// Part points of the hand-measured steps. Numbers 1 to 4 run along X at x = 10, 25, 40, 55 with y
// = 0. Higher numbers run along Y at x = 0, y = 8 + 10(n - 5). All are at z = 5, so number 6 is
// (0, 18, 5).
Eigen::Vector3d ManualPoint(int number) {
    return number <= 4 ? Eigen::Vector3d(10 + 15 * (number - 1), 0, 5)
                       : Eigen::Vector3d(0, 8 + 10 * (number - 5), 5);
}

} // namespace

class BenchProgram : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stepTime();
    void replayAgainstTheSimulator();
};

void BenchProgram::stepTime() {
    const auto read = ReadProgram(PlateProgramText(4, 8, PlateCharacteristics()));
    QVERIFY2(read.program, qPrintable(read.error));
    // The tables get the default row count directly. No drawing and scripted prompts keep this run
    // away from any window.
    TTextTable features(FeatureCol::ArcCount), data(4), distances(6), angles(7);
    for (TTextTable* table : {&features, &data, &distances, &angles})
        table->SetRowCount(TTextTable::DefaultRowCount);
    TNoDrawing drawing;
    platform::TScriptedPrompts prompts;
    TFeatureOperations operations({&features, &data, &distances, &angles}, drawing, prompts);
    TInspection inspection;
    TInspectionState state;
    // Evaluates the inspection over the current features and tables and stores the result in
    // state. This is handed to the host, and the frame getter below reads state afterwards.
    const auto evaluate = [&] {
        TInspectionSources sources;
        sources.features = &operations.List();
        sources.data = &data;
        sources.distances = &distances;
        sources.angles = &angles;
        state = inspection.Evaluate(sources);
    };
    QStringList sent;
    // The host drives the program on the local operations and inspection. Commands are appended to
    // sent instead of going to a port, and calibration is always the default.
    TPartRunHost host({&operations,
                       &inspection,
                       evaluate,
                       [&] { return state.frame; },
                       [&](const QString& command) { sent.append(command); },
                       {},
                       [] { return CalibrationParameters{}; }});

    std::vector<qint64> steps;
    std::vector<qint64> slowestOfEachPart; // one preemption on a busy machine is not the program's
    // 21 parts, the first a warm-up (first use of the fits and the
    // inspection): a figure per part, not a loop QBENCHMARK may cut to one.
    for (int partNumber = 0; partNumber < 21; ++partNumber) {
        // Part 0 only warms up. Its times are dropped here, so the statistics cover parts 1 to 20.
        if (partNumber == 1) {
            steps.clear();
            slowestOfEachPart.clear();
        }
        qint64 slowestOfPart = 0;
        // Clears the coordinate rows the previous part used, stopping at the first row not in use.
        // Features and inspection are then emptied, so every part starts alike.
        for (int row = 1; data.RowInUse(row); ++row)
            for (int column = 0; column < 4; ++column)
                data.SetCell(column, row, QString());
        operations.Clear();
        inspection = TInspection();
        // A fresh run for each part, with live position on, started before its first point.
        TProgramRun run(*read.program, host, {});
        run.SetPositionLive(true);
        run.Start();
        for (int number = 1; number <= 24; ++number) {
            // Where the stage measured the point: by hand, or at its nominal.
            const Step& step = read.program->steps[std::size_t(run.StepIndex())];
            const Eigen::Vector3d part =
                step.nominal ? Eigen::Vector3d(step.nominal->x, step.nominal->y, step.nominal->z)
                             : ManualPoint(number);
            // Once the run has a part frame, nominal points are mapped through it to stage
            // coordinates. Before that, and for hand-measured points, the known 3° pose places
            // them.
            const Eigen::Vector3d stage =
                state.frame && step.nominal ? state.frame->ToStage(part) : OnStage(part);
            // The point is written into the coordinate table as the stage would record it, with
            // three decimals, before the run is told of it.
            data.SetCell(0, number, QString::number(number));
            for (int axis = 0; axis < 3; ++axis)
                data.SetCell(axis + 1, number, QString::number(stage[axis], 'f', 3));
            // Only the run's handling of the measured point is timed.
            QElapsedTimer clock;
            clock.start();
            run.MeasuredPoint(number);
            steps.push_back(clock.nsecsElapsed());
            slowestOfPart = std::max(slowestOfPart, steps.back());
        }
        slowestOfEachPart.push_back(slowestOfPart);
        // After 24 points the run must be finished. If not, its step text shows where it stopped.
        QVERIFY2(run.CurrentState() == TProgramRun::State::Finished, qPrintable(run.StepText()));
    }
    const qint64 slowest = *std::max_element(steps.begin(), steps.end());
    qint64 total = 0;
    for (const qint64 ns : steps)
        total += ns;
    // With 20 parts, index 10 of the sorted list is the upper median of the per-part slowest
    // steps, so one slow part cannot fail the check on its own.
    std::sort(slowestOfEachPart.begin(), slowestOfEachPart.end());
    const qint64 typicalSlowest = slowestOfEachPart[slowestOfEachPart.size() / 2];
    qInfo("Program step: mean %.3f ms; slowest step of a part %.3f ms (median over %zu parts); "
          "slowest of all %.3f ms",
          total / 1e6 / steps.size(), typicalSlowest / 1e6, slowestOfEachPart.size(),
          slowest / 1e6);
    // 10 ms in nanoseconds, the unit nsecsElapsed gives.
    QVERIFY2(typicalSlowest < 10'000'000, "a part's slowest step took 10 ms or more");
}

void BenchProgram::replayAgainstTheSimulator() {
    // The part and program files go into a temporary directory, which also becomes the form's
    // working directory.
    QTemporaryDir work;
    const QString part = work.filePath(QStringLiteral("plate.part"));
    QFile partFile(part);
    QVERIFY(partFile.open(QIODevice::WriteOnly));
    partFile.write(PlatePartText());
    partFile.close();
    const QString program = work.filePath(QStringLiteral("plate.program"));
    QFile programFile(program);
    QVERIFY(programFile.open(QIODevice::WriteOnly));
    programFile.write(PlateProgramText(4, 8, PlateCharacteristics()).toUtf8());
    programFile.close();

    TStageSimProcess sim;
    // The simulator holds the plate at the same pose that OnStage uses.
    QVERIFY2(sim.start({"--no-pacing", "--still", "--part", part, "--part-pose", "3,12,7",
                        "--auto-measure", "50"}),
             qPrintable(sim.errorString()));
    QVERIFY(drive::setupForPort(sim.portNumber()));
    QDir::setCurrent(work.path());
    platform::TScriptedPrompts prompts;
    platform::TRecordingSounds sounds;
    TTavlinForm form(prompts, sounds);
    drive::goOnLine(form);
    QSignalSpy replies(drive::control<TPortManagerRS232>(form, "USB"),
                       &TPortManagerRS232::OnSuccess);
    // Waiting for a first successful reply makes sure the link answers before the program starts.
    QVERIFY(replies.wait(10000));
    auto* panel = form.findChild<TProgramPanel*>();
    // The run button takes a program file and one text from the prompts, queued here.
    prompts.pushFile(program);
    prompts.pushTexts(QStringList{QStringLiteral("bench")});
    panel->btnRunClick();
    QCOMPARE(panel->CurrentMode(), TProgramPanel::Mode::Running);
    // The first eight points are hand-measured. The stage is put 0.5 mm off each one (in Y for 1
    // to 4, in X for 5 to 8) at the turned pose, and the point is measured through console lines.
    // Each point is awaited until the point counter reaches its number.
    for (int number = 1; number <= 8; ++number) {
        const Eigen::Vector3d near =
            ManualPoint(number) +
            (number <= 4 ? Eigen::Vector3d(0, 0.5, 0) : Eigen::Vector3d(0.5, 0, 0));
        const Eigen::Vector3d stage = OnStage(near);
        sim.sendConsoleLine(QStringLiteral("p %1 %2 5").arg(stage.x()).arg(stage.y()));
        sim.sendConsoleLine(QStringLiteral("m"));
        QTRY_COMPARE_WITH_TIMEOUT(drive::project(form).PointCounter(), number, 10000);
    }
    // From the first go-to to the last point: the stage's travel at 10 mm/s,
    // its settling and the measure button's delay, and the program's share.
    QElapsedTimer clock;
    clock.start();
    // BENCH_PICTURE=FILE: a picture of the Inspection window half way (for the README).
    if (const QString picture = qEnvironmentVariable("BENCH_PICTURE"); !picture.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(drive::project(form).PointCounter() >= 13, 60000);
        QTest::qWait(300);
        auto* window = form.findChild<TInspectionWindow*>();
        window->resize(980, 760);
        QVERIFY(window->grab().save(picture));
    }
    // The run has up to 120 s to finish all 24 points.
    QTRY_VERIFY_WITH_TIMEOUT(panel->Run()->CurrentState() == TProgramRun::State::Finished, 120000);
    const double elapsed = clock.elapsed() / 1000.0;
    QCOMPARE(prompts.errors(), QStringList());

    // In the window each step also shows the inspection again: the slowest of
    // those refreshes, with all 24 points, 4 features and 5 characteristics.
    auto* inspection = form.findChild<TInspectionWindow*>();
    std::vector<qint64> refreshes;
    // 51 refreshes, so index 25 after sorting is the exact median.
    for (int i = 0; i < 51; ++i) {
        QElapsedTimer refresh;
        refresh.start();
        inspection->Refresh();
        refreshes.push_back(refresh.nsecsElapsed());
    }
    std::sort(refreshes.begin(), refreshes.end());
    qInfo("Inspection window refresh at the end of the part: median %.3f ms, slowest %.3f ms",
          refreshes[refreshes.size() / 2] / 1e6, refreshes.back() / 1e6);

    // The travel the go-to commands asked for, from the simulator's log.
    double travel = 0;
    int goTos = 0;
    // Travel starts where the last hand-measured point left the stage: point 8 moved 0.5 mm in X,
    // at the turned pose.
    Eigen::Vector3d at = OnStage(ManualPoint(8) + Eigen::Vector3d(0.5, 0, 0));
    for (const QString& line : sim.logLines()) {
        // The command is the second tab-separated field of a log line. Only commands starting with
        // BS count.
        const QString command = line.section(u'\t', 1, 1);
        if (!command.startsWith(QStringLiteral("BS")))
            continue;
        const QStringList fields =
            command.mid(2, command.size() - 4).split(u' ', Qt::SkipEmptyParts);
        static const QRegularExpression number(QStringLiteral("[+-]?\\d+"));
        QList<double> values;
        // Strips the two leading letters and the last two characters, then reads every signed
        // integer. Commands without exactly three numbers are skipped.
        for (auto it = number.globalMatch(command.mid(2, command.size() - 4)); it.hasNext();)
            values.append(it.next().captured().toDouble());
        if (values.size() != 3)
            continue;
        const Eigen::Vector3d target(values[0], values[1], values[2]);
        // Each target adds its straight-line distance from the previous one.
        travel += (target - at).norm();
        at = target;
        ++goTos;
    }
    // A fixed 0.35 s for each go-to.
    const double settle = goTos * (0.3 + 0.05);
    qInfo("24-point replay: %.2f s from the first go-to; travel %.1f mm (%.2f s), %d go-tos, "
          "settle and press %.2f s; budget %.2f s",
          elapsed, travel, travel / 10, goTos, settle, travel / 10 + settle + 1);
    // The budget is travel at 10 mm/s, plus the per-go-to time, plus 1 s. For example, 200 mm over
    // 16 go-tos allows 20 + 5.6 + 1 = 26.6 s.
    QVERIFY(elapsed <= travel / 10 + settle + 1);
}

QTEST_MAIN(BenchProgram)
#include "bench_program.moc"
