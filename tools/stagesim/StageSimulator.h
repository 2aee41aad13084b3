#pragma once
// The simulated controller at work: command lines in from the pseudo-terminal,
// the controller's replies out through the fault settings, one log line per
// reply, and the operator's commands from the terminal or a script.

#include "tools/stagesim/OperatorCommand.h"
#include "tools/stagesim/ReplyFaults.h"
#include "tools/stagesim/StageController.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QTimer>

namespace stagesim {

class PseudoTerminal;

struct SimulatorSettings {
    StageController controller;
    FaultSettings faults;
    bool pacing = true;
    QString logFile;           // empty: no log
    int measureIntervalMs = 0; // a measured point this often (0: never)
    int unaskedPointsMs = 0;   // a measured-point line nobody asked for this often (0: never)
};

class StageSimulator : public QObject {
    Q_OBJECT
public:
    explicit StageSimulator(const SimulatorSettings& settings, QObject* parent = nullptr);

    // Opens the pseudo-terminal and the log; false with `error` set on failure.
    bool start(QString* error);
    QString devicePath() const;

    // Carries out an operator's command (not Help, Quit, Wait, WaitReplies,
    // Repeat, which belong to the terminal and the script) and returns a
    // short confirmation for the terminal.
    QString perform(const OperatorCommand& command);

    // "X -1.234 Y 2.345 Z 0.100 mm | fine, all axes, moving | 120 replies, 3 points".
    QString statusLine();

Q_SIGNALS:
    // A command has been dealt with: its reply has gone out whole or damaged,
    // or was dropped, or held back by silence.
    void replyDone();

private:
    struct Pending {
        int sequence = 0;
        QByteArray command;
        QByteArray sentText;
        ReplyPlan::Fate fate = ReplyPlan::Fate::Whole;
        std::optional<Vec3> point;
    };

    void handleLine(const QByteArray& line);
    void startUnaskedPoints(int intervalMs);
    void finish(const Pending& reply);
    void writeLog(const Pending& reply);
    qint64 now() const { return clock_.elapsed(); }

    StageController controller_;
    ReplyFaults faults_;
    PseudoTerminal* terminal_;
    QString logPath_;
    QFile log_;
    QElapsedTimer clock_;
    QTimer measureTimer_;
    QTimer unaskedTimer_;
    QHash<quint64, Pending> inFlight_;
    int sequence_ = 0;
    int repliesDone_ = 0;
    int pointsSentWhole_ = 0;
};

} // namespace stagesim
