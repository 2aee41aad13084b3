#include "PortManagerRS232/TPortManagerRS232.h"
#include "platform/Logging.h"

#include <QMetaMethod>
#include <QPaintEvent>
#include <QPainter>

TPortManagerRS232::TPortManagerRS232(QWidget* parent)
    : TPortManagerRS232(nullptr, parent) {}

TPortManagerRS232::TPortManagerRS232(std::unique_ptr<ISerialPort> port, QWidget* parent)
    : QWidget(parent)
    , m_engine(std::move(port)) {
    resize(TPortManagerPanel::Width, TPortManagerPanel::Height);
    m_panel = std::make_unique<TPortManagerPanel>(*this, m_engine);
    m_engine.SetPanel(m_panel.get());
    m_panel->SetBusy(false);
    connect(m_panel.get(), &TPortManagerPanel::SendFailed, this, &TPortManagerRS232::ReportError);
    connect(&m_engine, &TPortManagerEngine::OnSuccess, this, &TPortManagerRS232::OnSuccess);
    connect(&m_engine, &TPortManagerEngine::OnFail, this, &TPortManagerRS232::OnFail);
    connect(&m_engine, &TPortManagerEngine::LinkLost, this, [this](const QString& message) {
        qCWarning(lcPortManager).noquote() << "Serial link lost:" << message;
        Q_EMIT OnLinkLost(message);
    });
    connect(&m_engine, &TPortManagerEngine::UnhandledError, this, &TPortManagerRS232::ReportError);
}

TPortManagerRS232::~TPortManagerRS232() {
    m_engine.SetPanel(nullptr);
}

void TPortManagerRS232::paintEvent(QPaintEvent* event) {
    // A repaint of the whole control redraws the panel from its state; the
    // panel's own updates of an arrow or the picture only show the surface.
    if (event->rect().contains(rect()))
        m_panel->Paint();
    QPainter(this).drawImage(event->rect(), m_panel->Surface(), event->rect());
}

void TPortManagerRS232::ReportError(const QString& message) {
    if (isSignalConnected(QMetaMethod::fromSignal(&TPortManagerRS232::OnError)))
        Q_EMIT OnError(message);
    else
        qCWarning(lcPortManager).noquote() << objectName() << message;
}
