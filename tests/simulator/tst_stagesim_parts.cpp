// The simulator's pieces without a process: stage motion, reply layout,
// faults, operator commands.

#include "tools/stagesim/OperatorCommand.h"
#include "tools/stagesim/ReplyFaults.h"
#include "tools/stagesim/SimulatedPart.h"
#include "tools/stagesim/SimulatorOptions.h"
#include "tools/stagesim/StageController.h"

#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <numbers>

using namespace stagesim;

class TestStageSimParts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countField_data();
    void countField();
    void axisRestrictionHoldsTheOtherAxes_data();
    void axisRestrictionHoldsTheOtherAxes();
    void coarseMovesFasterThanFine();
    void goToArrivesAndStays();
    void zeroMakesTheOrigin();
    void goToFieldsOfAnyWidth_data();
    void goToFieldsOfAnyWidth();
    void statusRequestsQueueBeforeMeasureEvery();
    void randomFaultsRepeatBySeed();
    void garblingNeverMakesAnotherValidReply();
    void splitKeepsEveryByte();
    void operatorLines_data();
    void operatorLines();
    void badPartFiles_data();
    void badPartFiles();
    void measuredPointSnapsToThePosedOutline_data();
    void measuredPointSnapsToThePosedOutline();
    void autoMeasureOnceAfterEachArrival();
    void partOptions();
};

// Each row gives a position in millimetres, the seven-character field countField must write, and
// the millimetres decodedCoordinate gives back.
void TestStageSimParts::countField_data() {
    QTest::addColumn<double>("millimetres");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<double>("decoded");
    // Counts are micrometres with the opposite sign.
    QTest::newRow("positive") << 12.345 << QByteArray("-012345") << 12.345;
    QTest::newRow("negative") << -2.5 << QByteArray(" 002500") << -2.5;
    QTest::newRow("zero") << 0.0 << QByteArray(" 000000") << 0.0;
    // 0.0004 mm is 0.4 µm, which rounds to 0 and is written " 000000", not "-000000".
    QTest::newRow("rounds to zero, no minus") << 0.0004 << QByteArray(" 000000") << 0.0;
    // -0.0006 mm rounds to 1 µm in the count, " 000001", which decodes back to -0.001 mm.
    QTest::newRow("rounds to a micrometre") << -0.0006 << QByteArray(" 000001") << -0.001;
    // 1234.5 mm would need seven digits, so the field stops at "-999999", which decodes to 999.999
    // mm.
    QTest::newRow("beyond six digits") << 1234.5 << QByteArray("-999999") << 999.999;
}

// decodedCoordinate gives the millimetres a client reads back from the field that countField
// writes.
void TestStageSimParts::countField() {
    QFETCH(double, millimetres);
    QFETCH(QByteArray, field);
    QFETCH(double, decoded);
    QCOMPARE(StageController::countField(millimetres), field);
    QCOMPARE(StageController::decodedCoordinate(millimetres), decoded);
}

void TestStageSimParts::axisRestrictionHoldsTheOtherAxes_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("xMoves");
    QTest::addColumn<bool>("yMoves");
    QTest::addColumn<bool>("zMoves");
    QTest::newRow("X only") << QByteArray("BJ00") << true << false << false;
    QTest::newRow("Y only") << QByteArray("BK00") << false << true << false;
    QTest::newRow("Z only") << QByteArray("BL00") << false << false << true;
    QTest::newRow("released") << QByteArray("BM00") << true << true << true;
}

// handle takes a command and a time in milliseconds and returns an optional reply.
void TestStageSimParts::axisRestrictionHoldsTheOtherAxes() {
    QFETCH(QByteArray, command);
    QFETCH(bool, xMoves);
    QFETCH(bool, yMoves);
    QFETCH(bool, zMoves);
    StageController controller;
    controller.handle("BJ00", 0); // a restriction before, so that BM00 must release it
    const auto ack = controller.handle(command, 0);
    QVERIFY(ack);
    // The acknowledgement's second letter is the command's: J, K, L or M.
    QCOMPARE(ack->text.at(1), command.at(1));
    const Vec3 before = controller.stage().position();
    // A poll 7000 ms later lets the moving stage advance, and each axis either moved or stayed as
    // the row says.
    controller.handle("BR00", 7000);
    const Vec3 after = controller.stage().position();
    QCOMPARE(after.x != before.x, xMoves);
    QCOMPARE(after.y != before.y, yMoves);
    QCOMPARE(after.z != before.z, zMoves);
}

void TestStageSimParts::coarseMovesFasterThanFine() {
    // Each stage starts its clock at 0 and moves freely for 500 ms; the distance is the sum of the
    // absolute coordinates.
    auto travelled = [](bool coarse) {
        SimulatedStage stage;
        stage.setCoarse(coarse);
        stage.advanceTo(0);
        stage.advanceTo(500);
        const Vec3 p = stage.position();
        return std::abs(p.x) + std::abs(p.y) + std::abs(p.z);
    };
    QVERIFY(travelled(false) > 0);
    // In the same time, coarse must cover more than three times the fine distance.
    QVERIFY(travelled(true) > 3 * travelled(false));
}

void TestStageSimParts::goToArrivesAndStays() {
    SimulatedStage stage({0, 0, 0});
    stage.advanceTo(0);
    stage.goTo({3, -4, 0}); // 5 mm
    stage.advanceTo(250);
    QVERIFY(stage.travelling());
    // At 250 ms the stage is halfway, 2.5 of 5 mm, so x is 3 * 2.5 / 5 = 1.5. At that rate it
    // arrives at 500 ms.
    QCOMPARE(stage.position().x, 3 * 2.5 / 5);
    stage.advanceTo(600);
    // By 600 ms it has stopped exactly on the target.
    QVERIFY(!stage.travelling());
    QCOMPARE(stage.position(), (Vec3{3, -4, 0}));
    // A minute later it is still there.
    stage.advanceTo(60000);
    QCOMPARE(stage.position(), (Vec3{3, -4, 0}));
}

void TestStageSimParts::zeroMakesTheOrigin() {
    StageController controller(SimulatedStage({5, 6, 7}, SimulatedStage::Motion::Still));
    // At 5, 6, 7 mm the poll reads "-005000-006000-007000" followed by status 0.
    QCOMPARE(controller.handle("BR00", 0)->text, QByteArray("BR-005000-006000-0070000"));
    // The zero's acknowledgement already shows the new all-zero position.
    QCOMPARE(controller.handle("BZ00", 0)->text, QByteArray("BZ 000000 000000 0000000"));
    // Go-to targets and set positions are taken from the new origin.
    controller.handle("BS 000001 000000 00000000", 0);
    // The poll at 1000 ms lets the 1 mm go-to finish. The stage's position is then 1, 0, 0
    // measured from the new origin.
    controller.handle("BR00", 1000);
    QCOMPARE(controller.stage().position(), (Vec3{1, 0, 0}));
}

void TestStageSimParts::goToFieldsOfAnyWidth_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("moves");
    // The first field may take eight characters, a minus and seven digits. A command with only two
    // fields is acknowledged but does not move the stage.
    QTest::newRow("seven-character fields") << QByteArray("BS 000012-000003 00000000") << true;
    QTest::newRow("an eight-character field") << QByteArray("BS-1000000 000002 00000000") << true;
    QTest::newRow("two fields only") << QByteArray("BS 000012-00000300") << false;
}

void TestStageSimParts::goToFieldsOfAnyWidth() {
    QFETCH(QByteArray, command);
    QFETCH(bool, moves);
    // The stage is still, so travelling() can only come from a go-to.
    StageController controller(SimulatedStage({}, SimulatedStage::Motion::Still));
    const auto ack = controller.handle(command, 0);
    // Acknowledged even when unreadable: the client repeats until it is.
    QVERIFY(ack);
    QCOMPARE(ack->text.left(2), QByteArray("BS"));
    QCOMPARE(controller.stage().travelling(), moves);
}

void TestStageSimParts::statusRequestsQueueBeforeMeasureEvery() {
    StageController controller(SimulatedStage({1, 2, 3}, SimulatedStage::Motion::Still));
    // measureEvery counts every poll, including those that carry queued statuses.
    controller.setMeasureEvery(3);
    // Queued statuses go out first, one per poll, in the order requested.
    controller.requestStatus('4');
    controller.requestStatus('1');
    QByteArray statuses;
    for (int i = 0; i < 6; ++i) {
        const auto reply = controller.handle("BR00", i);
        statuses.append(reply->text.at(23));
        // A reply carries a measured point exactly when its status is '1'.
        QCOMPARE(reply->measuredPoint.has_value(), reply->text.at(23) == '1');
    }
    // Poll 1 gives the queued 4, poll 2 the queued 1 and poll 3 the every-third 1. Polls 4 and 5
    // give 0, and poll 6 the next every-third 1.
    QCOMPARE(statuses, QByteArray("41100"
                                  "1"));
    // Acknowledgements never carry a measured point.
    controller.requestStatus('1');
    QCOMPARE(controller.handle("BJ00", 6)->text.at(23), '0');
    // The '1' queued before the acknowledgement is not spent on it. The next poll carries it, with
    // the point at the stage position 1, 2, 3.
    QCOMPARE(controller.handle("BR00", 6)->measuredPoint, (std::optional<Vec3>(Vec3{1, 2, 3})));
}

void TestStageSimParts::randomFaultsRepeatBySeed() {
    FaultSettings settings;
    // The random drop, garble, split and delay settings are each set to 0.2.
    settings.randomDrop = settings.randomGarble = settings.randomSplit = settings.randomDelay = 0.2;
    auto run = [&](quint32 seed) {
        // The lambda captures settings by reference, so each ReplyFaults is built with the seed
        // set here.
        settings.randomSeed = seed;
        ReplyFaults faults(settings);
        QList<QByteArray> trace;
        for (int i = 0; i < 300; ++i) {
            // Each trace line is the fate name, the pieces joined by "|", and the delay.
            const ReplyPlan plan = faults.plan("BR 000000 000000 0000000");
            trace.append(ReplyFaults::fateName(plan.fate) + ' ' + plan.pieces.join('|') + ' ' +
                         QByteArray::number(plan.delayMs));
        }
        return trace;
    };
    const QList<QByteArray> first = run(7);
    // The same seed gives the same 300 plans; another seed gives a different sequence.
    QCOMPARE(run(7), first);
    QVERIFY(run(8) != first);
    for (const char* fate : {"whole ", "garbled ", "dropped "}) {
        const auto count = std::count_if(first.begin(), first.end(),
                                         [&](const QByteArray& t) { return t.startsWith(fate); });
        // In 300 plans each of the three fates must appear more than 20 times, and at least one
        // plan must be split.
        QVERIFY2(count > 20, fate);
    }
    QVERIFY(std::any_of(first.begin(), first.end(),
                        [](const QByteArray& t) { return t.contains('|'); }));
}

void TestStageSimParts::garblingNeverMakesAnotherValidReply() {
    FaultSettings settings;
    // garbleEvery 1 garbles every reply.
    settings.garbleEvery = 1;
    ReplyFaults faults(settings);
    const QByteArray reply("BR-012345 002500-0008000");
    for (int i = 0; i < 200; ++i) {
        const ReplyPlan plan = faults.plan(reply);
        QCOMPARE(plan.fate, ReplyPlan::Fate::Garbled);
        const QByteArray sent = plan.pieces.join();
        // The result is one byte longer than the reply because of the carriage return at the end.
        QCOMPARE(sent.size(), reply.size() + 1);
        QVERIFY(sent.endsWith('\r'));
        int changed = 0;
        for (int k = 0; k < reply.size(); ++k) {
            if (sent[k] != reply[k]) {
                ++changed;
                // The changed byte is neither a letter, a digit, a blank nor a minus, the
                // characters a position reply is built from.
                QVERIFY2(!std::isalnum(static_cast<unsigned char>(sent[k])) && sent[k] != ' ' &&
                             sent[k] != '-',
                         sent.constData());
            }
        }
        // Exactly one byte of the reply differs.
        QCOMPARE(changed, 1);
    }
}

void TestStageSimParts::splitKeepsEveryByte() {
    FaultSettings settings;
    settings.splitPieces = 40; // more pieces than bytes
    settings.crlf = true;
    ReplyFaults faults(settings);
    const ReplyPlan plan = faults.plan("BIR x");
    // "BIR x" plus CR LF is seven bytes, so the forty requested pieces shrink to seven, one byte
    // each.
    QCOMPARE(plan.pieces.size(), 7);
    QCOMPARE(plan.pieces.join(), QByteArray("BIR x\r\n"));
}

// Each row parses one operator line and expects an error, nothing to do, or a command whose detail
// is compared as text.
void TestStageSimParts::operatorLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("kind"); // -1: error, -2: nothing to do
    QTest::addColumn<QString>("detail");
    using K = OperatorCommand::Kind;
    QTest::newRow("short measure") << "m" << int(K::Measure) << "";
    QTest::newRow("status key") << "6" << int(K::Status) << "6";
    // Blanks around the line and between words are skipped.
    QTest::newRow("status word") << " status 3 " << int(K::Status) << "3";
    QTest::newRow("position, blanks") << "p 1 -2.5 3" << int(K::Position) << "1,-2.5,3";
    QTest::newRow("position, commas") << "position 1,-2.5,3" << int(K::Position) << "1,-2.5,3";
    // A bare "s" gives -1, and "silent OFF" gives 0 despite the capitals.
    QTest::newRow("silent toggle") << "s" << int(K::Silent) << "-1";
    QTest::newRow("silent off") << "silent OFF" << int(K::Silent) << "0";
    QTest::newRow("wait") << "wait 500" << int(K::Wait) << "500";
    QTest::newRow("comment") << "# a note" << -2 << "";
    QTest::newRow("empty") << "   " << -2 << "";
    // The rows from here are errors: two coordinates, a target that is not a number, a negative
    // wait, an unknown word, and an argument where none is taken.
    QTest::newRow("two coordinates") << "p 1 2" << -1 << "";
    QTest::newRow("not a number") << "goto 1 2 x" << -1 << "";
    QTest::newRow("negative wait") << "wait -5" << -1 << "";
    QTest::newRow("unknown") << "jump" << -1 << "";
    QTest::newRow("argument too many") << "m 2" << -1 << "";
}

void TestStageSimParts::operatorLines() {
    QFETCH(QString, line);
    QFETCH(int, kind);
    QFETCH(QString, detail);
    // The result holds an error text, nothing (std::monostate) or an OperatorCommand.
    const ParsedLine parsed = parseOperatorLine(line);
    if (kind == -1) {
        QVERIFY(std::holds_alternative<QString>(parsed.result));
        // An error always comes with a non-empty text.
        QVERIFY(!std::get<QString>(parsed.result).isEmpty());
        return;
    }
    if (kind == -2) {
        QVERIFY(std::holds_alternative<std::monostate>(parsed.result));
        return;
    }
    const auto* command = std::get_if<OperatorCommand>(&parsed.result);
    QVERIFY(command);
    QCOMPARE(int(command->kind), kind);
    switch (command->kind) {
    case OperatorCommand::Kind::Status:
        QCOMPARE(QString(QLatin1Char(command->status)), detail);
        break;
    case OperatorCommand::Kind::Position:
        // arg's default formatting prints the coordinates, so 1 and -2.5 appear as "1" and "-2.5".
        QCOMPARE(QStringLiteral("%1,%2,%3")
                     .arg(command->point.x)
                     .arg(command->point.y)
                     .arg(command->point.z),
                 detail);
        break;
    case OperatorCommand::Kind::Silent:
    case OperatorCommand::Kind::Wait:
        QCOMPARE(QString::number(command->number), detail);
        break;
    // Measure and the other kinds carry no detail to check.
    default:
        break;
    }
}

namespace {

// A plate with a plane at height 5, a lower edge from 0,0 to 80,0 and a left edge from 0,0 to
// 0,50. Its holes are centred at 20,25 and 60,25 with diameters 10 and 12.5. A "#" after the
// numbers starts a comment.
const char PlateText[] = "# a plate with two holes\n"
                         "part 1\n"
                         "plane 5\n"
                         "edge 0 0 80 0   # lower edge\n"
                         "edge 0 0 0 50\n"
                         "hole 20 25 10\n"
                         "hole 60 25 12.5\n";

// A part point placed on the stage by `pose`.
Vec3 placed(const PartPose& pose, double x, double y, double z) {
    // Rotates the part point anticlockwise about the part origin by pose.degrees, then adds the
    // offset. At 0 degrees with offset 12, -7, 0.25, the point 20, 25, 5 lands at 32, 18, 5.25.
    const double a = pose.degrees * std::numbers::pi / 180;
    return {pose.offset.x + std::cos(a) * x - std::sin(a) * y,
            pose.offset.y + std::sin(a) * x + std::cos(a) * y, z + pose.offset.z};
}

// Each axis may differ by up to tolerance.
bool near(Vec3 a, Vec3 b, double tolerance) {
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance &&
           std::abs(a.z - b.z) <= tolerance;
}

} // namespace

void TestStageSimParts::badPartFiles_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    // "# nothing" counts as empty, because comment lines give no content.
    QTest::newRow("empty") << "# nothing\n"
                           << "the file is empty: it must start with \"part 1\"";
    QTest::newRow("no version") << "edge 0 0 1 0\n"
                                << "line 1: the file must start with \"part 1\"";
    QTest::newRow("future version") << "part 2\n"
                                    << "line 1: version 2 is not known (this simulator reads 1)";
    QTest::newRow("unknown element")
        << "part 1\n\nslot 1 2 3\n"
        << "line 3: \"slot\" is not an element (part, plane, edge, hole)";
    QTest::newRow("too few numbers") << "part 1\nhole 1 2\n"
                                     << "line 2: \"hole\" takes 3 numbers";
    QTest::newRow("not a number") << "part 1\nplane 1,5\n"
                                  << "line 2: \"1,5\" is not a number within the stage's travel";
    // A number beyond the stage's travel gets the same message as one that is not a number.
    QTest::newRow("beyond travel") << "part 1\nedge 0 0 1e9 0\n"
                                   << "line 2: \"1e9\" is not a number within the stage's travel";
    QTest::newRow("not finite") << "part 1\nhole 0 0 nan\n"
                                << "line 2: \"nan\" is not a number within the stage's travel";
    QTest::newRow("point edge") << "part 1\nedge 1 1 1 1\n"
                                << "line 2: the edge's two ends are the same point";
    QTest::newRow("no diameter") << "part 1\nhole 1 1 0\n"
                                 << "line 2: a hole's diameter must be more than 0";
    QTest::newRow("second version") << "part 1\npart 1\n"
                                    << "line 2: \"part\" may appear only once";
}

void TestStageSimParts::badPartFiles() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    QString why;
    // On error, parse returns something false and writes the message through the pointer.
    QVERIFY(!SimulatedPart::parse(text, &why));
    QCOMPARE(why, error);
}

// Each row puts the cross-hair at a part point and expects the measured point on the nearest
// outline, or the stage position itself when nothing is close enough.
void TestStageSimParts::measuredPointSnapsToThePosedOutline_data() {
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("partX"); // the cross-hair, in part coordinates
    QTest::addColumn<double>("partY");
    QTest::addColumn<double>("expectedX"); // the outline point reported
    QTest::addColumn<double>("expectedY");
    QTest::addColumn<bool>("snaps");
    QTest::newRow("lower edge, above it") << 3.0 << 30.0 << 0.7 << 30.0 << 0.0 << true;
    QTest::newRow("left edge, outside") << 3.0 << -1.2 << 40.0 << 0.0 << 40.0 << true;
    // The first hole has centre 20,25 and radius 5. From 20,21, inside it, the nearest outline
    // point is 20,20.
    QTest::newRow("hole, inside") << 3.0 << 20.0 << 21.0 << 20.0 << 20.0 << true;
    // The second hole's radius is 6.25, so a cross-hair 1 mm beyond it, at x 67.25, snaps to
    // 66.25,25.
    QTest::newRow("hole, outside") << -7.5 << 60.0 + 6.25 + 1 << 25.0 << 66.25 << 25.0 << true;
    // From -1,-1 the nearest outline point is 0,0, the shared end of both edges, 1.41 mm away.
    QTest::newRow("corner beyond the edge's end") << 0.0 << -1.0 << -1.0 << 0.0 << 0.0 << true;
    // At 40,12 the lower edge is 12 mm off and both holes are further, so the point does not snap.
    QTest::newRow("far from everything") << 3.0 << 40.0 << 12.0 << 0.0 << 0.0 << false;
}

void TestStageSimParts::measuredPointSnapsToThePosedOutline() {
    QFETCH(double, degrees);
    QFETCH(double, partX);
    QFETCH(double, partY);
    QFETCH(double, expectedX);
    QFETCH(double, expectedY);
    QFETCH(bool, snaps);
    QString error;
    auto part = SimulatedPart::parse(QString::fromLatin1(PlateText), &error);
    QVERIFY2(part, qPrintable(error));
    // The pose turns the part by the row's degrees and shifts it by 12, -7, 0.25 mm.
    const PartPose pose{degrees, {12, -7, 0.25}};
    part->setPose(pose);

    // The operator zeroed somewhere else first: the part does not move with the origin.
    const Vec3 crossHair = placed(pose, partX, partY, 1.0);
    // The cross-hair stands at height 1 above the part point, while snapped points are expected at
    // the plane height 5.
    StageController controller(SimulatedStage({3, 4, 0}, SimulatedStage::Motion::Still));
    controller.setPart(std::move(part));
    QVERIFY(controller.handle("BZ00", 0));
    // The zero at 3, 4, 0 moves the origin but not the part. The stage is therefore set to the
    // cross-hair minus 3, 4, 0, and the expected point is shifted the same way.
    controller.stage().setPosition(crossHair - Vec3{3, 4, 0});
    // Status '1' makes the next poll report a measured point.
    controller.requestStatus('1');
    const auto reply = controller.handle("BR00", 1);
    QVERIFY(reply->measuredPoint);
    // Without a snap, the measured point is the stage position itself.
    const Vec3 expected = snaps ? placed(pose, expectedX, expectedY, 5.0) - Vec3{3, 4, 0}
                                : controller.stage().position();
    // The allowed difference is half a micrometre, plus 1e-9 of slack.
    QVERIFY2(near(*reply->measuredPoint, expected, 0.0005 + 1e-9),
             qPrintable(QStringLiteral("%1 %2 %3")
                            .arg(reply->measuredPoint->x)
                            .arg(reply->measuredPoint->y)
                            .arg(reply->measuredPoint->z)));
    // The position replies that follow show where the stage is.
    QCOMPARE(controller.handle("BR00", 2)->text.mid(2, 7),
             StageController::countField(controller.stage().position().x));
}

void TestStageSimParts::autoMeasureOnceAfterEachArrival() {
    StageController controller(SimulatedStage({0, 0, 0}, SimulatedStage::Motion::Still));
    // One measured point is taken 300 ms after each arrival.
    controller.setAutoMeasureMs(300);
    QByteArray statuses;
    const auto poll = [&](qint64 ms) {
        statuses.append(controller.handle("BR00", ms)->text.at(23));
    };
    poll(0);
    QVERIFY(controller.handle("BS 000010 000000 00000000", 0)); // 10 mm: arrives at 1000 ms
    for (const qint64 ms : {500, 1200, 1299, 1300, 1400, 2000})
        poll(ms);
    // Polls at 0, 500, 1200 and 1299 ms give 0. The poll at 1300 ms, 300 ms after arrival, gives
    // 1, and 1400 and 2000 ms give 0 again.
    QCOMPARE(statuses, QByteArray("0000100"));
    // A go-to to where the stage already is counts as arrived at once.
    QVERIFY(controller.handle("BS 000010 000000 00000000", 2100));
    for (const qint64 ms : {2200, 2400, 2500})
        poll(ms);
    // From 2100 ms the point is due at 2400 ms, so 2200 gives 0, 2400 gives 1 and 2500 gives 0.
    QCOMPARE(statuses.right(3), QByteArray("010"));
}

void TestStageSimParts::partOptions() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plate.part"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(PlateText);
    file.close();
    const QString program = QStringLiteral("stagesim");
    // The first argument stands for the program name, and these four options are accepted
    // together.
    QVERIFY(parseSimulatorOptions({program, QStringLiteral("--part"), path,
                                   QStringLiteral("--part-pose"), QStringLiteral("3,12,-7"),
                                   QStringLiteral("--part-noise"), QStringLiteral("1"),
                                   QStringLiteral("--auto-measure"), QStringLiteral("400")})
                .error.isEmpty());
    // A pose without a part is rejected.
    QCOMPARE(
        parseSimulatorOptions({program, QStringLiteral("--part-pose"), QStringLiteral("3,1,2")})
            .error,
        QStringLiteral("--part-pose needs --part"));
    // A pose needs degrees and an X and Y offset, with Z optional, as the message states.
    QCOMPARE(parseSimulatorOptions({program, QStringLiteral("--part"), path,
                                    QStringLiteral("--part-pose"), QStringLiteral("3")})
                 .error,
             QStringLiteral("--part-pose needs degrees and an offset in mm: DEG,DX,DY[,DZ]"));
    // An unreadable part file is reported with an error starting with this text.
    QVERIFY(parseSimulatorOptions({program, QStringLiteral("--part"), dir.filePath("none")})
                .error.startsWith(QStringLiteral("cannot read the part file ")));
}

QTEST_GUILESS_MAIN(TestStageSimParts)
#include "tst_stagesim_parts.moc"
