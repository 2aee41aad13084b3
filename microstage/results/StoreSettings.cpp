/*
 * Reads the results-database section of the setup file into a TStoreSettings, starting from an
 * SQLite file in the data folder and switching the primary connection to PostgreSQL only when Kind
 * asks for it. Anything odd in the section goes into the problem text instead of failing the read,
 * so the caller gets usable settings either way.
 */
#include "microstage/results/StoreSettings.h"

#include "platform/IniFile.h"

#include <QDir>

namespace Results {

TStoreSettings ReadStoreSettings(const QString& setupFile, const QString& dataFolder) {
    const platform::TIniFile ini(setupFile);
    const QString section = QLatin1String(SettingsSection);
    TStoreSettings settings;
    settings.localFile = QDir(dataFolder).filePath(QLatin1String(DefaultFileName));
    // Set before the kind is looked at, so primary.file names the local SQLite file even when the
    // primary connection becomes PostgreSQL.
    settings.primary.file = settings.localFile;
    const QString kind = ini.ReadString(section, QStringLiteral("Kind"), QString()).trimmed();
    if (kind.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0) {
        TConnectionSettings& server = settings.primary;
        server.kind = TConnectionSettings::Kind::PostgreSQL;
        server.host = ini.ReadString(section, QStringLiteral("Host"), QStringLiteral("localhost"));
        server.port = ini.ReadInteger(section, QStringLiteral("Port"), 5432);
        server.database = ini.ReadString(section, QStringLiteral("Database"), QString());
        server.user = ini.ReadString(section, QStringLiteral("User"), QString());
    } else if (!kind.isEmpty() && kind.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) != 0) {
        settings.problem = QStringLiteral("The setup file names an unknown kind of results "
                                          "database, \"%1\"; results go to %2. Write "
                                          "Kind=SQLite or Kind=PostgreSQL in [%3].")
                               .arg(kind, QDir::toNativeSeparators(settings.localFile), section);
    }
    // Checked whatever the kind, and after the kind check, so when both apply this message
    // replaces the unknown-kind one.
    if (!ini.ReadString(section, QStringLiteral("Password"), QString()).isEmpty())
        settings.problem = QStringLiteral("The setup file holds a password for the results "
                                          "database; it is not used. Remove it from [%1] and "
                                          "put it in the PostgreSQL password file (~/.pgpass).")
                               .arg(section);
    return settings;
}

} // namespace Results
