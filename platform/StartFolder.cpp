/*
 * Picks the per-user data folder under the documents location, or under the home folder when no
 * documents location is known, and makes it the current folder.
 */
#include "platform/StartFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

QString menuStartFolder() {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return documents + QStringLiteral("/TavlinSoft");
}

bool enterMenuStartFolder(QString* error) {
    const QString folder = menuStartFolder();
    // mkpath also succeeds when the folder already exists, so only a failure to create or enter it
    // reaches the message below. The message breaks its lines with a carriage return.
    if (QDir().mkpath(folder) && QDir::setCurrent(folder))
        return true;
    if (error) {
        *error =
            QStringLiteral("Cannot create or open the data folder ") +
            QDir::toNativeSeparators(folder) + QStringLiteral(".\rThe data stays in ") +
            QDir::toNativeSeparators(QDir::currentPath()) +
            QStringLiteral(". Check that the documents folder can be written, or start the program "
                           "from a terminal in the folder for its data.");
    }
    return false;
}

} // namespace platform
