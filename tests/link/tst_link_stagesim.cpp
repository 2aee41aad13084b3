// The link against the stage simulator on its pseudo-terminal: a silent spell
// ends and polling resumes by itself; the simulator goes with its link, a new
// one is linked on the same COM number, and polling resumes by itself. The
// status line and the stale look are checked at each step.

#include "PortManagerRS232/TPortManagerRS232.h"
#include "TimingChecks.h"
#include "microstage/TTavlinForm.h"
#include "microstage/link/TLinkMonitor.h"
#include "microstage/link/TLinkStatusLine.h"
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
#include <QTemporaryDir>
#include <QTest>
#include <ctime>

namespace {

constexpr int Port = 72;
constexpr int Wait = 10000;

double cpuMs() {
    return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC;
}

} // namespace

class TestLinkStageSim : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TTavlinForm> form_;

    QString readouts() const {
        return QStringList{drive::control<QLabel>(form_, "stReadX")->text(),
                           drive::control<QLabel>(form_, "stReadY")->text(),
                           drive::control<QLabel>(form_, "stReadZ")->text()}
            .join(u' ')
            .replace(QLocale::system().decimalPoint(), QStringLiteral("."));
    }
    QString status() const {
        return drive::control<TLinkStatusLine>(form_, "stLinkStatus")->text();
    }
    bool stale() const { return drive::control<TLinkMonitor>(form_, "Link")->Stale(); }

    // A picture of the window for the documentation, when asked for.
    void snapshot(const char* name) const {
        const QString folder = qEnvironmentVariable("TAVLIN_SNAPSHOT_DIR");
        if (!folder.isEmpty())
            form_->grab().save(folder + u'/' + QLatin1String(name));
    }

    // The setup file names the simulator's COM number.
    static bool writeSetupPort(int number) {
        QDir().mkpath(platform::setupDirectory());
        QFile setup(platform::setupFilePath());
        return setup.open(QIODevice::WriteOnly) &&
               setup.write("[USB Comms]\r\nPort Number=" + QByteArray::number(number) + "\r\n") > 0;
    }

private Q_SLOTS:
    // Controllers that send what nobody can use: noise (a wrong speed) never
    // makes the link live, and measured points nobody asked for are at most
    // one per poll, the rest logged as unrequested.
    void strayControllers_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("stale");
        QTest::newRow("noise") << QStringList{"--noise"} << "replies not understood from COM%1 ("
                               << true;
        QTest::newRow("unasked measured points")
            << QStringList{"--unasked-points", "5"} << "On line: COM%1 (" << false;
    }
    void strayControllers() {
        QFETCH(QStringList, options);
        QFETCH(QString, words);
        QFETCH(bool, stale);
        auto sim = std::make_unique<TStageSimProcess>();
        QVERIFY2(sim->start(QStringList{"--port", QString::number(Port + 1), "--no-pacing",
                                        "--still", "--position", "1,2,3"} +
                            options),
                 qPrintable(sim->errorString()));
        QVERIFY(writeSetupPort(Port + 1));
        QTemporaryDir work;
        QDir::setCurrent(work.path());
        platform::TScriptedPrompts prompts;
        platform::TRecordingSounds sounds;
        form_ = std::make_unique<TTavlinForm>(prompts, sounds);
        form_->show();
        auto* port = form_->findChild<TPortManagerRS232*>();

        drive::control<QToolButton>(form_, "sbOnLine")->click();
        QTest::qWait(2000);
        const QString expected = words.arg(Port + 1);
        QVERIFY2(status().startsWith(expected), qPrintable(status()));
        QCOMPARE(this->stale(), stale);
        const TLinkLog& log = port->Engine().Log();
        const qint64 sent = log.Total(TLinkLogEntry::Kind::Sent);
        int points = 0;
        for (const TStringGrid* grid : form_->findChildren<TStringGrid*>())
            if (grid->accessibleName() == QLatin1String("Measured Coordinates (mm)"))
                points = grid->Table().LastUsedRow();
        qInfo("%lld polls, %d points, %lld unrequested, %lld not understood", sent, points,
              log.Total(TLinkLogEntry::Kind::Unrequested),
              log.Total(TLinkLogEntry::Kind::NotUnderstood));
        QVERIFY(sent > 3);
        if (stale) {
            QCOMPARE(readouts(), QStringLiteral("0.000 0.000 0.000"));
            QCOMPARE(points, 0);
            QVERIFY(log.Total(TLinkLogEntry::Kind::NotUnderstood) > 0);
        } else {
            QVERIFY2(points <= sent, qPrintable(QString::number(points)));
            QVERIFY(log.Total(TLinkLogEntry::Kind::Unrequested) > 0);
        }
        drive::control<QToolButton>(form_, "sbOnLine")->click();
        form_.reset();
    }

    void silentSpellAndNewDevice() {
        auto sim = std::make_unique<TStageSimProcess>();
        const QStringList port{"--port", QString::number(Port)};
        QVERIFY2(sim->start(port + QStringList{"--no-pacing", "--still", "--position", "1,2,3"}),
                 qPrintable(sim->errorString()));
        QVERIFY(writeSetupPort(Port));
        QTemporaryDir work;
        QDir::setCurrent(work.path());
        platform::TScriptedPrompts prompts;
        platform::TRecordingSounds sounds;
        form_ = std::make_unique<TTavlinForm>(prompts, sounds);
        form_->show();
        const QString com = QStringLiteral("COM%1 (").arg(Port);

        drive::control<QToolButton>(form_, "sbOnLine")->click();
        QTRY_COMPARE_WITH_TIMEOUT(readouts(), QStringLiteral("1.000 2.000 3.000"), Wait);
        QTRY_VERIFY2_WITH_TIMEOUT(
            status().startsWith(QStringLiteral("On line: ") + com + sim->devicePath() + u')'),
            qPrintable(status()), Wait);
        QVERIFY(!stale());

        // A silent spell: the time-out is seen as such, and polling resumes
        // within one receive time-out plus one delay of the controller's return.
        sim->sendConsoleLine(QStringLiteral("s"));
        QTRY_VERIFY2_WITH_TIMEOUT(status().startsWith(QStringLiteral("No reply from ") + com),
                                  qPrintable(status()), Wait);
        QVERIFY(stale());
        QVERIFY(drive::control<TLinkStatusLine>(form_, "stLinkStatus")->accessibleName() ==
                status());
        snapshot("window-stale.png");
        QTest::qWait(1500); // several retries go unanswered
        QVERIFY(stale());
        sim->sendConsoleLine(QStringLiteral("s"));
        QElapsedTimer resumed;
        resumed.start();
        QTRY_VERIFY_WITH_TIMEOUT(!stale(), Wait);
        const qint64 resumeMs = resumed.elapsed();
        qInfo("silent spell over: polling resumed after %lld ms", resumeMs);
        // One receive time-out (1000 ms) plus one delay (150 ms), and a loaded
        // machine's slack; without it, the wait above bounds it.
        TAVLIN_VERIFY_TIMING(resumeMs < 1150 + 850, qPrintable(QString::number(resumeMs)));

        // Gone with its link, as an unplugged adapter.
        const QString oldDevice = sim->devicePath();
        QVERIFY(sim->stop());
        QTRY_VERIFY2_WITH_TIMEOUT(
            status().startsWith(QStringLiteral("Device gone: ") + com + oldDevice + u')'),
            qPrintable(status()), Wait);
        QVERIFY(stale());
        QTRY_VERIFY_WITH_TIMEOUT(!drive::control<TPortManagerRS232>(form_, "USB")->Busy(), Wait);
        const double cpuBefore = cpuMs();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(2000);
        const double share = (cpuMs() - cpuBefore) / double(wall.elapsed());
        qInfo("device gone: %.2f %% of a core", 100 * share);
        QVERIFY2(share < 0.05, qPrintable(QString::number(share)));
        QVERIFY(status().startsWith(QStringLiteral("Device gone: ") + com + oldDevice + u')'));

        // A new device on the same COM number: polling resumes by itself.
        sim = std::make_unique<TStageSimProcess>();
        QVERIFY2(sim->start(port + QStringList{"--no-pacing", "--still", "--position", "4,5,6"}),
                 qPrintable(sim->errorString()));
        QElapsedTimer back;
        back.start();
        QTRY_COMPARE_WITH_TIMEOUT(readouts(), QStringLiteral("4.000 5.000 6.000"), Wait);
        const qint64 backMs = back.elapsed();
        qInfo("device back: first reply handled after %lld ms", backMs);
        // Two looks for the device, a second apart, and the first exchange.
        TAVLIN_VERIFY_TIMING(backMs < 2000 + 500, qPrintable(QString::number(backMs)));
        QVERIFY(!stale());
        QTRY_VERIFY2_WITH_TIMEOUT(
            status().startsWith(QStringLiteral("On line: ") + com + sim->devicePath() + u')'),
            qPrintable(status()), Wait);
        QVERIFY(drive::control<QToolButton>(form_, "sbOnLine")->isChecked());
        QVERIFY2(prompts.calls().isEmpty(), qPrintable(prompts.errors().join(u'\n')));

        drive::control<QToolButton>(form_, "sbOnLine")->click();
        QVERIFY(status().startsWith(QStringLiteral("Off line: ")));
        form_.reset();
    }
};

QTEST_MAIN(TestLinkStageSim)
#include "tst_link_stagesim.moc"
