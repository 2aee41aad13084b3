/*
 * Checks TPortManagerEngine against a fake serial port, recording what it writes, which OnSuccess
 * and OnFail events it emits, and what it shows on a recording panel. Each test builds a TRig and
 * starts an exchange with SetCommand or SendTestCommand. It then feeds bytes in through the fake
 * port's Deliver or DeliverInPieces, or lets the short timers expire through QTRY_ macros and
 * qWait. Data-driven cases pair a _data slot that fills named columns with a slot of the same name
 * that fetches one row at a time. The engine owns the fake port after construction, while the rig
 * keeps a raw pointer to it to set failures and read back what was sent.
 */
#include "GlobalProcedures/GlobalProcedures.h"
#include "PortManagerRS232/TPortManagerEngine.h"
#include "engine/TRecordingPanel.h"
#include "testing/TFakeSerialPort.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {

// Period in milliseconds for both the transmit and receive timers, so that time-outs pass within a
// test run. Timing checks compare elapsed time against multiples of it, allowing 5 ms of slack.
constexpr quint16 ShortTimeout = 30;

// An engine on a fake port with short timers, recording its panel and events.
struct TRig {
    // Owned by the engine through the unique_ptr handed over in the constructor, so it stays valid
    // only while engine lives. It is declared first because members initialise in declaration
    // order, and the engine needs it to exist.
    TFakeSerialPort* port;
    // Must be declared before both spies, which connect to its signals while they are constructed.
    TPortManagerEngine engine;
    TRecordingPanel panel;
    // Counts OnSuccess emissions, while fail below counts OnFail emissions.
    QSignalSpy success;
    QSignalSpy fail;
    // One entry per OnSuccess, taken from Reply() at the moment of emission, before any later
    // exchange overwrites it.
    QStringList replies;

    // Setting both time-outs here leaves two entries in the panel's settings list before any
    // test's own calls, which is why settingsReachThePort skips two.
    TRig()
        : port(new TFakeSerialPort)
        , engine(std::unique_ptr<ISerialPort>(port))
        , success(&engine, &TPortManagerEngine::OnSuccess)
        , fail(&engine, &TPortManagerEngine::OnFail) {
        engine.SetPanel(&panel);
        engine.SetTTimeout(ShortTimeout);
        engine.SetRTimeout(ShortTimeout);
        // Using the engine as context object ties the connection's lifetime to the engine. It is
        // made before any test adds its own handlers, so replies are recorded ahead of them.
        QObject::connect(&engine, &TPortManagerEngine::OnSuccess, &engine,
                         [this] { replies.append(engine.Reply()); });
    }
};

} // namespace

// Each private slot runs as one test, and a slot ending in _data supplies the rows for the slot of
// the same name.
class TestPortManagerEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void construction();
    void settingsReachThePort();
    void transaction_data();
    void transaction();
    void emptyCommandSendsTheEndSequence();
    void writeWhileBusyIsIgnored();
    void charactersWhileReady();
    void oneReplyPerCommand_data();
    void oneReplyPerCommand();
    void completion_data();
    void completion();
    void runningCountMatchesWholeBuffer();
    void newCommandInsideOnSuccessDropsTheRestOfTheBatch();
    void badInput_data();
    void badInput();
    void receiveAttempts_data();
    void receiveAttempts();
    void commandInsideOnFail();
    void dsrDownRetries();
    void noTransmitAttempts();
    void sendFailureKinds_data();
    void sendFailureKinds();
    void endlessBlockFail();
    void unmappedSendErrorReachesTheWriter();
    void openFailureReachesTheWriter();
    void noRoomForTheFirstFrame_data();
    void noRoomForTheFirstFrame();
    void longReplies_data();
    void longReplies();
    void linkLost();
    void errorsOfTimerStepsAreReported();
    void sendTestCommand();
};

// Checks the defaults before any setter runs: CR is both end sequence, both attempt counters start
// at 1, and the port is configured but never opened.
void TestPortManagerEngine::construction() {
    TFakeSerialPort* port = new TFakeSerialPort;
    TPortManagerEngine engine{std::unique_ptr<ISerialPort>(port)};
    QCOMPARE(engine.PortNumber(), quint16(1));
    QCOMPARE(engine.BaudRate(), quint16(9600));
    QCOMPARE(engine.Parity(), pNone);
    QCOMPARE(engine.DataBits(), quint16(8));
    QCOMPARE(engine.StopBits(), quint16(1));
    QCOMPARE(engine.TTimeout(), quint16(1000));
    QCOMPARE(engine.RTimeout(), quint16(1000));
    QCOMPARE(engine.MaxTransmitAttempts(), quint16(10));
    QCOMPARE(engine.MaxReceiveAttempts(), quint16(10));
    QCOMPARE(engine.UseDSR(), false);
    QCOMPARE(engine.TransmitEndSequence(), QString(QChar(13)));
    QCOMPARE(engine.ReceiveEndSequence(), QString(QChar(13)));
    QCOMPARE(engine.NumberOfReceiveEndSequences(), 1);
    QCOMPARE(engine.PortOpen(), false);
    QCOMPARE(engine.Busy(), false);
    QCOMPARE(engine.TransmitAttempt(), quint16(1));
    QCOMPARE(engine.ReceiveAttempt(), quint16(1));
    QVERIFY(engine.Command().isEmpty() && engine.Reply().isEmpty() && engine.FailText().isEmpty());
    QVERIFY(!engine.TransmitTimerActive() && !engine.ReceiveTimerActive());
    // The inner port gets the component's settings and stays closed.
    QCOMPARE(port->ComNumber(), quint16(1));
    // Baud is unsigned on the port side, hence the 9600u literal.
    QCOMPARE(port->Baud(), 9600u);
    QCOMPARE(port->Parity(), pNone);
    QCOMPARE(port->DataBits(), quint16(8));
    QCOMPARE(port->StopBits(), quint16(1));
    QCOMPARE(port->OpenCount(), 0);
}

void TestPortManagerEngine::settingsReachThePort() {
    TRig rig;
    // Opening first makes the later port-number change act on an open port.
    rig.engine.SetPortOpen(true);
    rig.engine.SetPortNumber(7);
    rig.engine.SetBaudRate(19200);
    // A raw value cast to TParity must pass unchanged to the port and back out of the engine's
    // getter, which is why both are compared as int.
    rig.engine.SetParity(static_cast<TParity>(9));
    rig.engine.SetDataBits(7);
    rig.engine.SetStopBits(2);
    QCOMPARE(rig.port->ComNumber(), quint16(7));
    QCOMPARE(rig.port->Baud(), 19200u);
    QCOMPARE(int(rig.port->Parity()), 9);
    QCOMPARE(int(rig.engine.Parity()), 9);
    QCOMPARE(rig.port->DataBits(), quint16(7));
    QCOMPARE(rig.port->StopBits(), quint16(2));
    // Moving an open port reopens it on the new number.
    QVERIFY(rig.port->IsOpen());
    // Two opens: the first from SetPortOpen, plus one reopen for the new number. The other setters
    // add none.
    QCOMPARE(rig.port->OpenCount(), 2);
    rig.engine.SetTTimeout(5);
    rig.engine.SetRTimeout(6);
    rig.engine.SetMaxTransmitAttempts(1);
    rig.engine.SetMaxReceiveAttempts(2);
    const QList<TSetting> shown{TSetting::PortNumber,
                                TSetting::BaudRate,
                                TSetting::Parity,
                                TSetting::DataBits,
                                TSetting::StopBits,
                                TSetting::TTimeout,
                                TSetting::RTimeout,
                                TSetting::MaxTransmitAttempts,
                                TSetting::MaxReceiveAttempts};
    // The panel reports each setter once, in call order; SetPortOpen adds no entry, since the list
    // starts at PortNumber.
    QCOMPARE(rig.panel.settings.mid(2), shown); // after the rig's own two time-outs
}

// wanted is how many receive end sequences complete a reply, pieces are the chunk sizes the fake
// port delivers, and reply is the expected text.
void TestPortManagerEngine::transaction_data() {
    QTest::addColumn<int>("wanted");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QList<qsizetype>>("pieces");
    QTest::addColumn<QString>("reply");

    const QByteArray position = "BR 000001-000002 0000031\r";
    QTest::newRow("whole") << 1 << position << QList<qsizetype>{} << "BR 000001-000002 0000031";
    QTest::newRow("one character at a time")
        << 1 << position << QList<qsizetype>(position.size(), 1) << "BR 000001-000002 0000031";
    QTest::newRow("three pieces") << 1 << position << QList<qsizetype>{3, 17}
                                  << "BR 000001-000002 0000031";
    QTest::newRow("end sequence alone")
        << 1 << position << QList<qsizetype>{position.size() - 1} << "BR 000001-000002 0000031";
    // With two end sequences wanted, "A\rB\r" completes only at the second CR, and both CRs are
    // stripped, leaving "AB".
    QTest::newRow("two end sequences")
        << 2 << QByteArray("A\rB\r") << QList<qsizetype>{1, 1, 1} << "AB";
    // The reply completes at the CR, so the following LF is no part of it.
    QTest::newRow("CR LF line end") << 1 << QByteArray("BZ\r\n") << QList<qsizetype>{} << "BZ";
}

void TestPortManagerEngine::transaction() {
    QFETCH(int, wanted);
    QFETCH(QByteArray, received);
    QFETCH(QList<qsizetype>, pieces);
    QFETCH(QString, reply);

    TRig rig;
    rig.engine.SetNumberOfReceiveEndSequences(wanted);
    // Records whether the engine is already ready inside OnSuccess, so that a handler may start
    // the next exchange.
    bool readyInHandler = false;
    connect(&rig.engine, &TPortManagerEngine::OnSuccess, this,
            [&] { readyInHandler = !rig.engine.Busy(); });

    // The closed port is opened on demand, the frame gets the transmit end sequence appended, and
    // the receive timer starts.
    rig.engine.SetCommand(QStringLiteral("BR00"));
    QVERIFY(rig.port->IsOpen());
    QCOMPARE(rig.port->Sent(), QList<QByteArray>{"BR00\r"});
    QVERIFY(rig.engine.Busy());
    QVERIFY(rig.engine.ReceiveTimerActive());
    QCOMPARE(rig.panel.transmitArrow, PanelColours::Lime);
    QCOMPARE(rig.panel.command, QStringLiteral("BR00"));

    rig.port->DeliverInPieces(received, pieces);
    QCOMPARE(rig.replies, QStringList{reply});
    QVERIFY(readyInHandler);
    QVERIFY(!rig.engine.ReceiveTimerActive());
    QCOMPARE(rig.panel.receiveArrow, PanelColours::Lime);
    QCOMPARE(rig.panel.reply, reply);
    // Exactly one busy and one ready state reach the panel for the whole exchange.
    QCOMPARE(rig.panel.busyStates, (QList<bool>{true, false}));
    // No time-out follows a reply.
    QTest::qWait(3 * ShortTimeout);
    QCOMPARE(rig.fail.count(), 0);
    QCOMPARE(rig.port->Sent().size(), 1);
}

void TestPortManagerEngine::emptyCommandSendsTheEndSequence() {
    TRig rig;
    // An empty command still goes out as a frame made of the end sequence alone.
    rig.engine.SetCommand({});
    QCOMPARE(rig.port->Sent(), QList<QByteArray>{"\r"});
}

void TestPortManagerEngine::writeWhileBusyIsIgnored() {
    TRig rig;
    rig.engine.SetCommand(QStringLiteral("BR00"));
    // Ignored entirely while busy: Command keeps the first text, nothing more is sent, no event
    // fires and the panel sees no second busy state.
    rig.engine.SetCommand(QStringLiteral("BZ00"));
    QCOMPARE(rig.engine.Command(), QStringLiteral("BR00"));
    QCOMPARE(rig.port->Sent().size(), 1);
    QCOMPARE(rig.success.count() + rig.fail.count(), 0);
    QCOMPARE(rig.panel.busyStates, QList<bool>{true});
}

void TestPortManagerEngine::charactersWhileReady() {
    TRig rig;
    // With one reply per command switched off, lines complete replies even though no command is
    // pending.
    rig.engine.SetOneReplyPerCommand(false);
    rig.engine.SetPortOpen(true);
    // Characters from separate deliveries accumulate until the CR arrives.
    rig.port->Deliver("hel");
    rig.port->Deliver("lo\r");
    QCOMPARE(rig.replies, QStringList{QStringLiteral("hello")});
    QVERIFY(!rig.engine.Busy());
}

// What a controller may send besides the one reply: lines before any
// command, a second line after the reply, a reply after the final time-out,
// an endless line while nothing is asked. Steps: "send" writes BR00, "wait"
// lets the receive time-out pass, "long\r" is a line past the bound, any
// other step arrives on the line as it is.
void TestPortManagerEngine::oneReplyPerCommand_data() {
    // unrequested is the engine's count of lines nobody asked for; failures is the number of
    // OnFail emissions.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<int>("unrequested");
    QTest::addColumn<int>("failures");

    // With no command pending, both lines are counted as unrequested and neither becomes a reply.
    QTest::newRow("before any command") << QStringList{"BR1\r", "BR2\r"} << QStringList{} << 2 << 0;
    // The reply completes at the first CR; the rest of the same delivery is one unrequested line.
    QTest::newRow("second line in the same batch")
        << QStringList{"send", "BR1\rBR2\r"} << QStringList{"BR1"} << 1 << 0;
    QTest::newRow("line after the reply") << QStringList{"send", "BR1\r", "BR2\r", "send", "BR3\r"}
                                          << QStringList{"BR1", "BR3"} << 1 << 0;
    // Once the single receive attempt has timed out, the late line counts as unrequested, not as a
    // reply.
    QTest::newRow("late reply after the final time-out")
        << QStringList{"send", "wait", "BR1\r"} << QStringList{} << 1 << 1;
    // The long line arrives while ready: it counts as the one unrequested line, fails nothing, and
    // the next command still gets BR2.
    QTest::newRow("endless line while ready fails nothing")
        << QStringList{"send", "BR1\r", "long\r", "send", "BR2\r"} << QStringList{"BR1", "BR2"} << 1
        << 0;
}

void TestPortManagerEngine::oneReplyPerCommand() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, replies);
    QFETCH(int, unrequested);
    QFETCH(int, failures);

    TRig rig;
    // One attempt means a "wait" step ends the exchange at the first time-out, with one OnFail.
    rig.engine.SetMaxReceiveAttempts(1);
    rig.engine.SetPortOpen(true);
    for (const QString& step : steps) {
        if (step == QLatin1String("send"))
            rig.engine.SetCommand(QStringLiteral("BR00"));
        else if (step == QLatin1String("wait"))
            QTRY_COMPARE(rig.fail.count(), 1);
        else if (step == QLatin1String("long\r"))
            rig.port->Deliver(QByteArray(TPortManagerEngine::MaxReceiveBuffer + 5, 'x') + '\r');
        else
            rig.port->Deliver(step.toLatin1());
    }
    QCOMPARE(rig.replies, replies);
    QCOMPARE(rig.engine.UnrequestedLines(), unrequested);
    QCOMPARE(rig.fail.count(), failures);
    // The log's unrequested total must agree with the counter.
    QCOMPARE(rig.engine.Log().Total(TLinkLogEntry::Kind::Unrequested), unrequested);
    // Whatever the steps, no characters are left behind in the receive buffer.
    QCOMPARE(rig.engine.ReceiveBufferSize(), 0);
}

// A reply completes as soon as the count of end sequences in the buffer equals wanted. Because
// this is checked after each character, a buffer holding more end sequences than wanted never
// completes.
void TestPortManagerEngine::completion_data() {
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<int>("wanted");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QStringList>("replies");

    // An empty sequence counts zero everywhere, so with 0 wanted every single character completes,
    // CR included, and nothing is stripped.
    QTest::newRow("empty sequence, 0 wanted: every character")
        << QString() << 0 << QByteArray("ab\r") << QStringList{"a", "b", "\r"};
    // Nothing can be counted in an empty sequence, so one wanted is never reached.
    QTest::newRow("empty sequence, 1 wanted: never")
        << QString() << 1 << QByteArray("ab\rc\r") << QStringList{};
    // "a" alone has zero CRs and completes. After that, each buffer holds a CR, so the count stays
    // at 1 and "b" never completes.
    QTest::newRow("0 wanted: the first character")
        << "\r" << 0 << QByteArray("a\rb") << QStringList{"a"};
    // The buffer already holds one CR at its first character, so zero is never seen again.
    QTest::newRow("0 wanted, lone end sequence first")
        << "\r" << 0 << QByteArray("\rab\r") << QStringList{};
    // A count can never be negative, so nothing completes.
    QTest::newRow("negative: never") << "\r" << -1 << QByteArray("a\rb\r\r") << QStringList{};
    // "A\r\n" completes as "A". In "B\r\r\n" only the final CR LF matches, so the lone CR stays in
    // the reply "B\r".
    QTest::newRow("CR LF") << "\r\n" << 1 << QByteArray("A\r\nB\r\r\n") << QStringList{"A", "B\r"};
    // Occurrences may overlap: "xaaa" holds "aa" twice, so the reply completes there, and removing
    // the occurrences leaves "xa". The trailing "y" arrives after completion.
    QTest::newRow("overlapping occurrences count")
        << "aa" << 2 << QByteArray("xaaay") << QStringList{"xa"};
    // L4 adds only one CR after the first reply, fewer than three, so no second reply appears.
    QTest::newRow("n lines joined")
        << "\r" << 3 << QByteArray("L1\rL2\rL3\rL4\r") << QStringList{"L1L2L3"};
}

void TestPortManagerEngine::completion() {
    QFETCH(QString, sequence);
    QFETCH(int, wanted);
    QFETCH(QByteArray, received);
    QFETCH(QStringList, replies);

    TRig rig;
    // How lines are cut, whoever asked for them.
    rig.engine.SetOneReplyPerCommand(false);
    rig.engine.SetReceiveEndSequence(sequence);
    rig.engine.SetNumberOfReceiveEndSequences(wanted);
    rig.engine.SetCommand(QStringLiteral("X"));
    // One character per delivery exercises the per-character check on every byte.
    rig.port->DeliverInPieces(received, QList<qsizetype>(received.size(), 1));
    QCOMPARE(rig.replies, replies);
}

void TestPortManagerEngine::runningCountMatchesWholeBuffer() {
    // The engine counts end sequences one character at a time. A reply must
    // complete exactly where counting the whole text received so far first
    // gives the wanted number, with the same text as removing them all.
    QRandomGenerator random(20240611);
    const QStringList sequences{"\r", "\r\n", "aa", "aba", "abab"};
    // Uses only characters from the sequences plus one outsider, so matches, partial matches and
    // overlaps are frequent.
    const QByteArray alphabet = "ab\r\nx";
    for (const QString& sequence : sequences) {
        for (int wanted = 0; wanted <= 3; ++wanted) {
            for (int round = 0; round < 20; ++round) {
                QByteArray text;
                for (int i = 0; i < 40; ++i)
                    text.append(alphabet.at(random.bounded(alphabet.size())));

                QString expected;
                bool completes = false;
                // Reference result: the shortest prefix whose whole-text count equals wanted, with
                // the library's removal as the expected reply. Prefixes start at length 1, so an
                // empty buffer never counts.
                for (qsizetype length = 1; length <= text.size() && !completes; ++length) {
                    const QString prefix = QString::fromLatin1(text.left(length));
                    if (CountOccurrences(sequence, prefix) == wanted) {
                        completes = true;
                        expected = RemoveOccurrences(sequence, prefix);
                    }
                }

                TRig rig;
                rig.engine.SetOneReplyPerCommand(false);
                rig.engine.SetReceiveEndSequence(sequence);
                rig.engine.SetNumberOfReceiveEndSequences(wanted);
                rig.engine.SetPortOpen(true);
                // Two random piece sizes from 1 to 6, since the upper bound of bounded is
                // exclusive, vary the chunking of the same text.
                rig.port->DeliverInPieces(text, {random.bounded(1, 7), random.bounded(1, 7)});
                // The hex form of the text identifies the failing case in the message.
                QVERIFY2(!rig.replies.isEmpty() == completes, text.toHex().constData());
                if (completes)
                    QCOMPARE(rig.replies.first(), expected);
            }
        }
    }

    // Changing the end sequence while characters are waiting recounts them.
    TRig rig;
    rig.engine.SetOneReplyPerCommand(false);
    rig.engine.SetPortOpen(true);
    // With the default CR sequence and three wanted, "a;b;c" holds no end sequence and stays
    // pending.
    rig.engine.SetNumberOfReceiveEndSequences(3);
    rig.port->Deliver("a;b;c");
    QVERIFY(rig.replies.isEmpty());
    rig.engine.SetReceiveEndSequence(QStringLiteral(";"));
    // Switching to ";" recounts the two waiting semicolons, so this third one reaches three and
    // the reply is "abc" with all three removed.
    rig.port->Deliver(";");
    QCOMPARE(rig.replies, QStringList{QStringLiteral("abc")});
}

void TestPortManagerEngine::newCommandInsideOnSuccessDropsTheRestOfTheBatch() {
    TRig rig;
    int handled = 0;
    // Only the first OnSuccess starts a new command, so the second reply is simply recorded.
    connect(&rig.engine, &TPortManagerEngine::OnSuccess, this, [&] {
        if (++handled == 1)
            rig.engine.SetCommand(QStringLiteral("BR00"));
    });
    rig.engine.SetCommand(QStringLiteral("BZ00"));
    // "BZ\r" completes the first reply, whose handler sends BR00; "stale" must then be discarded,
    // not prefixed to the next reply.
    rig.port->Deliver("BZ\rstale");
    QCOMPARE(rig.port->Sent(), (QList<QByteArray>{"BZ00\r", "BR00\r"}));
    QVERIFY(rig.engine.Busy());
    // Nothing from the earlier delivery survives into the new exchange.
    QCOMPARE(rig.engine.ReceiveBufferSize(), 0);
    rig.port->Deliver("BR\r");
    QCOMPARE(rig.replies, (QStringList{"BZ", "BR"}));
}

void TestPortManagerEngine::badInput_data() {
    QTest::addColumn<QByteArray>("garbage");

    QByteArray allBytes;
    // CR is left out so that no line can end before the test's own CR.
    for (int i = 0; i < 256; ++i)
        if (i != 13)
            allBytes.append(char(i));
    QTest::newRow("NUL bytes") << QByteArray(50, '\0');
    QTest::newRow("every byte but CR") << allBytes;
    // More than three times the bound forces the buffer past its limit repeatedly within one
    // delivery.
    QTest::newRow("a line far longer than the buffer")
        << QByteArray(3 * TPortManagerEngine::MaxReceiveBuffer + 17, 'x');
    QTest::newRow("CR LF lines") << QByteArray("BR 000001\r\nBR 000002\r\n");
}

void TestPortManagerEngine::badInput() {
    QFETCH(QByteArray, garbage);

    TRig rig;
    // The buffer recovers within one exchange, whoever asked for the lines.
    rig.engine.SetOneReplyPerCommand(false);
    rig.engine.SetCommand(QStringLiteral("BR00"));
    // Small, medium and large chunks are used, so the bound is crossed both within a chunk and
    // between chunks.
    rig.port->DeliverInPieces(garbage, {1, 100, 1000});
    // However much garbage came, the buffer stays under its bound.
    QVERIFY(rig.engine.ReceiveBufferSize() < TPortManagerEngine::MaxReceiveBuffer);
    // Whatever came before, a line end and a good reply get through.
    rig.port->Deliver("\rBR 000001 000002 0000030\r");
    QVERIFY(!rig.replies.isEmpty());
    QCOMPARE(rig.engine.Reply(), QStringLiteral("BR 000001 000002 0000030"));
    QVERIFY(!rig.engine.Busy());
}

// sends is the expected number of frames written, and receiveCounters the attempt labels shown on
// the panel.
void TestPortManagerEngine::receiveAttempts_data() {
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("sends");
    QTest::addColumn<QString>("failText");
    QTest::addColumn<QStringList>("receiveCounters");

    // Zero behaves like one attempt: a single send, one label, and no fail text. Only a retried
    // exchange sets "R: No Reply".
    QTest::newRow("0") << 0 << 1 << QString() << QStringList{"#1"};
    QTest::newRow("1") << 1 << 1 << QString() << QStringList{"#1"};
    QTest::newRow("3") << 3 << 3 << "R: No Reply" << QStringList{"#1", "#2", "#3"};
}

void TestPortManagerEngine::receiveAttempts() {
    QFETCH(int, attempts);
    QFETCH(int, sends);
    QFETCH(QString, failText);
    QFETCH(QStringList, receiveCounters);

    TRig rig;
    rig.engine.SetMaxReceiveAttempts(attempts);
    QElapsedTimer clock;
    clock.start();
    rig.engine.SetCommand(QStringLiteral("BR00"));
    QTRY_COMPARE(rig.fail.count(), 1);
    const qint64 elapsed = clock.elapsed();
    // Each retry keeps the timer's period: the failure comes at the last
    // time-out, not later.
    QVERIFY2(elapsed >= qMax(attempts, 1) * ShortTimeout - 5, qPrintable(QString::number(elapsed)));
    QCOMPARE(rig.port->Sent(), QList<QByteArray>(sends, "BR00\r"));
    QCOMPARE(rig.engine.FailText(), failText);
    QCOMPARE(rig.panel.receiveCounters, receiveCounters);
    QCOMPARE(rig.panel.receiveArrow, PanelColours::Red);
    QVERIFY(!rig.engine.Busy());
    QVERIFY(!rig.engine.ReceiveTimerActive());
    // After the final failure no timer remains, so waiting brings no second OnFail.
    QTest::qWait(3 * ShortTimeout);
    QCOMPARE(rig.fail.count(), 1);
}

void TestPortManagerEngine::commandInsideOnFail() {
    // After a final receive failure the component is still busy in OnFail;
    // after a final transmit failure it is ready.
    TRig rig;
    rig.engine.SetMaxReceiveAttempts(1);
    bool busyInHandler = false;
    connect(&rig.engine, &TPortManagerEngine::OnFail, this, [&] {
        busyInHandler = rig.engine.Busy();
        // Ignored, because the engine is still busy: only BR00 was sent and Command keeps it.
        rig.engine.SetCommand(QStringLiteral("AGAIN"));
    });
    rig.engine.SetCommand(QStringLiteral("BR00"));
    QTRY_COMPARE(rig.fail.count(), 1);
    QVERIFY(busyInHandler);
    QCOMPARE(rig.port->Sent().size(), 1);
    QCOMPARE(rig.engine.Command(), QStringLiteral("BR00"));

    TRig dsr;
    dsr.engine.SetUseDSR(true);
    // With DSR down and no transmit attempts, OnFail fires inside SetCommand itself, with the
    // engine already ready.
    dsr.engine.SetMaxTransmitAttempts(0);
    connect(&dsr.engine, &TPortManagerEngine::OnFail, this, [&] {
        // Reacts to the first failure only, raising DSR so that the new command can go out.
        if (dsr.fail.count() == 1) {
            dsr.port->SetDSR(true);
            dsr.engine.SetCommand(QStringLiteral("AGAIN"));
        }
    });
    dsr.engine.SetCommand(QStringLiteral("BR00"));
    // BR00 was never written; the command started inside OnFail was.
    QCOMPARE(dsr.port->Sent(), QList<QByteArray>{"AGAIN\r"});
}

void TestPortManagerEngine::dsrDownRetries() {
    TRig rig;
    rig.engine.SetUseDSR(true);
    // Two transmit attempts: the immediate check plus one timer retry.
    rig.engine.SetMaxTransmitAttempts(2);
    QList<qint64> failureTimes;
    QElapsedTimer clock;
    connect(&rig.engine, &TPortManagerEngine::OnFail, this,
            [&] { failureTimes.append(clock.elapsed()); });
    clock.start();
    rig.engine.SetCommand(QStringLiteral("BR00"));
    // The first failure happens at once and is retried.
    QCOMPARE(rig.engine.ErrorText(), QStringLiteral("T: DSR down"));
    QCOMPARE(rig.panel.transmitArrow, PanelColours::Yellow);
    QVERIFY(rig.engine.Busy());

    QTRY_COMPARE(rig.fail.count(), 1);
    // The final failure comes no earlier than two timer periods.
    QVERIFY2(failureTimes.first() >= 2 * ShortTimeout - 5,
             qPrintable(QString::number(failureTimes.first())));
    // The panel shows "#1" twice, from the start and from the immediate failure, then "#2" for the
    // retry.
    QCOMPARE(rig.panel.transmitCounters, (QStringList{"#1", "#1", "#2"}));
    // Each attempt clears the error and then sets it, and the final state clears it again.
    QCOMPARE(rig.panel.errors, (QStringList{"", "", "T: DSR down", "", "T: DSR down", ""}));
    // Unlike the receive side, a transmit failure from DSR leaves FailText empty.
    QVERIFY(rig.engine.FailText().isEmpty());
    QVERIFY(rig.port->Sent().isEmpty());
    // While DSR is down the port's send is never called.
    QCOMPARE(rig.port->SendAttempts(), 0);
    QVERIFY(!rig.engine.ReceiveTimerActive());
    QVERIFY(!rig.engine.TransmitTimerActive());
    QVERIFY(!rig.engine.Busy());
    QCOMPARE(rig.panel.transmitArrow, PanelColours::Red);
    QCOMPARE(rig.panel.receiveArrow, PanelColours::Red);
}

void TestPortManagerEngine::noTransmitAttempts() {
    TRig rig;
    rig.engine.SetUseDSR(true);
    rig.engine.SetMaxTransmitAttempts(0);
    rig.engine.SetCommand(QStringLiteral("BR00"));
    // Reported synchronously, with no timer left running afterwards.
    QCOMPARE(rig.fail.count(), 1);
    QVERIFY(rig.engine.FailText().isEmpty());
    QVERIFY(!rig.engine.Busy());
    QVERIFY(!rig.engine.TransmitTimerActive());
}

// Maps each send failure the fake port can raise to the error text and transmit-arrow colour; both
// handle failures share one text and one colour.
void TestPortManagerEngine::sendFailureKinds_data() {
    QTest::addColumn<TSendFailure>("failure");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("block") << TSendFailure::PutBlockFail << "T: Block Fail" << PanelColours::Aqua;
    QTest::newRow("buffer") << TSendFailure::OutputBufferTooSmall << "T: Buffer Size"
                            << PanelColours::Fuchsia;
    QTest::newRow("not open") << TSendFailure::CommNotOpen << "T: Bad Handle" << PanelColours::Blue;
    QTest::newRow("no port") << TSendFailure::NoPortSelected << "T: Bad Handle"
                             << PanelColours::Blue;
}

void TestPortManagerEngine::sendFailureKinds() {
    QFETCH(TSendFailure, failure);
    QFETCH(QString, text);
    QFETCH(QColor, colour);

    TRig rig;
    // A receive time-out far longer than the transmit retry keeps the receive timer from firing
    // during the check.
    rig.engine.SetRTimeout(2000); // no receive retry gets in the way
    // The send fails once, so the transmit timer's retry succeeds.
    rig.port->SetSendFailure(failure, 1);
    rig.engine.SetCommand(QStringLiteral("BR00"));
    QCOMPARE(rig.engine.ErrorText(), text);
    QCOMPARE(rig.panel.transmitArrow, colour);
    QCOMPARE(rig.panel.transmitCounters.last(), QStringLiteral("#1"));
    QVERIFY(rig.engine.TransmitTimerActive());
    // The receive timer is already running even though the first send failed.
    QVERIFY(rig.engine.ReceiveTimerActive());
    // The retry sends the frame and the reply completes the transaction.
    QTRY_COMPARE(rig.port->Sent().size(), 1);
    QVERIFY(!rig.engine.TransmitTimerActive());
    rig.port->Deliver("BR\r");
    QCOMPARE(rig.replies, QStringList{"BR"});
    // A completed exchange clears the error text.
    QVERIFY(rig.engine.ErrorText().isEmpty());
}

void TestPortManagerEngine::endlessBlockFail() {
    TRig rig;
    rig.engine.SetTTimeout(10);
    rig.engine.SetRTimeout(50);
    rig.engine.SetMaxTransmitAttempts(1);
    rig.engine.SetMaxReceiveAttempts(2);
    // With no count given, every send fails.
    rig.port->SetSendFailure(TSendFailure::PutBlockFail);
    rig.engine.SetCommand(QStringLiteral("BR00"));
    // The transmit retries every 10 ms do not hold the receive time-outs off.
    QTRY_VERIFY(rig.fail.count() >= 1);
    const int attempts = rig.port->SendAttempts();
    // The transmit timer keeps retrying after OnFail, and block failures leave the transmit
    // counter at "#1".
    QTRY_VERIFY(rig.port->SendAttempts() >= attempts + 3);
    QVERIFY(rig.engine.TransmitTimerActive());
    QCOMPARE(rig.engine.ErrorText(), QStringLiteral("T: Block Fail"));
    QCOMPARE(rig.panel.transmitCounters.last(), QStringLiteral("#1"));
    QVERIFY(rig.port->Sent().isEmpty());
}

void TestPortManagerEngine::unmappedSendErrorReachesTheWriter() {
    TRig rig;
    rig.engine.SetMaxReceiveAttempts(1);
    rig.port->SetSendFailure(TSendFailure::Other, 1);
    // An unmapped send failure escapes SetCommand as ESendError.
    QVERIFY_THROWS_EXCEPTION(ESendError, rig.engine.SetCommand(QStringLiteral("BR00")));
    // The receive timer was already running: the transaction ends by time-out.
    QVERIFY(rig.engine.Busy());
    QTRY_COMPARE(rig.fail.count(), 1);
    QVERIFY(!rig.engine.Busy());
}

void TestPortManagerEngine::openFailureReachesTheWriter() {
    TRig rig;
    rig.port->SetOpenFailure(QStringLiteral("COM1 (/dev/ttyS0): Permission denied"));
    try {
        // The open failure escapes as EPortManagerError carrying the port's own message.
        rig.engine.SetPortOpen(true);
        QFAIL("opening should have thrown");
    } catch (const EPortManagerError& error) {
        QCOMPARE(error.message(), QStringLiteral("COM1 (/dev/ttyS0): Permission denied"));
    }
    // The property reads true even though the open failed.
    QVERIFY(rig.engine.PortOpen());

    // A command whose port cannot be opened leaves the component ready.
    QVERIFY_THROWS_EXCEPTION(EPortManagerError, rig.engine.SetCommand(QStringLiteral("BR00")));
    QVERIFY(!rig.engine.Busy());
    // The failed open ends the exchange with no OnFail: the panel sees busy, then ready.
    QCOMPARE(rig.panel.busyStates, (QList<bool>{true, false}));
    QVERIFY(rig.port->Sent().isEmpty());
    QCOMPARE(rig.fail.count(), 0);

    // nullopt removes the open failure, so the next open succeeds.
    rig.port->SetOpenFailure(std::nullopt);
    rig.engine.SetCommand(QStringLiteral("BR00"));
    QCOMPARE(rig.port->Sent(), QList<QByteArray>{"BR00\r"});
}

void TestPortManagerEngine::noRoomForTheFirstFrame_data() {
    QTest::addColumn<bool>("viaSendButton");
    QTest::newRow("written command") << false;
    QTest::newRow("panel's Send button") << true;
}

void TestPortManagerEngine::noRoomForTheFirstFrame() {
    // A frame that can never go out must end the transaction, whichever path
    // started it; otherwise the component stays Busy for good.
    QFETCH(bool, viaSendButton);
    TRig rig;
    // Four free bytes cannot hold the five-byte frame "BR00\r".
    rig.port->SetOutBuffFree(4);
    if (viaSendButton)
        rig.engine.SendTestCommand(QStringLiteral("BR00"));
    else
        rig.engine.SetCommand(QStringLiteral("BR00"));
    // The failure is reported synchronously, with the transmit-side text "T: Buffer Size".
    QCOMPARE(rig.fail.count(), 1);
    QCOMPARE(rig.engine.FailText(), QStringLiteral("T: Buffer Size"));
    QVERIFY(!rig.engine.Busy());
    QCOMPARE(rig.panel.busyStates.last(), false);
    QVERIFY(rig.port->Sent().isEmpty());
    QVERIFY(!rig.engine.TransmitTimerActive() && !rig.engine.ReceiveTimerActive());

    // Room again: the next command goes out.
    rig.port->SetOutBuffFree(5);
    rig.engine.SetCommand(QStringLiteral("BR00"));
    QCOMPARE(rig.port->Sent(), QList<QByteArray>{"BR00\r"});
}

void TestPortManagerEngine::longReplies_data() {
    QTest::addColumn<int>("wanted");
    QTest::addColumn<QByteArray>("received");
    // An empty expected reply marks a row that must fail with the overflow text instead.
    QTest::addColumn<QString>("reply"); // empty: the exchange fails as overflowed

    constexpr qsizetype max = TPortManagerEngine::MaxReceiveBuffer;
    const QByteArray cr("\r");
    QTest::newRow("4096 characters") << 1 << QByteArray(4096, 'x') + cr << QString(4096, 'x');
    QTest::newRow("5000 characters") << 1 << QByteArray(5000, 'x') + cr << QString(5000, 'x');
    QTest::newRow("two lines of 3000")
        << 2 << QByteArray(3000, 'a') + cr + QByteArray(3000, 'b') + cr
        << QString(3000, 'a') + QString(3000, 'b');
    // max - 1 characters plus the CR fill the buffer exactly and still count as a reply.
    QTest::newRow("the longest reply")
        << 1 << QByteArray(max - 1, 'x') + cr << QString(max - 1, 'x');
    // max characters plus the CR exceed the bound, so no reply is produced.
    QTest::newRow("one character too many") << 1 << QByteArray(max, 'x') + cr << QString();
    // An overflow in either line of a two-line reply fails the whole exchange.
    QTest::newRow("overflow in the first of two lines")
        << 2 << QByteArray(max + 10, 'a') + cr + QByteArray(20, 'b') + cr << QString();
    QTest::newRow("overflow in the second of two lines")
        << 2 << QByteArray(20, 'a') + cr + QByteArray(max, 'b') + cr << QString();
}

void TestPortManagerEngine::longReplies() {
    // A reply cut by the receive bound must never reach OnSuccess; anything
    // up to the bound is a reply like any other.
    QFETCH(int, wanted);
    QFETCH(QByteArray, received);
    QFETCH(QString, reply);

    TRig rig;
    rig.engine.SetNumberOfReceiveEndSequences(wanted);
    rig.engine.SetCommand(QStringLiteral("BR00"));
    // The 70000-byte chunk delivers everything left over in a single call, far past the bound.
    rig.port->DeliverInPieces(received, {1, 4095, 70000});
    QVERIFY(!rig.engine.Busy());
    QVERIFY(!rig.engine.ReceiveTimerActive());
    if (reply.isEmpty()) {
        QCOMPARE(rig.success.count(), 0);
        QCOMPARE(rig.fail.count(), 1);
        QCOMPARE(rig.engine.FailText(), TPortManagerEngine::OverflowText);
        QCOMPARE(rig.panel.errors.last(), TPortManagerEngine::OverflowText);
        QCOMPARE(rig.panel.receiveArrow, PanelColours::Red);
        QVERIFY(rig.engine.Reply().isEmpty());
    } else {
        QCOMPARE(rig.fail.count(), 0);
        QCOMPARE(rig.replies, QStringList{reply});
    }
    // After either outcome the buffer shrinks back to at most the reserved size.
    QVERIFY(rig.engine.ReceiveBufferSize() <= TPortManagerEngine::ReservedReceiveBuffer);

    // The next exchange starts clean.
    rig.port->ClearSent();
    rig.engine.SetNumberOfReceiveEndSequences(1);
    rig.engine.SetCommand(QStringLiteral("BR00"));
    rig.port->Deliver("BR 000001 000002 0000030\r");
    QCOMPARE(rig.engine.Reply(), QStringLiteral("BR 000001 000002 0000030"));
    QCOMPARE(rig.port->Sent(), QList<QByteArray>{"BR00\r"});
}

void TestPortManagerEngine::linkLost() {
    TRig rig;
    QSignalSpy lost(&rig.engine, &TPortManagerEngine::LinkLost);
    rig.engine.SetMaxReceiveAttempts(1);
    rig.engine.SetCommand(QStringLiteral("BR00"));
    // Losing the link closes the fake port and emits LinkLost once, yet the PortOpen property
    // stays true.
    rig.port->LoseLink(QStringLiteral("COM1 (/dev/ttyS0): Input/output error"));
    QCOMPARE(lost.count(), 1);
    QVERIFY(rig.engine.PortOpen());
    QVERIFY(!rig.port->IsOpen());
    // The pending exchange still ends by receive time-out.
    QTRY_COMPARE(rig.fail.count(), 1);
    // The next transaction opens the port again.
    rig.engine.SetCommand(QStringLiteral("BR00"));
    QVERIFY(rig.port->IsOpen());
    // The second open came from the new command; two frames have been written in total.
    QCOMPARE(rig.port->OpenCount(), 2);
    QCOMPARE(rig.port->Sent().size(), 2);
}

void TestPortManagerEngine::errorsOfTimerStepsAreReported() {
    // A retried receive time-out whose port cannot be opened again still
    // counts, so the transaction ends; the error goes to UnhandledError.
    TRig rig;
    QSignalSpy errors(&rig.engine, &TPortManagerEngine::UnhandledError);
    // Three attempts give two retried time-outs, and each retry fails to reopen, hence two
    // reported errors. The final time-out then ends the exchange with "R: No Reply".
    rig.engine.SetMaxReceiveAttempts(3);
    rig.engine.SetCommand(QStringLiteral("BR00"));
    rig.port->LoseLink(QStringLiteral("gone"));
    rig.port->SetOpenFailure(QStringLiteral("COM1 (/dev/ttyS0): No such file or directory"));
    QTRY_COMPARE(rig.fail.count(), 1);
    QCOMPARE(errors.count(), 2);
    // The first argument of the first emission carries the open failure's message.
    QCOMPARE(errors.first().first().toString(),
             QStringLiteral("COM1 (/dev/ttyS0): No such file or directory"));
    QCOMPARE(rig.engine.FailText(), QStringLiteral("R: No Reply"));
    QVERIFY(!rig.engine.Busy());

    // A transmit retry tick that cannot open the port reports and goes on.
    TRig dsr;
    QSignalSpy dsrErrors(&dsr.engine, &TPortManagerEngine::UnhandledError);
    // DSR is never raised on this fake port, so the command keeps retrying on the transmit timer.
    dsr.engine.SetUseDSR(true);
    dsr.engine.SetCommand(QStringLiteral("BR00"));
    dsr.port->LoseLink(QStringLiteral("gone"));
    dsr.port->SetOpenFailure(QStringLiteral("no port"));
    // Each retry tick tries to reopen, reports the failure and keeps the timer running.
    QTRY_VERIFY(dsrErrors.count() >= 2);
    QVERIFY(dsr.engine.TransmitTimerActive());
}

void TestPortManagerEngine::sendTestCommand() {
    // The test command's transmit counter starts at 1: with DSR down it gives
    // up one failure earlier than a written command.
    TRig rig;
    rig.engine.SetUseDSR(true);
    rig.engine.SetMaxTransmitAttempts(2);
    rig.engine.SendTestCommand(QStringLiteral("BI"));
    QVERIFY(rig.port->IsOpen());
    QCOMPARE(rig.engine.Command(), QStringLiteral("BI"));
    QTRY_COMPARE(rig.fail.count(), 1);
    // Compared with the written command's "#1", "#1", "#2" in dsrDownRetries, the counter skips
    // the repeated "#1".
    QCOMPARE(rig.panel.transmitCounters, (QStringList{"#1", "#2"}));

    // While busy it opens a closed port but sends nothing.
    TRig busy;
    busy.engine.SetCommand(QStringLiteral("BR00"));
    // The port is closed while the BR00 exchange is still busy.
    busy.port->LoseLink(QStringLiteral("gone"));
    busy.engine.SendTestCommand(QStringLiteral("BI"));
    QVERIFY(busy.port->IsOpen());
    // Only the earlier frame exists: the test command reopened the port but wrote nothing.
    QCOMPARE(busy.port->Sent(), QList<QByteArray>{"BR00\r"});

    TRig ready;
    ready.engine.SendTestCommand(QStringLiteral("BI"));
    QCOMPARE(ready.port->Sent(), QList<QByteArray>{"BI\r"});
    QCOMPARE(ready.panel.transmitArrow, PanelColours::Lime);
    // The receive arrow stays grey before any reply arrives.
    QCOMPARE(ready.panel.receiveArrow, PanelColours::Grey);
}

// Runs the slots without a GUI application. The moc include below is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestPortManagerEngine)
#include "tst_portmanagerengine.moc"
