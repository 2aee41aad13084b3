#pragma once
// The controller's end of the serial line: a pseudo-terminal whose other end
// (/dev/pts/N) clients open like a serial port.
//
// Incoming bytes are framed into command lines. Outgoing bytes are paced at
// the speed of the real line (19200 baud, ten bit times a character), since a
// pseudo-terminal itself delivers everything at once whatever baud rate a
// client sets.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>

class QSocketNotifier;

namespace stagesim {

class PseudoTerminal : public QObject {
    Q_OBJECT
public:
    explicit PseudoTerminal(QObject* parent = nullptr);
    ~PseudoTerminal() override;

    // Creates the pseudo-terminal; false with `error` set when that fails.
    bool open(QString* error);
    // The device clients open, for example "/dev/pts/3".
    QString devicePath() const { return devicePath_; }

    // Without pacing every piece goes out as soon as it is due.
    void setPacing(bool pacing) { pacing_ = pacing; }
    static constexpr qint64 NanosecondsPerCharacter = 10 * 1000000000LL / 19200;

    // Queues `bytes` behind what is already queued. It starts `delayMs` after
    // this call, and at least `gapMs` after the previous piece ended. When its
    // last byte has been written, sent(tag) is emitted (unless tag is 0).
    void send(const QByteArray& bytes, int delayMs, int gapMs, quint64 tag);
    // True while bytes are waiting to go out.
    bool sending() const { return !queue_.empty(); }

Q_SIGNALS:
    // One command line, without its line end (CR, LF or CR LF).
    void lineReceived(const QByteArray& line);
    void sent(quint64 tag);

private:
    struct Piece {
        QByteArray bytes;
        qint64 notBeforeNs = 0;
        qint64 gapNs = 0;
        quint64 tag = 0;
        qsizetype written = 0;
        qint64 startNs = -1;
    };

    void readMaster();
    void writeDue();
    void scheduleIn(qint64 ns);

    int master_ = -1;
    int slave_ = -1;
    QString devicePath_;
    QSocketNotifier* readNotifier_ = nullptr;
    QByteArray input_;
    bool pacing_ = true;
    std::deque<Piece> queue_;
    qint64 lastEndNs_ = 0;
    QElapsedTimer clock_;
    QTimer writeTimer_;
};

} // namespace stagesim
