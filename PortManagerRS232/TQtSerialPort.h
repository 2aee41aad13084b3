#pragma once
// The serial port of the component over QSerialPort, on the GUI thread.

#include "PortManagerRS232/ISerialPort.h"

#include <QSerialPort>

class TQtSerialPort final : public ISerialPort {
    Q_OBJECT
public:
    // Qt's own read buffer takes at most this many characters; beyond it Qt
    // leaves the rest with the system (whose buffer is bounded too) until the
    // engine has read what is waiting. Far above one batch of replies, so
    // that a controller flooding the line cannot grow memory without end.
    static constexpr qint64 ReadBufferSize = 64 * 1024;

    explicit TQtSerialPort(QObject* parent = nullptr);
    ~TQtSerialPort() override;

    void SetComNumber(quint16 number) override;
    void SetBaud(quint32 baud) override;
    void SetParity(TParity parity) override;
    void SetDataBits(quint16 bits) override;
    void SetStopBits(quint16 bits) override;

    bool IsOpen() const override;
    void SetOpen(bool open) override;
    QString Device() const override { return device_; }

    qint64 OutBuffFree() const override;
    bool DSR() const override;
    void PutString(QByteArrayView data) override;
    bool GetChar(char& character) override;
    void DiscardInput() override;

private:
    void Open();
    void ApplyLineSettings();
    void ErrorOccurred(QSerialPort::SerialPortError error);
    void ReadyRead();
    QString Describe() const;
    [[noreturn]] void Refuse(TOpenFailure kind, const QString& device, const QString& reason) const;

    // Owned as a child: destroying it closes the port and removes its lock.
    QSerialPort* port_;
    quint16 comNumber_ = 0;
    QString device_; // open now, or last open
    quint32 baud_ = 9600;
    TParity parity_ = pNone;
    quint16 dataBits_ = 8;
    quint16 stopBits_ = 1;
};
