#pragma once
// The law of propagation of uncertainty through the program's own formulas:
// each result as a function of the raw readings it was computed from and the
// six calibration parameters, and the inputs' covariance (each reading its
// own, the calibration shared by every point, a point used twice the same
// input). Coordinates, distances and angles by their gradients; features by
// forward differences of the fit over the calibrated points, the calibration
// carried to them by its Jacobian. Results are standard
// uncertainties; the expanded ones shown are twice these (k = 2).

#include "microstage/features/FeatureFit.h"
#include "microstage/uncertainty/PointBudget.h"

#include <Eigen/Core>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace Uncertainty {

inline constexpr double CoverageFactor = 2;

// Standard uncertainties of a calibrated point's coordinates (mm).
Eigen::Vector3d PointUncertainty(const Eigen::Vector3d& raw,
                                 const std::array<double, 6>& parameters,
                                 const TPointBudget& budget, bool calibrated);

// Of DeltaX, DeltaY, DeltaZ and DeltaR from `first` to `second` (mm), the
// temperature's term included in DeltaR. (The certificate's uncertainty
// reaches the lengths through the calibration's covariance.)
std::array<double, 4> DistanceUncertainty(const Eigen::Vector3d& first,
                                          const Eigen::Vector3d& second,
                                          const std::array<double, 6>& parameters,
                                          const TPointBudget& budget, bool calibrated);

// Of the angles X-Y, X-Z, Y-Z and 3D at `vertex` (degrees).
std::array<double, 4> AngleUncertainty(const Eigen::Vector3d& first, const Eigen::Vector3d& vertex,
                                       const Eigen::Vector3d& third,
                                       const std::array<double, 6>& parameters,
                                       const TPointBudget& budget, bool calibrated);

// The angle at `vertex` as the angle table computes it (degrees), in double
// precision; `droppedAxis` 0..2 for a plan angle, -1 for the angle in space.
double VertexAngleOf(Eigen::Vector3d first, Eigen::Vector3d vertex, Eigen::Vector3d third,
                     int droppedAxis);

// A fitted feature's standard uncertainties. The points' scatter is the
// larger of the budget's and the fit's own residual scatter, so that a short
// arc, whose residuals are small, still shows a weak centre.
struct TFeatureUncertainty {
    Eigen::Vector3d point = Eigen::Vector3d::Zero(); // centre, middle or centroid (mm)
    double diameter = 0;                             // mm
    Eigen::Vector3d direction = Eigen::Vector3d::Zero();
    double length = 0;      // mm
    QStringList weak;       // weak geometry, in words
    TFitted fitted;         // the feature itself
    double Largest() const; // of centre and diameter, or of the point for lines and planes
};
std::optional<TFeatureUncertainty> FeatureUncertainty(TFeatureType type, TCirclePlane plane,
                                                      const std::vector<Eigen::Vector3d>& raw,
                                                      const std::array<double, 6>& parameters,
                                                      const TPointBudget& budget, bool calibrated);

// One end of a distance between features: a feature fitted to the points at
// `points` of a common list, or (no type) the single point there. Ends that
// share a point share that input.
struct TRelationInput {
    std::optional<TFeatureType> type; // none: a coordinate point
    TCirclePlane plane = TCirclePlane::Points;
    std::vector<int> points;
};
// Of DeltaX, DeltaY, DeltaZ and DeltaR between two ends as the distance table
// computes them (FeatureRelations' DistanceEnds), each feature's points with
// the larger of the budget's and the fit's own scatter. Nothing when a
// feature cannot be fitted.
std::optional<std::array<double, 4>> RelationDistanceUncertainty(
    const TRelationInput& from, const TRelationInput& to, const std::vector<Eigen::Vector3d>& raw,
    const std::array<double, 6>& parameters, const TPointBudget& budget, bool calibrated);

// Of Theta3D, ThetaXY, ThetaXZ and ThetaYZ between two lines or planes as
// the angle table computes them (FeatureAngles); not a number in a view that
// sees a feature end-on. Nothing when an end is not a line or plane or cannot
// be fitted.
std::optional<std::array<double, 4>>
RelationAngleUncertainty(const TRelationInput& first, const TRelationInput& second,
                         const std::vector<Eigen::Vector3d>& raw,
                         const std::array<double, 6>& parameters, const TPointBudget& budget,
                         bool calibrated);

// Weak geometry of a fitted feature, in words: fewer than five points, a
// circle from an arc under 90°. Empty when there is nothing to say.
QStringList WeakGeometry(const TFitted& fitted, const std::vector<Eigen::Vector3d>& points);

// The feature's result vector as the propagation sees it: point, diameter,
// direction, length.
Eigen::VectorXd FeatureResults(const TFitted& fitted);

// The expanded uncertainty in micrometres or arc-seconds, for tool tips:
// "U (k=2) = 1.4 µm".
QString ExpandedMicrometres(double standardMm);
// A value with two significant digits in fixed form ("0.14", "1.4", "140");
// empty when not a number.
QString TwoDigits(double value);
QString ExpandedArcSeconds(double standardDegrees);

} // namespace Uncertainty
