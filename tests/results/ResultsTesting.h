/*
 * Test helpers for the results store. MakePart builds a finished part record with a chosen serial
 * and a chosen number of characteristics. The other functions open their own named connections to
 * the store's database and bypass the store. Connection picks the PostgreSQL or SQLite driver from
 * the settings, Raw reads a single value, and StoreAsVersion2 inserts a part using only the older
 * schema's columns. Each helper that opens a connection also removes it before returning, so the
 * same connection name can be used again on the next call.
 */
#pragma once
// Parts made up for the results tests, and a raw look into a store's database
// that goes around the store.

#include "microstage/results/ResultsStore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace ResultsTesting {

inline Results::TPartRecord MakePart(const QString& serial, int characteristics = 3,
                                     double offset = 0) {
    Results::TPartRecord part =
        Results::StartPart(QStringLiteral("Bracket B-7"), QStringLiteral("3"), serial);
    // Every made-up part gets the same fixed calibration values and calibration source.
    Results::FinishPart(part, {1.0001f, 0.9998f, 1, 0.0125f, -0.003f, 0},
                        QStringLiteral("setup file /home/op/microstage.ini"));
    // Measured values step by 0.001 from 12.5 plus offset, and verdicts cycle Conforms, Undecided,
    // DoesNotConform by index. With the default of 3, the third characteristic (i = 2) measures
    // 12.502 and does not conform.
    for (int i = 0; i < characteristics; ++i)
        part.characteristics.append(
            {QStringLiteral("Bore %1 diameter").arg(i + 1), QStringLiteral("diameter"), 12.5, -0.02,
             0.03, 12.5 + 0.001 * i + offset, 0.0025,
             i % 3 == 0
                 ? Results::Verdict::Conforms
                 : (i % 3 == 1 ? Results::Verdict::Undecided : Results::Verdict::DoesNotConform),
             QStringLiteral("ISO 14253-1")});
    return part;
}

// A connection of its own to the store's database, not yet open.
inline QSqlDatabase Connection(const Results::TConnectionSettings& settings, const QString& name) {
    // Server settings select the QPSQL driver and use host, port, database and user. Otherwise
    // QSQLITE opens settings.file. No password is set, so for PostgreSQL it has to come from
    // elsewhere, such as the file PGPASSFILE names.
    QSqlDatabase db = QSqlDatabase::addDatabase(
        settings.isServer() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name);
    if (settings.isServer()) {
        db.setHostName(settings.host);
        db.setPort(settings.port);
        db.setDatabaseName(settings.database);
        db.setUserName(settings.user);
    } else {
        db.setDatabaseName(settings.file);
    }
    return db;
}

// Runs one statement on its own connection; the first column of the first row.
inline QVariant Raw(const Results::TConnectionSettings& settings, const QString& statement) {
    QVariant result;
    const QString name = QStringLiteral("results-test-raw");
    {
        QSqlDatabase db = Connection(settings, name);
        if (db.open()) {
            QSqlQuery query(db);
            // A failed open, a failed statement or an empty result all leave the returned QVariant
            // invalid.
            if (query.exec(statement) && query.next())
                result = query.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// Stores a part as a program with schema version 1 or 2 did: the
// characteristic rows without the part's columns.
inline bool StoreAsVersion2(const Results::TConnectionSettings& settings,
                            const Results::TPartRecord& part) {
    bool stored = true;
    const QString name = QStringLiteral("results-test-old");
    {
        QSqlDatabase db = Connection(settings, name);
        stored = db.open();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO parts (part_key, serial, program, program_version, operator_login, "
            "station, finished_utc, alpha_x, alpha_y, alpha_z, theta_x, theta_y, theta_z, "
            "calibration_source) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        const CalibrationParameters& k = part.calibration;
        // Values are bound by position, so this list must follow the column order in the statement
        // above.
        for (const QVariant& value :
             {QVariant(part.key), QVariant(part.serial), QVariant(part.program),
              QVariant(part.programVersion), QVariant(part.operatorLogin), QVariant(part.station),
              QVariant(part.finishedUtc.toUTC().toString(Qt::ISODateWithMs)),
              QVariant(double(k.AlphaX)), QVariant(double(k.AlphaY)), QVariant(double(k.AlphaZ)),
              QVariant(double(k.ThetaX)), QVariant(double(k.ThetaY)), QVariant(double(k.ThetaZ)),
              QVariant(part.calibrationSource)})
            insert.addBindValue(value);
        // Once stored is false, && skips every later exec, so nothing more is written after the
        // first failure.
        stored = stored && insert.exec();
        QSqlQuery row(db);
        row.prepare(QStringLiteral(
            "INSERT INTO characteristics (part_key, seq_no, name, kind, nominal, "
            "lower_tolerance, upper_tolerance, measured_value, uncertainty, verdict, "
            "decision_rule) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // seq_no is the characteristic's index within the part, starting at 0. The verdict is
        // stored as its text form.
        for (int i = 0; i < part.characteristics.size(); ++i) {
            const Results::TCharacteristicResult& c = part.characteristics.at(i);
            for (const QVariant& value :
                 {QVariant(part.key), QVariant(i), QVariant(c.name), QVariant(c.kind),
                  QVariant(c.nominal), QVariant(c.lowerTolerance), QVariant(c.upperTolerance),
                  QVariant(c.value), QVariant(c.uncertainty),
                  QVariant(Results::VerdictText(c.verdict)), QVariant(c.decisionRule)})
                row.addBindValue(value);
            stored = stored && row.exec();
        }
        if (!stored)
            qWarning("%s", qPrintable(insert.lastError().text() + row.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return stored;
}

} // namespace ResultsTesting
