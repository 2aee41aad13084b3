/*
 * Implements the serial layer over QSerialPort. SioReset resolves the port number to a device,
 * opens it and files it in a map by number. The other calls look the port up there and answer
 * SioBadPortId when it is absent, and SioDone removes it. Each readyRead goes through that port's
 * TSioNotifier, which posts one TSioMessageEvent to the armed window and must then be rearmed by
 * SioMessage. Permission failures are stored for SioWinError to copy out.
 */
#include "scan/wsc.h"

#include "platform/ComPorts.h"

#include <QCoreApplication>
#include <QFile>
#include <QSerialPort>
#include <QtGlobal>
#include <algorithm>
#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

TSioMessageEvent::TSioMessageEvent(int Port, int Message)
    : QEvent(eventType())
    , port_(Port)
    , message_(Message) {}

QEvent::Type TSioMessageEvent::eventType() {
    // Registered on the first call only, as a function-local static, so every event of this kind
    // shares one type number.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void TSioNotifier::arm(QObject* Window, int Port, int Message) {
    window_ = Window;
    port_ = Port;
    message_ = Message;
    armed_ = true;
}

void TSioNotifier::charactersWaiting() {
    // Nothing is posted while disarmed or after the window is destroyed, because QPointer turns
    // null. Disarming before posting makes later readyRead signals post nothing until SioMessage
    // arms again.
    if (!armed_ || window_.isNull())
        return;
    armed_ = false;
    // The event queue owns the event.
    QCoreApplication::postEvent(window_.data(), new TSioMessageEvent(port_, message_));
}

void copySioErrorText(const QByteArray& Text, char* Buffer, int Size) {
    if (Buffer == nullptr || Size <= 0)
        return;
    // Room is kept for the terminator. With Size 4 and a 10-character text, 3 characters are
    // copied and Buffer[3] is '\0'. Size 1 gives an empty string.
    const auto length = std::min<qsizetype>(Text.size(), Size - 1);
    std::memcpy(Buffer, Text.constData(), static_cast<size_t>(length));
    Buffer[length] = '\0';
}

TQtSio::TQtSio(QObject* parent)
    : QObject(parent) {}

TQtSio::~TQtSio() {
    // Closing releases the device lock; the QSerialPort children go with us.
    for (auto& [port, open] : ports_)
        open.serial->close();
}

TQtSio::TOpenPort* TQtSio::openPort(int Port) {
    const auto it = ports_.find(Port);
    return it == ports_.end() ? nullptr : &it->second;
}

int TQtSio::openFailure(int Code, int Error, const QString& Text) {
    lastErrorNumber_ = Error;
    lastErrorText_ = Text.toLocal8Bit();
    return Code;
}

int TQtSio::SioReset(int Port, int RxQueue, int TxQueue) {
    if (Port < 0 || Port >= MaxPorts)
        return SioBadPortId;
    if (RxQueue <= 0 || TxQueue <= 0)
        return SioOutOfRange;
    if (openPort(Port) != nullptr)
        return SioAlreadyOpen;
    // Port counts from 0 and the resolver counts from 1, so port 1 asks for COM2.
    const QString device = platform::comPortDevice(Port + 1);
    if (device.isEmpty())
        return SioCannotOpen;
#ifdef Q_OS_UNIX
    // QSerialPort reports a device that is locked by another program and one
    // the user may not open (not in the dialout group) as the same
    // PermissionError; ask the system first so the operator can tell them apart.
    if (::access(QFile::encodeName(device).constData(), R_OK | W_OK) != 0) {
        const int error = errno;
        // Only a permission error becomes SioSystemError with the errno text. Any other failure of
        // access, such as a missing device, returns SioCannotOpen with no text stored.
        if (error == EACCES || error == EPERM)
            return openFailure(SioSystemError, error, qt_error_string(error));
        return SioCannotOpen;
    }
#endif
    auto* serial = new QSerialPort(device, this);
    serial->setReadBufferSize(RxQueue);
    if (!serial->open(QIODevice::ReadWrite)) {
        // Reaching here means access passed, or the system is not Unix, so a PermissionError is
        // taken as the port being held elsewhere.
        const bool busy = serial->error() == QSerialPort::PermissionError;
        delete serial;
        return busy ? SioAlreadyOpen : SioCannotOpen;
    }
    // Whatever the device sent before we opened it is not an answer to us.
    serial->clear(QSerialPort::AllDirections);

    // The entry is created only after a successful open, so openPort never yields a port whose
    // device failed to open.
    TOpenPort& open = ports_[Port];
    open.serial = serial;
    open.txQueue = TxQueue;
    connect(serial, &QSerialPort::readyRead, this, [this, Port] {
        if (TOpenPort* p = openPort(Port))
            p->notifier.charactersWaiting();
    });
    connect(serial, &QSerialPort::errorOccurred, this,
            [serial](QSerialPort::SerialPortError error) {
                switch (error) {
                case QSerialPort::ReadError:
                case QSerialPort::WriteError:
                case QSerialPort::ResourceError:
                case QSerialPort::UnknownError:
                    // The device is gone. Qt would repeat the read error in a tight
                    // loop; closing stops it, and the port then just stays silent.
                    if (serial->isOpen())
                        serial->close();
                    break;
                default:
                    break;
                }
            });
    return 0;
}

int TQtSio::SioBaud(int Port, int BaudCode) {
    TOpenPort* open = openPort(Port);
    if (open == nullptr)
        return SioBadPortId;
    // BaudCode indexes SioBaudRates: 6 gives 19200, and 10 or more is SioBadBaudRate.
    if (BaudCode < 0 || BaudCode >= int(std::size(SioBaudRates)))
        return SioBadBaudRate;
    return open->serial->setBaudRate(SioBaudRates[BaudCode]) ? 0 : SioHardwareError;
}

int TQtSio::SioParms(int Port, int Parity, int StopBits, int DataBits) {
    TOpenPort* open = openPort(Port);
    if (open == nullptr)
        return SioBadPortId;
    static constexpr QSerialPort::Parity parities[] = {
        QSerialPort::NoParity, QSerialPort::OddParity, QSerialPort::EvenParity,
        QSerialPort::MarkParity, QSerialPort::SpaceParity};
    static constexpr QSerialPort::StopBits stops[] = {
        QSerialPort::OneStop, QSerialPort::OneAndHalfStop, QSerialPort::TwoStop};
    if (DataBits < 5 || DataBits > 8)
        return SioBadByteSize;
    // StopBits counts half bits, so 2, 3 and 4 map to stops[0..2] through StopBits - 2.
    if (Parity < 0 || Parity >= int(std::size(parities)) || StopBits < 2 || StopBits > 4)
        return SioOutOfRange;
    QSerialPort& serial = *open->serial;
    // The setters run in order and stop at the first failure, so a rejected parity leaves the new
    // data bits applied.
    const bool ok = serial.setDataBits(static_cast<QSerialPort::DataBits>(DataBits)) &&
                    serial.setParity(parities[Parity]) && serial.setStopBits(stops[StopBits - 2]);
    return ok ? 0 : SioHardwareError;
}

int TQtSio::SioMessage(int Port, QObject* Window, int Message, int Mask) {
    TOpenPort* open = openPort(Port);
    if (open == nullptr)
        return SioBadPortId;
    // A mask without SioEventRxChar only disarms, and Window is not checked.
    if ((Mask & SioEventRxChar) == 0) {
        open->notifier.disarm();
        return 0;
    }
    if (Window == nullptr)
        return SioOutOfRange;
    open->notifier.arm(Window, Port, Message);
    // Characters already buffered may raise no new readyRead, so they are announced at once here.
    if (open->serial->bytesAvailable() > 0)
        open->notifier.charactersWaiting();
    return 0;
}

int TQtSio::SioPutc(int Port, int Ch) {
    TOpenPort* open = openPort(Port);
    if (open == nullptr)
        return SioBadPortId;
    QSerialPort& serial = *open->serial;
    if (!serial.isOpen())
        return SioHardwareError;
    // A full transmit queue returns 0 without queuing. With txQueue 512 and 512 bytes pending, the
    // character is dropped and the caller must retry.
    if (serial.bytesToWrite() >= open->txQueue)
        return 0;
    return serial.putChar(static_cast<char>(Ch & 0xFF)) ? 1 : SioHardwareError;
}

int TQtSio::SioGetc(int Port) {
    TOpenPort* open = openPort(Port);
    if (open == nullptr)
        return SioBadPortId;
    QSerialPort& serial = *open->serial;
    char ch = 0;
    if (!serial.isOpen() || !serial.getChar(&ch))
        return SioNoData;
    // The cast through unsigned char turns byte 0xFF into 255, never a negative value that would
    // read as a result code.
    return static_cast<unsigned char>(ch);
}

int TQtSio::SioDone(int Port) {
    const auto it = ports_.find(Port);
    if (it == ports_.end())
        return SioBadPortId;
    QSerialPort* serial = it->second.serial;
    ports_.erase(it);
    serial->close();
    delete serial; // releases the lock file at once
    return 0;
}

int TQtSio::SioWinError(char* Buffer, int Size) {
    copySioErrorText(lastErrorText_, Buffer, Size);
    // Only openFailure sets these, so a later success leaves the previous failure's text and
    // number in place.
    return lastErrorNumber_;
}
