// The polling cadence of the measuring program against the stage simulator at
// the line's real pace. Its floor is the 150 ms delay plus the wire time of a
// 5-character command and a 25-character reply at 19200 baud 8N1 (ten bits a
// character): 150 + 30 * 10 / 19.2 = 165.625 ms a cycle.
//
// Beside it, the reply handler's own share of a cycle with all three tables
// full, on a stand-in port (target below 0.5 ms).
//
// The cadence is reported on one line per case: the mean, median and extremes of the time
// between replies, and the mean's excess over the floor. (One run each: a
// benchmark result would make Qt Test run the 20-second loop twice.)

#include "FullData.h"
#include "tools/stagesim/TStageSimProcess.h"
#include "window/WindowFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace {

constexpr double FloorMs = 150.0 + (5 + 25) * 10 * 1000.0 / 19200.0;
constexpr int WarmUpCycles = 5;
constexpr int MeasuredCycles = 120;

} // namespace

class BenchCadence : public QObject {
    Q_OBJECT
private:
    WindowFixture f_;
    TStageSimProcess simulator_;
    platform::TScriptedPrompts& prompts_ = f_.prompts;
    platform::TRecordingSounds& sounds_ = f_.sounds;

private Q_SLOTS:
    void initTestCase() {
        // A setup folder of our own, shared with the simulator we start.
        qputenv("XDG_CONFIG_HOME", f_.workDir.filePath(QStringLiteral("config")).toLocal8Bit());
        WindowFixture::writeSetup("[USB Comms]\r\nPort Number=4\r\n");
        QDir::setCurrent(f_.newFolder());
        QVERIFY2(simulator_.start({"--port", "4", "--still"}),
                 qPrintable(simulator_.errorString()));
    }

    void cleanupTestCase() { simulator_.stop(); }

    void pollingCycle_data() {
        QTest::addColumn<bool>("preciseTimer");
        QTest::newRow("as built") << false;
        // The same loop with a precise delay timer, to tell the timer's own
        // slack from the rest of the cycle.
        QTest::newRow("precise delay timer") << true;
    }

    void pollingCycle() {
        QFETCH(bool, preciseTimer);
        TTavlinForm form(prompts_, sounds_);
        // Shown as an operator sees it: a chart that was never laid out redraws
        // everything on each marker move instead of its marker layer alone.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        if (preciseTimer)
            drive::control<QTimer>(form, "tCommsDelay")->setTimerType(Qt::PreciseTimer);
        QElapsedTimer clock;
        std::vector<qint64> replyNs;
        const size_t wanted = WarmUpCycles + MeasuredCycles + 1;
        // A plain event loop, as the program runs: QTest's waiting helpers
        // handle events only every 10 ms and would add that to each exchange.
        QEventLoop loop;
        connect(drive::control<TPortManagerRS232>(form, "USB"), &TPortManagerRS232::OnSuccess,
                &form, [&] {
                    replyNs.push_back(clock.nsecsElapsed());
                    if (replyNs.size() >= wanted)
                        loop.quit();
                });
        // When the delay ran out: the rest of a cycle is the exchange itself.
        std::vector<qint64> sendNs;
        connect(drive::control<QTimer>(form, "tCommsDelay"), &QTimer::timeout, &form,
                [&] { sendNs.push_back(clock.nsecsElapsed()); });
        int fails = 0;
        connect(drive::control<TPortManagerRS232>(form, "USB"), &TPortManagerRS232::OnFail, &form,
                [&] {
                    ++fails;
                    loop.quit();
                });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);

        clock.start();
        drive::control<QToolButton>(form, "sbOnLine")->click();
        loop.exec();
        drive::control<QToolButton>(form, "sbOnLine")->click();
        QVERIFY(replyNs.size() >= wanted);
        QCOMPARE(fails, 0);
        QVERIFY(prompts_.calls().isEmpty());

        std::vector<double> cycles;
        for (size_t i = WarmUpCycles + 1; i < wanted; ++i)
            cycles.push_back((replyNs[i] - replyNs[i - 1]) / 1e6);
        // Reply i answers the command sent at delay tick i - 1 (the first
        // command goes out at the click, not at a tick).
        double delaySum = 0;
        double exchangeSum = 0;
        for (size_t i = WarmUpCycles + 1; i < wanted; ++i) {
            delaySum += (sendNs[i - 1] - replyNs[i - 1]) / 1e6;
            exchangeSum += (replyNs[i] - sendNs[i - 1]) / 1e6;
        }
        double sum = 0;
        for (const double c : cycles)
            sum += c;
        const double mean = sum / double(cycles.size());
        std::sort(cycles.begin(), cycles.end());
        const double median = cycles[cycles.size() / 2];
        const double excess = (mean / FloorMs - 1) * 100;
        qInfo().noquote() << QStringLiteral(
                                 "cycle over %1 replies: mean %2 ms, median %3 ms, min %4 ms, "
                                 "max %5 ms; floor %6 ms; mean %7% over the floor (target 2%); "
                                 "of which delay %8 ms, exchange %9 ms")
                                 .arg(cycles.size())
                                 .arg(mean, 0, 'f', 2)
                                 .arg(median, 0, 'f', 2)
                                 .arg(cycles.front(), 0, 'f', 2)
                                 .arg(cycles.back(), 0, 'f', 2)
                                 .arg(FloorMs, 0, 'f', 3)
                                 .arg(excess, 0, 'f', 2)
                                 .arg(delaySum / double(cycles.size()), 0, 'f', 2)
                                 .arg(exchangeSum / double(cycles.size()), 0, 'f', 2);
    }

    void replyHandler_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("position") << QByteArray("BR 012345-002500 0008000\r");
        QTest::newRow("measured point") << QByteArray("BR 012345-002500 0008001\r");
    }

    // One exchange through the component and the window's handler: the poll
    // handed over, its reply read, then the readouts, the live marker and the
    // recording into the last free row; the views not repainted.
    void replyHandler() {
        QFETCH(QByteArray, reply);
        f_.start();
        TTavlinForm& form = *f_.form;
        drive::control<QLineEdit>(form, "edProjectName")->setText(QStringLiteral("Bench"));
        FillTables(form);
        TTextTable& data = drive::control<TStringGrid>(form, "sgData")->Table();
        const int lastRow = data.RowCount() - 1;
        drive::control<QToolButton>(form, "sbOnLine")->click();
        const TPollInFlight pollInFlight(form);
        QBENCHMARK {
            // The measured point goes into the last row, every time.
            data.SetCell(0, lastRow, QString());
            drive::project(form).SetPointCounter(lastRow - 1);
            pollInFlight();
            f_.port->Deliver(reply);
        }
        QCOMPARE(drive::control<TPortManagerRS232>(form, "USB")->Reply().size(), 24);
        // Every reply reached the handler: the last row holds the point again.
        if (reply.endsWith("1\r"))
            QCOMPARE(data.Cell(0, lastRow), QString::number(lastRow));
        QVERIFY(prompts_.calls().isEmpty());
    }
};

QTEST_MAIN(BenchCadence)
#include "bench_cadence.moc"
