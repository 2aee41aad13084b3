/*
 * Creates a symbolic link from a chosen path to the simulator's device and later removes it. It
 * remembers both ends so that remove() undoes only a link it made itself; until create() succeeds,
 * remove() does nothing.
 */
#include "tools/stagesim/PortLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace stagesim {

bool PortLink::create(const QString& linkPath, const QString& device, bool force, QString* error) {
    const QFileInfo link(linkPath);
    if (!QDir().mkpath(link.absolutePath())) {
        *error = QStringLiteral("cannot create the folder %1").arg(link.absolutePath());
        return false;
    }
    // isSymLink is tested as well because exists() follows the link, and it is false for a link
    // whose target is gone.
    if (link.isSymLink() || link.exists()) {
        const QString target = link.symLinkTarget();
        // For example, a link to /dev/pts/7 left from an earlier run counts as stale and is
        // replaced without force.
        const bool stale = link.isSymLink() && (!QFileInfo::exists(target) ||
                                                target.startsWith(QLatin1String("/dev/pts/")));
        if (!stale && !force) {
            *error =
                QStringLiteral("%1 already exists%2; use --force to replace it")
                    .arg(linkPath,
                         target.isEmpty() ? QString() : QStringLiteral(" and points to ") + target);
            return false;
        }
        if (!QFile::remove(linkPath)) {
            *error = QStringLiteral("cannot replace %1").arg(linkPath);
            return false;
        }
    }
    if (!QFile::link(device, linkPath)) {
        *error = QStringLiteral("cannot create the link %1 -> %2").arg(linkPath, device);
        return false;
    }
    path_ = linkPath;
    device_ = device;
    return true;
}

void PortLink::remove() {
    if (path_.isEmpty())
        return;
    if (QFileInfo(path_).symLinkTarget() == device_)
        QFile::remove(path_);
    path_.clear();
}

} // namespace stagesim
