/*
 * Keeps the stage's mode flags and the single command waiting to be sent, and turns each reply
 * into an outcome. Mode setters copy the mode, change one flag and emit ModeChanged only when
 * something differs. Command methods replace pending_; SendOnce marks the command as one-shot, so
 * it falls back to the position poll once acknowledged or withdrawn. Reply first checks that the
 * reply answers the command, then decodes a live reading and applies the acknowledgement to
 * pending_.
 */
#include "microstage/session/TStageSession.h"

#include "microstage/link/ReplyCheck.h"
#include "microstage/stage/LiveReading.h"
#include "microstage/stage/StageProtocol.h"

TStageSession::TStageSession(QObject* parent)
    : QObject(parent)
    , pending_(StageCommands::PositionPoll) {}

void TStageSession::SetMode(const TStageMode& mode) {
    if (mode_ == mode)
        return;
    mode_ = mode;
    Q_EMIT ModeChanged(mode_);
}

// The pointer to member lets every flag setter share one copy, change and emit path.
void TStageSession::SetFlag(bool TStageMode::*flag, bool down) {
    TStageMode mode = mode_;
    mode.*flag = down;
    SetMode(mode);
}

void TStageSession::SetOnLine(bool down) {
    SetFlag(&TStageMode::onLine, down);
}

void TStageSession::SetMeasure(bool down) {
    SetFlag(&TStageMode::measure, down);
}

void TStageSession::SetAxisLock(MotionCommands::Axis axis, bool down) {
    // Any axis other than X or Y locks Z.
    SetFlag(axis == MotionCommands::Axis::X   ? &TStageMode::lockX
            : axis == MotionCommands::Axis::Y ? &TStageMode::lockY
                                              : &TStageMode::lockZ,
            down);
}

void TStageSession::SetCalibrated(bool calibrated) {
    SetFlag(&TStageMode::calibrated, calibrated);
}

void TStageSession::SetCoarse(bool coarse) {
    SetFlag(&TStageMode::coarse, coarse);
}

void TStageSession::Zero() {
    pending_ = StageCommands::Zero;
    // Cleared so that this command is not dropped back to the poll as a one-shot would be.
    once_ = false;
}

void TStageSession::JoystickClicked() {
    pending_ = MotionCommands::JoystickCommand(mode_.coarse);
    once_ = false;
}

void TStageSession::AxisClicked(MotionCommands::Axis axis) {
    MotionCommands::AxisButtonClicked(pending_, axis, mode_.lockX, mode_.lockY, mode_.lockZ);
    once_ = false;
}

bool TStageSession::GoTo(QStringView x, QStringView y, QStringView z) {
    auto command = MotionCommands::GoToCommand(x, y, z);
    if (!command)
        return false;
    pending_ = *command;
    once_ = false;
    return true;
}

void TStageSession::SendOnce(const QString& command) {
    pending_ = command;
    once_ = true;
}

void TStageSession::WithdrawOnce() {
    // Only a one-shot command is withdrawn; a command set by a click stays pending.
    if (once_)
        pending_ = StageCommands::PositionPoll;
    once_ = false;
}

TReplyOutcome TStageSession::Reply(QStringView command, QStringView reply,
                                   const CalibrationParameters& calibration) {
    if (!ReplyAnswers(command, reply)) {
        Q_EMIT ReplyNotUnderstood(command.toString(), reply.toString());
        TReplyOutcome outcome;
        outcome.understood = false;
        return outcome;
    }
    Q_EMIT ReplyUnderstood();
    return Reply(reply, calibration);
}

TReplyOutcome TStageSession::Reply(QStringView reply, const CalibrationParameters& calibration) {
    TReplyOutcome outcome;
    if (const auto live =
            DecodeLiveReading(reply, mode_.DecodesPositions(), mode_.calibrated, calibration)) {
        // One reading per reply: shown, plotted and recorded alike.
        outcome.reading = live->reading;
        outcome.chimes = StatusPlaysChimes(live->status);
        outcome.measuredPoint = StatusIsMeasuredPoint(live->status);
    }
    // Kept to tell whether the acknowledgement changed the pending command.
    const QString before = pending_;
    outcome.beep = ApplyAcknowledgement(pending_, ReplyLetter(reply), mode_.measure, mode_.lockX,
                                        mode_.lockY, mode_.lockZ);
    // A one-shot the acknowledgement left unchanged goes back to the poll when the reply's letter
    // matches the command's second character.
    if (once_ && pending_ == before && ReplyLetter(reply) == before[1])
        pending_ = StageCommands::PositionPoll;
    // Once pending_ has changed, the one-shot state no longer applies to it.
    if (pending_ != before)
        once_ = false;
    return outcome;
}
