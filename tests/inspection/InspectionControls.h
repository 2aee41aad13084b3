#pragma once
// The Inspection window's controls as the operator uses them: found by
// object name, typed into, chosen from. A test class derives from it and
// says where its window is.

#include "microstage/inspection/ui/TInspectionWindow.h"

#include <QComboBox>
#include <QLineEdit>

class TInspectionControls {
protected:
    virtual ~TInspectionControls() = default;
    virtual TInspectionWindow* InspectionWindow() const = 0;

    template <class T = QWidget> T* Control(const char* name) const {
        return InspectionWindow()->findChild<T*>(QLatin1String(name));
    }
    void Type(const char* name, const QString& text) const {
        Control<QLineEdit>(name)->setText(text);
    }
    // Picks an entry as a click on it does, so the window hears of it.
    void Choose(const char* combo, const QString& text) const {
        auto* box = Control<QComboBox>(combo);
        box->setCurrentIndex(box->findText(text));
        Q_EMIT box->activated(box->currentIndex());
    }
};
