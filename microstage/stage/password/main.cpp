// Sets the maintenance password of this machine: reads the new password from
// standard input (one line) and stores only its salted hash in the setup file.
//
//     tavlin-maintenance-password            # the setup file of this user
//     tavlin-maintenance-password FILE       # another setup file

#include "microstage/stage/MaintenancePassword.h"
#include "platform/IniFile.h"
#include "platform/SetupDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (arguments.size() > 2) {
        err << "usage: tavlin-maintenance-password [setup file]\n";
        return 2;
    }
    const QString setupFile = arguments.size() == 2 ? arguments[1] : platform::setupFilePath();

    QTextStream in(stdin);
    const QString password = in.readLine();
    if (password.isEmpty()) {
        err << "no password given: nothing changed\n";
        return 1;
    }
    QDir().mkpath(QFileInfo(setupFile).absolutePath());
    try {
        MaintenancePassword::WriteRecord(setupFile, password);
    } catch (const platform::EIniFileError& error) {
        err << error.what() << '\n';
        return 1;
    }
    err << "maintenance password stored (as a salted hash) in " << setupFile << '\n';
    return 0;
}
