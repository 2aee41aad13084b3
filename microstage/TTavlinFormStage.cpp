// The stage link of the main window: setup file and calibration, polling loop,
// motion commands.

#include "microstage/TTavlinForm.h"

void TTavlinForm::ReadSetupFile() {}
void TTavlinForm::ShowCalibrationParameters() {}
void TTavlinForm::DisableParameterSaveButtons() {}
void TTavlinForm::btnApplyCalibrationParametersClick() {}
void TTavlinForm::btnSaveAlphaXClick(QPushButton*) {}
void TTavlinForm::editalphaxChange() {}
void TTavlinForm::editalphayChange() {}
void TTavlinForm::editalphazChange() {}
void TTavlinForm::editthetaxChange() {}
void TTavlinForm::editthetayChange() {}
void TTavlinForm::editthetazChange() {}

void TTavlinForm::sbOnLineClick() {}
void TTavlinForm::tCommsDelayTimer() {}
void TTavlinForm::USBSuccess() {}

void TTavlinForm::btnZeroClick() {}
void TTavlinForm::sbCoarseClick() {}
void TTavlinForm::sbLockXClick() {}
void TTavlinForm::sbLockYClick() {}
void TTavlinForm::sbLockZClick() {}
void TTavlinForm::sbMeasureClick() {}
void TTavlinForm::btnGoToPositionClick() {}
