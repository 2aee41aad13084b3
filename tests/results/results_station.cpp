// A station process for the results tests: stores a number of made-up parts
// through the results writer, as the program does, and exits when all of them
// are in the store; or stops dead in the middle of a part for a kill test.
//   results_station --kind sqlite|postgresql --file F [--host H --port P
//                   --database D --user U] --parts N --name S [--hang-mid-part]

#include "ResultsTesting.h"

#include "microstage/results/ResultsWriter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QStringList names{"kind", "file", "host", "port", "database", "user", "parts", "name"};
    for (const QString& name : names)
        parser.addOption({name, name, name});
    parser.addOption({QStringLiteral("hang-mid-part"), QStringLiteral("stop mid-part")});
    parser.process(app);

    Results::TConnectionSettings settings;
    settings.kind = parser.value("kind") == QLatin1String("postgresql")
                        ? Results::TConnectionSettings::Kind::PostgreSQL
                        : Results::TConnectionSettings::Kind::SQLite;
    settings.file = parser.value("file");
    settings.host = parser.value("host");
    settings.port = parser.value("port").toInt();
    settings.database = parser.value("database");
    settings.user = parser.value("user");
    settings.connectTimeoutSeconds = 2;
    const QString name = parser.value("name");

    if (parser.isSet("hang-mid-part")) {
        Results::TResultsStore store(settings);
        if (!store.open()) {
            std::fprintf(stderr, "%s\n", qPrintable(store.error()));
            return 2;
        }
        const Results::TPartRecord part = ResultsTesting::MakePart(name + "-half", 10);
        std::printf("%s\n", qPrintable(part.key));
        std::fflush(stdout);
        store.storePart(part, [](int i) {
            if (i == 4) {
                std::printf("MID\n");
                std::fflush(stdout);
                for (;;)
                    QThread::sleep(1);
            }
        });
        return 3;
    }

    Results::TResultsWriter writer(settings, settings.file);
    writer.setRetryInterval(100);
    int stored = 0;
    QObject::connect(&writer, &Results::TResultsWriter::partStored, [&stored] {
        if (++stored == 1) {
            std::printf("STARTED\n");
            std::fflush(stdout);
        }
    });
    QObject::connect(&writer, &Results::TResultsWriter::problem, [](const QString& message) {
        std::fprintf(stderr, "problem: %s\n", qPrintable(message));
    });
    const int parts = parser.value("parts").toInt();
    for (int i = 0; i < parts; ++i) {
        const Results::TPartRecord part =
            ResultsTesting::MakePart(QStringLiteral("%1-%2").arg(name).arg(i), 2);
        std::printf("KEY %s\n", qPrintable(part.key));
        writer.submit(part);
    }
    std::fflush(stdout);
    return writer.waitUntilIdle(240000) ? 0 : 1;
}
