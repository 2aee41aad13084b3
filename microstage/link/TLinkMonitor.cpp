#include "microstage/link/TLinkMonitor.h"

#include "platform/ComPorts.h"
#include "platform/Logging.h"

#include <QDateTime>
#include <QFileInfo>
#include <cmath>

namespace {

bool devicePresent(int number) {
    const QString device = platform::comPortDevice(number);
    return !device.isEmpty() && QFileInfo::exists(device);
}

} // namespace

TLinkMonitor::TLinkMonitor(QObject* parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
    , m_present(devicePresent) {
    m_checkTimer.setInterval(DeviceCheckInterval);
    connect(&m_checkTimer, &QTimer::timeout, this, &TLinkMonitor::CheckDevice);
    UpdateText();
}

void TLinkMonitor::SetPortNumber(int number) {
    m_portNumber = number;
    UpdateText();
}

QString TLinkMonitor::WithAdvice(TOpenFailure kind, const QString& message) {
    switch (kind) {
    case TOpenFailure::PermissionDenied:
        return message + QStringLiteral(". Add your account to the dialout group (sudo usermod "
                                        "-aG dialout $USER) and log in again.");
    case TOpenFailure::InUse:
        return message + QStringLiteral(". Close the other program that uses the port.");
    case TOpenFailure::NoSuchDevice:
        return message + QStringLiteral(". Plug the controller in, or let scan find its port.");
    case TOpenFailure::NoPortSelected:
        return message + QStringLiteral(". Let scan find the controller's port.");
    case TOpenFailure::BadSettings:
    case TOpenFailure::Other:
        break;
    }
    return message + u'.';
}

void TLinkMonitor::OnLineChanged(bool down) {
    m_onLine = down;
    m_checkTimer.stop();
    m_replyCount = 0;
    SetState(down ? TState::Polling : TState::OffLine);
}

void TLinkMonitor::Opened(const QString& device) {
    m_device = device;
    if (m_onLine && m_state != TState::NoReply) {
        m_checkTimer.stop();
        SetState(TState::Polling);
    }
    UpdateText();
}

void TLinkMonitor::OpenRefused(TOpenFailure kind, const QString& device, const QString& message) {
    SetStale(true);
    if (!m_onLine)
        return;
    // A gone device that is still absent stays "gone"; anything else that
    // refuses says why.
    if (!(m_state == TState::DeviceGone && kind == TOpenFailure::NoSuchDevice)) {
        m_refused = message;
        m_refusedKind = kind;
        m_refusedDevice = device;
        SetState(TState::CannotOpen);
    }
    if (!m_checkTimer.isActive())
        m_checkTimer.start();
}

void TLinkMonitor::ReplyHandled() {
    SetStale(false);
    if (!m_onLine)
        return;
    m_checkTimer.stop();
    if (m_state != TState::Polling)
        SetState(TState::Polling);
    m_replyTimes[std::size_t(m_replyCount) % m_replyTimes.size()] = m_clock();
    ++m_replyCount;
    if (m_replyCount == 1 || RepliesPerSecond() != m_shownRate)
        UpdateText();
}

void TLinkMonitor::ReplyNotUnderstood() {
    SetStale(true);
    // Polling goes on as after any reply, so the device check has nothing to
    // wait for; the rate counts understood replies only.
    if (!m_onLine)
        return;
    m_checkTimer.stop();
    SetState(TState::NotUnderstood);
}

void TLinkMonitor::ExchangeFailed() {
    SetStale(true);
    if (m_onLine && (m_state == TState::Polling || m_state == TState::NotUnderstood))
        SetState(TState::NoReply);
}

void TLinkMonitor::LinkLost(const QString& message) {
    Q_UNUSED(message);
    SetStale(true);
    if (!m_onLine)
        return;
    SetState(TState::DeviceGone);
    m_checkTimer.start();
}

void TLinkMonitor::SetNotice(const QString& notice) {
    if (notice == m_notice)
        return;
    m_notice = notice;
    UpdateText();
}

void TLinkMonitor::SetState(TState state) {
    const bool wasTrouble = Trouble();
    if (state != m_state) {
        m_state = state;
        if (Trouble())
            m_since = m_clock();
        if (state == TState::Polling)
            m_replyCount = 0;
    }
    UpdateText();
    if (Trouble() && !wasTrouble)
        Q_EMIT TroubleStarted();
}

void TLinkMonitor::SetStale(bool stale) {
    if (stale == m_stale)
        return;
    m_stale = stale;
    Q_EMIT StaleChanged(stale);
}

void TLinkMonitor::CheckDevice() {
    if (!m_onLine || !WaitingForDevice()) {
        m_checkTimer.stop();
        return;
    }
    if (m_present(m_portNumber))
        Q_EMIT RetryWanted();
}

int TLinkMonitor::RepliesPerSecond() const {
    const int n = qMin(m_replyCount, int(m_replyTimes.size()));
    if (n < 2)
        return -1;
    const std::size_t size = m_replyTimes.size();
    const qint64 last = m_replyTimes[std::size_t(m_replyCount - 1) % size];
    const qint64 first = m_replyTimes[std::size_t(m_replyCount - n) % size];
    if (last <= first)
        return -1;
    return int(std::lround(double(n - 1) * 1000.0 / double(last - first)));
}

QString TLinkMonitor::PortText(const QString& device) const {
    const QString name = platform::comPortName(m_portNumber);
    if (device.isEmpty() || device == name)
        return name;
    return name + QStringLiteral(" (") + device + u')';
}

QString TLinkMonitor::SinceText() const {
    return QDateTime::fromMSecsSinceEpoch(m_since).time().toString(QStringLiteral("HH:mm:ss"));
}

void TLinkMonitor::UpdateText() {
    QString text;
    switch (m_state) {
    case TState::OffLine: {
        const QString device = platform::comPortDevice(m_portNumber);
        if (device.isEmpty() || !QFileInfo::exists(device))
            // A first start: no port set up yet, or one with nothing behind it.
            text = QStringLiteral("Off line: %1 names no serial device; no port set up yet? Run "
                                  "\"Find Tavlin Microscope\" (microstage-scan) to find the "
                                  "stage's port, then start again (README: \"Finding the "
                                  "port\"). Press \"On Line\" to poll the stage.")
                       .arg(PortText(device));
        else
            text = QStringLiteral("Off line: %1. Press \"On Line\" to poll the stage.")
                       .arg(PortText(device));
        break;
    }
    case TState::Polling:
        m_shownRate = RepliesPerSecond();
        if (m_replyCount == 0)
            text =
                QStringLiteral("On line: %1, waiting for the first reply.").arg(PortText(m_device));
        else if (m_shownRate < 0)
            text = QStringLiteral("On line: %1, polling.").arg(PortText(m_device));
        else if (m_shownRate == 0)
            text = QStringLiteral("On line: %1, polling, less than one reply per second.")
                       .arg(PortText(m_device));
        else
            text = QStringLiteral("On line: %1, polling, %2 replies per second.")
                       .arg(PortText(m_device))
                       .arg(m_shownRate);
        break;
    case TState::NoReply:
        text = QStringLiteral("No reply from %1 since %2, retrying: the position shown is old. "
                              "Check that the controller is switched on and connected.")
                   .arg(PortText(m_device), SinceText());
        break;
    case TState::DeviceGone:
        text = QStringLiteral("Device gone: %1 since %2, waiting for it to return: the position "
                              "shown is old. Polling resumes by itself once it is back.")
                   .arg(PortText(m_device), SinceText());
        break;
    case TState::NotUnderstood:
        text = QStringLiteral("replies not understood from %1 since %2: check the speed setting "
                              "and the cable; the position shown is old.")
                   .arg(PortText(m_device), SinceText());
        break;
    case TState::CannotOpen:
        text = QStringLiteral("Cannot open %1 Retrying every second.")
                   .arg(WithAdvice(m_refusedKind, m_refused));
        break;
    }
    if (!m_notice.isEmpty())
        text += u' ' + m_notice;
    if (text == m_text)
        return;
    m_text = text;
    qCInfo(lcLink).noquote() << m_text;
    Q_EMIT TextChanged(m_text);
}
