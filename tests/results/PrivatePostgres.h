#pragma once
// A PostgreSQL server of the test's own: its data folder in a temporary
// folder, run as an unprivileged user (nobody, when the tests run as root) on
// a free local port, with a password that clients find in a password file
// named by PGPASSFILE, as a station's would be. Stopped when destroyed.

#include "microstage/results/ResultsStore.h"

#include <QString>
#include <QTemporaryDir>

class TPrivatePostgres {
public:
    TPrivatePostgres() = default;
    ~TPrivatePostgres();

    // Makes the cluster and starts the server; false with `error` in words
    // (the server programs missing included).
    bool start(QString& error);
    bool stop(QString& error);    // the server only; the cluster stays
    bool restart(QString& error); // after stop()
    bool running() const { return running_; }

    // A fresh, empty database on the server, as connection settings.
    bool createDatabase(const QString& name, Results::TConnectionSettings& settings,
                        QString& error);

    int port() const { return port_; }
    static QString user() { return QStringLiteral("tavlin"); }
    static QString password() { return QStringLiteral("s3cret word"); }

private:
    bool run(const QString& program, const QStringList& arguments, QString& error,
             int timeoutMs = 60000);
    bool startServer(QString& error);

    QTemporaryDir folder_{QStringLiteral("/tmp/tavlin-pg-XXXXXX")};
    QString bin_;
    QString passFile_; // the clients' password file
    int port_ = 0;
    bool running_ = false;
};
