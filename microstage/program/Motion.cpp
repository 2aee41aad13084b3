/*
 * Turns a point in calibrated stage coordinates into a go-to command for the stage controller, and
 * tells from live readings when the stage has arrived there. PlanGoTo undoes the calibration
 * through UncalibratedReading, truncates the reading to whole millimetres, and checks each axis
 * against the travel limits that ReadTravelLimits and WriteTravelLimits keep in the setup file's
 * travel section. It hands back either a command or a refusal in words. After a command is sent,
 * ArrivalWatch takes readings in time order and keeps a run of recent ones close to the newest to
 * judge that the stage has settled.
 */
#include "microstage/program/Motion.h"

#include "microstage/stage/StageProtocol.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Program {

namespace {

// Indexes 0 to 2 match axis() and the limit arrays, and give the setup keys "X lowest", "X
// highest" and so on.
const char* const AxisNames[] = {"X", "Y", "Z"};

double distance(const StagePoint& a, const StagePoint& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

double axis(const StagePoint& p, int i) {
    return i == 0 ? p.x : i == 1 ? p.y : p.z;
}

QString millimetres(double value) {
    return QString::number(value, 'f', 3);
}

} // namespace

std::optional<StagePoint> UncalibratedReading(const StagePoint& calibrated,
                                              const CalibrationParameters& p) {
    // The calibration, undone step by step: Z first (only the tilt and the
    // scale act on it), then Y (turned by ThetaZ, sheared by Z), then X.
    const double toRadians = std::numbers::pi / 180;
    // With ThetaX = ThetaY = ThetaZ = 0 and every Alpha 1, radicand is 1 and the reading equals
    // the calibrated point.
    const double sinTx = std::sin(double(p.ThetaX) * toRadians);
    const double sinTy = std::sin(double(p.ThetaY) * toRadians);
    const double tz = double(p.ThetaZ) * toRadians;
    const double radicand = 1 - sinTx * sinTx - sinTy * sinTy;
    // The test is written as !(radicand > 0) so that a NaN radicand is refused as well; a cosine
    // near zero would make the division for ys blow up.
    if (!(radicand > 0) || std::abs(std::cos(tz)) < 1e-12 || p.AlphaX == 0 || p.AlphaY == 0 ||
        p.AlphaZ == 0)
        return std::nullopt;
    const double zs = calibrated.z / std::sqrt(radicand);
    const double ys = (calibrated.y + sinTx * zs) / std::cos(tz);
    const double xs = calibrated.x + std::sin(tz) * ys + sinTy * zs;
    StagePoint reading{xs / p.AlphaX, ys / p.AlphaY, zs / p.AlphaZ};
    // A tiny but nonzero Alpha can still overflow to infinity, so the result is checked after the
    // division.
    if (!std::isfinite(reading.x) || !std::isfinite(reading.y) || !std::isfinite(reading.z))
        return std::nullopt;
    return reading;
}

TravelLimits ReadTravelLimits(const QString& setupFile) {
    const platform::TIniFile file(setupFile);
    TravelLimits limits;
    for (int i = 0; i < 3; ++i) {
        const QString name = QLatin1String(AxisNames[i]);
        const double low =
            file.ReadFloat(TravelSection, name + QStringLiteral(" lowest"), limits.lowest[i]);
        const double high =
            file.ReadFloat(TravelSection, name + QStringLiteral(" highest"), limits.highest[i]);
        // Each axis falls back on its own: a pair such as low 50 and high -50 keeps that axis's
        // defaults and leaves the other axes as read.
        if (std::isfinite(low) && std::isfinite(high) && low < high) {
            limits.lowest[i] = low;
            limits.highest[i] = high;
        }
    }
    return limits;
}

void WriteTravelLimits(const QString& setupFile, const TravelLimits& limits) {
    platform::TIniFile file(setupFile);
    for (int i = 0; i < 3; ++i) {
        const QString name = QLatin1String(AxisNames[i]);
        // Seventeen significant digits let ReadFloat recover exactly the double that was written.
        file.WriteString(TravelSection, name + QStringLiteral(" lowest"),
                         QString::number(limits.lowest[i], 'g', 17));
        file.WriteString(TravelSection, name + QStringLiteral(" highest"),
                         QString::number(limits.highest[i], 'g', 17));
    }
}

GoTo PlanGoTo(const StagePoint& calibrated, const CalibrationParameters& parameters,
              const TravelLimits& limits) {
    GoTo plan;
    const auto reading = UncalibratedReading(calibrated, parameters);
    if (!reading) {
        plan.refusal =
            QStringLiteral(
                "The stage cannot be sent to (%1, %2, %3) mm: the calibration in force cannot be "
                "undone for it. Check the calibration parameters.")
                .arg(millimetres(calibrated.x), millimetres(calibrated.y),
                     millimetres(calibrated.z));
        return plan;
    }
    // The controller takes whole millimetres, truncated toward zero.
    plan.target = {std::trunc(reading->x), std::trunc(reading->y), std::trunc(reading->z)};
    for (int i = 0; i < 3; ++i) {
        const double value = axis(plan.target, i);
        // The truncated target is what is tested. A reading of 100.7 truncates to 100 and passes a
        // highest of 100. The message reports the reading before truncation.
        if (value < limits.lowest[i] || value > limits.highest[i]) {
            plan.refusal =
                QStringLiteral("The stage was not moved: the target %1 = %2 mm lies outside the "
                               "travel limits (%3 to %4 mm). Check the program's nominal or the "
                               "alignment, or set the travel limits.")
                    .arg(QLatin1String(AxisNames[i]), millimetres(axis(*reading, i)),
                         millimetres(limits.lowest[i]), millimetres(limits.highest[i]));
            return plan;
        }
    }
    // The command is set only when every axis passes, so an empty command always goes with a
    // nonempty refusal.
    plan.command =
        BuildGoToCommand(float(plan.target.x), float(plan.target.y), float(plan.target.z));
    return plan;
}

ArrivalWatch::ArrivalWatch(const StagePoint& sentTo, double tolerance, qint64 settleMs,
                           double reach)
    : sentTo_(sentTo)
    , tolerance_(tolerance)
    , settleMs_(settleMs)
    , reach_(reach) {}

void ArrivalWatch::Feed(const StagePoint& position, qint64 ms) {
    // Arrival latches: once it is reached, further readings change nothing.
    if (arrived_)
        return;
    // Moved means any later reading lies more than tolerance from the first one. A stage already
    // standing at its target never counts as moved, and then only the reach test can let it
    // arrive.
    if (!first_)
        first_ = position;
    else if (distance(*first_, position) > tolerance_)
        moved_ = true;
    // Only an unbroken run of readings shows the stage standing still.
    if (!recent_.empty() && ms - recent_.back().ms > settleMs_)
        recent_.clear();
    recent_.push_back({position, ms});
    // The run that counts: the newest readings, back to the last one that
    // lay outside the tolerance of the newest.
    const auto far = std::find_if(recent_.rbegin(), recent_.rend(), [&](const Reading& r) {
        return distance(r.position, position) > tolerance_;
    });
    // far.base() points just after the far reading, so the erase drops that reading and every
    // older one. When no reading is far, base() is begin() and nothing is dropped. Example with
    // tolerance 0.01: readings at 5.00, 5.02 and 5.021 drop the first, and the run starts at the
    // second.
    recent_.erase(recent_.begin(), far.base());
    const bool there = moved_ || distance(position, sentTo_) <= reach_;
    // recent_ is never empty here, because the newest reading lies at distance 0 from itself and
    // is never erased. With settleMs 500, the run must span at least 500 ms.
    arrived_ = there && ms - recent_.front().ms >= settleMs_;
}

} // namespace Program
