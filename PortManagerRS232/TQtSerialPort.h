#pragma once
// The serial port of the component over QSerialPort, on the GUI thread.

#include "PortManagerRS232/ISerialPort.h"

#include <QSerialPort>

class TQtSerialPort final : public ISerialPort {
    Q_OBJECT
public:
    explicit TQtSerialPort(QObject* parent = nullptr);
    ~TQtSerialPort() override;

    void SetComNumber(quint16 number) override;
    void SetBaud(quint32 baud) override;
    void SetParity(TParity parity) override;
    void SetDataBits(quint16 bits) override;
    void SetStopBits(quint16 bits) override;

    bool IsOpen() const override;
    void SetOpen(bool open) override;

    qint64 OutBuffFree() const override;
    bool DSR() const override;
    void PutString(QByteArrayView data) override;
    bool GetChar(char& character) override;
    void DiscardInput() override;

private:
    void Open();
    void ApplyLineSettings();
    void ErrorOccurred(QSerialPort::SerialPortError error);
    QString Describe() const;

    // Owned as a child: destroying it closes the port and removes its lock.
    QSerialPort* m_port;
    quint16 m_comNumber = 0;
    quint32 m_baud = 9600;
    TParity m_parity = pNone;
    quint16 m_dataBits = 8;
    quint16 m_stopBits = 1;
};
