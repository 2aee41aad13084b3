// Cost of the two kinds of drawing in the plot views, with 999 points in every
// series: moving the live marker of the front view (once per poll reply), and a
// full redraw of one view (after a zoom, a rotation or a new point).

#include "FullData.h"
#include "microstage/views/T3DChart.h"
#include "views/ViewsFixture.h"

#include <QTest>
#include <memory>
#include <qcustomplot.h>

class BenchViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void markerUpdate_data() { views_data(); }
    void markerUpdate();
    void fullReplot_data() { views_data(); }
    void fullReplot();

private:
    void views_data();
    void bringToFront(int view);

    TViewsFixture f_;
    TPlotViews* views_ = f_.views;
};

void BenchViews::initTestCase() {
    FillSeries(*views_);
    f_.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f_.form.get()));
    QCoreApplication::processEvents();
}

void BenchViews::views_data() {
    QTest::addColumn<int>("view");
    QTest::newRow("X-Y") << 1;
    QTest::newRow("X-Z") << 2;
    QTest::newRow("Y-Z") << 3;
    QTest::newRow("3D") << 4;
}

void BenchViews::bringToFront(int view) {
    views_->HandleGraphView(view == 1, view == 2, view == 3, view == 4);
    views_->Chart(view)->repaint();
    QCoreApplication::processEvents();
}

void BenchViews::markerUpdate() {
    QFETCH(int, view);
    bringToFront(view);
    float x = 0;
    QBENCHMARK {
        x = x > 50 ? -50 : x + 0.5f;
        views_->PlotLiveMarker(view == 1, view == 2, view == 3, view == 4, x, x / 2, -x);
        // Let the window paint what the update asked for.
        QCoreApplication::processEvents();
    }
}

void BenchViews::fullReplot() {
    QFETCH(int, view);
    bringToFront(view);
    int turn = 0;
    QBENCHMARK {
        if (view == 4) {
            // A step of the rotation bar redraws the whole 3D view.
            views_->Chart4()->SetRotation(301 + (++turn % 2));
            views_->Chart4()->repaint();
        } else {
            static_cast<QCustomPlot*>(views_->Chart(view))->replot(QCustomPlot::rpImmediateRefresh);
        }
    }
}

QTEST_MAIN(BenchViews)
#include "bench_views.moc"
