// The scan against a scripted serial layer, with a short timer tick.

#include "SpecialFiles.h"
#include "TFakeSio.h"
#include "TRecordingScanPrompts.h"
#include "platform/IniFile.h"
#include "platform/SetupDirectory.h"
#include "scan/SerialDevices.h"
#include "scan/find.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// The recorded "caption: text" form of the not-found box; skipReasons only checks that a box
// starts with it, because more can follow.
const QString NotFound = QStringLiteral("ERROR!: Hardware Not Found please check connections");

// Inclusive at both ends: range(1, 49) gives 49 numbers, the layer's port numbers for COM2 to
// COM50.
QList<int> range(int first, int last) {
    QList<int> list;
    for (int i = first; i <= last; ++i)
        list.append(i);
    return list;
}

// 99 stands for no port written, so a result of 99 shows that the scan left the setup file without
// a port number.
int setupPortNumber() {
    return platform::TIniFile(platform::setupFilePath())
        .ReadInteger(QStringLiteral("USB Comms"), QStringLiteral("Port Number"), 99);
}

} // namespace

// Each test gets a fresh fake layer, prompt recorder and window from init, and cleanup deletes
// them again.
class TestScanWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void findsControllerOnCom4();
    void replies_data();
    void replies();
    void missingPortsAreLoggedWithoutPause();
    void skipReasons_data();
    void skipReasons();
    void serialDevicesAreListed();
    void notFoundEnd_data();
    void notFoundEnd();
    void closingDuringScanClosesPortUnderTest();
    void setupFileThatCannotBeWritten_data();
    void setupFileThatCannotBeWritten();
    void replyBufferOverflow();

private:
    TFakeSio* sio_ = nullptr;
    TRecordingScanPrompts* prompts_ = nullptr;
    TForm1* form_ = nullptr;
};

// The setup folder is removed so that no test sees a port saved by an earlier one; the 20 ms tick
// keeps the timeouts of silent ports short.
void TestScanWindow::init() {
    QDir(platform::setupDirectory()).removeRecursively();
    sio_ = new TFakeSio;
    prompts_ = new TRecordingScanPrompts;
    form_ = new TForm1(*sio_, *prompts_);
    form_->Timer1->setInterval(20);
}

// The form is deleted first because it holds references to the layer and the prompts.
void TestScanWindow::cleanup() {
    delete form_;
    delete prompts_;
    delete sio_;
}

void TestScanWindow::findsControllerOnCom4() {
    // A setup file with more in it than the port.
    QDir().mkpath(platform::setupDirectory());
    platform::TIniFile ini(platform::setupFilePath());
    ini.WriteString(QStringLiteral("Scale Factors"), QStringLiteral("Alpha X"),
                    QStringLiteral("1.5"));
    ini.WriteInteger(QStringLiteral("USB Comms"), QStringLiteral("Port Number"), 7);

    // A default script opens the port but never answers, so COM2 and COM3 run into the timer,
    // unlike unscripted ports, which fail to open.
    sio_->scripts[2] = {};
    sio_->scripts[3] = {};
    sio_->scripts[4] = {0, {}, {"BIR Tavlin stage 2.1\r"}};

    // Clicking goes through the button's signal, not a direct call of the handler.
    form_->ButtonScan->click();
    QTRY_COMPARE(prompts_->boxes, QStringList{"FOUND!: PORT 4 found"});

    // Layer ports 1, 2 and 3 are COM2, COM3 and COM4; no port after the found one is tried.
    QCOMPARE(sio_->resets, (QList<int>{1, 2, 3}));
    QCOMPARE(sio_->lastQueues, (QList<int>{2048, 512}));
    // Each port that opens records two entries, a baud and then parity, stop and data bits, so
    // COM2 and COM3 fill the first four and COM4's settings follow.
    QCOMPARE(sio_->lineSettings.mid(4), (QList<QList<int>>{{3, 6}, {3, 0, 2, 8}}));
    QCOMPARE(sio_->sent[1], QByteArray("BI\r"));
    QCOMPARE(sio_->sent[3], QByteArray("BI\r"));
    // The silent ports were given up; the found one stays open.
    QCOMPARE(sio_->dones, (QList<int>{1, 2}));
    QCOMPARE(sio_->openPorts(), QList<int>{3});

    // The saved port replaces the earlier 7, and the Scale Factors key written beside it survives
    // the save.
    QCOMPARE(setupPortNumber(), 4);
    QCOMPARE(ini.ReadString(QStringLiteral("Scale Factors"), QStringLiteral("Alpha X"), {}),
             QStringLiteral("1.5"));
    // After a find both bars are back at 0, the scan button stays disabled and the tick is
    // stopped.
    QCOMPARE(form_->ProgressBar1->value(), 0);
    QCOMPARE(form_->ProgressBar2->value(), 0);
    QVERIFY(!form_->ButtonScan->isEnabled());
    QVERIFY(!form_->Timer1->isActive());
    QCOMPARE(form_->Data.PortNo, 1);
    QVERIFY(prompts_->errors.isEmpty());
}

// A reply counts when it starts with "BIR" and its carriage return arrives, in one piece or later,
// even after overflowing the buffer; a byte waiting before it, a line feed after the carriage
// return, another answer, or no carriage return all fail.
void TestScanWindow::replies_data() {
    QTest::addColumn<QByteArray>("stale");
    QTest::addColumn<QList<QByteArray>>("reply");
    QTest::addColumn<bool>("found");

    QTest::newRow("whole") << QByteArray() << QList<QByteArray>{"BIR\r"} << true;
    QTest::newRow("in pieces") << QByteArray() << QList<QByteArray>{"B", "IR v", "2\r"} << true;
    QTest::newRow("carriage return in a later piece")
        << QByteArray() << QList<QByteArray>{"BIR 1", "\r"} << true;
    QTest::newRow("longer than the buffer")
        << QByteArray()
        << QList<QByteArray>{QByteArray("BIR" + QByteArray(300, 'x')),
                             QByteArray(QByteArray(200, 'y') + '\r')}
        << true;
    QTest::newRow("ends in CR LF") << QByteArray() << QList<QByteArray>{"BIR\r\n"} << false;
    QTest::newRow("other answer") << QByteArray() << QList<QByteArray>{"BR00\r"} << false;
    QTest::newRow("stale character first")
        << QByteArray("x") << QList<QByteArray>{"BIR\r"} << false;
    QTest::newRow("no carriage return") << QByteArray() << QList<QByteArray>{"BIR"} << false;
}

// The controller on COM2, every other port missing.
void TestScanWindow::replies() {
    QFETCH(QByteArray, stale);
    QFETCH(QList<QByteArray>, reply);
    QFETCH(bool, found);

    sio_->scripts[2] = {0, stale, reply};
    form_->ButtonScanClick();
    QTRY_COMPARE(prompts_->boxes.size(), 1);
    QCOMPARE(prompts_->boxes.first(), found ? QStringLiteral("FOUND!: PORT 2 found") : NotFound);
    QCOMPARE(setupPortNumber(), found ? 2 : 99);
    QCOMPARE(form_->ButtonScan->isEnabled(), !found);
    QCOMPARE(sio_->resets, found ? QList<int>{1} : range(1, 49));
}

// COM3 fails with a system error; the fake's default error number 13 and its text fill COM3's
// lines.
void TestScanWindow::missingPortsAreLoggedWithoutPause() {
    sio_->scripts[3] = {SioSystemError, {}, {}};
    form_->ButtonScanClick();

    // All 49 ports were tried within the one click.
    QCOMPARE(prompts_->boxes.size(), 1);
    // No port opens, so nothing waits for the timer and the whole sweep happens inside the click,
    // which is why no QTRY is needed here.
    QCOMPARE(sio_->resets, range(1, 49));
    QCOMPARE(sio_->dones, range(1, 49));
    QVERIFY(!form_->Timer1->isActive());

    // Each port named with its device and why it was skipped, before the
    // library's own lines.
    const QStringList lines = form_->MemoMain->toPlainText().split(u'\n');
    // COM2's reason comes from the machine's own /dev/ttyS1, so either wording is accepted.
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^COM2 \\(/dev/ttyS1\\): skipped, (no device|cannot open)$"))
                 .match(lines.value(0))
                 .hasMatch(),
             qPrintable(lines.value(0)));
    QCOMPARE(lines.mid(1, 6), (QStringList{"Error -2: Cannot reset port", "Cannot open port",
                                           "COM3 (/dev/ttyS2): skipped, permission denied",
                                           "Error -103: Cannot reset port", "Permission denied",
                                           " System error 13."}));
    // Each port writes three lines, COM3 one more for the system error number, and the final line
    // feed leaves one empty string after the split.
    QCOMPARE(lines.size(), 49 * 3 + 1 + 1);
    QCOMPARE(lines.last(), QString());
}

// Error numbers 13 and 1 are both reported as permission denied and repeated in the final box; any
// other system error shows the layer's own text, which stays the fake's "Permission denied"
// although the number is 5.
void TestScanWindow::skipReasons_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("toldInTheEnd");
    QTest::newRow("busy") << int(SioAlreadyOpen) << 0 << "busy, in use by another program" << false;
    QTest::newRow("permission denied") << int(SioSystemError) << 13 << "permission denied" << true;
    QTest::newRow("not permitted") << int(SioSystemError) << 1 << "permission denied" << true;
    QTest::newRow("other system error") << int(SioSystemError) << 5 << "Permission denied" << false;
    QTest::newRow("no answer") << 0 << 0 << "no answer" << false;
}

// COM50 is the last port tried and maps to /dev/ttyACM1; a port that opened but stayed silent is
// logged without the "skipped, " prefix.
void TestScanWindow::skipReasons() {
    QFETCH(int, result);
    QFETCH(int, errorNumber);
    QFETCH(QString, reason);
    QFETCH(bool, toldInTheEnd);
    sio_->winErrorNumber = errorNumber;
    sio_->scripts[50] = {result, {}, {}};
    form_->ButtonScanClick();
    QTRY_COMPARE(prompts_->boxes.size(), 1);

    const QStringList lines = form_->MemoMain->toPlainText().split(u'\n');
    const QString com50 = QStringLiteral("COM50 (/dev/ttyACM1): ");
    QVERIFY2(
        lines.contains(com50 + (result < 0 ? QStringLiteral("skipped, ") : QString()) + reason),
        qPrintable(lines.filter(QStringLiteral("COM50")).join(u'\n')));
    // Refused for lack of permission: the end says so, below its usual line.
    const QString box = prompts_->boxes.first();
    QVERIFY(box.startsWith(NotFound));
    QCOMPARE(box.contains(QStringLiteral("COM50 (/dev/ttyACM1) refused access")), toldInTheEnd);
    QCOMPARE(box.contains(QStringLiteral("dialout")), toldInTheEnd);
}

void TestScanWindow::serialDevicesAreListed() {
    // The simulator's way: a link of the setup folder to a device that the
    // system does not list.
    QTemporaryDir devices;
    const QString device = devices.filePath(QStringLiteral("ttyTest"));
    QFile file(device);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QDir().mkpath(platform::portLinkDirectory());
    QVERIFY(QFile::link(device, platform::portLinkDirectory() + QStringLiteral("/COM77")));

    QCOMPARE(ComNumberOf(device), 77);
    form_->ShowSerialDevices();
    const QStringList lines = form_->MemoDevices->toPlainText().split(u'\n');
    QCOMPARE(lines.first(), QStringLiteral("Serial devices:"));
    QVERIFY2(lines.filter(QStringLiteral("COM77: ") + device + QStringLiteral(", linked as COM77"))
                     .size() == 1,
             qPrintable(lines.join(u'\n')));

    // Every part the system reports, in one line.
    TSerialDevice usb{QStringLiteral("/dev/ttyUSB0"),
                      QStringLiteral("FT232R USB UART"),
                      QStringLiteral("FTDI"),
                      QStringLiteral("A12345"),
                      QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_A12345-if00-port0"),
                      33};
    QCOMPARE(DescribeSerialDevice(usb),
             QStringLiteral("COM33: /dev/ttyUSB0, FT232R USB UART, FTDI, serial A12345, "
                            "/dev/serial/by-id/usb-FTDI_FT232R_A12345-if00-port0"));
    usb.comNumber = 0;
    usb.byId.clear();
    usb.serialNumber.clear();
    QCOMPARE(DescribeSerialDevice(usb),
             QStringLiteral("no COM number: /dev/ttyUSB0, FT232R USB UART, FTDI"));
    QCOMPARE(DescribeSerialDevices({}).size(), 1);
}

// COM50 either opens and times out or fails to open, and both must end the sweep the same way.
void TestScanWindow::notFoundEnd_data() {
    QTest::addColumn<int>("com50Result");
    QTest::newRow("COM50 times out") << 0;
    QTest::newRow("COM50 cannot be opened") << int(SioCannotOpen);
}

// A not-found end writes nothing, so the 7 saved beforehand must still be there.
void TestScanWindow::notFoundEnd() {
    QFETCH(int, com50Result);
    sio_->scripts[50] = {com50Result, {}, {}};
    platform::TIniFile(platform::setupFilePath())
        .WriteInteger(QStringLiteral("USB Comms"), QStringLiteral("Port Number"), 7);

    form_->ButtonScan->click();
    QTRY_COMPARE(prompts_->boxes, QStringList{NotFound});
    QVERIFY(form_->ButtonScan->isEnabled());
    QVERIFY(!form_->Timer1->isActive());
    QCOMPARE(form_->ProgressBar1->value(), 0);
    // Port 49 is COM50, so the last port is closed whether or not it opened.
    QCOMPARE(sio_->dones.last(), 49);
    QCOMPARE(setupPortNumber(), 7);
    // Nothing more happens by itself.
    QTest::qWait(60);
    QCOMPARE(prompts_->boxes.size(), 1);

    // A second scan starts again at COM2.
    sio_->resets.clear();
    form_->ButtonScan->click();
    QTRY_COMPARE(prompts_->boxes.size(), 2);
    QCOMPARE(sio_->resets, range(1, 49));
}

// Every port before COM5 fails at once, so right after the click the scan is waiting on COM5,
// layer port 4.
void TestScanWindow::closingDuringScanClosesPortUnderTest() {
    sio_->scripts[5] = {};
    form_->show();
    form_->ButtonScan->click();
    QCOMPARE(sio_->openPorts(), QList<int>{4});
    QVERIFY(form_->Timer1->isActive());

    // Closing must call SioDone for the port under test and stop the tick.
    form_->close();
    QCOMPARE(sio_->openPorts(), QList<int>{});
    QCOMPARE(sio_->dones.last(), 4);
    QVERIFY(!form_->Timer1->isActive());
    // Four ticks later no further port has been reset and no box has been shown, so the scan did
    // not go on after the close.
    QTest::qWait(80);
    QCOMPARE(sio_->resets.last(), 4);
    QVERIFY(prompts_->boxes.isEmpty());
}

// Each kind is made by SpecialFiles::make at the setup file's path.
void TestScanWindow::setupFileThatCannotBeWritten_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    // A FIFO blocked scan after "PORT 2 found"; a save would have replaced it.
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("link to fifo") << "link to fifo";
}

// The failed save is reported through showError, while the found box, the stopped tick and the
// disabled button are as after a normal find.
void TestScanWindow::setupFileThatCannotBeWritten() {
    QFETCH(QString, kind);
    // Something other than a file where the file should be: the write fails
    // whoever we are, and leaves it as it was.
    QVERIFY(QDir().mkpath(platform::setupDirectory()));
    QVERIFY(SpecialFiles::make(kind, platform::setupFilePath()));
    sio_->scripts[2] = {0, {}, {"BIR\r"}};
    form_->ButtonScanClick();
    QTRY_COMPARE(prompts_->errors,
                 QStringList{"Unable to write to " + platform::setupFilePath() +
                             ": it is not a regular file (a folder, a device or a pipe). Remove "
                             "it, so that the setup file can be made there."});
    QCOMPARE(prompts_->boxes, QStringList{"FOUND!: PORT 2 found"});
    QVERIFY(!form_->Timer1->isActive());
    QVERIFY(!form_->ButtonScan->isEnabled());
    // The special file must be left as it was, not replaced by a new setup file.
    QVERIFY(SpecialFiles::stillSpecial(platform::setupFilePath()));
}

// A reply longer than the buffer without a carriage return stays inside the
// buffer, and a carriage return after it still completes it.
void TestScanWindow::replyBufferOverflow() {
    TData data;
    const QByteArray reply = "BIR" + QByteArray(400, 'x');
    for (const char ch : reply)
        data.Append(ch);
    // 403 characters were appended, yet Count stops at the buffer size.
    QCOMPARE(data.Count, TData::BufferSize);
    QVERIFY(!data.ReplyComplete());
    // The carriage return still completes the reply although the buffer is full.
    data.Append('\r');
    QCOMPARE(data.Count, TData::BufferSize);
    QVERIFY(data.ReplyComplete());
    QVERIFY(data.ReplyIdentifies());
    // The slot before the last still holds 'x', so the carriage return took only the final slot.
    QCOMPARE(data.Buffer[TData::BufferSize - 2], 'x');
}

QTEST_MAIN(TestScanWindow)
#include "tst_ScanWindow.moc"
