#pragma once
// Colours of the main window's texts. A text colour set for a control holds
// for its enabled states only: disabled controls keep the grey text of the
// system, so that a disabled button looks disabled.

#include <QColor>
#include <QPalette>

class QWidget;

namespace WindowLook {

// The grey of disabled texts.
inline const QColor DisabledText{0x80, 0x80, 0x80};

// Sets `colour` for the active and inactive states and grey for the disabled one.
void SetTextColour(QPalette& palette, QPalette::ColorRole role, const QColor& colour);
void SetTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour);

} // namespace WindowLook
