#include "microstage/features/FeatureOutline.h"

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The stage axes a plan view shows across and up, and the one it looks along.
struct PlanAxes {
    int across, up, along;
};

PlanAxes AxesOfView(int view) {
    switch (view) {
    case 2:
        return {0, 2, 1};
    case 3:
        return {1, 2, 0};
    default:
        return {0, 1, 2};
    }
}

// Seen edge-on (a circle) or end-on (a line) below this cosine: the drawing
// would be a stroke or a dot that says nothing.
constexpr double GrazingCosine = 1e-3;

} // namespace

QVector<Eigen::Vector3d> FeatureOutline(const TFeature& feature) {
    const TFitted& fit = feature.fit;
    QVector<Eigen::Vector3d> outline;
    if (fit.type == TFeatureType::Line) {
        const Eigen::Vector3d half = fit.direction * (fit.length / 2);
        outline = {fit.point - half, fit.point + half};
    } else if (fit.type == TFeatureType::Circle) {
        // Two unit axes in the circle's plane.
        const Eigen::Vector3d& normal = fit.direction;
        Eigen::Index smallest = 0;
        normal.cwiseAbs().minCoeff(&smallest);
        const Eigen::Vector3d u = normal.cross(Eigen::Vector3d::Unit(smallest)).normalized();
        const Eigen::Vector3d v = normal.cross(u);
        const double radius = fit.diameter / 2;
        outline.reserve(CircleCorners + 1);
        for (int i = 0; i <= CircleCorners; ++i) {
            const double angle = 2 * std::numbers::pi * (i % CircleCorners) / CircleCorners;
            outline.append(fit.point + radius * (std::cos(angle) * u + std::sin(angle) * v));
        }
    }
    return outline;
}

QVector<QPointF> PlanOutline(const TFeature& feature, int view) {
    const PlanAxes axes = AxesOfView(view);
    const TFitted& fit = feature.fit;
    const double along = std::abs(fit.direction(axes.along));
    if ((fit.type == TFeatureType::Circle && along < GrazingCosine) ||
        (fit.type == TFeatureType::Line &&
         std::sqrt(std::max(0.0, 1 - along * along)) < GrazingCosine))
        return {};
    QVector<QPointF> outline;
    for (const Eigen::Vector3d& p : FeatureOutline(feature))
        outline.append(QPointF(p(axes.across), p(axes.up)));
    return outline;
}
