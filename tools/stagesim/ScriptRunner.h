#pragma once
// Runs a script file of operator commands, one a line, with pauses
// ("wait 500", "wait-replies 3") and an optional "repeat" at its end.

#include "tools/stagesim/OperatorCommand.h"

#include <QList>
#include <QObject>
#include <QTimer>

namespace stagesim {

class StageSimulator;

class ScriptRunner : public QObject {
    Q_OBJECT
public:
    ScriptRunner(StageSimulator* simulator, QObject* parent = nullptr);

    // Reads and checks the whole script before anything runs; false with
    // `error` ("FILE:LINE: ...") when a line is not understood.
    bool load(const QString& path, QString* error);
    // Runs the script from its first line: up to its first pause at once,
    // the rest from the event loop.
    void start();

private:
    void step();
    void replyDone();

    StageSimulator* simulator_;
    QList<OperatorCommand> commands_;
    qsizetype next_ = 0;
    int repliesAwaited_ = 0;
    QTimer wait_;
};

} // namespace stagesim
