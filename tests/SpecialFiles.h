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

namespace SpecialFiles {

// "fifo", "link to fifo", "folder", "link to /dev/zero"; true when made.
inline bool make(const QString& kind, const QString& path) {
    const QString fifo = path + QStringLiteral(".fifo");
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
