// The stage link of the main window: setup file and calibration, polling loop,
// motion commands.

#include "microstage/TTavlinForm.h"

#include "GlobalProcedures/NumberText.h"
#include "PortManagerRS232/TPortManagerRS232.h"
#include "microstage/desktop/WindowLook.h"
#include "microstage/link/TLinkMonitor.h"
#include "microstage/measure/TMeasurement.h"
#include "microstage/stage/CalibrationFields.h"
#include "microstage/stage/MotionCommands.h"
#include "microstage/stage/SetupFile.h"
#include "microstage/stage/StageProtocol.h"
#include "platform/Prompts.h"
#include "platform/SetupDirectory.h"
#include "platform/Sounds.h"
#include "platform/Timers.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <vector>

namespace {

const QColor Green(0x00, 0x80, 0x00);
const QColor Red(0xFF, 0x00, 0x00);
const QColor Navy(0x00, 0x00, 0x80);

QString errorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

} // namespace

// ---- setup file and calibration ----

void TTavlinForm::ReadSetupFile() {
    const SetupFile::TValues values = SetupFile::Read(platform::setupFilePath());
    SetupPortNumber = values.PortNumber;
    project_.SetCalibration(values.Parameters);
    if (!values.Problem.isEmpty())
        Prompts().showMessage(
            QStringLiteral("The setup file %1 was not read: %2 The defaults are in force: COM%3 "
                           "and the calibration parameters 1, 1, 1, 0, 0, 0.")
                .arg(QDir::toNativeSeparators(platform::setupFilePath()), values.Problem)
                .arg(SetupFile::DefaultPortNumber));
}

std::array<QLineEdit*, 6> TTavlinForm::ParameterEdits() const {
    return {editalphax, editalphay, editalphaz, editthetax, editthetay, editthetaz};
}

std::array<QPushButton*, 6> TTavlinForm::ParameterSaveButtons() const {
    return {btnSaveAlphaX, btnSaveAlphaY, btnSaveAlphaZ,
            btnSaveThetaX, btnSaveThetaY, btnSaveThetaZ};
}

void TTavlinForm::ShowCalibrationParameters() {
    const CalibrationFields::TTexts texts = CalibrationFields::Show(project_.Calibration());
    const auto edits = ParameterEdits();
    for (std::size_t i = 0; i < edits.size(); ++i)
        edits[i]->setText(texts[i]);
}

void TTavlinForm::DisableParameterSaveButtons() {
    for (QPushButton* button : ParameterSaveButtons())
        button->setEnabled(false);
}

bool TTavlinForm::ParseParameterFields() {
    CalibrationFields::TTexts texts;
    const auto edits = ParameterEdits();
    for (std::size_t i = 0; i < edits.size(); ++i)
        texts[i] = edits[i]->text();
    const bool parsed = CalibrationFields::Parse(texts, project_.CalibrationRecord());
    project_.CalibrationEdited();
    return parsed;
}

void TTavlinForm::btnApplyCalibrationParametersClick() {
    const bool parsed = ParseParameterFields();
    NoteAppliedCalibration(parsed);
    if (parsed)
        return;
    project_.SetCalibration(CalibrationFields::BadDataFallback);
    Prompts().showMessage(QStringLiteral("bad data"));
}

void TTavlinForm::btnSaveAlphaXClick(QPushButton* sender) {
    if (!ParseParameterFields()) {
        Prompts().showMessage(QStringLiteral("bad data"));
        return;
    }
    try {
        SetupFile::WriteParameter(platform::setupFilePath(), sender->property("Tag").toInt(),
                                  project_.Calibration());
    } catch (const std::exception& error) {
        Prompts().showError(errorText(error));
        return;
    }
    sender->setEnabled(false);
}

void TTavlinForm::editalphaxChange() {
    btnSaveAlphaX->setEnabled(true);
}
void TTavlinForm::editalphayChange() {
    btnSaveAlphaY->setEnabled(true);
}
void TTavlinForm::editalphazChange() {
    btnSaveAlphaZ->setEnabled(true);
}
void TTavlinForm::editthetaxChange() {
    btnSaveThetaX->setEnabled(true);
}
void TTavlinForm::editthetayChange() {
    btnSaveThetaY->setEnabled(true);
}
void TTavlinForm::editthetazChange() {
    btnSaveThetaZ->setEnabled(true);
}

// ---- polling loop ----

void TTavlinForm::sbOnLineClick() {
    link_->SetPortNumber(USB->PortNumber());
    link_->OnLineChanged(session_.Mode().onLine);
    try {
        if (session_.Mode().onLine) {
            USB->SetPortOpen(true);
            // The first exchange after going on line is always a poll; a
            // pending command follows at the next cycle.
            USB->SetCommand(StageCommands::PositionPoll);
        } else {
            USB->SetPortOpen(false);
        }
    } catch (const EOpenError& error) {
        // Says what to do, e.g. for a user outside the dialout group.
        Prompts().showError(TLinkMonitor::WithAdvice(error.kind(), error.message()));
    } catch (const std::exception& error) {
        Prompts().showError(errorText(error));
    }
}

void TTavlinForm::tCommsDelayTimer() {
    tCommsDelay->stop();
    // While the device is gone or refused, the link's check tries it again.
    if (link_->WaitingForDevice())
        return;
    try {
        USB->SetCommand(session_.PendingCommand());
    } catch (...) {
        // Nothing is in flight now; the operator hears it. A port that cannot
        // be opened is looked for again by the link about once a second.
        Sounds().play(QStringLiteral("Chimes.wav"));
        if (session_.Mode().onLine && !link_->WaitingForDevice())
            platform::enableTimer(*tCommsDelay);
    }
}

void TTavlinForm::SetLogoColour(const QColor& colour) {
    if (pnLogo->palette().color(QPalette::Window) == colour)
        return;
    QPalette palette = pnLogo->palette();
    palette.setColor(QPalette::Window, colour);
    pnLogo->setPalette(palette);
}

void TTavlinForm::ShowReadouts(const StageReading& reading) {
    stReadX->setText(NumberText::formatFixed3(reading.X, decimalSeparator_));
    stReadY->setText(NumberText::formatFixed3(reading.Y, decimalSeparator_));
    stReadZ->setText(NumberText::formatFixed3(reading.Z, decimalSeparator_));
    ShowPartReadout(reading);
}

void TTavlinForm::BlinkOnLine() {
    const bool navy = sbOnLine->palette().color(QPalette::Active, QPalette::ButtonText) == Navy;
    WindowLook::SetTextColour(sbOnLine, QPalette::ButtonText, navy ? Red : Navy);
}

void TTavlinForm::USBSuccess() {
    // A reply that arrives after a confirmed close changes nothing.
    if (ShuttingDown)
        return;
    SetLogoColour(session_.Mode().calibrated ? Green : Red);
    // What the reply means in the session's mode; the window carries it out.
    // Noise is no reading and no acknowledgement; polling goes on.
    const TReplyOutcome outcome =
        session_.Reply(USB->Command(), USB->Reply(), project_.Calibration());
    if (outcome.reading) {
        const StageReading& r = *outcome.reading;
        PlotLiveMarker(r.X, r.Y, r.Z);
        ShowReadouts(r);
        if (outcome.chimes)
            Sounds().play(QStringLiteral("chimes.wav"));
        std::optional<int> recorded;
        if (outcome.measuredPoint) {
            if (!ProjectNamePresent())
                project_.SetName(MakeTimestampName());
            PlotMeasuredPoint(r.X, r.Y, r.Z);
            // A full table is told after this handler has returned.
            const bool stored =
                measure_->TryRecordPoint(project_.PointCounterRecord(), r.X, r.Y, r.Z);
            NoteCoordinatesFull(!stored);
            if (stored)
                recorded = project_.PointCounter();
        }
        ProgramReading(r, recorded);
    }

    if (outcome.beep)
        Sounds().beep();

    if (outcome.understood)
        BlinkOnLine();
    if (session_.Mode().onLine)
        platform::enableTimer(*tCommsDelay);
}

// ---- motion commands ----

void TTavlinForm::btnZeroClick() {
    session_.Zero();
    Sounds().play(QStringLiteral("hello.wav"));
}

void TTavlinForm::sbCoarseClick() {
    session_.JoystickClicked();
}

void TTavlinForm::AxisButtonClick(int axis) {
    session_.AxisClicked(MotionCommands::Axis(axis));
}

void TTavlinForm::sbLockXClick() {
    AxisButtonClick(int(MotionCommands::Axis::X));
}
void TTavlinForm::sbLockYClick() {
    AxisButtonClick(int(MotionCommands::Axis::Y));
}
void TTavlinForm::sbLockZClick() {
    AxisButtonClick(int(MotionCommands::Axis::Z));
}

void TTavlinForm::sbMeasureClick() {
    btnGoToPosition->setEnabled(!session_.Mode().measure);
}

void TTavlinForm::btnGoToPositionClick() {
    // A target that is not a number leaves the register as it is, silently.
    session_.GoTo(stGoToX->text(), stGoToY->text(), stGoToZ->text());
}

// ---- wiring ----

// Each mode button sets the session's state and shows it: the state follows
// every change of the button (the operator's click, its group releasing it, a
// program setting it), and the button follows every change of the state.
void TTavlinForm::ConnectModeButtons() {
    struct TModeButton {
        QToolButton* button;
        bool TStageMode::*state;
    };
    const std::vector<TModeButton> buttons = {
        {sbOnLine, &TStageMode::onLine}, {sbMeasure, &TStageMode::measure},
        {sbLockX, &TStageMode::lockX},   {sbLockY, &TStageMode::lockY},
        {sbLockZ, &TStageMode::lockZ},   {sbCalibrated, &TStageMode::calibrated},
        {sbCoarse, &TStageMode::coarse},
    };
    // The whole mode is read from the buttons at each change: a group that
    // releases one button while putting another down is then never half
    // seen. While the buttons show a mode the session was given, their own
    // changes wait until all are set; what their groups released is then
    // read back once.
    const auto showing = std::make_shared<bool>(false);
    const auto takeButtons = [this, buttons, showing] {
        if (*showing)
            return;
        TStageMode mode = session_.Mode();
        for (const TModeButton& b : buttons)
            mode.*b.state = b.button->isChecked();
        session_.SetMode(mode);
    };
    takeButtons();
    for (const TModeButton& b : buttons)
        connect(b.button, &QToolButton::toggled, &session_, takeButtons);
    connect(&session_, &TStageSession::ModeChanged, this,
            [buttons, showing, takeButtons](const TStageMode& mode) {
                if (*showing)
                    return;
                *showing = true;
                for (const TModeButton& b : buttons)
                    if (b.button->isChecked() != mode.*b.state)
                        b.button->setChecked(mode.*b.state);
                *showing = false;
                takeButtons();
            });
}

void TTavlinForm::ConnectStageHandlers() {
    const auto edits = ParameterEdits();
    void (TTavlinForm::*const changeHandlers[])() = {
        &TTavlinForm::editalphaxChange, &TTavlinForm::editalphayChange,
        &TTavlinForm::editalphazChange, &TTavlinForm::editthetaxChange,
        &TTavlinForm::editthetayChange, &TTavlinForm::editthetazChange};
    for (std::size_t i = 0; i < edits.size(); ++i)
        connect(edits[i], &QLineEdit::textChanged, this, changeHandlers[i]);
    for (QPushButton* button : ParameterSaveButtons())
        connect(button, &QPushButton::clicked, this,
                [this, button] { btnSaveAlphaXClick(button); });
    connect(btnApplyCalibrationParameters, &QPushButton::clicked, this,
            &TTavlinForm::btnApplyCalibrationParametersClick);

    ConnectModeButtons();
    connect(sbOnLine, &QToolButton::clicked, this, &TTavlinForm::sbOnLineClick);
    connect(tCommsDelay, &QTimer::timeout, this, &TTavlinForm::tCommsDelayTimer);
    connect(USB, &TPortManagerRS232::OnSuccess, this, &TTavlinForm::USBSuccess);

    connect(btnZero, &QPushButton::clicked, this, &TTavlinForm::btnZeroClick);
    connect(sbCoarse, &QToolButton::clicked, this, &TTavlinForm::sbCoarseClick);
    connect(sbFine, &QToolButton::clicked, this, &TTavlinForm::sbCoarseClick);
    connect(sbLockX, &QToolButton::clicked, this, &TTavlinForm::sbLockXClick);
    connect(sbLockY, &QToolButton::clicked, this, &TTavlinForm::sbLockYClick);
    connect(sbLockZ, &QToolButton::clicked, this, &TTavlinForm::sbLockZClick);
    connect(sbMeasure, &QToolButton::clicked, this, &TTavlinForm::sbMeasureClick);
    connect(btnGoToPosition, &QPushButton::clicked, this, &TTavlinForm::btnGoToPositionClick);
}
