/*
 * Starts the stagesim program as a child process, parses the lines it prints on standard output to
 * learn its device and link paths, and waits for its "ready" line. It records why a start or stop
 * failed in error_. It also reads the reply log the simulator writes and undoes the log's \xHH
 * escapes. start() clears the state of any earlier run by calling stop() first, and the destructor
 * calls stop() so no simulator outlives this object.
 */
#include "tools/stagesim/TStageSimProcess.h"

#include <QDeadlineTimer>
#include <QFile>

TStageSimProcess::TStageSimProcess(QObject* parent)
    : QObject(parent) {}

TStageSimProcess::~TStageSimProcess() {
    // Ends the child before QProcess is destroyed, so the simulator gets SIGTERM and can remove
    // its port link.
    stop();
}

QString TStageSimProcess::program() {
    return QStringLiteral(STAGESIM_PROGRAM);
}

bool TStageSimProcess::start(const QStringList& arguments, int timeoutMs) {
    stop();
    devicePath_.clear();
    linkPath_.clear();
    stderr_.clear();
    error_.clear();

    QStringList args = arguments;
    // Matches the simulator's own default, so portNumber() is correct when the arguments give no
    // "--port".
    port_ = 4;
    const qsizetype portAt = args.indexOf(QStringLiteral("--port"));
    if (portAt >= 0 && portAt + 1 < args.size())
        port_ = args[portAt + 1].toInt();
    const qsizetype logAt = args.indexOf(QStringLiteral("--log"));
    if (logAt >= 0 && logAt + 1 < args.size()) {
        logPath_ = args[logAt + 1];
    } else {
        // dir_ is a QTemporaryDir, so each instance writes its log to a folder of its own.
        logPath_ = dir_.filePath(QStringLiteral("stagesim.log"));
        args << QStringLiteral("--log") << logPath_;
    }
    args << QStringLiteral("--print-device") << QStringLiteral("--quiet");

    process_.setProgram(program());
    process_.setArguments(args);
    process_.start();
    if (!process_.waitForStarted(timeoutMs)) {
        error_ = QStringLiteral("stagesim did not start: ") + process_.errorString();
        return false;
    }
    // One deadline covers the whole wait for "ready", however many reads it takes.
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        while (process_.canReadLine()) {
            const QString line = QString::fromLocal8Bit(process_.readLine()).trimmed();
            // main.cpp prints "device …" and then "link …" before "ready", so both paths are set
            // by the time true is returned.
            if (line.startsWith(QLatin1String("device ")))
                devicePath_ = line.mid(7);
            else if (line.startsWith(QLatin1String("link ")))
                linkPath_ = line.mid(5);
            else if (line == QLatin1String("ready"))
                return true;
        }
        // A child that exited without "ready" ends the wait at once instead of spinning until the
        // deadline.
        if (process_.state() != QProcess::Running)
            break;
        // The wait is at least 1 ms, so it never becomes 0 or the -1 that QProcess treats as no
        // timeout.
        process_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    // A short wait lets a child that is just exiting be reaped, so the state check below picks the
    // right message.
    process_.waitForFinished(100);
    error_ = process_.state() == QProcess::Running
                 ? QStringLiteral("stagesim was not ready in time")
                 : QStringLiteral("stagesim ended at start");
    if (const QString err = standardError(); !err.isEmpty())
        error_ += QStringLiteral(": ") + err.trimmed();
    // Kills a child that is still running but never became ready.
    stop();
    return false;
}

bool TStageSimProcess::stop(int timeoutMs) {
    if (process_.state() == QProcess::NotRunning)
        return true;
    process_.terminate();
    if (process_.waitForFinished(timeoutMs))
        return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    process_.kill();
    process_.waitForFinished(timeoutMs);
    error_ = QStringLiteral("stagesim did not end on SIGTERM and was killed");
    return false;
}

bool TStageSimProcess::isRunning() const {
    return process_.state() == QProcess::Running;
}

QStringList TStageSimProcess::logLines() const {
    QFile file(logPath_);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    while (!file.atEnd()) {
        // chopped(1) removes the trailing newline that readLine() keeps.
        const QString line = QString::fromLatin1(file.readLine()).chopped(1);
        if (!line.startsWith(QLatin1Char('#')))
            lines.append(line);
    }
    return lines;
}

QByteArray TStageSimProcess::unescapeLogText(const QString& column) {
    const QByteArray text = column.toLatin1();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        bool ok = false;
        const int value = text.mid(i + 2, 2).toInt(&ok, 16);
        // "\x0a" is handled like this: at i = 0, mid(2, 2) is "0a", so byte 10 is appended and i
        // skips past the escape. A backslash not followed by x and two hex digits is copied
        // unchanged.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && ok) {
            bytes.append(char(value));
            i += 3;
        } else {
            bytes.append(text[i]);
        }
    }
    return bytes;
}

void TStageSimProcess::sendConsoleLine(const QString& line) {
    // The newline ends the line, so the simulator's console reads it as one command.
    process_.write(line.toLocal8Bit() + '\n');
    process_.waitForBytesWritten(1000);
}

QString TStageSimProcess::standardError() {
    // readAllStandardError() empties QProcess's buffer, so output is collected in stderr_ across
    // calls; start() clears it.
    stderr_ += process_.readAllStandardError();
    return QString::fromLocal8Bit(stderr_);
}
