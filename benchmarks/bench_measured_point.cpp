// The GUI thread's whole work for one measured-point reply with 999 points in
// every series: the reply handler and every redraw it causes, until the event
// loop is idle again. Only the front view redraws at once (the views behind it
// redraw when they are brought to the front), so the whole should cost about
// what one redraw of the front view costs. Both are measured in the same run;
// `ratio` times them alternately and reports the ratio of their medians.

#include "FullData.h"
#include "microstage/views/TPlotViews.h"
#include "window/WindowFixture.h"

#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <optional>
#include <qcustomplot.h>
#include <vector>

namespace {

const QByteArray MeasuredPointReply("BR 012345-002500 0008001\r");

// Handles what is pending, the paints and the redraws they start included.
void untilIdle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

class BenchMeasuredPoint : public QObject {
    Q_OBJECT
private:
    WindowFixture f_;
    TTavlinForm* form_ = nullptr;
    TPlotViews* views_ = nullptr;
    int lastRow_ = 0;
    std::optional<TPollInFlight> pollInFlight_;

    void measuredPointReply() {
        // The point goes into the last row of the coordinate table, every time.
        drive::control<TStringGrid>(form_, "sgData")->Table().SetCell(0, lastRow_, QString());
        drive::project(form_).SetPointCounter(lastRow_ - 1);
        (*pollInFlight_)();
        f_.port->Deliver(MeasuredPointReply);
        untilIdle();
    }
    void frontRedraw() {
        views_->Chart1()->replot(QCustomPlot::rpImmediateRefresh);
        untilIdle();
    }

private Q_SLOTS:
    void initTestCase() {
        f_.start();
        form_ = f_.form.get();
        views_ = form_->findChild<TPlotViews*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(views_);
        FillSeries(*views_);
        FillTable(drive::control<TStringGrid>(form_, "sgData")->Table());
        lastRow_ = drive::control<TStringGrid>(form_, "sgData")->Table().RowCount() - 1;
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        drive::control<QToolButton>(form_, "sbOnLine")->click();
        untilIdle();
        pollInFlight_.emplace(*form_);
    }

    void wholeReply() {
        const int before = views_->Count(1);
        QBENCHMARK {
            measuredPointReply();
        }
        QVERIFY(f_.prompts.calls().isEmpty());
        // Each reply was a measured point: recorded and plotted.
        QCOMPARE(drive::control<TStringGrid>(form_, "sgData")->Table().Cell(0, lastRow_),
                 QString::number(lastRow_));
        QVERIFY(views_->Count(1) > before);
    }

    void oneFrontRedraw() {
        QBENCHMARK {
            frontRedraw();
        }
    }

    void ratio() {
        std::vector<double> whole;
        std::vector<double> front;
        QElapsedTimer timer;
        for (int round = 0; round < 40; ++round) {
            timer.start();
            measuredPointReply();
            whole.push_back(double(timer.nsecsElapsed()) / 1e6);
            timer.start();
            frontRedraw();
            front.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        qInfo("whole reply %.2f ms, one front redraw %.2f ms, ratio %.2f (medians of 40)",
              median(whole), median(front), median(whole) / median(front));
    }
};

QTEST_MAIN(BenchMeasuredPoint)
#include "bench_measured_point.moc"
