#pragma once
// Least-squares features fitted to measured points: lines and planes by their
// principal axes, circles and spheres by an algebraic start refined by a
// geometric (Levenberg-Marquardt) fit. Coordinates are in millimetres. Needs
// no widget; the feature table and the window build on it.

#include <Eigen/Core>
#include <QString>
#include <optional>
#include <vector>

enum class TFeatureType { Line, Circle, Plane, Sphere };

// Where a circle is fitted: in the plane of its points (in space), or in the
// plane of one of the plan views, its points seen as that view shows them.
enum class TCirclePlane { Points, XY, XZ, YZ };

struct TFitted {
    TFeatureType type = TFeatureType::Line;
    TCirclePlane plane = TCirclePlane::Points; // circles only
    // Circle, sphere: the centre. Line: the middle of the stretch its points
    // cover. Plane: the centroid of its points (which lies on it).
    Eigen::Vector3d point = Eigen::Vector3d::Zero();
    // Line: its direction; plane: its normal; circle: the normal of its plane.
    // A unit vector whose largest component is positive; zero for a sphere.
    Eigen::Vector3d direction = Eigen::Vector3d::Zero();
    double diameter = 0; // circle, sphere
    double length = 0;   // line: the stretch its points cover
    // Form error: the points' deviations from the feature (distance from a
    // line, from a plane, from a sphere's surface, radial in a circle's plane).
    double rms = 0;
    double maxDeviation = 0; // the largest deviation, unsigned
    int count = 0;           // points used
};

struct TFitOutcome {
    std::optional<TFitted> fitted;
    QString problem; // why there is no feature, for the operator
};

// Points are taken as distinct, and a spread as present, from this size on:
// half the last digit of the coordinate table.
inline constexpr double FitTolerance = 0.0005;

int MinimumPoints(TFeatureType type);
QString FeatureTypeName(TFeatureType type);  // "Line", "Circle", "Plane", "Sphere"
QString CirclePlaneName(TCirclePlane plane); // "3D", "X-Y", "X-Z", "Y-Z"

// Fits one feature; `plane` matters for circles only. Too few points, points
// that coincide, or points that cannot define the feature (collinear for a
// circle or plane, coplanar for a sphere) give a problem and no feature.
TFitOutcome FitFeature(TFeatureType type, TCirclePlane plane,
                       const std::vector<Eigen::Vector3d>& points);
