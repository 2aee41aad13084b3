/*
 * Wires the component together: the engine owns the serial port, the panel is built on this widget
 * and handed to the engine, and the signals of the engine and the panel are re-emitted as the
 * component's own. Painting copies from the panel's surface image, and errors that have no
 * listener are written to the log.
 */
#include "PortManagerRS232/TPortManagerRS232.h"
#include "platform/Logging.h"

#include <QMetaMethod>
#include <QPaintEvent>
#include <QPainter>

TPortManagerRS232::TPortManagerRS232(QWidget* parent)
    : TPortManagerRS232(nullptr, parent) {}

TPortManagerRS232::TPortManagerRS232(std::unique_ptr<ISerialPort> port, QWidget* parent)
    : QWidget(parent)
    , engine_(std::move(port)) {
    resize(TPortManagerPanel::Width, TPortManagerPanel::Height);
    // The panel is built only after the resize, so that its child controls are laid out on a
    // widget of Width x Height.
    panel_ = std::make_unique<TPortManagerPanel>(*this, engine_);
    engine_.SetPanel(panel_.get());
    panel_->SetBusy(false);
    connect(panel_.get(), &TPortManagerPanel::SendFailed, this, &TPortManagerRS232::ReportError);
    connect(&engine_, &TPortManagerEngine::OnSuccess, this, &TPortManagerRS232::OnSuccess);
    connect(&engine_, &TPortManagerEngine::OnFail, this, &TPortManagerRS232::OnFail);
    connect(&engine_, &TPortManagerEngine::LinkLost, this, [this](const QString& message) {
        qCWarning(lcPortManager).noquote() << "Serial link lost:" << message;
        Q_EMIT OnLinkLost(message);
    });
    connect(&engine_, &TPortManagerEngine::UnhandledError, this, &TPortManagerRS232::ReportError);
}

TPortManagerRS232::~TPortManagerRS232() {
    // panel_ is declared after engine_, so it is destroyed first; clearing the engine's pointer
    // here means the engine never holds a destroyed panel while it is itself torn down.
    engine_.SetPanel(nullptr);
}

void TPortManagerRS232::paintEvent(QPaintEvent* event) {
    // A repaint of the whole control redraws the panel from its state; the
    // panel's own updates of an arrow or the picture only show the surface.
    if (event->rect().contains(rect()))
        panel_->Paint();
    // Only the damaged rectangle is copied, taken from the same place in the surface image.
    QPainter(this).drawImage(event->rect(), panel_->Surface(), event->rect());
}

void TPortManagerRS232::ReportError(const QString& message) {
    // Emitting OnError only when something is connected; otherwise a timer or Send button error
    // would vanish unseen, so it is logged with the component's name.
    if (isSignalConnected(QMetaMethod::fromSignal(&TPortManagerRS232::OnError)))
        Q_EMIT OnError(message);
    else
        qCWarning(lcPortManager).noquote() << objectName() << message;
}
