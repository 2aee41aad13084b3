#include "microstage/features/uncertainty/FeatureExpanded.h"

#include "microstage/calibrate/Model.h"
#include "microstage/uncertainty/Propagation.h"

#include <Eigen/LU>

namespace FeatureExpanded {

namespace {

// The readings behind calibrated coordinates: the transform is linear in the
// reading, so its matrix is the images of the unit vectors.
std::vector<Eigen::Vector3d> Readings(const std::vector<Eigen::Vector3d>& points,
                                      const std::array<double, 6>& parameters) {
    Eigen::Matrix3d transform;
    for (int axis = 0; axis < 3; ++axis)
        transform.col(axis) =
            Calibrate::CalibratedPoint<double>(Eigen::Vector3d::Unit(axis), parameters);
    const Eigen::FullPivLU<Eigen::Matrix3d> lu(transform);
    if (!lu.isInvertible())
        return points;
    std::vector<Eigen::Vector3d> readings;
    readings.reserve(points.size());
    for (const Eigen::Vector3d& p : points)
        readings.push_back(lu.solve(p));
    return readings;
}

} // namespace

std::optional<TResult> Of(const TFeature& feature, const std::vector<Eigen::Vector3d>& points,
                          const TInputs& inputs) {
    if (!feature.madeFrom.isEmpty() || points.empty())
        return std::nullopt;
    // An arc's centre and diameter are a circle's; the propagation knows
    // circles, and says when the points cover too short an arc.
    const TFeatureType type =
        feature.fit.type == TFeatureType::Arc ? TFeatureType::Circle : feature.fit.type;
    const auto u = Uncertainty::FeatureUncertainty(
        type, feature.fit.plane, inputs.calibrated ? Readings(points, inputs.parameters) : points,
        inputs.parameters, inputs.budget, inputs.calibrated);
    if (!u)
        return std::nullopt;
    return TResult{Uncertainty::CoverageFactor * u->Largest(), u->weak};
}

QString Cell(const std::optional<TResult>& result) {
    return result ? QString::number(result->expanded * 1000, 'f', 1) : QString();
}

QString Note(const QString& reference, const std::optional<TResult>& result) {
    if (!result)
        return {};
    return (QStringList{QStringLiteral("%1: U (k=2) = %2 µm").arg(reference, Cell(result))} +
            result->weak)
        .join(QStringLiteral("; "));
}

} // namespace FeatureExpanded
