#include "PortManagerRS232/TQtSerialPort.h"

#include "platform/ComPorts.h"

#include <optional>

namespace {

QSerialPort::Parity toQtParity(TParity parity) {
    switch (parity) {
    case pOdd:
        return QSerialPort::OddParity;
    case pEven:
        return QSerialPort::EvenParity;
    case pMark:
        return QSerialPort::MarkParity;
    case pSpace:
        return QSerialPort::SpaceParity;
    case pNone:
        break;
    }
    return QSerialPort::NoParity;
}

std::optional<QSerialPort::DataBits> toQtDataBits(quint16 bits) {
    if (bits >= 5 && bits <= 8)
        return static_cast<QSerialPort::DataBits>(bits);
    return std::nullopt;
}

std::optional<QSerialPort::StopBits> toQtStopBits(quint16 bits) {
    if (bits == 1)
        return QSerialPort::OneStop;
    if (bits == 2)
        return QSerialPort::TwoStop;
    return std::nullopt;
}

} // namespace

TQtSerialPort::TQtSerialPort(QObject* parent)
    : ISerialPort(parent)
    , m_port(new QSerialPort(this)) {
    m_port->setReadBufferSize(ReadBufferSize);
    connect(m_port, &QSerialPort::readyRead, this, &TQtSerialPort::ReadyRead);
    connect(m_port, &QSerialPort::errorOccurred, this, &TQtSerialPort::ErrorOccurred);
}

TQtSerialPort::~TQtSerialPort() = default;

QString TQtSerialPort::Describe() const {
    return platform::describeComPort(m_comNumber);
}

void TQtSerialPort::SetComNumber(quint16 number) {
    if (number == m_comNumber)
        return;
    m_comNumber = number;
    if (m_port->isOpen()) {
        m_port->close();
        Open();
    }
}

void TQtSerialPort::ApplyLineSettings() {
    // Values the line cannot take are left out here and named when opening.
    m_port->setBaudRate(static_cast<qint32>(m_baud));
    m_port->setParity(toQtParity(m_parity));
    if (const auto bits = toQtDataBits(m_dataBits))
        m_port->setDataBits(*bits);
    if (const auto bits = toQtStopBits(m_stopBits))
        m_port->setStopBits(*bits);
    m_port->clearError();
}

void TQtSerialPort::SetBaud(quint32 baud) {
    m_baud = baud;
    ApplyLineSettings();
}

void TQtSerialPort::SetParity(TParity parity) {
    m_parity = parity;
    ApplyLineSettings();
}

void TQtSerialPort::SetDataBits(quint16 bits) {
    m_dataBits = bits;
    ApplyLineSettings();
}

void TQtSerialPort::SetStopBits(quint16 bits) {
    m_stopBits = bits;
    ApplyLineSettings();
}

bool TQtSerialPort::IsOpen() const {
    return m_port->isOpen();
}

void TQtSerialPort::SetOpen(bool open) {
    if (!open) {
        m_port->close();
        return;
    }
    if (!m_port->isOpen())
        Open();
}

void TQtSerialPort::ReadyRead() {
    Q_EMIT TriggerAvail(m_port->bytesAvailable());
    // Once its bounded buffer has filled, Qt stops reading from the device
    // until a read finds that buffer empty; a peek at the empty buffer is such
    // a read, so that the next characters are announced again.
    if (m_port->isOpen() && m_port->bytesAvailable() == 0) {
        char next = 0;
        m_port->peek(&next, 1);
    }
}

void TQtSerialPort::Refuse(TOpenFailure kind, const QString& device, const QString& reason) const {
    throw EOpenError(kind, device, Describe() + QStringLiteral(": ") + reason);
}

void TQtSerialPort::Open() {
    if (m_comNumber == 0)
        throw EOpenError(TOpenFailure::NoPortSelected, {},
                         QStringLiteral("No port selected (port number 0)"));
    const QString device = platform::comPortDevice(m_comNumber);
    if (device.isEmpty())
        Refuse(TOpenFailure::NoSuchDevice, device, QStringLiteral("no such port"));
    if (!toQtDataBits(m_dataBits))
        Refuse(TOpenFailure::BadSettings, device,
               QStringLiteral("%1 data bits are not supported").arg(m_dataBits));
    if (!toQtStopBits(m_stopBits))
        Refuse(TOpenFailure::BadSettings, device,
               QStringLiteral("%1 stop bits are not supported").arg(m_stopBits));

    m_port->setPortName(device);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    ApplyLineSettings();
    if (!m_port->open(QIODevice::ReadWrite)) {
        QString reason = m_port->errorString();
        TOpenFailure kind = TOpenFailure::Other;
        switch (m_port->error()) {
        case QSerialPort::DeviceNotFoundError:
            kind = TOpenFailure::NoSuchDevice;
            break;
        case QSerialPort::PermissionError:
            // A second opener is refused by the lock, a user without rights by
            // the device: both are "permission" errors, but not the same remedy.
            if (reason.contains(QLatin1String("lock"), Qt::CaseInsensitive)) {
                kind = TOpenFailure::InUse;
                reason = QStringLiteral("the port is in use by another program (%1)").arg(reason);
            } else {
                kind = TOpenFailure::PermissionDenied;
            }
            break;
        default:
            break;
        }
        m_port->clearError();
        Refuse(kind, device, reason);
    }
    m_device = device;
    // Modem lines cannot be set on a pseudo-terminal; that is no failure.
    m_port->setDataTerminalReady(true);
    m_port->setRequestToSend(true);
    m_port->clear(QSerialPort::Input);
    m_port->clearError();
}

qint64 TQtSerialPort::OutBuffFree() const {
    if (!m_port->isOpen())
        return OutSize;
    return qMax<qint64>(0, OutSize - m_port->bytesToWrite());
}

bool TQtSerialPort::DSR() const {
    if (!m_port->isOpen())
        return false;
    // Reads as not asserted where the lines cannot be read (pseudo-terminals).
    return m_port->pinoutSignals().testFlag(QSerialPort::DataSetReadySignal);
}

void TQtSerialPort::PutString(QByteArrayView data) {
    if (m_comNumber == 0)
        throw ESendError(TSendFailure::NoPortSelected, QStringLiteral("No port selected"));
    if (!m_port->isOpen())
        throw ESendError(TSendFailure::CommNotOpen, Describe() + QStringLiteral(": not open"));
    if (data.size() > OutSize)
        throw ESendError(TSendFailure::OutputBufferTooSmall,
                         Describe() + QStringLiteral(": output buffer too small"));
    if (m_port->write(data.data(), data.size()) != data.size())
        throw ESendError(TSendFailure::PutBlockFail,
                         Describe() + QStringLiteral(": ") + m_port->errorString());
}

bool TQtSerialPort::GetChar(char& character) {
    return m_port->getChar(&character);
}

void TQtSerialPort::DiscardInput() {
    if (!m_port->isOpen())
        return;
    m_port->clear(QSerialPort::Input);
    m_port->readAll();
}

void TQtSerialPort::ErrorOccurred(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
    case QSerialPort::UnknownError:
        break;
    default:
        // Time-outs and operations a pseudo-terminal does not support are no
        // losses; errors of opening are thrown by Open.
        return;
    }
    // A vanished device makes Qt repeat the read error in a tight loop while
    // the port stays open: close at once and report the loss only once.
    if (!m_port->isOpen())
        return;
    // The device that was open: once it has gone, the COM number may resolve
    // to something else (the default table) or to nothing.
    const QString message = platform::comPortName(m_comNumber) + QStringLiteral(" (") + m_device +
                            QStringLiteral("): ") + m_port->errorString();
    m_port->close();
    m_port->clearError();
    Q_EMIT LinkLost(message);
}
