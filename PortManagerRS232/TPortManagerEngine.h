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
    ISerialPort& SerialPort() const { return *m_port; }

    // The panel that shows the engine's state; nullptr for none. Not owned.
    void SetPanel(IPortManagerPanel* panel);

    quint16 PortNumber() const { return m_portNumber; }
    void SetPortNumber(quint16 value);
    quint16 BaudRate() const { return m_baudRate; }
    void SetBaudRate(quint16 value);
    TParity Parity() const { return m_parity; }
    void SetParity(TParity value);
    quint16 DataBits() const { return m_dataBits; }
    void SetDataBits(quint16 value);
    quint16 StopBits() const { return m_stopBits; }
    void SetStopBits(quint16 value);
    quint16 TTimeout() const { return m_tTimeout; }
    void SetTTimeout(quint16 value);
    quint16 RTimeout() const { return m_rTimeout; }
    void SetRTimeout(quint16 value);
    quint16 MaxTransmitAttempts() const { return m_maxTransmitAttempts; }
    void SetMaxTransmitAttempts(quint16 value);
    quint16 MaxReceiveAttempts() const { return m_maxReceiveAttempts; }
    void SetMaxReceiveAttempts(quint16 value);
    bool UseDSR() const { return m_useDSR; }
    void SetUseDSR(bool value) { m_useDSR = value; }
    QString TransmitEndSequence() const { return m_transmitEndSequence; }
    void SetTransmitEndSequence(const QString& value) { m_transmitEndSequence = value; }
    QString ReceiveEndSequence() const { return m_receiveEndSequence; }
    void SetReceiveEndSequence(const QString& value);
    qint32 NumberOfReceiveEndSequences() const { return m_numberOfReceiveEndSequences; }
    void SetNumberOfReceiveEndSequences(qint32 value) { m_numberOfReceiveEndSequences = value; }

    QString Command() const { return m_command; }
    // Starts a transaction unless one is running (then the value is ignored).
    // Throws EPortManagerError when the port cannot be opened or refuses the
    // frame for a reason that is not a transmit failure; the component is
    // ready again then.
    void SetCommand(const QString& value);

    // The stored value, not the port's state: a port lost or failing to open
    // stays "open" here, and the next transmit step opens it again.
    bool PortOpen() const { return m_portOpen; }
    // Stores the value, then opens or closes the port; opening may throw
    // EOpenError (the stored value stays true), after OpenRefused.
    void SetPortOpen(bool value);

    // At most one reply per command: a line that completes with no exchange
    // in flight (before the first command, after the reply, after the final
    // time-out) is logged and counted as unrequested and raises nothing. On
    // by default; off, every complete line raises OnSuccess as the component
    // always did.
    bool OneReplyPerCommand() const { return m_oneReplyPerCommand; }
    void SetOneReplyPerCommand(bool value) { m_oneReplyPerCommand = value; }
    qint64 UnrequestedLines() const { return m_log.Total(TLinkLogEntry::Kind::Unrequested); }

    // The last exchanges, failures and changes of the link.
    TLinkLog& Log() { return m_log; }
    const TLinkLog& Log() const { return m_log; }

    QString Reply() const { return m_reply; }
    QString FailText() const { return m_failText; }
    bool Busy() const { return m_busy; }
    QString ErrorText() const { return m_errorText; }
    quint16 TransmitAttempt() const { return m_transmitAttempt; }
    quint16 ReceiveAttempt() const { return m_receiveAttempt; }
    // DSR as the connection picture reads it.
    bool DSR() const { return m_port->DSR(); }
    qsizetype ReceiveBufferSize() const { return m_receiveBuffer.size(); }
    bool TransmitTimerActive() const { return m_transmitTimer.isActive(); }
    bool ReceiveTimerActive() const { return m_receiveTimer.isActive(); }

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

    std::unique_ptr<ISerialPort> m_port;
    IPortManagerPanel* m_panel = nullptr;
    TLinkLog m_log;
    QTimer m_transmitTimer;
    QTimer m_receiveTimer;

    quint16 m_portNumber = 1;
    quint16 m_baudRate = 9600;
    TParity m_parity = pNone;
    quint16 m_dataBits = 8;
    quint16 m_stopBits = 1;
    quint16 m_tTimeout = 1000;
    quint16 m_rTimeout = 1000;
    quint16 m_maxTransmitAttempts = 10;
    quint16 m_maxReceiveAttempts = 10;
    bool m_useDSR = false;
    QString m_transmitEndSequence;
    QString m_receiveEndSequence;
    qint32 m_numberOfReceiveEndSequences = 1;
    QString m_command;
    bool m_portOpen = false;
    QString m_reply;
    QString m_failText;
    QString m_errorText;
    bool m_busy = false;
    quint16 m_transmitAttempt = 1;
    quint16 m_receiveAttempt = 1;

    // Text received since the last transmit step or complete reply, and the
    // number of end sequences in it, kept up to date one character at a time.
    QString m_receiveBuffer;
    qint32 m_endSequencesReceived = 0;
    // The reply being received outgrew MaxReceiveBuffer: its characters are
    // dropped until its end, which fails the exchange.
    bool m_overflowed = false;
    bool m_oneReplyPerCommand = true;
};
