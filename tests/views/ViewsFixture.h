#pragma once
// The plot views on a plain form of the main window's size, laid out as at
// start, without the rest of the window.

#include "microstage/views/TPlotViews.h"

#include <QWidget>
#include <memory>
#include <qcustomplot.h>

class TViewsFixture {
public:
    TViewsFixture()
        : form(std::make_unique<QWidget>())
        , views(new TPlotViews(form.get())) {
        form->resize(968, 695);
        views->InitChartAxes();
        views->InitZoomBars();
        views->FormResize(968, 695, 981);
    }
    // The one of the four charts that lies on top of the others.
    QWidget* front() const {
        QWidget* top = nullptr;
        for (QObject* child : form->children()) {
            for (int c = 1; c <= 4; ++c) {
                if (child == views->Chart(c))
                    top = views->Chart(c);
            }
        }
        return top;
    }
    QCustomPlot* plan(int chart) const {
        return chart == 1 ? views->Chart1() : chart == 2 ? views->Chart2() : views->Chart3();
    }

    std::unique_ptr<QWidget> form;
    TPlotViews* views;
};
