/*
 * Runs a throwaway PostgreSQL cluster for tests. start() picks the newest installed server
 * programs, writes the server password file, initialises a data folder with initdb, takes a free
 * loopback port, writes a client password file that PGPASSFILE points at, and launches the server
 * with pg_ctl. Every server program goes through run(), which switches to the nobody user when the
 * process is root. stop() and restart() only stop and start the server on the same data folder and
 * port. The destructor stops a running server and deletes the client password file.
 * createDatabase() connects to the postgres maintenance database and issues CREATE DATABASE.
 */
#include "PrivatePostgres.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QVersionNumber>

#include <pwd.h>
#include <unistd.h>

namespace {

// The newest server version installed (Debian keeps them side by side).
QString ServerBin() {
    // Stays empty when no version folder holds initdb, which start() reports as the server
    // programs being absent.
    QString best;
    QVersionNumber bestVersion;
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    for (const QString& version : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = root.filePath(version + QStringLiteral("/bin"));
        // Versions compare numerically, so a folder named 16 beats 9 even though 9 sorts after 16
        // as text. A folder name with no leading number parses as a null version, which never
        // beats the initial null best, so such folders are skipped.
        const QVersionNumber number = QVersionNumber::fromString(version);
        if (QFile::exists(bin + QStringLiteral("/initdb")) && number > bestVersion) {
            best = bin;
            bestVersion = number;
        }
    }
    return best;
}

} // namespace

// Runs before the folder_ member is destroyed, so pg_ctl still finds the data folder when
// stopping. A stop error is dropped.
TPrivatePostgres::~TPrivatePostgres() {
    QString ignored;
    if (running_)
        stop(ignored);
    // The client password file lives in the shared temp folder, outside folder_, so it is not
    // removed along with the temporary folder.
    if (!passFile_.isEmpty())
        QFile::remove(passFile_);
}

bool TPrivatePostgres::run(const QString& program, const QStringList& arguments, QString& error,
                           int timeoutMs) {
    QProcess process;
    // With merged channels, readAll() returns both stdout and stderr for the error message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(folder_.path());
    // PostgreSQL refuses to run as root: as root, the server runs as nobody.
    if (geteuid() == 0)
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), QStringLiteral("nobody"),
                                  QStringLiteral("--"), bin_ + QLatin1Char('/') + program} +
                          arguments);
    else
        process.start(bin_ + QLatin1Char('/') + program, arguments);
    // A timeout, a crash or a non-zero exit code all count as failure. If the program could not be
    // started at all, waitForFinished returns false and errorString says why.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        error = QStringLiteral("%1 failed: %2 %3")
                    .arg(program, process.errorString(), QString::fromLocal8Bit(process.readAll()));
        // After a timeout the child is still running, so it is killed before returning.
        if (process.state() != QProcess::NotRunning)
            process.kill();
        return false;
    }
    return true;
}

bool TPrivatePostgres::start(QString& error) {
    bin_ = ServerBin();
    if (bin_.isEmpty()) {
        error = QStringLiteral("The PostgreSQL server programs (initdb, pg_ctl) are not "
                               "installed: install the postgresql package "
                               "(tools/install-deps.sh does).");
        return false;
    }
    if (!folder_.isValid()) {
        error = QStringLiteral("No temporary folder for the server");
        return false;
    }
    // initdb reads the superuser's password from this file via --pwfile. The file sits in folder_,
    // so the chown below lets nobody read it.
    const QString passwordFile = folder_.filePath(QStringLiteral("password"));
    QFile secret(passwordFile);
    if (!secret.open(QIODevice::WriteOnly) || secret.write(password().toUtf8() + '\n') < 0)
        return (error = QStringLiteral("Cannot write the password file")), false;
    secret.close();
    // As root, run() executes initdb and the server as nobody. That user must be able to create
    // the data folder inside folder_ and read the password file, so both are handed over.
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody)
            return (error = QStringLiteral("No user \"nobody\" to run the server as")), false;
        if (chown(QFile::encodeName(folder_.path()).constData(), nobody->pw_uid, nobody->pw_gid) !=
                0 ||
            chown(QFile::encodeName(passwordFile).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
            return (error = QStringLiteral("Cannot hand the server's folder to nobody")), false;
    }
    // scram-sha-256 makes every connection need the password. -E UTF8 and --locale=C fix encoding
    // and collation whatever the machine's locale is, and --no-sync skips flushing the new cluster
    // to disk.
    if (!run(QStringLiteral("initdb"),
             {QStringLiteral("-D"), folder_.filePath(QStringLiteral("data")), QStringLiteral("-U"),
              user(), QStringLiteral("-A"), QStringLiteral("scram-sha-256"),
              QStringLiteral("--pwfile=") + passwordFile, QStringLiteral("-E"),
              QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
             error))
        return false;
    {
        // Listening on port zero lets the system choose a free loopback port. The probe is
        // destroyed at the end of the block, which frees that port for the server.
        QTcpServer probe; // a free port on the loopback address
        if (!probe.listen(QHostAddress::LocalHost))
            return (error = QStringLiteral("No free local port")), false;
        port_ = probe.serverPort();
    }
    // Clients (this test and the station processes it starts) find the
    // password as a station would, in the file PGPASSFILE names.
    const QString passFile = passFile_ = QDir::temp().filePath(
        QStringLiteral("tavlin-pgpass-%1-%2").arg(QCoreApplication::applicationPid()).arg(port_));
    QFile pgpass(passFile);
    if (!pgpass.open(QIODevice::WriteOnly) ||
        pgpass.write(
            QStringLiteral("127.0.0.1:%1:*:%2:%3\n")
                .arg(port_)
                .arg(user(), QString(password()).replace(QLatin1Char(':'), QLatin1String("\\:")))
                .toUtf8()) < 0)
        return (error = QStringLiteral("Cannot write the client password file")), false;
    pgpass.close();
    // libpq ignores a password file that group or others can read, so only the owner may read and
    // write it.
    pgpass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Set in this process's environment, so both this process and the child processes it starts
    // find the password without it appearing in their settings.
    qputenv("PGPASSFILE", QFile::encodeName(passFile));
    return startServer(error);
}

bool TPrivatePostgres::startServer(QString& error) {
    if (!run(QStringLiteral("pg_ctl"),
             {QStringLiteral("-D"), folder_.filePath(QStringLiteral("data")), QStringLiteral("-l"),
              folder_.filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
              QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"),
              QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                             "-c max_connections=60")
                  .arg(port_)
                  .arg(folder_.path()),
              QStringLiteral("start")},
             error, 90000))
        return false;
    running_ = true;
    return true;
}

bool TPrivatePostgres::stop(QString& error) {
    // Fast mode ends open sessions instead of waiting for clients to disconnect, and -w returns
    // only once the server has stopped. The data folder stays for restart().
    if (!run(QStringLiteral("pg_ctl"),
             {QStringLiteral("-D"), folder_.filePath(QStringLiteral("data")), QStringLiteral("-m"),
              QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")},
             error))
        return false;
    running_ = false;
    return true;
}

// Reuses the cluster, port and password files made by start(), so it only works after a successful
// start().
bool TPrivatePostgres::restart(QString& error) {
    return startServer(error);
}

bool TPrivatePostgres::createDatabase(const QString& name, Results::TConnectionSettings& settings,
                                      QString& error) {
    // Reset first so that no field from an earlier use remains. The password is left unset here.
    settings = {};
    settings.kind = Results::TConnectionSettings::Kind::PostgreSQL;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = port_;
    settings.user = user();
    settings.database = name;
    settings.connectTimeoutSeconds = 2;
    // A named connection keeps this administrative connection apart from Qt's default connection
    // and from any connection the test opens.
    const QString connection = QStringLiteral("private-postgres-admin");
    {
        // The QSqlDatabase handle lives only in this block, so it is gone before removeDatabase is
        // called, which expects no copy still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(settings.host);
        db.setPort(port_);
        db.setUserName(user());
        // Connects to the postgres maintenance database, since the new database does not exist
        // yet.
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name)))
                error = query.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    // Success is judged by error being empty, so callers pass in an empty string.
    return error.isEmpty();
}
