// The link's state on the main window: the status line along the bottom, the
// stale look of the readouts and live markers, polling that resumes by itself
// after a missed reply or a lost device, and the link log for service.

#include "microstage/TTavlinForm.h"

#include "PortManagerRS232/TPortManagerRS232.h"
#include "microstage/link/TLinkLogWindow.h"
#include "microstage/link/TLinkMonitor.h"
#include "microstage/link/TLinkStatusLine.h"
#include "microstage/measure/TMeasurement.h"
#include "microstage/measure/TStringGrid.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/views/TPlotViews.h"
#include "platform/Prompts.h"
#include "platform/Sounds.h"
#include "platform/Timers.h"

namespace {

const QColor StaleText(0x80, 0x80, 0x80);

const QString CoordinatesFullNotice =
    QStringLiteral("The coordinate table is full: measured points are not recorded. Save the "
                   "project and clear the tables to go on.");

} // namespace

void TTavlinForm::CreateLinkControls() {
    link_ = new TLinkMonitor(this);
    link_->SetPortNumber(USB->PortNumber());

    stLinkStatus = new TLinkStatusLine(this);
    stLinkStatus->setGeometry(0, LayoutHeight(), width(), TLinkStatusLine::Height);
    stLinkStatus->Show(link_->Text(), link_->Trouble());

    // Below "Off Line Calibration Test" in the maintenance column.
    btnLinkLog = new QPushButton(QStringLiteral("Link Log..."), gbCalibration);
    btnLinkLog->setGeometry(18, 560, 197, 30);
    btnLinkLog->setAutoDefault(false);
    connect(btnLinkLog, &QPushButton::clicked, this, &TTavlinForm::btnLinkLogClick);

    TPortManagerEngine& engine = USB->Engine();
    connect(&engine, &TPortManagerEngine::PortOpened, link_, &TLinkMonitor::Opened);
    connect(&engine, &TPortManagerEngine::OpenRefused, link_, &TLinkMonitor::OpenRefused);
    // The session judges each reply against the command sent.
    connect(&session_, &TStageSession::ReplyUnderstood, link_, &TLinkMonitor::ReplyHandled);
    connect(&session_, &TStageSession::ReplyNotUnderstood, this,
            [this](const QString& command, const QString& reply) {
                USB->Engine().Log().Add(TLinkLogEntry::Kind::NotUnderstood,
                                        QStringLiteral("to %1: %2").arg(command, reply));
                link_->ReplyNotUnderstood();
            });
    connect(USB, &TPortManagerRS232::OnFail, this, &TTavlinForm::USBFail);
    connect(USB, &TPortManagerRS232::OnLinkLost, this, &TTavlinForm::USBLinkLost);
    connect(link_, &TLinkMonitor::TextChanged, this,
            [this](const QString& text) { stLinkStatus->Show(text, link_->Trouble()); });
    connect(link_, &TLinkMonitor::StaleChanged, this, &TTavlinForm::ShowStale);
    // The full-table note goes as soon as the table has room again (cleared,
    // a row deleted, a file loaded), not only at the next recorded point.
    const TTextTable& coordinates = project_.Coordinates();
    connect(&coordinates, &QAbstractItemModel::dataChanged, this, [this, &coordinates] {
        if (coordinatesFullNoticed_ && coordinates.LastUsedRow() + 1 < coordinates.RowCount())
            NoteCoordinatesFull(false);
    });
    connect(link_, &TLinkMonitor::RetryWanted, this, &TTavlinForm::RetryLink);
}

int TTavlinForm::LayoutHeight() const {
    return height() - TLinkStatusLine::Height;
}

void TTavlinForm::USBFail() {
    if (ShuttingDown)
        return;
    link_->ExchangeFailed();
    // Polling goes on by itself: the next cycle sends the pending command
    // again. A device that has gone is waited for by the link's check instead.
    if (session_.Mode().onLine && !link_->WaitingForDevice())
        platform::enableTimer(*tCommsDelay);
}

void TTavlinForm::USBLinkLost(const QString& message) {
    if (ShuttingDown)
        return;
    link_->LinkLost(message);
    Sounds().play(QStringLiteral("Chimes.wav"));
}

void TTavlinForm::RetryLink() {
    if (ShuttingDown || !session_.Mode().onLine || USB->Busy() || tCommsDelay->isActive())
        return;
    try {
        USB->SetCommand(session_.PendingCommand());
    } catch (...) {
        // A refused open has reached the link through the component, which
        // keeps looking for the device; anything else is retried like a
        // missed reply.
        if (!link_->WaitingForDevice())
            platform::enableTimer(*tCommsDelay);
    }
}

void TTavlinForm::ShowStale(bool stale) {
    for (QLabel* readout : {stReadX, stReadY, stReadZ}) {
        QPalette palette = readout->palette();
        palette.setColor(QPalette::WindowText,
                         stale ? StaleText : this->palette().color(QPalette::WindowText));
        readout->setPalette(palette);
        QFont font = readout->font();
        font.setItalic(stale);
        readout->setFont(font);
        readout->setAccessibleDescription(stale ? QStringLiteral("old reading, not live")
                                                : QString());
    }
    plotViews_->SetLiveMarkersStale(stale);
}

void TTavlinForm::NoteCoordinatesFull(bool full) {
    if (full == coordinatesFullNoticed_)
        return;
    coordinatesFullNoticed_ = full;
    link_->SetNotice(full ? CoordinatesFullNotice : QString());
    // Once per filling, and never inside the reply handler: a modal box
    // there would hold the serial port's callback while replies pile up.
    if (full)
        QTimer::singleShot(
            0, this, [this] { Prompts().showMessage(TMeasurement::CoordinatesFullMessage()); });
}

void TTavlinForm::btnLinkLogClick() {
    if (!linkLogWindow_) {
        linkLogWindow_ = new TLinkLogWindow(USB->Engine().Log(), Prompts(), dataFolder_, this);
        linkLogWindow_->setObjectName(QStringLiteral("LinkLogWindow"));
    }
    linkLogWindow_->show();
    linkLogWindow_->raise();
    linkLogWindow_->activateWindow();
}
