#pragma once
// Features constructed from other features: the intersection of two lines or
// of a line and a plane, the midpoint of two points or centres, a line or a
// bolt circle through three or more centres, a point or feature projected
// onto a plane, and the angle between a line and a plane. A construction is
// written as its kind and its sources ("Intersection L1 L2"), so it can be
// evaluated again when its sources change.

#include "microstage/features/FeatureFit.h"
#include "microstage/features/FeatureTable.h"

#include <Eigen/Core>
#include <QString>
#include <QStringList>
#include <optional>

enum class TConstructionKind { Intersection, Midpoint, Line, Circle, Projection, Slot };

struct TConstruction {
    TConstructionKind kind = TConstructionKind::Intersection;
    QStringList sources; // feature references, in order
};

// "Intersection", "Midpoint", "Line", "Circle", "Projection", "Slot".
QString ConstructionName(TConstructionKind kind);
// "Intersection L1 L2": the kind's name, then the sources.
QString ConstructionText(const TConstruction& construction);
// The construction a text names, or nothing.
std::optional<TConstruction> ParseConstruction(const QString& text);

// Lines that meet: their crossing point; skew lines (lines measured in
// different planes of focus): the middle of the shortest segment between
// them. Parallel lines meet nowhere and give a problem.
TFitOutcome IntersectLines(const TFitted& first, const TFitted& second);
// The point where a line passes through a plane; a problem when it runs
// parallel to it.
TFitOutcome IntersectLinePlane(const TFitted& line, const TFitted& plane);
TFitOutcome Midpoint(const Eigen::Vector3d& first, const Eigen::Vector3d& second);
// The least-squares line or circle (in the plane of the centres) through
// three or more centres; `type` is Line or Circle.
TFitOutcome ThroughCentres(TFeatureType type, const std::vector<Eigen::Vector3d>& centres);
// A point, line or circle carried onto a plane along its normal (a line's
// direction and a circle's plane follow); a problem for a line square to it.
TFitOutcome ProjectOntoPlane(const TFitted& feature, const TFitted& plane);
// A slot from its two end arcs (or circles): centred between them, along the
// line joining their centres, in the plan view the first lies in (or sees it
// most squarely). Its width is the arcs' mean diameter, or with two sides
// given, the distance between the sides square to the axis; its length from
// end to end is the distance between the arcs' centres plus the width.
TFitOutcome SlotFrom(const TFitted& firstEnd, const TFitted& secondEnd, const TFitted* firstSide,
                     const TFitted* secondSide);
// The angle in degrees between a line and a plane: 0 when the line lies in
// it, 90 when it stands square to it.
double AngleLinePlane(const TFitted& line, const TFitted& plane);

// Evaluates a construction whose sources are in `features`.
TFitOutcome Construct(const TConstruction& construction, const TFeatureList& features);
