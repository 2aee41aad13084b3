#pragma once
// The tests' way into the main window. Controls are found by their object
// name (the window names each after its member) or accessible name; the record
// of the work and the stage session are reached through their own interfaces;
// the few facts no control shows (the folders, the setup's port, shutting
// down) through WindowDriver. When the window changes, this file changes, not
// every test that drives it.

#include "microstage/TTavlinForm.h"
#include "platform/SetupDirectory.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTest>
#include <QWidget>
#include <QtGlobal>
#include <memory>

namespace drive {

inline TTavlinForm& window(TTavlinForm& form) {
    return form;
}
inline TTavlinForm& window(TTavlinForm* form) {
    return *form;
}
inline TTavlinForm& window(const std::unique_ptr<TTavlinForm>& form) {
    return *form;
}
inline const TTavlinForm& window(const TTavlinForm& form) {
    return form;
}
inline const TTavlinForm& window(const TTavlinForm* form) {
    return *form;
}

// An object of the window by its object name, or a widget by its accessible
// name when no object has that name; nullptr when there is none (a window or
// dialog not open yet, or closed and gone). An empty name finds any of type T.
template <class T = QWidget, class W> T* find(const W& form, const QString& name) {
    const QObject& root = window(form);
    if (T* object = root.findChild<T*>(name))
        return object;
    for (T* object : root.findChildren<T*>())
        if (const auto* widget = qobject_cast<const QWidget*>(object);
            widget && widget->accessibleName() == name)
            return object;
    return nullptr;
}

// A control the window always has: a missing one is a fault of the test or of
// the window's naming, and stops the run with its name.
template <class T = QWidget, class W> T* control(const W& form, const QString& name) {
    T* object = find<T>(form, name);
    if (!object)
        qFatal("The window has no %s named \"%s\"", T::staticMetaObject.className(),
               qPrintable(name));
    return object;
}

// A double click on a control, as the operator's mouse gives it.
template <class W> void doubleClick(const W& form, const QString& name) {
    QTest::mouseDClick(control<QWidget>(form, name), Qt::LeftButton);
}

// The record of the work and the stage session of the window.
template <class W> decltype(auto) project(W&& form) {
    return window(form).Project();
}
template <class W> decltype(auto) session(W&& form) {
    return window(form).Session();
}

// A setup file naming COM `port` (a simulator's), for the window started next.
inline bool setupForPort(int port) {
    QDir().mkpath(platform::setupDirectory());
    QFile setup(platform::setupFilePath());
    return setup.open(QIODevice::WriteOnly) &&
           setup.write("[USB Comms]\r\nPort Number=" + QByteArray::number(port) + "\r\n") > 0;
}

// Shows the window and puts it on line, polling every 10 ms.
template <class W> void goOnLine(W& form) {
    control<QTimer>(form, QStringLiteral("tCommsDelay"))->setInterval(10);
    window(form).show();
    control<QToolButton>(form, QStringLiteral("sbOnLine"))->click();
}

} // namespace drive

// The window's state that shows in no control.
struct WindowDriver {
    template <class W> static const QString& startDirectory(const W& form) {
        return drive::window(form).StartDirectory;
    }
    template <class W> static const QString& dataFolder(const W& form) {
        return drive::window(form).dataFolder_;
    }
    template <class W> static const QString& dialogFilter(const W& form) {
        return drive::window(form).dialogFilter_;
    }
    template <class W> static int setupPortNumber(const W& form) {
        return drive::window(form).SetupPortNumber;
    }
    template <class W> static bool shuttingDown(const W& form) {
        return drive::window(form).ShuttingDown;
    }

    // Operations no single control starts (a reply arriving, a point
    // recorded as the measure button records it, a save without its dialog).
    template <class W> static void usbSuccess(W&& form) { drive::window(form).USBSuccess(); }
    template <class W> static void shutdownTimer(W&& form) { drive::window(form).tShutdownTimer(); }
    template <class W> static void recordPoint(W&& form, float x, float y, float z) {
        drive::window(form).RecordPoint(x, y, z);
    }
    template <class W> static void plotMeasuredPoint(W&& form, float x, float y, float z) {
        drive::window(form).PlotMeasuredPoint(x, y, z);
    }
    template <class W> static void plotLiveMarker(W&& form, float x, float y, float z) {
        drive::window(form).PlotLiveMarker(x, y, z);
    }
    template <class W> static void clearAll(W&& form) { drive::window(form).ClearAll(); }
    template <class W> static bool hasRecordedPoints(const W& form) {
        return drive::window(form).HasRecordedPoints();
    }
    template <class W> static bool saveProject(W&& form) {
        return drive::window(form).SaveProject();
    }
    template <class W> static void saveViewPicture(W&& form, int view) {
        drive::window(form).SaveViewPicture(view);
    }
    // A click on point `index` of the X-Y view's measured series.
    template <class W> static void series1Click(W&& form, int index) {
        drive::window(form).Series1Click(index);
    }
};
