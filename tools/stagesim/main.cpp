// stagesim: a simulated stage controller on a pseudo-terminal.

#include "platform/ComPorts.h"
#include "platform/SetupDirectory.h"
#include "tools/stagesim/OperatorConsole.h"
#include "tools/stagesim/PortLink.h"
#include "tools/stagesim/ScriptRunner.h"
#include "tools/stagesim/SimulatorOptions.h"
#include "tools/stagesim/StageSimulator.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace stagesim;

namespace {

// A self-pipe: the signal handler writes to end 1, and the event loop watches end 0.
int signalPipe[2] = {-1, -1};

// Only write() is called, because it is async-signal-safe; if a byte is already waiting, the
// failed write changes nothing.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// SIGINT, SIGTERM and SIGHUP end the event loop normally, so that the port
// link is removed on the way out.
bool watchTerminationSignals(QObject* owner) {
    // O_NONBLOCK keeps the handler from blocking and lets the drain loop stop once the pipe is
    // empty; O_CLOEXEC keeps the pipe out of any child processes.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls that the signal interrupts, so they do not fail with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // Started in the background of a shell, reading or writing the terminal
    // must fail instead of stopping the process while a client waits.
    std::signal(SIGTTIN, SIG_IGN);
    std::signal(SIGTTOU, SIG_IGN);
    // With SIGPIPE ignored, writing to a reader that has gone away returns an error instead of
    // ending the process before the link is removed.
    std::signal(SIGPIPE, SIG_IGN);

    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
        char buffer[16];
        // Draining every byte stops the notifier from firing again, so several signals cause only
        // one quit().
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        // Returns control from exec() in main, which then removes the port link.
        QCoreApplication::quit();
    });
    return true;
}

void printOut(const QString& line) {
    // The flush matters because stdout to a pipe is block-buffered, and a reader such as
    // TStageSimProcess::start waits line by line.
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("stagesim"));

    const ParsedOptions parsed = parseSimulatorOptions(QCoreApplication::arguments());
    if (parsed.help) {
        std::fputs(simulatorHelp().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!parsed.error.isEmpty()) {
        OperatorConsole::print(QStringLiteral("stagesim: %1 (stagesim --help explains the options)")
                                   .arg(parsed.error));
        // Exit code 2 means bad options or a bad script; 1 means a runtime failure.
        return 2;
    }
    const SimulatorOptions& options = parsed.options;

    // root owns the simulator, script runner, console and signal notifier, and deletes them when
    // main returns.
    QObject root;
    if (!watchTerminationSignals(&root)) {
        OperatorConsole::print(QStringLiteral("stagesim: cannot watch for termination signals"));
        return 1;
    }
    auto* simulator = new StageSimulator(options.settings, &root);
    auto* script = new ScriptRunner(simulator, &root);
    QString error;
    // The script is loaded before the simulator starts, so a bad script fails before any port link
    // exists.
    if (!options.script.isEmpty() && !script->load(options.script, &error)) {
        OperatorConsole::print(QStringLiteral("stagesim: %1").arg(error));
        return 2;
    }
    if (!simulator->start(&error)) {
        OperatorConsole::print(QStringLiteral("stagesim: %1").arg(error));
        return 1;
    }
    const QString portName = platform::comPortName(options.port);
    PortLink link;
    if (!link.create(platform::portLinkDirectory() + QLatin1Char('/') + portName,
                     simulator->devicePath(), options.force, &error)) {
        OperatorConsole::print(QStringLiteral("stagesim: %1").arg(error));
        return 1;
    }

    if (options.printDevice) {
        printOut(QStringLiteral("device ") + simulator->devicePath());
        printOut(QStringLiteral("link ") + link.path());
    }
    if (!options.quiet) {
        OperatorConsole::print(QStringLiteral("stagesim: %1 is %2 (link %3). Type ? and Enter for "
                                              "the commands, q to quit.")
                                   .arg(portName, simulator->devicePath(), link.path()));
    }
    auto* console = new OperatorConsole(simulator, options.quiet ? 0 : 5000, &root);
    console->start();
    if (!options.script.isEmpty())
        script->start();
    if (options.printDevice)
        printOut(QStringLiteral("ready"));

    const int code = QCoreApplication::exec();
    // Runs on every normal exit from the event loop, including one caused by SIGINT, SIGTERM or
    // SIGHUP.
    link.remove();
    return code;
}
