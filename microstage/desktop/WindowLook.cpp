/*
 * Sets one text colour on a palette role for the active and inactive states while the disabled
 * state takes the shared grey; the widget overload copies the widget's palette, changes it and
 * sets it back.
 */
#include "microstage/desktop/WindowLook.h"

#include <QWidget>

namespace WindowLook {

void SetTextColour(QPalette& palette, QPalette::ColorRole role, const QColor& colour) {
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
    palette.setColor(QPalette::Disabled, role, DisabledText);
}

void SetTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    SetTextColour(palette, role, colour);
    widget->setPalette(palette);
}

} // namespace WindowLook
