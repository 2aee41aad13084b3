// The results store against both databases it serves: an SQLite file and a
// private PostgreSQL server started for the run. The same tests run on each
// (the `backend` column), then what only one of them has: bad SQLite files,
// a server that refuses the login or goes away, stations storing at once.

#include "PrivatePostgres.h"
#include "ResultsTesting.h"

#include "microstage/results/ResultsWriter.h"
#include "microstage/results/StoreSettings.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Results;
using ResultsTesting::MakePart;
using ResultsTesting::Raw;

// Each test runs once per global row of initTestCase_data; tests for one database only skip the
// other row, and the PostgreSQL server is started once for the whole run.
class TestResultsStore : public QObject {
    Q_OBJECT

private:
    // The one server for the run; serverAwayThenBack and serverStoppedWhileStationsStore stop and
    // restart it.
    TPrivatePostgres server_;
    // The message from starting the server, repeated by freshStore on postgresql rows when the
    // server is not running.
    QString serverError_;
    // Holds every SQLite file, each station's local file and the setup file; removed with the test
    // object.
    QTemporaryDir folder_;
    // Counts the stores made so far, so each fresh store gets its own name (results_1, results_2,
    // …) and runStations names station files after the latest one.
    int databases_ = 0;

    // A fresh, empty store of the row's kind.
    TConnectionSettings freshStore() {
        // The backend of the global row the current test runs in.
        QFETCH_GLOBAL(QString, backend);
        const QString name = QStringLiteral("results_%1").arg(++databases_);
        TConnectionSettings settings;
        if (backend == QLatin1String("postgresql")) {
            // Without a running server the settings come back unfilled, and the warning tells why
            // the test that follows cannot reach a database.
            if (!server_.running()) {
                qWarning("%s", qPrintable(serverError_));
                return settings;
            }
            QString error;
            // On success createDatabase fills the settings; on failure there is only a warning and
            // the settings are returned as they are.
            if (!server_.createDatabase(name, settings, error))
                qWarning("%s", qPrintable(error));
        } else {
            settings.file = folder_.filePath(name + QStringLiteral(".sqlite"));
            settings.busyTimeoutMs = 200;
        }
        return settings;
    }

    // The station program is looked for next to this test's own binary.
    QString stationProgram() const {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/results_station");
    }

    // libpq's own allocations at exit are no leak of ours.
    static QProcessEnvironment stationEnvironment() {
        // Starts from the system environment, so everything else the stations need passes on
        // unchanged.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           QStringLiteral("detect_leaks=0:abort_on_error=1"));
        return environment;
    }

    // Stations always store to the server; the file argument is each station's own local file.
    static QStringList stationArguments(const TConnectionSettings& server, const QString& file,
                                        const QString& name, int parts) {
        return {"--kind",     "postgresql",
                "--file",     file,
                "--host",     server.host,
                "--port",     QString::number(server.port),
                "--database", server.database,
                "--user",     server.user,
                "--parts",    QString::number(parts),
                "--name",     name};
    }

    // Starts `count` stations storing `parts` each into `server` and waits
    // for all; `whileRunning` runs once every station has stored a part.
    void runStations(const TConnectionSettings& server, int count, int parts,
                     const std::function<void()>& whileRunning = {}) {
        // QProcess can be neither copied nor moved, so the stations are held by pointer.
        std::vector<std::unique_ptr<QProcess>> stations;
        for (int i = 0; i < count; ++i) {
            auto station = std::make_unique<QProcess>();
            station->setProcessEnvironment(stationEnvironment());
            // Each station gets its own local file and a name S0, S1, … by its index.
            station->start(
                stationProgram(),
                stationArguments(
                    server,
                    folder_.filePath(QStringLiteral("station%1-%2.sqlite").arg(databases_).arg(i)),
                    QStringLiteral("S%1").arg(i), parts));
            // A failure here returns from runStations, and destroying the QProcess objects ends
            // the stations already started.
            QVERIFY2(station->waitForStarted(), qPrintable(station->errorString()));
            stations.push_back(std::move(station));
        }
        QSet<QString> keys;
        // Output read while waiting for STARTED is kept per station, so the KEY lines in it are
        // not lost before they are parsed.
        QStringList outputs(count);
        if (whileRunning) {
            // Waits up to 60 s for each station in turn to print STARTED, adding to what was read
            // before.
            for (int i = 0; i < count; ++i)
                QTRY_VERIFY_WITH_TIMEOUT(
                    (outputs[i] += QString::fromUtf8(stations[i]->readAllStandardOutput()))
                        .contains(QLatin1String("STARTED")),
                    60000);
            whileRunning();
        }
        for (int i = 0; i < count; ++i) {
            QProcess& station = *stations[i];
            // Up to 300 s per station, which the longer soak runs need.
            QVERIFY(station.waitForFinished(300000));
            outputs[i] += QString::fromUtf8(station.readAllStandardOutput());
            // Any abnormal exit or nonzero code fails with the station's standard error as the
            // message.
            QVERIFY2(station.exitStatus() == QProcess::NormalExit && station.exitCode() == 0,
                     station.readAllStandardError().constData());
            // A line "KEY <key>" reports one part a station stored; the set merges any key
            // reported twice.
            for (const QString& line : outputs[i].split(QLatin1Char('\n')))
                if (line.startsWith(QLatin1String("KEY ")))
                    keys.insert(line.mid(4));
        }
        // count * parts distinct keys means no two stored parts share a key.
        QCOMPARE(keys.size(), count * parts);
        // Every key once, and nothing else.
        QCOMPARE(Raw(server, QStringLiteral("SELECT COUNT(*) FROM parts")).toInt(), count * parts);
        QCOMPARE(Raw(server, QStringLiteral("SELECT COUNT(DISTINCT part_key) FROM parts")).toInt(),
                 count * parts);
        // Two characteristics per station part, so every part arrived with all its
        // characteristics.
        QCOMPARE(Raw(server, QStringLiteral("SELECT COUNT(*) FROM characteristics")).toInt(),
                 count * parts * 2);
        TResultsStore store(server);
        QVERIFY(store.open());
        TPartRecord part;
        // Each reported key must also load back through the store, not only be counted.
        for (const QString& key : std::as_const(keys)) {
            if (!store.loadPart(key, part))
                QFAIL(qPrintable(store.error()));
        }
    }

private slots:
    // Runs once before both rows; a server that does not start fails here.
    void initTestCase() {
        QVERIFY(folder_.isValid());
        // A run-time dependency: without the server programs this fails.
        QVERIFY2(server_.start(serverError_), qPrintable(serverError_));
    }

    // The global rows: every test runs first on SQLite, then on PostgreSQL.
    void initTestCase_data() {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgresql") << QStringLiteral("postgresql");
    }

    // Without Qt SQL's SQLite driver no station can keep its results.
    void sqliteDriverInstalled() {
        QVERIFY2(QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")),
                 "Qt SQL's SQLite driver (QSQLITE) is missing, so the results store cannot "
                 "work: install the Debian package libqt6sql6-sqlite (tools/install-deps.sh "
                 "does).");
    }

    // The query is valid only if the table exists, so each of the four tables is proved present;
    // schema_version holds one row.
    void schema() {
        const TConnectionSettings settings = freshStore();
        TResultsStore store(settings);
        QVERIFY2(store.open(), qPrintable(store.error()));
        QCOMPARE(store.schemaVersion(), TResultsStore::LatestSchemaVersion);
        for (const char* table : {"schema_version", "parts", "characteristics", "part_queue"})
            QVERIFY2(Raw(settings, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).isValid(),
                     table);
        QCOMPARE(Raw(settings, QStringLiteral("SELECT COUNT(*) FROM schema_version")).toInt(), 1);
        // Opening again migrates nothing.
        store.close();
        // The same object opens again after close, and the version stays the latest.
        QVERIFY(store.open());
        QCOMPARE(store.schemaVersion(), TResultsStore::LatestSchemaVersion);
    }

    // Each row makes a store at an older schema version and opens it with the current program.
    void migrationFromOlderVersion_data() {
        QTest::addColumn<int>("version");
        QTest::newRow("from version 1") << 1;
        QTest::newRow("from version 2") << 2;
    }

    void migrationFromOlderVersion() {
        QFETCH(int, version);
        const TConnectionSettings settings = freshStore();
        const TPartRecord part = MakePart(QStringLiteral("SN-old"));
        TPartRecord later = MakePart(QStringLiteral("SN-later"), 3, 0.01);
        later.finishedUtc = part.finishedUtc.addSecs(60);
        later.station = QStringLiteral("station-2");
        {
            TResultsStore old(settings);
            // open(version) makes the schema of that older version instead of the latest.
            QVERIFY2(old.open(version), qPrintable(old.error()));
            QCOMPARE(old.schemaVersion(), version);
        }
        // The rows as a program of that version wrote them.
        for (const TPartRecord& p : {part, later})
            QVERIFY(ResultsTesting::StoreAsVersion2(settings, p));
        // part_queue exists only from version 2 on; from version 1 the queue must come with the
        // migration.
        QCOMPARE(Raw(settings, QStringLiteral("SELECT COUNT(*) FROM part_queue")).isValid(),
                 version >= 2);
        TResultsStore store(settings);
        QVERIFY2(store.open(), qPrintable(store.error()));
        QCOMPARE(store.schemaVersion(), TResultsStore::LatestSchemaVersion);
        TPartRecord loaded;
        // A row written by the older program loads equal to the record it was made from.
        QVERIFY(store.loadPart(part.key, loaded));
        QCOMPARE(loaded, part);
        // The queue works after migrating, including from version 1 where the table was missing.
        QVERIFY(store.enqueue(MakePart(QStringLiteral("SN-queued"))));
        QCOMPARE(store.queuedCount(), 1);
        // The parts stored before select as the ones stored after.
        TPartRecord after = MakePart(QStringLiteral("SN-new"));
        after.finishedUtc = later.finishedUtc.addSecs(60);
        QCOMPARE(store.storePart(after), TResultsStore::Outcome::Stored);
        QCOMPARE(store.characteristicNames(part.program).size(), 3);
        TSelection selection;
        selection.program = part.program;
        selection.characteristic = QStringLiteral("Bore 2 diameter");
        QList<TSample> samples;
        // Bore 2 diameter is each part's characteristic at index 1; the three parts come in time
        // order.
        QVERIFY(store.samples(selection, samples));
        QCOMPARE(samples.size(), 3);
        QCOMPARE(samples[0].serial, part.serial);
        QCOMPARE(samples[0].finishedUtc, part.finishedUtc);
        QCOMPARE(samples[0].result, part.characteristics[1]);
        QCOMPARE(samples[1].serial, later.serial);
        QCOMPARE(samples[1].result.value, later.characteristics[1].value);
        // Station and start time together leave only the later part from station-2.
        selection.station = QStringLiteral("station-2");
        selection.fromUtc = later.finishedUtc;
        QVERIFY(store.samples(selection, samples));
        QCOMPARE(samples.size(), 1);
        QCOMPARE(samples[0].partKey, later.key);
        QCOMPARE(samples[0].station, later.station);
        QCOMPARE(samples[0].operatorLogin, later.operatorLogin);
    }

    // A store whose schema is newer than the program knows must refuse to open and change nothing.
    void newerSchemaRefusedUntouched() {
        const TConnectionSettings settings = freshStore();
        {
            TResultsStore store(settings);
            QVERIFY(store.open());
            QCOMPARE(store.storePart(MakePart(QStringLiteral("SN-1"))),
                     TResultsStore::Outcome::Stored);
        }
        // Written straight into the database, past the store.
        Raw(settings, QStringLiteral("UPDATE schema_version SET version = 7"));
        TResultsStore store(settings);
        QVERIFY(!store.open());
        QVERIFY2(store.error().contains(QLatin1String("schema version 7, newer than this program "
                                                      "knows (3)")),
                 qPrintable(store.error()));
        // After the refused open no part can be stored.
        QCOMPARE(store.storePart(MakePart(QStringLiteral("SN-2"))), TResultsStore::Outcome::Failed);
        // The version row and the one stored part stay as they were.
        QCOMPARE(Raw(settings, QStringLiteral("SELECT version FROM schema_version")).toInt(), 7);
        QCOMPARE(Raw(settings, QStringLiteral("SELECT COUNT(*) FROM parts")).toInt(), 1);
    }

    void partRoundTripOnce() {
        const TConnectionSettings settings = freshStore();
        TResultsStore store(settings);
        QVERIFY2(store.open(), qPrintable(store.error()));
        // A serial with non-ASCII letters, quotes and a comma, with four characteristics.
        TPartRecord part = MakePart(QStringLiteral("SN-ä \"1\", 2"), 4);
        // 0.1 + 0.2 is not 0.3 in binary, so the exact comparison after loading shows no digit was
        // lost.
        part.characteristics[1].value = 0.1 + 0.2; // every bit of a double comes back
        part.characteristics[2].uncertainty = 1.5e-9;
        part.characteristics[3].name = QStringLiteral("Ø hole; 'quoted'");
        // A limit the drawing leaves open is kept as an infinite one.
        part.characteristics[0].lowerTolerance = -std::numeric_limits<double>::infinity();
        part.characteristics[3].upperTolerance = std::numeric_limits<double>::infinity();
        part.calibrationSource = QStringLiteral("calibration from reference, 17.12.2026");
        QCOMPARE(store.storePart(part), TResultsStore::Outcome::Stored);
        // A retry of the same part (a lost reply, a resent queue entry) never doubles it.
        QCOMPARE(store.storePart(part), TResultsStore::Outcome::AlreadyStored);
        QCOMPARE(store.partCount(), 1);
        QCOMPARE(Raw(settings, QStringLiteral("SELECT COUNT(*) FROM characteristics")).toInt(), 4);
        TPartRecord loaded;
        QVERIFY(store.loadPart(part.key, loaded));
        QCOMPARE(loaded, part);

        TPartRecord other = MakePart(QStringLiteral("SN-2"), 2, 0.01);
        other.station = QStringLiteral("station-2");
        other.finishedUtc = part.finishedUtc.addSecs(3600);
        QCOMPARE(store.storePart(other), TResultsStore::Outcome::Stored);
        // Both parts belong to one program but to two stations.
        QCOMPARE(store.programs(), QStringList{QStringLiteral("Bracket B-7")});
        QCOMPARE(store.stations().size(), 2);
        QCOMPARE(store.characteristicNames(part.program).size(), 4);

        QList<TSample> samples;
        TSelection selection;
        selection.program = part.program;
        selection.characteristic = QStringLiteral("Bore 1 diameter");
        QVERIFY(store.samples(selection, samples));
        QCOMPARE(samples.size(), 2);
        QCOMPARE(samples[0].serial, part.serial); // in time order
        QCOMPARE(samples[1].result.value, other.characteristics[0].value);
        selection.station = QStringLiteral("station-2");
        QVERIFY(store.samples(selection, samples));
        QCOMPARE(samples.size(), 1);
        selection.station.clear();
        // From one minute after the first part: the other, an hour later, is the only one left.
        selection.fromUtc = part.finishedUtc.addSecs(60);
        QVERIFY(store.samples(selection, samples));
        QCOMPARE(samples.size(), 1);
        QCOMPARE(samples[0].serial, other.serial);
        selection.fromUtc = {};
        // An end equal to the first part's time still includes that part, so the end of the range
        // is inclusive.
        selection.toUtc = part.finishedUtc;
        selection.operatorLogin = part.operatorLogin;
        QVERIFY(store.samples(selection, samples));
        QCOMPARE(samples.size(), 1);
        QCOMPARE(samples[0].serial, part.serial);
    }

    // The queue keeps one entry per key and gives them back oldest first.
    void queueInOrderOnce() {
        const TConnectionSettings settings = freshStore();
        TResultsStore store(settings);
        QVERIFY(store.open());
        QList<TPartRecord> parts;
        for (int i = 0; i < 3; ++i) {
            parts.append(MakePart(QStringLiteral("SN-%1").arg(i)));
            QVERIFY(store.enqueue(parts.last()));
        }
        // Enqueuing a key already queued returns true but adds no entry.
        QVERIFY(store.enqueue(parts[1])); // queued twice, kept once
        QCOMPARE(store.queuedCount(), 3);
        for (const TPartRecord& expected : parts) {
            TPartRecord next;
            bool found = false;
            QVERIFY(store.oldestQueued(next, found));
            QVERIFY(found);
            QCOMPARE(next, expected);
            // Dequeue by key; the loop leaves the queue empty.
            QVERIFY(store.dequeue(next.key));
        }
        TPartRecord none;
        bool found = true;
        // An empty queue is not an error: the call succeeds and found is false.
        QVERIFY(store.oldestQueued(none, found));
        QVERIFY(!found);
    }

    // A station killed in the middle of a part must leave neither the part nor any of its
    // characteristics behind.
    void killedMidPartLeavesNoHalfPart() {
        QFETCH_GLOBAL(QString, backend);
        const TConnectionSettings settings = freshStore();
        {
            TResultsStore store(settings); // the schema made beforehand
            QVERIFY(store.open());
        }
        QProcess station;
        station.setProcessEnvironment(stationEnvironment());
        // --hang-mid-part keeps the station waiting partway through storing a part, after it has
        // printed the key and MID.
        QStringList arguments{"--kind",         backend,
                              "--file",         settings.file,
                              "--host",         settings.host,
                              "--port",         QString::number(settings.port),
                              "--database",     settings.database,
                              "--user",         settings.user,
                              "--name",         "K",
                              "--hang-mid-part"};
        station.start(stationProgram(), arguments);
        QVERIFY(station.waitForStarted());
        QString output;
        QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromUtf8(station.readAllStandardOutput()))
                                     .contains(QLatin1String("MID")),
                                 30000);
        // The station's first output line is the key of the part it was storing.
        const QString key = output.section(QLatin1Char('\n'), 0, 0).trimmed();
        ::kill(pid_t(station.processId()), SIGKILL);
        QVERIFY(station.waitForFinished());

        TResultsStore store(settings);
        QVERIFY2(store.open(), qPrintable(store.error()));
        QCOMPARE(store.partCount(), 0);
        QCOMPARE(Raw(settings, QStringLiteral("SELECT COUNT(*) FROM characteristics")).toInt(), 0);
        // The store works on, and the part can be stored whole afterwards.
        TPartRecord part = MakePart(QStringLiteral("K-half"), 10);
        part.key = key;
        QCOMPARE(store.storePart(part), TResultsStore::Outcome::Stored);
    }

    // Each row gives the section appended to the setup file, whether a server is expected, and a
    // text the problem must contain.
    void settingsFromSetupFile_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("problem");
        QTest::newRow("none") << QString() << false << QString();
        QTest::newRow("server")
            << "[Results Database]\r\nKind=PostgreSQL\r\nHost=qc\r\nPort=5433\r\n"
               "Database=lab\r\nUser=st1\r\n"
            << true << QString();
        // A password in the file is reported as a problem, yet the settings still name a server.
        QTest::newRow("password refused")
            << "[Results Database]\r\nKind=PostgreSQL\r\nPassword=x\r\n"
            << true << "holds a password for the results database; it is not used";
        // An unknown kind gives no server and a problem naming the kind.
        QTest::newRow("unknown kind") << "[Results Database]\r\nKind=Oracle\r\n"
                                      << false << "unknown kind of results database, \"Oracle\"";
    }

    void settingsFromSetupFile() {
        QFETCH_GLOBAL(QString, backend);
        // Reading the setup file does not depend on the database, so it runs on the SQLite row
        // only.
        if (backend != QLatin1String("sqlite"))
            QSKIP("the setup file is read the same for both");
        QFETCH(QString, section);
        QFETCH(bool, server);
        QFETCH(QString, problem);
        const QString ini = folder_.filePath(QStringLiteral("setup.ini"));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // An unrelated section comes first, so the results section must be found among others;
        // lines end in CRLF.
        file.write("[USB Comms]\r\nPort Number=3\r\n" + section.toUtf8());
        file.close();
        const TStoreSettings settings = ReadStoreSettings(ini, QStringLiteral("/data"));
        QCOMPARE(settings.primary.isServer(), server);
        // The local file is the results file in the given folder, whatever the section says.
        QCOMPARE(settings.localFile, QStringLiteral("/data/results.sqlite"));
        QVERIFY2(problem.isEmpty() ? settings.problem.isEmpty()
                                   : settings.problem.contains(problem),
                 qPrintable(settings.problem));
        // Only the server row fills the connection fields, so only it checks them.
        if (QTest::currentDataTag() == QLatin1String("server")) {
            QCOMPARE(settings.primary.host, QStringLiteral("qc"));
            QCOMPARE(settings.primary.port, 5433);
            QCOMPARE(settings.primary.database, QStringLiteral("lab"));
            QCOMPARE(settings.primary.user, QStringLiteral("st1"));
        }
    }

    // SQLite files in a bad state: a message in words, nothing committed
    // lost, and the part stored once the state is put right.
    void badSqliteFile_data() {
        // Each row names how the file is damaged and a text the writer's problem message must
        // contain.
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a database") << "garbage"
                                        << "is not a results database";
        QTest::newRow("read-only") << "readonly"
                                   << "cannot be written: it is read-only";
        QTest::newRow("locked by another program") << "locked"
                                                   << "is locked by another program";
    }

    void badSqliteFile() {
        QFETCH_GLOBAL(QString, backend);
        if (backend != QLatin1String("sqlite"))
            QSKIP("files only");
        QFETCH(QString, condition);
        QFETCH(QString, message);
        TConnectionSettings settings = freshStore();
        // Stored before the damage, to prove a committed part is not lost.
        const TPartRecord committed = MakePart(QStringLiteral("SN-before"));
        {
            TResultsStore store(settings);
            QVERIFY(store.open());
            QCOMPARE(store.storePart(committed), TResultsStore::Outcome::Stored);
        }
        QByteArray saved;
        // Stays -1 unless the file is made immutable, which putRight then undoes.
        int immutable = -1;
        const QString lockName = QStringLiteral("other-program");
        // The side files are removed so only the overwritten main file remains, and the original
        // bytes are saved to put back.
        if (condition == QLatin1String("garbage")) {
            QFile file(settings.file);
            QVERIFY(file.open(QIODevice::ReadOnly));
            saved = file.readAll();
            file.close();
            QFile::remove(settings.file + QStringLiteral("-wal"));
            QFile::remove(settings.file + QStringLiteral("-shm"));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray("Measured coordinates\r\n").repeated(400));
            file.close();
        } else if (condition == QLatin1String("readonly")) {
            QFile::setPermissions(settings.file, QFile::ReadOwner | QFile::ReadGroup);
            if (geteuid() == 0) {
                // Root writes whatever the mode says: the file is made immutable.
                immutable = ::open(QFile::encodeName(settings.file).constData(), O_RDONLY);
                int flags = 0;
                QVERIFY(ioctl(immutable, FS_IOC_GETFLAGS, &flags) == 0);
                flags |= FS_IMMUTABLE_FL;
                QVERIFY2(ioctl(immutable, FS_IOC_SETFLAGS, &flags) == 0,
                         "the file system cannot make a file immutable");
            }
        } else {
            // A second connection holds an exclusive transaction, keeping the file locked until
            // putRight rolls it back.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), lockName);
            other.setDatabaseName(settings.file);
            QVERIFY(other.open());
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        }
        // Undoes whichever damage was done, so the waiting part can be stored.
        auto putRight = [&] {
            if (condition == QLatin1String("garbage")) {
                QFile file(settings.file);
                QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(saved);
            } else if (condition == QLatin1String("readonly")) {
                if (immutable >= 0) {
                    int flags = 0;
                    ioctl(immutable, FS_IOC_GETFLAGS, &flags);
                    flags &= ~FS_IMMUTABLE_FL;
                    ioctl(immutable, FS_IOC_SETFLAGS, &flags);
                    ::close(immutable);
                }
                QFile::setPermissions(settings.file, QFile::ReadOwner | QFile::WriteOwner);
            } else {
                {
                    QSqlDatabase other = QSqlDatabase::database(lockName, false);
                    QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
                    other.close();
                }
                QSqlDatabase::removeDatabase(lockName);
            }
        };

        // The one SQLite file serves both as the store and as the writer's local file.
        TResultsWriter writer(settings, settings.file);
        writer.setRetryInterval(50);
        QSignalSpy problems(&writer, &TResultsWriter::problem);
        QSignalSpy recovered(&writer, &TResultsWriter::recovered);
        const TPartRecord part = MakePart(QStringLiteral("SN-during"));
        writer.submit(part);
        // The writer reports the problem within 10 s, naming the condition and the file's path in
        // native form.
        QTRY_VERIFY_WITH_TIMEOUT(!problems.isEmpty(), 10000);
        const QString said = problems.first().first().toString();
        QVERIFY2(said.contains(message), qPrintable(said));
        QVERIFY2(said.contains(QDir::toNativeSeparators(settings.file)), qPrintable(said));
        // The part waits in the writer while the file is bad.
        QCOMPARE(writer.waiting(), 1);
        putRight();
        // Once the file is put right the part goes out, the writer reports recovery once, and the
        // file holds both parts.
        QVERIFY(writer.waitUntilIdle(10000));
        QTRY_COMPARE(recovered.size(), 1);
        QCOMPARE(Raw(settings, QStringLiteral("SELECT COUNT(*) FROM parts")).toInt(), 2);
        TResultsStore store(settings);
        QVERIFY(store.open());
        TPartRecord loaded;
        QVERIFY(store.loadPart(committed.key, loaded));
        QVERIFY(store.loadPart(part.key, loaded));
    }

    // A wrong password must fail the open with the server's reason and the note that results stay
    // on the station.
    void loginRefused() {
        QFETCH_GLOBAL(QString, backend);
        if (backend != QLatin1String("postgresql"))
            QSKIP("a server's login");
        const TConnectionSettings settings = freshStore();
        // PGPASSWORD wins over the password file, as with PostgreSQL's own tools.
        qputenv("PGPASSWORD", "not the password");
        TResultsStore store(settings);
        const bool opened = store.open();
        // Unset before any check, so a failing check cannot leave the wrong password for later
        // tests.
        qunsetenv("PGPASSWORD");
        QVERIFY(!opened);
        QVERIFY2(store.error().contains(QLatin1String("password authentication failed")),
                 qPrintable(store.error()));
        QVERIFY2(store.error().contains(QLatin1String("Results are kept on this station")),
                 qPrintable(store.error()));
        // The same store object opens once the wrong password is gone.
        QVERIFY2(store.open(), qPrintable(store.error()));
    }

    // The server away: parts wait in the station's file, in order, and go out
    // once each when it is back.
    void serverAwayThenBack() {
        QFETCH_GLOBAL(QString, backend);
        if (backend != QLatin1String("postgresql"))
            QSKIP("a server's absence");
        const TConnectionSettings settings = freshStore();
        QString error;
        // The server is stopped before the writer exists, so nothing can reach it.
        QVERIFY2(server_.stop(error), qPrintable(error));
        const QString local = folder_.filePath(QStringLiteral("away.sqlite"));
        QList<QString> keys;
        {
            TResultsWriter writer(settings, local);
            writer.setRetryInterval(50);
            QSignalSpy problems(&writer, &TResultsWriter::problem);
            for (int i = 0; i < 20; ++i) {
                const TPartRecord part = MakePart(QStringLiteral("SN-%1").arg(i));
                keys.append(part.key);
                writer.submit(part);
            }
            // The first problem report has to say that results stay on the station.
            QTRY_VERIFY_WITH_TIMEOUT(!problems.isEmpty(), 10000);
            const QString said = problems.first().first().toString();
            QVERIFY2(said.contains(QLatin1String("Results are kept on this station")),
                     qPrintable(said));
            TConnectionSettings localSettings;
            localSettings.file = local;
            // The writer queues in the background, so the check waits until all 20 parts are in
            // the local file.
            QTRY_COMPARE(
                Raw(localSettings, QStringLiteral("SELECT COUNT(*) FROM part_queue")).toInt(), 20);
            QCOMPARE(writer.waiting(), 20);
        }
        // The program closed while the server was away; the next start sends.
        QVERIFY2(server_.restart(error), qPrintable(error));
        // A new writer on the same local file finds the 20 queued parts and sends them.
        TResultsWriter writer(settings, local);
        writer.setRetryInterval(50);
        QList<QString> arrived;
        connect(&writer, &TResultsWriter::partStored, this,
                [&](const QString& key) { arrived.append(key); });
        QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), 20, 20000);
        QCOMPARE(arrived, keys); // in order
        QCOMPARE(Raw(settings, QStringLiteral("SELECT COUNT(*) FROM parts")).toInt(), 20);
        TConnectionSettings localSettings;
        localSettings.file = local;
        // After sending, the local queue is empty.
        QCOMPARE(Raw(localSettings, QStringLiteral("SELECT COUNT(*) FROM part_queue")).toInt(), 0);
    }

    // Four stations storing at once; TAVLIN_RESULTS_PARTS sets how many parts
    // each stores (the soak run: 2,500).
    void stationsAtOnce() {
        QFETCH_GLOBAL(QString, backend);
        if (backend != QLatin1String("postgresql"))
            QSKIP("stations share a server");
        // 150 parts per station unless the environment says otherwise.
        const int parts = qEnvironmentVariableIsSet("TAVLIN_RESULTS_PARTS")
                              ? qEnvironmentVariableIntValue("TAVLIN_RESULTS_PARTS")
                              : 150;
        runStations(freshStore(), 4, parts);
    }

    void serverStoppedWhileStationsStore() {
        QFETCH_GLOBAL(QString, backend);
        if (backend != QLatin1String("postgresql"))
            QSKIP("a server's absence");
        // Once each station has stored a part, the server is stopped for half a second and
        // restarted; all parts must still arrive once each.
        runStations(freshStore(), 2, 200, [this] {
            QString error;
            QVERIFY2(server_.stop(error), qPrintable(error));
            QTest::qWait(500);
            QVERIFY2(server_.restart(error), qPrintable(error));
        });
    }
};

// Runs without a GUI; the application object still gives the directory in which stationProgram
// looks.
QTEST_GUILESS_MAIN(TestResultsStore)
#include "tst_ResultsStore.moc"
