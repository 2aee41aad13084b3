#pragma once
// Distances and angles between features, and between a point and a feature,
// for the distance and angle tables.
//
// From a point, or a circle's or sphere's centre, to a line or plane a
// distance runs to the foot of the perpendicular, so it is the hole-to-edge
// distance an inspector measures. Otherwise it runs between the features'
// points (a circle's or sphere's centre, the middle of a line's stretch, a
// plane's centroid); the operator can ask for that from a centre to a line
// or plane too ("centre to centre").
// An angle lies between two lines or two planes (their normals): the acute
// angle in space and between their traces in each plan view.

#include "microstage/features/FeatureTable.h"

#include <Eigen/Core>
#include <QString>
#include <array>
#include <optional>

class TTextTable;

// One end of a distance or angle: a feature ("C1") or a coordinate point ("5").
struct TRelationEnd {
    QString reference;
    Eigen::Vector3d point = Eigen::Vector3d::Zero();
    const TFeature* feature = nullptr; // null for a point
};

// The row of the coordinate table whose point number is `number`, or -1.
int FindPointRow(const TTextTable& data, int number);
// The coordinates of a table row; nothing when a text is not a number.
std::optional<Eigen::Vector3d> RowPoint(const TTextTable& data, int row);

// The end a reference names; nothing, with the reason in `problem`, when it
// names no feature and no point of the coordinate table.
std::optional<TRelationEnd> ResolveEnd(const QString& reference, const TFeatureList& features,
                                       const TTextTable& data, QString& problem);

// The first and second point of the distance between two ends (second minus
// first gives the deltas of the distance table).
std::array<Eigen::Vector3d, 2> DistanceEnds(const TRelationEnd& from, const TRelationEnd& to,
                                            bool centreToCentre = false);

// Theta3D, thetaXY, thetaXZ, thetaYZ in degrees between two lines or two
// planes; UndeterminedAngle in a view where one of them is seen end-on.
// Nothing, with the reason in `problem`, for other pairs.
std::optional<std::array<float, 4>> FeatureAngles(const TFeature& first, const TFeature& second,
                                                  QString& problem);
