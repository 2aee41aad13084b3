// The measuring program when the world around it fails: the stage vanishing
// mid-exchange, a port that someone else holds or that may not be opened, a
// full disk or a folder that cannot be written when saving. Each ends with a
// clear message or a wait that ends by itself once the device is back, never a crash, and
// the last good file stays as it was.

#include "PortManagerRS232/TPortManagerRS232.h"
#include "microstage/TTavlinForm.h"
#include "microstage/measure/TStringGrid.h"
#include "microstage/measure/TTextTable.h"
#include "platform/SetupDirectory.h"
#include "testing/TRecordingSounds.h"
#include "testing/TScriptedPrompts.h"
#include "tools/stagesim/TStageSimProcess.h"
#include "window/WindowDriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <ctime>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

bool runningAsRoot() {
    return geteuid() == 0;
}

// A full disk for this process: every write that would grow a file fails
// (EFBIG), as it does when the disk has no room left. Works for root as well.
class TFullDisk {
public:
    TFullDisk() {
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit none = previous_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~TFullDisk() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    TFullDisk(const TFullDisk&) = delete;
    TFullDisk& operator=(const TFullDisk&) = delete;

private:
    rlimit previous_{};
    void (*previousSignal_)(int) = nullptr;
};

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// CPU time of this process, in milliseconds.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Qt 6.4's QSaveFile buffers a small file and writes it only when commit()
// flushes, and a failed flush there is not seen: the full-disk cases below
// cover small files on purpose.

// How a folder is made unwritable.
enum class Fault { FullDisk, ReadOnlyFolder, FolderIsAFile };

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestFaults : public QObject {
    Q_OBJECT
private:
    QTemporaryDir work_;
    platform::TScriptedPrompts prompts_;
    platform::TRecordingSounds sounds_;
    std::unique_ptr<TTavlinForm> form_;
    QString folder_;
    int runs_ = 0;

    // A window started in a fresh folder, with the setup file naming `port`.
    void startWindow(int port = 4) {
        QDir().mkpath(platform::setupDirectory());
        writeFile(platform::setupFilePath(),
                  "[USB Comms]\r\nPort Number=" + QByteArray::number(port) + "\r\n");
        folder_ = work_.filePath(QString::number(++runs_));
        QDir().mkpath(folder_);
        QDir::setCurrent(folder_);
        prompts_.clear();
        sounds_.clear();
        form_ = std::make_unique<TTavlinForm>(prompts_, sounds_);
        drive::control<QTimer>(form_, "tCommsDelay")->setInterval(1);
    }

    void recordPoints(int count) {
        for (int i = 1; i <= count; ++i) {
            WindowDriver::plotMeasuredPoint(form_, i, -i, 0.5f * i);
            WindowDriver::recordPoint(form_, i, -i, 0.5f * i);
        }
    }

    // Makes `folder` unwritable the way `fault` says; the full disk is
    // returned for the caller to hold while saving.
    std::unique_ptr<TFullDisk> breakFolder(Fault fault, const QString& folder) {
        switch (fault) {
        case Fault::FullDisk:
            return std::make_unique<TFullDisk>();
        case Fault::ReadOnlyFolder:
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            break;
        case Fault::FolderIsAFile:
            QDir().rename(folder, folder + QStringLiteral(".kept"));
            writeFile(folder, "not a folder");
            break;
        }
        return nullptr;
    }
    void repairFolder(Fault fault, const QString& folder) {
        if (fault == Fault::ReadOnlyFolder) {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        } else if (fault == Fault::FolderIsAFile) {
            QFile::remove(folder);
            QDir().rename(folder + QStringLiteral(".kept"), folder);
        }
    }
    // The last good file, where the fault left it.
    static QString keptPath(Fault fault, const QString& folder, const QString& name) {
        return (fault == Fault::FolderIsAFile ? folder + QStringLiteral(".kept") : folder) + u'/' +
               name;
    }

    static void addFaultRows() {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("full disk") << Fault::FullDisk;
        QTest::newRow("read-only folder") << Fault::ReadOnlyFolder;
        QTest::newRow("folder is a file") << Fault::FolderIsAFile;
    }
    static bool rootIsNotRefused(Fault fault) {
        return fault == Fault::ReadOnlyFolder && runningAsRoot();
    }

private Q_SLOTS:
    void init() { QVERIFY(work_.isValid()); }
    void cleanup() { form_.reset(); }

    void stageVanishesMidExchange();
    void portRefused_data();
    void portRefused();
    void savingFails_data();
    void savingFails();
    void tableFileOnFullDisk();
    void setupFolderUnwritable_data() { addFaultRows(); }
    void setupFolderUnwritable();
};

void TestFaults::stageVanishesMidExchange() {
    // Every reply is late, so that a command is always pending for a while.
    // A port number outside the default table: once its link is gone, the
    // port does not exist at all.
    const QStringList port{"--port", "70"};
    TStageSimProcess sim;
    QVERIFY2(sim.start(port + QStringList{"--no-pacing", "--still", "--measure-every", "2",
                                          "--delay", "300"}),
             qPrintable(sim.errorString()));
    startWindow(sim.portNumber());
    QSignalSpy replies(drive::control<TPortManagerRS232>(form_, "USB"),
                       &TPortManagerRS232::OnSuccess);
    QSignalSpy fails(drive::control<TPortManagerRS232>(form_, "USB"), &TPortManagerRS232::OnFail);
    QSignalSpy lost(drive::control<TPortManagerRS232>(form_, "USB"),
                    &TPortManagerRS232::OnLinkLost);

    drive::control<QToolButton>(form_, "sbOnLine")->click();
    QTRY_VERIFY_WITH_TIMEOUT(drive::project(form_).PointCounter() >= 1, 5000);
    QTRY_VERIFY(drive::control<TPortManagerRS232>(form_, "USB")->Busy());
    const QByteArray before =
        drive::control<TStringGrid>(form_, "sgData")->Table().Cell(1, 1).toLatin1();

    // Gone without a word, as an unplugged adapter: no clean-up by the
    // simulator, and the port's link goes with the device (as the by-id
    // links of a USB adapter do).
    sim.process().kill();
    QFile::remove(sim.linkPath());
    QTRY_COMPARE(lost.count(), 1);
    // The link is closed at once, not left to raise errors in a tight loop.
    const double cpuBefore = cpuMs();
    QElapsedTimer wall;
    wall.start();
    QTRY_COMPARE_WITH_TIMEOUT(fails.count(), 1, 3000);
    QTest::qWait(200);
    const double busyShare = (cpuMs() - cpuBefore) / double(wall.elapsed());
    QVERIFY2(busyShare < 0.5, qPrintable(QStringLiteral("%1 of a core").arg(busyShare)));
    QCOMPARE(lost.count(), 1);

    // Waiting for the device: the button stays down, no poll is timed to go
    // out (the link looks for the device once a second), no message.
    QVERIFY(drive::control<QToolButton>(form_, "sbOnLine")->isChecked());
    QVERIFY(!drive::control<QTimer>(form_, "tCommsDelay")->isActive());
    QVERIFY(!drive::control<TPortManagerRS232>(form_, "USB")->Busy());
    QVERIFY(prompts_.calls().isEmpty());
    QCOMPARE(drive::control<TStringGrid>(form_, "sgData")->Table().Cell(1, 1).toLatin1(), before);

    // Toggling while the stage is still gone: the port cannot be opened.
    drive::control<QToolButton>(form_, "sbOnLine")->click();
    drive::control<QToolButton>(form_, "sbOnLine")->click();
    QCOMPARE(prompts_.errors().size(), 1);
    QVERIFY2(prompts_.errors()[0].startsWith(QStringLiteral("COM70")),
             qPrintable(prompts_.errors()[0]));

    // Back again: polling restarts by itself, "On Line" untouched.
    QVERIFY2(sim.start(port + QStringList{"--no-pacing", "--still"}),
             qPrintable(sim.errorString()));
    const int handled = int(replies.count());
    QTRY_VERIFY_WITH_TIMEOUT(replies.count() >= handled + 3, 5000);
    QCOMPARE(fails.count(), 1);
    QCOMPARE(drive::control<TStringGrid>(form_, "sgData")->Table().Cell(1, 1).toLatin1(), before);
    drive::control<QToolButton>(form_, "sbOnLine")->click();
}

void TestFaults::portRefused_data() {
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QString>("reason");
    QTest::newRow("busy") << true << QStringLiteral("in use by another program");
    QTest::newRow("not permitted") << false << QStringLiteral("ermission denied");
}

void TestFaults::portRefused() {
    QFETCH(bool, busy);
    QFETCH(QString, reason);
    if (!busy && runningAsRoot())
        QSKIP("running as root: a device without permission cannot refuse root");

    TStageSimProcess sim;
    QVERIFY2(sim.start({"--no-pacing", "--still"}), qPrintable(sim.errorString()));
    QSerialPort other;
    QTemporaryDir devices;
    if (busy) {
        other.setPortName(sim.devicePath());
        QVERIFY2(other.open(QIODevice::ReadWrite), qPrintable(other.errorString()));
    } else {
        // COM link to a device this user may not open.
        const QString device = devices.filePath(QStringLiteral("ttyLocked"));
        writeFile(device, {});
        QFile::setPermissions(device, {});
        const QString link = QFileInfo(sim.linkPath()).absolutePath() + QStringLiteral("/COM71");
        QFile::remove(link);
        QVERIFY(QFile::link(device, link));
    }
    startWindow(busy ? sim.portNumber() : 71);

    drive::control<QToolButton>(form_, "sbOnLine")->click();
    QCOMPARE(prompts_.errors().size(), 1);
    QVERIFY2(prompts_.errors()[0].contains(reason), qPrintable(prompts_.errors()[0]));
    QVERIFY(drive::control<QToolButton>(form_, "sbOnLine")->isChecked());
    QVERIFY(!drive::control<TPortManagerRS232>(form_, "USB")->Busy());
    QTest::qWait(50);
    QVERIFY(sim.logLines().isEmpty());

    if (!busy)
        return;
    // Once the other program lets go, toggling "On Line" polls.
    other.close();
    QSignalSpy replies(drive::control<TPortManagerRS232>(form_, "USB"),
                       &TPortManagerRS232::OnSuccess);
    drive::control<QToolButton>(form_, "sbOnLine")->click();
    drive::control<QToolButton>(form_, "sbOnLine")->click();
    QTRY_VERIFY_WITH_TIMEOUT(replies.count() >= 2, 5000);
    drive::control<QToolButton>(form_, "sbOnLine")->click();
}

void TestFaults::savingFails_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("points");
    // A small file is written in one go at commit, a large one on the way.
    QTest::newRow("full disk, small project") << Fault::FullDisk << 4;
    QTest::newRow("full disk, full table") << Fault::FullDisk << 999;
    QTest::newRow("read-only folder") << Fault::ReadOnlyFolder << 999;
    QTest::newRow("folder is a file") << Fault::FolderIsAFile << 999;
}

void TestFaults::savingFails() {
    QFETCH(Fault, fault);
    QFETCH(int, points);
    if (rootIsNotRefused(fault))
        QSKIP("running as root: a read-only folder does not refuse root");
    startWindow();
    recordPoints(3);
    drive::control<QLineEdit>(form_, "edProjectName")->setText(QStringLiteral("Bracket"));
    QVERIFY(WindowDriver::saveProject(form_));
    const QString data = WindowDriver::startDirectory(form_) + QStringLiteral("/Data");
    const QByteArray good = contentOf(data + QStringLiteral("/Bracket.prj"));
    QVERIFY(good.contains("3,3.000,-3.000,1.500"));

    recordPoints(points - 3);
    bool saved = true;
    {
        const auto fullDisk = breakFolder(fault, data);
        saved = WindowDriver::saveProject(form_);
    }
    const QStringList errors = prompts_.errors();
    const QByteArray kept = contentOf(keptPath(fault, data, QStringLiteral("Bracket.prj")));
    repairFolder(fault, data);

    QVERIFY(!saved);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(QStringLiteral("Bracket.prj")), qPrintable(errors[0]));
    QCOMPARE(kept, good);
    QCOMPARE(QDir(data).entryList(QDir::Files), QStringList{"Bracket.prj"}); // no leftovers
    // Nothing was lost in the window either: the save works once there is room.
    QCOMPARE(drive::control<TStringGrid>(form_, "sgData")->Table().LastUsedRow(), points);
    QVERIFY(WindowDriver::saveProject(form_));
    const QByteArray lastRow = QByteArray::number(points) + ',' + QByteArray::number(points - 3);
    QVERIFY(contentOf(data + QStringLiteral("/Bracket.prj")).contains(lastRow));
}

void TestFaults::tableFileOnFullDisk() {
    startWindow();
    recordPoints(2);
    const QString path = folder_ + QStringLiteral("/points.txt");
    prompts_.pushFile(path);
    drive::control<QPushButton>(form_, "btnSaveCoordinates")->click();
    const QByteArray good = contentOf(path);
    QCOMPARE(good, QByteArray("1,1.000,-1.000,0.500\r\n2,2.000,-2.000,1.000\r\n"));

    recordPoints(1);
    prompts_.pushFile(path);
    {
        TFullDisk fullDisk;
        drive::control<QPushButton>(form_, "btnSaveCoordinates")->click();
    }
    const QByteArray kept = contentOf(path);
    QCOMPARE(kept, good);
    QCOMPARE(prompts_.errors().size(), 1);
    QVERIFY2(prompts_.errors()[0].contains(QStringLiteral("points.txt")),
             qPrintable(prompts_.errors()[0]));
}

void TestFaults::setupFolderUnwritable() {
    QFETCH(Fault, fault);
    if (rootIsNotRefused(fault))
        QSKIP("running as root: a read-only folder does not refuse root");
    startWindow();
    const QString folder = platform::setupDirectory();
    const QByteArray good = contentOf(platform::setupFilePath());
    drive::control<QLineEdit>(form_, "edPassword")
        ->setText(QStringLiteral("Gimbal 73")); // the maintenance column

    drive::control<QLineEdit>(form_, "editalphax")->setText(QStringLiteral("1.250"));
    drive::control<QLineEdit>(form_, "editthetaz")->setText(QStringLiteral("0.500"));
    QVERIFY(drive::control<QPushButton>(form_, "btnSaveAlphaX")->isEnabled());
    {
        const auto fullDisk = breakFolder(fault, folder);
        drive::control<QPushButton>(form_, "btnSaveAlphaX")->click();
    }
    const QByteArray kept = contentOf(keptPath(fault, folder, platform::SetupFileName));
    repairFolder(fault, folder);

    QCOMPARE(drive::project(form_).Calibration().AlphaX, 1.25f);
    QCOMPARE(drive::project(form_).Calibration().ThetaZ, 0.5f);
    QCOMPARE(kept, good);
    QCOMPARE(prompts_.errors(),
             QStringList{QStringLiteral("Unable to write to ") + platform::setupFilePath()});
    QVERIFY(drive::control<QPushButton>(form_, "btnSaveAlphaX")->isEnabled());
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
