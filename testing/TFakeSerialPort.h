#pragma once
// A serial port for tests: records what was sent, delivers scripted
// characters in any split, and fails opening or sending on request.

#include "PortManagerRS232/ISerialPort.h"

#include <QByteArray>
#include <QList>
#include <optional>

class TFakeSerialPort final : public ISerialPort {
    Q_OBJECT
public:
    explicit TFakeSerialPort(QObject* parent = nullptr);

    // --- ISerialPort
    void SetComNumber(quint16 number) override;
    void SetBaud(quint32 baud) override { baud_ = baud; }
    void SetParity(TParity parity) override { parity_ = parity; }
    void SetDataBits(quint16 bits) override { dataBits_ = bits; }
    void SetStopBits(quint16 bits) override { stopBits_ = bits; }
    bool IsOpen() const override { return open_; }
    void SetOpen(bool open) override;
    QString Device() const override { return openedDevice_; }
    qint64 OutBuffFree() const override { return outBuffFree_; }
    bool DSR() const override { return open_ && dsr_; }
    void PutString(QByteArrayView data) override;
    bool GetChar(char& character) override;
    void DiscardInput() override;

    // --- Script
    // Makes the characters available and raises the characters-available
    // event once, at once, with their count.
    void Deliver(const QByteArray& characters);
    // The same characters in pieces of the given sizes (the rest, if any, in
    // a last piece), one event per piece.
    void DeliverInPieces(const QByteArray& characters, const QList<qsizetype>& pieceSizes);
    // Every later open throws EOpenError of this kind with this message;
    // nullopt lets opening succeed again.
    void SetOpenFailure(std::optional<QString> message, TOpenFailure kind = TOpenFailure::Other) {
        openFailure_ = std::move(message);
        openFailureKind_ = kind;
    }
    // The device path the port opens (what Device() reports once open).
    void SetDevicePath(const QString& path) { devicePath_ = path; }
    // The next `times` sends (every send for -1) throw ESendError of this kind.
    void SetSendFailure(TSendFailure kind, int times = -1);
    void ClearSendFailure() { sendFailuresLeft_ = 0; }
    // The next `count` character reads fail.
    void FailReads(int count) { readFailuresLeft_ = count; }
    void SetDSR(bool asserted) { dsr_ = asserted; }
    void SetOutBuffFree(qint64 free) { outBuffFree_ = free; }
    // The device vanishes: the port closes and reports the loss.
    void LoseLink(const QString& message);

    // --- Record
    // Every frame handed over, in order.
    const QList<QByteArray>& Sent() const { return sent_; }
    // Every call of PutString, refused ones included.
    int SendAttempts() const { return sendAttempts_; }
    void ClearSent() { sent_.clear(); }
    int OpenCount() const { return openCount_; }
    qsizetype Waiting() const { return input_.size() - readPosition_; }
    quint16 ComNumber() const { return comNumber_; }
    quint32 Baud() const { return baud_; }
    TParity Parity() const { return parity_; }
    quint16 DataBits() const { return dataBits_; }
    quint16 StopBits() const { return stopBits_; }

private:
    bool open_ = false;
    bool dsr_ = false;
    quint16 comNumber_ = 0;
    quint32 baud_ = 0;
    TParity parity_ = pNone;
    quint16 dataBits_ = 0;
    quint16 stopBits_ = 0;
    qint64 outBuffFree_ = OutSize;
    std::optional<QString> openFailure_;
    TOpenFailure openFailureKind_ = TOpenFailure::Other;
    QString devicePath_ = QStringLiteral("/dev/ttyFAKE0");
    QString openedDevice_;
    TSendFailure sendFailure_ = TSendFailure::Other;
    int sendFailuresLeft_ = 0;
    int readFailuresLeft_ = 0;
    int openCount_ = 0;
    int sendAttempts_ = 0;
    QList<QByteArray> sent_;
    QByteArray input_;
    qsizetype readPosition_ = 0;
};
