#pragma once
// The command/reply transaction engine of TPortManagerRS232, without the
// widget: one serial port, one transaction at a time, transmit and receive
// retries on two timers, OnSuccess and OnFail.

#include "PortManagerRS232/IPortManagerPanel.h"
#include "PortManagerRS232/ISerialPort.h"
#include "PortManagerRS232/TLinkLog.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class TPortManagerEngine : public QObject {
    Q_OBJECT
public:
    // Failure kinds of the transmit step.
    enum class TTransmitFailure { BlockFail, BufferTooSmall, BadHandle, DsrDown };

    // A reply longer than this many characters (end sequences included) is
    // never taken as a reply: what overflows is dropped up to the reply's end,
    // and the exchange fails with OverflowText. Far above any real reply, and
    // still a bound, so that a line that never ends cannot grow the buffer
    // without limit.
    static constexpr qsizetype MaxReceiveBuffer = 1 << 20;
    // What the receive buffer holds without allocating: any real reply.
    static constexpr qsizetype ReservedReceiveBuffer = 4096;
    static inline const QString OverflowText = QStringLiteral("R: Overflow");

    // Without a port the engine talks to the real serial port.
    explicit TPortManagerEngine(std::unique_ptr<ISerialPort> port = nullptr,
                                QObject* parent = nullptr);
    ~TPortManagerEngine() override;

    // Replaces the serial port (tests inject a fake); use before the first
    // transaction. The current line settings are passed to the new port.
    void SetSerialPort(std::unique_ptr<ISerialPort> port);
    ISerialPort& SerialPort() const { return *port_; }

    // The panel that shows the engine's state; nullptr for none. Not owned.
    void SetPanel(IPortManagerPanel* panel);

    quint16 PortNumber() const { return portNumber_; }
    void SetPortNumber(quint16 value);
    quint16 BaudRate() const { return baudRate_; }
    void SetBaudRate(quint16 value);
    TParity Parity() const { return parity_; }
    void SetParity(TParity value);
    quint16 DataBits() const { return dataBits_; }
    void SetDataBits(quint16 value);
    quint16 StopBits() const { return stopBits_; }
    void SetStopBits(quint16 value);
    quint16 TTimeout() const { return tTimeout_; }
    void SetTTimeout(quint16 value);
    quint16 RTimeout() const { return rTimeout_; }
    void SetRTimeout(quint16 value);
    quint16 MaxTransmitAttempts() const { return maxTransmitAttempts_; }
    void SetMaxTransmitAttempts(quint16 value);
    quint16 MaxReceiveAttempts() const { return maxReceiveAttempts_; }
    void SetMaxReceiveAttempts(quint16 value);
    bool UseDSR() const { return useDSR_; }
    void SetUseDSR(bool value) { useDSR_ = value; }
    QString TransmitEndSequence() const { return transmitEndSequence_; }
    void SetTransmitEndSequence(const QString& value) { transmitEndSequence_ = value; }
    QString ReceiveEndSequence() const { return receiveEndSequence_; }
    void SetReceiveEndSequence(const QString& value);
    qint32 NumberOfReceiveEndSequences() const { return numberOfReceiveEndSequences_; }
    void SetNumberOfReceiveEndSequences(qint32 value) { numberOfReceiveEndSequences_ = value; }

    QString Command() const { return command_; }
    // Starts a transaction unless one is running (then the value is ignored).
    // Throws EPortManagerError when the port cannot be opened or refuses the
    // frame for a reason that is not a transmit failure; the component is
    // ready again then.
    void SetCommand(const QString& value);

    // The stored value, not the port's state: a port lost or failing to open
    // stays "open" here, and the next transmit step opens it again.
    bool PortOpen() const { return portOpen_; }
    // Stores the value, then opens or closes the port; opening may throw
    // EOpenError (the stored value stays true), after OpenRefused.
    void SetPortOpen(bool value);

    // At most one reply per command: a line that completes with no exchange
    // in flight (before the first command, after the reply, after the final
    // time-out) is logged and counted as unrequested and raises nothing. On
    // by default; off, every complete line raises OnSuccess as the component
    // always did.
    bool OneReplyPerCommand() const { return oneReplyPerCommand_; }
    void SetOneReplyPerCommand(bool value) { oneReplyPerCommand_ = value; }
    qint64 UnrequestedLines() const { return log_.Total(TLinkLogEntry::Kind::Unrequested); }

    // The last exchanges, failures and changes of the link.
    TLinkLog& Log() { return log_; }
    const TLinkLog& Log() const { return log_; }

    QString Reply() const { return reply_; }
    QString FailText() const { return failText_; }
    bool Busy() const { return busy_; }
    QString ErrorText() const { return errorText_; }
    quint16 TransmitAttempt() const { return transmitAttempt_; }
    quint16 ReceiveAttempt() const { return receiveAttempt_; }
    // DSR as the connection picture reads it.
    bool DSR() const { return port_->DSR(); }
    qsizetype ReceiveBufferSize() const { return receiveBuffer_.size(); }
    bool TransmitTimerActive() const { return transmitTimer_.isActive(); }
    bool ReceiveTimerActive() const { return receiveTimer_.isActive(); }

    // The panel's Send button: opens the port if needed (may throw), then, when
    // ready, sends the text as a new transaction whose transmit counter starts
    // at 1.
    void SendTestCommand(const QString& text);

Q_SIGNALS:
    void OnSuccess();
    void OnFail();
    // The port was lost and closed; the next transmit step opens it again.
    void LinkLost(const QString& message);
    // An error of a step run by a timer, which has nobody to throw to.
    void UnhandledError(const QString& message);
    // The port was opened on this device.
    void PortOpened(const QString& device);
    // Opening the port failed; the error is thrown to the writer next.
    void OpenRefused(TOpenFailure kind, const QString& device, const QString& message);

private:
    void StartTransaction(const QString& command, quint16 firstAttempt);
    void TransmitStep();
    void TransmitFailure(TTransmitFailure kind);
    void FinalTransmitFailure();
    void TransmitTimerTick();
    void ReceiveTimeout();
    void CharactersAvailable(qint64 count);
    void ReplyComplete();
    void ReplyOverflowed();
    void UnrequestedLine(bool overflowed);
    bool ExchangeInFlight() const;
    void ConnectPort();
    void ApplyLineSettings();
    void SetBusy(bool busy);
    void SetErrorText(const QString& text);
    void ShowCounter(TArrow which, quint16 value);
    void ShowSetting(TSetting setting);

    std::unique_ptr<ISerialPort> port_;
    IPortManagerPanel* panel_ = nullptr;
    TLinkLog log_;
    QTimer transmitTimer_;
    QTimer receiveTimer_;

    quint16 portNumber_ = 1;
    quint16 baudRate_ = 9600;
    TParity parity_ = pNone;
    quint16 dataBits_ = 8;
    quint16 stopBits_ = 1;
    quint16 tTimeout_ = 1000;
    quint16 rTimeout_ = 1000;
    quint16 maxTransmitAttempts_ = 10;
    quint16 maxReceiveAttempts_ = 10;
    bool useDSR_ = false;
    QString transmitEndSequence_;
    QString receiveEndSequence_;
    qint32 numberOfReceiveEndSequences_ = 1;
    QString command_;
    bool portOpen_ = false;
    QString reply_;
    QString failText_;
    QString errorText_;
    bool busy_ = false;
    quint16 transmitAttempt_ = 1;
    quint16 receiveAttempt_ = 1;

    // Text received since the last transmit step or complete reply, and the
    // number of end sequences in it, kept up to date one character at a time.
    QString receiveBuffer_;
    qint32 endSequencesReceived_ = 0;
    // The reply being received outgrew MaxReceiveBuffer: its characters are
    // dropped until its end, which fails the exchange.
    bool overflowed_ = false;
    bool oneReplyPerCommand_ = true;
};
