/*
 * Reads operator commands from standard input without blocking the event loop. It prints replies,
 * and an optional periodic status line, to standard error. start must be called after
 * construction: it starts the timer and installs the stdin notifier. Complete lines are parsed and
 * then either handled here (help, quit and the script-only commands) or passed to the simulator,
 * whose reply text is printed.
 */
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
    , simulator_(simulator) {
    // With an interval of 0 or less no timer is connected, and start leaves it stopped.
    if (statusIntervalMs > 0) {
        statusTimer_.setInterval(statusIntervalMs);
        connect(&statusTimer_, &QTimer::timeout, this, [this] { print(simulator_->statusLine()); });
    }
}

void OperatorConsole::start() {
    if (statusTimer_.interval() > 0)
        statusTimer_.start();
    input_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(input_, &QSocketNotifier::activated, this, &OperatorConsole::readInput);
}

void OperatorConsole::print(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void OperatorConsole::readInput() {
    char chunk[256];
    // One read per notification, of at most 256 bytes. Partial lines stay in buffer_ until their
    // newline arrives.
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) {
        // End of input (or a terminal we may not read from, when started in
        // the background): go on serving the port without a console.
        input_->setEnabled(false);
        return;
    }
    buffer_.append(chunk, n);
    qsizetype end;
    while ((end = buffer_.indexOf('\n')) >= 0) {
        const QByteArray line = buffer_.left(end);
        buffer_.remove(0, end + 1);
        handleLine(QString::fromLocal8Bit(line));
    }
    // Text with no newline within 4096 bytes is thrown away, which bounds the buffer.
    if (buffer_.size() > 4096)
        buffer_.clear();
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
        // chopped drops the help text's final newline, since print adds its own.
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
        print(simulator_->perform(*command));
    }
}

} // namespace stagesim
