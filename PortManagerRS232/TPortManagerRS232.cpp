#include "PortManagerRS232/TPortManagerRS232.h"

#include <QMetaMethod>
#include <QtDebug>

TPortManagerRS232::TPortManagerRS232(QWidget* parent)
    : TPortManagerRS232(nullptr, parent) {}

TPortManagerRS232::TPortManagerRS232(std::unique_ptr<ISerialPort> port, QWidget* parent)
    : QWidget(parent)
    , m_engine(std::move(port)) {
    resize(220, 180);
    connect(&m_engine, &TPortManagerEngine::OnSuccess, this, &TPortManagerRS232::OnSuccess);
    connect(&m_engine, &TPortManagerEngine::OnFail, this, &TPortManagerRS232::OnFail);
    connect(&m_engine, &TPortManagerEngine::LinkLost, this, [this](const QString& message) {
        qWarning().noquote() << "Serial link lost:" << message;
        Q_EMIT OnLinkLost(message);
    });
    connect(&m_engine, &TPortManagerEngine::UnhandledError, this, &TPortManagerRS232::ReportError);
}

TPortManagerRS232::~TPortManagerRS232() = default;

void TPortManagerRS232::ReportError(const QString& message) {
    if (isSignalConnected(QMetaMethod::fromSignal(&TPortManagerRS232::OnError)))
        Q_EMIT OnError(message);
    else
        qWarning().noquote() << objectName() << message;
}
