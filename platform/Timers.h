#pragma once

class QTimer;

namespace platform {

// Enables a timer the way a window timer is enabled: a timer that already runs
// keeps its period (QTimer::start would restart it).
void enableTimer(QTimer& timer);

// Sets the enabled state: true as enableTimer, false stops the timer.
void setTimerEnabled(QTimer& timer, bool enabled);

} // namespace platform
