/*
 * Fits lines, planes, circles, arcs, spheres, points and slots to measured 3-D points, and gives
 * each point's deviation from a fitted feature. FitFeature checks the reference, the point count,
 * the finiteness and the distinctness of the points, packs them into an n×3 matrix and passes it
 * to the fitter for the type. The fitters share PrincipalAxes for start frames and for checks
 * against points on one line or in one plane. Circles and spheres are fitted by FitBall: an
 * algebraic start, then Levenberg–Marquardt. Minimum-zone, inscribed and circumscribed references
 * refine the least-squares result through MinimumZoneFrame and FeatureZone. Circles, arcs and
 * slots are fitted in 2-D coordinates of a plane and carried back into 3-D. A failure comes back
 * as a TFitOutcome with no feature and a message for the operator.
 */
#include "microstage/features/FeatureFit.h"

#include "microstage/features/FeatureZone.h"

#include <Eigen/Eigenvalues>
#include <Eigen/Geometry>
#include <Eigen/QR>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <unsupported/Eigen/NonLinearOptimization>
#include <unsupported/Eigen/NumericalDiff>

namespace {

using Eigen::MatrixXd;
using Eigen::Vector3d;
using Eigen::VectorXd;

// Residuals of points (rows of `points`, 2 or 3 columns) from a circle or
// sphere with parameters (centre..., radius): distance from the centre minus
// the radius.
struct BallResiduals {
    using Scalar = double;
    using InputType = VectorXd;
    using ValueType = VectorXd;
    using JacobianType = MatrixXd;
    // Dynamic sizes, as Eigen's LevenbergMarquardt expects of the functor it minimises.
    enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };

    // A reference, so the functor must not outlive the matrix it was built on.
    const MatrixXd& points;

    // The centre's coordinates and the radius.
    int inputs() const { return int(points.cols()) + 1; }
    int values() const { return int(points.rows()); }

    int operator()(const VectorXd& x, VectorXd& f) const {
        const auto dim = points.cols();
        const Eigen::RowVectorXd centre = x.head(dim).transpose();
        // For example, the point (3,4) with centre (0,0) and radius 4 gives 5 - 4 = 1, one unit
        // outside the circle.
        f = (points.rowwise() - centre).rowwise().norm().array() - x(dim);
        return 0;
    }
    // The derivative with respect to the centre is -(p - c)/|p - c|, and with respect to the
    // radius it is -1.
    int df(const VectorXd& x, MatrixXd& jacobian) const {
        const auto dim = points.cols();
        const Eigen::RowVectorXd centre = x.head(dim).transpose();
        const MatrixXd offsets = points.rowwise() - centre;
        const VectorXd distances = offsets.rowwise().norm();
        jacobian.resize(points.rows(), dim + 1);
        for (Eigen::Index i = 0; i < points.rows(); ++i) {
            // A point at the centre pulls in no particular direction.
            const double d = distances(i) > 0 ? distances(i) : 1;
            jacobian.row(i).head(dim) = -offsets.row(i) / d;
            jacobian(i, dim) = -1;
        }
        return 0;
    }
};

// The principal axes of points about their centroid: eigenvalues of the
// scatter matrix ascending, with the axes as columns.
struct PrincipalAxes {
    Eigen::VectorXd centroid;
    Eigen::VectorXd spread; // RMS distance from the centroid along each axis
    // The columns follow the eigenvalues in ascending order: column 0 is the direction of least
    // spread (a plane's normal) and the last column the direction of most spread (a line's
    // direction).
    MatrixXd axes;
};

// Solved at the fixed size of its columns (2 or 3): fits run thousands of
// times when their uncertainty is found, and the scatter needs no heap.
template <int Dim> PrincipalAxes PrincipalOf(const MatrixXd& points) {
    using Vector = Eigen::Matrix<double, Dim, 1>;
    using Matrix = Eigen::Matrix<double, Dim, Dim>;
    const Vector centroid = points.colwise().mean().transpose();
    Matrix scatter = Matrix::Zero();
    for (Eigen::Index i = 0; i < points.rows(); ++i) {
        const Vector d = points.row(i).transpose() - centroid;
        scatter.noalias() += d * d.transpose();
    }
    const Eigen::SelfAdjointEigenSolver<Matrix> solver(scatter);
    PrincipalAxes result;
    result.centroid = centroid;
    // Rounding can leave an eigenvalue slightly negative; clamping it keeps the square root from
    // giving NaN. Points at x = -1 and x = 1 have a scatter of 2 along x, so the spread there is
    // √(2/2) = 1.
    result.spread = (solver.eigenvalues().array().max(0.0) / double(points.rows())).sqrt();
    result.axes = solver.eigenvectors();
    return result;
}

PrincipalAxes Principal(const MatrixXd& points) {
    // Any matrix without two columns is solved as three-dimensional.
    return points.cols() == 2 ? PrincipalOf<2>(points) : PrincipalOf<3>(points);
}

// A unit vector whose largest component is positive, so that one line or plane
// always gets the same direction.
Vector3d Canonical(Vector3d v) {
    v.normalize();
    Eigen::Index largest = 0;
    v.cwiseAbs().maxCoeff(&largest);
    // Example: (0,-3,1) normalises to (0,-0.949,0.316); its largest component is negative, so it
    // becomes (0,0.949,-0.316).
    return v(largest) < 0 ? Vector3d(-v) : v;
}

// Whether the points hold at least `wanted` points further than the
// tolerance from each other.
bool EnoughDistinct(const MatrixXd& points, int wanted) {
    std::vector<Eigen::Index> distinct;
    // The search is greedy and stops once `wanted` distinct points are found. A point within
    // FitTolerance of a point already kept does not count: for A, A plus a hair, and B with wanted
    // 2, A and B are kept and the result is true.
    for (Eigen::Index i = 0; i < points.rows() && int(distinct.size()) < wanted; ++i) {
        const bool known = std::any_of(distinct.begin(), distinct.end(), [&](Eigen::Index j) {
            return (points.row(i) - points.row(j)).norm() < FitTolerance;
        });
        if (!known)
            distinct.push_back(i);
    }
    return int(distinct.size()) >= wanted;
}

struct Ball {
    VectorXd centre;
    double radius = 0;
    // The signed distance of each point from the outline, in the order of the rows.
    VectorXd residuals;
};

// Circle (2 columns) or sphere (3 columns): the algebraic fit of
// |p|^2 = 2 c.p + k as the start, then the geometric fit. Works about the
// centroid so that a small bore far from the origin keeps its precision.
std::optional<Ball> FitBall(const MatrixXd& points) {
    const auto dim = points.cols();
    const Eigen::RowVectorXd origin = points.colwise().mean();
    const MatrixXd centred = points.rowwise() - origin;
    // A linear least-squares problem in c and k: each row is 2(p - origin) followed by 1, and the
    // right side is |p - origin|². QR with column pivoting solves it.
    MatrixXd design(points.rows(), dim + 1);
    design.leftCols(dim) = 2 * centred;
    design.col(dim).setOnes();
    const VectorXd algebraic =
        design.colPivHouseholderQr().solve(centred.rowwise().squaredNorm().eval());
    VectorXd x(dim + 1);
    x.head(dim) = algebraic.head(dim);
    // |p - c|² = r² expands to |p|² = 2c·p + r² - |c|², so r² = k + |c|². A circle about the
    // centroid with radius 2 gives k = 4 and r = 2. The clamp keeps a slightly negative value from
    // giving NaN.
    x(dim) = std::sqrt(std::max(0.0, algebraic(dim) + algebraic.head(dim).squaredNorm()));
    // A NaN or infinite start is refused before the solver sees it.
    if (!x.allFinite())
        return std::nullopt;

    BallResiduals residuals{centred};
    Eigen::LevenbergMarquardt<BallResiduals> solver(residuals);
    // The evaluation limit; reaching it counts as a failure below.
    solver.parameters.maxfev = 400;
    const auto status = solver.minimize(x);
    // Every other status, such as a step too small to make progress, is taken as the result.
    if (status == Eigen::LevenbergMarquardtSpace::ImproperInputParameters ||
        status == Eigen::LevenbergMarquardtSpace::TooManyFunctionEvaluation || !x.allFinite())
        return std::nullopt;
    Ball ball;
    // The solver worked in centred coordinates, so the origin is added back to the centre.
    ball.centre = x.head(dim) + origin.transpose();
    ball.radius = std::abs(x(dim));
    // The residuals at the final parameters; shifting all points does not change their distances
    // from the centre.
    residuals(x, ball.residuals);
    return ball;
}

void SetFormError(TFitted& fitted, const VectorXd& deviations) {
    fitted.count = int(deviations.size());
    // rms and maxDeviation come from these deviations, while each fitter sets form separately.
    fitted.rms = std::sqrt(deviations.squaredNorm() / double(deviations.size()));
    fitted.maxDeviation = deviations.cwiseAbs().maxCoeff();
}

double PeakToValley(const VectorXd& deviations) {
    // Signed values, so a residual inside the outline counts: -0.002, 0.001 and 0.003 give 0.005.
    return deviations.maxCoeff() - deviations.minCoeff();
}

// The minimum-zone line or plane about `frame` (origin, then unit axes: the
// one or two along the feature, then the one across it), by the Chebyshev
// fit of the heights across over the positions along. The heights are
// vertical to the start frame, so the fit is repeated in the tilted frame
// until the tilt vanishes and heights and distances agree. Returns the zone's
// width; `origin` ends on the zone's middle, `axes` tilted with it.
std::optional<double> MinimumZoneFrame(const MatrixXd& points, Vector3d& origin,
                                       std::vector<Vector3d>& axes) {
    // One axis along a line, two along a plane; the last axis in `axes` is the one across.
    const Eigen::Index along = Eigen::Index(axes.size()) - 1;
    std::optional<double> width;
    // At most four passes; if the tilt has not vanished by then, the width of the fourth pass is
    // returned.
    for (int pass = 0; pass < 4; ++pass) {
        const MatrixXd centred = points.rowwise() - origin.transpose();
        // The columns are a constant and the position along each axis. Chebyshev fits the heights
        // across to them with the smallest largest error, which is halfWidth.
        MatrixXd model(points.rows(), along + 1);
        model.col(0).setOnes();
        for (Eigen::Index a = 0; a < along; ++a)
            model.col(a + 1) = centred * axes[size_t(a)];
        const auto fit = FeatureZone::Chebyshev(model, centred * axes.back());
        if (!fit)
            return std::nullopt;
        width = 2 * fit->halfWidth;
        Vector3d& across = axes.back();
        // The constant term moves the origin onto the middle of the zone.
        origin += fit->coefficients(0) * across;
        // The fitted height c0 + Σ ca·ta has normal across - Σ ca·axis_a. For a line with slope
        // 0.01, that is across - 0.01·along.
        Vector3d normal = across;
        for (Eigen::Index a = 0; a < along; ++a)
            normal -= fit->coefficients(a + 1) * axes[size_t(a)];
        normal.normalize();
        // The axes along are tilted into the new plane, and for a plane the second one is made
        // square to the first again.
        for (Eigen::Index a = 0; a < along; ++a) {
            Vector3d& axis = axes[size_t(a)];
            axis = (axis - axis.dot(normal) * normal).normalized();
        }
        if (along == 2)
            axes[1] = (axes[1] - axes[1].dot(axes[0]) * axes[0]).normalized();
        across = normal;
        // The slopes are practically zero, so heights in this frame are distances and the zone is
        // final.
        if (fit->coefficients.tail(along).cwiseAbs().maxCoeff() < 1e-15)
            break;
    }
    return width;
}

QString NoZone(TFeatureType type, TFitReference reference) {
    return QStringLiteral("The %1 %2 fit found no result. Check the points, or fit the least-"
                          "squares %2.")
        .arg(FitReferenceTitle(reference).toLower(), FeatureTypeName(type).toLower());
}

QString NoConvergence(TFeatureType type) {
    return QStringLiteral("The %1 fit did not settle on a result. Check the points and fit again.")
        .arg(FeatureTypeName(type).toLower());
}

TFitOutcome FitLine(const MatrixXd& points, TFitReference reference) {
    const PrincipalAxes principal = Principal(points);
    // The axis of most spread is the line's direction.
    Vector3d direction = Canonical(principal.axes.col(2));
    // Straightness is measured in the plane the points span: across the
    // line, along their second principal axis.
    Vector3d side = principal.axes.col(1);
    Vector3d origin = principal.centroid;
    MatrixXd centred = points.rowwise() - origin.transpose();
    const VectorXd lsAlong = centred * direction;
    // Unsigned distances from the line, which give rms and the largest deviation.
    const VectorXd across = (centred - lsAlong * direction.transpose()).rowwise().norm();
    TFitted fitted;
    fitted.type = TFeatureType::Line;
    fitted.reference = reference;
    SetFormError(fitted, across);
    // Signed heights along the in-plane side axis, so the form has a top and a bottom.
    fitted.form = PeakToValley(centred * side);
    if (reference == TFitReference::MinimumZone) {
        // One axis along the line, then the one across, in the order MinimumZoneFrame expects.
        std::vector<Vector3d> axes{direction, side};
        const auto width = MinimumZoneFrame(points, origin, axes);
        if (!width)
            return {std::nullopt, NoZone(TFeatureType::Line, reference)};
        direction = Canonical(axes[0]);
        fitted.form = *width;
        // The extent is measured again about the zone's moved origin.
        centred = points.rowwise() - origin.transpose();
    }
    const VectorXd along = centred * direction;
    fitted.direction = direction;
    // The point is the middle of the extent, and the length is its span. Positions from -3 to 7
    // along the line give the point origin + 2·direction and a length of 10.
    fitted.point = origin + direction * (along.minCoeff() + along.maxCoeff()) / 2;
    fitted.length = along.maxCoeff() - along.minCoeff();
    return {fitted, {}};
}

TFitOutcome FitPlane(const MatrixXd& points, TFitReference reference) {
    const PrincipalAxes principal = Principal(points);
    // spread(1) is the second smallest spread; when it is near zero, all points lie close to one
    // line.
    if (principal.spread(1) < FitTolerance)
        return {std::nullopt, QStringLiteral("The points lie on one line: they define no plane. "
                                             "Add a point beside that line.")};
    TFitted fitted;
    fitted.type = TFeatureType::Plane;
    fitted.reference = reference;
    // The axis of least spread is the plane's normal.
    fitted.direction = Canonical(principal.axes.col(0));
    fitted.point = principal.centroid;
    const VectorXd heights = (points.rowwise() - principal.centroid.transpose()) * fitted.direction;
    SetFormError(fitted, heights);
    fitted.form = PeakToValley(heights);
    if (reference == TFitReference::MinimumZone) {
        Vector3d origin = principal.centroid;
        // The two in-plane axes come first, largest first, and the normal last, as
        // MinimumZoneFrame expects.
        std::vector<Vector3d> axes{principal.axes.col(2), principal.axes.col(1),
                                   principal.axes.col(0)};
        const auto width = MinimumZoneFrame(points, origin, axes);
        if (!width)
            return {std::nullopt, NoZone(TFeatureType::Plane, reference)};
        fitted.direction = Canonical(axes[2]);
        // The centroid, carried onto the zone's middle plane.
        fitted.point = principal.centroid -
                       fitted.direction * (principal.centroid - origin).dot(fitted.direction);
        fitted.form = *width;
    }
    return {fitted, {}};
}

TFitOutcome FitSphere(const MatrixXd& points) {
    const PrincipalAxes principal = Principal(points);
    // The smallest spread near zero means the points lie in one plane, which leaves the sphere's
    // centre undetermined.
    if (principal.spread(0) < FitTolerance)
        return {std::nullopt, QStringLiteral("The points lie in one plane: they define no sphere. "
                                             "Add a point outside that plane.")};
    const auto ball = FitBall(points);
    if (!ball)
        return {std::nullopt, NoConvergence(TFeatureType::Sphere)};
    TFitted fitted;
    fitted.type = TFeatureType::Sphere;
    fitted.point = ball->centre;
    fitted.diameter = 2 * ball->radius;
    SetFormError(fitted, ball->residuals);
    fitted.form = PeakToValley(ball->residuals);
    return {fitted, {}};
}

// The mean of the points; their spread about it is the form.
TFitOutcome FitPoint(const MatrixXd& points) {
    TFitted fitted;
    fitted.type = TFeatureType::Point;
    fitted.point = points.colwise().mean().transpose();
    const VectorXd distances = (points.rowwise() - fitted.point.transpose()).rowwise().norm();
    SetFormError(fitted, distances);
    // The diameter of the ball about the mean that just holds every point.
    fitted.form = 2 * fitted.maxDeviation;
    return {fitted, {}};
}

// The two stage axes a plan view shows, and the one it looks along.
struct ViewAxes {
    // Indices of the stage axes: 0 is X, 1 is Y, 2 is Z.
    int across, up, along;
};

ViewAxes AxesOf(TCirclePlane plane) {
    switch (plane) {
    case TCirclePlane::XZ:
        return {0, 2, 1};
    case TCirclePlane::YZ:
        return {1, 2, 0};
    case TCirclePlane::XY:
    // Points falls through to the XY view.
    case TCirclePlane::Points:
        break;
    }
    return {0, 1, 2};
}

TFitOutcome FitCircle(const MatrixXd& points, TCirclePlane plane, TFitReference reference) {
    const QString collinear = QStringLiteral("The points lie on one line%1: they define no circle. "
                                             "Pick points around the circle.");
    // The circle's plane: an origin, two unit axes in it and its normal.
    Vector3d origin, u, v, normal;
    if (plane == TCirclePlane::Points) {
        // Own plane: the normal is the axis of least spread, u is the axis of most spread, and v
        // completes a right-handed frame.
        const PrincipalAxes principal = Principal(points);
        if (principal.spread(1) < FitTolerance)
            return {std::nullopt, collinear.arg(QString())};
        origin = principal.centroid;
        normal = Canonical(principal.axes.col(0));
        u = principal.axes.col(2);
        v = normal.cross(u);
    } else {
        const ViewAxes axes = AxesOf(plane);
        // The origin is zero except on the view's axis, so the 2-D coordinates are the stage
        // coordinates and the circle sits at the points' mean depth.
        origin = Vector3d::Zero();
        origin(axes.along) = points.col(axes.along).mean();
        u = Vector3d::Unit(axes.across);
        v = Vector3d::Unit(axes.up);
        normal = Vector3d::Unit(axes.along);
    }
    MatrixXd inPlane(points.rows(), 2);
    const MatrixXd centred = points.rowwise() - origin.transpose();
    inPlane.col(0) = centred * u;
    inPlane.col(1) = centred * v;
    // Points that are distinct in 3-D can coincide or line up when seen in one view, so the view
    // is checked again here.
    if (plane != TCirclePlane::Points) {
        const QString where = QStringLiteral(" in the %1 view").arg(CirclePlaneName(plane));
        if (!EnoughDistinct(inPlane, MinimumPoints(TFeatureType::Circle)))
            return {std::nullopt,
                    QStringLiteral("The points coincide in the %1 view: a circle needs 3 "
                                   "different points there. Pick other points or fit the circle "
                                   "in the plane of its points.")
                        .arg(CirclePlaneName(plane))};
        if (Principal(inPlane).spread(0) < FitTolerance)
            return {std::nullopt, collinear.arg(where)};
    }
    const auto ball = FitBall(inPlane);
    if (!ball)
        return {std::nullopt, NoConvergence(TFeatureType::Circle)};
    TFitted fitted;
    fitted.type = TFeatureType::Circle;
    fitted.plane = plane;
    fitted.reference = reference;
    fitted.direction = normal;
    SetFormError(fitted, ball->residuals);
    Eigen::Vector2d centre = ball->centre;
    double radius = ball->radius;
    fitted.form = PeakToValley(ball->residuals);
    // Any reference other than least squares refines the least-squares centre and radius.
    if (reference != TFitReference::LeastSquares) {
        const bool bounding = reference != TFitReference::MinimumZone;
        // Inscribed and circumscribed circles need points on more than half the outline: a largest
        // gap beyond π (half a turn in radians) is refused. The minimum zone skips this check.
        if (bounding && FeatureZone::LargestGap(inPlane, centre) > std::numbers::pi)
            return {std::nullopt,
                    QStringLiteral("The points cover less than half the circle: its %1 circle "
                                   "is not defined. Pick points all around it, or fit the least-"
                                   "squares circle.")
                        .arg(FitReferenceTitle(reference).toLower())};
        const auto zone =
            reference == TFitReference::MinimumZone ? FeatureZone::TCircleZone::MinimumZone
            : reference == TFitReference::Inscribed ? FeatureZone::TCircleZone::Inscribed
                                                    : FeatureZone::TCircleZone::Circumscribed;
        const auto circle = FeatureZone::FitCircle(inPlane, {centre, radius}, zone);
        if (!circle)
            return {std::nullopt, NoZone(TFeatureType::Circle, reference)};
        centre = circle->centre;
        radius = circle->radius;
        // Only the form follows the refined circle; rms and maxDeviation stay those of the
        // least-squares residuals.
        const VectorXd distances = (inPlane.rowwise() - centre.transpose()).rowwise().norm();
        fitted.form = PeakToValley(distances);
    }
    // The 2-D centre is carried back into 3-D through the plane's origin and axes.
    fitted.point = origin + centre(0) * u + centre(1) * v;
    fitted.diameter = 2 * radius;
    return {fitted, {}};
}

// The angle of `offset` in a plane, degrees from 0 to 360.
double AngleIn(const TPlaneAxes& axes, const Vector3d& offset) {
    const double degrees =
        std::atan2(offset.dot(axes.v), offset.dot(axes.u)) * 180 / std::numbers::pi;
    // atan2 gives degrees in (-180, 180], so a negative angle is turned up by a full turn: -90
    // becomes 270.
    const double turned = degrees < 0 ? degrees + 360 : degrees;
    // Just below 0 turns to 360 itself, which is 0.
    return turned < 360 ? turned : 0;
}

// A circle on part of its outline: the circle's fit, then the stretch its
// points cover, which is all of the circle but the widest gap between them.
TFitOutcome FitArc(const MatrixXd& points, TCirclePlane plane, TFitReference reference) {
    // The arc is the circle's fit, reference included, with its angles added.
    TFitOutcome outcome = FitCircle(points, plane, reference);
    if (!outcome.fitted)
        return outcome;
    TFitted& arc = *outcome.fitted;
    arc.type = TFeatureType::Arc;
    // The same frame the arc's angles are measured in wherever it is drawn or read.
    const TPlaneAxes axes = PlaneAxes(arc);
    std::vector<double> angles;
    for (Eigen::Index i = 0; i < points.rows(); ++i)
        angles.push_back(AngleIn(axes, points.row(i).transpose() - arc.point));
    std::sort(angles.begin(), angles.end());
    // The gap from the last angle round to the first, then between neighbours.
    double widest = angles.front() + 360 - angles.back();
    arc.startAngle = angles.front();
    arc.endAngle = angles.back();
    // The arc runs counterclockwise from the angle after the widest gap to the angle before it.
    // Angles 10, 200 and 350 have gaps of 20 (wrapping round), 190 and 150, so the arc runs from
    // 200 to 10.
    for (size_t i = 1; i < angles.size(); ++i) {
        if (angles[i] - angles[i - 1] > widest) {
            widest = angles[i] - angles[i - 1];
            arc.startAngle = angles[i];
            arc.endAngle = angles[i - 1];
        }
    }
    return outcome;
}

// The distance of a point at (along, across) from the outline of a slot
// centred on the origin whose end circles of radius `radius` sit at
// +-`half` along: from the segment between them, less the radius.
double SlotDistance(double along, double across, double half, double radius) {
    // Example: along 5, half 3, across 4 and radius 2 give hypot(2,4) - 2 ≈ 2.47. On a flat side,
    // along 1 and across 2 give 0.
    return std::hypot(std::max(std::abs(along) - half, 0.0), across) - radius;
}

// Residuals of points in a plane (two columns) from a slot with parameters
// centre x, centre y, angle of the long axis, half the distance between the
// end circles' centres, radius.
struct SlotResiduals {
    using Scalar = double;
    using InputType = VectorXd;
    using ValueType = VectorXd;
    using JacobianType = MatrixXd;
    enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };

    // The points must outlive the functor.
    const MatrixXd* points = nullptr;

    // The slot's five parameters.
    int inputs() const { return 5; }
    int values() const { return int(points->rows()); }

    int operator()(const VectorXd& x, VectorXd& f) const {
        const Eigen::Vector2d axis(std::cos(x(2)), std::sin(x(2)));
        const Eigen::Vector2d side(-axis.y(), axis.x());
        f.resize(points->rows());
        for (Eigen::Index i = 0; i < points->rows(); ++i) {
            const Eigen::Vector2d offset = points->row(i).transpose() - x.head<2>();
            // The absolute values let the solver pass through negative lengths without changing
            // the outline.
            f(i) = SlotDistance(offset.dot(axis), offset.dot(side), std::abs(x(3)), std::abs(x(4)));
        }
        return 0;
    }
};

// The plan view whose plane lies closest to the points' own plane.
TCirclePlane NearestViewPlane(const MatrixXd& points) {
    const Vector3d normal = Principal(points).axes.col(0);
    Eigen::Index along = 2;
    // The largest component of the normal picks the view: z gives XY, y gives XZ, and x gives YZ.
    normal.cwiseAbs().maxCoeff(&along);
    return along == 2 ? TCirclePlane::XY : along == 1 ? TCirclePlane::XZ : TCirclePlane::YZ;
}

// A slot in a plan view's plane: its long axis and extent from the points'
// principal axes as the start, then the geometric fit of the outline.
TFitOutcome FitSlot(const MatrixXd& points, TCirclePlane plane) {
    // A slot is always fitted in a plan view; Points is replaced by the view nearest to the
    // points' plane.
    if (plane == TCirclePlane::Points)
        plane = NearestViewPlane(points);
    const ViewAxes view = AxesOf(plane);
    MatrixXd inPlane(points.rows(), 2);
    // The points' stage coordinates on the view's two axes; their depth is dropped here.
    inPlane.col(0) = points.col(view.across);
    inPlane.col(1) = points.col(view.up);
    const int minimum = MinimumPoints(TFeatureType::Slot);
    if (!EnoughDistinct(inPlane, minimum))
        return {std::nullopt, QStringLiteral("The points coincide in the %1 view: a slot needs %2 "
                                             "different points there, on both sides and both "
                                             "ends. Pick other points.")
                                  .arg(CirclePlaneName(plane))
                                  .arg(minimum)};
    const PrincipalAxes principal = Principal(inPlane);
    if (principal.spread(0) < FitTolerance)
        return {std::nullopt,
                QStringLiteral("The points lie on one line in the %1 view: they define no slot. "
                               "Pick points on both sides and both ends.")
                    .arg(CirclePlaneName(plane))};
    // About the centroid, so that a slot far from the origin keeps its precision.
    const Eigen::Vector2d origin = principal.centroid;
    const MatrixXd centred = inPlane.rowwise() - origin.transpose();
    // The direction of most spread in the view is taken as the slot's long axis.
    const Eigen::Vector2d axis = principal.axes.col(1);
    const Eigen::Vector2d side(-axis.y(), axis.x());
    const VectorXd along = centred * axis;
    const VectorXd across = centred * side;
    // The width across gives the start radius, and the centre starts at the middle of both
    // extents, in centred coordinates.
    const double radius = (across.maxCoeff() - across.minCoeff()) / 2;
    VectorXd x(5);
    x.head<2>() = axis * (along.maxCoeff() + along.minCoeff()) / 2 +
                  side * (across.maxCoeff() + across.minCoeff()) / 2;
    x(2) = std::atan2(axis.y(), axis.x());
    // Half the distance between the end centres is half the length minus the radius, clamped at
    // zero. Positions from -13 to 13 along and -3 to 3 across give radius 3 and half 10.
    x(3) = std::max(0.0, (along.maxCoeff() - along.minCoeff()) / 2 - radius);
    x(4) = radius;
    SlotResiduals residuals{&centred};
    // SlotResiduals has no Jacobian of its own, so NumericalDiff estimates one by differences.
    Eigen::NumericalDiff<SlotResiduals> differentiated(residuals);
    Eigen::LevenbergMarquardt<Eigen::NumericalDiff<SlotResiduals>> solver(differentiated);
    solver.parameters.maxfev = 2000;
    const auto status = solver.minimize(x);
    // Unlike FitBall, reaching the evaluation limit is accepted as a result.
    if (status == Eigen::LevenbergMarquardtSpace::ImproperInputParameters || !x.allFinite())
        return {std::nullopt, NoConvergence(TFeatureType::Slot)};
    VectorXd deviations;
    residuals(x, deviations);
    TFitted fitted;
    fitted.type = TFeatureType::Slot;
    fitted.plane = plane;
    SetFormError(fitted, deviations);
    fitted.form = PeakToValley(deviations);
    const Eigen::Vector2d centre = x.head<2>() + origin;
    fitted.point(view.across) = centre.x();
    fitted.point(view.up) = centre.y();
    // The depth is the points' mean along the view's axis.
    fitted.point(view.along) = points.col(view.along).mean();
    Vector3d direction = Vector3d::Zero();
    direction(view.across) = std::cos(x(2));
    direction(view.up) = std::sin(x(2));
    fitted.direction = Canonical(direction);
    // The width is the diameter, and the length runs from end to end: half 10 and radius 3 give a
    // width of 6 and a length of 26.
    fitted.diameter = 2 * std::abs(x(4));
    fitted.length = 2 * (std::abs(x(3)) + std::abs(x(4)));
    return {fitted, {}};
}

} // namespace

int MinimumPoints(TFeatureType type) {
    switch (type) {
    case TFeatureType::Line:
        return 2;
    case TFeatureType::Circle:
    case TFeatureType::Plane:
        return 3;
    case TFeatureType::Sphere:
        return 4;
    case TFeatureType::Point:
        return 1;
    case TFeatureType::Arc:
        return 3;
    case TFeatureType::Slot:
        // Five unknowns, and a point to spare so that a wrong outline shows.
        return 6;
    }
    // Reached only for a value outside the enumerators.
    return 4;
}

bool IsPlanar(TFeatureType type) {
    return type == TFeatureType::Circle || type == TFeatureType::Arc || type == TFeatureType::Slot;
}

TPlaneAxes PlaneAxes(const TFitted& fitted) {
    // A slot, or any feature fitted in a plan view, takes the view's own axes.
    if (fitted.plane != TCirclePlane::Points || fitted.type == TFeatureType::Slot) {
        const ViewAxes view = AxesOf(fitted.plane);
        return {Vector3d::Unit(view.across), Vector3d::Unit(view.up), Vector3d::Unit(view.along)};
    }
    // For a feature in its own plane, u is the across axis of the view nearest the plane, carried
    // into the plane, and v is turned to point up. A normal of (0,0,1) gives u = (1,0,0) and v =
    // (0,1,0).
    const Vector3d normal = fitted.direction.normalized();
    Eigen::Index along = 2;
    normal.cwiseAbs().maxCoeff(&along);
    const ViewAxes view = AxesOf(along == 2   ? TCirclePlane::XY
                                 : along == 1 ? TCirclePlane::XZ
                                              : TCirclePlane::YZ);
    const Vector3d across = Vector3d::Unit(view.across);
    const Vector3d u = (across - across.dot(normal) * normal).normalized();
    Vector3d v = normal.cross(u);
    if (v(view.up) < 0)
        v = -v;
    return {u, v, normal};
}

double ArcSpan(const TFitted& arc) {
    // The counterclockwise span from start to end, in (0, 360]. Equal angles mean the full circle;
    // a start of 200 and an end of 10 give 170.
    const double span = std::fmod(arc.endAngle - arc.startAngle + 360, 360);
    return span > 0 ? span : 360;
}

QString FeatureTypeName(TFeatureType type) {
    switch (type) {
    case TFeatureType::Line:
        return QStringLiteral("Line");
    case TFeatureType::Circle:
        return QStringLiteral("Circle");
    case TFeatureType::Plane:
        return QStringLiteral("Plane");
    case TFeatureType::Sphere:
        return QStringLiteral("Sphere");
    case TFeatureType::Point:
        return QStringLiteral("Point");
    case TFeatureType::Arc:
        return QStringLiteral("Arc");
    case TFeatureType::Slot:
        return QStringLiteral("Slot");
    }
    return {};
}

QString CirclePlaneName(TCirclePlane plane) {
    switch (plane) {
    case TCirclePlane::Points:
        return QStringLiteral("3D");
    case TCirclePlane::XY:
        return QStringLiteral("X-Y");
    case TCirclePlane::XZ:
        return QStringLiteral("X-Z");
    case TCirclePlane::YZ:
        return QStringLiteral("Y-Z");
    }
    return {};
}

QString FitReferenceName(TFitReference reference) {
    switch (reference) {
    case TFitReference::LeastSquares:
        return QStringLiteral("LS");
    case TFitReference::MinimumZone:
        return QStringLiteral("MZ");
    case TFitReference::Inscribed:
        return QStringLiteral("MI");
    case TFitReference::Circumscribed:
        return QStringLiteral("MC");
    }
    return {};
}

QString FitReferenceTitle(TFitReference reference) {
    switch (reference) {
    case TFitReference::LeastSquares:
        return QStringLiteral("Least squares");
    case TFitReference::MinimumZone:
        return QStringLiteral("Minimum zone");
    case TFitReference::Inscribed:
        return QStringLiteral("Maximum inscribed");
    case TFitReference::Circumscribed:
        return QStringLiteral("Minimum circumscribed");
    }
    return {};
}

// Least squares applies to every type; minimum zone to all but spheres, points and slots;
// inscribed and circumscribed only to circles and arcs.
bool ReferenceApplies(TFeatureType type, TFitReference reference) {
    switch (reference) {
    case TFitReference::LeastSquares:
        return true;
    case TFitReference::MinimumZone:
        return type != TFeatureType::Sphere && type != TFeatureType::Point &&
               type != TFeatureType::Slot;
    case TFitReference::Inscribed:
    case TFitReference::Circumscribed:
        break;
    }
    return type == TFeatureType::Circle || type == TFeatureType::Arc;
}

TFitOutcome FitFeature(TFeatureType type, TCirclePlane plane,
                       const std::vector<Eigen::Vector3d>& points, TFitReference reference) {
    const int minimum = MinimumPoints(type);
    // Only a refusal needs the name: fits run thousands of times.
    const auto name = [type] { return FeatureTypeName(type).toLower(); };
    if (!ReferenceApplies(type, reference))
        return {std::nullopt, QStringLiteral("A %1 has no %2 fit. Choose least squares.")
                                  .arg(name(), FitReferenceTitle(reference).toLower())};
    if (int(points.size()) < minimum)
        return {std::nullopt,
                QStringLiteral("A %1 needs at least %2 points; %3 %4 selected.")
                    .arg(name())
                    .arg(minimum)
                    .arg(points.size())
                    .arg(points.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"))};
    MatrixXd matrix(Eigen::Index(points.size()), 3);
    for (size_t i = 0; i < points.size(); ++i)
        matrix.row(Eigen::Index(i)) = points[i].transpose();
    // A NaN or infinite coordinate is refused before any solver can spread it through a fit.
    if (!matrix.allFinite())
        return {std::nullopt, QStringLiteral("A point has no numeric coordinates.")};
    // Distinctness is checked in 3-D against the type's minimum; circle and slot fits check again
    // in their view.
    if (!EnoughDistinct(matrix, minimum))
        return {std::nullopt, QStringLiteral("The points coincide: a %1 needs %2 different points.")
                                  .arg(name())
                                  .arg(minimum)};
    switch (type) {
    case TFeatureType::Line:
        return FitLine(matrix, reference);
    case TFeatureType::Circle:
        return FitCircle(matrix, plane, reference);
    case TFeatureType::Plane:
        return FitPlane(matrix, reference);
    case TFeatureType::Sphere:
        return FitSphere(matrix);
    case TFeatureType::Point:
        return FitPoint(matrix);
    case TFeatureType::Arc:
        return FitArc(matrix, plane, reference);
    case TFeatureType::Slot:
        return FitSlot(matrix, plane);
    }
    return {};
}

std::vector<double> FeatureDeviations(const TFitted& fitted,
                                      const std::vector<Eigen::Vector3d>& points) {
    std::vector<double> deviations;
    deviations.reserve(points.size());
    const TPlaneAxes axes = PlaneAxes(fitted);
    // For a slot, the in-view direction square to its long axis.
    const Vector3d side = axes.normal.cross(fitted.direction);
    for (const Vector3d& p : points) {
        const Vector3d offset = p - fitted.point;
        switch (fitted.type) {
        case TFeatureType::Line:
            // An unsigned distance from the line, which needs a unit direction.
            deviations.push_back(offset.cross(fitted.direction).norm());
            break;
        case TFeatureType::Plane:
            // A signed height above or below the plane.
            deviations.push_back(offset.dot(fitted.direction));
            break;
        case TFeatureType::Slot:
            // Half the distance between the end centres, recovered from length = 2(half + radius).
            deviations.push_back(SlotDistance(offset.dot(fitted.direction), offset.dot(side),
                                              (fitted.length - fitted.diameter) / 2,
                                              fitted.diameter / 2));
            break;
        case TFeatureType::Arc:
        case TFeatureType::Circle: {
            // Only the offset within the circle's plane counts, so a point's height above the
            // plane adds nothing to its deviation.
            const Vector3d inPlane = offset - fitted.direction * offset.dot(fitted.direction);
            deviations.push_back(inPlane.norm() - fitted.diameter / 2);
            break;
        }
        case TFeatureType::Sphere:
            deviations.push_back(offset.norm() - fitted.diameter / 2);
            break;
        case TFeatureType::Point:
            deviations.push_back(offset.norm());
            break;
        }
    }
    return deviations;
}

std::vector<size_t> OutlierIndices(const TFitted& fitted,
                                   const std::vector<Eigen::Vector3d>& points, double k) {
    std::vector<size_t> outliers;
    const std::vector<double> deviations = FeatureDeviations(fitted, points);
    for (size_t i = 0; i < deviations.size(); ++i)
        if (std::abs(deviations[i]) > k * fitted.rms)
            outliers.push_back(i);
    return outliers;
}
