#include "tools/stagesim/TStageSimProcess.h"

#include <QDeadlineTimer>
#include <QFile>

TStageSimProcess::TStageSimProcess(QObject* parent)
    : QObject(parent) {}

TStageSimProcess::~TStageSimProcess() {
    stop();
}

QString TStageSimProcess::program() {
    return QStringLiteral(STAGESIM_PROGRAM);
}

bool TStageSimProcess::start(const QStringList& arguments, int timeoutMs) {
    stop();
    m_devicePath.clear();
    m_linkPath.clear();
    m_stderr.clear();
    m_error.clear();

    QStringList args = arguments;
    m_port = 4;
    const qsizetype portAt = args.indexOf(QStringLiteral("--port"));
    if (portAt >= 0 && portAt + 1 < args.size())
        m_port = args[portAt + 1].toInt();
    const qsizetype logAt = args.indexOf(QStringLiteral("--log"));
    if (logAt >= 0 && logAt + 1 < args.size()) {
        m_logPath = args[logAt + 1];
    } else {
        m_logPath = m_dir.filePath(QStringLiteral("stagesim.log"));
        args << QStringLiteral("--log") << m_logPath;
    }
    args << QStringLiteral("--print-device") << QStringLiteral("--quiet");

    m_process.setProgram(program());
    m_process.setArguments(args);
    m_process.start();
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("stagesim did not start: ") + m_process.errorString();
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        while (m_process.canReadLine()) {
            const QString line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
            if (line.startsWith(QLatin1String("device ")))
                m_devicePath = line.mid(7);
            else if (line.startsWith(QLatin1String("link ")))
                m_linkPath = line.mid(5);
            else if (line == QLatin1String("ready"))
                return true;
        }
        if (m_process.state() != QProcess::Running)
            break;
        m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    m_process.waitForFinished(100);
    m_error = m_process.state() == QProcess::Running
                  ? QStringLiteral("stagesim was not ready in time")
                  : QStringLiteral("stagesim ended at start");
    if (const QString err = standardError(); !err.isEmpty())
        m_error += QStringLiteral(": ") + err.trimmed();
    stop();
    return false;
}

bool TStageSimProcess::stop(int timeoutMs) {
    if (m_process.state() == QProcess::NotRunning)
        return true;
    m_process.terminate();
    if (m_process.waitForFinished(timeoutMs))
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    m_process.kill();
    m_process.waitForFinished(timeoutMs);
    m_error = QStringLiteral("stagesim did not end on SIGTERM and was killed");
    return false;
}

bool TStageSimProcess::isRunning() const {
    return m_process.state() == QProcess::Running;
}

QStringList TStageSimProcess::logLines() const {
    QFile file(m_logPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    while (!file.atEnd()) {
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
    m_process.write(line.toLocal8Bit() + '\n');
    m_process.waitForBytesWritten(1000);
}

QString TStageSimProcess::standardError() {
    m_stderr += m_process.readAllStandardError();
    return QString::fromLocal8Bit(m_stderr);
}
