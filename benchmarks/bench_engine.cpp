// Cost of one command/reply transaction of the transaction component on a
// stand-in port: the part of every poll cycle that the component adds.

#include "PortManagerRS232/TPortManagerRS232.h"
#include "testing/TFakeSerialPort.h"

#include <QTest>

class BenchEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void transactionWithoutPanel();
    void transactionWithPanel();
    void garbageLine();
};

namespace {
const QByteArray PositionReply = "BR 012345-002500 0008001\r";
}

void BenchEngine::transactionWithoutPanel() {
    auto* port = new TFakeSerialPort;
    TPortManagerEngine engine{std::unique_ptr<ISerialPort>(port)};
    QBENCHMARK {
        engine.SetCommand(QStringLiteral("BR00"));
        port->Deliver(PositionReply);
        port->ClearSent();
    }
    QCOMPARE(engine.Reply(), QStringLiteral("BR 012345-002500 0008001"));
}

void BenchEngine::transactionWithPanel() {
    auto* port = new TFakeSerialPort;
    TPortManagerRS232 component{std::unique_ptr<ISerialPort>(port)};
    QBENCHMARK {
        component.SetCommand(QStringLiteral("BR00"));
        port->Deliver(PositionReply);
        port->ClearSent();
    }
    QCOMPARE(component.Reply(), QStringLiteral("BR 012345-002500 0008001"));
}

void BenchEngine::garbageLine() {
    // 64 KiB without a line end: the receive buffer stays bounded.
    auto* port = new TFakeSerialPort;
    TPortManagerEngine engine{std::unique_ptr<ISerialPort>(port)};
    engine.SetPortOpen(true);
    const QByteArray garbage(65536, 'x');
    QBENCHMARK {
        port->Deliver(garbage);
    }
    QVERIFY(engine.ReceiveBufferSize() < TPortManagerEngine::MaxReceiveBuffer);
}

QTEST_MAIN(BenchEngine)
#include "bench_engine.moc"
