/*
 * Wraps one QCommandLineParser that carries the help and version options: answerInfoOptions runs
 * before any application object exists and builds a temporary core application only when an info
 * option appears, and process runs later against the real application.
 */
#include "platform/ProgramOptions.h"

#include <QCoreApplication>
#include <QStringList>

namespace platform {

TProgramOptions::TProgramOptions(const QString& description) {
    parser_.setApplicationDescription(description);
    parser_.addHelpOption();
    parser_.addVersionOption();
}

void TProgramOptions::answerInfoOptions(int argc, char* argv[]) {
    static const QStringList infoOptions = {QStringLiteral("-h"), QStringLiteral("--help"),
                                            QStringLiteral("-?"), QStringLiteral("--help-all"),
                                            QStringLiteral("-v"), QStringLiteral("--version")};
    bool asked = false;
    // Stops at the first match; argv[0] is the program path and is skipped.
    for (int i = 1; i < argc && !asked; ++i)
        asked = infoOptions.contains(QString::fromLocal8Bit(argv[i]));
    if (!asked)
        return;
    // A core application needs no display; process() prints and exits.
    QCoreApplication app(argc, argv);
    parser_.process(app);
}

void TProgramOptions::process(const QCoreApplication& app) {
    parser_.process(app);
}

} // namespace platform
