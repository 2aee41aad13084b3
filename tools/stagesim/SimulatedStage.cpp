#include "tools/stagesim/SimulatedStage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace stagesim {

namespace {

// A Lissajous figure with incommensurate periods never quite repeats, which
// makes the live marker wander over the plan views. About 1.5 mm/s at most
// in fine mode.
constexpr Vec3 Amplitude{20.0, 15.0, 4.0};
constexpr Vec3 PeriodSeconds{80.0, 110.0, 60.0};
constexpr Vec3 PhaseOffset{0.0, 1.1, 2.3};

double clampTravel(double v) {
    return std::clamp(v, -SimulatedStage::TravelLimit, SimulatedStage::TravelLimit);
}

Vec3 clampTravel(Vec3 v) {
    return {clampTravel(v.x), clampTravel(v.y), clampTravel(v.z)};
}

} // namespace

SimulatedStage::SimulatedStage(Vec3 start, Motion motion)
    : absolute_(clampTravel(start))
    , motion_(motion) {}

Vec3 SimulatedStage::pathAt(double phase) const {
    constexpr double twoPi = 2 * std::numbers::pi;
    return {Amplitude.x * std::sin(twoPi * phase / PeriodSeconds.x + PhaseOffset.x),
            Amplitude.y * std::sin(twoPi * phase / PeriodSeconds.y + PhaseOffset.y),
            Amplitude.z * std::sin(twoPi * phase / PeriodSeconds.z + PhaseOffset.z)};
}

void SimulatedStage::advanceTo(qint64 ms) {
    if (lastMs_ < 0 || ms <= lastMs_) {
        lastMs_ = std::max(lastMs_, ms);
        return;
    }
    const double seconds = double(ms - lastMs_) / 1000.0;
    const qint64 lastMs = lastMs_;
    lastMs_ = ms;

    if (travelling_) {
        const Vec3 rest = target_ - absolute_;
        const double distance = std::sqrt(rest.x * rest.x + rest.y * rest.y + rest.z * rest.z);
        const double step = GoToSpeed * seconds;
        if (step >= distance) {
            absolute_ = target_;
            travelling_ = false;
            arrivedMs_ = lastMs + std::llround(distance / GoToSpeed * 1000.0);
        } else {
            absolute_ = absolute_ + rest * (step / distance);
        }
        return;
    }
    if (motion_ != Motion::Wander)
        return;

    // Follow the path's velocity rather than the path itself: an axis that was
    // held by a restriction then continues smoothly from where it stopped.
    const double next = phase_ + seconds * (coarse_ ? CoarseFactor : 1.0);
    Vec3 delta = pathAt(next) - pathAt(phase_);
    phase_ = next;
    switch (axes_) {
    case Axes::All:
        break;
    case Axes::XOnly:
        delta.y = delta.z = 0;
        break;
    case Axes::YOnly:
        delta.x = delta.z = 0;
        break;
    case Axes::ZOnly:
        delta.x = delta.y = 0;
        break;
    }
    absolute_ = clampTravel(absolute_ + delta);
}

void SimulatedStage::setPosition(Vec3 p) {
    absolute_ = clampTravel(p + origin_);
    travelling_ = false;
}

void SimulatedStage::goTo(Vec3 target) {
    target_ = clampTravel(target + origin_);
    travelling_ = !(target_ == absolute_);
    // A target where the stage already is counts as reached at once.
    if (!travelling_)
        arrivedMs_ = std::max<qint64>(lastMs_, 0);
    // Arriving at a target ends the joystick wandering: the operator asked
    // for that place and expects the stage to stay there.
    motion_ = Motion::Still;
}

void SimulatedStage::zero() {
    origin_ = absolute_;
}

void SimulatedStage::setMotion(Motion motion) {
    motion_ = motion;
    if (motion == Motion::Wander)
        travelling_ = false;
}

} // namespace stagesim
