#pragma once
// Things that are not regular files, made where a test's file should be: a
// FIFO (which blocks a reader that opens it), links to a FIFO and to an
// endless device, and a folder. Only reads ever go to the device; saves are
// tried on the FIFO, which a faulty save would turn into a regular file.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace SpecialFiles {

// "fifo", "link to fifo", "folder", "link to /dev/zero", "link to a device";
// true when made. The device is a node of the null device made beside the
// link where the system allows it, so that a faulty save run as root
// replaces that node and not the system's /dev/null; elsewhere the link goes
// to /dev/null, which a user cannot replace.
inline bool make(const QString& kind, const QString& path) {
    const QString fifo = path + QStringLiteral(".fifo");
    if (kind == QLatin1String("link to a device")) {
        const QString node = path + QStringLiteral(".device");
        if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0)
            return QFile::link(node, path);
        return ::geteuid() != 0 && QFile::link(QStringLiteral("/dev/null"), path);
    }
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == QLatin1String("link to fifo"))
        return ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0 && QFile::link(fifo, path);
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(path);
    if (kind == QLatin1String("link to /dev/zero"))
        return QFile::link(QStringLiteral("/dev/zero"), path);
    return false;
}

// What a save must leave as it was: the thing at `path`, through links.
inline bool stillSpecial(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && !info.isFile();
}

} // namespace SpecialFiles
