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
    : m_absolute(clampTravel(start))
    , m_motion(motion) {}

Vec3 SimulatedStage::pathAt(double phase) const {
    constexpr double twoPi = 2 * std::numbers::pi;
    return {Amplitude.x * std::sin(twoPi * phase / PeriodSeconds.x + PhaseOffset.x),
            Amplitude.y * std::sin(twoPi * phase / PeriodSeconds.y + PhaseOffset.y),
            Amplitude.z * std::sin(twoPi * phase / PeriodSeconds.z + PhaseOffset.z)};
}

void SimulatedStage::advanceTo(qint64 ms) {
    if (m_lastMs < 0 || ms <= m_lastMs) {
        m_lastMs = std::max(m_lastMs, ms);
        return;
    }
    const double seconds = double(ms - m_lastMs) / 1000.0;
    const qint64 lastMs = m_lastMs;
    m_lastMs = ms;

    if (m_travelling) {
        const Vec3 rest = m_target - m_absolute;
        const double distance = std::sqrt(rest.x * rest.x + rest.y * rest.y + rest.z * rest.z);
        const double step = GoToSpeed * seconds;
        if (step >= distance) {
            m_absolute = m_target;
            m_travelling = false;
            m_arrivedMs = lastMs + std::llround(distance / GoToSpeed * 1000.0);
        } else {
            m_absolute = m_absolute + rest * (step / distance);
        }
        return;
    }
    if (m_motion != Motion::Wander)
        return;

    // Follow the path's velocity rather than the path itself: an axis that was
    // held by a restriction then continues smoothly from where it stopped.
    const double next = m_phase + seconds * (m_coarse ? CoarseFactor : 1.0);
    Vec3 delta = pathAt(next) - pathAt(m_phase);
    m_phase = next;
    switch (m_axes) {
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
    m_absolute = clampTravel(m_absolute + delta);
}

void SimulatedStage::setPosition(Vec3 p) {
    m_absolute = clampTravel(p + m_origin);
    m_travelling = false;
}

void SimulatedStage::goTo(Vec3 target) {
    m_target = clampTravel(target + m_origin);
    m_travelling = !(m_target == m_absolute);
    // A target where the stage already is counts as reached at once.
    if (!m_travelling)
        m_arrivedMs = std::max<qint64>(m_lastMs, 0);
    // Arriving at a target ends the joystick wandering: the operator asked
    // for that place and expects the stage to stay there.
    m_motion = Motion::Still;
}

void SimulatedStage::zero() {
    m_origin = m_absolute;
}

void SimulatedStage::setMotion(Motion motion) {
    m_motion = motion;
    if (motion == Motion::Wander)
        m_travelling = false;
}

} // namespace stagesim
