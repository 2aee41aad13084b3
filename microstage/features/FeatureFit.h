#pragma once
// Least-squares features fitted to measured points: lines and planes by their
// principal axes, circles and spheres by an algebraic start refined by a
// geometric (Levenberg-Marquardt) fit. Coordinates are in millimetres. Needs
// no widget; the feature table and the window build on it.

#include "microstage/model/FeatureRecord.h"

#include <Eigen/Core>
#include <QString>
#include <optional>
#include <vector>

struct TFitOutcome {
    std::optional<TFitted> fitted;
    QString problem; // why there is no feature, for the operator
};

// Points are taken as distinct, and a spread as present, from this size on:
// half the last digit of the coordinate table.
inline constexpr double FitTolerance = 0.0005;

int MinimumPoints(TFeatureType type);
// Circles, arcs and slots: features that lie in a plane and have a centre.
bool IsPlanar(TFeatureType type);

// Two unit axes in the plane of a circle, arc or slot and its normal; angles
// in that plane run from `u` towards `v`. In a plan view's plane they are the
// view's axes across and up; in a plane in space they are those of the plan
// view that sees it most squarely, carried into the plane.
struct TPlaneAxes {
    Eigen::Vector3d u, v, normal;
};
TPlaneAxes PlaneAxes(const TFitted& fitted);
// The angle an arc spans in degrees, (0, 360].
double ArcSpan(const TFitted& arc);
// "Line", "Circle", "Plane", "Sphere", "Point", "Arc", "Slot".
QString FeatureTypeName(TFeatureType type);
QString CirclePlaneName(TCirclePlane plane); // "3D", "X-Y", "X-Z", "Y-Z"
// "LS", "MZ", "MI", "MC": the short names the tables and files use.
QString FitReferenceName(TFitReference reference);
// "Least squares", "Minimum zone", "Maximum inscribed", "Minimum circumscribed".
QString FitReferenceTitle(TFitReference reference);
// Whether a feature of `type` can be fitted to `reference`: least squares
// for all, minimum zone for lines, planes and circles, the inscribed and
// circumscribed circles for circles.
bool ReferenceApplies(TFeatureType type, TFitReference reference);

// Fits one feature; `plane` matters for circles only. Too few points, points
// that coincide, or points that cannot define the feature (collinear for a
// circle or plane, coplanar for a sphere) give a problem and no feature.
// `reference` chooses the feature the form is measured from (see above); the
// RMS is that of the least-squares feature whatever the reference.
TFitOutcome FitFeature(TFeatureType type, TCirclePlane plane,
                       const std::vector<Eigen::Vector3d>& points,
                       TFitReference reference = TFitReference::LeastSquares);

// The deviation of each point from a fitted feature, as its form error counts
// them: signed across a plane, radial in a circle's plane, from a sphere's
// surface, unsigned across a line, from a point.
std::vector<double> FeatureDeviations(const TFitted& fitted,
                                      const std::vector<Eigen::Vector3d>& points);
// The indices of the points whose deviation from the feature exceeds k times
// the fit's RMS deviation (its standard deviation about the feature).
std::vector<size_t> OutlierIndices(const TFitted& fitted,
                                   const std::vector<Eigen::Vector3d>& points, double k);
