// Start-up of the measuring program: from creating the main window (controls,
// setup file, data folder, tables, charts) to the window shown and painted.

#include "microstage/TTavlinForm.h"
#include "testing/TRecordingSounds.h"
#include "testing/TScriptedPrompts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

class BenchStartup : public QObject {
    Q_OBJECT
private:
    QTemporaryDir work_;
    platform::TScriptedPrompts prompts_;
    platform::TRecordingSounds sounds_;

    void startAndShow() {
        TTavlinForm form(prompts_, sounds_);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QApplication::processEvents(); // the first paint
    }

private Q_SLOTS:
    void initTestCase() {
        // A setup folder of our own: never the operator's.
        qputenv("XDG_CONFIG_HOME", work_.filePath(QStringLiteral("config")).toLocal8Bit());
        QVERIFY(QDir::setCurrent(work_.path()));
    }

    // The first window of the process also pays for fonts, styles and
    // resources loaded once.
    void firstStartToShownWindow() {
        QElapsedTimer timer;
        timer.start();
        startAndShow();
        // Printed, not a benchmark result: Qt Test would run it again, and the
        // second window is not the first any more.
        qInfo().noquote() << QStringLiteral("first window shown after %1 ms")
                                 .arg(timer.nsecsElapsed() / 1e6, 0, 'f', 1);
        QVERIFY(prompts_.calls().isEmpty());
    }

    void startToShownWindow() {
        QBENCHMARK {
            startAndShow();
        }
        QVERIFY(prompts_.calls().isEmpty());
    }
};

QTEST_MAIN(BenchStartup)
#include "bench_startup.moc"
