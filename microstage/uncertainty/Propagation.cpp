#include "microstage/uncertainty/Propagation.h"

#include "microstage/calibrate/Model.h"
#include "microstage/features/FeatureRelations.h"
#include "microstage/measure/Geometry.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

namespace Uncertainty {

namespace {

using Eigen::MatrixXd;
using Eigen::Vector3d;
using Eigen::VectorXd;

// Parameters of the transform for "points as read": factors 1, angles 0.
const std::array<double, 6> Identity{1, 1, 1, 0, 0, 0};

// The number of a feature's own unknowns, for the residual scatter's degrees
// of freedom.
int unknownsOf(TFeatureType type, TCirclePlane plane) {
    switch (type) {
    case TFeatureType::Line:
        return 4;
    case TFeatureType::Circle:
    case TFeatureType::Arc:
        return plane == TCirclePlane::Points ? 6 : 3;
    case TFeatureType::Slot:
        return 5; // centre in its plane, direction, length, width
    case TFeatureType::Plane:
        return 3;
    case TFeatureType::Sphere:
        return 4;
    case TFeatureType::Point:
        return 3;
    }
    return 0;
}

// The angle a circle's points cover around its centre (degrees): 360 less
// the widest gap between neighbours.
double arcCovered(const TFitted& circle, const std::vector<Vector3d>& points) {
    Vector3d normal = circle.direction;
    if (circle.plane == TCirclePlane::XY)
        normal = Vector3d::UnitZ();
    else if (circle.plane == TCirclePlane::XZ)
        normal = Vector3d::UnitY();
    else if (circle.plane == TCirclePlane::YZ)
        normal = Vector3d::UnitX();
    const Vector3d u = normal.unitOrthogonal();
    const Vector3d v = normal.cross(u);
    std::vector<double> angles;
    for (const Vector3d& p : points) {
        const Vector3d d = p - circle.point;
        angles.push_back(std::atan2(d.dot(v), d.dot(u)) * 180 / std::numbers::pi);
    }
    std::sort(angles.begin(), angles.end());
    double widestGap = angles.empty() ? 360 : 360 - (angles.back() - angles.front());
    for (std::size_t i = 1; i < angles.size(); ++i)
        widestGap = std::max(widestGap, angles[i] - angles[i - 1]);
    return 360 - widestGap;
}

// The fit's own scatter per coordinate (mm²), with its degrees of freedom.
double scatterOf(const TFitted& fitted, TFeatureType type, TCirclePlane plane, int n) {
    const int unknowns = unknownsOf(type, plane);
    return n > unknowns ? fitted.rms * fitted.rms * n / (n - unknowns) : 0;
}

// Raises the readings' variances at `indices` to at least `variance`.
void atLeast(Eigen::MatrixXd& covariance, const std::vector<int>& indices, double variance) {
    for (int index : indices)
        for (int axis = 0; axis < 3; ++axis) {
            double& v = covariance(3 * index + axis, 3 * index + axis);
            v = std::max(v, variance);
        }
}

// DeltaX, DeltaY, DeltaZ and DeltaR from `first` to `second`.
Eigen::Vector4d deltas(const Vector3d& first, const Vector3d& second) {
    const Vector3d d = second - first;
    return {d.x(), d.y(), d.z(), d.norm()};
}

std::array<double, 4> standardOf4(const MatrixXd& covariance) {
    std::array<double, 4> u{};
    for (int i = 0; i < 4; ++i)
        u[std::size_t(i)] = std::sqrt(std::max(0.0, covariance(i, i)));
    return u;
}

QString expanded(double value, const QString& unit) {
    return QStringLiteral("U (k=2) = %1 %2").arg(TwoDigits(CoverageFactor * value), unit);
}

} // namespace

MatrixXd Propagate(const Function& f, const VectorXd& x, const MatrixXd& covariance) {
    const VectorXd y = f(x);
    MatrixXd jacobian = MatrixXd::Zero(y.size(), x.size());
    for (Eigen::Index i = 0; i < x.size(); ++i) {
        const double u = std::sqrt(std::max(0.0, covariance(i, i)));
        if (u == 0)
            continue;
        const double h = u / 10;
        VectorXd up = x;
        VectorXd down = x;
        up[i] += h;
        down[i] -= h;
        jacobian.col(i) = (f(up) - f(down)) / (2 * h);
    }
    return jacobian * covariance * jacobian.transpose();
}

TInputs InputsOf(const std::vector<Vector3d>& raw, const std::array<double, 6>& parameters,
                 const TPointBudget& budget, bool calibrated) {
    const Eigen::Index n = Eigen::Index(raw.size());
    TInputs inputs;
    inputs.values.resize(3 * n + 6);
    inputs.covariance = MatrixXd::Zero(3 * n + 6, 3 * n + 6);
    const Eigen::Matrix3d reading = budget.ReadingCovariance();
    for (Eigen::Index i = 0; i < n; ++i) {
        inputs.values.segment<3>(3 * i) = raw[std::size_t(i)];
        inputs.covariance.block<3, 3>(3 * i, 3 * i) = reading;
    }
    for (int k = 0; k < 6; ++k)
        inputs.values[3 * n + k] =
            calibrated ? parameters[std::size_t(k)] : Identity[std::size_t(k)];
    if (calibrated)
        inputs.covariance.bottomRightCorner<6, 6>() = budget.calibration;
    return inputs;
}

std::vector<Vector3d> PointsOf(const VectorXd& inputs, int count, bool calibrated) {
    std::array<double, 6> parameters{};
    for (int k = 0; k < 6; ++k)
        parameters[std::size_t(k)] = inputs[3 * count + k];
    std::vector<Vector3d> points;
    for (int i = 0; i < count; ++i) {
        const Vector3d raw = inputs.segment<3>(3 * i);
        points.push_back(calibrated ? Vector3d(Calibrate::CalibratedPoint<double>(raw, parameters))
                                    : raw);
    }
    return points;
}

Vector3d PointUncertainty(const Vector3d& raw, const std::array<double, 6>& parameters,
                          const TPointBudget& budget, bool calibrated) {
    const TInputs inputs = InputsOf({raw}, parameters, budget, calibrated);
    const MatrixXd covariance = Propagate(
        [calibrated](const VectorXd& x) -> VectorXd { return PointsOf(x, 1, calibrated)[0]; },
        inputs.values, inputs.covariance);
    return covariance.diagonal().cwiseMax(0).cwiseSqrt();
}

std::array<double, 4> DistanceUncertainty(const Vector3d& first, const Vector3d& second,
                                          const std::array<double, 6>& parameters,
                                          const TPointBudget& budget, bool calibrated) {
    const TInputs inputs = InputsOf({first, second}, parameters, budget, calibrated);
    const MatrixXd covariance = Propagate(
        [calibrated](const VectorXd& x) -> VectorXd {
            const std::vector<Vector3d> p = PointsOf(x, 2, calibrated);
            return deltas(p[0], p[1]);
        },
        inputs.values, inputs.covariance);
    std::array<double, 4> u = standardOf4(covariance);
    // The temperature's term belongs to the length alone.
    const double length = (second - first).norm();
    u[3] = std::hypot(u[3], budget.TemperatureUncertainty(length));
    return u;
}

double VertexAngleOf(Vector3d first, Vector3d vertex, Vector3d third, int droppedAxis) {
    if (droppedAxis >= 0) {
        first[droppedAxis] = 0;
        vertex[droppedAxis] = 0;
        third[droppedAxis] = 0;
    }
    const Vector3d u = first - vertex;
    const Vector3d v = third - vertex;
    return std::atan2(u.cross(v).norm(), u.dot(v)) * 180 / std::numbers::pi;
}

std::array<double, 4> AngleUncertainty(const Vector3d& first, const Vector3d& vertex,
                                       const Vector3d& third,
                                       const std::array<double, 6>& parameters,
                                       const TPointBudget& budget, bool calibrated) {
    const TInputs inputs = InputsOf({first, vertex, third}, parameters, budget, calibrated);
    const MatrixXd covariance = Propagate(
        [calibrated](const VectorXd& x) -> VectorXd {
            const std::vector<Vector3d> p = PointsOf(x, 3, calibrated);
            // X-Y drops Z, X-Z drops Y, Y-Z drops X; then the angle in space.
            return Eigen::Vector4d(
                VertexAngleOf(p[0], p[1], p[2], 2), VertexAngleOf(p[0], p[1], p[2], 1),
                VertexAngleOf(p[0], p[1], p[2], 0), VertexAngleOf(p[0], p[1], p[2], -1));
        },
        inputs.values, inputs.covariance);
    return standardOf4(covariance);
}

VectorXd FeatureResults(const TFitted& fitted) {
    VectorXd y(8);
    y << fitted.point, fitted.diameter, fitted.direction, fitted.length;
    return y;
}

double TFeatureUncertainty::Largest() const {
    return std::max(point.norm(), diameter);
}

std::optional<TFeatureUncertainty> FeatureUncertainty(TFeatureType type, TCirclePlane plane,
                                                      const std::vector<Vector3d>& raw,
                                                      const std::array<double, 6>& parameters,
                                                      const TPointBudget& budget, bool calibrated) {
    const int n = int(raw.size());
    TInputs inputs = InputsOf(raw, parameters, budget, calibrated);
    const std::vector<Vector3d> points = PointsOf(inputs.values, n, calibrated);
    const TFitOutcome outcome = FitFeature(type, plane, points);
    if (!outcome.fitted)
        return std::nullopt;
    const TFitted fitted = *outcome.fitted;
    // The fit's own scatter, where it exceeds the budget's (form error,
    // setting worse than the budget says).
    std::vector<int> all(static_cast<std::size_t>(n));
    std::iota(all.begin(), all.end(), 0);
    atLeast(inputs.covariance, all, scatterOf(fitted, type, plane, n));
    const VectorXd base = FeatureResults(fitted);
    const MatrixXd covariance = Propagate(
        [&](const VectorXd& x) -> VectorXd {
            const TFitOutcome moved = FitFeature(type, plane, PointsOf(x, n, calibrated));
            if (!moved.fitted)
                return base;
            VectorXd y = FeatureResults(*moved.fitted);
            // The direction is a line, either sense: follow the fitted one.
            if (y.segment<3>(4).dot(base.segment<3>(4)) < 0)
                y.segment<3>(4) = -y.segment<3>(4);
            return y;
        },
        inputs.values, inputs.covariance);
    const VectorXd u = covariance.diagonal().cwiseMax(0).cwiseSqrt();
    TFeatureUncertainty result;
    result.fitted = fitted;
    result.point = u.segment<3>(0);
    result.diameter = u[3];
    result.direction = u.segment<3>(4);
    result.length = u[7];
    result.weak = WeakGeometry(fitted, points);
    return result;
}

namespace {

// The two ends of a relation from the inputs `x`: a fitted feature, or the
// single point a point end names. False when a feature cannot be fitted.
bool relationEnds(const TRelationInput& from, const TRelationInput& to, const VectorXd& x, int n,
                  bool calibrated, std::array<TFeature, 2>& features,
                  std::array<TRelationEnd, 2>& result) {
    const std::vector<Vector3d> points = PointsOf(x, n, calibrated);
    const std::array<const TRelationInput*, 2> inputs{&from, &to};
    for (std::size_t e = 0; e < 2; ++e) {
        const TRelationInput& end = *inputs[e];
        if (!end.type) {
            if (end.points.empty())
                return false;
            result[e].point = points[std::size_t(end.points.front())];
            result[e].feature = nullptr;
            continue;
        }
        std::vector<Vector3d> used;
        for (int index : end.points)
            used.push_back(points[std::size_t(index)]);
        const TFitOutcome outcome = FitFeature(*end.type, end.plane, used);
        if (!outcome.fitted)
            return false;
        features[e].fit = *outcome.fitted;
        result[e].point = outcome.fitted->point;
        result[e].feature = &features[e];
    }
    return true;
}

// Four results of a relation between two ends, `of` computing them from the
// fitted ends; each feature's points with the larger of the budget's and the
// fit's own scatter. Nothing when an index is out of range or a feature
// cannot be fitted.
using RelationResults =
    std::function<std::optional<Eigen::Vector4d>(const std::array<TRelationEnd, 2>&)>;

std::optional<std::array<double, 4>>
relationUncertainty(const TRelationInput& from, const TRelationInput& to,
                    const std::vector<Vector3d>& raw, const std::array<double, 6>& parameters,
                    const TPointBudget& budget, bool calibrated, const RelationResults& of) {
    const int n = int(raw.size());
    for (const TRelationInput* end : {&from, &to})
        for (int index : end->points)
            if (index < 0 || index >= n)
                return std::nullopt;
    TInputs inputs = InputsOf(raw, parameters, budget, calibrated);
    std::array<TFeature, 2> features;
    std::array<TRelationEnd, 2> base;
    if (!relationEnds(from, to, inputs.values, n, calibrated, features, base))
        return std::nullopt;
    const std::optional<Eigen::Vector4d> baseValues = of(base);
    if (!baseValues)
        return std::nullopt;
    for (std::size_t e = 0; e < 2; ++e)
        if (base[e].feature) {
            const TRelationInput& end = e == 0 ? from : to;
            atLeast(inputs.covariance, end.points,
                    scatterOf(features[e].fit, *end.type, end.plane, int(end.points.size())));
        }
    const MatrixXd covariance = Propagate(
        [&](const VectorXd& x) -> VectorXd {
            std::array<TFeature, 2> moved;
            std::array<TRelationEnd, 2> e;
            if (!relationEnds(from, to, x, n, calibrated, moved, e))
                return *baseValues;
            return of(e).value_or(*baseValues);
        },
        inputs.values, inputs.covariance);
    return standardOf4(covariance);
}

} // namespace

std::optional<std::array<double, 4>> RelationDistanceUncertainty(
    const TRelationInput& from, const TRelationInput& to, const std::vector<Vector3d>& raw,
    const std::array<double, 6>& parameters, const TPointBudget& budget, bool calibrated) {
    return relationUncertainty(
        from, to, raw, parameters, budget, calibrated,
        [](const std::array<TRelationEnd, 2>& e) -> std::optional<Eigen::Vector4d> {
            const std::array<Vector3d, 2> points = DistanceEnds(e[0], e[1]);
            return deltas(points[0], points[1]);
        });
}

std::optional<std::array<double, 4>>
RelationAngleUncertainty(const TRelationInput& first, const TRelationInput& second,
                         const std::vector<Vector3d>& raw, const std::array<double, 6>& parameters,
                         const TPointBudget& budget, bool calibrated) {
    if (!first.type || !second.type)
        return std::nullopt;
    std::optional<std::array<double, 4>> u = relationUncertainty(
        first, second, raw, parameters, budget, calibrated,
        [](const std::array<TRelationEnd, 2>& e) -> std::optional<Eigen::Vector4d> {
            QString problem;
            const auto angles = FeatureAngles(*e[0].feature, *e[1].feature, problem);
            if (!angles)
                return std::nullopt;
            return Eigen::Vector4d((*angles)[0], (*angles)[1], (*angles)[2], (*angles)[3]);
        });
    if (!u)
        return u;
    // A view that sees a feature end-on shows no angle, and has no uncertainty.
    std::array<TFeature, 2> features;
    std::array<TRelationEnd, 2> ends;
    const TInputs inputs = InputsOf(raw, parameters, budget, calibrated);
    if (relationEnds(first, second, inputs.values, int(raw.size()), calibrated, features, ends)) {
        QString problem;
        if (const auto angles = FeatureAngles(features[0], features[1], problem))
            for (std::size_t i = 0; i < 4; ++i)
                if ((*angles)[i] >= UndeterminedLimit)
                    (*u)[i] = std::numeric_limits<double>::quiet_NaN();
    }
    return u;
}

QStringList WeakGeometry(const TFitted& fitted, const std::vector<Vector3d>& points) {
    QStringList weak;
    const int n = int(points.size());
    if (fitted.type != TFeatureType::Point && n < 5)
        weak << QStringLiteral("only %1 points: the form error and the uncertainty rest "
                               "on too few points")
                    .arg(n);
    if (fitted.type == TFeatureType::Circle) {
        const double arc = arcCovered(fitted, points);
        if (arc < 90)
            weak << QStringLiteral("the points cover an arc of %1° only: centre and "
                                   "diameter are weak")
                        .arg(arc, 0, 'f', 0);
    }
    return weak;
}

QString TwoDigits(double value) {
    if (!std::isfinite(value))
        return {};
    // Two significant digits, never in exponent form: 0.14, 1.4, 14, 140.
    const int decimals = value > 0 ? std::clamp(1 - int(std::floor(std::log10(value))), 0, 6) : 0;
    return QString::number(value, 'f', decimals);
}

QString ExpandedMicrometres(double standardMm) {
    return expanded(standardMm * 1000, QStringLiteral("µm"));
}

QString ExpandedArcSeconds(double standardDegrees) {
    return expanded(standardDegrees * 3600, QStringLiteral("″"));
}

} // namespace Uncertainty
