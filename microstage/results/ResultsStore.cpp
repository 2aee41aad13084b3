/*
 * Keeps finished parts in a SQL database, either a local SQLite file or a PostgreSQL server, and
 * reads them back for the statistics. open() connects and brings the schema up to the requested
 * version in one transaction. storePart() then writes a part row and its characteristic rows in
 * one transaction, while enqueue(), oldestQueued() and dequeue() hold parts as JSON until they are
 * taken off the queue. Each failure reported through fail() becomes an operator message in error_
 * and a log entry. Each store owns one named Qt connection, set up by connect() and removed by
 * close(), and the prepared statements storePart() reuses live only as long as that connection.
 */
#include "microstage/results/ResultsStore.h"

#include "microstage/results/ResultsLog.h"

#include <QAtomicInt>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

namespace Results {

namespace {

// The time stamps are stored as ISO text in UTC with milliseconds, which sorts
// as time does in both databases.
QString TimeText(const QDateTime& time) {
    // Converting to UTC first gives a fixed 24-character form ending in 'Z', the form the fast
    // path of TimeFromText expects; the fixed width is also what makes text comparison in
    // samples() follow time order.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// The stored form "yyyy-MM-ddTHH:mm:ss.zzzZ" read field by field: the general
// ISO parser costs more than the rest of a statistics query of many parts.
QDateTime TimeFromText(const QString& text) {
    // Reads `length` digits from `from`; any non-digit gives -1, which makes the QDate or QTime
    // below invalid and sends the text to the general parser.
    auto number = [&text](int from, int length) {
        int value = 0;
        for (int i = from; i < from + length; ++i) {
            const int digit = text.at(i).unicode() - '0';
            if (digit < 0 || digit > 9)
                return -1;
            value = value * 10 + digit;
        }
        return value;
    };
    // Fixed positions: year 0-3, month 5-6, day 8-9, hour 11-12, minute 14-15, second 17-18,
    // milliseconds 20-22; the size check keeps every index in range.
    if (text.size() == 24 && text.at(10) == QLatin1Char('T') && text.at(23) == QLatin1Char('Z')) {
        const QDate date(number(0, 4), number(5, 2), number(8, 2));
        const QTime time(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    // Any other form, such as one without milliseconds or with an offset, goes through Qt's ISO
    // parser; text it cannot parse gives an invalid QDateTime.
    return QDateTime::fromString(text, Qt::ISODateWithMs).toUTC();
}

// Each migration brings the schema from the version before it to its own.
// Written in the SQL that SQLite and PostgreSQL share.
const QStringList& Migration(int version) {
    // Entry n-1 is migration n: the first creates parts and characteristics, the second the queue
    // and indexes, the third copies the selection columns onto the characteristic rows, where
    // existing rows get '' from DEFAULT and are then filled by the UPDATE from their part. A
    // database that has recorded version n never runs migrations up to n again, so changing one
    // reaches only new databases.
    static const QList<QStringList> migrations{
        {
            QStringLiteral("CREATE TABLE parts ("
                           "part_key VARCHAR(64) PRIMARY KEY, serial TEXT NOT NULL, "
                           "program TEXT NOT NULL, program_version TEXT NOT NULL, "
                           "operator_login TEXT NOT NULL, station TEXT NOT NULL, "
                           "finished_utc VARCHAR(32) NOT NULL, "
                           "alpha_x DOUBLE PRECISION NOT NULL, alpha_y DOUBLE PRECISION NOT NULL, "
                           "alpha_z DOUBLE PRECISION NOT NULL, theta_x DOUBLE PRECISION NOT NULL, "
                           "theta_y DOUBLE PRECISION NOT NULL, theta_z DOUBLE PRECISION NOT NULL, "
                           "calibration_source TEXT NOT NULL)"),
            QStringLiteral("CREATE TABLE characteristics ("
                           "part_key VARCHAR(64) NOT NULL REFERENCES parts (part_key), "
                           "seq_no INTEGER NOT NULL, name TEXT NOT NULL, kind TEXT NOT NULL, "
                           "nominal DOUBLE PRECISION NOT NULL, "
                           "lower_tolerance DOUBLE PRECISION NOT NULL, "
                           "upper_tolerance DOUBLE PRECISION NOT NULL, "
                           "measured_value DOUBLE PRECISION NOT NULL, "
                           "uncertainty DOUBLE PRECISION NOT NULL, verdict TEXT NOT NULL, "
                           "decision_rule TEXT NOT NULL, PRIMARY KEY (part_key, seq_no))"),
        },
        {
            // The queue for a server that cannot be reached, and the indexes
            // the statistics' selection needs once there are many parts.
            QStringLiteral("CREATE TABLE part_queue (seq BIGINT PRIMARY KEY, "
                           "part_key VARCHAR(64) NOT NULL UNIQUE, payload TEXT NOT NULL)"),
            QStringLiteral("CREATE INDEX characteristics_by_name ON characteristics (name)"),
            QStringLiteral("CREATE INDEX parts_by_program ON parts (program, finished_utc)"),
        },
        {
            // What the statistics select on, kept on each characteristic's row
            // as well: a stored part never changes, so the copies cannot go
            // stale, and a selection over many parts reads one index in time
            // order instead of joining rows scattered by their random keys.
            QStringLiteral("ALTER TABLE characteristics ADD COLUMN program TEXT NOT NULL "
                           "DEFAULT ''"),
            QStringLiteral("ALTER TABLE characteristics ADD COLUMN serial TEXT NOT NULL "
                           "DEFAULT ''"),
            QStringLiteral("ALTER TABLE characteristics ADD COLUMN finished_utc VARCHAR(32) "
                           "NOT NULL DEFAULT ''"),
            QStringLiteral("ALTER TABLE characteristics ADD COLUMN station TEXT NOT NULL "
                           "DEFAULT ''"),
            QStringLiteral("ALTER TABLE characteristics ADD COLUMN operator_login TEXT NOT NULL "
                           "DEFAULT ''"),
            QStringLiteral("UPDATE characteristics SET (program, serial, finished_utc, station, "
                           "operator_login) = (SELECT p.program, p.serial, p.finished_utc, "
                           "p.station, p.operator_login FROM parts p "
                           "WHERE p.part_key = characteristics.part_key)"),
            QStringLiteral("DROP INDEX characteristics_by_name"),
            QStringLiteral("CREATE INDEX characteristics_by_selection ON characteristics "
                           "(program, name, finished_utc, part_key, seq_no)"),
        },
    };
    // Versions count from 1; migrate() asks only for versions above the recorded one, up to its
    // target.
    return migrations.at(version - 1);
}

// Numbers each store's connection name, so stores on different threads never share a Qt
// connection; relaxed ordering is enough because only uniqueness matters.
QAtomicInt connectionCounter;

// A text column is never NULL: a part without a program (an inspection by
// hand) or a serial stores the empty text.
QVariant Text(const QString& text) {
    // A null QString binds as SQL NULL, which the NOT NULL columns would refuse, so the empty text
    // is stored instead.
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

} // namespace

// Names the database in the operator messages built by fail(), open() and migrate(); the port goes
// through its own arg() because it is a number.
QString TConnectionSettings::describe() const {
    if (isServer())
        return QStringLiteral("the results server %1:%2 (database \"%3\", user \"%4\")")
            .arg(host)
            .arg(port)
            .arg(database, user);
    return QStringLiteral("the results database %1").arg(QDir::toNativeSeparators(file));
}

// fetchAndAddRelaxed returns the value before the increment, so the first store gets suffix 0, the
// next 1, and so on for the life of the process.
TResultsStore::TResultsStore(TConnectionSettings settings)
    : settings_(std::move(settings))
    , connection_(
          QStringLiteral("tavlin-results-%1").arg(connectionCounter.fetchAndAddRelaxed(1))) {}

// Releases the statements and removes the named connection, so the name is not left registered
// with Qt.
TResultsStore::~TResultsStore() {
    close();
}

// Passing false keeps database() from opening the connection merely because it was asked about.
bool TResultsStore::isOpen() const {
    return QSqlDatabase::contains(connection_) &&
           QSqlDatabase::database(connection_, false).isOpen();
}

// A part's statements, prepared once for the connection: preparing costs as
// much as running them. On SQLite the characteristics' rows are bound straight
// through SQLite's own interface, on the connection Qt opened: Qt's binding by
// position makes a placeholder name for every value, which cost as much as
// SQLite's writing of the rows. The part's own columns are bound once a part.
struct TResultsStore::TStatements {
    // The part statement is always a QSqlQuery; the rows' statement goes through SQLite directly
    // only when the driver's handle is an sqlite3* and SQLite accepts the text, otherwise it falls
    // back to a QSqlQuery, so PostgreSQL always takes the Qt path.
    explicit TStatements(const QSqlDatabase& db)
        : part(db)
        , row(db) {
        // ON CONFLICT DO NOTHING makes a second store of the same key affect no row instead of
        // failing; storePart() reads that as already stored.
        part.prepare(QStringLiteral(
            "INSERT INTO parts (part_key, serial, program, program_version, operator_login, "
            "station, finished_utc, alpha_x, alpha_y, alpha_z, theta_x, theta_y, theta_z, "
            "calibration_source) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (part_key) DO NOTHING"));
        // The part's six columns come first so they can be bound once per part at positions 0 to 5
        // and left in place while each characteristic fills positions 6 to 15.
        const QString rows = QStringLiteral(
            "INSERT INTO characteristics (part_key, program, serial, finished_utc, station, "
            "operator_login, seq_no, name, kind, nominal, lower_tolerance, upper_tolerance, "
            "measured_value, uncertainty, verdict, decision_rule) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // QSQLITE exposes its connection as a QVariant holding an sqlite3*; the type name check
        // keeps the cast from applying to another driver's handle.
        const QVariant handle = db.driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            sqlite = *static_cast<sqlite3* const*>(handle.constData());
        // A length of -1 lets SQLite read the UTF-8 text up to its terminator; a failed prepare
        // clears sqlite, so every bind and insert below takes the Qt path.
        if (!sqlite || sqlite3_prepare_v2(sqlite, rows.toUtf8().constData(), -1, &sqliteRow,
                                          nullptr) != SQLITE_OK) {
            sqlite = nullptr;
            row.prepare(rows);
        }
    }
    // sqliteRow stays null on the Qt path, and finalizing a null statement does nothing in SQLite.
    ~TStatements() { sqlite3_finalize(sqliteRow); }
    // A copy would finalize the same statement a second time.
    TStatements(const TStatements&) = delete;
    TStatements& operator=(const TStatements&) = delete;

    // In the order storePart() binds them: part_key, program, serial, finished_utc, station,
    // operator_login.
    static constexpr int PartColumns = 6; // part_key ... operator_login

    // Binds value `column` (from 0) of the rows' statement.
    void bind(int column, const QString& text) {
        // SQLite numbers parameters from 1, hence column + 1 below; SQLITE_TRANSIENT makes SQLite
        // copy the bytes, since utf8 is gone once bind returns.
        if (!sqlite) {
            row.bindValue(column, Text(text));
            return;
        }
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(sqliteRow, column + 1, utf8.constData(), int(utf8.size()),
                          SQLITE_TRANSIENT);
    }
    void bind(int column, double value) {
        if (sqlite)
            sqlite3_bind_double(sqliteRow, column + 1, value);
        else
            row.bindValue(column, value);
    }
    void bind(int column, int value) {
        if (sqlite)
            sqlite3_bind_int(sqliteRow, column + 1, value);
        else
            row.bindValue(column, value);
    }
    // Writes the row bound; the error as Qt gives it when it fails.
    bool insertRow(QSqlError& error) {
        // The row is written on each call with the values bound at that moment; the Qt path keeps
        // bound values across exec(), just as sqlite3_reset keeps the bindings, which is why the
        // part's columns bound once stay on every row.
        if (!sqlite) {
            if (row.exec())
                return true;
            error = row.lastError();
            return false;
        }
        const int result = sqlite3_step(sqliteRow);
        sqlite3_reset(sqliteRow);
        if (result == SQLITE_DONE)
            return true;
        // The extended code goes in as the native error code, so fail() reads it with toInt() and
        // takes the primary code from its low byte, the same way as for errors Qt reports.
        error = QSqlError(QStringLiteral("Unable to fetch row"),
                          QString::fromUtf8(sqlite3_errmsg(sqlite)), QSqlError::StatementError,
                          QString::number(sqlite3_extended_errcode(sqlite)));
        return false;
    }

    QSqlQuery part;
    QSqlQuery row; // where SQLite's own interface is not at hand
    sqlite3* sqlite = nullptr;
    sqlite3_stmt* sqliteRow = nullptr;
};

// Prepared on first use after open(), on the connection as it is then; close() drops them, so the
// next open prepares afresh.
TResultsStore::TStatements& TResultsStore::statements() {
    if (!statements_)
        statements_ = std::make_unique<TStatements>(QSqlDatabase::database(connection_, false));
    return *statements_;
}

void TResultsStore::close() {
    statements_.reset(); // before the connection they were prepared on
    if (!QSqlDatabase::contains(connection_))
        return;
    {
        // The QSqlDatabase copy must be gone before removeDatabase(), which otherwise warns that
        // the connection is still in use; hence the inner scope.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

// Always returns false, so callers can return fail(...) directly. On SQLite the native error code
// picks a specific message for the conditions the operator can act on; any other code, and any
// server error, gives a general message with the driver's text.
bool TResultsStore::fail(const QString& what, const QSqlError& error) {
    const QString detail = error.text().trimmed();
    const QString where = settings_.describe();
    if (!settings_.isServer()) {
        // SQLite's own result codes say which bad condition it is.
        const int code = error.nativeErrorCode().toInt();
        // Extended codes carry the primary code in their low byte, so for instance every
        // SQLITE_BUSY variant lands on case 5.
        switch (code & 0xff) {
        case 26: // SQLITE_NOTADB
            error_ = QStringLiteral("%1 is not a results database (the file holds something "
                                    "else). Move the file aside or choose another; results "
                                    "are kept until they can be stored.")
                         .arg(where);
            break;
        case 8: // SQLITE_READONLY
            error_ = QStringLiteral("%1 cannot be written: it is read-only. Make the file and "
                                    "its folder writable; results are kept until they can "
                                    "be stored.")
                         .arg(where);
            break;
        case 5: // SQLITE_BUSY
        case 6: // SQLITE_LOCKED
            error_ = QStringLiteral("%1 is locked by another program. Close the other program; "
                                    "results are kept until they can be stored.")
                         .arg(where);
            break;
        default:
            error_ = QStringLiteral("Cannot %1 in %2: %3.").arg(what, where, detail);
        }
    } else {
        // Server errors are not told apart by code; the message tells the operator that results
        // stay on the station.
        error_ = QStringLiteral("Cannot %1 on %2: %3. Results are kept on this station until "
                                "the server can be reached.")
                     .arg(what, where, detail);
    }
    qCWarning(lcResults).noquote() << error_;
    return false;
}

// Runs one statement unprepared on the connection; any failure is reported as a failure to write.
bool TResultsStore::exec(const QString& statement) {
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    if (!query.exec(statement))
        return fail(QStringLiteral("write"), query.lastError());
    return true;
}

bool TResultsStore::begin() {
    // SQLite takes the write lock at once, so two writers never deadlock
    // upgrading a read lock; PostgreSQL locks rows as it goes.
    return exec(settings_.isServer() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
}

bool TResultsStore::commit() {
    return exec(QStringLiteral("COMMIT"));
}

// Errors are ignored: it runs after a failure, when the transaction may already have ended, and
// the failure that counts is the one already reported.
void TResultsStore::rollback() {
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.exec(QStringLiteral("ROLLBACK"));
}

// Registers the named connection and opens it; on failure the connection stays registered, and
// open() then closes it.
bool TResultsStore::connect(const QString& driver) {
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, connection_);
    // libpq waits without limit for a connect_timeout of 0, so qMax keeps the wait to at least one
    // second; on SQLite the busy timeout is how long a statement waits for another connection's
    // lock before failing with SQLITE_BUSY.
    if (settings_.isServer()) {
        db.setHostName(settings_.host);
        db.setPort(settings_.port);
        db.setDatabaseName(settings_.database);
        db.setUserName(settings_.user);
        // No password: libpq finds it as PostgreSQL's own tools do.
        db.setConnectOptions(
            QStringLiteral("connect_timeout=%1").arg(qMax(1, settings_.connectTimeoutSeconds)));
    } else {
        db.setDatabaseName(settings_.file);
        db.setConnectOptions(
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(settings_.busyTimeoutMs));
    }
    if (!db.open())
        return fail(QStringLiteral("connect"), db.lastError());
    if (settings_.isServer()) {
        // "already exists, skipping" and the like are no news for the operator.
        QSqlQuery(db).exec(QStringLiteral("SET client_min_messages = warning"));
    } else {
        QSqlQuery pragma(db);
        // Readers (the statistics) go on while a part is written; one flush a
        // commit keeps a committed part through a power cut.
        pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        pragma.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        // SQLite has foreign keys off by default; with them on, a characteristic row needs its
        // part row first, which is the order storePart() keeps.
        pragma.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    }
    return true;
}

// Every call starts from a closed connection and an empty error_. True only when the driver is
// present, the connection opens and the schema reaches schemaVersion; each failure leaves the
// store closed with the reason in error_.
bool TResultsStore::open(int schemaVersion) {
    close();
    error_.clear();
    const QString driver =
        settings_.isServer() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    // Checked first so that a missing plugin gets its own message rather than an unhelpful error
    // from addDatabase().
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        error_ = QStringLiteral("The database driver %1 is not installed, so %2 cannot be "
                                "used. Install the Qt SQL driver package (%3).")
                     .arg(driver, settings_.describe(),
                          settings_.isServer() ? QStringLiteral("libqt6sql6-psql")
                                               : QStringLiteral("libqt6sql6-sqlite"));
        return false;
    }
    if (!connect(driver)) {
        close();
        return false;
    }
    if (!migrate(schemaVersion)) {
        // error_ is saved around close() so the migration's reason survives the teardown.
        const QString error = error_;
        close();
        error_ = error;
        return false;
    }
    return true;
}

// 0 means there is no schema_version table, as in an empty or new database; -1 means the table
// list or the query failed. An empty table gives NULL for MAX, which toInt() turns into 0.
int TResultsStore::schemaVersion() {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.tables().contains(QStringLiteral("schema_version")))
        return db.lastError().isValid() ? -1 : 0;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) || !query.next()) {
        fail(QStringLiteral("read the schema version"), query.lastError());
        return -1;
    }
    return query.value(0).toInt();
}

// Returns true without writing when the recorded version already reaches target; otherwise applies
// each missing migration and records target in one transaction, so a failure midway leaves the
// schema as it was. Example: a new file reads 0, and with target 3 migrations 1, 2 and 3 run,
// after which schema_version holds the single row 3.
bool TResultsStore::migrate(int target) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    {
        // Reading first: an up-to-date database is not written at all, so a
        // read-only one still serves the statistics.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT 1"))) // SQLite only reads the file here
            return fail(QStringLiteral("read"), probe.lastError());
    }
    int version = schemaVersion();
    if (version < 0)
        return false;
    auto newer = [&](int found) {
        error_ = QStringLiteral("%1 has schema version %2, newer than this program knows (%3). "
                                "It was left as it is: use a newer version of the program "
                                "with it, or choose another database.")
                     .arg(settings_.describe())
                     .arg(found)
                     .arg(LatestSchemaVersion);
        qCWarning(lcResults).noquote() << error_;
        return false;
    };
    // A newer schema is refused before anything is written, so this program never alters it.
    if (version > LatestSchemaVersion)
        return newer(version);
    if (version >= target)
        return true;

    if (!begin())
        return false;
    // The advisory lock, held until the transaction ends, makes stations migrating the same server
    // take turns; its key is a fixed number used by every station running this code.
    if (settings_.isServer() && !exec(QStringLiteral("SELECT pg_advisory_xact_lock(2742710)"))) {
        rollback();
        return false;
    }
    // Another station may have migrated while this one waited for the lock.
    if (!exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"))) {
        rollback();
        return false;
    }
    // Read again once the lock is held, so the migrations start after whatever another station has
    // already applied.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) || !query.next()) {
        rollback();
        return fail(QStringLiteral("read the schema version"), query.lastError());
    }
    version = query.value(0).toInt();
    // finish() ends the read before the statements that follow write in the same transaction.
    query.finish();
    if (version > LatestSchemaVersion) {
        rollback();
        return newer(version);
    }
    for (int next = version + 1; next <= target; ++next) {
        for (const QString& statement : Migration(next))
            if (!exec(statement)) {
                rollback();
                return false;
            }
        qCInfo(lcResults) << "results schema migrated to version" << next;
    }
    // The table keeps a single row: the old one is deleted and target written in its place.
    if (!exec(QStringLiteral("DELETE FROM schema_version")) ||
        !exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(target)) ||
        !commit()) {
        rollback();
        return false;
    }
    return true;
}

// Outcome::Stored when the part and all its rows are committed, AlreadyStored when a part with the
// same key exists (nothing is changed then), Failed with error_ set otherwise.
// afterCharacteristic, when given, is called with each row's index after the row is written but
// before the commit.
TResultsStore::Outcome
TResultsStore::storePart(const TPartRecord& part,
                         const std::function<void(int)>& afterCharacteristic) {
    if (!isOpen()) {
        error_ = QStringLiteral("%1 is not open.").arg(settings_.describe());
        return Outcome::Failed;
    }
    if (!begin())
        return Outcome::Failed;
    auto failed = [&](const QSqlQuery& query) {
        const QSqlError error = query.lastError();
        rollback();
        fail(QStringLiteral("store the part"), error);
        return Outcome::Failed;
    };
    TStatements& statements = this->statements();
    QSqlQuery& insert = statements.part;
    const CalibrationParameters& k = part.calibration;
    // Formatted once: the same text goes on the part row and on every characteristic row.
    const QString finished = TimeText(part.finishedUtc);
    int at = 0;
    // Positions 0 to 13 follow the column order of the part statement.
    for (const QVariant& value :
         {Text(part.key), Text(part.serial), Text(part.program), Text(part.programVersion),
          Text(part.operatorLogin), Text(part.station), QVariant(finished),
          QVariant(double(k.AlphaX)), QVariant(double(k.AlphaY)), QVariant(double(k.AlphaZ)),
          QVariant(double(k.ThetaX)), QVariant(double(k.ThetaY)), QVariant(double(k.ThetaZ)),
          Text(part.calibrationSource)})
        insert.bindValue(at++, value);
    if (!insert.exec())
        return failed(insert);
    // Zero rows means ON CONFLICT skipped the insert because the key exists; the rows stored
    // earlier stay as they are.
    if (insert.numRowsAffected() == 0) {
        // Stored before (a retry after a lost reply, or a resent queue entry).
        rollback();
        return Outcome::AlreadyStored;
    }
    // The part's own columns are the same on every row.
    int column = 0;
    // The pointer list fixes the order of columns 0 to 5 without copying the texts.
    for (const QString* text :
         {&part.key, &part.program, &part.serial, &finished, &part.station, &part.operatorLogin})
        statements.bind(column++, *text);
    QSqlError error;
    for (int i = 0; i < part.characteristics.size(); ++i) {
        const TCharacteristicResult& c = part.characteristics.at(i);
        column = TStatements::PartColumns;
        // seq_no is the position in part.characteristics, so loadPart() returns them in the order
        // they were given.
        statements.bind(column++, i);
        statements.bind(column++, c.name);
        statements.bind(column++, c.kind);
        statements.bind(column++, c.nominal);
        statements.bind(column++, c.lowerTolerance);
        statements.bind(column++, c.upperTolerance);
        statements.bind(column++, c.value);
        statements.bind(column++, c.uncertainty);
        statements.bind(column++, VerdictText(c.verdict));
        statements.bind(column++, c.decisionRule);
        if (!statements.insertRow(error)) {
            rollback();
            fail(QStringLiteral("store the part"), error);
            return Outcome::Failed;
        }
        if (afterCharacteristic)
            afterCharacteristic(i);
    }
    // commit() has already reported its failure; the rollback ends the transaction if it is still
    // open.
    if (!commit()) {
        rollback();
        return Outcome::Failed;
    }
    return Outcome::Stored;
}

// Fills part from the parts row and its characteristics in seq_no order; a missing key gives false
// with a message but no log entry, and part is then left untouched.
bool TResultsStore::loadPart(const QString& key, TPartRecord& part) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "SELECT serial, program, program_version, operator_login, station, finished_utc, "
        "alpha_x, alpha_y, alpha_z, theta_x, theta_y, theta_z, calibration_source "
        "FROM parts WHERE part_key = ?"));
    query.addBindValue(key);
    if (!query.exec())
        return fail(QStringLiteral("read the part"), query.lastError());
    if (!query.next()) {
        error_ = QStringLiteral("No part with the key %1 in %2.").arg(key, settings_.describe());
        return false;
    }
    // Reset so that nothing of the record passed in, such as its characteristics, survives.
    part = {};
    part.key = key;
    part.serial = query.value(0).toString();
    part.program = query.value(1).toString();
    part.programVersion = query.value(2).toString();
    part.operatorLogin = query.value(3).toString();
    part.station = query.value(4).toString();
    part.finishedUtc = TimeFromText(query.value(5).toString());
    // Read in the order they were written: alpha x, y, z, then theta x, y, z.
    part.calibration = {query.value(6).toFloat(),  query.value(7).toFloat(),
                        query.value(8).toFloat(),  query.value(9).toFloat(),
                        query.value(10).toFloat(), query.value(11).toFloat()};
    part.calibrationSource = query.value(12).toString();
    QSqlQuery rows(db);
    rows.prepare(QStringLiteral(
        "SELECT name, kind, nominal, lower_tolerance, upper_tolerance, measured_value, "
        "uncertainty, verdict, decision_rule FROM characteristics WHERE part_key = ? "
        "ORDER BY seq_no"));
    rows.addBindValue(key);
    if (!rows.exec())
        return fail(QStringLiteral("read the part"), rows.lastError());
    while (rows.next())
        part.characteristics.append(
            {rows.value(0).toString(), rows.value(1).toString(), rows.value(2).toDouble(),
             rows.value(3).toDouble(), rows.value(4).toDouble(), rows.value(5).toDouble(),
             rows.value(6).toDouble(), VerdictFromText(rows.value(7).toString()),
             rows.value(8).toString()});
    return true;
}

// -1 on failure, with the reason in error_.
int TResultsStore::partCount() {
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM parts")) || !query.next()) {
        fail(QStringLiteral("count the parts"), query.lastError());
        return -1;
    }
    return query.value(0).toInt();
}

// Adds the part as JSON behind the last queued one; a part already queued under its key is left as
// it is, and the call still succeeds.
bool TResultsStore::enqueue(const TPartRecord& part) {
    if (!isOpen()) {
        error_ = QStringLiteral("%1 is not open.").arg(settings_.describe());
        return false;
    }
    if (!begin())
        return false;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    // seq is one more than the largest, 1 for an empty queue, so oldestQueued() returns parts in
    // the order queued; on SQLite BEGIN IMMEDIATE keeps two writers from computing the same seq.
    // The WHERE true lets SQLite parse ON CONFLICT after a SELECT instead of reading it as part of
    // a join.
    query.prepare(QStringLiteral("INSERT INTO part_queue (seq, part_key, payload) "
                                 "SELECT COALESCE(MAX(seq), 0) + 1, ?, ? FROM part_queue "
                                 "WHERE true ON CONFLICT (part_key) DO NOTHING"));
    query.addBindValue(part.key);
    query.addBindValue(QString::fromUtf8(PartToJson(part)));
    if (!query.exec()) {
        const QSqlError error = query.lastError();
        rollback();
        return fail(QStringLiteral("queue the part"), error);
    }
    if (!commit()) {
        rollback();
        return false;
    }
    return true;
}

// found stays false both when the queue is empty (returning true) and when the oldest payload
// cannot be read (returning false); an unreadable entry stays in the queue.
bool TResultsStore::oldestQueued(TPartRecord& part, bool& found) {
    found = false;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    if (!query.exec(QStringLiteral("SELECT payload FROM part_queue ORDER BY seq LIMIT 1")))
        return fail(QStringLiteral("read the queue"), query.lastError());
    if (!query.next())
        return true;
    if (!PartFromJson(query.value(0).toString().toUtf8(), part)) {
        error_ = QStringLiteral("A queued part in %1 cannot be read.").arg(settings_.describe());
        return false;
    }
    found = true;
    return true;
}

// Deleting a key that is not queued changes nothing and still returns true.
bool TResultsStore::dequeue(const QString& key) {
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(QStringLiteral("DELETE FROM part_queue WHERE part_key = ?"));
    query.addBindValue(key);
    if (!query.exec())
        return fail(QStringLiteral("update the queue"), query.lastError());
    return true;
}

int TResultsStore::queuedCount() {
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM part_queue")) || !query.next()) {
        fail(QStringLiteral("read the queue"), query.lastError());
        return -1;
    }
    return query.value(0).toInt();
}

// A null bound adds no parameter, for statements without one; an empty but non-null text is bound.
// On failure the list comes back empty, as it would for no values, with the reason in error_.
QStringList TResultsStore::distinct(const QString& statement, const QString& bound) {
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(statement);
    if (!bound.isNull())
        query.addBindValue(bound);
    QStringList values;
    if (!query.exec()) {
        fail(QStringLiteral("read the results"), query.lastError());
        return values;
    }
    while (query.next())
        values.append(query.value(0).toString());
    return values;
}

QStringList TResultsStore::programs() {
    return distinct(QStringLiteral("SELECT DISTINCT program FROM parts ORDER BY program"));
}

// Read from the characteristic rows' own program column, which the selection index leads with.
QStringList TResultsStore::characteristicNames(const QString& program) {
    return distinct(
        QStringLiteral("SELECT DISTINCT name FROM characteristics WHERE program = ? ORDER BY name"),
        program);
}

QStringList TResultsStore::stations() {
    return distinct(QStringLiteral("SELECT DISTINCT station FROM parts ORDER BY station"));
}

QStringList TResultsStore::operators() {
    return distinct(
        QStringLiteral("SELECT DISTINCT operator_login FROM parts ORDER BY operator_login"));
}

// Each narrowing adds its condition and its value in the same order, so positional binding lines
// up: a program and a characteristic with only fromUtc set gives WHERE program = ? AND name = ?
// AND finished_utc >= ? with three values. The time bounds compare as text, which works because
// TimeText writes one fixed width, and both ends are inclusive.
bool TResultsStore::samples(const TSelection& selection, QList<TSample>& out) {
    out.clear();
    // The characteristic rows carry what is selected on: no join.
    QString statement = QStringLiteral(
        "SELECT part_key, serial, finished_utc, station, operator_login, name, kind, nominal, "
        "lower_tolerance, upper_tolerance, measured_value, uncertainty, verdict, decision_rule "
        "FROM characteristics WHERE program = ?");
    // The program is always a condition; an empty one selects the parts stored without a program.
    QVariantList values{selection.program};
    auto narrow = [&](bool when, const char* condition, const QVariant& value) {
        if (!when)
            return;
        statement += QLatin1String(condition);
        values.append(value);
    };
    narrow(!selection.characteristic.isEmpty(), " AND name = ?", selection.characteristic);
    narrow(selection.fromUtc.isValid(), " AND finished_utc >= ?", TimeText(selection.fromUtc));
    narrow(selection.toUtc.isValid(), " AND finished_utc <= ?", TimeText(selection.toUtc));
    narrow(!selection.station.isEmpty(), " AND station = ?", selection.station);
    narrow(!selection.operatorLogin.isEmpty(), " AND operator_login = ?", selection.operatorLogin);
    // The same columns, in the same order, as characteristics_by_selection after program and name.
    statement += QLatin1String(" ORDER BY finished_utc, part_key, seq_no");
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    // Forward only, so the driver need not keep rows already read.
    query.setForwardOnly(true);
    query.prepare(statement);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        return fail(QStringLiteral("read the results"), query.lastError());
    // Each row becomes one sample: the part's key, serial, time, station and operator, then the
    // characteristic built as loadPart() builds it.
    while (query.next())
        out.append(
            {query.value(0).toString(),
             query.value(1).toString(),
             TimeFromText(query.value(2).toString()),
             query.value(3).toString(),
             query.value(4).toString(),
             {query.value(5).toString(), query.value(6).toString(), query.value(7).toDouble(),
              query.value(8).toDouble(), query.value(9).toDouble(), query.value(10).toDouble(),
              query.value(11).toDouble(), VerdictFromText(query.value(12).toString()),
              query.value(13).toString()}});
    return true;
}

} // namespace Results
