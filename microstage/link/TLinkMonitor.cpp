/*
 * Turns the transaction component's events into one link state, a stale flag and a status line
 * text. Each event handler updates onLine_, the check timer and the reply history, then calls
 * SetState. SetState stamps when trouble began, rebuilds the text through UpdateText, and emits
 * TroubleStarted on the step into trouble. UpdateText emits TextChanged only when the words
 * change, and the rate it shows comes from a ring of the last eight reply times. While the device
 * is gone or refused, CheckDevice runs every DeviceCheckInterval and emits RetryWanted once the
 * port's device file exists.
 */
#include "microstage/link/TLinkMonitor.h"

#include "platform/ComPorts.h"
#include "platform/Logging.h"

#include <QDateTime>
#include <QFileInfo>
#include <cmath>

namespace {

bool devicePresent(int number) {
    const QString device = platform::comPortDevice(number);
    // An empty name means the COM number maps to no device, and a name with no file behind it
    // counts as absent.
    return !device.isEmpty() && QFileInfo::exists(device);
}

} // namespace

// Tests replace the wall clock and the file check through SetClock and SetDevicePresence. The text
// is built at once in the OffLine state, so Text() is not empty before the first event.
TLinkMonitor::TLinkMonitor(QObject* parent)
    : QObject(parent)
    , clock_([] { return QDateTime::currentMSecsSinceEpoch(); })
    , present_(devicePresent) {
    checkTimer_.setInterval(DeviceCheckInterval);
    connect(&checkTimer_, &QTimer::timeout, this, &TLinkMonitor::CheckDevice);
    UpdateText();
}

void TLinkMonitor::SetPortNumber(int number) {
    portNumber_ = number;
    UpdateText();
}

QString TLinkMonitor::WithAdvice(TOpenFailure kind, const QString& message) {
    switch (kind) {
    case TOpenFailure::PermissionDenied:
        return message + QStringLiteral(". Add your account to the dialout group (sudo usermod "
                                        "-aG dialout $USER) and log in again.");
    case TOpenFailure::InUse:
        return message + QStringLiteral(". Close the other program that uses the port.");
    case TOpenFailure::NoSuchDevice:
        return message + QStringLiteral(". Plug the controller in, or let scan find its port.");
    case TOpenFailure::NoPortSelected:
        return message + QStringLiteral(". Let scan find the controller's port.");
    case TOpenFailure::BadSettings:
    case TOpenFailure::Other:
        break;
    }
    // Bad settings and other failures carry no advice; only the sentence is closed.
    return message + u'.';
}

void TLinkMonitor::OnLineChanged(bool down) {
    // Going on or off line ends any device wait and clears the reply history, so on line starts
    // over with "waiting for the first reply".
    onLine_ = down;
    checkTimer_.stop();
    replyCount_ = 0;
    SetState(down ? TState::Polling : TState::OffLine);
}

void TLinkMonitor::Opened(const QString& device) {
    device_ = device;
    // During NoReply a reopen keeps that state until a reply arrives; an open that ends a device
    // wait returns to Polling.
    if (onLine_ && state_ != TState::NoReply) {
        checkTimer_.stop();
        SetState(TState::Polling);
    }
    // Needed when the state stays the same, so that the new device name still reaches the text.
    UpdateText();
}

void TLinkMonitor::OpenRefused(TOpenFailure kind, const QString& device, const QString& message) {
    SetStale(true);
    if (!onLine_)
        return;
    // A gone device that is still absent stays "gone"; anything else that
    // refuses says why.
    if (!(state_ == TState::DeviceGone && kind == TOpenFailure::NoSuchDevice)) {
        refused_ = message;
        refusedKind_ = kind;
        refusedDevice_ = device;
        SetState(TState::CannotOpen);
    }
    // A running check is not restarted, so repeated refusals keep the once-a-second rhythm.
    if (!checkTimer_.isActive())
        checkTimer_.start();
}

void TLinkMonitor::ReplyHandled() {
    SetStale(false);
    if (!onLine_)
        return;
    checkTimer_.stop();
    if (state_ != TState::Polling)
        SetState(TState::Polling);
    // Ring of eight slots: the ninth reply (replyCount_ 8 before the increment) overwrites slot 0.
    replyTimes_[std::size_t(replyCount_) % replyTimes_.size()] = clock_();
    ++replyCount_;
    // Rebuilt on the first reply, which ends "waiting for the first reply", and later only when
    // the rounded rate changes.
    if (replyCount_ == 1 || RepliesPerSecond() != shownRate_)
        UpdateText();
}

void TLinkMonitor::ReplyNotUnderstood() {
    SetStale(true);
    // Polling goes on as after any reply, so the device check has nothing to
    // wait for; the rate counts understood replies only.
    if (!onLine_)
        return;
    checkTimer_.stop();
    SetState(TState::NotUnderstood);
}

void TLinkMonitor::ExchangeFailed() {
    SetStale(true);
    // Only a link that was answering drops to NoReply; a gone or refused link keeps its state and
    // its since time.
    if (onLine_ && (state_ == TState::Polling || state_ == TState::NotUnderstood))
        SetState(TState::NoReply);
}

void TLinkMonitor::LinkLost(const QString& message) {
    Q_UNUSED(message);
    SetStale(true);
    if (!onLine_)
        return;
    SetState(TState::DeviceGone);
    // Restarted, so the first check comes a full interval after the loss.
    checkTimer_.start();
}

void TLinkMonitor::SetNotice(const QString& notice) {
    if (notice == notice_)
        return;
    notice_ = notice;
    UpdateText();
}

void TLinkMonitor::SetState(TState state) {
    const bool wasTrouble = Trouble();
    if (state != state_) {
        state_ = state;
        // Stamped on every change into or between trouble states, so the time shown is when the
        // current kind of trouble began.
        if (Trouble())
            since_ = clock_();
        // Re-entering Polling clears the reply history, so a rate never spans a stretch of
        // trouble.
        if (state == TState::Polling)
            replyCount_ = 0;
    }
    UpdateText();
    // Emitted only on the step from OffLine or Polling into trouble, not between two trouble
    // states.
    if (Trouble() && !wasTrouble)
        Q_EMIT TroubleStarted();
}

void TLinkMonitor::SetStale(bool stale) {
    if (stale == stale_)
        return;
    stale_ = stale;
    Q_EMIT StaleChanged(stale);
}

void TLinkMonitor::CheckDevice() {
    // A timeout after the wait has ended stops the timer and does nothing else.
    if (!onLine_ || !WaitingForDevice()) {
        checkTimer_.stop();
        return;
    }
    if (present_(portNumber_))
        Q_EMIT RetryWanted();
}

int TLinkMonitor::RepliesPerSecond() const {
    // Uses at most the eight stored times; replies at 0, 500 and 1000 ms give n = 3 and (3 - 1) *
    // 1000 / 1000 = 2 per second.
    const int n = qMin(replyCount_, int(replyTimes_.size()));
    if (n < 2)
        return -1;
    const std::size_t size = replyTimes_.size();
    const qint64 last = replyTimes_[std::size_t(replyCount_ - 1) % size];
    // The oldest stored time: with replyCount_ 10, n is 8 and this is slot (10 - 8) % 8 = 2.
    const qint64 first = replyTimes_[std::size_t(replyCount_ - n) % size];
    // Equal times, or a clock that went back, give no rate instead of a division by zero or a
    // negative rate.
    if (last <= first)
        return -1;
    // A rate under 0.5 rounds to 0, which is shown as less than one reply per second.
    return int(std::lround(double(n - 1) * 1000.0 / double(last - first)));
}

QString TLinkMonitor::PortText(const QString& device) const {
    const QString name = platform::comPortName(portNumber_);
    if (device.isEmpty() || device == name)
        return name;
    return name + QStringLiteral(" (") + device + u')';
}

QString TLinkMonitor::SinceText() const {
    return QDateTime::fromMSecsSinceEpoch(since_).time().toString(QStringLiteral("HH:mm:ss"));
}

void TLinkMonitor::UpdateText() {
    QString text;
    switch (state_) {
    case TState::OffLine: {
        const QString device = platform::comPortDevice(portNumber_);
        // Checks the device file directly, not through present_, so the presence function set by
        // tests does not affect this text.
        if (device.isEmpty() || !QFileInfo::exists(device))
            // A first start: no port set up yet, or one with nothing behind it.
            text = QStringLiteral("Off line: %1 names no serial device; no port set up yet? Run "
                                  "\"Find Tavlin Microscope\" (microstage-scan) to find the "
                                  "stage's port, then start again (README: \"Finding the "
                                  "port\"). Press \"On Line\" to poll the stage.")
                       .arg(PortText(device));
        else
            text = QStringLiteral("Off line: %1. Press \"On Line\" to poll the stage.")
                       .arg(PortText(device));
        break;
    }
    case TState::Polling:
        // Kept so that ReplyHandled can tell when the rounded rate changes.
        shownRate_ = RepliesPerSecond();
        if (replyCount_ == 0)
            text =
                QStringLiteral("On line: %1, waiting for the first reply.").arg(PortText(device_));
        else if (shownRate_ < 0)
            text = QStringLiteral("On line: %1, polling.").arg(PortText(device_));
        else if (shownRate_ == 0)
            text = QStringLiteral("On line: %1, polling, less than one reply per second.")
                       .arg(PortText(device_));
        else
            text = QStringLiteral("On line: %1, polling, %2 replies per second.")
                       .arg(PortText(device_))
                       .arg(shownRate_);
        break;
    case TState::NoReply:
        text = QStringLiteral("No reply from %1 since %2, retrying: the position shown is old. "
                              "Check that the controller is switched on and connected.")
                   .arg(PortText(device_), SinceText());
        break;
    case TState::DeviceGone:
        text = QStringLiteral("Device gone: %1 since %2, waiting for it to return: the position "
                              "shown is old. Polling resumes by itself once it is back.")
                   .arg(PortText(device_), SinceText());
        break;
    case TState::NotUnderstood:
        text = QStringLiteral("replies not understood from %1 since %2: check the speed setting "
                              "and the cable; the position shown is old.")
                   .arg(PortText(device_), SinceText());
        break;
    case TState::CannotOpen:
        text = QStringLiteral("Cannot open %1 Retrying every second.")
                   .arg(WithAdvice(refusedKind_, refused_));
        break;
    }
    if (!notice_.isEmpty())
        text += u' ' + notice_;
    // Unchanged words are neither logged nor signalled, so steady polling leaves the log quiet.
    if (text == text_)
        return;
    text_ = text;
    qCInfo(lcLink).noquote() << text_;
    Q_EMIT TextChanged(text_);
}
