#pragma once
// The application title: the caption of the standard error box and of the
// plain message boxes. It is kept apart from Qt's application display name,
// because Qt appends a display name to every window title it hands to the
// window system on Linux ("Caption — Display name"), and the programs'
// captions must stand alone.

#include <QString>

namespace platform {

void setApplicationTitle(const QString& title);

// The title set above, or the application name when none was set.
QString applicationTitle();

// A program's name (command line, --version, the window class the desktop
// matches with its menu entry), version and application title; the menu
// entry is com.tavlinsoft.<entry>, by default the name. Qt's application
// display name stays unset.
void setProgramIdentity(const QString& name, const QString& version, const QString& title,
                        const QString& entry = QString());

} // namespace platform
