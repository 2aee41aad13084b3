#include "tools/stagesim/ScriptRunner.h"

#include "tools/stagesim/StageSimulator.h"

#include <QCoreApplication>
#include <QFile>

namespace stagesim {

using Kind = OperatorCommand::Kind;

ScriptRunner::ScriptRunner(StageSimulator* simulator, QObject* parent)
    : QObject(parent)
    , m_simulator(simulator) {
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &ScriptRunner::step);
    connect(simulator, &StageSimulator::replyDone, this, &ScriptRunner::replyDone);
}

bool ScriptRunner::load(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    m_commands.clear();
    bool pauses = false;
    int number = 0;
    while (!file.atEnd()) {
        ++number;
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
        if ((command->kind == Kind::Wait && command->number > 0) ||
            (command->kind == Kind::WaitReplies && command->number > 0))
            pauses = true;
        // A loop without a pause would never let the port be served.
        if (command->kind == Kind::Repeat && !pauses) {
            *error = QStringLiteral("%1:%2: repeat needs a wait before it").arg(path).arg(number);
            return false;
        }
        m_commands.append(*command);
    }
    return true;
}

void ScriptRunner::start() {
    m_next = 0;
    step();
}

void ScriptRunner::replyDone() {
    if (m_repliesAwaited > 0 && --m_repliesAwaited == 0)
        step();
}

void ScriptRunner::step() {
    while (m_next < m_commands.size()) {
        const OperatorCommand& command = m_commands[m_next++];
        switch (command.kind) {
        case Kind::Wait:
            m_wait.start(command.number);
            return;
        case Kind::WaitReplies:
            m_repliesAwaited = command.number;
            if (m_repliesAwaited > 0)
                return;
            break;
        case Kind::Repeat:
            m_next = 0;
            break;
        case Kind::Quit:
            QCoreApplication::quit();
            return;
        default:
            m_simulator->perform(command);
            break;
        }
    }
}

} // namespace stagesim
