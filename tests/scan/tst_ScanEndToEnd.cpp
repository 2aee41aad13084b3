// The scan with the real serial layer: the stage simulator answers on COM4
// and every other port names a device that does not exist.

#include "TRecordingScanPrompts.h"
#include "platform/IniFile.h"
#include "platform/SetupDirectory.h"
#include "scan/find.h"
#include "scan/wsc.h"
#include "tools/stagesim/TStageSimProcess.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest>

class TestScanEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findsSimulatorOnCom4();
};

void TestScanEndToEnd::findsSimulatorOnCom4() {
    QDir(platform::setupDirectory()).removeRecursively();
    QVERIFY(QDir().mkpath(platform::portLinkDirectory()));
    const QString missing =
        QDir(platform::setupDirectory()).filePath(QStringLiteral("no-such-device"));
    for (int com = 2; com <= TForm1::LastPortNo; ++com) {
        if (com != 4)
            QVERIFY(QFile::link(missing,
                                platform::portLinkDirectory() + "/COM" + QString::number(com)));
    }

    TStageSimProcess sim;
    QVERIFY2(sim.start({"--no-pacing", "--port", "4"}), qPrintable(sim.errorString()));

    TQtSio sio;
    TRecordingScanPrompts prompts;
    TForm1 form(sio, prompts);
    // Short enough for a quick test, long enough for a loaded machine.
    form.Timer1->setInterval(300);
    form.ButtonScanClick();
    QTRY_COMPARE_WITH_TIMEOUT(prompts.boxes, QStringList{"FOUND!: PORT 4 found"}, 10000);

    QCOMPARE(platform::TIniFile(platform::setupFilePath())
                 .ReadInteger(QStringLiteral("USB Comms"), QStringLiteral("Port Number"), 99),
             4);
    // Each port tried before COM4 named with its device and why it was skipped.
    const QString skipped = QStringLiteral(" (") + missing +
                            QStringLiteral("): skipped, no device\n"
                                           "Error -2: Cannot reset port\nCannot open port\n");
    QCOMPARE(form.MemoMain->toPlainText(),
             QStringLiteral("COM2") + skipped + QStringLiteral("COM3") + skipped);
    // The simulator's pseudo-terminal, which the system does not list, is
    // listed with its COM number all the same.
    QVERIFY2(form.MemoDevices->toPlainText().contains(QStringLiteral("COM4: ") + sim.devicePath()),
             qPrintable(form.MemoDevices->toPlainText()));
    const QStringList log = sim.logLines();
    QVERIFY(!log.isEmpty());
    QCOMPARE(log.first().split(u'\t').value(1), QStringLiteral("BI"));

    // The found port stays open until the window closes, for this layer and
    // for any other program (here a second layer) that tries it.
    QCOMPARE(sio.SioReset(3, TForm1::RxQueueSize, TForm1::TxQueueSize), int(SioAlreadyOpen));
    TQtSio otherProgram;
    QCOMPARE(otherProgram.SioReset(3, TForm1::RxQueueSize, TForm1::TxQueueSize),
             int(SioAlreadyOpen));
    form.close();
    QCOMPARE(sio.SioReset(3, TForm1::RxQueueSize, TForm1::TxQueueSize), 0);
    sio.SioDone(3);
    QVERIFY(prompts.errors.isEmpty());
}

QTEST_MAIN(TestScanEndToEnd)
#include "tst_ScanEndToEnd.moc"
