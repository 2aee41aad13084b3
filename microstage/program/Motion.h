#pragma once
// Driving the stage to a point of a part program: the controller's target
// for a point in calibrated stage coordinates, checked against the stage's
// travel before anything is sent, and when the stage has arrived.

#include "microstage/stage/Calibration.h"

#include <QString>
#include <array>
#include <deque>
#include <optional>

namespace Program {

struct StagePoint {
    double x = 0;
    double y = 0;
    double z = 0;
};

// The reading (millimetres, as the controller counts) that the calibration
// turns into `calibrated`, or nothing when the parameters cannot be inverted
// (a scale of 0, square axes turned a quarter turn, a tilt beyond its domain).
std::optional<StagePoint> UncalibratedReading(const StagePoint& calibrated,
                                              const CalibrationParameters& parameters);

// How far the stage can travel on each axis, in the controller's
// millimetres. Kept in the setup file; the defaults suit a stage with
// 200 x 200 x 100 mm of travel centred on its zero.
struct TravelLimits {
    std::array<double, 3> lowest{-100, -100, -50};
    std::array<double, 3> highest{100, 100, 50};
    bool operator==(const TravelLimits&) const = default;
};

inline const QString TravelSection = QStringLiteral("Travel");

// Reads the limits from the setup file; a missing, unreadable or inverted
// pair gives that axis's defaults.
TravelLimits ReadTravelLimits(const QString& setupFile);
// Writes the six keys and keeps the rest of the file. Throws
// platform::EIniFileError when the file cannot be written.
void WriteTravelLimits(const QString& setupFile, const TravelLimits& limits);

struct GoTo {
    QString command;   // what goes into the pending-command register
    StagePoint target; // the controller's target: whole millimetres, as sent
    QString refusal;   // why nothing may be sent; then `command` is empty
};

// The go-to command for a point in calibrated stage coordinates, or a
// refusal in words when the point cannot be reached: outside the travel
// limits, or not a place the calibration maps to.
GoTo PlanGoTo(const StagePoint& calibrated, const CalibrationParameters& parameters,
              const TravelLimits& limits);

// Whether the stage has arrived: the live position has stayed within
// `tolerance` (mm) of itself for `settleMs`, after it moved or once it is
// within `reach` of where it was sent. Stale readings are not fed; a gap in
// the readings longer than the settle time starts the watch again.
class ArrivalWatch {
public:
    ArrivalWatch(const StagePoint& sentTo, double tolerance, qint64 settleMs, double reach);

    // A live reading (calibrated stage coordinates, as the readouts show it) at `ms`.
    void Feed(const StagePoint& position, qint64 ms);
    bool Arrived() const { return arrived_; }

private:
    struct Reading {
        StagePoint position;
        qint64 ms;
    };

    StagePoint sentTo_;
    double tolerance_;
    qint64 settleMs_;
    double reach_;
    std::deque<Reading> recent_;
    std::optional<StagePoint> first_;
    bool moved_ = false;
    bool arrived_ = false;
};

} // namespace Program
