#pragma once
// The link to the stage controller as the operator must see it: off line,
// polling, no reply since a time of day, device gone, or cannot open, in
// words, with the COM number and the device actually open; whether the
// readings on the screen are stale; and, while the device is gone or refused,
// a check about once a second whether it can be tried again. Fed by the
// transaction component's events and the "On Line" button; no widget.

#include "PortManagerRS232/ISerialPort.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>

class TLinkMonitor : public QObject {
    Q_OBJECT
public:
    enum class TState { OffLine, Polling, NoReply, DeviceGone, CannotOpen, NotUnderstood };

    // How often a gone or refused device is looked for, in milliseconds.
    static constexpr int DeviceCheckInterval = 1000;

    explicit TLinkMonitor(QObject* parent = nullptr);

    // The COM number that "On Line" opens.
    void SetPortNumber(int number);
    int PortNumber() const { return portNumber_; }

    // --- what happened
    void OnLineChanged(bool down);
    void Opened(const QString& device);
    void OpenRefused(TOpenFailure kind, const QString& device, const QString& message);
    void ReplyHandled();
    // A complete reply that does not answer its command: not a sign of life.
    void ReplyNotUnderstood();
    void ExchangeFailed();
    void LinkLost(const QString& message);
    // A second sentence for the status line (a full table); empty for none.
    void SetNotice(const QString& notice);

    // --- what it means
    TState State() const { return state_; }
    // The readings on the screen are older than the last exchange.
    bool Stale() const { return stale_; }
    // The status line's text.
    QString Text() const { return text_; }
    // Polling waits for the device check instead of the poll delay.
    bool WaitingForDevice() const {
        return state_ == TState::DeviceGone || state_ == TState::CannotOpen;
    }
    bool Trouble() const { return state_ != TState::OffLine && state_ != TState::Polling; }
    const QTimer& DeviceCheckTimer() const { return checkTimer_; }

    // The message of a refused open, with what to do about it.
    static QString WithAdvice(TOpenFailure kind, const QString& message);

    // --- for tests: the clock (milliseconds since the epoch) and whether
    // the device behind a COM number is there.
    void SetClock(std::function<qint64()> clock) { clock_ = std::move(clock); }
    void SetDevicePresence(std::function<bool(int)> present) { present_ = std::move(present); }

Q_SIGNALS:
    void TextChanged(const QString& text);
    void StaleChanged(bool stale);
    // The device check found the device: the owner tries to poll again.
    void RetryWanted();
    // The link entered a state of trouble (no reply, gone, refused).
    void TroubleStarted();

private:
    void SetState(TState state);
    void SetStale(bool stale);
    void CheckDevice();
    void UpdateText();
    QString PortText(const QString& device) const;
    QString SinceText() const;
    int RepliesPerSecond() const;

    TState state_ = TState::OffLine;
    bool onLine_ = false;
    bool stale_ = false;
    int portNumber_ = 0;
    QString device_;  // open now, or last open
    QString refused_; // the message of the last refused open
    TOpenFailure refusedKind_ = TOpenFailure::Other;
    QString refusedDevice_;
    qint64 since_ = 0; // when the trouble began
    QString notice_;
    QString text_;
    int shownRate_ = -1;

    // Times of the last replies, for the replies per second.
    std::array<qint64, 8> replyTimes_{};
    int replyCount_ = 0;

    QTimer checkTimer_;
    std::function<qint64()> clock_;
    std::function<bool(int)> present_;
};
