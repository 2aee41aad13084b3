#include "microstage/link/TLinkStatusLine.h"

namespace {

const QColor Calm(0xEC, 0xE9, 0xD8);
const QColor Alert(0xFF, 0xE0, 0x80);
const QColor Ink(0x00, 0x00, 0x00);

} // namespace

TLinkStatusLine::TLinkStatusLine(QWidget* parent)
    : QLabel(parent) {
    setObjectName(QStringLiteral("stLinkStatus"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setIndent(6);
    setAutoFillBackground(true);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setWordWrap(true);
    // Focusable from the keyboard, so that a screen reader can be brought to it.
    setFocusPolicy(Qt::TabFocus);
    Show({}, false);
}

void TLinkStatusLine::Show(const QString& text, bool trouble) {
    trouble_ = trouble;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, trouble ? Alert : Calm);
    palette.setColor(QPalette::Active, QPalette::WindowText, Ink);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, Ink);
    // Grey when disabled, as every text of the window.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    setPalette(palette);
    setText(text);
    setAccessibleName(text);
    // A long text is cut at the window's edge; the whole of it is a hover away.
    setToolTip(text);
}
