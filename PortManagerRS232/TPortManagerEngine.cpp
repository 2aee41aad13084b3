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
    , panel_(&noPanel)
    , transmitEndSequence_(QChar(13))
    , receiveEndSequence_(QChar(13)) {
    // Reserved once so that collecting characters never allocates.
    receiveBuffer_.reserve(ReservedReceiveBuffer);
    transmitTimer_.setInterval(tTimeout_);
    receiveTimer_.setInterval(rTimeout_);
    connect(&transmitTimer_, &QTimer::timeout, this, &TPortManagerEngine::TransmitTimerTick);
    connect(&receiveTimer_, &QTimer::timeout, this, &TPortManagerEngine::ReceiveTimeout);
    SetSerialPort(port ? std::move(port) : std::make_unique<TQtSerialPort>());
}

TPortManagerEngine::~TPortManagerEngine() = default;

void TPortManagerEngine::SetSerialPort(std::unique_ptr<ISerialPort> port) {
    if (port_)
        port_->disconnect(this);
    port_ = std::move(port);
    ApplyLineSettings();
    ConnectPort();
}

void TPortManagerEngine::ConnectPort() {
    connect(port_.get(), &ISerialPort::TriggerAvail, this,
            &TPortManagerEngine::CharactersAvailable);
    connect(port_.get(), &ISerialPort::LinkLost, this, [this](const QString& message) {
        log_.Add(TLinkLogEntry::Kind::State, QStringLiteral("link lost: ") + message);
        Q_EMIT LinkLost(message);
    });
}

void TPortManagerEngine::ApplyLineSettings() {
    port_->SetComNumber(portNumber_);
    port_->SetBaud(baudRate_);
    port_->SetParity(parity_);
    port_->SetDataBits(dataBits_);
    port_->SetStopBits(stopBits_);
}

void TPortManagerEngine::SetPanel(IPortManagerPanel* panel) {
    panel_ = panel ? panel : &noPanel;
}

void TPortManagerEngine::ShowSetting(TSetting setting) {
    panel_->ShowSetting(setting);
}

void TPortManagerEngine::SetPortNumber(quint16 value) {
    portNumber_ = value;
    ShowSetting(TSetting::PortNumber);
    port_->SetComNumber(value);
}

void TPortManagerEngine::SetBaudRate(quint16 value) {
    baudRate_ = value;
    ShowSetting(TSetting::BaudRate);
    port_->SetBaud(value);
}

void TPortManagerEngine::SetParity(TParity value) {
    parity_ = value;
    ShowSetting(TSetting::Parity);
    port_->SetParity(value);
}

void TPortManagerEngine::SetDataBits(quint16 value) {
    dataBits_ = value;
    ShowSetting(TSetting::DataBits);
    port_->SetDataBits(value);
}

void TPortManagerEngine::SetStopBits(quint16 value) {
    stopBits_ = value;
    ShowSetting(TSetting::StopBits);
    port_->SetStopBits(value);
}

void TPortManagerEngine::SetTTimeout(quint16 value) {
    tTimeout_ = value;
    transmitTimer_.setInterval(value);
    ShowSetting(TSetting::TTimeout);
}

void TPortManagerEngine::SetRTimeout(quint16 value) {
    rTimeout_ = value;
    receiveTimer_.setInterval(value);
    ShowSetting(TSetting::RTimeout);
}

void TPortManagerEngine::SetMaxTransmitAttempts(quint16 value) {
    maxTransmitAttempts_ = value;
    ShowSetting(TSetting::MaxTransmitAttempts);
}

void TPortManagerEngine::SetMaxReceiveAttempts(quint16 value) {
    maxReceiveAttempts_ = value;
    ShowSetting(TSetting::MaxReceiveAttempts);
}

void TPortManagerEngine::SetReceiveEndSequence(const QString& value) {
    receiveEndSequence_ = value;
    // The running count must stay what counting the whole buffer gives.
    endSequencesReceived_ = CountOccurrences(receiveEndSequence_, receiveBuffer_);
}

void TPortManagerEngine::SetPortOpen(bool value) {
    portOpen_ = value;
    const bool wasOpen = port_->IsOpen();
    if (!value) {
        port_->SetOpen(false);
        if (wasOpen)
            log_.Add(TLinkLogEntry::Kind::State, QStringLiteral("closed ") + port_->Device());
        return;
    }
    try {
        port_->SetOpen(true);
    } catch (const EOpenError& error) {
        log_.Add(TLinkLogEntry::Kind::Failure, QStringLiteral("cannot open: ") + error.message());
        Q_EMIT OpenRefused(error.kind(), error.device(), error.message());
        throw;
    } catch (const EPortManagerError& error) {
        log_.Add(TLinkLogEntry::Kind::Failure, QStringLiteral("cannot open: ") + error.message());
        Q_EMIT OpenRefused(TOpenFailure::Other, {}, error.message());
        throw;
    }
    if (!wasOpen && port_->IsOpen()) {
        log_.Add(TLinkLogEntry::Kind::State, QStringLiteral("opened ") + port_->Device());
        Q_EMIT PortOpened(port_->Device());
    }
}

void TPortManagerEngine::SetBusy(bool busy) {
    busy_ = busy;
    panel_->SetBusy(busy);
}

void TPortManagerEngine::SetErrorText(const QString& text) {
    errorText_ = text;
    panel_->ShowError(text);
}

void TPortManagerEngine::ShowCounter(TArrow which, quint16 value) {
    const QString text = value == 1 ? CounterOne : QLatin1Char('#') + QString::number(value);
    if (which == TArrow::Transmit)
        panel_->ShowTransmitCounter(text);
    else
        panel_->ShowReceiveCounter(text);
}

void TPortManagerEngine::SetCommand(const QString& value) {
    if (busy_)
        return;
    StartTransaction(value, 0);
}

void TPortManagerEngine::SendTestCommand(const QString& text) {
    if (!port_->IsOpen())
        SetPortOpen(true);
    if (busy_)
        return;
    panel_->SetArrowColour(TArrow::Transmit, PanelColours::Grey);
    panel_->SetArrowColour(TArrow::Receive, PanelColours::Grey);
    StartTransaction(text, 1);
}

void TPortManagerEngine::StartTransaction(const QString& command, quint16 firstAttempt) {
    SetBusy(true);
    transmitAttempt_ = firstAttempt;
    receiveAttempt_ = 1;
    ShowCounter(TArrow::Transmit, 1);
    ShowCounter(TArrow::Receive, 1);
    SetErrorText({});
    command_ = command;
    try {
        TransmitStep();
    } catch (...) {
        // The step could not open the port, or the port refused the frame in
        // a way no retry covers. No timer would ever end this transaction, so
        // it ends here and the writer hears why.
        if (!transmitTimer_.isActive() && !receiveTimer_.isActive())
            SetBusy(false);
        throw;
    }
    // Not even handed over for lack of room, and nothing scheduled to try
    // again: end as a final transmit failure rather than stay busy for good.
    if (busy_ && !transmitTimer_.isActive() && !receiveTimer_.isActive()) {
        SetErrorText(QString::fromLatin1(failureLook(TTransmitFailure::BufferTooSmall).text));
        FinalTransmitFailure();
    }
}

void TPortManagerEngine::TransmitStep() {
    if (!port_->IsOpen())
        SetPortOpen(true);

    const QString frame = command_ + transmitEndSequence_;
    if (port_->OutBuffFree() < frame.size())
        return;

    panel_->ShowCommand(command_);
    panel_->ShowReply({});
    SetErrorText({});
    reply_.clear();
    panel_->RefreshConnectionPicture();

    if (useDSR_) {
        if (!port_->DSR()) {
            TransmitFailure(TTransmitFailure::DsrDown);
            return;
        }
        transmitAttempt_ = 0;
        ShowCounter(TArrow::Transmit, 1);
    }

    // What arrived before this command cannot be its reply.
    receiveBuffer_.truncate(0);
    endSequencesReceived_ = 0;
    overflowed_ = false;
    port_->DiscardInput();
    transmitTimer_.stop();
    transmitAttempt_ = 0;
    ShowCounter(TArrow::Transmit, 1);
    platform::enableTimer(receiveTimer_);
    panel_->SetArrowColour(TArrow::Transmit, PanelColours::Lime);

    try {
        port_->PutString(frame.toLatin1());
        log_.Add(TLinkLogEntry::Kind::Sent, command_);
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
    log_.Add(TLinkLogEntry::Kind::Failure, QLatin1String(failureLook(kind).text));
    platform::enableTimer(transmitTimer_);
    if (transmitAttempt_ >= maxTransmitAttempts_) {
        FinalTransmitFailure();
        return;
    }
    const TFailureLook look = failureLook(kind);
    panel_->SetArrowColour(TArrow::Transmit, look.colour);
    SetErrorText(QString::fromLatin1(look.text));
    ++transmitAttempt_;
    ShowCounter(TArrow::Transmit, transmitAttempt_);
}

void TPortManagerEngine::FinalTransmitFailure() {
    transmitTimer_.stop();
    panel_->SetArrowColour(TArrow::Transmit, PanelColours::Red);
    panel_->SetArrowColour(TArrow::Receive, PanelColours::Red);
    failText_ = errorText_;
    reply_.clear();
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
    log_.Add(TLinkLogEntry::Kind::Failure,
             QStringLiteral("no reply within %1 ms to %2").arg(rTimeout_).arg(command_));
    if (receiveAttempt_ < maxReceiveAttempts_) {
        panel_->SetArrowColour(TArrow::Receive, PanelColours::Yellow);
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
        ++receiveAttempt_;
        ShowCounter(TArrow::Receive, receiveAttempt_);
        if (!error.isEmpty())
            Q_EMIT UnhandledError(error);
        return;
    }
    receiveTimer_.stop();
    panel_->SetArrowColour(TArrow::Receive, PanelColours::Red);
    failText_ = errorText_;
    Q_EMIT OnFail();
    SetBusy(false);
}

void TPortManagerEngine::CharactersAvailable(qint64 count) {
    // One character at a time from the port, because an OnSuccess handler may
    // start a new transaction in the middle of a batch, and that discards what
    // is still waiting.
    for (qint64 i = 0; i < count; ++i) {
        char byte = 0;
        if (!port_->GetChar(byte))
            continue;
        receiveBuffer_.append(fromByte(byte));
        // One new character can end at most one new occurrence, and only at
        // the end of the buffer: this keeps the count equal to counting the
        // whole buffer (overlapping occurrences included).
        if (!receiveEndSequence_.isEmpty() && receiveBuffer_.endsWith(receiveEndSequence_))
            ++endSequencesReceived_;
        if (endSequencesReceived_ == numberOfReceiveEndSequences_) {
            if (oneReplyPerCommand_ && !ExchangeInFlight())
                UnrequestedLine(overflowed_);
            else if (overflowed_)
                ReplyOverflowed();
            else
                ReplyComplete();
        } else if (receiveBuffer_.size() >= MaxReceiveBuffer || overflowed_) {
            // Too long to be a reply. Keep only what could still be the start
            // of an end sequence, and go on counting them to find its end.
            overflowed_ = true;
            const qsizetype keep = qMax<qsizetype>(receiveEndSequence_.size() - 1, 0);
            if (receiveBuffer_.size() > keep)
                receiveBuffer_.remove(0, receiveBuffer_.size() - keep);
        }
    }
}

void TPortManagerEngine::ReplyComplete() {
    panel_->SetArrowColour(TArrow::Receive, PanelColours::Lime);
    panel_->RefreshConnectionPicture();
    reply_ = RemoveOccurrences(receiveEndSequence_, receiveBuffer_);
    log_.Add(TLinkLogEntry::Kind::Reply, reply_);
    panel_->ShowReply(reply_);
    receiveTimer_.stop();
    receiveBuffer_.truncate(0);
    endSequencesReceived_ = 0;
    SetBusy(false);
    SetErrorText({});
    Q_EMIT OnSuccess();
}

bool TPortManagerEngine::ExchangeInFlight() const {
    // Busy alone is not enough: a command that could not be handed over yet
    // has nothing to be answered.
    return busy_ && receiveTimer_.isActive();
}

void TPortManagerEngine::UnrequestedLine(bool overflowed) {
    // Nobody asked for it: never a reply, never a failure of the exchange
    // that may start next. Only the log hears of it.
    const QString line = RemoveOccurrences(receiveEndSequence_, receiveBuffer_);
    receiveBuffer_.truncate(0);
    endSequencesReceived_ = 0;
    overflowed_ = false;
    log_.Add(TLinkLogEntry::Kind::Unrequested,
             overflowed ? QStringLiteral("a line longer than %1 characters").arg(MaxReceiveBuffer)
                        : line);
}

void TPortManagerEngine::ReplyOverflowed() {
    // Only a part of the reply is left: a failed exchange, never a success.
    receiveTimer_.stop();
    receiveBuffer_.truncate(0);
    endSequencesReceived_ = 0;
    overflowed_ = false;
    panel_->SetArrowColour(TArrow::Receive, PanelColours::Red);
    panel_->ShowReply({});
    reply_.clear();
    SetErrorText(OverflowText);
    log_.Add(TLinkLogEntry::Kind::Failure, QStringLiteral("%1: reply longer than %2 characters")
                                               .arg(OverflowText)
                                               .arg(MaxReceiveBuffer));
    failText_ = errorText_;
    SetBusy(false);
    Q_EMIT OnFail();
}
