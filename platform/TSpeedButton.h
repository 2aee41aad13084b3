#pragma once
// A speed button: a checkable tool button. Through the accessibility
// interface (a screen reader, on-screen keyboards, test tools) its "toggle"
// and "press" actions are a click. Qt's own accessible button only flips the
// checked state on "toggle", which the program's handlers, listening to
// clicks, never hear: the button would then claim a state the program is
// not in.

#include <QToolButton>

namespace platform {

class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr);
};

} // namespace platform
