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
        m_engine.SetSerialPort(std::move(port));
    }
    TPortManagerEngine& Engine() { return m_engine; }
    const TPortManagerEngine& Engine() const { return m_engine; }
    TPortManagerPanel& Panel() { return *m_panel; }

    // Redraws the whole panel from the component's state.
    void Paint() { m_panel->Paint(); }

    // Published properties. Writing a line setting, a time-out or an attempt
    // limit takes effect at once; writing the port number of an open port
    // moves it and may throw EPortManagerError.
    quint16 PortNumber() const { return m_engine.PortNumber(); }
    void SetPortNumber(quint16 value) { m_engine.SetPortNumber(value); }
    quint16 BaudRate() const { return m_engine.BaudRate(); }
    void SetBaudRate(quint16 value) { m_engine.SetBaudRate(value); }
    TParity Parity() const { return m_engine.Parity(); }
    void SetParity(TParity value) { m_engine.SetParity(value); }
    quint16 DataBits() const { return m_engine.DataBits(); }
    void SetDataBits(quint16 value) { m_engine.SetDataBits(value); }
    quint16 StopBits() const { return m_engine.StopBits(); }
    void SetStopBits(quint16 value) { m_engine.SetStopBits(value); }
    quint16 TTimeout() const { return m_engine.TTimeout(); }
    void SetTTimeout(quint16 value) { m_engine.SetTTimeout(value); }
    quint16 RTimeout() const { return m_engine.RTimeout(); }
    void SetRTimeout(quint16 value) { m_engine.SetRTimeout(value); }
    quint16 MaxTransmitAttempts() const { return m_engine.MaxTransmitAttempts(); }
    void SetMaxTransmitAttempts(quint16 value) { m_engine.SetMaxTransmitAttempts(value); }
    quint16 MaxReceiveAttempts() const { return m_engine.MaxReceiveAttempts(); }
    void SetMaxReceiveAttempts(quint16 value) { m_engine.SetMaxReceiveAttempts(value); }
    bool UseDSR() const { return m_engine.UseDSR(); }
    void SetUseDSR(bool value) { m_engine.SetUseDSR(value); }
    QString TransmitEndSequence() const { return m_engine.TransmitEndSequence(); }
    void SetTransmitEndSequence(const QString& value) { m_engine.SetTransmitEndSequence(value); }
    QString ReceiveEndSequence() const { return m_engine.ReceiveEndSequence(); }
    void SetReceiveEndSequence(const QString& value) { m_engine.SetReceiveEndSequence(value); }
    qint32 NumberOfReceiveEndSequences() const { return m_engine.NumberOfReceiveEndSequences(); }
    void SetNumberOfReceiveEndSequences(qint32 value) {
        m_engine.SetNumberOfReceiveEndSequences(value);
    }

    QString Command() const { return m_engine.Command(); }
    // Starts a transaction unless one is running; throws EPortManagerError
    // when the port cannot be opened.
    void SetCommand(const QString& value) { m_engine.SetCommand(value); }
    bool PortOpen() const { return m_engine.PortOpen(); }
    // Opens or closes the port at once; opening may throw EPortManagerError.
    void SetPortOpen(bool value) { m_engine.SetPortOpen(value); }
    QString Reply() const { return m_engine.Reply(); }
    QString FailText() const { return m_engine.FailText(); }
    bool Busy() const { return m_engine.Busy(); }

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

    TPortManagerEngine m_engine;
    std::unique_ptr<TPortManagerPanel> m_panel;
};
