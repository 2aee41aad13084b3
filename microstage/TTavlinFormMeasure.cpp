// The measurement tables of the main window.

#include "microstage/TTavlinForm.h"

void TTavlinForm::CreateMeasureControls() {}

void TTavlinForm::PrepareTables() {}

void TTavlinForm::ResetPicks() {}

void TTavlinForm::RecordPoint(int& counter, float x, float y, float z) {
    Q_UNUSED(counter);
    Q_UNUSED(x);
    Q_UNUSED(y);
    Q_UNUSED(z);
}

void TTavlinForm::ClearAll() {}

bool TTavlinForm::HasRecordedPoints() const {
    return false;
}

bool TTavlinForm::ProjectNamePresent() const {
    return true;
}

QString TTavlinForm::MakeTimestampName() const {
    return {};
}
