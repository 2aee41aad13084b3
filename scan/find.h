#pragma once
// The port locator's window: tries COM2 to COM50 with the identify command
// and records the port on which the stage controller answers in the setup file.

#include <QStringList>
#include <QWidget>
#include <array>

class ISio;
class IScanPrompts;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// The scan state: the port counter and the reply collected from the port
// under test.
class TData {
public:
    static constexpr int BufferSize = 256;

    // COM number of the port under test; the scan step advances it before use.
    int PortNo = 1;
    std::array<char, BufferSize> Buffer{};
    int Count = 0;
    // Timer ticks (seconds) spent waiting on the port under test.
    int Ticks = 0;

    // Adds one received character. A reply that outgrows the buffer without a
    // carriage return keeps its first BufferSize - 1 characters, and the last
    // place always holds the newest character: the reply is still judged by
    // its start once its carriage return arrives, and nothing is written past
    // the buffer.
    void Append(char Ch) {
        if (Count < BufferSize)
            Buffer[Count++] = Ch;
        else
            Buffer[BufferSize - 1] = Ch;
    }
    // The reply ends with a carriage return.
    bool ReplyComplete() const { return Count > 0 && Buffer[Count - 1] == '\r'; }
    // The reply is the controller's answer to the identify command.
    bool ReplyIdentifies() const {
        return Count >= 3 && Buffer[0] == 'B' && Buffer[1] == 'I' && Buffer[2] == 'R';
    }
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    static constexpr int FirstPortNo = 1; // the counter's start; COM2 is the first port tried
    static constexpr int LastPortNo = 50;
    static constexpr int RxQueueSize = 2048;
    static constexpr int TxQueueSize = 512;
    // Number of the receive notification (a left-button-down on SerialIn).
    static constexpr int SerialInMessage = 0x0201;
    // Characters the receive handler takes from the port in one call.
    static constexpr int MaxReadPerCall = 128;
    // Ticks of Timer1 after which a silent port is given up.
    static constexpr int MaxTicks = 2;

    TForm1(ISio& Sio, IScanPrompts& Prompts, QWidget* parent = nullptr);
    ~TForm1() override;

    QLabel* Label1;
    QPushButton* ButtonScan;
    QProgressBar* ProgressBar2;
    QProgressBar* ProgressBar1;
    QPushButton* SerialIn;
    QPlainTextEdit* MemoMain;
    // The serial devices the system reports, above the scan's log.
    QPlainTextEdit* MemoDevices;
    QTimer* Timer1;

    // The serial layer's number of the port under test (COM number - 1).
    int PortIndex = 0;
    // Line arguments: 19200 baud; no parity, one stop bit, 8 data bits.
    int BaudCode = 6;
    int ParityCode = 0;
    int StopBitsCode = 2;
    int DataBitsCode = 8;

    TData Data;

    // The scan step: tries the next port. Started by "Start Scan" and run
    // again by the scan itself to move on to the next port.
    void ButtonScanClick();
    // The receive handler, run by the serial layer's notification.
    void SerialInMouseDown();
    void Timer1Timer();
    // Writes the found port into the setup file and resets the scan state.
    void SaveINI();
    void FormClose();
    // Lists the serial devices the system reports (again).
    void ShowSerialDevices();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void NotFound();
    // Why the port under test was skipped, in the operator's words.
    QString SkipReason(int result);
    QString PortUnderTest() const;

    ISio& sio_;
    IScanPrompts& prompts_;
    bool closed_ = false;
    // Ports of this scan refused for lack of permission.
    QStringList refused_;
};
