#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Opens `path` into `file` and checks again, on what was opened and without
// blocking, that it is a regular file, in case the name was given to a FIFO or
// a device after the first check. On failure fills `result` and returns false.
bool openRegular(QFile& file, const QString& path, TFileRead& result) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.outcome = errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        result.outcome = ReadOutcome::NotRegular;
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        result.error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

TFileRead readRegularFile(const QString& path, qint64 maxBytes) {
    TFileRead result;
    const QFileInfo info(path);
    if (!info.exists()) {
        result.outcome = ReadOutcome::Missing;
        result.error = QStringLiteral("No such file or directory");
        return result;
    }
    // Checked before opening: opening a FIFO for reading already blocks, and
    // opening a serial device raises its control lines.
    if (!info.isFile()) {
        result.outcome = ReadOutcome::NotRegular;
        return result;
    }
    QFile file(path);
    if (!info.isNativePath()) {
        // Qt's own resources: built into the program, nothing can swap them.
        if (!file.open(QIODevice::ReadOnly)) {
            result.error = file.errorString();
            return result;
        }
    } else if (!openRegular(file, path, result)) {
        return result;
    }
    // One byte more than the bound tells a file at the bound from a larger one.
    result.bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        result.bytes.clear();
        result.error = file.errorString();
        return result;
    }
    if (result.bytes.size() > maxBytes) {
        result.bytes.clear();
        result.outcome = ReadOutcome::TooLarge;
        return result;
    }
    result.outcome = ReadOutcome::Read;
    return result;
}

bool mayReplace(const QString& path) {
    const QFileInfo info(path);
    // A dangling link does not exist either: the save makes its target.
    return !info.exists() || info.isFile();
}

QString notRegularReason() {
    return QStringLiteral("it is not a regular file (a folder, a device or a pipe)");
}

QString sizeText(qint64 bytes) {
    constexpr qint64 MB = 1024 * 1024;
    if (bytes >= MB && bytes % MB == 0)
        return QStringLiteral("%1 MB").arg(bytes / MB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace platform
