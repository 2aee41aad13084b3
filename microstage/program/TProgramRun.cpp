/*
 * A replay runs as a state machine fed from outside. Start resets and calls Advance, which carries
 * out fit, construction, alignment and characteristic steps through the host until it reaches a
 * point step. BeginPointStep then plans a go-to or leaves the operator to the joystick. SendGoTo
 * sends only while live_, else waits in WaitingLink, and SetPositionLive withdraws or resends.
 * LivePosition updates the distance and feeds the arrival watch, which moves Travelling to
 * Measuring. MeasuredPoint maps the point and resumes Advance. mapping_ holds the taught point
 * numbers and references with this part's, and later steps are rewritten through it.
 */
#include "microstage/program/TProgramRun.h"

#include "microstage/features/FeatureTable.h"
#include "platform/IniFile.h"

#include <cmath>

namespace Program {

RunSettings ReadRunSettings(const QString& setupFile) {
    RunSettings settings;
    settings.limits = ReadTravelLimits(setupFile);
    const platform::TIniFile file(setupFile);
    // The current setting is the default, so a missing key keeps it.
    const double tolerance = file.ReadFloat(TravelSection, QStringLiteral("Arrival tolerance"),
                                            settings.settleTolerance);
    // Out of range keeps the default: a tolerance of 0 or 1.5 leaves 0.002.
    if (tolerance > 0 && tolerance <= 1)
        settings.settleTolerance = tolerance;
    const double settle =
        file.ReadFloat(TravelSection, QStringLiteral("Settle time"), double(settings.settleMs));
    // A settle time of 12000 keeps 300; the cast drops a fraction, so 250.7 gives 250.
    if (settle >= 0 && settle <= 10000)
        settings.settleMs = qint64(settle);
    return settings;
}

TProgramRun::TProgramRun(PartProgram program, IRunHost& host, RunSettings settings, QObject* parent)
    : QObject(parent)
    , program_(std::move(program))
    , host_(host)
    , settings_(settings) {}

QString TProgramRun::StepText() const {
    // index_ reaches StepCount only once Advance has run out of steps, e.g. "Finished: 12 steps".
    if (index_ >= StepCount())
        return QStringLiteral("Finished: %1 steps").arg(StepCount());
    const Step& step = program_.steps[std::size_t(index_)];
    // Counted from 1 for the operator: index_ 3 of 12 reads "Step 4 of 12".
    QString text = QStringLiteral("Step %1 of %2").arg(index_ + 1).arg(StepCount());
    if (!step.instruction.isEmpty())
        text += QStringLiteral(": ") + step.instruction;
    else if (step.kind == StepKind::Point)
        text += QStringLiteral(": measure point %1").arg(step.point);
    return text;
}

void TProgramRun::SetState(State state) {
    // Only a real change is signalled, so the many SetState(Measuring) calls repaint nothing when
    // the state stays the same.
    if (state_ == state)
        return;
    state_ = state;
    Q_EMIT StateChanged(state);
}

void TProgramRun::Start() {
    // Starts at the first step with no mapping and no distance, so nothing from an earlier start
    // is reused.
    index_ = 0;
    mapping_.clear();
    distance_.reset();
    SetState(State::Measuring);
    Advance();
}

void TProgramRun::Stop() {
    // With the planned go-to and arrival watch dropped and the state Idle, LivePosition,
    // MeasuredPoint and SetPositionLive have nothing left to act on.
    goTo_.reset();
    arrival_.reset();
    SetState(State::Idle);
}

void TProgramRun::Fail(QString message) {
    // Stop comes first, so a slot on Problem already sees the run Idle.
    Stop();
    Q_EMIT Problem(message);
}

QString TProgramRun::MapPoints(const QString& points, QString* missing) const {
    // A list that does not parse maps to an empty text with nothing missing.
    const auto numbers = ParsePointList(points);
    QStringList mapped;
    for (const int n : numbers.value_or(QList<int>{})) {
        const auto it = mapping_.constFind(QString::number(n));
        // The first number with no mapping ends the mapping: "1 2 7" with 7 not measured sets
        // missing to "7" and returns empty.
        if (it == mapping_.cend()) {
            *missing = QString::number(n);
            return {};
        }
        mapped.append(*it);
    }
    // Taught "1 2 3" measured as 14, 15, 16 gives "14 15 16".
    return mapped.join(QLatin1Char(' '));
}

void TProgramRun::Advance() {
    // Non-point steps run back to back in one call; a point step returns with index_ still on it.
    while (index_ < StepCount()) {
        const Step& step = program_.steps[std::size_t(index_)];
        // Signalled for every step, also those done at once, so the step label follows.
        Q_EMIT StepChanged();
        QString problem;
        switch (step.kind) {
        case StepKind::Point:
            BeginPointStep();
            return;
        case StepKind::Fit: {
            QString missing;
            // A copy: the program keeps the taught numbers, and the next part maps them again.
            Step mapped = step;
            mapped.points = MapPoints(step.points, &missing);
            if (!missing.isEmpty())
                return Fail(QStringLiteral("%1: point %2 has not been measured on this part.")
                                .arg(StepText(), missing));
            const QString feature = host_.Fit(mapped, &problem);
            if (feature.isEmpty())
                return Fail(QStringLiteral("%1: %2").arg(StepText(), problem));
            // Later constructions, alignments and characteristics name the taught reference and
            // get this part's one through this entry.
            mapping_.insert(step.feature, feature);
            break;
        }
        case StepKind::Construct: {
            TConstruction mapped = step.construction;
            // A source with no mapping stays as taught, e.g. a feature that was there before
            // teaching began.
            for (QString& source : mapped.sources)
                source = mapping_.value(source, source);
            const QString feature = host_.Construct(mapped, &problem);
            if (feature.isEmpty())
                return Fail(QStringLiteral("%1: %2").arg(StepText(), problem));
            mapping_.insert(step.feature, feature);
            break;
        }
        case StepKind::Alignment:
        case StepKind::Characteristic:
            if (!host_.Apply(step.kind, step.text, mapping_, &problem))
                return Fail(QStringLiteral("%1: %2").arg(StepText(), problem));
            break;
        }
        // Reached only after the step succeeded; a failure returns with index_ on the failed step.
        ++index_;
    }
    // Finished is set before the signals, so StepText and slots both see the end.
    distance_.reset();
    SetState(State::Finished);
    Q_EMIT StepChanged();
    Q_EMIT Finished();
}

void TProgramRun::BeginPointStep() {
    const Step& step = program_.steps[std::size_t(index_)];
    // Nothing from the previous step's go-to, watch or distance carries over.
    goTo_.reset();
    arrival_.reset();
    distance_.reset();
    // No target either when the point was taught without alignment or when no alignment is in
    // force now.
    const auto target = step.nominal ? host_.PartToStage(*step.nominal) : std::nullopt;
    if (!target) {
        // Before the alignment is known the operator drives by joystick.
        SetState(State::Measuring);
        return;
    }
    goTo_ = PlanGoTo(*target, host_.Calibration(), settings_.limits);
    // A refused go-to stops the run with the planner's reason; nothing is sent.
    if (!goTo_->refusal.isEmpty())
        return Fail(goTo_->refusal);
    // Kept, so a resend after the link came back watches the same place.
    target_ = *target;
    SendGoTo();
}

void TProgramRun::SendGoTo() {
    if (!live_) {
        SetState(State::WaitingLink);
        return;
    }
    // Arrival is watched from the moment the command leaves.
    arrival_.emplace(target_, settings_.settleTolerance, settings_.settleMs, settings_.reach);
    host_.SendCommand(goTo_->command);
    SetState(State::Travelling);
}

void TProgramRun::SetPositionLive(bool live) {
    live_ = live;
    // Whatever the stage did meanwhile is unknown (a controller switched off
    // and on stands elsewhere): the step's go-to goes again once the
    // position is live, and the one not yet answered is taken back.
    const bool driven = state_ == State::Travelling || (state_ == State::Measuring && goTo_);
    if (!live && driven) {
        host_.WithdrawCommand();
        SetState(State::WaitingLink);
    } else if (live && state_ == State::WaitingLink) {
        // Sends the same planned command again; the plan is not redone.
        SendGoTo();
    }
}

void TProgramRun::LivePosition(const StagePoint& position, qint64 ms) {
    // Ignored outside a run; the index check also guards the step access below.
    if (state_ == State::Idle || state_ == State::Finished || index_ >= StepCount())
        return;
    const Step& step = program_.steps[std::size_t(index_)];
    const auto part = step.nominal ? host_.StageToPart(position) : std::nullopt;
    const std::optional<double> distance =
        part ? std::optional(std::hypot(part->x - step.nominal->x, part->y - step.nominal->y,
                                        part->z - step.nominal->z))
             : std::nullopt;
    // Also a change to or from nothing, e.g. when the alignment goes.
    if (distance != distance_) {
        distance_ = distance;
        Q_EMIT DistanceChanged();
    }
    // Only while travelling; once Measuring the watch is no longer consulted.
    if (state_ == State::Travelling && arrival_) {
        arrival_->Feed(position, ms);
        if (arrival_->Arrived())
            SetState(State::Measuring);
    }
}

void TProgramRun::MeasuredPoint(int number) {
    // A point taken while the run waits for the link or the stage still
    // belongs to the step: the operator set the cross-hair.
    if (state_ == State::Idle || state_ == State::Finished || index_ >= StepCount())
        return;
    const Step& step = program_.steps[std::size_t(index_)];
    // A point arriving while the current step is not a point step is not taken.
    if (step.kind != StepKind::Point)
        return;
    // Step point 5 recorded as 23 maps "5" to "23", which later fits read through MapPoints.
    mapping_.insert(QString::number(step.point), QString::number(number));
    ++index_;
    // The next point step, if any, sets its own state in Advance.
    SetState(State::Measuring);
    Advance();
}

} // namespace Program
