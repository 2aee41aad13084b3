#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>

namespace platform {

TFileRead readRegularFile(const QString& path, qint64 maxBytes) {
    TFileRead result;
    const QFileInfo info(path);
    if (!info.exists()) {
        result.outcome = ReadOutcome::Missing;
        result.error = QStringLiteral("No such file or directory");
        return result;
    }
    // Checked before opening: opening a FIFO for reading already blocks.
    if (!info.isFile()) {
        result.outcome = ReadOutcome::NotRegular;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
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
