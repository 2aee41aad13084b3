#pragma once
// Files that come from outside the program (setup, project and table files,
// a site's own sounds) are read only when they are regular files, and only up
// to a bound far above the largest real one: a FIFO would block the reader
// until something writes to it, and a device such as /dev/zero never ends.
// Saves replace only regular files, so that a device node or a FIFO is never
// turned into a file. A symbolic link counts as what it points to.

#include <QByteArray>
#include <QString>

namespace platform {

enum class ReadOutcome {
    Read,       // `bytes` holds the whole file
    Missing,    // nothing of that name
    NotRegular, // a folder, a FIFO, a device or a socket
    TooLarge,   // more than the bound
    Failed,     // it could not be opened or read; `error` says why
};

struct TFileRead {
    ReadOutcome outcome = ReadOutcome::Failed;
    QByteArray bytes;
    QString error; // the system's reason, for Missing and Failed
};

// The whole content of `path` when it is a regular file of at most
// `maxBytes` bytes.
TFileRead readRegularFile(const QString& path, qint64 maxBytes);

// Whether a save may put a new file in place of `path`: nothing is there yet,
// or a regular file (through a link, its target is replaced).
bool mayReplace(const QString& path);

// The operator's sentence for a refused save or read of such a file.
QString notRegularReason();

// "16 MB" style text of a bound, for messages.
QString sizeText(qint64 bytes);

} // namespace platform
