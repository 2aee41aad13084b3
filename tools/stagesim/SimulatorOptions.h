#pragma once
// The simulator's command line.

#include "tools/stagesim/StageSimulator.h"

#include <QString>
#include <QStringList>

namespace stagesim {

struct SimulatorOptions {
    SimulatorSettings settings;
    int port = 4;
    bool force = false;
    bool printDevice = false;
    bool quiet = false;
    QString script;
};

struct ParsedOptions {
    SimulatorOptions options;
    bool help = false;
    QString error; // set when the command line is wrong
};

// `arguments` includes the program name, as QCoreApplication::arguments().
ParsedOptions parseSimulatorOptions(const QStringList& arguments);
QString simulatorHelp();

} // namespace stagesim
