// The serial port's read buffer is bounded: a controller that floods the line
// while nobody reads cannot grow memory without end, and once the reader
// catches up every character still arrives.

#include "PortManagerRS232/TQtSerialPort.h"
#include "platform/ComPorts.h"
#include "platform/SetupDirectory.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

class TestReadBufferBound : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void floodWhileNobodyReads() {
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(master >= 0);
        QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
        const QString slave = QString::fromLocal8Bit(ptsname(master));
        QDir().mkpath(platform::portLinkDirectory());
        const QString link = platform::portLinkDirectory() + QStringLiteral("/COM90");
        QFile::remove(link);
        QVERIFY(QFile::link(slave, link));

        TQtSerialPort port;
        port.SetComNumber(90);
        port.SetOpen(true);
        QCOMPARE(port.Device(), slave);

        qint64 mostWaiting = 0;
        bool reading = false;
        QByteArray received;
        connect(&port, &ISerialPort::TriggerAvail, this, [&](qint64 count) {
            mostWaiting = qMax(mostWaiting, count);
            if (!reading)
                return;
            char c = 0;
            for (qint64 i = 0; i < count && port.GetChar(c); ++i)
                received.append(c);
        });

        // Writes until the line refuses more: Qt's buffer is full and the
        // system's buffers behind it too.
        const QByteArray chunk(4096, 'x');
        qint64 written = 0;
        for (int idle = 0; idle < 20;) {
            const ssize_t n = ::write(master, chunk.constData(), size_t(chunk.size()));
            if (n > 0) {
                written += n;
                idle = 0;
            } else {
                QVERIFY(errno == EAGAIN);
                ++idle;
                QTest::qWait(5);
            }
            QVERIFY2(written < 64 * 1024 * 1024, "the line never pushed back");
        }
        QVERIFY2(mostWaiting <= TQtSerialPort::ReadBufferSize,
                 qPrintable(QString::number(mostWaiting)));
        QVERIFY(written > TQtSerialPort::ReadBufferSize);

        // The reader catches up: everything written arrives, and so does more.
        reading = true;
        char c = 0;
        while (port.GetChar(c))
            received.append(c);
        // What the system held back follows once Qt's buffer has room again.
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), written, 5000);
        QCOMPARE(::write(master, "end\r", 4), ssize_t(4));
        QTRY_VERIFY2_WITH_TIMEOUT(received.endsWith("end\r"),
                                  qPrintable(QStringLiteral("%1 of %2 received, most waiting %3")
                                                 .arg(received.size())
                                                 .arg(written + 4)
                                                 .arg(mostWaiting)),
                                  5000);
        QCOMPARE(received.size(), written + 4);

        port.SetOpen(false);
        QFile::remove(link);
        ::close(master);
    }
};

QTEST_MAIN(TestReadBufferBound)
#include "tst_read_buffer_bound.moc"
