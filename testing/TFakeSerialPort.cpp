/*
 * Scripts a serial port for tests. Opening, sending and reading obey the open flag and failure
 * counters set beforehand. Deliver appends to an input buffer that GetChar reads forward, and it
 * announces each piece with TriggerAvail.
 */
#include "testing/TFakeSerialPort.h"

TFakeSerialPort::TFakeSerialPort(QObject* parent)
    : ISerialPort(parent) {}

void TFakeSerialPort::SetComNumber(quint16 number) {
    comNumber_ = number;
    // Changing the number while open reopens the port. That counts another open, clears input, and
    // throws if an open failure is scripted.
    if (open_) {
        open_ = false;
        SetOpen(true);
    }
}

void TFakeSerialPort::SetOpen(bool open) {
    if (!open) {
        open_ = false;
        return;
    }
    if (open_)
        return;
    if (openFailure_)
        throw EOpenError(openFailureKind_, devicePath_, *openFailure_);
    open_ = true;
    openedDevice_ = devicePath_;
    ++openCount_;
    DiscardInput();
}

void TFakeSerialPort::PutString(QByteArrayView data) {
    ++sendAttempts_;
    // A negative count never reaches zero, so every send fails. Scripted failures win over the
    // closed-port check.
    if (sendFailuresLeft_ != 0) {
        if (sendFailuresLeft_ > 0)
            --sendFailuresLeft_;
        throw ESendError(sendFailure_, QStringLiteral("scripted send failure"));
    }
    if (!open_)
        throw ESendError(TSendFailure::CommNotOpen, QStringLiteral("port not open"));
    sent_.append(data.toByteArray());
}

bool TFakeSerialPort::GetChar(char& character) {
    if (readFailuresLeft_ > 0) {
        --readFailuresLeft_;
        // A failed read still advances one position, so the character there is skipped.
        ++readPosition_;
        return false;
    }
    if (readPosition_ >= input_.size())
        return false;
    character = input_.at(readPosition_++);
    return true;
}

void TFakeSerialPort::DiscardInput() {
    input_.clear();
    readPosition_ = 0;
}

void TFakeSerialPort::Deliver(const QByteArray& characters) {
    if (characters.isEmpty())
        return;
    // Input that is fully read is dropped first, so the buffer does not grow across deliveries.
    if (readPosition_ == input_.size())
        DiscardInput();
    input_.append(characters);
    Q_EMIT TriggerAvail(characters.size());
}

void TFakeSerialPort::DeliverInPieces(const QByteArray& characters,
                                      const QList<qsizetype>& pieceSizes) {
    qsizetype position = 0;
    for (const qsizetype size : pieceSizes) {
        Deliver(characters.mid(position, size));
        position += size;
    }
    // The remainder forms the last piece. An empty remainder raises no event, because Deliver
    // ignores empty input.
    Deliver(characters.mid(position));
}

void TFakeSerialPort::SetSendFailure(TSendFailure kind, int times) {
    sendFailure_ = kind;
    sendFailuresLeft_ = times;
}

void TFakeSerialPort::LoseLink(const QString& message) {
    if (!open_)
        return;
    open_ = false;
    Q_EMIT LinkLost(message);
}
