// The plot views of the main window.

#include "microstage/TTavlinForm.h"
#include "microstage/views/TPlotViews.h"

void TTavlinForm::CreateViewControls() {
    auto* views = plotViews_ = new TPlotViews(this);
    // The views draw what the project's plot record holds.
    views->Show(project_.Plot());
    // The view buttons' group has already put the clicked button down and released
    // the others (or released the one that was down) when the click arrives here.
    const auto HandleGraphView = [this, views] {
        views->HandleGraphView(sbXYView->isChecked(), sbXZView->isChecked(), sbYZView->isChecked(),
                               sb3DView->isChecked());
    };
    for (QToolButton* button : {sbXYView, sbXZView, sbYZView, sb3DView})
        connect(button, &QToolButton::clicked, views, HandleGraphView);
    // The charts' first place; every later size change runs the layout again.
    FormResize();
}

void TTavlinForm::PrepareCharts() {
    plotViews_->InitChartAxes();
    plotViews_->InitZoomBars();
}

void TTavlinForm::PlotLiveMarker(float x, float y, float z) {
    plotViews_->PlotLiveMarker(sbXYView->isChecked(), sbXZView->isChecked(), sbYZView->isChecked(),
                               sb3DView->isChecked(), x, y, z);
}

void TTavlinForm::PlotMeasuredPoint(float x, float y, float z) {
    project_.Plot().AddStagePoint(x, y, z);
}

void TTavlinForm::FormResize() {
    plotViews_->FormResize(width(), LayoutHeight(), DesignOuterWidth());
}
