#pragma once
// The keyboard path through a window: every control an operator can see and
// use, once, in the order the eye reads the window (rows from the top, and
// within a row the columns from the left, group by group). Controls that are
// hidden, disabled, or lie outside the window's area (a column beyond the
// window's present width) are no stops.

#include <QList>

class QWidget;

namespace desktop {

// The window's focus stops in reading order.
QList<QWidget*> TabChain(const QWidget* window);

// Moves the focus to the next (or previous) stop after the widget holding the
// focus, wrapping at the ends; false when the window has no stop.
bool MoveFocusAlongChain(QWidget* window, bool next);

} // namespace desktop
