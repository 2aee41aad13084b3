/*
 * Wraps QTimer so that enabling a running timer leaves its countdown untouched.
 */
#include "platform/Timers.h"

#include <QTimer>

namespace platform {

void enableTimer(QTimer& timer) {
    if (!timer.isActive())
        timer.start();
}

void setTimerEnabled(QTimer& timer, bool enabled) {
    if (enabled)
        enableTimer(timer);
    else
        timer.stop();
}

} // namespace platform
