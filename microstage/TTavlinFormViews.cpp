// The plot views of the main window.

#include "microstage/TTavlinForm.h"

void TTavlinForm::CreateViewControls() {}

void TTavlinForm::PrepareCharts() {}

void TTavlinForm::PlotLiveMarker(float x, float y, float z) {
    Q_UNUSED(x);
    Q_UNUSED(y);
    Q_UNUSED(z);
}

void TTavlinForm::PlotMeasuredPoint(float x, float y, float z) {
    Q_UNUSED(x);
    Q_UNUSED(y);
    Q_UNUSED(z);
}

void TTavlinForm::FormResize() {}
