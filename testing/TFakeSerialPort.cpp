#include "testing/TFakeSerialPort.h"

TFakeSerialPort::TFakeSerialPort(QObject* parent)
    : ISerialPort(parent) {}

void TFakeSerialPort::SetComNumber(quint16 number) {
    m_comNumber = number;
    if (m_open) {
        m_open = false;
        SetOpen(true);
    }
}

void TFakeSerialPort::SetOpen(bool open) {
    if (!open) {
        m_open = false;
        return;
    }
    if (m_open)
        return;
    if (m_openFailure)
        throw EOpenError(m_openFailureKind, m_devicePath, *m_openFailure);
    m_open = true;
    m_openedDevice = m_devicePath;
    ++m_openCount;
    DiscardInput();
}

void TFakeSerialPort::PutString(QByteArrayView data) {
    ++m_sendAttempts;
    if (m_sendFailuresLeft != 0) {
        if (m_sendFailuresLeft > 0)
            --m_sendFailuresLeft;
        throw ESendError(m_sendFailure, QStringLiteral("scripted send failure"));
    }
    if (!m_open)
        throw ESendError(TSendFailure::CommNotOpen, QStringLiteral("port not open"));
    m_sent.append(data.toByteArray());
}

bool TFakeSerialPort::GetChar(char& character) {
    if (m_readFailuresLeft > 0) {
        --m_readFailuresLeft;
        ++m_readPosition;
        return false;
    }
    if (m_readPosition >= m_input.size())
        return false;
    character = m_input.at(m_readPosition++);
    return true;
}

void TFakeSerialPort::DiscardInput() {
    m_input.clear();
    m_readPosition = 0;
}

void TFakeSerialPort::Deliver(const QByteArray& characters) {
    if (characters.isEmpty())
        return;
    if (m_readPosition == m_input.size())
        DiscardInput();
    m_input.append(characters);
    Q_EMIT TriggerAvail(characters.size());
}

void TFakeSerialPort::DeliverInPieces(const QByteArray& characters,
                                      const QList<qsizetype>& pieceSizes) {
    qsizetype position = 0;
    for (const qsizetype size : pieceSizes) {
        Deliver(characters.mid(position, size));
        position += size;
    }
    Deliver(characters.mid(position));
}

void TFakeSerialPort::SetSendFailure(TSendFailure kind, int times) {
    m_sendFailure = kind;
    m_sendFailuresLeft = times;
}

void TFakeSerialPort::LoseLink(const QString& message) {
    if (!m_open)
        return;
    m_open = false;
    Q_EMIT LinkLost(message);
}
