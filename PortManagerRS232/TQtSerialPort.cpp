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
    , port_(new QSerialPort(this)) {
    port_->setReadBufferSize(ReadBufferSize);
    connect(port_, &QSerialPort::readyRead, this, &TQtSerialPort::ReadyRead);
    connect(port_, &QSerialPort::errorOccurred, this, &TQtSerialPort::ErrorOccurred);
}

TQtSerialPort::~TQtSerialPort() = default;

QString TQtSerialPort::Describe() const {
    return platform::describeComPort(comNumber_);
}

void TQtSerialPort::SetComNumber(quint16 number) {
    if (number == comNumber_)
        return;
    comNumber_ = number;
    if (port_->isOpen()) {
        port_->close();
        Open();
    }
}

void TQtSerialPort::ApplyLineSettings() {
    // Values the line cannot take are left out here and named when opening.
    port_->setBaudRate(static_cast<qint32>(baud_));
    port_->setParity(toQtParity(parity_));
    if (const auto bits = toQtDataBits(dataBits_))
        port_->setDataBits(*bits);
    if (const auto bits = toQtStopBits(stopBits_))
        port_->setStopBits(*bits);
    port_->clearError();
}

void TQtSerialPort::SetBaud(quint32 baud) {
    baud_ = baud;
    ApplyLineSettings();
}

void TQtSerialPort::SetParity(TParity parity) {
    parity_ = parity;
    ApplyLineSettings();
}

void TQtSerialPort::SetDataBits(quint16 bits) {
    dataBits_ = bits;
    ApplyLineSettings();
}

void TQtSerialPort::SetStopBits(quint16 bits) {
    stopBits_ = bits;
    ApplyLineSettings();
}

bool TQtSerialPort::IsOpen() const {
    return port_->isOpen();
}

void TQtSerialPort::SetOpen(bool open) {
    if (!open) {
        port_->close();
        return;
    }
    if (!port_->isOpen())
        Open();
}

void TQtSerialPort::ReadyRead() {
    Q_EMIT TriggerAvail(port_->bytesAvailable());
    // Once its bounded buffer has filled, Qt stops reading from the device
    // until a read finds that buffer empty; a peek at the empty buffer is such
    // a read, so that the next characters are announced again.
    if (port_->isOpen() && port_->bytesAvailable() == 0) {
        char next = 0;
        port_->peek(&next, 1);
    }
}

void TQtSerialPort::Refuse(TOpenFailure kind, const QString& device, const QString& reason) const {
    throw EOpenError(kind, device, Describe() + QStringLiteral(": ") + reason);
}

void TQtSerialPort::Open() {
    if (comNumber_ == 0)
        throw EOpenError(TOpenFailure::NoPortSelected, {},
                         QStringLiteral("No port selected (port number 0)"));
    const QString device = platform::comPortDevice(comNumber_);
    if (device.isEmpty())
        Refuse(TOpenFailure::NoSuchDevice, device, QStringLiteral("no such port"));
    if (!toQtDataBits(dataBits_))
        Refuse(TOpenFailure::BadSettings, device,
               QStringLiteral("%1 data bits are not supported").arg(dataBits_));
    if (!toQtStopBits(stopBits_))
        Refuse(TOpenFailure::BadSettings, device,
               QStringLiteral("%1 stop bits are not supported").arg(stopBits_));

    port_->setPortName(device);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    ApplyLineSettings();
    if (!port_->open(QIODevice::ReadWrite)) {
        QString reason = port_->errorString();
        TOpenFailure kind = TOpenFailure::Other;
        switch (port_->error()) {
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
        port_->clearError();
        Refuse(kind, device, reason);
    }
    device_ = device;
    // Modem lines cannot be set on a pseudo-terminal; that is no failure.
    port_->setDataTerminalReady(true);
    port_->setRequestToSend(true);
    port_->clear(QSerialPort::Input);
    port_->clearError();
}

qint64 TQtSerialPort::OutBuffFree() const {
    if (!port_->isOpen())
        return OutSize;
    return qMax<qint64>(0, OutSize - port_->bytesToWrite());
}

bool TQtSerialPort::DSR() const {
    if (!port_->isOpen())
        return false;
    // Reads as not asserted where the lines cannot be read (pseudo-terminals).
    return port_->pinoutSignals().testFlag(QSerialPort::DataSetReadySignal);
}

void TQtSerialPort::PutString(QByteArrayView data) {
    if (comNumber_ == 0)
        throw ESendError(TSendFailure::NoPortSelected, QStringLiteral("No port selected"));
    if (!port_->isOpen())
        throw ESendError(TSendFailure::CommNotOpen, Describe() + QStringLiteral(": not open"));
    if (data.size() > OutSize)
        throw ESendError(TSendFailure::OutputBufferTooSmall,
                         Describe() + QStringLiteral(": output buffer too small"));
    if (port_->write(data.data(), data.size()) != data.size())
        throw ESendError(TSendFailure::PutBlockFail,
                         Describe() + QStringLiteral(": ") + port_->errorString());
}

bool TQtSerialPort::GetChar(char& character) {
    return port_->getChar(&character);
}

void TQtSerialPort::DiscardInput() {
    if (!port_->isOpen())
        return;
    port_->clear(QSerialPort::Input);
    port_->readAll();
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
    if (!port_->isOpen())
        return;
    // The device that was open: once it has gone, the COM number may resolve
    // to something else (the default table) or to nothing.
    const QString message = platform::comPortName(comNumber_) + QStringLiteral(" (") + device_ +
                            QStringLiteral("): ") + port_->errorString();
    port_->close();
    port_->clearError();
    Q_EMIT LinkLost(message);
}
