// The window against the stage simulator on a pseudo-terminal: going on line
// shows the simulated stage, and a measured point reaches the table.

#include "microstage/TTavlinForm.h"
#include "platform/SetupDirectory.h"
#include "testing/TRecordingSounds.h"
#include "testing/TScriptedPrompts.h"
#include "tools/stagesim/TStageSimProcess.h"
#include "window/WindowDriver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestWindowStageSim : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pollsTheSimulatedStage() {
        TStageSimProcess sim;
        QVERIFY2(sim.start({"--no-pacing", "--still", "--position", "1,2,3"}),
                 qPrintable(sim.errorString()));
        QVERIFY(drive::setupForPort(sim.portNumber()));

        QTemporaryDir work;
        QDir::setCurrent(work.path());
        platform::TScriptedPrompts prompts;
        platform::TRecordingSounds sounds;
        TTavlinForm form(prompts, sounds);
        drive::goOnLine(form);
        QVERIFY2(prompts.errors().isEmpty(), qPrintable(prompts.errors().join('\n')));

        // The readouts show the stage position as the program decodes it.
        QTRY_VERIFY_WITH_TIMEOUT(
            drive::control<QLabel>(form, "stReadX")->text() != QStringLiteral("0.000"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(sim.logLines().size() >= 3, 5000);

        sim.sendConsoleLine(QStringLiteral("m"));
        QTRY_COMPARE_WITH_TIMEOUT(drive::project(form).PointCounter(), 1, 5000);
        drive::control<QToolButton>(form, "sbOnLine")->click();
        QVERIFY(!drive::control<TPortManagerRS232>(form, "USB")->PortOpen());
    }
};

QTEST_MAIN(TestWindowStageSim)
#include "tst_WindowStageSim.moc"
