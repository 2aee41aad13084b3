#include "tools/stagesim/OperatorConsole.h"

#include "tools/stagesim/OperatorCommand.h"
#include "tools/stagesim/StageSimulator.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace stagesim {

OperatorConsole::OperatorConsole(StageSimulator* simulator, int statusIntervalMs, QObject* parent)
    : QObject(parent)
    , m_simulator(simulator) {
    if (statusIntervalMs > 0) {
        m_statusTimer.setInterval(statusIntervalMs);
        connect(&m_statusTimer, &QTimer::timeout, this,
                [this] { print(m_simulator->statusLine()); });
    }
}

void OperatorConsole::start() {
    if (m_statusTimer.interval() > 0)
        m_statusTimer.start();
    m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_input, &QSocketNotifier::activated, this, &OperatorConsole::readInput);
}

void OperatorConsole::print(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void OperatorConsole::readInput() {
    char chunk[256];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) {
        // End of input (or a terminal we may not read from, when started in
        // the background): go on serving the port without a console.
        m_input->setEnabled(false);
        return;
    }
    m_buffer.append(chunk, n);
    qsizetype end;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        handleLine(QString::fromLocal8Bit(line));
    }
    if (m_buffer.size() > 4096)
        m_buffer.clear();
}

void OperatorConsole::handleLine(const QString& line) {
    const ParsedLine parsed = parseOperatorLine(line);
    if (const auto* error = std::get_if<QString>(&parsed.result)) {
        print(*error);
        return;
    }
    const auto* command = std::get_if<OperatorCommand>(&parsed.result);
    if (!command)
        return;
    using Kind = OperatorCommand::Kind;
    switch (command->kind) {
    case Kind::Help:
        print(QStringLiteral("Commands (Enter after each):\n") + operatorCommandHelp().chopped(1));
        return;
    case Kind::Quit:
        QCoreApplication::quit();
        return;
    case Kind::Wait:
    case Kind::WaitReplies:
    case Kind::Repeat:
        print(QStringLiteral("that command only works in a script"));
        return;
    default:
        print(m_simulator->perform(*command));
    }
}

} // namespace stagesim
