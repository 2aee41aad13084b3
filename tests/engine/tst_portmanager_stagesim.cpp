// The engine on the real serial port, against the stage simulator's
// pseudo-terminal.

#include "PortManagerRS232/TPortManagerEngine.h"
#include "tools/stagesim/TStageSimProcess.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// The simulator's log writes bytes outside printable ASCII as \xHH.
QString unescapeLogText(const QString& text) {
    // A literal backslash, an x and two hex digits; each backslash is doubled once for C++ and
    // once for the pattern.
    static const QRegularExpression escape(QStringLiteral("\\\\x([0-9A-Fa-f]{2})"));
    QString result;
    // at marks where the previous escape ended. Text between escapes is copied as it stands, so
    // "A\x0D" gives "A" and then the character 13.
    qsizetype at = 0;
    auto it = escape.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        result += text.mid(at, match.capturedStart() - at);
        result += QChar(match.captured(1).toUShort(nullptr, 16));
        at = match.capturedEnd();
    }
    // The tail after the last escape, or the whole text when there is none.
    return result + text.mid(at);
}

// The measuring program's settings of the component.
void configureLikeTheStageLink(TPortManagerEngine& engine, int portNumber) {
    engine.SetPortNumber(quint16(portNumber));
    engine.SetBaudRate(19200);
    // With one attempt each way, the polling test can expect exactly one log line per reply.
    engine.SetMaxTransmitAttempts(1);
    engine.SetMaxReceiveAttempts(1);
}

} // namespace

class TestPortManagerStageSim : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void polling_data();
    void polling();
    void deviceGoneIsReportedOnce();
    void openErrorsNameThePort();
};

void TestPortManagerStageSim::polling_data() {
    QTest::addColumn<QStringList>("options");
    QTest::newRow("whole replies") << QStringList{"--no-pacing"};
    // The checks are the same for both rows, so replies sent in pieces must reach OnSuccess as the
    // same text as whole ones.
    QTest::newRow("replies in pieces")
        << QStringList{"--no-pacing", "--split", "4", "--split-gap", "1"};
}

void TestPortManagerStageSim::polling() {
    QFETCH(QStringList, options);
    constexpr int Polls = 200;

    TStageSimProcess sim;
    QVERIFY2(sim.start(options + QStringList{"--measure-every", "7"}),
             qPrintable(sim.errorString()));

    TPortManagerEngine engine;
    configureLikeTheStageLink(engine, sim.portNumber());
    QSignalSpy fail(&engine, &TPortManagerEngine::OnFail);
    QStringList replies;
    // Every reply starts the next command from inside OnSuccess, as fast as
    // the link allows; now and then a command other than the poll.
    connect(&engine, &TPortManagerEngine::OnSuccess, this, [&] {
        replies.append(engine.Reply());
        if (replies.size() < Polls)
            engine.SetCommand(replies.size() % 10 == 0 ? QStringLiteral("BZ00")
                                                       : QStringLiteral("BR00"));
    });
    engine.SetPortOpen(true);
    engine.SetCommand(QStringLiteral("BR00"));
    // Stops waiting at the first failure, so the check below reports the failure instead of a
    // time-out.
    QTRY_VERIFY_WITH_TIMEOUT(replies.size() == Polls || !fail.isEmpty(), 30000);
    QCOMPARE(fail.count(), 0);
    // No exchange remains after the last reply, since no further command was set.
    QVERIFY(!engine.Busy());
    engine.SetPortOpen(false);
    QVERIFY(sim.stop());

    // One OnSuccess per reply the controller sent, with exactly its text.
    const QStringList log = sim.logLines();
    QCOMPARE(log.size(), Polls);
    for (int i = 0; i < Polls; ++i) {
        // Column 1 is the command received, 2 the reply sent, escaped, and 3 how it was sent.
        const QStringList columns = log[i].split(QLatin1Char('\t'));
        QVERIFY2(columns.size() >= 4, qPrintable(log[i]));
        QCOMPARE(columns[1],
                 i % 10 == 0 && i > 0 ? QStringLiteral("BZ00") : QStringLiteral("BR00"));
        QCOMPARE(columns[3], QStringLiteral("whole"));
        // Reply() lacks the closing carriage return (character 13) that the log shows.
        QCOMPARE(replies[i] + QChar(13), unescapeLogText(columns[2]));
    }
    // At least one reply must start with BR, have 21 characters in between and end in 1.
    QVERIFY(replies.filter(QRegularExpression(QStringLiteral("^BR.{21}1$"))).size() > 0);
}

void TestPortManagerStageSim::deviceGoneIsReportedOnce() {
    TStageSimProcess sim;
    QVERIFY2(sim.start({"--no-pacing"}), qPrintable(sim.errorString()));
    TPortManagerEngine engine;
    configureLikeTheStageLink(engine, sim.portNumber());
    QSignalSpy lost(&engine, &TPortManagerEngine::LinkLost);
    engine.SetPortOpen(true);
    QVERIFY(engine.SerialPort().IsOpen());
    QVERIFY(!engine.DSR()); // a pseudo-terminal has no modem lines to read

    QVERIFY(sim.stop());
    // Once the pseudo-terminal is gone, the engine closes the serial port but PortOpen still reads
    // true.
    QTRY_COMPARE(lost.count(), 1);
    QVERIFY(!engine.SerialPort().IsOpen());
    QVERIFY(engine.PortOpen());
    // After a further 100 ms the count must still be 1, so the loss is not reported again while
    // the port stays wanted open.
    QTest::qWait(100);
    QCOMPARE(lost.count(), 1);
    // The signal's first argument names the port, starting with COM.
    QVERIFY2(lost.first().first().toString().startsWith(QStringLiteral("COM")),
             qPrintable(lost.first().first().toString()));
}

void TestPortManagerStageSim::openErrorsNameThePort() {
    TPortManagerEngine engine;
    engine.SetPortNumber(0);
    try {
        engine.SetPortOpen(true);
        QFAIL("port 0 opened");
    } catch (const EPortManagerError& error) {
        QCOMPARE(error.message(), QStringLiteral("No port selected (port number 0)"));
    }
    // The failed open still leaves PortOpen true.
    QVERIFY(engine.PortOpen());

    // The default table names a device that this machine does not have.
    engine.SetPortNumber(64);
    try {
        engine.SetCommand(QStringLiteral("BR00"));
        QFAIL("COM64 opened");
    } catch (const EPortManagerError& error) {
        QVERIFY2(error.message().startsWith(QStringLiteral("COM64")), error.what());
    }
    QVERIFY(!engine.Busy());
}

// A core application with no windows is enough for the engine and its signals.
QTEST_GUILESS_MAIN(TestPortManagerStageSim)
#include "tst_portmanager_stagesim.moc"
