#pragma once
// What the views draw of a feature: a circle as a closed polygon around its
// centre in its plane, an arc as the part of it from its start to its end, a
// slot as its closed outline, a line as the stretch its points cover. Planes,
// spheres and points are not drawn.

#include "microstage/features/FeatureTable.h"

#include <Eigen/Core>
#include <QPointF>
#include <QVector>

// Corners of the polygon that stands for a circle.
inline constexpr int CircleCorners = 96;

// The outline in space (stage x, y, z), empty for a plane or sphere. A
// circle's polygon is closed: its last point repeats the first.
QVector<Eigen::Vector3d> FeatureOutline(const TFeature& feature);

// The outline as plan view 1 (X-Y), 2 (X-Z) or 3 (Y-Z) shows it: a circle as
// a circle in the view it lies in, as an ellipse in the others, and not at all
// where it is seen edge-on; a line not at all where it is seen end-on.
QVector<QPointF> PlanOutline(const TFeature& feature, int view);
// The same from the outline FeatureOutline gave, so a drawing in every view
// works it out once.
QVector<QPointF> PlanOutline(const TFeature& feature, const QVector<Eigen::Vector3d>& outline,
                             int view);
