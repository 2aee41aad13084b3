#pragma once
// The stage session without widgets: the operating mode the operator has set,
// the pending-command register that the next poll cycle sends, and what each
// reply of the controller means in that mode (a live reading, a measured point
// to record, a sound, the register falling back to the position poll). The
// window's buttons set the mode and show it; the window carries out the
// outcome on its views, tables and sounds.

#include "microstage/stage/Calibration.h"
#include "microstage/stage/MotionCommands.h"
#include "microstage/stage/StageReading.h"

#include <QObject>
#include <QString>
#include <QStringView>
#include <optional>

// The mode as the operator set it: the buttons of the Mode group, the
// maintenance column's axis locks and reading kind, and the joystick speed.
struct TStageMode {
    bool onLine = false;
    bool measure = true; // "Measure Point" is down at start
    bool lockX = false;
    bool lockY = false;
    bool lockZ = false;
    bool calibrated = true;
    bool coarse = false; // "Fine" is down at start

    // Positions are decoded while measuring or while an axis is restricted.
    bool DecodesPositions() const { return measure || lockX || lockY || lockZ; }
    bool operator==(const TStageMode&) const = default;
};

// What one reply means, in the order the window carries it out.
struct TReplyOutcome {
    // The reply answers the command sent; anything else (noise, a wrong speed,
    // a line of another command) means nothing below and keeps the link stale.
    bool understood = true;
    // The live reading: shown in the readouts and as the marker.
    std::optional<StageReading> reading;
    // "chimes.wav" for the reading's status.
    bool chimes = false;
    // The reading is a measured point: plotted and recorded.
    bool measuredPoint = false;
    // The system beep for an acknowledged command.
    bool beep = false;
};

class TStageSession : public QObject {
    Q_OBJECT
public:
    explicit TStageSession(QObject* parent = nullptr);

    const TStageMode& Mode() const { return mode_; }
    void SetMode(const TStageMode& mode);
    void SetOnLine(bool down);
    void SetMeasure(bool down);
    void SetAxisLock(MotionCommands::Axis axis, bool down);
    void SetCalibrated(bool calibrated);
    void SetCoarse(bool coarse);

    // The command the next poll cycle sends.
    const QString& PendingCommand() const { return pending_; }
    void SetPendingCommand(const QString& command) {
        pending_ = command;
        once_ = false;
    }
    // The register itself, for the code that still writes it in place.
    QString& PendingCommandRecord() { return pending_; }

    // The operator's commands; each only fills the register.
    void Zero();
    // After a click on "Coarse" or "Fine" (the mode already holds the speed).
    void JoystickClicked();
    // After a click on an axis button (the mode already holds the locks).
    void AxisClicked(MotionCommands::Axis axis);
    // The go-to command for three target texts; false, with the register
    // unchanged, when one of them is not a number.
    bool GoTo(QStringView x, QStringView y, QStringView z);
    // A command of a part program (a go-to): sent once, and the position poll
    // comes back with its answer whatever the mode, so a run can send the
    // stage on while "Measure Point" stays down and the readouts stay live.
    void SendOnce(const QString& command);
    // Takes a SendOnce command not yet answered back out of the register.
    void WithdrawOnce();

    // The reply of the controller (carriage return removed) to `command`, the
    // command that was sent, read with the calibration in force. A reply that
    // does not answer it is told by ReplyNotUnderstood() and means nothing;
    // an answer is told by ReplyUnderstood() and read as below.
    TReplyOutcome Reply(QStringView command, QStringView reply,
                        const CalibrationParameters& calibration);
    // What an answer means in the mode: applies the acknowledgement to the
    // register.
    TReplyOutcome Reply(QStringView reply, const CalibrationParameters& calibration);

Q_SIGNALS:
    // The mode changed; the buttons follow it.
    void ModeChanged(const TStageMode& mode);
    // A reply answered the command sent: the link is live.
    void ReplyUnderstood();
    // A reply did not: logged and counted, the position shown is old.
    void ReplyNotUnderstood(const QString& command, const QString& reply);

private:
    void SetFlag(bool TStageMode::*flag, bool down);

    TStageMode mode_;
    QString pending_;
    bool once_ = false; // pending_ is a SendOnce command not yet answered
};
