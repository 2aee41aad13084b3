/*
 * Serves a serial port that accepts any command while open and, on Answer, queues one fixed reply
 * for byte-by-byte reading. GetChar drains that queue, and TriggerAvail announces how many bytes
 * arrived.
 */
#include "SampleExchangePort.h"

#include <utility>

TSampleExchangePort::TSampleExchangePort(QByteArray reply, QObject* parent)
    : ISerialPort(parent)
    , reply_(std::move(reply)) {}

void TSampleExchangePort::PutString(QByteArrayView data) {
    Q_UNUSED(data);
    if (!open_)
        throw ESendError(TSendFailure::CommNotOpen, QStringLiteral("port not open"));
}

bool TSampleExchangePort::GetChar(char& character) {
    if (input_.isEmpty())
        return false;
    character = input_.front();
    input_.remove(0, 1);
    return true;
}

void TSampleExchangePort::Answer() {
    input_ += reply_;
    Q_EMIT TriggerAvail(reply_.size());
}
