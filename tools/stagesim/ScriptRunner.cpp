/*
 * Loads a script of operator commands into a list and then steps through it with next_ as the
 * shared cursor. Ordinary commands go straight to the simulator. "wait" arms a single-shot timer
 * that calls step() again, and "wait-replies" counts replyDone signals down to zero before
 * stepping on. "repeat" resets the cursor to 0, and "quit" ends the application's event loop.
 */
#include "tools/stagesim/ScriptRunner.h"

#include "tools/stagesim/StageSimulator.h"

#include <QCoreApplication>
#include <QFile>

namespace stagesim {

using Kind = OperatorCommand::Kind;

ScriptRunner::ScriptRunner(StageSimulator* simulator, QObject* parent)
    : QObject(parent)
    , simulator_(simulator) {
    wait_.setSingleShot(true);
    connect(&wait_, &QTimer::timeout, this, &ScriptRunner::step);
    connect(simulator, &StageSimulator::replyDone, this, &ScriptRunner::replyDone);
}

bool ScriptRunner::load(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    commands_.clear();
    bool pauses = false;
    int number = 0;
    while (!file.atEnd()) {
        ++number;
        // The count includes every line read, blank or comment, so an error names the actual file
        // line.
        const ParsedLine parsed = parseOperatorLine(QString::fromUtf8(file.readLine()));
        if (const auto* message = std::get_if<QString>(&parsed.result)) {
            *error = QStringLiteral("%1:%2: %3").arg(path).arg(number).arg(*message);
            return false;
        }
        const auto* command = std::get_if<OperatorCommand>(&parsed.result);
        if (!command)
            continue;
        if (command->kind == Kind::Help || command->kind == Kind::Info) {
            *error = QStringLiteral("%1:%2: not a script command").arg(path).arg(number);
            return false;
        }
        // Only a positive wait or wait-replies counts as a pause, because "wait-replies 0" falls
        // through in step() without returning to the event loop.
        if ((command->kind == Kind::Wait && command->number > 0) ||
            (command->kind == Kind::WaitReplies && command->number > 0))
            pauses = true;
        // A loop without a pause would never let the port be served.
        if (command->kind == Kind::Repeat && !pauses) {
            *error = QStringLiteral("%1:%2: repeat needs a wait before it").arg(path).arg(number);
            return false;
        }
        commands_.append(*command);
    }
    return true;
}

void ScriptRunner::start() {
    next_ = 0;
    step();
}

void ScriptRunner::replyDone() {
    // A reply that arrives while nothing is awaited leaves the count at 0 and does nothing.
    if (repliesAwaited_ > 0 && --repliesAwaited_ == 0)
        step();
}

void ScriptRunner::step() {
    while (next_ < commands_.size()) {
        const OperatorCommand& command = commands_[next_++];
        switch (command.kind) {
        case Kind::Wait:
            // step() returns here and is re-entered by the timer, which continues at next_.
            wait_.start(command.number);
            return;
        case Kind::WaitReplies:
            repliesAwaited_ = command.number;
            if (repliesAwaited_ > 0)
                return;
            break;
        case Kind::Repeat:
            next_ = 0;
            break;
        case Kind::Quit:
            QCoreApplication::quit();
            return;
        default:
            simulator_->perform(command);
            break;
        }
    }
}

} // namespace stagesim
