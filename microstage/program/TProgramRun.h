#pragma once
// Replaying a part program on the next part: one step after another, the
// stage sent to each point whose nominal is known, the operator told what to
// do and how far the live position is from the nominal, and the taught point
// numbers and feature references mapped to those the new part gets.
//
// The run never waits on anything: the window feeds it the live position,
// each measured point and the link's state, and it answers through the host.
// No motion command leaves while the position is stale or the link is down;
// the go-to of the current step is sent again once the position is live.

#include "microstage/program/Motion.h"
#include "microstage/program/ProgramFile.h"
#include "microstage/program/TProgramRecorder.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

namespace Program {

// What a run needs from the rest of the program.
class IRunHost : public IPartFrame {
public:
    // Puts a command (a go-to) into the pending-command register.
    virtual void SendCommand(const QString& command) = 0;
    // Takes back a command put there that has not been answered yet: the
    // position went stale, and nothing may move the stage until it is live.
    virtual void WithdrawCommand() {}
    virtual CalibrationParameters Calibration() const = 0;
    // Carries out a fit or construction whose references are already those
    // of this part: the new feature's reference, or an empty text with
    // `problem` set when it could not be done.
    virtual QString Fit(const Step& step, QString* problem) = 0;
    virtual QString Construct(const TConstruction& construction, QString* problem) = 0;
    // Carries out an alignment or characteristic of the taught part; its
    // owner knows which of the text's fields name points and features and
    // maps them through `mapping` (taught reference or point number to this
    // part's).
    virtual bool Apply(StepKind kind, const QString& text, const QHash<QString, QString>& mapping,
                       QString* problem) = 0;
};

struct RunSettings {
    TravelLimits limits;
    double settleTolerance = 0.002; // mm: the live position this still counts as arrived
    qint64 settleMs = 300;
    double reach = 1.5; // mm: the go-to carries whole millimetres
};

// The travel limits and, in the same section, when the stage counts as
// arrived: "Arrival tolerance" (mm, above 0 up to 1) and "Settle time" (ms,
// up to 10000). A value missing or out of range gives its default.
RunSettings ReadRunSettings(const QString& setupFile);

class TProgramRun : public QObject {
    Q_OBJECT
public:
    enum class State {
        Idle,        // not started, or stopped
        WaitingLink, // a go-to is due but the position is not live
        Travelling,  // a go-to is sent; waiting until the stage stands
        Measuring,   // waiting for the measured point of the current step
        Finished,
    };
    Q_ENUM(State)

    TProgramRun(PartProgram program, IRunHost& host, RunSettings settings,
                QObject* parent = nullptr);

    void Start();
    // Sends nothing further and ends the run where it is.
    void Stop();

    // Whether the live position is current (link up, reply fresh).
    void SetPositionLive(bool live);
    void LivePosition(const StagePoint& position, qint64 ms);
    // A measured point was recorded under `number`.
    void MeasuredPoint(int number);

    State CurrentState() const { return state_; }
    // The step being carried out (0-based), and how many there are.
    int StepIndex() const { return index_; }
    int StepCount() const { return int(program_.steps.size()); }
    // "Step 4 of 12: hole 1, first of four".
    QString StepText() const;
    // How far the live position is from the current point's nominal, in
    // part coordinates; nothing without a nominal or an alignment.
    std::optional<double> DistanceToNominal() const { return distance_; }
    // The taught reference or point number ("C2", "5") and what it became.
    const QHash<QString, QString>& Mapping() const { return mapping_; }

Q_SIGNALS:
    void StepChanged();
    void StateChanged(State state);
    void DistanceChanged();
    // Something went wrong; the run has stopped at its step.
    void Problem(const QString& message);
    void Finished();

private:
    void SetState(State state);
    // Carries out steps that need no point until a point step or the end.
    void Advance();
    void BeginPointStep();
    void SendGoTo();
    void Fail(QString message); // by value: it may be a member that Stop() clears
    QString MapPoints(const QString& points, QString* missing) const;

    PartProgram program_;
    IRunHost& host_;
    RunSettings settings_;
    State state_ = State::Idle;
    int index_ = 0;
    bool live_ = false;
    std::optional<GoTo> goTo_;
    StagePoint target_; // where the current go-to sends the stage (calibrated)
    std::optional<ArrivalWatch> arrival_;
    std::optional<double> distance_;
    QHash<QString, QString> mapping_;
};

} // namespace Program
