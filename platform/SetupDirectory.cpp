/*
 * Builds the paths of the shared setup folder, its setup file and its port-link folder, all from
 * the per-user generic config location.
 */
#include "platform/SetupDirectory.h"

#include <QStandardPaths>

namespace platform {

QString setupDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/TavlinSoft");
}

QString setupFilePath() {
    return setupDirectory() + u'/' + QLatin1String(SetupFileName);
}

QString portLinkDirectory() {
    return setupDirectory() + QStringLiteral("/ports");
}

} // namespace platform
