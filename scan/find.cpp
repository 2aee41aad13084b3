/*
 * Runs the scan window. Ports are tried one at a time up to LastPortNo: each is reset, configured,
 * sent "BI" and a carriage return, then watched for a reply. Control passes between three places:
 * ButtonScanClick opens the next port; the serial layer's receive notification, posted as an event
 * to the hidden SerialIn button and caught by eventFilter, reads the reply; and Timer1 gives each
 * port up to MaxTicks+1 ticks before moving on. Data holds the port number, the received bytes and
 * the tick count that all three share. A port number of FirstPortNo marks the start of a scan, and
 * the port that answers is written to the setup file.
 */
#include "scan/find.h"

#include "platform/ComPorts.h"
#include "platform/IniFile.h"
#include "platform/SetupDirectory.h"
#include "scan/Display.h"
#include "scan/ScanPrompts.h"
#include "scan/SerialDevices.h"
#include "scan/wsc.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <cerrno>
#include <exception>

namespace {

// Client area of the window: the scan's controls at the top, and below them,
// without enlarging the window, the serial devices and the scan's log.
constexpr QSize InitialClientSize(347, 261);

QProgressBar* makeProgressBar(QWidget* parent, const QRect& geometry, int maximum) {
    auto* bar = new QProgressBar(parent);
    bar->setGeometry(geometry);
    bar->setRange(0, maximum);
    bar->setValue(0);
    // The text is hidden; only the bar's value shows progress, counted in ports or timer ticks.
    bar->setTextVisible(false);
    return bar;
}

} // namespace

TForm1::TForm1(ISio& Sio, IScanPrompts& Prompts, QWidget* parent)
    : QWidget(parent)
    , sio_(Sio)
    , prompts_(Prompts) {
    setWindowTitle(QStringLiteral("Find Tavlin Microscope v1.0"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);

    Label1 = new QLabel(QStringLiteral("Scan communication ports for connected hardware."), this);
    Label1->move(40, 8);
    Label1->adjustSize();

    ButtonScan = new QPushButton(QStringLiteral("Start Scan"), this);
    ButtonScan->setGeometry(8, 24, 75, 25);
    connect(ButtonScan, &QPushButton::clicked, this, &TForm1::ButtonScanClick);

    // ProgressBar2 counts the timer ticks of one port; ProgressBar1 counts port numbers up to
    // LastPortNo.
    ProgressBar2 = makeProgressBar(this, QRect(88, 32, 241, 17), MaxTicks);
    ProgressBar1 = makeProgressBar(this, QRect(8, 56, 329, 17), LastPortNo);
    ProgressBar2->setAccessibleName(QStringLiteral("Wait for a reply"));
    ProgressBar1->setAccessibleName(QStringLiteral("Ports tried"));

    // SerialIn is never shown or focused; it only receives the serial layer's notifications, which
    // eventFilter intercepts.
    SerialIn = new QPushButton(QStringLiteral("SerialIN"), this);
    SerialIn->setGeometry(288, 0, 57, 25);
    SerialIn->setFocusPolicy(Qt::NoFocus);
    SerialIn->hide();
    SerialIn->installEventFilter(this);

    MemoMain = new QPlainTextEdit(this);
    MemoMain->setGeometry(16, 152, 329, 105);
    MemoMain->setReadOnly(true);
    MemoMain->setFrameShape(QFrame::NoFrame);
    MemoMain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoMain->setFocusPolicy(Qt::ClickFocus);
    MemoMain->setAccessibleName(QStringLiteral("Scan log"));

    MemoDevices = new QPlainTextEdit(this);
    MemoDevices->setGeometry(16, 86, 329, 62);
    MemoDevices->setReadOnly(true);
    MemoDevices->setFrameShape(QFrame::NoFrame);
    MemoDevices->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoDevices->setFocusPolicy(Qt::ClickFocus);
    MemoDevices->setAccessibleName(QStringLiteral("Serial devices"));
    ShowSerialDevices();
    // The memos' inner parts under the memo's name, for screen readers.
    for (QPlainTextEdit* memo : {MemoDevices, MemoMain}) {
        // The text area and the scroll bars' frames.
        for (QWidget* part : memo->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            part->setAccessibleName(memo->accessibleName());
        // The scroll bars sit inside those frames, not directly under the memo, so they get their
        // own names with the direction added.
        memo->verticalScrollBar()->setAccessibleName(memo->accessibleName() +
                                                     QStringLiteral(", scroll up and down"));
        memo->horizontalScrollBar()->setAccessibleName(memo->accessibleName() +
                                                       QStringLiteral(", scroll sideways"));
    }

    Timer1 = new QTimer(this);
    // One tick a second; ProgressBar2 advances one step per tick.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    ButtonScan->setFocus();
    resize(InitialClientSize);
    // Centred on the primary screen's work area; with no screen, the window stays where the system
    // places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TForm1::~TForm1() = default;

void TForm1::ShowSerialDevices() {
    MemoDevices->setPlainText(DescribeSerialDevices(SystemSerialDevices()).join(u'\n'));
}

QString TForm1::PortUnderTest() const {
    return platform::describeComPort(Data.PortNo);
}

// Besides giving the text, records permission refusals in refused_ for the NotFound message.
QString TForm1::SkipReason(int result) {
    switch (result) {
    case SioCannotOpen: {
        const QString device = platform::comPortDevice(Data.PortNo);
        // A port with no device path, or whose path is gone, is reported as absent rather than as
        // failing to open.
        if (device.isEmpty() || !QFileInfo::exists(device))
            return QStringLiteral("no device");
        return QStringLiteral("cannot open");
    }
    case SioAlreadyOpen:
        return QStringLiteral("busy, in use by another program");
    case SioSystemError: {
        char text[120] = {};
        const int number = sio_.SioWinError(text, int(sizeof text));
        text[sizeof text - 1] = '\0';
#ifndef Q_OS_WIN
        // EACCES and EPERM both mean the user may not open the device; the port is remembered so
        // that NotFound can point to the dialout group.
        if (number == EACCES || number == EPERM) {
            refused_ << PortUnderTest();
            return QStringLiteral("permission denied");
        }
#endif
        return QString::fromLocal8Bit(text);
    }
    default:
        break;
    }
    return SioErrorText(result);
}

// Called by the button and again by Timer1Timer after each timeout; Data.PortNo holds the last
// port tried, so each call advances from there.
void TForm1::ButtonScanClick() {
    // Each pass tries one port; a port that cannot be opened goes straight on
    // to the next one without waiting for the timer.
    while (!closed_) {
        ButtonScan->setEnabled(false);
        ProgressBar1->setValue(Data.PortNo);
        ProgressBar2->setValue(0);
        ProgressBar1->repaint();
        ProgressBar2->repaint();
        // Lets the bars repaint and a close event run; a close during this call sets closed_,
        // which is checked right after.
        QCoreApplication::processEvents();
        if (closed_)
            return;

        // FirstPortNo is both the start value and the value restored when a scan ends, so this
        // runs once per scan, before the first increment.
        if (Data.PortNo == FirstPortNo) {
            // A new scan: what is plugged in now, and no refusals yet.
            refused_.clear();
            ShowSerialDevices();
        }
        ++Data.PortNo;
        if (Data.PortNo > LastPortNo) {
            NotFound();
            return;
        }
        // PortNo counts from 1 and the serial layer's index from 0: port 3 is index 2.
        PortIndex = Data.PortNo - 1;
        const int result = sio_.SioReset(PortIndex, RxQueueSize, TxQueueSize);
        // A port that cannot be reset is logged with its reason and error text, released with
        // SioDone, and the loop moves straight to the next port.
        if (result < 0) {
            MemoWriteLine(*MemoMain,
                          PortUnderTest() + QStringLiteral(": skipped, ") + SkipReason(result));
            MemoWriteLine(*MemoMain, QString::asprintf("Error %d: Cannot reset port", result));
            MemoWriteError(*MemoMain, result, sio_);
            sio_.SioDone(PortIndex);
            continue;
        }
        sio_.SioBaud(PortIndex, BaudCode);
        sio_.SioParms(PortIndex, ParityCode, StopBitsCode, DataBitsCode);
        Data.Count = 0;
        // Asks the serial layer to post SerialInMessage to SerialIn when a character arrives;
        // SerialInMouseDown renews this after each partial reply.
        sio_.SioMessage(PortIndex, SerialIn, SerialInMessage, SioEventRxChar);
        sio_.SioPutc(PortIndex, 'B');
        sio_.SioPutc(PortIndex, 'I');
        sio_.SioPutc(PortIndex, '\r');
        Data.Ticks = 0;
        // The loop ends here; the next port is tried only from Timer1Timer after a timeout.
        Timer1->start();
        return;
    }
}

void TForm1::SerialInMouseDown() {
    // At most MaxReadPerCall characters are read per notification; a negative result ends the read
    // early.
    for (int read = 0; read < MaxReadPerCall; ++read) {
        const int ch = sio_.SioGetc(PortIndex);
        if (ch < 0)
            break;
        Data.Append(static_cast<char>(ch));
    }
    if (!Data.ReplyComplete()) {
        sio_.SioMessage(PortIndex, SerialIn, SerialInMessage, SioEventRxChar);
        return;
    }
    // Any other complete reply is not the controller: the notification is not
    // renewed and the port runs out of time.
    if (!Data.ReplyIdentifies())
        return;

    Timer1->stop();
    prompts_.messageBox(QStringLiteral("PORT %1 found").arg(Data.PortNo), QStringLiteral("FOUND!"));
    try {
        // If SaveINI throws, the error is shown and the bars keep their values.
        SaveINI();
    } catch (const std::exception& error) {
        prompts_.showError(QString::fromUtf8(error.what()));
        return;
    }
    ProgressBar1->setValue(0);
    ProgressBar2->setValue(0);
}

void TForm1::Timer1Timer() {
    // The timer stops only when Ticks passes MaxTicks: with MaxTicks 5, the port gets six ticks
    // before the "no answer" line.
    ++Data.Ticks;
    ProgressBar2->setValue(Data.Ticks);
    if (Data.Ticks > MaxTicks) {
        Timer1->stop();
        MemoWriteLine(*MemoMain, PortUnderTest() + QStringLiteral(": no answer"));
        sio_.SioDone(PortIndex);
        // Moves on to the next port, which may itself skip several ports that fail to reset.
        ButtonScanClick();
    }
}

void TForm1::SaveINI() {
    // The setup directory need not exist yet on a fresh system; if it cannot
    // be made, the write below reports it.
    QDir().mkpath(platform::setupDirectory());
    platform::TIniFile ini(platform::setupFilePath());
    // Writes the port number found, counted from 1, under section "USB Comms", key "Port Number".
    ini.WriteInteger(QStringLiteral("USB Comms"), QStringLiteral("Port Number"), Data.PortNo);

    // Back to the start value, so the next click begins a new scan.
    Data.PortNo = FirstPortNo;
    Data.Count = 0;
    Timer1->stop();
    Data.Ticks = 0;
}

// Reached when PortNo passes LastPortNo; refusals gathered during the scan are added to the
// message.
void TForm1::NotFound() {
    Data.PortNo = FirstPortNo;
    QString text = QStringLiteral("Hardware Not Found please check connections");
    if (!refused_.isEmpty())
        text += QStringLiteral("\nNo controller answered, and %1 refused access: permission "
                               "denied. Add your account to the dialout group (sudo usermod -aG "
                               "dialout $USER), log in again, then scan again.")
                    .arg(refused_.join(QStringLiteral(", ")));
    prompts_.messageBox(text, QStringLiteral("ERROR!"));
    ButtonScan->setEnabled(true);
    ProgressBar1->setValue(0);
    Data.Count = 0;
    Timer1->stop();
    Data.Ticks = 0;
}

void TForm1::FormClose() {
    // The scan ends with the window: no further port is opened.
    closed_ = true;
    // The timer stops and the port under test is released, so no reply or timeout acts on a closed
    // window.
    Timer1->stop();
    sio_.SioDone(PortIndex);
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Every event of this type sent to SerialIn is consumed, so none reaches the button; only
    // SerialInMessage triggers a read.
    if (watched == SerialIn && event->type() == TSioMessageEvent::eventType()) {
        if (static_cast<const TSioMessageEvent*>(event)->message() == SerialInMessage)
            SerialInMouseDown();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
