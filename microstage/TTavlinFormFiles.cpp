// The table and project files of the main window.

#include "microstage/TTavlinForm.h"

void TTavlinForm::CreateFileControls() {}

bool TTavlinForm::SaveProject() {
    return false;
}
