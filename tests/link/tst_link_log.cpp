// The transaction component's link log: a bounded ring of what was sent, what
// came back or failed, and the link's changes, kept in memory only.

#include "PortManagerRS232/TLinkLog.h"
#include "PortManagerRS232/TPortManagerEngine.h"
#include "testing/TFakeSerialPort.h"

#include <QSignalSpy>
#include <QTest>

// Checks the log's ring on its own, then the entries a TPortManagerEngine writes as it talks to a
// fake serial port.
class TestLinkLog : public QObject {
    Q_OBJECT
private:
    // Each formatted entry is cut after its first 25 characters, leaving the kind column and the
    // text, as in "sent     BR00".
    static QStringList lines(const TLinkLog& log) {
        QStringList result;
        for (int i = 0; i < log.Count(); ++i)
            result << TLinkLog::Format(log.At(i)).mid(25); // without the time
        return result;
    }

private Q_SLOTS:
    void ringIsBounded() {
        TLinkLog log;
        // 500 more entries than the ring holds: the oldest 500, texts "0" to "499", are dropped,
        // so the first kept is "500", while Total still counts all of them.
        const int added = TLinkLog::Capacity + 500;
        for (int i = 0; i < added; ++i)
            log.Add(TLinkLogEntry::Kind::Sent, QString::number(i));
        QCOMPARE(log.Count(), TLinkLog::Capacity);
        QCOMPARE(log.Total(), qint64(added));
        QCOMPARE(log.At(0).text, QStringLiteral("500"));
        QCOMPARE(log.At(log.Count() - 1).text, QString::number(added - 1));
        QCOMPARE(log.Text().count(u'\n'), TLinkLog::Capacity);

        // One entry is one line, and a long reply does not make it long.
        log.Add(TLinkLogEntry::Kind::Reply, QString(5000, u'x') + QStringLiteral("\r\n"));
        const QString last = TLinkLog::Format(log.At(log.Count() - 1));
        QVERIFY(last.size() < TLinkLog::MaxTextLength + 80);
        QVERIFY(last.endsWith(QStringLiteral("(5002 characters in all)")));
        // Control characters are written escaped, CR as \r and byte 1 as \x01, so an entry stays
        // on one line.
        log.Add(TLinkLogEntry::Kind::Reply, QStringLiteral("BZ\r\x01"));
        QVERIFY(TLinkLog::Format(log.At(log.Count() - 1)).endsWith(QStringLiteral("BZ\\r\\x01")));
    }

    void engineRecordsExchangesAndChanges() {
        auto fake = std::make_unique<TFakeSerialPort>();
        TFakeSerialPort* port = fake.get();
        TPortManagerEngine engine(std::move(fake));
        engine.SetMaxReceiveAttempts(1);
        engine.SetMaxTransmitAttempts(0);
        // The 20 ms reply timeout is the one the failure line below quotes.
        engine.SetRTimeout(20);
        QSignalSpy opened(&engine, &TPortManagerEngine::PortOpened);
        QSignalSpy refused(&engine, &TPortManagerEngine::OpenRefused);

        // The first BR00 is answered by the delivered reply; the second gets none, so OnFail
        // follows once the timeout runs out.
        engine.SetCommand(QStringLiteral("BR00"));
        port->Deliver("BR 000001 000002 0000030\r");
        engine.SetCommand(QStringLiteral("BR00"));
        QSignalSpy failed(&engine, &TPortManagerEngine::OnFail);
        QVERIFY(failed.wait(1000));
        // One failed send for BZ00 is logged as "T: Block Fail".
        port->SetSendFailure(TSendFailure::PutBlockFail, 1);
        engine.SetCommand(QStringLiteral("BZ00"));
        port->LoseLink(QStringLiteral("COM1 (/dev/ttyFAKE0): gone"));
        engine.SetPortOpen(false);
        port->SetOpenFailure(QStringLiteral("COM1 (/dev/ttyFAKE0): Permission denied"),
                             TOpenFailure::PermissionDenied);
        // Reopening after the port was closed is refused by the fake; the refusal is both thrown
        // as EOpenError and logged as a failure.
        QVERIFY_THROWS_EXCEPTION(EOpenError, engine.SetPortOpen(true));

        // The only successful opening is the one logged first, before the first send.
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened[0][0].toString(), QStringLiteral("/dev/ttyFAKE0"));
        QCOMPARE(refused.count(), 1);
        QCOMPARE(refused[0][0].value<TOpenFailure>(), TOpenFailure::PermissionDenied);
        QCOMPARE(lines(engine.Log()),
                 (QStringList{"state    opened /dev/ttyFAKE0", "sent     BR00",
                              "reply    BR 000001 000002 0000030", "sent     BR00",
                              "failure  no reply within 20 ms to BR00", "failure  T: Block Fail",
                              "state    link lost: COM1 (/dev/ttyFAKE0): gone",
                              "failure  cannot open: COM1 (/dev/ttyFAKE0): Permission denied"}));
    }
};

QTEST_MAIN(TestLinkLog)
#include "tst_link_log.moc"
