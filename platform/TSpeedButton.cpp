/*
 * Gives every TSpeedButton an accessibility interface whose toggle and press actions click the
 * button, so assistive tools take the same clicked path as the mouse. The constructor installs,
 * once per process, a factory that Qt asks whenever it needs an accessible object. The factory
 * answers only for the TSpeedButton class name and returns null otherwise, which leaves other
 * widgets to Qt's other factories. The interface reports the button as checkable with its live
 * checked and down state, and takes its name and accelerator from the button's text and shortcut.
 */
#include "platform/TSpeedButton.h"

#include <QAccessibleWidget>

namespace platform {

namespace {

class TSpeedButtonAccessible : public QAccessibleWidget {
public:
    explicit TSpeedButtonAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    // Checked and pressed are read from the button on each query, so they follow clicks without
    // any notification from here.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        s.pressed = button()->isDown();
        return s;
    }

    QString text(QAccessible::Text t) const override {
        // With no explicit accessible name the visible text serves, minus its mnemonic marker:
        // "&Run" is read as "Run".
        if (t == QAccessible::Name && button()->accessibleName().isEmpty())
            return QString(button()->text()).remove(u'&');
        if (t == QAccessible::Accelerator && !button()->shortcut().isEmpty())
            return button()->shortcut().toString(QKeySequence::NativeText);
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override {
        QStringList names;
        // A disabled button offers neither action, so no tool can trigger it; the base class's
        // actions follow either way.
        if (widget()->isEnabled())
            names << toggleAction() << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == toggleAction() || action == pressAction()) {
            // The same path as a mouse click: checked state, group, handlers.
            if (widget()->isEnabled())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    // Both actions report the button's shortcut in native form, the same text as the Accelerator
    // query.
    QStringList keyBindingsForAction(const QString& action) const override {
        if ((action == toggleAction() || action == pressAction()) &&
            !button()->shortcut().isEmpty())
            return {button()->shortcut().toString(QKeySequence::NativeText)};
        return QAccessibleWidget::keyBindingsForAction(action);
    }
};

QAccessibleInterface* speedButtonAccessible(const QString& className, QObject* object) {
    // Only objects whose meta-object is named TSpeedButton pass, which keeps the static_cast below
    // valid.
    if (className == QLatin1String(TSpeedButton::staticMetaObject.className()))
        return new TSpeedButtonAccessible(static_cast<TSpeedButton*>(object));
    return nullptr;
}

} // namespace

TSpeedButton::TSpeedButton(QWidget* parent)
    : QToolButton(parent) {
    // A function-local static runs the lambda only on the first construction, so the factory is
    // installed once however many buttons exist.
    static const bool installed = [] {
        QAccessible::installFactory(speedButtonAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setCheckable(true);
}

} // namespace platform
