#pragma once
// The strip along the bottom of the main window that says the link's state in
// words. Screen readers read it: its accessible name follows its text.

#include <QLabel>

class TLinkStatusLine : public QLabel {
    Q_OBJECT
public:
    // Height of the strip, two lines of text; the window's client area grows
    // by this much below every other control.
    static constexpr int Height = 32;

    explicit TLinkStatusLine(QWidget* parent = nullptr);

    // The text, and whether it reports trouble (a stronger background; the
    // words say it all the same).
    void Show(const QString& text, bool trouble);
    bool ShowsTrouble() const { return trouble_; }

private:
    bool trouble_ = false;
};
