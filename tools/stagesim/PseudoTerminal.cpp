#include "tools/stagesim/PseudoTerminal.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace stagesim {

namespace {

// Longer lines than any command are line noise; they are cut off here so that
// a client sending garbage without line ends cannot grow the buffer forever.
constexpr qsizetype MaxLine = 256;

QString systemError(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(errno)));
}

} // namespace

PseudoTerminal::PseudoTerminal(QObject* parent)
    : QObject(parent) {
    clock_.start();
    writeTimer_.setSingleShot(true);
    writeTimer_.setTimerType(Qt::PreciseTimer);
    connect(&writeTimer_, &QTimer::timeout, this, &PseudoTerminal::writeDue);
}

PseudoTerminal::~PseudoTerminal() {
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
}

bool PseudoTerminal::open(QString* error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        *error = systemError("posix_openpt");
        return false;
    }
    char name[128];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
        *error = systemError("preparing the pseudo-terminal");
        return false;
    }
    devicePath_ = QString::fromLocal8Bit(name);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    // Keep the client's end open too: when the last opener of that end closes
    // it, the master reads EIO and the device cannot be told apart from a
    // vanished one until a client opens it again.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave_ < 0) {
        *error = systemError("opening the pseudo-terminal");
        return false;
    }
    // Raw bytes: no echo, no line editing, no CR to LF translation. Clients
    // set their own mode; this is what a client finds when it does not.
    termios mode{};
    if (tcgetattr(slave_, &mode) == 0) {
        cfmakeraw(&mode);
        cfsetispeed(&mode, B19200);
        cfsetospeed(&mode, B19200);
        tcsetattr(slave_, TCSANOW, &mode);
    }

    readNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &PseudoTerminal::readMaster);
    return true;
}

void PseudoTerminal::readMaster() {
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            // EAGAIN: all read. EIO cannot happen while the client's end is
            // held open here; should it, stop listening instead of spinning.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                readNotifier_->setEnabled(false);
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c == '\r' || c == '\n') {
                // CR LF from a terminal program gives one line, not two.
                if (!input_.isEmpty())
                    Q_EMIT lineReceived(std::exchange(input_, {}));
            } else if (input_.size() < MaxLine) {
                input_.append(c);
            }
        }
    }
}

void PseudoTerminal::send(const QByteArray& bytes, int delayMs, int gapMs, quint64 tag) {
    Piece piece;
    piece.bytes = bytes;
    piece.notBeforeNs = clock_.nsecsElapsed() + qint64(delayMs) * 1000000;
    piece.gapNs = qint64(gapMs) * 1000000;
    piece.tag = tag;
    queue_.push_back(piece);
    if (queue_.size() == 1)
        writeDue();
}

void PseudoTerminal::scheduleIn(qint64 ns) {
    // Round up: a timer that fires early would only reschedule itself.
    writeTimer_.start(int(std::max<qint64>(0, (ns + 999999) / 1000000)));
}

void PseudoTerminal::writeDue() {
    while (!queue_.empty()) {
        Piece& piece = queue_.front();
        const qint64 now = clock_.nsecsElapsed();
        if (piece.startNs < 0) {
            const qint64 start = std::max(piece.notBeforeNs, lastEndNs_ + piece.gapNs);
            if (now < start) {
                scheduleIn(start - now);
                return;
            }
            piece.startNs = now;
        }
        // A character is on the client's side once its ten bits have passed.
        qsizetype due = piece.bytes.size();
        if (pacing_)
            due = std::min<qsizetype>(due, (now - piece.startNs) / NanosecondsPerCharacter);
        while (piece.written < due) {
            const ssize_t n =
                ::write(master_, piece.bytes.constData() + piece.written, due - piece.written);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // The client's input queue is full (it does not read): try
                // again shortly rather than lose bytes of a reply.
                scheduleIn(5000000);
                return;
            }
            piece.written += n;
        }
        if (piece.written < piece.bytes.size()) {
            scheduleIn(NanosecondsPerCharacter * (piece.written + 1) - (now - piece.startNs));
            return;
        }
        lastEndNs_ = now;
        const quint64 tag = piece.tag;
        queue_.pop_front();
        if (tag != 0)
            Q_EMIT sent(tag);
    }
}

} // namespace stagesim
