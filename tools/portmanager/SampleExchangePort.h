#pragma once
// A stand-in for the serial port that the --snapshot picture is drawn on: it
// opens whatever number it is given and answers the one command it is sent
// with a fixed position reply, so the panel shows a finished exchange without
// a controller attached.

#include "PortManagerRS232/ISerialPort.h"

#include <QByteArray>

class TSampleExchangePort final : public ISerialPort {
public:
    // `reply` is what the controller says, end sequence included.
    explicit TSampleExchangePort(QByteArray reply, QObject* parent = nullptr);

    void SetComNumber(quint16) override {}
    void SetBaud(quint32) override {}
    void SetParity(TParity) override {}
    void SetDataBits(quint16) override {}
    void SetStopBits(quint16) override {}
    bool IsOpen() const override { return open_; }
    void SetOpen(bool open) override { open_ = open; }
    QString Device() const override { return open_ ? QStringLiteral("sample") : QString(); }
    qint64 OutBuffFree() const override { return OutSize; }
    bool DSR() const override { return open_; }
    void PutString(QByteArrayView data) override;
    bool GetChar(char& character) override;
    void DiscardInput() override { input_.clear(); }

    // Hands the reply over, as the controller's answer to what was sent.
    void Answer();

private:
    QByteArray reply_;
    QByteArray input_;
    bool open_ = false;
};
