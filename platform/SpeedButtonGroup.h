#pragma once
// A group of checkable buttons of which at most one is down, and all may be up:
// pressing a button that is up puts it down and releases the others; pressing
// the one that is down releases it. (QButtonGroup cannot release all buttons
// while exclusive.)

#include <QList>
#include <QObject>

class QAbstractButton;

namespace platform {

class TSpeedButtonGroup : public QObject {
    Q_OBJECT
public:
    explicit TSpeedButtonGroup(QObject* parent = nullptr);

    void addButton(QAbstractButton* button);
    const QList<QAbstractButton*>& buttons() const { return buttons_; }

    // The button that is down, or nullptr.
    QAbstractButton* checkedButton() const;

private:
    void onToggled(QAbstractButton* button, bool checked);

    QList<QAbstractButton*> buttons_;
};

} // namespace platform
