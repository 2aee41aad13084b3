#pragma once
// The simulator's terminal: commands typed on standard input (one a line),
// answers and a status line now and then on standard error, so that standard
// output stays free for --print-device.

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QSocketNotifier;

namespace stagesim {

class StageSimulator;

class OperatorConsole : public QObject {
    Q_OBJECT
public:
    // statusIntervalMs 0: no status line (--quiet).
    OperatorConsole(StageSimulator* simulator, int statusIntervalMs, QObject* parent = nullptr);

    // Starts listening to standard input.
    void start();
    static void print(const QString& text);

private:
    void readInput();
    void handleLine(const QString& line);

    StageSimulator* simulator_;
    QSocketNotifier* input_ = nullptr;
    QByteArray buffer_;
    QTimer statusTimer_;
};

} // namespace stagesim
