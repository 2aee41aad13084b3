#include "microstage/calibrate/Solver.h"

#include "microstage/calibrate/FieldText.h"
#include "microstage/calibrate/Model.h"

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <unsupported/Eigen/AutoDiff>
#include <unsupported/Eigen/LevenbergMarquardt>

#include <cmath>

namespace Calibrate {

namespace {

using Eigen::MatrixXd;
using Eigen::Vector3d;
using Eigen::VectorXd;

constexpr int PlacementCount = 6; // rotation and translation of the reference
constexpr int MaxUnknowns = ParameterCount + PlacementCount;

// A parameter counts as undetermined when the part of its effect that no
// other unknown can take over is below this fraction of the reference's size
// (per unit scale factor or per radian): for a flat plate, a tilt below about
// 0.1 % of its size.
constexpr double DeterminedTolerance = 1e-3;

const std::array<double, ParameterCount> Identity{1, 1, 1, 0, 0, 0};

using Derivatives = Eigen::Matrix<double, Eigen::Dynamic, 1, 0, MaxUnknowns, 1>;
using Dual = Eigen::AutoDiffScalar<Derivatives>;
template <typename T> using Vec3 = Eigen::Matrix<T, 3, 1>;

// A fixed value among the unknowns. Automatic derivatives of fixed values
// are zero vectors of full length: Eigen's AutoDiffScalar does not reconcile
// an empty derivative with a full one inside a longer expression.
template <typename T> T constant(double value, Eigen::Index) {
    return T(value);
}
template <> Dual constant<Dual>(double value, Eigen::Index unknowns) {
    return Dual(value, Derivatives::Zero(unknowns));
}

// The rotation of an unnormalised quaternion (1, w): smooth everywhere and
// the identity at w = 0, where the corrections of the placement start.
template <typename T> Vec3<T> rotated(const Vec3<T>& w, const Vector3d& m) {
    const T& a = w.x();
    const T& b = w.y();
    const T& c = w.z();
    const T norm = 1.0 + a * a + b * b + c * c;
    const T x = (1.0 + a * a - b * b - c * c) * m.x() + 2.0 * (a * b - c) * m.y() +
                2.0 * (a * c + b) * m.z();
    const T y = 2.0 * (a * b + c) * m.x() + (1.0 - a * a + b * b - c * c) * m.y() +
                2.0 * (b * c - a) * m.z();
    const T z = 2.0 * (a * c - b) * m.x() + 2.0 * (b * c + a) * m.y() +
                (1.0 - a * a - b * b + c * c) * m.z();
    return Vec3<T>(x / norm, y / norm, z / norm);
}

// The least-squares problem: unknowns are the free parameters in order,
// then (coordinates form) the rotation w and the translation t of the
// reference; residuals in millimetres.
class Fit : public Eigen::DenseFunctor<double> {
public:
    Fit(const Observations& observations, const std::array<bool, 6>& free,
        const std::array<double, 6>& fixedValues, const std::vector<Vector3d>& placedNominal,
        int unknowns, int values)
        : DenseFunctor<double>(unknowns, values)
        , observations_(observations)
        , free_(free)
        , fixed_(fixedValues)
        , placedNominal_(placedNominal) {}

    // Observations that share a measured point are correlated; the problem
    // is solved in the coordinates where they are not: residuals and
    // derivatives multiplied by L^-1, where L L^T is their covariance in units
    // of one reading's variance. None for coordinates, which are independent.
    // Residual-space columns in the solve's coordinates (L^-1 applied).
    void Whiten(MatrixXd& columns) const {
        if (whitened_)
            whiten_.matrixL().solveInPlace(columns);
    }

    void SetCorrelation(const MatrixXd& covariance) {
        whiten_ = Eigen::LLT<MatrixXd>(covariance);
        whitened_ = whiten_.info() == Eigen::Success;
    }

    int operator()(const VectorXd& x, VectorXd& f) const {
        residuals<double>(x, f);
        if (whitened_)
            whiten_.matrixL().solveInPlace(f);
        return 0;
    }

    int df(const VectorXd& x, MatrixXd& jacobian) const {
        Eigen::Matrix<Dual, Eigen::Dynamic, 1> unknowns(x.size());
        for (Eigen::Index i = 0; i < x.size(); ++i)
            unknowns[i] = Dual(x[i], x.size(), i);
        Eigen::Matrix<Dual, Eigen::Dynamic, 1> f(values());
        residuals<Dual>(unknowns, f);
        jacobian.setZero(values(), x.size());
        for (int i = 0; i < values(); ++i)
            if (f[i].derivatives().size() == x.size())
                jacobian.row(i) = f[i].derivatives().transpose();
        if (whitened_)
            whiten_.matrixL().solveInPlace(jacobian);
        return 0;
    }

    std::array<double, 6> Parameters(const VectorXd& x) const {
        std::array<double, 6> p{};
        int k = 0;
        for (int i = 0; i < ParameterCount; ++i)
            p[std::size_t(i)] = free_[std::size_t(i)] ? x[k++] : fixed_[std::size_t(i)];
        return p;
    }

private:
    template <typename T, typename In, typename Out> void residuals(const In& x, Out& f) const {
        std::array<T, 6> p;
        int k = 0;
        for (std::size_t i = 0; i < 6; ++i)
            p[i] = free_[i] ? T(x[k++]) : constant<T>(fixed_[i], x.size());
        if (observations_.form == ReferenceForm::Coordinates) {
            const Vec3<T> w(x[k], x[k + 1], x[k + 2]);
            const Vec3<T> t(x[k + 3], x[k + 4], x[k + 5]);
            for (std::size_t i = 0; i < observations_.points.size(); ++i) {
                const Vec3<T> r = CalibratedPoint<T>(observations_.points[i].raw, p) -
                                  rotated<T>(w, placedNominal_[i]) - t;
                f[Eigen::Index(3 * i)] = r.x();
                f[Eigen::Index(3 * i + 1)] = r.y();
                f[Eigen::Index(3 * i + 2)] = r.z();
            }
        } else {
            using std::sqrt;
            for (std::size_t i = 0; i < observations_.distances.size(); ++i) {
                const DistanceObservation& d = observations_.distances[i];
                const Vec3<T> v = CalibratedPoint<T>(d.raw1, p) - CalibratedPoint<T>(d.raw2, p);
                f[Eigen::Index(i)] = sqrt(v.squaredNorm()) - d.length;
            }
        }
    }

    const Observations& observations_;
    std::array<bool, 6> free_;
    std::array<double, 6> fixed_;
    std::vector<Vector3d> placedNominal_; // R0 (nominal - centroid)
    Eigen::LLT<MatrixXd> whiten_;
    bool whitened_ = false;
};

// The covariance of the distance residuals in units of one reading's
// variance per axis: a distance's length moves with each end along its
// direction, so two distances sharing an end are correlated by the cosine
// between them (a step gauge's face 0, read once for every length).
MatrixXd distanceCorrelation(const Observations& observations) {
    const auto& d = observations.distances;
    const Eigen::Index m = Eigen::Index(d.size());
    std::vector<Vector3d> directions;
    for (const DistanceObservation& o : d) {
        const Vector3d v = o.raw1 - o.raw2;
        directions.push_back(v.norm() > 0 ? Vector3d(v.normalized()) : Vector3d::Zero());
    }
    MatrixXd covariance = MatrixXd::Zero(m, m);
    for (Eigen::Index i = 0; i < m; ++i)
        for (Eigen::Index j = 0; j < m; ++j) {
            const auto& a = d[std::size_t(i)];
            const auto& b = d[std::size_t(j)];
            const double cosine = directions[std::size_t(i)].dot(directions[std::size_t(j)]);
            double shared = 0;
            if (a.id1 == b.id1)
                shared += cosine;
            if (a.id2 == b.id2)
                shared += cosine;
            if (a.id1 == b.id2)
                shared -= cosine;
            if (a.id2 == b.id1)
                shared -= cosine;
            covariance(i, j) = shared;
        }
    return covariance;
}

// The reference's principal axes, largest extent first, and its RMS extents
// along them.
Eigen::JacobiSVD<MatrixXd> principalSvd(const std::vector<Vector3d>& cloud) {
    Vector3d centroid = Vector3d::Zero();
    for (const Vector3d& p : cloud)
        centroid += p;
    centroid /= double(cloud.size());
    MatrixXd centred(Eigen::Index(cloud.size()), 3);
    for (std::size_t i = 0; i < cloud.size(); ++i)
        centred.row(Eigen::Index(i)) = (cloud[i] - centroid).transpose();
    return Eigen::JacobiSVD<MatrixXd>(centred, Eigen::ComputeThinV);
}

Vector3d extentsOf(const std::vector<Vector3d>& cloud) {
    return principalSvd(cloud).singularValues() / std::sqrt(double(cloud.size()));
}

Eigen::Matrix3d principalAxes(const std::vector<Vector3d>& cloud) {
    return principalSvd(cloud).matrixV();
}

// The best rigid placement (rotation, translation) of `from` onto `to`.
Eigen::Matrix4d placement(const std::vector<Vector3d>& from, const std::vector<Vector3d>& to) {
    Eigen::Matrix3Xd a(3, Eigen::Index(from.size()));
    Eigen::Matrix3Xd b(3, Eigen::Index(to.size()));
    for (std::size_t i = 0; i < from.size(); ++i) {
        a.col(Eigen::Index(i)) = from[i];
        b.col(Eigen::Index(i)) = to[i];
    }
    return Eigen::umeyama(a, b, false);
}

std::vector<Vector3d> calibratedPoints(const Observations& observations,
                                       const CalibrationParameters& parameters) {
    std::vector<Vector3d> points;
    for (const PointObservation& point : observations.points) {
        float x = float(point.raw.x());
        float y = float(point.raw.y());
        float z = float(point.raw.z());
        ApplyCalibration(x, y, z, parameters);
        points.emplace_back(x, y, z);
    }
    return points;
}

Vector3d calibratedPoint(const Vector3d& raw, const CalibrationParameters& parameters) {
    float x = float(raw.x());
    float y = float(raw.y());
    float z = float(raw.z());
    ApplyCalibration(x, y, z, parameters);
    return {x, y, z};
}

// What the geometry determines: each parameter's effect on the residuals,
// less what the placement can take over, relative to the reference's size.
// The directions in parameter space whose effect stays below the tolerance
// are what the data cannot show. A parameter with no part in them is
// determined on its own; one with a part in them and a part outside is
// determined only together with others (the scale along a line of points at
// 45° is AlphaX and AlphaY at once) and is never reported as a value of its
// own.
struct Determinacy {
    std::array<bool, 6> alone{};
    std::array<bool, 6> jointly{};
    MatrixXd combinations; // 6 x k: the jointly determined directions
};

Determinacy determinedParameters(const MatrixXd& jacobian, bool withPlacement, double size) {
    const Eigen::Index m = jacobian.rows();
    MatrixXd effects = jacobian.leftCols(ParameterCount);
    for (int i = 3; i < ParameterCount; ++i)
        effects.col(i) /= DegreesToRadians; // per radian, like a scale factor
    effects /= std::sqrt(double(m)) * size;
    if (withPlacement) {
        Eigen::ColPivHouseholderQR<MatrixXd> placementQr(jacobian.rightCols(PlacementCount));
        placementQr.setThreshold(1e-9);
        const MatrixXd q = MatrixXd(placementQr.householderQ())
                               .leftCols(std::min<Eigen::Index>(placementQr.rank(), m));
        effects -= q * (q.transpose() * effects);
    }
    const Eigen::JacobiSVD<MatrixXd> svd(effects, Eigen::ComputeFullV);
    const VectorXd& s = svd.singularValues();
    Eigen::Index rank = 0;
    while (rank < s.size() && s[rank] > DeterminedTolerance)
        ++rank;
    const MatrixXd& v = svd.matrixV();
    // The part of parameter i in columns [from, to) of V (empty ranges are 0).
    auto part = [&](int i, Eigen::Index from, Eigen::Index to) {
        double sum = 0;
        for (Eigen::Index c = from; c < to; ++c)
            sum += v(i, c) * v(i, c);
        return std::sqrt(sum);
    };
    Determinacy result;
    constexpr double Part = 1e-3; // of a unit direction
    for (int i = 0; i < ParameterCount; ++i) {
        const auto k = std::size_t(i);
        result.alone[k] = part(i, rank, ParameterCount) < Part;
        result.jointly[k] = !result.alone[k] && part(i, 0, rank) >= Part;
    }
    if (std::find(result.jointly.begin(), result.jointly.end(), true) == result.jointly.end())
        return result;
    // The shown directions with no part in the parameters determined alone.
    MatrixXd restricted = v.leftCols(rank);
    for (int i = 0; i < ParameterCount; ++i)
        if (!result.jointly[std::size_t(i)])
            restricted.row(i).setZero();
    const Eigen::JacobiSVD<MatrixXd> combos(restricted, Eigen::ComputeThinU);
    Eigen::Index count = 0;
    while (count < combos.singularValues().size() && combos.singularValues()[count] > 0.5)
        ++count;
    result.combinations = combos.matrixU().leftCols(count);
    return result;
}

// The covariance of the unknowns: (J^T J)^-1 scaled by the residual
// variance, through a pseudo-inverse where the data do not fix every unknown
// (the placement of points on one line, parameters shown only jointly).
// The pseudo-inverse of the Jacobian (columns scaled first, so that the
// threshold does not depend on units): how the unknowns follow the residuals.
MatrixXd pseudoInverse(const MatrixXd& jacobian) {
    VectorXd scale = jacobian.colwise().norm().transpose();
    for (Eigen::Index i = 0; i < scale.size(); ++i)
        if (scale[i] == 0)
            scale[i] = 1;
    const MatrixXd scaled = jacobian * scale.cwiseInverse().asDiagonal();
    Eigen::JacobiSVD<MatrixXd> svd(scaled, Eigen::ComputeThinU | Eigen::ComputeThinV);
    const VectorXd& s = svd.singularValues();
    VectorXd inverses(s.size());
    for (Eigen::Index i = 0; i < s.size(); ++i)
        inverses[i] = s[i] > 1e-10 * s[0] ? 1 / s[i] : 0;
    return scale.cwiseInverse().asDiagonal() * svd.matrixV() * inverses.asDiagonal() *
           svd.matrixU().transpose();
}

MatrixXd covarianceOf(const MatrixXd& jacobian, double variance) {
    const MatrixXd p = pseudoInverse(jacobian);
    return variance * p * p.transpose();
}

// The standard uncertainty of each residual from the certificate: a nominal
// length's, or each coordinate of a nominal point's (L its distance from the
// reference's origin).
VectorXd certificateUncertainties(const Observations& observations,
                                  const Certificate& certificate) {
    const auto u = [&](double length) { return (certificate.a + certificate.b * length) / 2; };
    if (observations.form == ReferenceForm::Coordinates) {
        VectorXd result(3 * Eigen::Index(observations.points.size()));
        for (std::size_t i = 0; i < observations.points.size(); ++i)
            result.segment<3>(3 * Eigen::Index(i))
                .setConstant(u(observations.points[i].nominal.norm()));
        return result;
    }
    VectorXd result(Eigen::Index(observations.distances.size()));
    for (std::size_t i = 0; i < observations.distances.size(); ++i)
        result[Eigen::Index(i)] = u(std::abs(observations.distances[i].length));
    return result;
}

// The linear part of the transform (it is linear in the raw reading).
Eigen::Matrix3d transformOf(const std::array<double, 6>& p) {
    Eigen::Matrix3d a;
    for (int c = 0; c < 3; ++c)
        a.col(c) = CalibratedPoint<double>(Vector3d::Unit(c), p);
    return a;
}

QString directionText(Vector3d d) {
    Eigen::Index largest = 0;
    d.cwiseAbs().maxCoeff(&largest);
    if (d[largest] < 0)
        d = -d;
    QStringList parts;
    for (int i = 0; i < 3; ++i) {
        const double rounded = std::round(d[i] * 1000) / 1000;
        parts << QString::number(rounded == 0 ? 0.0 : rounded, 'g', 3);
    }
    return QStringLiteral("(%1)").arg(parts.join(QStringLiteral(", ")));
}

QString joinNames(const QStringList& names) {
    if (names.size() <= 1)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           names.last();
}

double rms(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values)
        sum += v * v;
    return values.empty() ? 0 : std::sqrt(sum / double(values.size()));
}

double largest(const std::vector<double>& values) {
    double result = 0;
    for (double v : values)
        result = std::max(result, std::abs(v));
    return result;
}

bool usable(const std::array<double, 6>& p) {
    for (double v : p)
        if (!std::isfinite(v))
            return false;
    const double sx = std::sin(p[3] * DegreesToRadians);
    const double sy = std::sin(p[4] * DegreesToRadians);
    return p[0] > 0 && p[1] > 0 && p[2] > 0 && sx * sx + sy * sy < 1;
}

} // namespace

QString ParameterName(int index) {
    static const char* const names[] = {"AlphaX", "AlphaY", "AlphaZ", "ThetaX", "ThetaY", "ThetaZ"};
    return QString::fromLatin1(names[index]);
}

std::array<float, ParameterCount> ParameterArray(const CalibrationParameters& p) {
    return {p.AlphaX, p.AlphaY, p.AlphaZ, p.ThetaX, p.ThetaY, p.ThetaZ};
}

CalibrationParameters ParametersFromArray(const std::array<float, ParameterCount>& v) {
    return {v[0], v[1], v[2], v[3], v[4], v[5]};
}

QStringList Solution::Outliers() const {
    QStringList labels;
    for (const Residual& residual : residuals)
        if (residual.outlier)
            labels << residual.label;
    return labels;
}

std::vector<double> Residuals(const Observations& observations,
                              const CalibrationParameters& parameters) {
    std::vector<double> result;
    if (observations.form == ReferenceForm::Coordinates) {
        std::vector<Vector3d> nominal;
        for (const PointObservation& point : observations.points)
            nominal.push_back(point.nominal);
        const std::vector<Vector3d> measured = calibratedPoints(observations, parameters);
        const Eigen::Matrix4d place = placement(nominal, measured);
        for (std::size_t i = 0; i < nominal.size(); ++i) {
            const Vector3d placed =
                place.topLeftCorner<3, 3>() * nominal[i] + place.topRightCorner<3, 1>();
            result.push_back(1000 * (measured[i] - placed).norm());
        }
    } else {
        for (const DistanceObservation& d : observations.distances) {
            const double length =
                (calibratedPoint(d.raw1, parameters) - calibratedPoint(d.raw2, parameters)).norm();
            result.push_back(1000 * (length - d.length));
        }
    }
    return result;
}

// The fit itself; Solve checks what goes in and what comes out.
static SolveResult SolveUnchecked(const Observations& observations,
                                  const CalibrationParameters& present,
                                  const Certificate& certificate) {
    const bool coordinates = observations.form == ReferenceForm::Coordinates;
    const int m =
        coordinates ? int(3 * observations.points.size()) : int(observations.distances.size());

    std::vector<Vector3d> cloud;
    if (coordinates) {
        for (const PointObservation& point : observations.points)
            cloud.push_back(point.raw);
    } else {
        for (const DistanceObservation& d : observations.distances) {
            cloud.push_back(d.raw1);
            cloud.push_back(d.raw2);
        }
    }
    const Vector3d extents = cloud.size() >= 2 ? extentsOf(cloud) : Vector3d::Zero();
    if (!(extents[0] > 1e-3))
        return {std::nullopt, QStringLiteral("The paired points all lie at one place (within "
                                             "1 µm); pair the rows that hold the reference's "
                                             "points.")};

    // The placement starts from the best rigid fit of the nominal points to
    // the raw ones; the fit then corrects it by a small rotation w.
    std::vector<Vector3d> placedNominal;
    Vector3d translation = Vector3d::Zero();
    if (coordinates) {
        Vector3d centroid = Vector3d::Zero();
        for (const PointObservation& point : observations.points)
            centroid += point.nominal;
        centroid /= double(observations.points.size());
        std::vector<Vector3d> nominal;
        for (const PointObservation& point : observations.points)
            nominal.push_back(point.nominal - centroid);
        const Eigen::Matrix4d start = placement(nominal, cloud);
        for (const Vector3d& n : nominal)
            placedNominal.push_back(start.topLeftCorner<3, 3>() * n);
        translation = start.topRightCorner<3, 1>();
    }
    const int placementUnknowns = coordinates ? PlacementCount : 0;

    auto startVector = [&](const std::array<bool, 6>& free) {
        VectorXd x(std::count(free.begin(), free.end(), true) + placementUnknowns);
        int k = 0;
        for (std::size_t i = 0; i < 6; ++i)
            if (free[i])
                x[k++] = Identity[i];
        if (coordinates) {
            x.segment<3>(k).setZero();
            x.segment<3>(k + 3) = translation;
        }
        return x;
    };

    // Which parameters the reference's geometry can determine at all.
    const std::array<bool, 6> allFree{true, true, true, true, true, true};
    const Fit full(observations, allFree, Identity, placedNominal,
                   ParameterCount + placementUnknowns, m);
    MatrixXd jacobian;
    full.df(startVector(allFree), jacobian);
    const Determinacy determinacy = determinedParameters(jacobian, coordinates, extents[0]);
    const std::array<bool, 6>& determined = determinacy.alone;
    // The fit also moves what is shown only jointly, so that the parameters
    // determined alone are not bent by holding a combination at its present
    // value; the combination is reported, its parameters are kept.
    std::array<bool, 6> free{};
    for (std::size_t i = 0; i < 6; ++i)
        free[i] = determined[i] || determinacy.jointly[i];

    const std::array<float, 6> presentValues = ParameterArray(present);
    std::array<double, 6> fixedValues{};
    for (std::size_t i = 0; i < 6; ++i)
        fixedValues[i] = presentValues[i];
    const int n = int(std::count(free.begin(), free.end(), true)) + placementUnknowns;
    if (m <= n)
        return {std::nullopt,
                QStringLiteral("Too few observations: %1 %2 for %3 unknowns (%4). Pair more "
                               "points of the reference.")
                    .arg(m)
                    .arg(coordinates ? QStringLiteral("coordinates") : QStringLiteral("distances"))
                    .arg(n)
                    .arg(coordinates ? QStringLiteral("the parameters the reference can show "
                                                      "and its placement on the stage")
                                     : QStringLiteral("the parameters the reference can show"))};

    Fit fit(observations, free, fixedValues, placedNominal, n, m);
    if (!coordinates)
        fit.SetCorrelation(distanceCorrelation(observations));
    VectorXd x = startVector(free);
    Eigen::LevenbergMarquardt<Fit> lm(fit);
    lm.setXtol(1e-12);
    lm.setFtol(1e-12);
    lm.setMaxfev(100 * (n + 1));
    const Eigen::LevenbergMarquardtSpace::Status status = lm.minimize(x);
    const std::array<double, 6> solved = fit.Parameters(x);
    const bool converged = status != Eigen::LevenbergMarquardtSpace::ImproperInputParameters &&
                           status != Eigen::LevenbergMarquardtSpace::TooManyFunctionEvaluation &&
                           status != Eigen::LevenbergMarquardtSpace::UserAsked && x.allFinite() &&
                           usable(solved);
    if (!converged)
        return {std::nullopt,
                QStringLiteral("The fit did not converge to usable parameters (scale factors "
                               "above 0, angles inside the transform's range). Check the "
                               "pairing and that the points were recorded raw.")};

    Solution solution;
    std::array<float, 6> values{};
    for (std::size_t i = 0; i < 6; ++i)
        values[i] = determined[i] ? float(solved[i]) : presentValues[i];
    solution.parameters = ParametersFromArray(values);
    solution.determined = determined;
    solution.observations = m;
    solution.unknowns = n;
    solution.iterations = int(lm.iterations());

    VectorXd f(m);
    fit(x, f);
    MatrixXd finalJacobian;
    fit.df(x, finalJacobian);
    const double variance = f.squaredNorm() / double(m - n);
    MatrixXd covariance = covarianceOf(finalJacobian, variance);
    if (certificate.Given()) {
        // The nominal values' errors move the residuals one for one; through
        // the pseudo-inverse they reach the unknowns.
        MatrixXd nominal = certificateUncertainties(observations, certificate).asDiagonal();
        fit.Whiten(nominal);
        const MatrixXd reach = pseudoInverse(finalJacobian) * nominal;
        covariance += reach * reach.transpose();
        solution.certificateIncluded = true;
    }

    std::array<int, 6> column{};
    for (std::size_t i = 0, k = 0; i < 6; ++i)
        column[i] = free[i] ? int(k++) : -1;
    for (std::size_t i = 0; i < 6; ++i)
        for (std::size_t j = 0; j < 6; ++j)
            if (determined[i] && determined[j])
                solution.covariance(Eigen::Index(i), Eigen::Index(j)) =
                    covariance(column[i], column[j]);
    for (std::size_t i = 0; i < 6; ++i)
        solution.uncertainties[i] =
            determined[i] ? std::sqrt(solution.covariance(Eigen::Index(i), Eigen::Index(i))) : 0;

    // What is shown only jointly, in words, with its value and uncertainty
    // from the fit that moved it.
    MatrixXd fullCovariance = MatrixXd::Zero(6, 6);
    for (std::size_t i = 0; i < 6; ++i)
        for (std::size_t j = 0; j < 6; ++j)
            if (free[i] && free[j])
                fullCovariance(Eigen::Index(i), Eigen::Index(j)) = covariance(column[i], column[j]);
    const bool onALine = extents[1] <= DeterminedTolerance * extents[0];
    for (Eigen::Index c = 0; c < determinacy.combinations.cols(); ++c) {
        if (onALine) {
            const Vector3d d = principalAxes(cloud).col(0);
            auto scaleAlong = [&](const std::array<double, 6>& p) {
                return (transformOf(p) * d).norm();
            };
            VectorXd gradient(6);
            for (std::size_t i = 0; i < 6; ++i) {
                const double h = 1e-6;
                std::array<double, 6> up = solved, down = solved;
                up[i] += h;
                down[i] -= h;
                gradient[Eigen::Index(i)] = (scaleAlong(up) - scaleAlong(down)) / (2 * h);
            }
            const double u = std::sqrt(std::max(0.0, gradient.dot(fullCovariance * gradient)));
            solution.combinations
                << QStringLiteral("scale along the direction %1: %2 (standard uncertainty %3)")
                       .arg(directionText(d))
                       .arg(scaleAlong(solved), 0, 'f', 7)
                       .arg(u, 0, 'g', 2);
            break; // a line shows one scale, whatever the parameters
        }
        QStringList terms;
        const VectorXd direction = determinacy.combinations.col(c);
        for (int i = 0; i < ParameterCount; ++i)
            if (std::abs(direction[i]) >= 0.01)
                terms << QStringLiteral("%1 %2").arg(direction[i], 0, 'f', 3).arg(ParameterName(i));
        solution.combinations
            << QStringLiteral("the combination %1").arg(terms.join(QStringLiteral(" + ")));
    }

    const std::vector<double> before = Residuals(observations, present);
    const std::vector<double> after = Residuals(observations, solution.parameters);
    solution.rmsBefore = rms(before);
    solution.largestBefore = largest(before);
    solution.rmsAfter = rms(after);
    solution.largestAfter = largest(after);
    for (std::size_t i = 0; i < after.size(); ++i) {
        Residual residual;
        residual.label = coordinates ? observations.points[i].id
                                     : observations.distances[i].id1 + QStringLiteral(" - ") +
                                           observations.distances[i].id2;
        residual.before = before[i];
        residual.after = after[i];
        residual.outlier = solution.rmsAfter > 0 && std::abs(after[i]) > 3 * solution.rmsAfter;
        solution.residuals.push_back(residual);
    }

    // Plain words for what the reference could not show.
    const QString points =
        coordinates ? QStringLiteral("points") : QStringLiteral("measured points");
    if (extents[1] <= DeterminedTolerance * extents[0])
        solution.warnings << QStringLiteral("All %1 lie on one line: the reference shows only "
                                            "the scale along that line.")
                                 .arg(points);
    else if (extents[2] <= DeterminedTolerance * extents[0])
        solution.warnings << QStringLiteral("All %1 lie in one plane: the reference cannot show "
                                            "how the axes tilt out of that plane.")
                                 .arg(points);
    QStringList together;
    for (std::size_t i = 0; i < 6; ++i)
        if (determinacy.jointly[i])
            together << ParameterName(int(i));
    if (!together.isEmpty())
        solution.warnings << QStringLiteral("The reference shows %1 only together, as %2. No "
                                            "single value of %3 follows from it, so %4 the "
                                            "present %5.")
                                 .arg(joinNames(together), joinNames(solution.combinations),
                                      together.size() == 1 ? QStringLiteral("it")
                                                           : QStringLiteral("them"),
                                      together.size() == 1 ? QStringLiteral("it keeps")
                                                           : QStringLiteral("they keep"),
                                      together.size() == 1 ? QStringLiteral("value")
                                                           : QStringLiteral("values"));
    for (std::size_t i = 0; i < 6; ++i) {
        if (!determined[i])
            continue;
        const bool angle = i >= 3;
        const double u = solution.uncertainties[i];
        const double departure = std::abs(solved[i] - Identity[i]);
        // A correction pivots on the reference's middle: half the travel is
        // the lever to either end.
        const double moved = (angle ? u * DegreesToRadians : u) * StageTravel / 2 * 1000; // µm
        solution.weak[i] = u > departure && moved > 1;
        if (solution.weak[i])
            solution.warnings << QStringLiteral(
                                     "%1 is weakly determined: %2 with a standard uncertainty of "
                                     "%3%4, more than its departure from %5, and enough to move a "
                                     "point at either end of the stage's %6 mm travel by %7 µm. "
                                     "\"Use these values\" leaves it as it is unless you tick "
                                     "it in the list.")
                                     .arg(ParameterName(int(i)), FieldText(float(solved[i])))
                                     .arg(u, 0, 'g', 2)
                                     .arg(angle ? QStringLiteral("°") : QString())
                                     .arg(angle ? QStringLiteral("0") : QStringLiteral("1"))
                                     .arg(StageTravel, 0, 'f', 0)
                                     .arg(moved, 0, 'f', 0);
    }
    QStringList undetermined;
    QStringList kept;
    for (std::size_t i = 0; i < 6; ++i)
        if (!determined[i] && !determinacy.jointly[i]) {
            undetermined << ParameterName(int(i));
            kept << FieldText(presentValues[i]);
        }
    if (!undetermined.isEmpty())
        solution.warnings << QStringLiteral(
                                 "%1 cannot be determined from this reference; %2 the present "
                                 "%3 (%4). Use a reference that spreads in all three axes to find "
                                 "%5.")
                                 .arg(joinNames(undetermined),
                                      undetermined.size() == 1 ? QStringLiteral("it keeps")
                                                               : QStringLiteral("they keep"),
                                      undetermined.size() == 1 ? QStringLiteral("value")
                                                               : QStringLiteral("values"),
                                      kept.join(QStringLiteral(", ")),
                                      undetermined.size() == 1 ? QStringLiteral("it")
                                                               : QStringLiteral("them"));
    const QStringList outliers = solution.Outliers();
    if (!outliers.isEmpty())
        solution.warnings << QStringLiteral("%1 %2 out: residual more than three times the RMS "
                                            "(%3 µm). Check %4, or leave %4 out of the pairing "
                                            "and solve again.")
                                 .arg(joinNames(outliers), outliers.size() == 1
                                                               ? QStringLiteral("stands")
                                                               : QStringLiteral("stand"))
                                 .arg(solution.rmsAfter, 0, 'f', 2)
                                 .arg(outliers.size() == 1 ? QStringLiteral("it")
                                                           : QStringLiteral("them"));
    return {std::move(solution), {}};
}

namespace {

// Far beyond any stage's travel, in millimetres: sums of squares of values
// past it overflow, and the solve would report infinities as a result.
constexpr double MaxInputMillimetres = 1.0e6;

bool sane(const Vector3d& v) {
    return v.allFinite() && v.cwiseAbs().maxCoeff() <= MaxInputMillimetres;
}

bool saneInput(const Observations& observations, const CalibrationParameters& present) {
    for (const PointObservation& p : observations.points)
        if (!sane(p.raw) || !sane(p.nominal))
            return false;
    for (const DistanceObservation& d : observations.distances)
        if (!sane(d.raw1) || !sane(d.raw2) || !std::isfinite(d.length) ||
            std::abs(d.length) > MaxInputMillimetres)
            return false;
    for (const float v : ParameterArray(present))
        if (!std::isfinite(v))
            return false;
    return true;
}

bool finiteSolution(const Solution& s) {
    const auto finite = [](double v) { return std::isfinite(v); };
    for (const float v : ParameterArray(s.parameters))
        if (!finite(v))
            return false;
    for (const double u : s.uncertainties)
        if (!finite(u))
            return false;
    for (const Residual& r : s.residuals)
        if (!finite(r.before) || !finite(r.after))
            return false;
    return finite(s.rmsBefore) && finite(s.largestBefore) && finite(s.rmsAfter) &&
           finite(s.largestAfter);
}

} // namespace

SolveResult Solve(const Observations& observations, const CalibrationParameters& present,
                  const Certificate& certificate) {
    if (!saneInput(observations, present))
        return {std::nullopt,
                QStringLiteral("The measured points, the reference or the present parameters "
                               "hold values that are not finite or beyond what a stage can "
                               "measure (more than 1000000 mm), so nothing was solved. Check "
                               "the reference file's unit and the paired rows.")};
    SolveResult result = SolveUnchecked(observations, present, certificate);
    if (result.solution && !finiteSolution(*result.solution))
        return {std::nullopt,
                QStringLiteral("The solve overflowed: its parameters, uncertainties or "
                               "residuals are not finite numbers, so nothing can be used or "
                               "saved from it. Check the reference file and the paired rows, "
                               "then solve again.")};
    return result;
}

} // namespace Calibrate
