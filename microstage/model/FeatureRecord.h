#pragma once
// The features of a project as values: their types, what a fit gives, and the
// list that numbers them. The fits, the texts and the files that make and
// show them build on this; the project owns the list.

#include <Eigen/Core>
#include <QString>
#include <optional>
#include <vector>

// A point is a feature too: the mean of repeated points, or what a
// construction gives (an intersection, a midpoint). An arc is a circle fitted
// to part of its outline, with the angles its points cover; a slot is the
// outline of two half circles joined by two straight sides.
enum class TFeatureType { Line, Circle, Plane, Sphere, Point, Arc, Slot };

// Where a circle or an arc is fitted: in the plane of its points (in space),
// or in the plane of one of the plan views, its points seen as that view shows
// them. A slot always lies in a plan view's plane.
enum class TCirclePlane { Points, XY, XZ, YZ };

// The reference feature the form error is measured from, and that the
// feature's parameters describe: least squares; minimum zone (the narrowest
// pair of parallel lines or planes, or concentric circles, holding the
// points); and for circles the largest circle inside the points and the
// smallest around them.
enum class TFitReference { LeastSquares, MinimumZone, Inscribed, Circumscribed };

struct TFitted {
    TFeatureType type = TFeatureType::Line;
    TCirclePlane plane = TCirclePlane::Points; // circles, arcs and slots
    // Circle, arc, sphere, slot: the centre. Line: the middle of the stretch
    // its points cover. Plane: the centroid of its points (which lies on it).
    // Point: itself.
    Eigen::Vector3d point = Eigen::Vector3d::Zero();
    // Line: its direction; plane: its normal; circle, arc: the normal of its
    // plane; slot: its long axis. A unit vector whose largest component is
    // positive; zero for a sphere and a point.
    Eigen::Vector3d direction = Eigen::Vector3d::Zero();
    double diameter = 0; // circle, arc, sphere; a slot's width
    double length = 0;   // line: the stretch its points cover; slot: end to end
    // Arc: where it starts and ends, in degrees from 0 to 360, counter-
    // clockwise from start to end about its centre as PlaneAxes() turn.
    double startAngle = 0;
    double endAngle = 0;
    // Form error: the points' deviations from the feature (distance from a
    // line, from a plane, from a sphere's surface, radial in a circle's plane).
    double rms = 0;
    double maxDeviation = 0; // the largest deviation, unsigned
    TFitReference reference = TFitReference::LeastSquares;
    // Straightness, flatness, roundness or sphericity: the peak-to-valley of
    // the signed deviations from the reference feature (a line's in the plane
    // its points span, a circle's radial in its plane), in millimetres.
    double form = 0;
    int count = 0; // points used
};

struct TFeature {
    int number = 0;
    QString points; // the point numbers used, as FormatPointList writes them
    TFitted fit;
    // A constructed feature: what it is made from ("Intersection L1 L2");
    // empty for a feature fitted to points.
    QString madeFrom;
};

// The letter that names a feature of the type in a reference.
QChar FeatureLetter(TFeatureType type);
// "L", "C", "P", "S", "T" (a point: "P" is the plane's), "A" (arc) or "U"
// (slot, "S" being the sphere's) followed by the number: how the distance and
// angle tables name a feature.
QString FeatureReference(const TFeature& feature);
// The type named by a reference's letter, or nothing.
std::optional<TFeatureType> ReferenceType(const QString& reference);

class TFeatureList {
public:
    static constexpr int Capacity = 999; // rows of the feature table

    const std::vector<TFeature>& Features() const { return features_; }
    bool IsEmpty() const { return features_.empty(); }
    bool IsFull() const { return int(features_.size()) >= Capacity; }

    const TFeature* Find(int number) const;
    // The feature a reference such as "C1" names; its letter must match.
    const TFeature* FindReference(const QString& reference) const;

    // The number the next feature gets: one past the highest given so far.
    int NextNumber() const { return lastNumber_ + 1; }
    // Adds the feature as it is (AddFeature gives it as the files hold it).
    const TFeature& Append(TFeature feature);
    // Gives feature `number` a new fit (a refit, a construction evaluated
    // again), its points or sources unchanged unless given.
    bool Update(int number, const TFitted& fitted, const std::optional<QString>& points = {});
    bool Remove(int number);
    void Clear();
    // Replaces every feature; the next number follows the highest one.
    void Replace(std::vector<TFeature> features);

private:
    std::vector<TFeature> features_;
    int lastNumber_ = 0;
};
