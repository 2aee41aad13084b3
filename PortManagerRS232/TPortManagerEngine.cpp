#include "PortManagerRS232/TPortManagerEngine.h"

#include "GlobalProcedures/GlobalProcedures.h"
#include "PortManagerRS232/TQtSerialPort.h"
#include "platform/Timers.h"

#include <exception>

namespace {

// Stands in while no panel is attached, so that every update is one plain call.
class TNoPanel final : public IPortManagerPanel {
public:
    void SetArrowColour(TArrow, const QColor&) override {}
    void RefreshConnectionPicture() override {}
    void SetBusy(bool) override {}
    void ShowTransmitCounter(const QString&) override {}
    void ShowReceiveCounter(const QString&) override {}
    void ShowCommand(const QString&) override {}
    void ShowReply(const QString&) override {}
    void ShowError(const QString&) override {}
    void ShowSetting(TSetting) override {}
};

TNoPanel noPanel;

const QString CounterOne = QStringLiteral("#1");
const QString NoReplyText = QStringLiteral("R: No Reply");

struct TFailureLook {
    const char* text;
    QColor colour;
};

TFailureLook failureLook(TPortManagerEngine::TTransmitFailure kind) {
    using K = TPortManagerEngine::TTransmitFailure;
    switch (kind) {
    case K::BlockFail:
        return {"T: Block Fail", PanelColours::Aqua};
    case K::BufferTooSmall:
        return {"T: Buffer Size", PanelColours::Fuchsia};
    case K::BadHandle:
        return {"T: Bad Handle", PanelColours::Blue};
    case K::DsrDown:
        break;
    }
    return {"T: DSR down", PanelColours::Yellow};
}

// Characters are single bytes both ways.
QChar fromByte(char byte) {
    return QChar(static_cast<uchar>(byte));
}

} // namespace

TPortManagerEngine::TPortManagerEngine(std::unique_ptr<ISerialPort> port, QObject* parent)
    : QObject(parent)
    , m_panel(&noPanel)
    , m_transmitEndSequence(QChar(13))
    , m_receiveEndSequence(QChar(13)) {
    // Reserved once so that collecting characters never allocates.
    m_receiveBuffer.reserve(ReservedReceiveBuffer);
    m_transmitTimer.setInterval(m_tTimeout);
    m_receiveTimer.setInterval(m_rTimeout);
    connect(&m_transmitTimer, &QTimer::timeout, this, &TPortManagerEngine::TransmitTimerTick);
    connect(&m_receiveTimer, &QTimer::timeout, this, &TPortManagerEngine::ReceiveTimeout);
    SetSerialPort(port ? std::move(port) : std::make_unique<TQtSerialPort>());
}

TPortManagerEngine::~TPortManagerEngine() = default;

void TPortManagerEngine::SetSerialPort(std::unique_ptr<ISerialPort> port) {
    if (m_port)
        m_port->disconnect(this);
    m_port = std::move(port);
    ApplyLineSettings();
    ConnectPort();
}

void TPortManagerEngine::ConnectPort() {
    connect(m_port.get(), &ISerialPort::TriggerAvail, this,
            &TPortManagerEngine::CharactersAvailable);
    connect(m_port.get(), &ISerialPort::LinkLost, this, [this](const QString& message) {
        m_log.Add(TLinkLogEntry::Kind::State, QStringLiteral("link lost: ") + message);
        Q_EMIT LinkLost(message);
    });
}

void TPortManagerEngine::ApplyLineSettings() {
    m_port->SetComNumber(m_portNumber);
    m_port->SetBaud(m_baudRate);
    m_port->SetParity(m_parity);
    m_port->SetDataBits(m_dataBits);
    m_port->SetStopBits(m_stopBits);
}

void TPortManagerEngine::SetPanel(IPortManagerPanel* panel) {
    m_panel = panel ? panel : &noPanel;
}

void TPortManagerEngine::ShowSetting(TSetting setting) {
    m_panel->ShowSetting(setting);
}

void TPortManagerEngine::SetPortNumber(quint16 value) {
    m_portNumber = value;
    ShowSetting(TSetting::PortNumber);
    m_port->SetComNumber(value);
}

void TPortManagerEngine::SetBaudRate(quint16 value) {
    m_baudRate = value;
    ShowSetting(TSetting::BaudRate);
    m_port->SetBaud(value);
}

void TPortManagerEngine::SetParity(TParity value) {
    m_parity = value;
    ShowSetting(TSetting::Parity);
    m_port->SetParity(value);
}

void TPortManagerEngine::SetDataBits(quint16 value) {
    m_dataBits = value;
    ShowSetting(TSetting::DataBits);
    m_port->SetDataBits(value);
}

void TPortManagerEngine::SetStopBits(quint16 value) {
    m_stopBits = value;
    ShowSetting(TSetting::StopBits);
    m_port->SetStopBits(value);
}

void TPortManagerEngine::SetTTimeout(quint16 value) {
    m_tTimeout = value;
    m_transmitTimer.setInterval(value);
    ShowSetting(TSetting::TTimeout);
}

void TPortManagerEngine::SetRTimeout(quint16 value) {
    m_rTimeout = value;
    m_receiveTimer.setInterval(value);
    ShowSetting(TSetting::RTimeout);
}

void TPortManagerEngine::SetMaxTransmitAttempts(quint16 value) {
    m_maxTransmitAttempts = value;
    ShowSetting(TSetting::MaxTransmitAttempts);
}

void TPortManagerEngine::SetMaxReceiveAttempts(quint16 value) {
    m_maxReceiveAttempts = value;
    ShowSetting(TSetting::MaxReceiveAttempts);
}

void TPortManagerEngine::SetReceiveEndSequence(const QString& value) {
    m_receiveEndSequence = value;
    // The running count must stay what counting the whole buffer gives.
    m_endSequencesReceived = CountOccurrences(m_receiveEndSequence, m_receiveBuffer);
}

void TPortManagerEngine::SetPortOpen(bool value) {
    m_portOpen = value;
    const bool wasOpen = m_port->IsOpen();
    if (!value) {
        m_port->SetOpen(false);
        if (wasOpen)
            m_log.Add(TLinkLogEntry::Kind::State, QStringLiteral("closed ") + m_port->Device());
        return;
    }
    try {
        m_port->SetOpen(true);
    } catch (const EOpenError& error) {
        m_log.Add(TLinkLogEntry::Kind::Failure, QStringLiteral("cannot open: ") + error.message());
        Q_EMIT OpenRefused(error.kind(), error.device(), error.message());
        throw;
    } catch (const EPortManagerError& error) {
        m_log.Add(TLinkLogEntry::Kind::Failure, QStringLiteral("cannot open: ") + error.message());
        Q_EMIT OpenRefused(TOpenFailure::Other, {}, error.message());
        throw;
    }
    if (!wasOpen && m_port->IsOpen()) {
        m_log.Add(TLinkLogEntry::Kind::State, QStringLiteral("opened ") + m_port->Device());
        Q_EMIT PortOpened(m_port->Device());
    }
}

void TPortManagerEngine::SetBusy(bool busy) {
    m_busy = busy;
    m_panel->SetBusy(busy);
}

void TPortManagerEngine::SetErrorText(const QString& text) {
    m_errorText = text;
    m_panel->ShowError(text);
}

void TPortManagerEngine::ShowCounter(TArrow which, quint16 value) {
    const QString text = value == 1 ? CounterOne : QLatin1Char('#') + QString::number(value);
    if (which == TArrow::Transmit)
        m_panel->ShowTransmitCounter(text);
    else
        m_panel->ShowReceiveCounter(text);
}

void TPortManagerEngine::SetCommand(const QString& value) {
    if (m_busy)
        return;
    StartTransaction(value, 0);
}

void TPortManagerEngine::SendTestCommand(const QString& text) {
    if (!m_port->IsOpen())
        SetPortOpen(true);
    if (m_busy)
        return;
    m_panel->SetArrowColour(TArrow::Transmit, PanelColours::Grey);
    m_panel->SetArrowColour(TArrow::Receive, PanelColours::Grey);
    StartTransaction(text, 1);
}

void TPortManagerEngine::StartTransaction(const QString& command, quint16 firstAttempt) {
    SetBusy(true);
    m_transmitAttempt = firstAttempt;
    m_receiveAttempt = 1;
    ShowCounter(TArrow::Transmit, 1);
    ShowCounter(TArrow::Receive, 1);
    SetErrorText({});
    m_command = command;
    try {
        TransmitStep();
    } catch (...) {
        // The step could not open the port, or the port refused the frame in
        // a way no retry covers. No timer would ever end this transaction, so
        // it ends here and the writer hears why.
        if (!m_transmitTimer.isActive() && !m_receiveTimer.isActive())
            SetBusy(false);
        throw;
    }
    // Not even handed over for lack of room, and nothing scheduled to try
    // again: end as a final transmit failure rather than stay busy for good.
    if (m_busy && !m_transmitTimer.isActive() && !m_receiveTimer.isActive()) {
        SetErrorText(QString::fromLatin1(failureLook(TTransmitFailure::BufferTooSmall).text));
        FinalTransmitFailure();
    }
}

void TPortManagerEngine::TransmitStep() {
    if (!m_port->IsOpen())
        SetPortOpen(true);

    const QString frame = m_command + m_transmitEndSequence;
    if (m_port->OutBuffFree() < frame.size())
        return;

    m_panel->ShowCommand(m_command);
    m_panel->ShowReply({});
    SetErrorText({});
    m_reply.clear();
    m_panel->RefreshConnectionPicture();

    if (m_useDSR) {
        if (!m_port->DSR()) {
            TransmitFailure(TTransmitFailure::DsrDown);
            return;
        }
        m_transmitAttempt = 0;
        ShowCounter(TArrow::Transmit, 1);
    }

    // What arrived before this command cannot be its reply.
    m_receiveBuffer.truncate(0);
    m_endSequencesReceived = 0;
    m_overflowed = false;
    m_port->DiscardInput();
    m_transmitTimer.stop();
    m_transmitAttempt = 0;
    ShowCounter(TArrow::Transmit, 1);
    platform::enableTimer(m_receiveTimer);
    m_panel->SetArrowColour(TArrow::Transmit, PanelColours::Lime);

    try {
        m_port->PutString(frame.toLatin1());
        m_log.Add(TLinkLogEntry::Kind::Sent, m_command);
    } catch (const ESendError& error) {
        switch (error.kind()) {
        case TSendFailure::PutBlockFail:
            TransmitFailure(TTransmitFailure::BlockFail);
            return;
        case TSendFailure::OutputBufferTooSmall:
            TransmitFailure(TTransmitFailure::BufferTooSmall);
            return;
        case TSendFailure::CommNotOpen:
        case TSendFailure::NoPortSelected:
            TransmitFailure(TTransmitFailure::BadHandle);
            return;
        case TSendFailure::Other:
            break;
        }
        throw;
    }
}

void TPortManagerEngine::TransmitFailure(TTransmitFailure kind) {
    m_log.Add(TLinkLogEntry::Kind::Failure, QLatin1String(failureLook(kind).text));
    platform::enableTimer(m_transmitTimer);
    if (m_transmitAttempt >= m_maxTransmitAttempts) {
        FinalTransmitFailure();
        return;
    }
    const TFailureLook look = failureLook(kind);
    m_panel->SetArrowColour(TArrow::Transmit, look.colour);
    SetErrorText(QString::fromLatin1(look.text));
    ++m_transmitAttempt;
    ShowCounter(TArrow::Transmit, m_transmitAttempt);
}

void TPortManagerEngine::FinalTransmitFailure() {
    m_transmitTimer.stop();
    m_panel->SetArrowColour(TArrow::Transmit, PanelColours::Red);
    m_panel->SetArrowColour(TArrow::Receive, PanelColours::Red);
    m_failText = m_errorText;
    m_reply.clear();
    SetBusy(false);
    Q_EMIT OnFail();
}

void TPortManagerEngine::TransmitTimerTick() {
    try {
        TransmitStep();
    } catch (const std::exception& error) {
        Q_EMIT UnhandledError(QString::fromStdString(error.what()));
    }
}

void TPortManagerEngine::ReceiveTimeout() {
    m_log.Add(TLinkLogEntry::Kind::Failure,
              QStringLiteral("no reply within %1 ms to %2").arg(m_rTimeout).arg(m_command));
    if (m_receiveAttempt < m_maxReceiveAttempts) {
        m_panel->SetArrowColour(TArrow::Receive, PanelColours::Yellow);
        // A retry whose port cannot be opened still counts as an attempt, so
        // that the transaction ends after MaxReceiveAttempts time-outs instead
        // of retrying forever; the error is reported after the bookkeeping.
        QString error;
        try {
            TransmitStep();
        } catch (const std::exception& e) {
            error = QString::fromStdString(e.what());
        }
        SetErrorText(NoReplyText);
        ++m_receiveAttempt;
        ShowCounter(TArrow::Receive, m_receiveAttempt);
        if (!error.isEmpty())
            Q_EMIT UnhandledError(error);
        return;
    }
    m_receiveTimer.stop();
    m_panel->SetArrowColour(TArrow::Receive, PanelColours::Red);
    m_failText = m_errorText;
    Q_EMIT OnFail();
    SetBusy(false);
}

void TPortManagerEngine::CharactersAvailable(qint64 count) {
    // One character at a time from the port, because an OnSuccess handler may
    // start a new transaction in the middle of a batch, and that discards what
    // is still waiting.
    for (qint64 i = 0; i < count; ++i) {
        char byte = 0;
        if (!m_port->GetChar(byte))
            continue;
        m_receiveBuffer.append(fromByte(byte));
        // One new character can end at most one new occurrence, and only at
        // the end of the buffer: this keeps the count equal to counting the
        // whole buffer (overlapping occurrences included).
        if (!m_receiveEndSequence.isEmpty() && m_receiveBuffer.endsWith(m_receiveEndSequence))
            ++m_endSequencesReceived;
        if (m_endSequencesReceived == m_numberOfReceiveEndSequences) {
            if (m_oneReplyPerCommand && !ExchangeInFlight())
                UnrequestedLine(m_overflowed);
            else if (m_overflowed)
                ReplyOverflowed();
            else
                ReplyComplete();
        } else if (m_receiveBuffer.size() >= MaxReceiveBuffer || m_overflowed) {
            // Too long to be a reply. Keep only what could still be the start
            // of an end sequence, and go on counting them to find its end.
            m_overflowed = true;
            const qsizetype keep = qMax<qsizetype>(m_receiveEndSequence.size() - 1, 0);
            if (m_receiveBuffer.size() > keep)
                m_receiveBuffer.remove(0, m_receiveBuffer.size() - keep);
        }
    }
}

void TPortManagerEngine::ReplyComplete() {
    m_panel->SetArrowColour(TArrow::Receive, PanelColours::Lime);
    m_panel->RefreshConnectionPicture();
    m_reply = RemoveOccurrences(m_receiveEndSequence, m_receiveBuffer);
    m_log.Add(TLinkLogEntry::Kind::Reply, m_reply);
    m_panel->ShowReply(m_reply);
    m_receiveTimer.stop();
    m_receiveBuffer.truncate(0);
    m_endSequencesReceived = 0;
    SetBusy(false);
    SetErrorText({});
    Q_EMIT OnSuccess();
}

bool TPortManagerEngine::ExchangeInFlight() const {
    // Busy alone is not enough: a command that could not be handed over yet
    // has nothing to be answered.
    return m_busy && m_receiveTimer.isActive();
}

void TPortManagerEngine::UnrequestedLine(bool overflowed) {
    // Nobody asked for it: never a reply, never a failure of the exchange
    // that may start next. Only the log hears of it.
    const QString line = RemoveOccurrences(m_receiveEndSequence, m_receiveBuffer);
    m_receiveBuffer.truncate(0);
    m_endSequencesReceived = 0;
    m_overflowed = false;
    m_log.Add(TLinkLogEntry::Kind::Unrequested,
              overflowed ? QStringLiteral("a line longer than %1 characters").arg(MaxReceiveBuffer)
                         : line);
}

void TPortManagerEngine::ReplyOverflowed() {
    // Only a part of the reply is left: a failed exchange, never a success.
    m_receiveTimer.stop();
    m_receiveBuffer.truncate(0);
    m_endSequencesReceived = 0;
    m_overflowed = false;
    m_panel->SetArrowColour(TArrow::Receive, PanelColours::Red);
    m_panel->ShowReply({});
    m_reply.clear();
    SetErrorText(OverflowText);
    m_log.Add(TLinkLogEntry::Kind::Failure, QStringLiteral("%1: reply longer than %2 characters")
                                                .arg(OverflowText)
                                                .arg(MaxReceiveBuffer));
    m_failText = m_errorText;
    SetBusy(false);
    Q_EMIT OnFail();
}
