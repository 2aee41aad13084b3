// The link while the device is gone and when it comes back, against the stage
// simulator: the share of a core the program takes while it waits for the
// device (target below 1 %), and the time from the device's return (the
// simulator's link in place) to the first reply handled.
//
// Both are reported on one line each (one run each: the waits are seconds).

#include "microstage/link/TLinkMonitor.h"
#include "tools/stagesim/TStageSimProcess.h"
#include "window/WindowFixture.h"

#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <ctime>
#include <vector>

namespace {

constexpr int Port = 4;
constexpr int Returns = 8;

double cpuMs() {
    return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC;
}

} // namespace

class BenchLink : public QObject {
    Q_OBJECT
private:
    WindowFixture f_;
    TStageSimProcess simulator_;

    bool startSimulator() {
        return simulator_.start({"--port", QString::number(Port), "--still", "--no-pacing"});
    }
    void stopSimulator() { simulator_.stop(); }

private Q_SLOTS:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", f_.workDir.filePath(QStringLiteral("config")).toLocal8Bit());
        WindowFixture::writeSetup("[USB Comms]\r\nPort Number=" + QByteArray::number(Port) +
                                  "\r\n");
        QDir::setCurrent(f_.newFolder());
    }

    void goneAndBack() {
        QVERIFY2(startSimulator(), qPrintable(simulator_.errorString()));
        TTavlinForm form(f_.prompts, f_.sounds);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        drive::control<QToolButton>(form, "sbOnLine")->click();
        QTRY_VERIFY_WITH_TIMEOUT(drive::control<TLinkMonitor>(form, "Link")->State() ==
                                         TLinkMonitor::TState::Polling &&
                                     !drive::control<TLinkMonitor>(form, "Link")->Stale(),
                                 10000);

        std::vector<double> shares;
        std::vector<double> returns;
        for (int i = 0; i < Returns; ++i) {
            stopSimulator();
            QTRY_VERIFY_WITH_TIMEOUT(drive::control<TLinkMonitor>(form, "Link")->State() ==
                                         TLinkMonitor::TState::DeviceGone,
                                     10000);
            QTRY_VERIFY_WITH_TIMEOUT(!drive::control<TPortManagerRS232>(form, "USB")->Busy(),
                                     10000);
            const double cpu = cpuMs();
            QElapsedTimer wall;
            wall.start();
            // A wait that ends at a different point of the one-second check each time.
            QTest::qWait(2000 + 137 * i);
            shares.push_back((cpuMs() - cpu) / double(wall.elapsed()));

            QVERIFY2(startSimulator(), qPrintable(simulator_.errorString()));
            QElapsedTimer back;
            back.start();
            QTRY_VERIFY_WITH_TIMEOUT(!drive::control<TLinkMonitor>(form, "Link")->Stale(), 10000);
            returns.push_back(double(back.nsecsElapsed()) / 1e6);
        }
        drive::control<QToolButton>(form, "sbOnLine")->click();
        stopSimulator();

        const auto mean = [](const std::vector<double>& v) {
            double sum = 0;
            for (double x : v)
                sum += x;
            return sum / double(v.size());
        };
        std::sort(returns.begin(), returns.end());
        qInfo("device gone: %.3f %% of a core (mean of %d waits, highest %.3f %%)",
              100 * mean(shares), Returns, 100 * *std::max_element(shares.begin(), shares.end()));
        qInfo("device back to first reply handled: mean %.0f ms, %.0f to %.0f ms (%d returns)",
              mean(returns), returns.front(), returns.back(), Returns);
        QVERIFY(mean(shares) < 0.01);
        QVERIFY(returns.back() < 2000);
    }
};

QTEST_MAIN(BenchLink)
#include "bench_link.moc"
