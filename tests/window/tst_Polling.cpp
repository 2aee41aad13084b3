// The polling loop and the motion commands of the main window, on a fake
// serial port: what goes out, what a reply changes, and when polling stops.

#include "WindowFixture.h"

#include "microstage/stage/StageProtocol.h"

#include <QFrame>
#include <QLocale>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

namespace {

// B, R, X, Y, Z counts (micrometres, seven characters each) and a status.
QByteArray positionReply(const char* x, const char* y, const char* z, char status = '0') {
    // Builds "BR", the three seven-character fields as given, then the status character. For
    // example positionReply(" 012345", "-002500", " 000800") gives "BR 012345-002500 000800"
    // followed by '0', and the fixture's reply() adds the carriage return.
    return QByteArray("BR") + x + y + z + status;
}

// Colours compared exactly against palettes. Before the first position is decoded, the on-line
// button's text is Navy, and after a decoded reply it is Red. The logo background is Green in
// calibrated mode and Red while raw values are shown.
const QColor Navy(0x00, 0x00, 0x80);
const QColor Red(0xFF, 0x00, 0x00);
const QColor Green(0x00, 0x80, 0x00);

} // namespace

// Every slot gets a fresh window from init() and loses it in cleanup(), so the pending command,
// button states and timers never carry from one slot to the next.
class TestPolling : public QObject {
    Q_OBJECT
private:
    // One fixture serves all slots; each start() gives the slot its own numbered working folder
    // and clears the scripted prompts and recorded sounds.
    WindowFixture f_;

    TTavlinForm& form() { return *f_.form; }
    // Turns a dot-decimal expectation into the system locale's form. Where the decimal point is a
    // comma, "-12.345" becomes "-12,345", which matches how the readouts are shown.
    QString local(const char* text) const {
        return QString::fromLatin1(text).replace(u'.', QLocale::system().decimalPoint());
    }
    // The X, Y and Z readouts in that order, as their labels show them.
    QStringList readouts() { return {f_.text("stReadX"), f_.text("stReadY"), f_.text("stReadZ")}; }
    QColor onLineColour() { return f_.button("sbOnLine")->palette().color(QPalette::ButtonText); }
    QColor logoColour() { return f_.find<QFrame>("pnLogo")->palette().color(QPalette::Window); }

    // On line, with the first poll answered: the next cycle is armed.
    void goOnLine() {
        // The click must open the port and send the poll at once, before any reply; value(0)
        // yields an empty string instead of failing on an index when nothing went out.
        QVERIFY(f_.click("sbOnLine"));
        QCOMPARE(f_.sent().value(0), QStringLiteral("BR00"));
        // Answering the first poll is what arms the delay timer, so every test that calls this
        // starts with the next cycle already pending.
        f_.reply(positionReply(" 000000", " 000000", " 000000"));
        QVERIFY(f_.find<QTimer>("tCommsDelay")->isActive());
    }
    // Lets the poll delay run out and checks what went out.
    void nextCycleSends(const QString& command) {
        // QTRY_COMPARE keeps the event loop running until the shortened delay fires and exactly
        // one more frame has gone out; only then is that frame compared with the expected command.
        const qsizetype before = f_.sent().size();
        QTRY_COMPARE(f_.sent().size(), before + 1);
        QCOMPARE(f_.sent().last(), command);
    }

private Q_SLOTS:
    void init() {
        WindowFixture::removeSetup();
        f_.start();
        // With a 1 ms interval the cycles run quickly, and the tests wait for them with QTRY
        // rather than for a fixed time.
        f_.find<QTimer>("tCommsDelay")->setInterval(1); // the 150 ms delay, shortened
        // The right password unlocks the maintenance column, and with it the axis lock and
        // raw-value buttons that several slots click.
        f_.find<QLineEdit>("edPassword")
            ->setText(QStringLiteral("Gimbal 73")); // the axis and raw buttons
    }
    void cleanup() { f_.form.reset(); }

    void goingOnLineSendsPollFirst() {
        // Off line, Zero only queues BZ00 and plays hello.wav. Going on line still sends the poll
        // first, and BZ00 goes out on the following cycle.
        QVERIFY(f_.click("btnZero"));
        QCOMPARE(f_.sounds.played(), QStringList{"hello.wav"});
        QVERIFY(f_.click("sbOnLine"));
        QVERIFY(drive::control<TPortManagerRS232>(form(), "USB")->PortOpen());
        QCOMPARE(f_.sent(), QStringList{"BR00"});
        QCOMPARE(f_.session().PendingCommand(), QStringLiteral("BZ00"));
        f_.reply(positionReply(" 000000", " 000000", " 000000"));
        nextCycleSends("BZ00");
        // Acknowledged in measure mode: a beep, then polling again.
        f_.reply("BZ");
        // Once BZ is acknowledged, the pending command falls back to the poll and exactly one beep
        // is counted.
        QCOMPARE(f_.session().PendingCommand(), QStringLiteral("BR00"));
        QCOMPARE(f_.sounds.beepCount(), 1);
        nextCycleSends("BR00");
    }

    void replyShowsPositionAndBlinks() {
        goOnLine();
        QCOMPARE(onLineColour(), Navy);
        QCOMPARE(logoColour(), Green);
        nextCycleSends("BR00");
        // The decoded value is the count flipped in sign and divided by 1000. " 012345" reads
        // -12.345, "-002500" reads 2.500 and " 000800" reads -0.800. Status '0' plays no sound and
        // records no point.
        f_.reply(positionReply(" 012345", "-002500", " 000800"));
        QCOMPARE(readouts(), (QStringList{local("-12.345"), local("2.500"), local("-0.800")}));
        QCOMPARE(onLineColour(), Red);
        QVERIFY(f_.sounds.played().isEmpty());
        QCOMPARE(f_.project().PointCounter(), 0);
    }

    // Negating a zero count must still show "0.000" on each axis, with no minus sign.
    void negativeZeroIsShownWithoutSign() {
        goOnLine();
        nextCycleSends("BR00");
        f_.reply(positionReply(" 000000", " 000000", " 000000"));
        QCOMPARE(readouts(), (QStringList{local("0.000"), local("0.000"), local("0.000")}));
    }

    void rawAndCalibratedReadings() {
        // The order is alpha X, Y, Z and then theta X, Y, Z, so only theta Z is 2 here. In
        // calibrated mode it changes X (-10000 → 9.302) and Y (-20000 → 19.988) and leaves Z at
        // 5.000.
        f_.project().SetCalibration({1, 1, 1, 0, 0, 2});
        goOnLine();
        nextCycleSends("BR00");
        f_.reply(positionReply("-010000", "-020000", "-005000"));
        QCOMPARE(readouts(), (QStringList{local("9.302"), local("19.988"), local("5.000")}));

        // Raw mode shows the counts with only the sign flip: 10.000, 20.000 and 5.000.
        QVERIFY(f_.click("sbUseRawValues"));
        nextCycleSends("BR00");
        f_.reply(positionReply("-010000", "-020000", "-005000"));
        QCOMPARE(readouts(), (QStringList{local("10.000"), local("20.000"), local("5.000")}));
        QCOMPARE(logoColour(), Red);

        QVERIFY(f_.click("sbCalibrated"));
        nextCycleSends("BR00");
        // A bare "BR" reply only completes the exchange; the logo has already turned green from
        // the Calibrated button.
        f_.reply("BR");
        QCOMPARE(logoColour(), Green);
    }

    void statusCharacters() {
        goOnLine();
        nextCycleSends("BR00");
        // Status '3' plays chimes.wav and still decodes the positions.
        f_.reply(positionReply(" 001000", " 002000", " 003000", '3'));
        QCOMPARE(f_.sounds.played(), QStringList{"chimes.wav"});
        QCOMPARE(readouts(), (QStringList{local("-1.000"), local("-2.000"), local("-3.000")}));

        // A measured point with no project name: the name comes first.
        f_.find<QLineEdit>("edProjectName")->setText("   ");
        nextCycleSends("BR00");
        // Status '1' records a point. With the name blank, the window fills in a name before
        // recording, and the counter reaches 1.
        f_.reply(positionReply(" 001000", " 002000", " 003000", '1'));
        QVERIFY(!f_.find<QLineEdit>("edProjectName")->text().trimmed().isEmpty());
        QCOMPARE(f_.project().PointCounter(), 1);
        QVERIFY(f_.project().HasRecordedPoints());
    }

    void measureUpFreezesPositions() {
        goOnLine();
        // Measure is down at start, so this click raises it, and that enables Go To Position.
        QVERIFY(f_.click("sbMeasure"));
        QVERIFY(f_.button("btnGoToPosition")->isEnabled());
        nextCycleSends("BR00");
        // While Measure is up, a status '1' reply neither updates the readouts nor records a
        // point, yet the blink and the poll cycle go on.
        f_.reply(positionReply(" 001000", " 002000", " 003000", '1'));
        QCOMPARE(readouts(), (QStringList{local("0.000"), local("0.000"), local("0.000")}));
        QCOMPARE(f_.project().PointCounter(), 0);
        QCOMPARE(onLineColour(), Red); // the blink goes on
        QVERIFY(f_.find<QTimer>("tCommsDelay")->isActive());

        // An axis restriction decodes again, and records, once the
        // controller has acknowledged it and polling goes on.
        QVERIFY(f_.click("sbLockX"));
        // The queued lock command takes the place of the poll for one cycle.
        nextCycleSends("BJ00");
        f_.reply("BJ");
        nextCycleSends("BR00");
        f_.reply(positionReply(" 001000", " 002000", " 003000", '1'));
        QCOMPARE(readouts().value(0), local("-1.000"));
        QCOMPARE(f_.project().PointCounter(), 1);
    }

    void stragglerAfterReleasingOnLine() {
        goOnLine();
        // Releasing On Line closes the port but leaves the armed delay timer running.
        QVERIFY(f_.click("sbOnLine")); // released while the delay runs
        QVERIFY(!drive::control<TPortManagerRS232>(form(), "USB")->PortOpen());
        nextCycleSends("BR00"); // the timer still fires once and reopens the port
        QVERIFY(drive::control<TPortManagerRS232>(form(), "USB")->PortOpen());
        // The straggling reply still decodes. After it the timer stays stopped, so across the 20
        // ms wait only the first poll and the straggler (two frames) were ever sent.
        f_.reply(positionReply(" 001000", " 000000", " 000000"));
        QCOMPARE(readouts().value(0), local("-1.000"));
        QVERIFY(!f_.find<QTimer>("tCommsDelay")->isActive());
        QTest::qWait(20);
        QCOMPARE(f_.sent().size(), 2);
    }

    void nothingAfterConfirmedClose() {
        goOnLine();
        // The close happens while a poll is in flight.
        nextCycleSends("BR00"); // an exchange is in flight
        form().show();
        // With no recorded points, closing asks a single question, and this scripted yes answers
        // it.
        f_.prompts.pushYesNo(true);
        QVERIFY(form().close());
        QVERIFY(!f_.isDown("sbOnLine"));
        const QColor blink = onLineColour();
        // A reply arriving after the accepted close changes neither the readout nor the blink
        // colour, and it does not rearm the timer.
        f_.reply(positionReply(" 001000", " 000000", " 000000"));
        QCOMPARE(readouts().value(0), local("0.000"));
        QCOMPARE(onLineColour(), blink);
        QVERIFY(!f_.find<QTimer>("tCommsDelay")->isActive());
    }

    void openFailures() {
        // Going on line: the error box, the button stays down, nothing sent.
        f_.port->SetOpenFailure(QStringLiteral("COM99 does not exist"));
        QVERIFY(f_.click("sbOnLine"));
        QCOMPARE(f_.prompts.errors().size(), 1);
        QVERIFY(f_.prompts.errors()[0].contains("COM99 does not exist"));
        QVERIFY(f_.isDown("sbOnLine"));
        QVERIFY(f_.sent().isEmpty());

        // At the poll delay: chimes, and polling stalls.
        QVERIFY(f_.click("sbOnLine"));
        f_.port->SetOpenFailure(std::nullopt);
        QVERIFY(f_.click("sbOnLine"));
        f_.reply("BR");
        // The port is marked closed and every later open fails. When the delay fires, the reopen
        // fails, Chimes.wav plays (compared exactly, case included), the timer is not rearmed and
        // no second error box appears.
        drive::control<TPortManagerRS232>(form(), "USB")->SetPortOpen(false);
        f_.port->SetOpenFailure(QStringLiteral("gone"));
        QTRY_COMPARE(f_.sounds.played(), QStringList{"Chimes.wav"});
        QVERIFY(!f_.find<QTimer>("tCommsDelay")->isActive());
        QCOMPARE(f_.prompts.errors().size(), 1);
    }

    // Replies that are empty, truncated, overflowing, oversized or random, each answering an
    // ordinary poll.
    void anyReplyIsHandled_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one character") << QByteArray("B");
        QTest::newRow("letter only") << QByteArray("BR");
        QTest::newRow("short fields") << QByteArray("BR-12 +");
        QTest::newRow("overflowing count") << QByteArray("BR+9e99  000000 0000001");
        QTest::newRow("long") << QByteArray("BR 000001 000002 0000031") + QByteArray(5000, 'x');
        // The noise bytes range over 1 to 255 with every carriage return turned into 'r', so the
        // whole row reaches the window as one line.
        QByteArray noise(300, Qt::Uninitialized);
        for (char& c : noise)
            c = char(QRandomGenerator::global()->bounded(1, 256) == '\r'
                         ? 'r'
                         : QRandomGenerator::global()->bounded(1, 256));
        noise.replace('\r', 'r');
        QTest::newRow("noise") << QByteArray("BR") + noise;
    }
    void anyReplyIsHandled() {
        QFETCH(QByteArray, reply);
        // Large angles make every decoded value pass through the calibration.
        f_.project().SetCalibration({1, 1, 1, 90, 90, 45});
        goOnLine();
        nextCycleSends("BR00");
        f_.reply(reply);
        // No readout may show nan, inf or "-0.000" in the locale's form.
        for (const QString& text : readouts()) {
            QVERIFY2(!text.contains("nan", Qt::CaseInsensitive), qPrintable(text));
            QVERIFY2(!text.contains("inf", Qt::CaseInsensitive), qPrintable(text));
            QVERIFY(!text.startsWith("-0") || text != local("-0.000"));
        }
        // Whatever the reply, polling continues.
        QVERIFY(f_.find<QTimer>("tCommsDelay")->isActive());
    }

    void joystickCommands() {
        // Fine is down at start: clicking it leaves both up, still fine.
        QVERIFY(f_.click("sbFine"));
        QVERIFY(!f_.isDown("sbFine") && !f_.isDown("sbCoarse"));
        QCOMPARE(f_.session().PendingCommand(), QStringLiteral("BU50"));
        // Coarse gives BU10; releasing Coarse gives BU50 again.
        QVERIFY(f_.click("sbCoarse"));
        QCOMPARE(f_.session().PendingCommand(), QStringLiteral("BU10"));
        QVERIFY(f_.click("sbCoarse"));
        QCOMPARE(f_.session().PendingCommand(), QStringLiteral("BU50"));
        QVERIFY(f_.sent().isEmpty()); // the buttons never talk to the port
    }

    void axisCommands() {
        // Lock X queues BJ00. Lock Y then releases X through the group and queues BK00.
        QVERIFY(f_.click("sbLockX"));
        QCOMPARE(f_.session().PendingCommand(), QStringLiteral("BJ00"));
        QVERIFY(f_.click("sbLockY"));
        QVERIFY(!f_.isDown("sbLockX"));
        QCOMPARE(f_.session().PendingCommand(), QStringLiteral("BK00"));

        goOnLine(); // the first poll's "R" answer changes nothing
        // After the first poll is answered, the next cycle sends the queued BK00.
        nextCycleSends("BK00");
        // A BJ acknowledgement does not match BK, so BK00 stays pending.
        f_.reply("BJ"); // late: X only is up
        QCOMPARE(f_.session().PendingCommand(), QStringLiteral("BK00"));

        // Clicking Y again releases it, which queues BM00 with no axis locked. Its acknowledgement
        // returns to the poll with no beep.
        QVERIFY(f_.click("sbLockY"));
        QCOMPARE(f_.session().PendingCommand(), QStringLiteral("BM00"));
        nextCycleSends("BM00");
        f_.reply("BM");
        QCOMPARE(f_.session().PendingCommand(), QStringLiteral("BR00"));
        QCOMPARE(f_.sounds.beepCount(), 0);
    }

    void zeroWithMeasureUpRepeats() {
        // Raising Measure before Zero keeps BZ00 pending after each acknowledgement, so it goes
        // out on every cycle.
        QVERIFY(f_.click("sbMeasure"));
        QVERIFY(f_.click("btnZero"));
        goOnLine();
        for (int cycle = 0; cycle < 2; ++cycle) {
            nextCycleSends("BZ00");
            f_.reply("BZ");
        }
        // With Measure down again, the next acknowledgement returns to BR00 with a single beep.
        QVERIFY(f_.click("sbMeasure"));
        nextCycleSends("BZ00");
        f_.reply("BZ");
        QCOMPARE(f_.session().PendingCommand(), QStringLiteral("BR00"));
        QCOMPARE(f_.sounds.beepCount(), 1);
    }

    // The buttons set the session's mode, through their groups too, and show
    // the mode the session is given.
    void modeButtonsAndSessionAgree() {
        // Held as a reference and read again after the clicks below. At start, Measure and
        // Calibrated are on, while On Line and Coarse are off.
        const TStageMode& mode = f_.session().Mode();
        QVERIFY(mode.measure && !mode.onLine && !mode.coarse && mode.calibrated);
        QVERIFY(f_.click("sbLockX"));
        QVERIFY(f_.click("sbLockY")); // the group releases X only
        QVERIFY(!mode.lockX && mode.lockY && !mode.lockZ);
        QVERIFY(f_.isDown("sbLockY"));
        QVERIFY(f_.click("sbUseRawValues"));
        QVERIFY(!mode.calibrated);
        QVERIFY(f_.click("sbCoarse"));
        QVERIFY(mode.coarse);

        // A changed copy is handed to SetMode. The buttons then follow it: Measure goes up, and
        // Lock Z goes down while Lock Y is released.
        TStageMode changed = mode;
        changed.measure = false;
        changed.lockZ = true;
        f_.session().SetMode(changed);
        QVERIFY(!f_.isDown("sbMeasure"));
        QVERIFY(f_.isDown("sbLockZ") && !f_.isDown("sbLockY"));
        QCOMPARE(f_.session().Mode(), (TStageMode{false, false, false, false, true, false, true}));
    }

    // Targets are the texts of the Go To labels, and command is the pending command expected after
    // the click.
    void goToPosition_data() {
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<QString>("command");
        QTest::newRow("zeros") << QStringList{"0.000", "0.000", "0.000"}
                               << "BS 000000 000000 00000000";
        QTest::newRow("signed") << QStringList{"12.345", "-3.210", " 0.500"}
                                << "BS 000012-000003 00000000";
        // A target that does not parse (letters, empty text, or a comma as decimal point) leaves
        // the poll pending and raises no prompt.
        QTest::newRow("not a number") << QStringList{"1.0", "abc", "0"} << "BR00";
        QTest::newRow("empty") << QStringList{"1.0", "2.0", ""} << "BR00";
        QTest::newRow("comma") << QStringList{"1,5", "2.0", "3"} << "BR00";
    }
    void goToPosition() {
        QFETCH(QStringList, targets);
        QFETCH(QString, command);
        // Raises Measure so that Go To Position is enabled.
        QVERIFY(f_.click("sbMeasure"));
        f_.find<QLabel>("stGoToX")->setText(targets[0]);
        f_.find<QLabel>("stGoToY")->setText(targets[1]);
        f_.find<QLabel>("stGoToZ")->setText(targets[2]);
        QVERIFY(f_.click("btnGoToPosition"));
        QCOMPARE(f_.session().PendingCommand(), command);
        QVERIFY(f_.prompts.calls().isEmpty());
    }
};

QTEST_MAIN(TestPolling)
#include "tst_Polling.moc"
