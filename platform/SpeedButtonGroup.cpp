/*
 * Keeps at most one of its buttons down while letting all be up. Each added button is made
 * checkable and its toggled signal is routed to onToggled, which releases the other buttons when
 * one goes down.
 */
#include "platform/SpeedButtonGroup.h"

#include <QAbstractButton>

namespace platform {

TSpeedButtonGroup::TSpeedButtonGroup(QObject* parent)
    : QObject(parent) {}

void TSpeedButtonGroup::addButton(QAbstractButton* button) {
    if (button == nullptr || buttons_.contains(button))
        return;
    button->setCheckable(true);
    buttons_.append(button);
    connect(button, &QAbstractButton::toggled, this,
            [this, button](bool checked) { onToggled(button, checked); });
    // Drops a deleted button from the list, so that checkedButton and onToggled do not reach it
    // afterwards.
    connect(button, &QObject::destroyed, this, [this, button] { buttons_.removeAll(button); });
    // A button that is already down when added releases any other that is down.
    if (button->isChecked())
        onToggled(button, true);
}

QAbstractButton* TSpeedButtonGroup::checkedButton() const {
    for (QAbstractButton* button : buttons_) {
        if (button->isChecked())
            return button;
    }
    return nullptr;
}

void TSpeedButtonGroup::onToggled(QAbstractButton* button, bool checked) {
    // Releasing the others emits their toggled(false), which needs no
    // handling here; the buttons' own listeners still hear it.
    if (!checked)
        return;
    // Walks a copy, since each setChecked(false) emits toggled and the listeners it reaches may
    // run code that changes buttons_.
    const QList<QAbstractButton*> others = buttons_;
    for (QAbstractButton* other : others) {
        if (other != button && other->isChecked())
            other->setChecked(false);
    }
}

} // namespace platform
