#pragma once
// Where the results go, from the setup file's own section:
//
//   [Results Database]
//   Kind=PostgreSQL        ; or SQLite, the default
//   Host=qc-server
//   Port=5432
//   Database=measurements
//   User=station1
//
// The password is never read from here: libpq takes it from PGPASSWORD,
// PGPASSFILE or ~/.pgpass, as PostgreSQL's own tools do. Without the section
// the results go to an SQLite file in the data folder.

#include "microstage/results/ResultsStore.h"

namespace Results {

inline constexpr const char* SettingsSection = "Results Database";
inline constexpr const char* DefaultFileName = "results.sqlite";

struct TStoreSettings {
    TConnectionSettings primary;
    QString localFile; // the station's SQLite file (the store itself, or the server's queue)
    QString problem;   // something in the section the operator should know; empty if none
};

TStoreSettings ReadStoreSettings(const QString& setupFile, const QString& dataFolder);

} // namespace Results
