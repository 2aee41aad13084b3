#pragma once
// Runs the stage simulator (stagesim) as a child process for tests.
//
//     TStageSimProcess sim;
//     QVERIFY2(sim.start({"--no-pacing", "--still", "--position", "1,2,3"}),
//              qPrintable(sim.errorString()));
//     QSerialPort port;
//     port.setPortName(sim.devicePath());   // or platform::comPortDevice(sim.portNumber())
//     ...
//     sim.sendConsoleLine("m");              // next position reply is a measured point
//     sim.stop();                            // also done by the destructor
//
// The simulator links its device as ports/COMn in the setup folder, which
// lives under $XDG_CONFIG_HOME: every test registered with tavlin_add_qtest
// has a private one, so parallel tests never share a link. Tests that run
// several simulators at once give each its own "--port".
//
// start() always adds "--print-device" and "--quiet", and "--log FILE" (a file
// in a private temporary folder) unless the arguments name a log themselves.
// The log has one tab-separated line per command received, after a header
// line starting with "#":
//     sequence  command  reply  delivery  measured point
// where delivery is "whole" (sent complete and unaltered, perhaps late or in
// pieces), "garbled", "dropped", "silent" (held back by --silent-after or the
// "s" command) or "unanswered" (not a controller command), and the measured
// point is "X,Y,Z" in mm as the measuring program decodes it, or "-".
// The reply column shows the bytes sent, line end included, with bytes
// outside printable ASCII (and the backslash) written as \xHH.

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TStageSimProcess : public QObject {
    Q_OBJECT
public:
    explicit TStageSimProcess(QObject* parent = nullptr);
    ~TStageSimProcess() override;

    // The stagesim program of this build.
    static QString program();

    // Starts the simulator with `arguments` and waits until it reports that
    // it is ready (its port is linked). False, with errorString(), when it
    // fails to start, exits or is not ready within `timeoutMs`.
    bool start(const QStringList& arguments = {}, int timeoutMs = 10000);
    // Ends it with SIGTERM (it removes its link) and waits; kills it if it
    // does not end within `timeoutMs`. True when it ended cleanly.
    bool stop(int timeoutMs = 5000);
    bool isRunning() const;

    // The pseudo-terminal to open, for example "/dev/pts/4".
    QString devicePath() const { return devicePath_; }
    // The link ports/COMn that points at devicePath().
    QString linkPath() const { return linkPath_; }
    // The COM number served (from "--port", default 4).
    int portNumber() const { return port_; }
    // The reply log (see above).
    QString logPath() const { return logPath_; }
    // The log's lines without the header line; each split at tabs with
    // logLine(i).split('\t').
    QStringList logLines() const;
    // The bytes of a reply column, with its \xHH escapes undone.
    static QByteArray unescapeLogText(const QString& column);

    // Types a terminal command, for example "m", "3", "p 1 2 3", "s".
    void sendConsoleLine(const QString& line);

    // Why start() or stop() failed, with what the simulator wrote to stderr.
    QString errorString() const { return error_; }
    // Everything the simulator wrote to standard error so far.
    QString standardError();

    QProcess& process() { return process_; }

private:
    QProcess process_;
    QTemporaryDir dir_;
    QString devicePath_;
    QString linkPath_;
    QString logPath_;
    QString error_;
    QByteArray stderr_;
    int port_ = 4;
};
