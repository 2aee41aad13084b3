// Part programs from end to end against the stage simulator with a part on
// its stage: a program taught on a plate at one pose, then run on the same
// plate moved and turned, and on a plate whose hole is out of place. The
// operator's hands are the simulator's console (driving by joystick and the
// measure button before the alignment is known); after it the program sends
// the stage and the simulator presses the measure button on arrival.

#include "inspection/InspectionControls.h"
#include "program/PlateProgram.h"

#include "microstage/TTavlinForm.h"
#include "microstage/features/window/TFeatureWindow.h"
#include "microstage/inspection/ui/TInspectionWindow.h"
#include "microstage/link/TLinkMonitor.h"
#include "microstage/program/ProgramFile.h"
#include "microstage/program/ui/TProgramPanel.h"
#include "microstage/results/ResultsService.h"
#include "microstage/results/ResultsStore.h"
#include "platform/SetupDirectory.h"
#include "testing/TRecordingSounds.h"
#include "testing/TScriptedPrompts.h"
#include "tools/stagesim/TStageSimProcess.h"
#include "window/WindowDriver.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtMath>
#include <cmath>

namespace {

struct Pose {
    double degrees = 0;
    double dx = 0;
    double dy = 0;
    QString Argument() const { return QStringLiteral("%1,%2,%3").arg(degrees).arg(dx).arg(dy); }
    // Where a point of the part lies on the stage.
    QPointF Stage(double x, double y) const {
        const double a = qDegreesToRadians(degrees);
        return {std::cos(a) * x - std::sin(a) * y + dx, std::sin(a) * x + std::cos(a) * y + dy};
    }
};

// The points taken by hand, in part coordinates: two on the lower edge (the
// X datum), two on the left edge.
const QPointF ManualPoints[] = {{10, 0.5}, {60, 0.5}, {0.5, 10}, {0.5, 40}};

} // namespace

class TestProgramStageSim : public QObject, private TInspectionControls {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(work_.isValid()); }
    void cleanup() {
        form_.reset();
        if (sim_)
            sim_->stop();
        sim_.reset();
    }

    void teachesAProgram();
    void replaysOnThePlateMovedAndTurned();
    void findsTheHoleOutOfPlace();
    void resumesAfterTheLinkDrops();

private:
    QString PartFile(const QString& name, double hole1X) {
        const QString path = work_.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(PlatePartText(hole1X));
        return path;
    }
    // A simulator with the part at `pose`, and a window on line with it.
    bool Start(const QString& part, const Pose& pose, const QStringList& more = {});
    // The stage driven by joystick to a part point and the measure button pressed.
    void MeasureByHand(const Pose& pose, QPointF part);
    int Points() const { return drive::project(form_).PointCounter(); }
    TInspectionWindow* Inspection() const { return form_->findChild<TInspectionWindow*>(); }
    TProgramPanel* Panel() const { return form_->findChild<TProgramPanel*>(); }
    TInspectionWindow* InspectionWindow() const override { return Inspection(); }
    void AddCharacteristic(const QString& name, const QString& kind, const QString& source,
                           const QString& second, const QString& nominal);
    // Runs the program on a part; the verdicts in the characteristics' order.
    QStringList Replay(const QString& part, const Pose& pose, const QString& serial);
    QStringList Verdicts() const;
    void ExpectWithinU() const;

    QTemporaryDir work_;
    platform::TScriptedPrompts prompts_;
    platform::TRecordingSounds sounds_;
    std::unique_ptr<TStageSimProcess> sim_;
    std::unique_ptr<TTavlinForm> form_;
    QString program_;
};

bool TestProgramStageSim::Start(const QString& part, const Pose& pose, const QStringList& more) {
    form_.reset();
    if (sim_)
        sim_->stop();
    sim_ = std::make_unique<TStageSimProcess>();
    if (!sim_->start(
            QStringList{"--no-pacing", "--still", "--part", part, "--part-pose", pose.Argument()} +
            more)) {
        qWarning("%s", qPrintable(sim_->errorString()));
        return false;
    }
    if (!drive::setupForPort(sim_->portNumber()))
        return false;
    QDir::setCurrent(work_.path());
    prompts_.clear();
    form_ = std::make_unique<TTavlinForm>(prompts_, sounds_);
    drive::goOnLine(form_);
    drive::control<QPushButton>(form_, "btnInspection")->click();
    // Polling before anything else: the first replies may be slow on a busy machine.
    QSignalSpy replies(drive::control<TPortManagerRS232>(form_, "USB"),
                       &TPortManagerRS232::OnSuccess);
    return replies.wait(15000) && Inspection() && Panel();
}

void TestProgramStageSim::MeasureByHand(const Pose& pose, QPointF part) {
    const QPointF stage = pose.Stage(part.x(), part.y());
    const int before = Points();
    sim_->sendConsoleLine(QStringLiteral("p %1 %2 5").arg(stage.x()).arg(stage.y()));
    sim_->sendConsoleLine(QStringLiteral("m"));
    QTRY_COMPARE_WITH_TIMEOUT(Points(), before + 1, 15000);
}

void TestProgramStageSim::AddCharacteristic(const QString& name, const QString& kind,
                                            const QString& source, const QString& second,
                                            const QString& nominal) {
    Type("edCharName", name);
    Choose("cbCharKind", kind);
    Type("edCharSource", source);
    Type("edCharSecond", second);
    Type("edCharNominal", nominal);
    Type("edCharUpper", QStringLiteral("0.02"));
    Type("edCharLower", QStringLiteral("-0.02"));
    Control<QPushButton>("btnAddCharacteristic")->click();
}

QStringList TestProgramStageSim::Verdicts() const {
    Inspection()->Refresh();
    QStringList verdicts;
    for (const TCharacteristicResult& result : Inspection()->State().results)
        verdicts.append(VerdictText(result.verdict));
    return verdicts;
}

void TestProgramStageSim::ExpectWithinU() const {
    const auto& characteristics = Inspection()->Inspection().Characteristics();
    const auto& results = Inspection()->State().results;
    QCOMPARE(results.size(), characteristics.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        QVERIFY2(results[i].value && results[i].expanded,
                 qPrintable(characteristics[i].name + u' ' + results[i].problem));
        QVERIFY2(std::abs(results[i].deviation) <= *results[i].expanded,
                 qPrintable(QStringLiteral("%1: deviation %2 mm, U %3 mm")
                                .arg(characteristics[i].name)
                                .arg(results[i].deviation)
                                .arg(*results[i].expanded)));
    }
}

QStringList TestProgramStageSim::Replay(const QString& part, const Pose& pose,
                                        const QString& serial) {
    if (!Start(part, pose, {"--auto-measure", "50"}))
        return {QStringLiteral("the simulator did not start")};
    prompts_.pushFile(program_);
    prompts_.pushTexts(QStringList{serial});
    Panel()->findChild<QPushButton*>(QStringLiteral("btnRunProgram"))->click();
    if (Panel()->CurrentMode() != TProgramPanel::Mode::Running)
        return {QStringLiteral("no run: ") + prompts_.errors().join(u' ')};
    // The run finishes the part itself.
    if (Control<QPushButton>("btnFinishPart")->isEnabled())
        return {QStringLiteral("Finish part is offered during a run")};
    // The datum edges by hand: the program waits for each point.
    for (const QPointF& point : ManualPoints)
        [&] { MeasureByHand(pose, point); }();
    // Then the program drives the stage to every further point by itself.
    [&] {
        QTRY_VERIFY2_WITH_TIMEOUT(Panel()->Run()->CurrentState() ==
                                      Program::TProgramRun::State::Finished,
                                  qPrintable(Panel()->Run()->StepText()), 60000);
    }();
    [&] { QCOMPARE(prompts_.errors(), QStringList()); }();
    // One point a step: none twice, none lost.
    [&] { QCOMPARE(Points(), 12); }();
    return Verdicts();
}

void TestProgramStageSim::teachesAProgram() {
    const QString plate = PartFile(QStringLiteral("plate.part"), 20);
    const Pose taught{0, 10, 10};
    QVERIFY(Start(plate, taught));
    QVERIFY(Panel()->findChild<QPushButton*>(QStringLiteral("btnRecordProgram"))->isEnabled());
    Panel()->btnRecordClick();
    QCOMPARE(Panel()->CurrentMode(), TProgramPanel::Mode::Teaching);

    // The datum edges by hand, the alignment from them.
    auto* instruction = Panel()->findChild<QLineEdit*>(QStringLiteral("edProgramInstruction"));
    instruction->setText(QStringLiteral("lower edge, left end"));
    for (const QPointF& point : ManualPoints)
        MeasureByHand(taught, point);
    TFeatureOperations& fits = form_->findChild<TFeatureWindow*>()->Operations();
    QCOMPARE(fits.Fit(TFeatureType::Line, TCirclePlane::Points, QStringLiteral("1-2")), 1);
    QCOMPARE(fits.Fit(TFeatureType::Line, TCirclePlane::Points, QStringLiteral("3-4")), 2);
    Type("edAlignmentName", QStringLiteral("A"));
    Choose("cbAlignmentKind", QStringLiteral("2D"));
    Type("edAlignmentPlane", QStringLiteral("X-Y"));
    Type("edAlignmentLine", QStringLiteral("L1"));
    Type("edAlignmentOrigin", QStringLiteral("L1 L2"));
    Control<QPushButton>("btnAddAlignment")->click();
    QCOMPARE(Control<QComboBox>("cbActiveAlignment")->currentText(), QStringLiteral("A"));

    // Four points on each hole's edge, now in part coordinates, and the circles.
    for (const auto& [x, r] : {std::pair{20.0, 5.0}, std::pair{60.0, 6.25}})
        for (const auto& [cx, cy] :
             {std::pair{1, 0}, std::pair{0, 1}, std::pair{-1, 0}, std::pair{0, -1}})
            MeasureByHand(taught, {x + cx * (r - 0.4), 25 + cy * (r - 0.4)});
    QCOMPARE(fits.Fit(TFeatureType::Circle, TCirclePlane::XY, QStringLiteral("5-8")), 3);
    QCOMPARE(fits.Fit(TFeatureType::Circle, TCirclePlane::XY, QStringLiteral("9-12")), 4);
    AddCharacteristic("1", "Size", "C3", "", "10");
    AddCharacteristic("2", "X", "C3", "", "20");
    AddCharacteristic("3", "Y", "C3", "", "25");
    AddCharacteristic("4", "Size", "C4", "", "12.5");
    AddCharacteristic("5", "Distance", "C3", "C4", "40");
    QCOMPARE(prompts_.messages(), QStringList());
    QCOMPARE(Verdicts(), QStringList(5, QStringLiteral("conforms")));

    // "Stop" saves the program; it reads back with every step.
    program_ = work_.filePath(QStringLiteral("plate.program"));
    prompts_.pushTexts(QStringList{QStringLiteral("Plate"), QStringLiteral("2")});
    prompts_.pushFile(program_);
    Panel()->btnStopClick();
    QCOMPARE(Panel()->CurrentMode(), TProgramPanel::Mode::Idle);
    QFile file(program_);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto read = Program::ReadProgram(QString::fromUtf8(file.readAll()));
    QVERIFY2(read.program, qPrintable(read.error));
    QCOMPARE(read.program->name, QStringLiteral("Plate"));
    QCOMPARE(read.program->revision, 2);
    // 12 points, 4 fits, the alignment, 5 characteristics.
    QCOMPARE(read.program->steps.size(), std::size_t(22));
    QCOMPARE(read.program->steps[0].instruction, QStringLiteral("lower edge, left end"));
    QVERIFY(!read.program->steps[0].nominal);
    QVERIFY(read.program->steps[7].nominal); // the first hole point, after the alignment
}

void TestProgramStageSim::replaysOnThePlateMovedAndTurned() {
    if (program_.isEmpty())
        QSKIP("no program was taught");
    // The same plate moved by (2, -3) mm and turned by 3°: every result within U.
    QCOMPARE(Replay(PartFile(QStringLiteral("plate.part"), 20), {3, 12, 7}, QStringLiteral("SN-1")),
             QStringList(5, QStringLiteral("conforms")));
    ExpectWithinU();
    QCOMPARE(Panel()->Serial(), QStringLiteral("SN-1"));
}

void TestProgramStageSim::findsTheHoleOutOfPlace() {
    if (program_.isEmpty())
        QSKIP("no program was taught");
    // The first hole 0.05 mm out of place: its X, and the distance between
    // the holes, do not conform; its size, its Y and the other hole do.
    QCOMPARE(
        Replay(PartFile(QStringLiteral("moved-hole.part"), 20.05), {3, 12, 7},
               QStringLiteral("SN-2")),
        (QStringList{"conforms", "does not conform", "conforms", "conforms", "does not conform"}));

    // Both parts are in the station's store under the program, with their verdicts.
    Results::TResultsService& service = form_->ResultsService();
    QVERIFY(!service.writer() || service.writer()->waitUntilIdle(10000));
    Results::TResultsStore store(service.settings().primary);
    QVERIFY2(store.open(), qPrintable(store.error()));
    Results::TSelection selection;
    selection.program = QStringLiteral("Plate");
    selection.characteristic = QStringLiteral("2");
    QList<Results::TSample> samples;
    QVERIFY2(store.samples(selection, samples), qPrintable(store.error()));
    QStringList stored;
    for (const Results::TSample& sample : samples)
        stored.append(sample.serial + u' ' + Results::VerdictText(sample.result.verdict));
    stored.sort();
    QCOMPARE(stored, (QStringList{"SN-1 conforms", "SN-2 does not conform"}));
}

void TestProgramStageSim::resumesAfterTheLinkDrops() {
    // The plate's program as a file holds it: the datum edges by hand, then
    // both holes driven to.
    const QString text = PlateProgramText(
        2, 4, {"1,Size,C3,,10,0.02,-0.02,,,", "2,Distance,C3,C4,40,0.02,-0.02,,,"});
    program_ = work_.filePath(QStringLiteral("by-hand.program"));
    QFile file(program_);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();

    const Pose pose{3, 12, 7};
    const QString plate = PartFile(QStringLiteral("plate.part"), 20);
    const QStringList arguments{"--no-pacing", "--still",       "--part",         plate,
                                "--part-pose", pose.Argument(), "--auto-measure", "50"};
    QVERIFY(Start(plate, pose, {"--auto-measure", "50"}));
    // Every command the window sends, and whether the position was stale then.
    auto* link = drive::control<TLinkMonitor>(form_, "Link");
    auto* port = drive::control<TPortManagerRS232>(form_, "USB");
    QStringList sentWhileStale;
    connect(drive::control<QTimer>(form_, "tCommsDelay"), &QTimer::timeout, this, [&] {
        if (link->Stale() && port->Command().startsWith(QStringLiteral("BS")))
            sentWhileStale.append(port->Command());
    });
    prompts_.pushFile(program_);
    prompts_.pushTexts(QStringList{QStringLiteral("SN-3")});
    Panel()->findChild<QPushButton*>(QStringLiteral("btnRunProgram"))->click();
    QCOMPARE(Panel()->CurrentMode(), TProgramPanel::Mode::Running);
    for (const QPointF& point : ManualPoints)
        MeasureByHand(pose, point);
    QTRY_VERIFY_WITH_TIMEOUT(Points() >= 6, 20000);

    // Silent for two seconds, then gone (an adapter pulled), then back.
    sim_->sendConsoleLine(QStringLiteral("s"));
    QTRY_VERIFY_WITH_TIMEOUT(link->Stale(), 5000);
    QTest::qWait(2000);
    QCOMPARE(Panel()->Run()->CurrentState(), Program::TProgramRun::State::WaitingLink);
    const int stepWhenLost = Panel()->Run()->StepIndex();
    sim_->process().kill();
    sim_->process().waitForFinished();
    QFile::remove(sim_->linkPath());
    QTest::qWait(500);
    QVERIFY2(sim_->start(arguments), qPrintable(sim_->errorString()));

    // The run goes on at its step and ends with every point once.
    QTRY_VERIFY_WITH_TIMEOUT(Panel()->Run()->StepIndex() > stepWhenLost, 20000);
    QTRY_VERIFY2_WITH_TIMEOUT(Panel()->Run()->CurrentState() ==
                                  Program::TProgramRun::State::Finished,
                              qPrintable(Panel()->Run()->StepText()), 60000);
    QCOMPARE(Points(), 12);
    QSet<QString> numbers;
    const TTextTable& data = drive::project(form_).Coordinates();
    for (int row = 1; data.RowInUse(row); ++row)
        numbers.insert(data.Cell(0, row));
    QCOMPARE(numbers.size(), 12);
    QCOMPARE(sentWhileStale, QStringList());
    QCOMPARE(Verdicts(), QStringList(2, QStringLiteral("conforms")));
}

QTEST_MAIN(TestProgramStageSim)
#include "tst_ProgramStageSim.moc"
