#pragma once
// The transaction component: a control whose surface is a status panel, and
// behind it the command/reply engine on one serial port.

#include "PortManagerRS232/TPortManagerEngine.h"
#include "PortManagerRS232/TPortManagerPanel.h"

#include <QWidget>
#include <memory>

class TPortManagerRS232 : public QWidget {
    Q_OBJECT
public:
    explicit TPortManagerRS232(QWidget* parent = nullptr);
    // With a given port (tests inject a TFakeSerialPort).
    explicit TPortManagerRS232(std::unique_ptr<ISerialPort> port, QWidget* parent = nullptr);
    ~TPortManagerRS232() override;

    // Replaces the serial port; use before the first transaction.
    void SetSerialPort(std::unique_ptr<ISerialPort> port) {
        engine_.SetSerialPort(std::move(port));
    }
    TPortManagerEngine& Engine() { return engine_; }
    const TPortManagerEngine& Engine() const { return engine_; }
    TPortManagerPanel& Panel() { return *panel_; }

    // Redraws the whole panel from the component's state.
    void Paint() { panel_->Paint(); }

    // Published properties. Writing a line setting, a time-out or an attempt
    // limit takes effect at once; writing the port number of an open port
    // moves it and may throw EPortManagerError.
    quint16 PortNumber() const { return engine_.PortNumber(); }
    void SetPortNumber(quint16 value) { engine_.SetPortNumber(value); }
    quint16 BaudRate() const { return engine_.BaudRate(); }
    void SetBaudRate(quint16 value) { engine_.SetBaudRate(value); }
    TParity Parity() const { return engine_.Parity(); }
    void SetParity(TParity value) { engine_.SetParity(value); }
    quint16 DataBits() const { return engine_.DataBits(); }
    void SetDataBits(quint16 value) { engine_.SetDataBits(value); }
    quint16 StopBits() const { return engine_.StopBits(); }
    void SetStopBits(quint16 value) { engine_.SetStopBits(value); }
    quint16 TTimeout() const { return engine_.TTimeout(); }
    void SetTTimeout(quint16 value) { engine_.SetTTimeout(value); }
    quint16 RTimeout() const { return engine_.RTimeout(); }
    void SetRTimeout(quint16 value) { engine_.SetRTimeout(value); }
    quint16 MaxTransmitAttempts() const { return engine_.MaxTransmitAttempts(); }
    void SetMaxTransmitAttempts(quint16 value) { engine_.SetMaxTransmitAttempts(value); }
    quint16 MaxReceiveAttempts() const { return engine_.MaxReceiveAttempts(); }
    void SetMaxReceiveAttempts(quint16 value) { engine_.SetMaxReceiveAttempts(value); }
    bool UseDSR() const { return engine_.UseDSR(); }
    void SetUseDSR(bool value) { engine_.SetUseDSR(value); }
    QString TransmitEndSequence() const { return engine_.TransmitEndSequence(); }
    void SetTransmitEndSequence(const QString& value) { engine_.SetTransmitEndSequence(value); }
    QString ReceiveEndSequence() const { return engine_.ReceiveEndSequence(); }
    void SetReceiveEndSequence(const QString& value) { engine_.SetReceiveEndSequence(value); }
    qint32 NumberOfReceiveEndSequences() const { return engine_.NumberOfReceiveEndSequences(); }
    void SetNumberOfReceiveEndSequences(qint32 value) {
        engine_.SetNumberOfReceiveEndSequences(value);
    }

    QString Command() const { return engine_.Command(); }
    // Starts a transaction unless one is running; throws EPortManagerError
    // when the port cannot be opened.
    void SetCommand(const QString& value) { engine_.SetCommand(value); }
    bool PortOpen() const { return engine_.PortOpen(); }
    // Opens or closes the port at once; opening may throw EPortManagerError.
    void SetPortOpen(bool value) { engine_.SetPortOpen(value); }
    QString Reply() const { return engine_.Reply(); }
    QString FailText() const { return engine_.FailText(); }
    bool Busy() const { return engine_.Busy(); }

Q_SIGNALS:
    // A complete reply: Reply is set and the component is ready again.
    void OnSuccess();
    // A final transmit or receive failure; FailText is set.
    void OnFail();
    // The port was lost and closed (also logged as a warning); the next
    // command opens it again.
    void OnLinkLost(const QString& message);
    // An error of a step run by a timer or the Send button (a port that
    // cannot be opened), which has nobody to throw to. Logged as a warning when nothing is
    // connected.
    void OnError(const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ReportError(const QString& message);

    TPortManagerEngine engine_;
    std::unique_ptr<TPortManagerPanel> panel_;
};
