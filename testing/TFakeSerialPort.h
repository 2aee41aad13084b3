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
    void SetBaud(quint32 baud) override { m_baud = baud; }
    void SetParity(TParity parity) override { m_parity = parity; }
    void SetDataBits(quint16 bits) override { m_dataBits = bits; }
    void SetStopBits(quint16 bits) override { m_stopBits = bits; }
    bool IsOpen() const override { return m_open; }
    void SetOpen(bool open) override;
    QString Device() const override { return m_openedDevice; }
    qint64 OutBuffFree() const override { return m_outBuffFree; }
    bool DSR() const override { return m_open && m_dsr; }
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
        m_openFailure = std::move(message);
        m_openFailureKind = kind;
    }
    // The device path the port opens (what Device() reports once open).
    void SetDevicePath(const QString& path) { m_devicePath = path; }
    // The next `times` sends (every send for -1) throw ESendError of this kind.
    void SetSendFailure(TSendFailure kind, int times = -1);
    void ClearSendFailure() { m_sendFailuresLeft = 0; }
    // The next `count` character reads fail.
    void FailReads(int count) { m_readFailuresLeft = count; }
    void SetDSR(bool asserted) { m_dsr = asserted; }
    void SetOutBuffFree(qint64 free) { m_outBuffFree = free; }
    // The device vanishes: the port closes and reports the loss.
    void LoseLink(const QString& message);

    // --- Record
    // Every frame handed over, in order.
    const QList<QByteArray>& Sent() const { return m_sent; }
    // Every call of PutString, refused ones included.
    int SendAttempts() const { return m_sendAttempts; }
    void ClearSent() { m_sent.clear(); }
    int OpenCount() const { return m_openCount; }
    qsizetype Waiting() const { return m_input.size() - m_readPosition; }
    quint16 ComNumber() const { return m_comNumber; }
    quint32 Baud() const { return m_baud; }
    TParity Parity() const { return m_parity; }
    quint16 DataBits() const { return m_dataBits; }
    quint16 StopBits() const { return m_stopBits; }

private:
    bool m_open = false;
    bool m_dsr = false;
    quint16 m_comNumber = 0;
    quint32 m_baud = 0;
    TParity m_parity = pNone;
    quint16 m_dataBits = 0;
    quint16 m_stopBits = 0;
    qint64 m_outBuffFree = OutSize;
    std::optional<QString> m_openFailure;
    TOpenFailure m_openFailureKind = TOpenFailure::Other;
    QString m_devicePath = QStringLiteral("/dev/ttyFAKE0");
    QString m_openedDevice;
    TSendFailure m_sendFailure = TSendFailure::Other;
    int m_sendFailuresLeft = 0;
    int m_readFailuresLeft = 0;
    int m_openCount = 0;
    int m_sendAttempts = 0;
    QList<QByteArray> m_sent;
    QByteArray m_input;
    qsizetype m_readPosition = 0;
};
