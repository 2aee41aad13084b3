#include "microstage/features/FeatureOutline.h"

#include <Eigen/Geometry>
#include <algorithm>
#include <array>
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
        // The corners' cosines and sines once: a full table draws 999 circles.
        static const auto corners = [] {
            std::array<std::pair<double, double>, CircleCorners> table{};
            for (int i = 0; i < CircleCorners; ++i) {
                const double angle = 2 * std::numbers::pi * i / CircleCorners;
                table[size_t(i)] = {std::cos(angle), std::sin(angle)};
            }
            return table;
        }();
        outline.reserve(CircleCorners + 1);
        for (int i = 0; i <= CircleCorners; ++i) {
            const auto& [cosine, sine] = corners[size_t(i % CircleCorners)];
            outline.append(fit.point + radius * (cosine * u + sine * v));
        }
    } else if (fit.type == TFeatureType::Arc) {
        // As many corners as the circle's polygon has on the same stretch.
        const TPlaneAxes axes = PlaneAxes(fit);
        const double span = ArcSpan(fit) * std::numbers::pi / 180;
        const double start = fit.startAngle * std::numbers::pi / 180;
        const int corners =
            std::max(2, int(std::ceil(CircleCorners * span / (2 * std::numbers::pi))));
        for (int i = 0; i <= corners; ++i) {
            const double angle = start + span * i / corners;
            outline.append(fit.point + fit.diameter / 2 *
                                           (std::cos(angle) * axes.u + std::sin(angle) * axes.v));
        }
    } else if (fit.type == TFeatureType::Slot) {
        // Half a circle round each end, the sides joining them; closed.
        const TPlaneAxes axes = PlaneAxes(fit);
        const Eigen::Vector3d side = axes.normal.cross(fit.direction);
        const double radius = fit.diameter / 2;
        const double half = std::max(0.0, fit.length / 2 - radius);
        const int corners = CircleCorners / 2;
        for (const double end : {1.0, -1.0}) {
            const Eigen::Vector3d centre = fit.point + end * half * fit.direction;
            for (int i = 0; i <= corners; ++i) {
                const double angle = std::numbers::pi * i / corners - std::numbers::pi / 2;
                outline.append(centre +
                               end * radius *
                                   (std::cos(angle) * fit.direction + std::sin(angle) * side));
            }
        }
        outline.append(outline.front());
    }
    return outline;
}

QVector<QPointF> PlanOutline(const TFeature& feature, int view) {
    return PlanOutline(feature, FeatureOutline(feature), view);
}

QVector<QPointF> PlanOutline(const TFeature& feature, const QVector<Eigen::Vector3d>& outline,
                             int view) {
    const PlanAxes axes = AxesOfView(view);
    const TFitted& fit = feature.fit;
    const double along = std::abs(fit.direction(axes.along));
    if ((IsPlanar(fit.type) && std::abs(PlaneAxes(fit).normal(axes.along)) < GrazingCosine) ||
        (fit.type == TFeatureType::Line &&
         std::sqrt(std::max(0.0, 1 - along * along)) < GrazingCosine))
        return {};
    QVector<QPointF> plan;
    plan.reserve(outline.size());
    for (const Eigen::Vector3d& p : outline)
        plan.append(QPointF(p(axes.across), p(axes.up)));
    return plan;
}
