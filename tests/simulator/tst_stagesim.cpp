// The simulator as clients meet it: a serial port opened by its COM link.

#include "platform/ComPorts.h"
#include "platform/SetupDirectory.h"
#include "tools/stagesim/TStageSimProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// What came back for one command.
struct Answer {
    // All bytes received for the command, line end included, plus the one optional follow-up read.
    QByteArray bytes;
    int reads = 0;        // how many pieces the client saw
    qint64 elapsedMs = 0; // from sending the command to the line end
};

// After a warning, the port is returned even when open fails, so each caller checks isOpen itself.
std::unique_ptr<QSerialPort> openPort(const TStageSimProcess& sim) {
    auto port = std::make_unique<QSerialPort>();
    // Through the resolver, as the measuring program and the port locator do.
    port->setPortName(platform::comPortDevice(sim.portNumber()));
    // positionReplyAtTheLinesSpeed times the reply against this 19200 baud rate.
    port->setBaudRate(19200);
    if (!port->open(QIODevice::ReadWrite))
        qWarning() << "cannot open" << port->portName() << port->errorString();
    return port;
}

// Sends `command` and a carriage return and reads up to the line end (and a
// line feed right behind it), or until nothing came for `silenceMs`.
Answer exchange(QSerialPort& port, const QByteArray& command, int silenceMs = 1000) {
    // Returns whatever was read, even when nothing came. Empty bytes with reads 0 is how the tests
    // see a dropped or withheld reply.
    Answer answer;
    QElapsedTimer clock;
    clock.start();
    // The command goes out with a carriage return appended and no line feed.
    port.write(command + '\r');
    port.waitForBytesWritten(1000);
    // The loop ends once a carriage return has arrived anywhere in the bytes, or when silenceMs
    // pass with no data. Each readAll counts as one read, so a reply that arrives in pieces shows
    // reads above one.
    while (!answer.bytes.contains('\r') && port.waitForReadyRead(silenceMs)) {
        answer.bytes += port.readAll();
        ++answer.reads;
    }
    // The time is taken before the line-feed wait below, so those extra 50 ms never enter
    // elapsedMs.
    answer.elapsedMs = clock.elapsed();
    // Only a reply ending in a bare carriage return gets another short read, which picks up the
    // line feed in "--crlf" mode.
    if (answer.bytes.endsWith('\r') && port.waitForReadyRead(50))
        answer.bytes += port.readAll();
    return answer;
}

// Matches a poll reply with status 0 and a CR only: "BR", three fields of a blank or minus and six
// digits, a "0", then "\r". That is 25 characters, such as "BR-012345 002500-0008000\r".
const QRegularExpression PositionReply(QStringLiteral("^BR[ -]\\d{6}[ -]\\d{6}[ -]\\d{6}0\\r$"));

} // namespace

class TestStageSim : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void positionReplyAtTheLinesSpeed();
    void replies_data();
    void replies();
    void splitRepliesArriveInPieces();
    void faultsAreLogged();
    void operatorAndScriptSetTheStatus();
    void goToTravelsThere();
    void clientMayCloseAndReopen();
    void link_data();
    void link();
    void commandLine_data();
    void commandLine();
};

// The simulator is started without "--no-pacing", so its bytes are paced at the line's speed. The
// 12 ms bound leaves about 1 ms of slack under the computed time.
void TestStageSim::positionReplyAtTheLinesSpeed() {
    TStageSimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    // The simulator's link is a symbolic link whose target is its device path.
    QCOMPARE(QFileInfo(sim.linkPath()).symLinkTarget(), sim.devicePath());
    const auto port = openPort(sim);
    QVERIFY(port->isOpen());

    const Answer answer = exchange(*port, "BR00");
    QVERIFY2(PositionReply.match(QString::fromLatin1(answer.bytes)).hasMatch(),
             answer.bytes.constData());
    // 25 characters of ten bit times at 19200 baud take 13 ms.
    QVERIFY2(answer.elapsedMs >= 12, qPrintable(QString::number(answer.elapsedMs)));
}

// Each row starts a simulator with its options plus "--no-pacing", sends the commands in order and
// compares only the last reply.
void TestStageSim::replies_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QList<QByteArray>>("commands"); // "WAIT": a second without polls
    QTest::addColumn<QByteArray>("lastReply");       // empty: no reply expected

    // With the stage still at 12.345, -2.5, 0.8 mm, every poll reads "BR-012345 002500-0008000".
    // Each count is the position in micrometres with its sign reversed, followed by status 0.
    const QStringList still{"--still", "--position", "12.345,-2.5,0.8"};
    using Commands = QList<QByteArray>;
    QTest::newRow("position") << still << Commands{"BR00"}
                              << QByteArray("BR-012345 002500-0008000\r");
    QTest::newRow("identify") << still << Commands{"BI"} << QByteArray("BIR stagesim 1.0\r");
    // The BJ acknowledgement carries the same position fields as a poll reply, under its own
    // letters.
    QTest::newRow("X only acknowledged")
        << still << Commands{"BJ00"} << QByteArray("BJ-012345 002500-0008000\r");
    QTest::newRow("coarse acknowledged")
        << still << Commands{"BU10"} << QByteArray("BU-012345 002500-0008000\r");
    // After BZ00, the same still position reads as all zeros on the next poll.
    QTest::newRow("zero") << still << Commands{"BZ00", "BR00"}
                          << QByteArray("BR 000000 000000 0000000\r");
    QTest::newRow("CR LF") << still + QStringList{"--crlf"} << Commands{"BR00"}
                           << QByteArray("BR-012345 002500-0008000\r\n");
    // With "--measure-every 2", the second poll carries status 1.
    QTest::newRow("measured every second poll")
        << still + QStringList{"--measure-every", "2"} << Commands{"BR00", "BR00"}
        << QByteArray("BR-012345 002500-0008001\r");
    // A 300 ms delay is still inside exchange's 1000 ms silence, so the reply is read in full.
    QTest::newRow("late reply") << still + QStringList{"--delay", "300"} << Commands{"BR00"}
                                << QByteArray("BR-012345 002500-0008000\r");
    // The second reply never comes.
    QTest::newRow("second reply dropped")
        << still + QStringList{"--drop-every", "2"} << Commands{"BR00", "BR00"} << QByteArray();
    // Only every third reply is dropped, so the fourth, to BI, arrives. answer is overwritten by
    // each exchange, so the dropped third does not reach the comparison.
    QTest::newRow("third reply dropped, fourth sent")
        << still + QStringList{"--drop-every", "3"} << Commands{"BR00", "BR00", "BR00", "BI"}
        << QByteArray("BIR stagesim 1.0\r");
    // After one reply the simulator answers nothing, so the second BI reads empty.
    QTest::newRow("silent after one")
        << still + QStringList{"--silent-after", "1"} << Commands{"BI", "BI"} << QByteArray();
    QTest::newRow("unknown command") << still << Commands{"XY12"} << QByteArray();
    // Ticks at 400, 800, 1200 ms: the points of two ticks without polls do not pile up.
    QTest::newRow("measured on a timer")
        << still + QStringList{"--measure-interval", "400"} << Commands{"WAIT", "BR00"}
        << QByteArray("BR-012345 002500-0008001\r");
    // The timer's point is reported to one poll only; the poll after it reads status 0 again.
    QTest::newRow("measured on a timer, once")
        << still + QStringList{"--measure-interval", "400"} << Commands{"WAIT", "BR00", "BR00"}
        << QByteArray("BR-012345 002500-0008000\r");
}

void TestStageSim::replies() {
    QFETCH(QStringList, options);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QByteArray, lastReply);
    TStageSimProcess sim;
    // Every row's simulator runs with "--no-pacing" added to the row's options.
    QVERIFY2(sim.start(options + QStringList{"--no-pacing"}), qPrintable(sim.errorString()));
    const auto port = openPort(sim);
    QVERIFY(port->isOpen());
    // answer holds the last exchange; a WAIT leaves it unchanged.
    Answer answer;
    // When no last reply is expected, every exchange in the row waits only 300 ms of silence
    // instead of 1000, not just the last one.
    for (const QByteArray& command : commands) {
        if (command == "WAIT")
            QTest::qWait(1000);
        else
            answer = exchange(*port, command, lastReply.isEmpty() ? 300 : 1000);
    }
    QCOMPARE(answer.bytes, lastReply);
}

// The reply is split into three pieces 40 ms apart, so its two gaps take about 80 ms, checked
// against 75. At least two reads show that the pieces arrived separately.
void TestStageSim::splitRepliesArriveInPieces() {
    TStageSimProcess sim;
    QVERIFY2(sim.start({"--no-pacing", "--still", "--split", "3", "--split-gap", "40"}),
             qPrintable(sim.errorString()));
    const auto port = openPort(sim);
    const Answer answer = exchange(*port, "BR00");
    QCOMPARE(answer.bytes, QByteArray("BR 000000 000000 0000000\r"));
    QVERIFY2(answer.reads >= 2, qPrintable(QString::number(answer.reads)));
    QVERIFY2(answer.elapsedMs >= 75, qPrintable(QString::number(answer.elapsedMs)));
    // The log is read only after stop, and the split reply is still logged as delivered "whole".
    QVERIFY(sim.stop());
    QCOMPARE(sim.logLines().value(0).section(QLatin1Char('\t'), 3, 3), QStringLiteral("whole"));
}

// The log tells a later check which measured points reached the client intact.
void TestStageSim::faultsAreLogged() {
    TStageSimProcess sim;
    // With measure-every 1, each poll carries status 1. drop-every 3 and garble-every 2 give
    // whole, garbled, dropped, garbled for polls one to four.
    QVERIFY2(sim.start({"--no-pacing", "--still", "--position", "1,2,3", "--measure-every", "1",
                        "--drop-every", "3", "--garble-every", "2", "--crlf"}),
             qPrintable(sim.errorString()));
    const auto port = openPort(sim);
    QList<QByteArray> received;
    for (int i = 0; i < 4; ++i)
        received.append(exchange(*port, "BR00", 300).bytes);
    QVERIFY(sim.stop());

    const QStringList log = sim.logLines();
    // Each command gets one tab-separated log line: its number, the command, the escaped bytes
    // sent, the delivery and the stage position with three decimals.
    QCOMPARE(log.size(), 4);
    const QStringList deliveries{"whole", "garbled", "dropped", "garbled"};
    for (int i = 0; i < 4; ++i) {
        const QStringList columns = log[i].split(QLatin1Char('\t'));
        QCOMPARE(columns.size(), 5);
        QCOMPARE(columns[0], QString::number(i + 1));
        QCOMPARE(columns[1], QStringLiteral("BR00"));
        QCOMPARE(columns[3], deliveries[i]);
        QCOMPARE(columns[4], QStringLiteral("1.000,2.000,3.000"));
        // A dropped reply has no bytes to compare, so only the others are checked against what the
        // port received.
        if (deliveries[i] != QLatin1String("dropped"))
            QCOMPARE(TStageSimProcess::unescapeLogText(columns[2]), received[i]);
    }
    // Position 1, 2, 3 mm gives the fields "-001000-002000-003000", status 1 and CR LF.
    QCOMPARE(received[0], QByteArray("BR-001000-002000-0030001\r\n"));
    QVERIFY(received[2].isEmpty());
    // The garbled reply keeps the length but differs from the whole one.
    QVERIFY(received[1] != received[0] && received[1].size() == received[0].size());
}

void TestStageSim::operatorAndScriptSetTheStatus() {
    QTemporaryDir dir;
    QFile script(dir.filePath(QStringLiteral("demo.txt")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script records a measured point at the start, waits for one reply, then moves to 5, 6, 7
    // and asks for status 4. The first poll therefore reads zeros with status 1, and the second
    // shows the new place with status 4.
    script.write("# first a measured point, then status 4 at another place\n"
                 "measure\nwait-replies 1\nposition 5 6 7\nstatus 4\n");
    script.close();

    TStageSimProcess sim;
    QVERIFY2(sim.start({"--no-pacing", "--still", "--script", script.fileName()}),
             qPrintable(sim.errorString()));
    const auto port = openPort(sim);
    QCOMPARE(exchange(*port, "BR00").bytes, QByteArray("BR 000000 000000 0000001\r"));
    QCOMPARE(exchange(*port, "BR00").bytes, QByteArray("BR-005000-006000-0070004\r"));

    // Typed at the terminal; the confirmation shows it has been taken.
    sim.sendConsoleLine(QStringLiteral("6"));
    sim.sendConsoleLine(QStringLiteral("m"));
    // Waiting for the confirmation in standard error ensures both typed lines were taken before
    // polling. The polls then answer them in order: status 6, then 1, then back to 0.
    QTRY_VERIFY(sim.standardError().contains(QLatin1String("measured point")));
    QCOMPARE(exchange(*port, "BR00").bytes, QByteArray("BR-005000-006000-0070006\r"));
    QCOMPARE(exchange(*port, "BR00").bytes, QByteArray("BR-005000-006000-0070001\r"));
    QCOMPARE(exchange(*port, "BR00").bytes, QByteArray("BR-005000-006000-0070000\r"));

    // "s" turns the simulator silent, after which a poll gets no reply within 300 ms.
    sim.sendConsoleLine(QStringLiteral("s"));
    QTRY_VERIFY(sim.standardError().contains(QLatin1String("silent")));
    QCOMPARE(exchange(*port, "BR00", 300).bytes, QByteArray());
}

void TestStageSim::goToTravelsThere() {
    TStageSimProcess sim;
    // Without "--still" the stage moves on its own, so the later check that it stays put is not
    // trivially true.
    QVERIFY2(sim.start({"--no-pacing", "--position", "0.5,-0.5,0.2"}),
             qPrintable(sim.errorString()));
    const auto port = openPort(sim);
    // The go-to names X 1 mm and Y -1 mm; only the acknowledgement's "BS" prefix is checked.
    QVERIFY(exchange(*port, "BS 000001-000001 00000000").bytes.startsWith("BS"));
    QByteArray reply;
    // Polls repeat for up to 3 s until the reply reads X 1 mm and Y -1 mm ("-001000" and "
    // 001000") with Z 0.
    QTRY_VERIFY_WITH_TIMEOUT(
        (reply = exchange(*port, "BR00").bytes) == "BR-001000 001000 0000000\r", 3000);
    // It stays at the target instead of wandering off again.
    QTest::qWait(200);
    QCOMPARE(exchange(*port, "BR00").bytes, reply);
}

// A client that closes the port and opens it again finds the device still
// answering, and a second opener is refused while the first has it.
void TestStageSim::clientMayCloseAndReopen() {
    TStageSimProcess sim;
    QVERIFY2(sim.start({"--no-pacing"}), qPrintable(sim.errorString()));
    // Each round's port is destroyed at the end of the round, so the second round opens after the
    // first has closed.
    for (int round = 0; round < 2; ++round) {
        const auto port = openPort(sim);
        QVERIFY(port->isOpen());
        QVERIFY(PositionReply.match(QString::fromLatin1(exchange(*port, "BR00").bytes)).hasMatch());
        QSerialPort second;
        // The second opener goes to the device path directly and must be refused while the first
        // holds the port.
        second.setPortName(sim.devicePath());
        QVERIFY(!second.open(QIODevice::ReadWrite));
    }
}

// Each row leaves "COM7" in the link directory as given, starts the simulator on port 7 and states
// whether it may take the link.
void TestStageSim::link_data() {
    QTest::addColumn<QString>("existingTarget"); // what ports/COM7 points to before
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("starts");
    QTest::newRow("no link") << QString() << false << true;
    QTest::newRow("dangling link") << "/nonexistent/device" << false << true;
    // A link to "/dev/pts/ptmx" is replaced without "--force", just like a missing or dangling
    // one.
    QTest::newRow("an old pseudo-terminal") << "/dev/pts/ptmx" << false << true;
    // A link to "/dev/null" is refused unless "--force" is given.
    QTest::newRow("an operator's device") << "/dev/null" << false << false;
    QTest::newRow("an operator's device, forced") << "/dev/null" << true << true;
}

void TestStageSim::link() {
    QFETCH(QString, existingTarget);
    QFETCH(bool, force);
    QFETCH(bool, starts);
    const QString link = platform::portLinkDirectory() + QStringLiteral("/COM7");
    // Any COM7 link left from before is removed first, so each row starts from its own state.
    QFile::remove(link);
    if (!existingTarget.isEmpty()) {
        QDir().mkpath(platform::portLinkDirectory());
        QVERIFY(QFile::link(existingTarget, link));
    }

    TStageSimProcess sim;
    QStringList options{"--no-pacing", "--port", "7"};
    if (force)
        options << QStringLiteral("--force");
    // start returns false when it refuses the link.
    QCOMPARE(sim.start(options), starts);
    if (!starts) {
        // On refusal the error must point at "--force" and the existing link must be left
        // untouched; the test then removes it itself.
        QVERIFY2(sim.errorString().contains(QLatin1String("--force")),
                 qPrintable(sim.errorString()));
        QCOMPARE(QFileInfo(link).symLinkTarget(), existingTarget);
        QFile::remove(link);
        return;
    }
    QCOMPARE(sim.linkPath(), link);
    // After a start, comPortDevice(7) resolves to the simulator's device, and the link points
    // there.
    QCOMPARE(platform::comPortDevice(7), sim.devicePath());
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.devicePath());
    QVERIFY(sim.stop()); // SIGTERM: a clean end that removes the link
    QVERIFY(!QFileInfo(link).isSymLink());
}

// Each row runs the simulator program directly. It expects an exit code, 0 for help and 2 for
// every rejected argument, and a text in the combined output.
void TestStageSim::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");    // expected in stdout + stderr
    QTest::addColumn<QByteArray>("script"); // the file SCRIPT in the arguments
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--drop-every" << QByteArray();
    QTest::newRow("bad port") << QStringList{"--port", "x"} << 2 << "--port" << QByteArray();
    QTest::newRow("unknown option") << QStringList{"--fast"} << 2 << "fast" << QByteArray();
    QTest::newRow("bad position") << QStringList{"--position", "1,2"} << 2 << "--position"
                                  << QByteArray();
    // Script errors name the line: ":2:" stands for the second line of the file.
    QTest::newRow("bad script line") << QStringList{"--script", "SCRIPT"} << 2 << ":2: unknown"
                                     << QByteArray("measure\nfly 1 2 3\n");
    QTest::newRow("script loop without a pause")
        << QStringList{"--script", "SCRIPT"} << 2 << ":3: repeat needs a wait"
        << QByteArray("measure\nwait 0\nrepeat\n");
    QTest::newRow("missing script") << QStringList{"--script", "/nonexistent/script"} << 2
                                    << "/nonexistent/script" << QByteArray();
}

void TestStageSim::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QByteArray, script);
    QTemporaryDir dir;
    // The script file is written for every row, empty when the row gives none. Only arguments
    // containing "SCRIPT" are changed to its path.
    QFile file(dir.filePath(QStringLiteral("script.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(script);
    file.close();
    arguments.replaceInStrings(QStringLiteral("SCRIPT"), file.fileName());

    QProcess process;
    process.start(TStageSimProcess::program(), arguments);
    // Each run must end within 5 s.
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), exitCode);
    // Standard output is placed before standard error, and the expected text may come from either.
    const QString text =
        QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
    QVERIFY2(text.contains(output), qPrintable(text));
    // None of these runs may leave a COM4 link behind.
    QVERIFY(!QFileInfo(platform::portLinkDirectory() + QStringLiteral("/COM4")).isSymLink());
}

QTEST_GUILESS_MAIN(TestStageSim)
#include "tst_stagesim.moc"
