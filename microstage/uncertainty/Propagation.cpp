#include "microstage/uncertainty/Propagation.h"

#include "microstage/calibrate/Model.h"
#include "microstage/features/FeatureRelations.h"
#include "microstage/measure/Geometry.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <numeric>
#include <unsupported/Eigen/AutoDiff>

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

namespace {

// The calibration linearised about the parameters in force. The transform
// is linear in the reading (calibrated = A·raw), so one matrix A carries a
// reading's uncertainty to every point, and a point's sensitivity to the
// parameters is dA/dp_k·raw: found once, not by differences for each result.
class TLinearCalibration {
public:
    TLinearCalibration(const std::array<double, 6>& parameters, const TPointBudget& budget,
                       bool calibrated)
        : parameters_(calibrated ? parameters : Identity)
        , reading_(budget.ReadingCovariance()) {
        if (!calibrated)
            return;
        calibration_ = budget.calibration;
        using Dual = Eigen::AutoDiffScalar<Eigen::Matrix<double, 6, 1>>;
        std::array<Dual, 6> p;
        for (int k = 0; k < 6; ++k)
            p[std::size_t(k)] = Dual(parameters[std::size_t(k)], 6, k);
        for (int c = 0; c < 3; ++c) {
            const Eigen::Matrix<Dual, 3, 1> column =
                Calibrate::CalibratedPoint<Dual>(Vector3d::Unit(c), p);
            for (int r = 0; r < 3; ++r) {
                a_(r, c) = column[r].value();
                for (int k = 0; k < 6; ++k)
                    byParameter_[std::size_t(k)](r, c) = column[r].derivatives()[k];
            }
        }
    }

    Vector3d Calibrated(const Vector3d& raw) const {
        return Calibrate::CalibratedPoint<double>(raw, parameters_);
    }
    std::vector<Vector3d> Calibrated(const std::vector<Vector3d>& raw) const {
        std::vector<Vector3d> points;
        points.reserve(raw.size());
        for (const Vector3d& r : raw)
            points.push_back(Calibrated(r));
        return points;
    }
    // d(calibrated point)/d(parameters) at `raw`.
    Eigen::Matrix<double, 3, 6> ByParameters(const Vector3d& raw) const {
        Eigen::Matrix<double, 3, 6> jacobian;
        for (std::size_t k = 0; k < 6; ++k)
            jacobian.col(Eigen::Index(k)) = byParameter_[k] * raw;
        return jacobian;
    }
    // The covariance of a calibrated point from its reading alone, each
    // axis's variance raised to at least `floor` (mm²).
    Eigen::Matrix3d ReadingPart(double floor) const {
        Eigen::Matrix3d reading = reading_;
        for (int axis = 0; axis < 3; ++axis)
            reading(axis, axis) = std::max(reading(axis, axis), floor);
        return a_ * reading * a_.transpose();
    }
    const ParameterCovariance& Calibration() const { return calibration_; }

private:
    std::array<double, 6> parameters_;
    Eigen::Matrix3d reading_;
    Eigen::Matrix3d a_ = Eigen::Matrix3d::Identity();
    std::array<Eigen::Matrix3d, 6> byParameter_{};
    ParameterCovariance calibration_ = ParameterCovariance::Zero();
};

// The linearised calibration of the last call: a table's rows all share
// one, and working it out again for each row would cost more than the row.
const TLinearCalibration& linearCalibration(const std::array<double, 6>& parameters,
                                            const TPointBudget& budget, bool calibrated) {
    struct TKey {
        std::array<double, 6> parameters;
        Eigen::Matrix3d reading;
        ParameterCovariance calibration;
        bool calibrated;
        bool operator==(const TKey& other) const {
            return parameters == other.parameters && reading == other.reading &&
                   calibration == other.calibration && calibrated == other.calibrated;
        }
    };
    thread_local std::optional<TKey> key;
    thread_local std::optional<TLinearCalibration> last;
    const TKey wanted{parameters, budget.ReadingCovariance(), budget.calibration, calibrated};
    if (!last || !(*key == wanted)) {
        last.emplace(parameters, budget, calibrated);
        key = wanted;
    }
    return *last;
}

// The covariance of results whose gradient by the calibrated points is
// `gradient` (one row a result, three columns a point): each reading its
// own, with its variance raised to `floors` (one a point, or none), and the
// calibration shared by all.
MatrixXd covarianceOf(const TLinearCalibration& calibration, const std::vector<Vector3d>& raw,
                      const MatrixXd& gradient, const std::vector<double>& floors = {}) {
    const Eigen::Index results = gradient.rows();
    MatrixXd covariance = MatrixXd::Zero(results, results);
    Eigen::Matrix<double, Eigen::Dynamic, 6> byParameters =
        Eigen::Matrix<double, Eigen::Dynamic, 6>::Zero(results, 6);
    // A feature's points share one floor: the reading's part changes rarely.
    double floor = 0;
    Eigen::Matrix3d reading = calibration.ReadingPart(floor);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const auto g = gradient.middleCols<3>(3 * Eigen::Index(i));
        if (g.isZero(0))
            continue;
        if (const double wanted = i < floors.size() ? floors[i] : 0; wanted != floor) {
            floor = wanted;
            reading = calibration.ReadingPart(floor);
        }
        covariance.noalias() += g * reading * g.transpose();
        byParameters.noalias() += g * calibration.ByParameters(raw[i]);
    }
    covariance += byParameters * calibration.Calibration() * byParameters.transpose();
    return covariance;
}

// The gradient of the angle between the arms `u` and `w` by `u` (radians
// per mm); zero where the arms are in line, where the angle has no slope
// either way.
Vector3d angleSlope(const Vector3d& u, const Vector3d& w) {
    const Vector3d n = u.cross(w);
    const double size = n.norm();
    if (u.isZero(0) || w.isZero(0))
        return Vector3d::Constant(std::numeric_limits<double>::quiet_NaN());
    if (size == 0)
        return Vector3d::Zero();
    return u.cross(n) / (u.squaredNorm() * size);
}

// The step of a difference for a calibrated coordinate of standard
// uncertainty `u`: a tenth of it, or 0.1 µm where it has none (the
// calibration's part still needs the slope).
double stepFor(double u) {
    return u > 0 ? u / 10 : 1e-4;
}

// The gradient of `of` (k results of the calibrated points) by the points
// at `used`, by forward differences from `base` (what `of` gives for the
// points as they are); the other points' columns stay zero. `steps`: a
// standard uncertainty per point and axis. A tenth of a micrometre is far
// below the curvature of any fit, so one side is enough and a fit is done
// once a coordinate, not twice.
template <typename Results>
MatrixXd differences(std::vector<Vector3d> points, const std::vector<int>& used,
                     const std::vector<Vector3d>& steps, const VectorXd& base, const Results& of) {
    MatrixXd gradient = MatrixXd::Zero(base.size(), 3 * Eigen::Index(points.size()));
    for (int index : used) {
        Vector3d& p = points[std::size_t(index)];
        for (int axis = 0; axis < 3; ++axis) {
            const double h = stepFor(steps[std::size_t(index)][axis]);
            const double kept = p[axis];
            p[axis] = kept + h;
            gradient.col(3 * index + axis) = (of(points) - base) / h;
            p[axis] = kept;
        }
    }
    return gradient;
}

// Each point's standard uncertainty per calibrated axis from its reading,
// raised to `floor`: the size of a difference's step.
std::vector<Vector3d> stepsOf(const TLinearCalibration& calibration,
                              const std::vector<double>& floors) {
    std::vector<Vector3d> steps;
    for (double floor : floors)
        steps.push_back(calibration.ReadingPart(floor).diagonal().cwiseMax(0).cwiseSqrt());
    return steps;
}

} // namespace

Vector3d PointUncertainty(const Vector3d& raw, const std::array<double, 6>& parameters,
                          const TPointBudget& budget, bool calibrated) {
    const TLinearCalibration& calibration = linearCalibration(parameters, budget, calibrated);
    const MatrixXd covariance =
        covarianceOf(calibration, {raw}, Eigen::Matrix3d::Identity().eval());
    return covariance.diagonal().cwiseMax(0).cwiseSqrt();
}

std::array<double, 4> DistanceUncertainty(const Vector3d& first, const Vector3d& second,
                                          const std::array<double, 6>& parameters,
                                          const TPointBudget& budget, bool calibrated) {
    const TLinearCalibration& calibration = linearCalibration(parameters, budget, calibrated);
    const Vector3d d = calibration.Calibrated(second) - calibration.Calibrated(first);
    // DeltaX, DeltaY, DeltaZ, then DeltaR (no slope for points that coincide).
    Eigen::Matrix<double, 4, 3> slope;
    slope.topRows<3>().setIdentity();
    const double length = d.norm();
    slope.row(3) =
        length > 0 ? Eigen::RowVector3d(d.transpose() / length) : Eigen::RowVector3d::Zero();
    MatrixXd gradient(4, 6);
    gradient << -slope, slope;
    std::array<double, 4> u = standardOf4(covarianceOf(calibration, {first, second}, gradient));
    // The temperature's term belongs to the length alone.
    u[3] = std::hypot(u[3], budget.TemperatureUncertainty((second - first).norm()));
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
    const TLinearCalibration& calibration = linearCalibration(parameters, budget, calibrated);
    const Vector3d a = calibration.Calibrated(first);
    const Vector3d v = calibration.Calibrated(vertex);
    const Vector3d b = calibration.Calibrated(third);
    MatrixXd gradient(4, 9);
    // X-Y drops Z, X-Z drops Y, Y-Z drops X; then the angle in space.
    const std::array<int, 4> dropped{2, 1, 0, -1};
    for (std::size_t row = 0; row < 4; ++row) {
        Vector3d u = a - v;
        Vector3d w = b - v;
        if (dropped[row] >= 0)
            u[dropped[row]] = w[dropped[row]] = 0;
        const Vector3d byFirst = angleSlope(u, w) * 180 / std::numbers::pi;
        const Vector3d byThird = angleSlope(w, u) * 180 / std::numbers::pi;
        gradient.row(Eigen::Index(row)) << byFirst.transpose(), -(byFirst + byThird).transpose(),
            byThird.transpose();
    }
    return standardOf4(covarianceOf(calibration, {first, vertex, third}, gradient));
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
    const TLinearCalibration& calibration = linearCalibration(parameters, budget, calibrated);
    const std::vector<Vector3d> points = calibration.Calibrated(raw);
    const TFitOutcome outcome = FitFeature(type, plane, points);
    if (!outcome.fitted)
        return std::nullopt;
    const TFitted fitted = *outcome.fitted;
    // The fit's own scatter, where it exceeds the budget's (form error,
    // setting worse than the budget says).
    const std::vector<double> floors(std::size_t(n), scatterOf(fitted, type, plane, n));
    std::vector<int> all(static_cast<std::size_t>(n));
    std::iota(all.begin(), all.end(), 0);
    const VectorXd base = FeatureResults(fitted);
    const auto refit = [&](const std::vector<Vector3d>& moved) -> VectorXd {
        const TFitOutcome again = FitFeature(type, plane, moved);
        if (!again.fitted)
            return base;
        VectorXd y = FeatureResults(*again.fitted);
        // The direction is a line, either sense: follow the fitted one.
        if (y.segment<3>(4).dot(base.segment<3>(4)) < 0)
            y.segment<3>(4) = -y.segment<3>(4);
        return y;
    };
    const MatrixXd gradient = differences(points, all, stepsOf(calibration, floors), base, refit);
    const MatrixXd covariance = covarianceOf(calibration, raw, gradient, floors);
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

// The two ends of a relation from the calibrated points: a fitted feature,
// or the single point a point end names. False when a feature cannot be
// fitted.
bool relationEnds(const TRelationInput& from, const TRelationInput& to,
                  const std::vector<Vector3d>& points, std::array<TFeature, 2>& features,
                  std::array<TRelationEnd, 2>& result) {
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
    const TLinearCalibration& calibration = linearCalibration(parameters, budget, calibrated);
    const std::vector<Vector3d> points = calibration.Calibrated(raw);
    std::array<TFeature, 2> features;
    std::array<TRelationEnd, 2> base;
    if (!relationEnds(from, to, points, features, base))
        return std::nullopt;
    const std::optional<Eigen::Vector4d> baseValues = of(base);
    if (!baseValues)
        return std::nullopt;
    std::vector<double> floors(std::size_t(n), 0.0);
    std::vector<int> used;
    for (std::size_t e = 0; e < 2; ++e) {
        const TRelationInput& end = e == 0 ? from : to;
        const double floor = base[e].feature ? scatterOf(features[e].fit, *end.type, end.plane,
                                                         int(end.points.size()))
                                             : 0.0;
        for (int index : end.points) {
            floors[std::size_t(index)] = std::max(floors[std::size_t(index)], floor);
            if (std::find(used.begin(), used.end(), index) == used.end())
                used.push_back(index);
        }
    }
    const MatrixXd gradient =
        differences(points, used, stepsOf(calibration, floors), VectorXd(*baseValues),
                    [&](const std::vector<Vector3d>& moved) -> VectorXd {
                        std::array<TFeature, 2> movedFeatures;
                        std::array<TRelationEnd, 2> e;
                        if (!relationEnds(from, to, moved, movedFeatures, e))
                            return *baseValues;
                        return of(e).value_or(*baseValues);
                    });
    return standardOf4(covarianceOf(calibration, raw, gradient, floors));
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
    const TLinearCalibration& calibration = linearCalibration(parameters, budget, calibrated);
    const std::vector<Vector3d> points = calibration.Calibrated(raw);
    if (relationEnds(first, second, points, features, ends)) {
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
