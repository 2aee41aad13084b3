/*
 * Holds the application title in a function-local static; setProgramIdentity fills it along with
 * Qt's name, version and desktop file name, and applicationTitle reads it back.
 */
#include "platform/ApplicationTitle.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace platform {

namespace {

QString& storedTitle() {
    static QString title;
    return title;
}

} // namespace

void setApplicationTitle(const QString& title) {
    storedTitle() = title;
}

QString applicationTitle() {
    const QString& title = storedTitle();
    // An empty title, whether never set or set empty, falls back to the application name.
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

void setProgramIdentity(const QString& name, const QString& version, const QString& title,
                        const QString& entry) {
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(version);
    // The menu entries are named after the programs (packaging/).
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tavlinsoft.") +
                                        (entry.isEmpty() ? name : entry));
    setApplicationTitle(title);
}

} // namespace platform
