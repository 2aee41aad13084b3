#pragma once
// Parts made up for the results tests, and a raw look into a store's database
// that goes around the store.

#include "microstage/results/ResultsStore.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace ResultsTesting {

inline Results::TPartRecord MakePart(const QString& serial, int characteristics = 3,
                                     double offset = 0) {
    Results::TPartRecord part =
        Results::StartPart(QStringLiteral("Bracket B-7"), QStringLiteral("3"), serial);
    Results::FinishPart(part, {1.0001f, 0.9998f, 1, 0.0125f, -0.003f, 0},
                        QStringLiteral("setup file /home/op/microstage.ini"));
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

// Runs one statement on its own connection; the first column of the first row.
inline QVariant Raw(const Results::TConnectionSettings& settings, const QString& statement) {
    QVariant result;
    const QString name = QStringLiteral("results-test-raw");
    {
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
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(statement) && query.next())
                result = query.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace ResultsTesting
