// A part program replayed against a host that records what the run asks of
// it: manual points first, the stage sent to every point once the alignment
// is known, nothing sent while the position is not live, and the taught
// numbers mapped to the new part's.

#include "microstage/program/TProgramRun.h"
#include "microstage/stage/StageProtocol.h"

#include <QSignalSpy>
#include <QTest>

using namespace Program;

namespace {

// The part lies 10 mm along X from the stage's zero once aligned.
class FakeHost : public IRunHost {
public:
    void SendCommand(const QString& command) override { sent.append(command); }
    void WithdrawCommand() override { sent.append(QStringLiteral("withdrawn")); }
    std::optional<StagePoint> PartToStage(const Nominal& p) const override {
        if (!aligned)
            return std::nullopt;
        return StagePoint{p.x + 10, p.y, p.z};
    }
    std::optional<Nominal> StageToPart(const StagePoint& p) const override {
        if (!aligned)
            return std::nullopt;
        return Nominal{p.x - 10, p.y, p.z};
    }
    CalibrationParameters Calibration() const override { return {}; }
    QString Fit(const Step& step, QString* problem) override {
        done.append(QStringLiteral("fit %1").arg(step.points));
        if (step.points.isEmpty()) {
            *problem = QStringLiteral("no points");
            return {};
        }
        return QStringLiteral("L%1").arg(++features);
    }
    QString Construct(const TConstruction& c, QString*) override {
        done.append(QStringLiteral("construct ") + ConstructionText(c));
        return QStringLiteral("T%1").arg(++features);
    }
    // Maps every blank-separated word, as a stand-in for the owner's fields.
    bool Apply(StepKind kind, const QString& text, const QHash<QString, QString>& mapping,
               QString* problem) override {
        QStringList words = text.split(QLatin1Char(' '));
        for (QString& word : words)
            word = mapping.value(word, word);
        done.append(words.join(QLatin1Char(' ')));
        if (kind == StepKind::Alignment)
            aligned = true;
        if (text.contains(QLatin1String("refuse"))) {
            *problem = QStringLiteral("refused");
            return false;
        }
        return true;
    }

    bool aligned = false;
    int features = 4; // the new part already has features 1 to 4
    QStringList sent;
    QStringList done;
};

PartProgram plate() {
    const ReadOutcome read = ReadProgram(u"microstage-program 1\n"
                                         "point 1 manual note \"lower edge, left\"\n"
                                         "point 2 manual\n"
                                         "fit L1 line 1-2 LS\n"
                                         "point 3 manual\n"
                                         "point 4 manual\n"
                                         "fit L2 line 3 4 LS\n"
                                         "construct T3 Intersection L1 L2\n"
                                         "alignment A line L1 origin T3\n"
                                         "point 5 at 20 25 5 note \"hole 1\"\n"
                                         "characteristic Edge straightness L1 5\n");
    if (!read.program)
        qFatal("%s", qPrintable(read.error));
    return *read.program;
}

// Stands at `p` long enough to count as arrived.
void standAt(TProgramRun& run, StagePoint p, qint64& ms) {
    for (int i = 0; i < 5; ++i, ms += 100)
        run.LivePosition(p, ms);
}

} // namespace

class TestProgramRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replaysAPlate();
    void nothingSentWhileThePositionIsNotLive();
    void targetBeyondTheTravelIsRefused();
    void stopSendsNothingFurther();
    void failedStepStopsWithItsText();
    void taughtProgramReplays();
};

void TestProgramRun::replaysAPlate() {
    FakeHost host;
    TProgramRun run(plate(), host, {});
    QSignalSpy finished(&run, &TProgramRun::Finished);
    run.SetPositionLive(true);
    run.Start();
    QCOMPARE(run.StepText(), QStringLiteral("Step 1 of 10: lower edge, left"));
    QCOMPARE(run.CurrentState(), TProgramRun::State::Measuring);
    // The new part's points get other numbers than the taught ones.
    for (const int number : {11, 12, 13, 14})
        run.MeasuredPoint(number);
    QCOMPARE(host.done, (QStringList{"fit 11 12", "fit 13 14", "construct Intersection L5 L6",
                                     "A line L5 origin T7"}));
    QCOMPARE(run.StepText(), QStringLiteral("Step 9 of 10: hole 1"));
    // Aligned: the stage goes to the nominal by itself, in whole millimetres.
    QCOMPARE(host.sent, QStringList{BuildGoToCommand(30, 25, 5)});
    QCOMPARE(run.CurrentState(), TProgramRun::State::Travelling);
    qint64 ms = 0;
    run.LivePosition({12, 0, 0}, ms);
    QCOMPARE(run.DistanceToNominal().value_or(-1), std::hypot(18.0, 25.0, 5.0));
    standAt(run, {30, 25, 5}, ms);
    QCOMPARE(run.CurrentState(), TProgramRun::State::Measuring);
    run.MeasuredPoint(15);
    QCOMPARE(host.done.last(), QStringLiteral("Edge straightness L5 15"));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(run.CurrentState(), TProgramRun::State::Finished);
    QCOMPARE(host.sent.size(), 1);
}

void TestProgramRun::nothingSentWhileThePositionIsNotLive() {
    FakeHost host;
    host.aligned = true;
    const ReadOutcome read =
        ReadProgram(u"microstage-program 1\npoint 1 at 0 0 0\npoint 2 at 5 0 0\n");
    TProgramRun run(*read.program, host, {});
    run.Start(); // the link is not live yet
    QCOMPARE(run.CurrentState(), TProgramRun::State::WaitingLink);
    QVERIFY(host.sent.isEmpty());
    run.SetPositionLive(true);
    QCOMPARE(host.sent, QStringList{BuildGoToCommand(10, 0, 0)});

    // Lost while travelling: nothing more, then the same go-to again, once.
    qint64 ms = 0;
    run.LivePosition({3, 0, 0}, ms);
    run.SetPositionLive(false);
    standAt(run, {3, 0, 0}, ms);
    QCOMPARE(run.CurrentState(), TProgramRun::State::WaitingLink);
    QCOMPARE(host.sent, (QStringList{BuildGoToCommand(10, 0, 0), "withdrawn"}));
    run.SetPositionLive(true);
    run.SetPositionLive(true);
    QCOMPARE(host.sent,
             (QStringList{BuildGoToCommand(10, 0, 0), "withdrawn", BuildGoToCommand(10, 0, 0)}));
    // The stage standing where it was before the resend is not an arrival.
    standAt(run, {3, 0, 0}, ms);
    QCOMPARE(run.CurrentState(), TProgramRun::State::Travelling);
    standAt(run, {10, 0, 0}, ms);
    QCOMPARE(run.CurrentState(), TProgramRun::State::Measuring);
    // Lost while waiting for the point: the stage may stand elsewhere when
    // the link is back (a controller switched off and on), so it is sent again.
    run.SetPositionLive(false);
    QCOMPARE(run.CurrentState(), TProgramRun::State::WaitingLink);
    run.SetPositionLive(true);
    QCOMPARE(host.sent.last(), BuildGoToCommand(10, 0, 0));
    standAt(run, {10, 0, 0}, ms);
    QCOMPARE(run.CurrentState(), TProgramRun::State::Measuring);
    // A point is never taken twice: the step moves on with the first.
    run.MeasuredPoint(1);
    QCOMPARE(run.StepIndex(), 1);
    QCOMPARE(host.sent.last(), BuildGoToCommand(15, 0, 0));
}

void TestProgramRun::targetBeyondTheTravelIsRefused() {
    FakeHost host;
    host.aligned = true;
    const ReadOutcome read = ReadProgram(u"microstage-program 1\npoint 1 at 95 0 0\n");
    TProgramRun run(*read.program, host, {});
    QSignalSpy problems(&run, &TProgramRun::Problem);
    run.SetPositionLive(true);
    run.Start();
    QVERIFY(host.sent.isEmpty());
    QCOMPARE(run.CurrentState(), TProgramRun::State::Idle);
    QCOMPARE(problems.count(), 1);
    QVERIFY(problems[0][0].toString().startsWith(
        QStringLiteral("The stage was not moved: the target X = 105.000 mm")));
}

void TestProgramRun::stopSendsNothingFurther() {
    FakeHost host;
    host.aligned = true;
    const ReadOutcome read =
        ReadProgram(u"microstage-program 1\npoint 1 at 0 0 0\npoint 2 at 5 0 0\n");
    TProgramRun run(*read.program, host, {});
    run.Start();
    run.Stop();
    run.SetPositionLive(true);
    run.MeasuredPoint(1);
    qint64 ms = 0;
    standAt(run, {10, 0, 0}, ms);
    QVERIFY(host.sent.isEmpty());
    QCOMPARE(run.CurrentState(), TProgramRun::State::Idle);
}

void TestProgramRun::failedStepStopsWithItsText() {
    FakeHost host;
    const ReadOutcome read =
        ReadProgram(u"microstage-program 1\npoint 1 manual\nfit L1 line 1-2 LS\n");
    TProgramRun run(*read.program, host, {});
    QSignalSpy problems(&run, &TProgramRun::Problem);
    run.Start();
    run.MeasuredPoint(7);
    QCOMPARE(problems.count(), 1);
    QCOMPARE(problems[0][0].toString(),
             QStringLiteral("Step 2 of 2: point 2 has not been measured on this part."));
    QVERIFY(host.done.isEmpty());
}

void TestProgramRun::taughtProgramReplays() {
    // Teach: two edge points by hand, the line, the alignment, then a point
    // whose place in part coordinates becomes its nominal.
    FakeHost teach;
    TProgramRecorder recorder(teach);
    recorder.PointMeasured(1, {0, 0, 0});
    recorder.PointMeasured(2, {50, 0, 0});
    recorder.Fitted(QStringLiteral("L1"), TFeatureType::Line, TCirclePlane::Points,
                    QStringLiteral("1-2"), TFitReference::LeastSquares);
    recorder.Fitted(QStringLiteral("L2"), TFeatureType::Line, TCirclePlane::Points,
                    QStringLiteral("1-2"), TFitReference::LeastSquares);
    recorder.FeatureDeleted(QStringLiteral("L2"));
    recorder.Applied(StepKind::Alignment, QStringLiteral("A line L1"));
    teach.aligned = true;
    recorder.PointMeasured(3, {30.5, 25, 5});
    QVERIFY(recorder.SetInstruction(4, QStringLiteral("hole 1")));
    QVERIFY(!recorder.SetInstruction(5, QStringLiteral("none")));
    const PartProgram taught = recorder.Program(QStringLiteral("Plate"), 2);
    QCOMPARE(taught.steps.size(), std::size_t(5));
    QVERIFY(!taught.steps[0].nominal);
    QCOMPARE(taught.steps[4].nominal, (std::optional<Nominal>(Nominal{20.5, 25, 5})));

    // Through the file, then replayed on the next part.
    const ReadOutcome read = ReadProgram(WriteProgram(taught));
    QVERIFY2(read.program, qPrintable(read.error));
    QCOMPARE(*read.program, taught);
    FakeHost host;
    TProgramRun run(*read.program, host, {});
    run.SetPositionLive(true);
    run.Start();
    run.MeasuredPoint(1);
    run.MeasuredPoint(2);
    QCOMPARE(run.StepText(), QStringLiteral("Step 5 of 5: hole 1"));
    QCOMPARE(host.sent, QStringList{BuildGoToCommand(30, 25, 5)});
}

QTEST_GUILESS_MAIN(TestProgramRun)
#include "tst_ProgramRun.moc"
