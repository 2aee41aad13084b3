#pragma once
// The serial port as the transaction engine sees it: a small interface over
// QSerialPort, so that the engine runs against a fake port in tests and a
// pseudo-terminal in integration tests.

#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <stdexcept>

// Errors of the component that reach the writer of Command or PortOpen. what()
// is the message shown to the operator, e.g. "COM5 (/dev/ttyS4): Permission
// denied".
class EPortManagerError : public std::runtime_error {
public:
    explicit EPortManagerError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Why a port could not be opened. The operator's remedy differs: plug the
// device in, join the group that may open serial devices, or close the other
// program that holds the port.
enum class TOpenFailure {
    NoPortSelected,   // port number 0
    NoSuchDevice,     // the COM number names nothing, or its device is absent
    PermissionDenied, // this user may not open the device
    InUse,            // another program holds the port (its lock)
    BadSettings,      // line settings the device cannot take
    Other,
};

class EOpenError : public EPortManagerError {
public:
    EOpenError(TOpenFailure kind, const QString& device, const QString& message)
        : EPortManagerError(message)
        , kind_(kind)
        , device_(device) {}
    TOpenFailure kind() const { return kind_; }
    // The device path that was tried; empty when the COM number names none.
    const QString& device() const { return device_; }

private:
    TOpenFailure kind_;
    QString device_;
};

// Why a port refused to send a frame. The first four are retried by the
// engine as transmit failures; Other reaches whoever ran the transmit step.
enum class TSendFailure {
    PutBlockFail,         // the port refused the block
    OutputBufferTooSmall, // the frame is larger than the output buffer
    CommNotOpen,          // the port is not open
    NoPortSelected,       // port number 0
    Other,
};

class ESendError : public EPortManagerError {
public:
    ESendError(TSendFailure kind, const QString& message)
        : EPortManagerError(message)
        , kind_(kind) {}
    TSendFailure kind() const { return kind_; }

private:
    TSendFailure kind_;
};

// Parity of the line. Any int can be stored (the panel shows "Unknown" for
// values outside pNone..pSpace); such values are sent as no parity.
enum TParity : int { pNone = 0, pOdd = 1, pEven = 2, pMark = 3, pSpace = 4 };

class ISerialPort : public QObject {
    Q_OBJECT
public:
    // Configured size of the output buffer: the free space of a closed port
    // and the upper bound of a frame.
    static constexpr qint64 OutSize = 4096;

    using QObject::QObject;

    // Line settings. Changing the number of an open port closes it and opens
    // the new one (which may throw EPortManagerError); the other settings
    // apply to an open line at once.
    virtual void SetComNumber(quint16 number) = 0;
    virtual void SetBaud(quint32 baud) = 0;
    virtual void SetParity(TParity parity) = 0;
    virtual void SetDataBits(quint16 bits) = 0;
    virtual void SetStopBits(quint16 bits) = 0;

    virtual bool IsOpen() const = 0;
    // Opens with the current line settings, DTR and RTS asserted, no flow
    // control, and drops whatever arrived before; throws EOpenError naming the
    // port and the reason. Closing a closed port does nothing.
    virtual void SetOpen(bool open) = 0;
    // The device path of the port open now, or of the one last open: what
    // messages about a lost link name, whatever the COM number resolves to
    // after the device has gone. Empty before the first open.
    virtual QString Device() const = 0;

    // Free space of the output buffer in characters (OutSize while closed).
    virtual qint64 OutBuffFree() const = 0;
    // True only while the port is open and DSR is asserted.
    virtual bool DSR() const = 0;
    // Hands the bytes over without waiting for them to leave; throws ESendError.
    virtual void PutString(QByteArrayView data) = 0;
    // Takes one received character; false when none could be read.
    virtual bool GetChar(char& character) = 0;
    // Drops every character received so far (ours, the driver's, the kernel's).
    virtual void DiscardInput() = 0;

Q_SIGNALS:
    // At least one character has arrived; count is how many were waiting.
    void TriggerAvail(qint64 count);
    // The open port was lost (device gone, read or write failed) and has been
    // closed. Raised once per loss.
    void LinkLost(const QString& message);
};
