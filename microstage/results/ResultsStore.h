#pragma once
// The results store: finished parts in an SQL database through Qt SQL, an
// SQLite file on the station by default or a shared PostgreSQL server. The
// program creates and migrates the schema itself (versioned migrations and a
// version table) and refuses, without altering it, a schema newer than it
// knows. Each part is one transaction under its idempotent key, so storing the
// same part again never doubles it. An SQLite store also holds the queue of
// parts waiting for a server that cannot be reached.
//
// One store is one connection and belongs to the thread that opened it.

#include "microstage/results/PartRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSqlError;

namespace Results {

struct TConnectionSettings {
    enum class Kind { SQLite, PostgreSQL };
    Kind kind = Kind::SQLite;
    QString file;    // SQLite: the database file
    QString host;    // PostgreSQL: the server; the password comes from libpq
    int port = 5432; // (PGPASSWORD, PGPASSFILE or ~/.pgpass), never from here
    QString database;
    QString user;
    int connectTimeoutSeconds = 5;
    int busyTimeoutMs = 2000; // SQLite: how long to wait for another program's lock

    bool isServer() const { return kind == Kind::PostgreSQL; }
    // "the results database /path/results.sqlite" or "the results server host:port (database)"
    QString describe() const;
};

// What the statistics ask for: one program and one characteristic, optionally
// narrowed to a time span (UTC), a station and an operator. An empty
// characteristic selects every characteristic (for exports).
struct TSelection {
    QString program;
    QString characteristic;
    QDateTime fromUtc; // invalid: no bound
    QDateTime toUtc;
    QString station;
    QString operatorLogin;
};

// One value of one characteristic of one part.
struct TSample {
    QString partKey;
    QString serial;
    QDateTime finishedUtc;
    QString station;
    QString operatorLogin;
    TCharacteristicResult result;
};

class TResultsStore {
public:
    static constexpr int LatestSchemaVersion = 3;

    explicit TResultsStore(TConnectionSettings settings);
    ~TResultsStore();
    TResultsStore(const TResultsStore&) = delete;
    TResultsStore& operator=(const TResultsStore&) = delete;

    const TConnectionSettings& settings() const { return settings_; }

    // Connects and brings the schema up to `schemaVersion` (older versions only
    // for tests of the migration). False with error() when the database cannot
    // be reached, is no database, or holds a newer schema (left as it is).
    bool open(int schemaVersion = LatestSchemaVersion);
    void close();
    bool isOpen() const;

    // What went wrong last, in words for the operator.
    const QString& error() const { return error_; }

    // The schema version in the database; -1 when it cannot be read.
    int schemaVersion();

    enum class Outcome { Stored, AlreadyStored, Failed };
    // Stores the part in one transaction. `afterCharacteristic` is called after
    // each characteristic's row is written, inside the transaction.
    Outcome storePart(const TPartRecord& part,
                      const std::function<void(int)>& afterCharacteristic = {});
    bool loadPart(const QString& key, TPartRecord& part);
    int partCount(); // -1 on failure

    // The local queue of parts for the server, in the order they were queued.
    bool enqueue(const TPartRecord& part);
    // The oldest queued part; `found` false when the queue is empty.
    bool oldestQueued(TPartRecord& part, bool& found);
    bool dequeue(const QString& key);
    int queuedCount(); // -1 on failure

    // What there is to choose from, sorted.
    QStringList programs();
    QStringList characteristicNames(const QString& program);
    QStringList stations();
    QStringList operators();

    // The selected values in time order; false with error() on failure.
    bool samples(const TSelection& selection, QList<TSample>& out);

private:
    bool connect(const QString& driver);
    bool exec(const QString& statement);
    bool begin();
    bool commit();
    void rollback();
    bool migrate(int target);
    bool fail(const QString& what, const QSqlError& error);
    QStringList distinct(const QString& statement, const QString& bound = {});

    struct TStatements;
    TStatements& statements();

    TConnectionSettings settings_;
    QString connection_;
    QString error_;
    // Storing a part's statements, prepared once for the connection.
    std::unique_ptr<TStatements> statements_;
};

} // namespace Results
