// portmanager: one TPortManagerRS232 on a window with its properties, for a
// service engineer who wants to talk to a stage controller by hand.
//
//   portmanager [--port N] [--snapshot FILE]
//
// --snapshot renders the panel after one scripted exchange on a stand-in port
// to a PNG file and exits (the picture of the README).

#include "PortManagerRS232/TPortManagerRS232.h"
#include "SampleExchangePort.h"

#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTime>
#include <QVBoxLayout>

namespace {

// End sequences are typed with C escapes: \r, \n, \t, \\ and \xHH.
QString unescape(const QString& text) {
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A lone backslash at the very end has nothing to escape and is kept as typed.
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            result += c;
            continue;
        }
        // The index is advanced past the backslash here, so the loop's own increment then steps
        // past the escaped character.
        const QChar next = text[++i];
        if (next == QLatin1Char('r'))
            result += QChar(13);
        else if (next == QLatin1Char('n'))
            result += QChar(10);
        else if (next == QLatin1Char('t'))
            result += QChar(9);
        else if (next == QLatin1Char('x') && i + 2 < text.size()) {
            // Two hex digits are read after the x: \x0D gives code 13, and the index skips both
            // digits. If they do not parse, the backslash and x are kept literally and the two
            // characters are copied on later passes.
            bool ok = false;
            const int code = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                result += QChar(code);
                i += 2;
            } else {
                result += QStringLiteral("\\x");
            }
        } else
            result += next;
    }
    return result;
}

// Replies shown in the log with their control characters visible.
QString escape(const QString& text) {
    // This is the inverse for display. Backslashes are doubled, and every character below 0x20
    // plus DEL is shown as \x with two lowercase hex digits, so a CR terminator appears as \x0d.
    QString result;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            result += QStringLiteral("\\\\");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            result += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            result += c;
    }
    return result;
}

class TPortManagerWindow : public QWidget {
public:
    // Sets up the component first, then fills each editor from the component's current values.
    // Each editor is connected so any edit is written straight back to the component, and the
    // component's results and errors go to the log.
    explicit TPortManagerWindow(int portNumber) {
        setWindowTitle(QStringLiteral("Port Manager RS232"));
        component_ = new TPortManagerRS232(this);
        component_->setObjectName(QStringLiteral("USB"));
        // Pins the component widget to the size it has now, so the layout does not resize it.
        component_->setFixedSize(component_->size());
        component_->SetBaudRate(19200);
        component_->SetPortNumber(quint16(portNumber));

        auto* form = new QFormLayout;
        auto* port = spin(form, QStringLiteral("Port number (COMn)"), component_->PortNumber());
        auto* baud = new QComboBox;
        baud->setEditable(true);
        for (const int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600})
            baud->addItem(QString::number(rate));
        // The text is read back from the component, so the box starts on the 19200 set above.
        baud->setCurrentText(QString::number(component_->BaudRate()));
        form->addRow(QStringLiteral("Baud rate"), baud);
        auto* parity = new QComboBox;
        // The combo index is cast straight to TParity when it changes, so this list must follow
        // that enum's order.
        parity->addItems({"None", "Odd", "Even", "Mark", "Space"});
        form->addRow(QStringLiteral("Parity"), parity);
        auto* dataBits = spin(form, QStringLiteral("Data bits"), component_->DataBits());
        auto* stopBits = spin(form, QStringLiteral("Stop bits"), component_->StopBits());
        auto* tTimeout =
            spin(form, QStringLiteral("Transmit time-out (ms)"), component_->TTimeout());
        auto* rTimeout =
            spin(form, QStringLiteral("Receive time-out (ms)"), component_->RTimeout());
        auto* tTries =
            spin(form, QStringLiteral("Transmit attempts"), component_->MaxTransmitAttempts());
        auto* rTries =
            spin(form, QStringLiteral("Receive attempts"), component_->MaxReceiveAttempts());
        auto* useDsr = new QCheckBox;
        form->addRow(QStringLiteral("Use DSR"), useDsr);
        // The end sequence editors hold the escaped form, where \r means a carriage return. Each
        // edit goes through unescape before it reaches the component.
        auto* transmitEnd = new QLineEdit(QStringLiteral("\\r"));
        form->addRow(QStringLiteral("Transmit end sequence"), transmitEnd);
        auto* receiveEnd = new QLineEdit(QStringLiteral("\\r"));
        form->addRow(QStringLiteral("Receive end sequence"), receiveEnd);
        auto* endCount = new QSpinBox;
        // Counts from -1 up to 100 are accepted and passed to SetNumberOfReceiveEndSequences
        // unchanged.
        endCount->setRange(-1, 100);
        endCount->setValue(component_->NumberOfReceiveEndSequences());
        form->addRow(QStringLiteral("End sequences per reply"), endCount);
        auto* open = new QCheckBox;
        form->addRow(QStringLiteral("Port open"), open);
        auto* command = new QLineEdit(QStringLiteral("BR00"));
        auto* write = new QPushButton(QStringLiteral("Write Command"));
        auto* commandRow = new QHBoxLayout;
        commandRow->addWidget(command);
        commandRow->addWidget(write);
        form->addRow(QStringLiteral("Command"), commandRow);

        log_ = new QPlainTextEdit;
        log_->setReadOnly(true);
        // The log keeps at most 2000 lines; the oldest are dropped as new ones are appended.
        log_->setMaximumBlockCount(2000);

        auto* left = new QVBoxLayout;
        left->addWidget(component_);
        left->addStretch();
        auto* top = new QHBoxLayout;
        top->addLayout(left);
        top->addLayout(form);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(top);
        layout->addWidget(log_);

        // The lambdas capture the raw pointer. The component is a child of this window, and each
        // connection uses the window as context, so they are dropped together.
        auto* c = component_;
        // Port number changes and opening the port go through Guarded, so an EPortManagerError
        // they throw is caught and shown. The other setters are called directly.
        connect(port, &QSpinBox::valueChanged, this,
                [this, c](int v) { Guarded([&] { c->SetPortNumber(quint16(v)); }); });
        connect(baud, &QComboBox::currentTextChanged, this,
                [c](const QString& v) { c->SetBaudRate(quint16(v.toUInt())); });
        connect(parity, &QComboBox::currentIndexChanged, this,
                [c](int v) { c->SetParity(static_cast<TParity>(v)); });
        connect(dataBits, &QSpinBox::valueChanged, this,
                [c](int v) { c->SetDataBits(quint16(v)); });
        connect(stopBits, &QSpinBox::valueChanged, this,
                [c](int v) { c->SetStopBits(quint16(v)); });
        connect(tTimeout, &QSpinBox::valueChanged, this,
                [c](int v) { c->SetTTimeout(quint16(v)); });
        connect(rTimeout, &QSpinBox::valueChanged, this,
                [c](int v) { c->SetRTimeout(quint16(v)); });
        connect(tTries, &QSpinBox::valueChanged, this,
                [c](int v) { c->SetMaxTransmitAttempts(quint16(v)); });
        connect(rTries, &QSpinBox::valueChanged, this,
                [c](int v) { c->SetMaxReceiveAttempts(quint16(v)); });
        connect(useDsr, &QCheckBox::toggled, this, [c](bool v) { c->SetUseDSR(v); });
        connect(transmitEnd, &QLineEdit::textChanged, this,
                [c](const QString& v) { c->SetTransmitEndSequence(unescape(v)); });
        connect(receiveEnd, &QLineEdit::textChanged, this,
                [c](const QString& v) { c->SetReceiveEndSequence(unescape(v)); });
        connect(endCount, &QSpinBox::valueChanged, this,
                [c](int v) { c->SetNumberOfReceiveEndSequences(v); });
        connect(open, &QCheckBox::toggled, this,
                [this, c](bool v) { Guarded([&] { c->SetPortOpen(v); }); });
        // A busy component only earns a log note, and SetCommand is still called. Guarded turns an
        // exception from it into an error dialog.
        const auto send = [this, c, command] {
            if (c->Busy())
                Log(QStringLiteral("busy: command ignored"));
            Guarded([&] { c->SetCommand(command->text()); });
        };
        connect(write, &QPushButton::clicked, this, send);
        connect(command, &QLineEdit::returnPressed, this, send);

        // The reply is logged with control characters made visible, so BR 012345 ending in CR
        // shows as BR 012345\x0d.
        connect(c, &TPortManagerRS232::OnSuccess, this,
                [this, c] { Log(QStringLiteral("OnSuccess: \"%1\"").arg(escape(c->Reply()))); });
        connect(c, &TPortManagerRS232::OnFail, this,
                [this, c] { Log(QStringLiteral("OnFail: \"%1\"").arg(c->FailText())); });
        connect(c, &TPortManagerRS232::OnLinkLost, this,
                [this](const QString& m) { Log(QStringLiteral("link lost: ") + m); });
        // Component errors are logged and shown in a modal message box, the same way as errors
        // caught by Guarded.
        connect(c, &TPortManagerRS232::OnError, this, [this](const QString& m) { ShowError(m); });
    }

private:
    // Every numeric setting uses this editor. Its range of 0 to 65535 matches the quint16 casts in
    // the connections, and adding the form row is a side effect.
    static QSpinBox* spin(QFormLayout* form, const QString& label, int value) {
        auto* box = new QSpinBox;
        box->setRange(0, 65535);
        box->setValue(value);
        form->addRow(label, box);
        return box;
    }

    // Catches only EPortManagerError; any other exception passes on to the caller.
    template <typename F> void Guarded(F&& action) {
        try {
            action();
        } catch (const EPortManagerError& error) {
            ShowError(error.message());
        }
    }

    void ShowError(const QString& message) {
        Log(QStringLiteral("error: ") + message);
        // The log line is written before this call, so the message is already in the log while the
        // modal dialog waits.
        QMessageBox::critical(this, windowTitle(), message);
    }

    void Log(const QString& line) {
        // Each line starts with a millisecond timestamp such as 14:03:07.125, followed by two
        // spaces.
        log_->appendPlainText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz  ")) +
                              line);
    }

    TPortManagerRS232* component_;
    QPlainTextEdit* log_;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("portmanager"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Talk to a stage controller through one transaction component."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("COM port number (default 4)."),
                      QStringLiteral("N"), QStringLiteral("4")});
    parser.addOption({QStringLiteral("snapshot"),
                      QStringLiteral("Render the panel after one scripted exchange to a PNG "
                                     "file and exit."),
                      QStringLiteral("FILE")});
    parser.process(app);

    // The snapshot path never creates the window or runs the event loop. It drives a bare
    // component through one command and its reply, grabs the component widget, and exits with 0 if
    // the PNG was written and 1 otherwise.
    if (parser.isSet(QStringLiteral("snapshot"))) {
        auto sample = std::make_unique<TSampleExchangePort>("BR 012345-002500 0008001\r");
        // The raw pointer is taken before ownership moves into the component, so Answer can still
        // be called on the port afterwards.
        TSampleExchangePort* port = sample.get();
        TPortManagerRS232 component{std::move(sample)};
        component.SetPortNumber(quint16(parser.value(QStringLiteral("port")).toUInt()));
        component.SetBaudRate(19200);
        component.SetCommand(QStringLiteral("BR00"));
        // Comes after SetCommand, so the queued reply is read as the answer to BR00.
        port->Answer();
        const bool saved =
            component.grab().toImage().save(parser.value(QStringLiteral("snapshot")), "PNG");
        return saved ? 0 : 1;
    }

    // --port defaults to 4; text that is not a number becomes 0 through toInt.
    TPortManagerWindow window(parser.value(QStringLiteral("port")).toInt());
    window.show();
    return app.exec();
}
