#pragma once
// The serial-port layer of the port locator: a small set of Sio... calls that
// address COM ports by number (counted from 0, so COM1 is port 0), move single
// characters and report failures as negative result codes. The locator talks
// to ports only through ISio, so tests put a fake in its place.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <map>

class QSerialPort;

// Result codes. Zero or more is success; MemoWriteError has the texts.
enum TSioResult : int {
    SioBadPortId = -1,
    SioCannotOpen = -2,
    SioAlreadyOpen = -3,
    SioNoMemory = -4,
    SioBadDefaults = -5,
    SioHardwareError = -10,
    SioBadByteSize = -11,
    SioBadBaudRate = -12,
    SioNoData = -100, // SioGetc: nothing is waiting
    SioOutOfRange = -101,
    SioSystemError = -103, // the text and number come from SioWinError
    SioNoBuffers = -105,
    SioNoThread = -106,
};

// Speed codes of SioBaud: an index into the usual rates, so 6 is 19200 baud.
inline constexpr int SioBaudRates[] = {110,  300,   1200,  2400,  4800,
                                       9600, 19200, 38400, 57600, 115200};

// Coding of SioParms(Port, Parity, StopBits, DataBits):
//   Parity   0 none, 1 odd, 2 even, 3 mark, 4 space;
//   StopBits the stop length in half bits: 2 one, 3 one and a half, 4 two;
//   DataBits 5 to 8.
// So (0, 2, 8) is the stage controller's 8 data bits, no parity, one stop bit.

// Event mask bit of SioMessage: received characters are waiting.
inline constexpr int SioEventRxChar = 1;

// The receive notification of SioMessage. It is posted to the window given to
// SioMessage and so reaches it through the event loop of the GUI thread.
class TSioMessageEvent : public QEvent {
public:
    TSioMessageEvent(int Port, int Message);
    static QEvent::Type eventType();
    int port() const { return port_; }
    int message() const { return message_; }

private:
    int port_;
    int message_;
};

// The one-shot arming behind SioMessage, shared by every ISio: once armed, the
// next time characters are waiting one TSioMessageEvent is posted and the
// notifier disarms until SioMessage arms it again.
class TSioNotifier {
public:
    void arm(QObject* Window, int Port, int Message);
    void disarm() { armed_ = false; }
    bool armed() const { return armed_; }
    // Characters are waiting on the port.
    void charactersWaiting();

private:
    QPointer<QObject> window_;
    int port_ = 0;
    int message_ = 0;
    bool armed_ = false;
};

class ISio {
public:
    virtual ~ISio() = default;

    // Opens the port and empties both queues. RxQueue and TxQueue are the
    // receive and transmit queue sizes in characters.
    virtual int SioReset(int Port, int RxQueue, int TxQueue) = 0;
    virtual int SioBaud(int Port, int BaudCode) = 0;
    virtual int SioParms(int Port, int Parity, int StopBits, int DataBits) = 0;
    // Arms the receive notification: Message is posted to Window (as a
    // TSioMessageEvent) when received characters are waiting, at once when
    // some already are. One notification per call.
    virtual int SioMessage(int Port, QObject* Window, int Message, int Mask) = 0;
    // Queues one character (0-255) for sending; 1 when queued, 0 when the
    // transmit queue is full.
    virtual int SioPutc(int Port, int Ch) = 0;
    // The next received character (0-255), or SioNoData.
    virtual int SioGetc(int Port) = 0;
    virtual int SioDone(int Port) = 0;
    // Writes the text of the last system error, zero-terminated and cut to
    // Size - 1 characters, into Buffer and returns that error's number.
    virtual int SioWinError(char* Buffer, int Size) = 0;
};

// Copies Text into a caller's buffer the way SioWinError promises.
void copySioErrorText(const QByteArray& Text, char* Buffer, int Size);

// The real layer over QSerialPort and the COM port resolver of the setup
// directory. Every port it opens is a child of it and closed with it.
class TQtSio : public QObject, public ISio {
    Q_OBJECT
public:
    explicit TQtSio(QObject* parent = nullptr);
    ~TQtSio() override;

    // Ports 0 to MaxPorts - 1 are accepted.
    static constexpr int MaxPorts = 256;

    int SioReset(int Port, int RxQueue, int TxQueue) override;
    int SioBaud(int Port, int BaudCode) override;
    int SioParms(int Port, int Parity, int StopBits, int DataBits) override;
    int SioMessage(int Port, QObject* Window, int Message, int Mask) override;
    int SioPutc(int Port, int Ch) override;
    int SioGetc(int Port) override;
    int SioDone(int Port) override;
    int SioWinError(char* Buffer, int Size) override;

private:
    struct TOpenPort {
        QSerialPort* serial = nullptr; // child of this layer
        int txQueue = 0;
        TSioNotifier notifier;
    };

    TOpenPort* openPort(int Port);
    int openFailure(int Code, int Error, const QString& Text);

    std::map<int, TOpenPort> ports_;
    int lastErrorNumber_ = 0;
    QByteArray lastErrorText_;
};
