#include "microstage/features/FeatureZone.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <glpk.h>
#include <limits>
#include <memory>
#include <numbers>
#include <numeric>
#include <vector>

namespace FeatureZone {

namespace {

using Eigen::MatrixXd;
using Eigen::Vector2d;
using Eigen::VectorXd;

constexpr double Unbounded = std::numeric_limits<double>::infinity();

// The GLPK bound type of the range lower..upper (either may be infinite).
int BoundType(double lower, double upper) {
    if (std::isinf(lower) && std::isinf(upper))
        return GLP_FR;
    if (std::isinf(upper))
        return GLP_LO;
    if (std::isinf(lower))
        return GLP_UP;
    return lower == upper ? GLP_FX : GLP_DB;
}

// Minimises cost.x subject to lower <= rows x <= upper and xLower <= x <= xUpper.
// Nothing when GLPK finds no optimum.
std::optional<VectorXd> Minimise(const VectorXd& cost, const MatrixXd& rows, const VectorXd& lower,
                                 const VectorXd& upper, const VectorXd& xLower,
                                 const VectorXd& xUpper) {
    const int m = int(rows.rows());
    const int n = int(rows.cols());
    const std::unique_ptr<glp_prob, decltype(&glp_delete_prob)> lp(glp_create_prob(),
                                                                   &glp_delete_prob);
    glp_set_obj_dir(lp.get(), GLP_MIN);
    glp_add_rows(lp.get(), m);
    glp_add_cols(lp.get(), n);
    for (int j = 0; j < n; ++j) {
        glp_set_obj_coef(lp.get(), j + 1, cost(j));
        glp_set_col_bnds(lp.get(), j + 1, BoundType(xLower(j), xUpper(j)), xLower(j), xUpper(j));
    }
    // GLPK counts from 1; element 0 of the index arrays is unused.
    std::vector<int> ia(1), ja(1);
    std::vector<double> ar(1);
    ia.reserve(size_t(m) * size_t(n) + 1);
    ja.reserve(ia.capacity());
    ar.reserve(ia.capacity());
    for (int i = 0; i < m; ++i) {
        glp_set_row_bnds(lp.get(), i + 1, BoundType(lower(i), upper(i)), lower(i), upper(i));
        for (int j = 0; j < n; ++j) {
            if (rows(i, j) == 0)
                continue;
            ia.push_back(i + 1);
            ja.push_back(j + 1);
            ar.push_back(rows(i, j));
        }
    }
    glp_load_matrix(lp.get(), int(ar.size()) - 1, ia.data(), ja.data(), ar.data());
    glp_smcp parameters;
    glp_init_smcp(&parameters);
    parameters.msg_lev = GLP_MSG_OFF;
    // The dual simplex suits these programmes: few columns, many rows.
    parameters.meth = GLP_DUALP;
    if (glp_simplex(lp.get(), &parameters) != 0 || glp_get_status(lp.get()) != GLP_OPT)
        return std::nullopt;
    VectorXd x(n);
    for (int j = 0; j < n; ++j)
        x(j) = glp_get_col_prim(lp.get(), j + 1);
    return x;
}

// Distances of the points from `centre`, and the unit vectors towards them.
struct Radial {
    VectorXd r;
    Eigen::MatrixX2d u;
};

Radial RadialFrom(const Eigen::MatrixX2d& points, const Vector2d& centre) {
    Radial radial;
    const Eigen::MatrixX2d offsets = points.rowwise() - centre.transpose();
    radial.r = offsets.rowwise().norm();
    radial.u = offsets;
    for (Eigen::Index i = 0; i < offsets.rows(); ++i)
        if (radial.r(i) > 0)
            radial.u.row(i) /= radial.r(i);
    return radial;
}

// What the circle of `zone` makes as small as it can, about `centre`.
double Objective(const VectorXd& r, TCircleZone zone) {
    switch (zone) {
    case TCircleZone::MinimumZone:
        return r.maxCoeff() - r.minCoeff();
    case TCircleZone::Circumscribed:
        return r.maxCoeff();
    case TCircleZone::Inscribed:
        break;
    }
    return -r.minCoeff();
}

// One linearised step from `centre`: the centre's shift and the radius. In
// the programme the radii are taken about `reference` and divided by
// `scale`, so GLPK's tolerances act on the zone, not on the circle's size.
std::optional<TCircle> Step(const Radial& radial, TCircleZone zone, double trust) {
    const Eigen::Index count = radial.r.size();
    const double reference = radial.r.mean();
    const double scale = std::max((radial.r.array() - reference).abs().maxCoeff(), 1e-300);
    const VectorXd z = (radial.r.array() - reference) / scale;
    // Distance about the shifted centre: r - u.shift (to first order).
    if (zone == TCircleZone::MinimumZone) {
        MatrixXd model(count, 3);
        model.col(0).setOnes();
        model.rightCols(2) = radial.u;
        const auto fit = Chebyshev(model, z);
        if (!fit)
            return std::nullopt;
        return TCircle{fit->coefficients.tail(2) * scale, reference + fit->coefficients(0) * scale};
    }
    // Variables: the radius, then the shift, which stays within `trust`.
    MatrixXd rows(count, 3);
    rows.col(0).setOnes();
    rows.rightCols(2) = radial.u;
    VectorXd lower(count), upper(count);
    const bool outside = zone == TCircleZone::Circumscribed;
    lower.setConstant(outside ? 0 : -Unbounded);
    upper.setConstant(outside ? Unbounded : 0);
    (outside ? lower : upper) = z;
    const double box = trust / scale;
    const VectorXd cost = Eigen::Vector3d(outside ? 1 : -1, 0, 0);
    const auto x = Minimise(cost, rows, lower, upper, Eigen::Vector3d(-Unbounded, -box, -box),
                            Eigen::Vector3d(Unbounded, box, box));
    if (!x)
        return std::nullopt;
    return TCircle{x->tail(2) * scale, reference + (*x)(0) * scale};
}

// The Chebyshev programme on the points at `subset` of `model` and
// `heights` (already scaled): the coefficients, then the half width.
std::optional<VectorXd> ChebyshevOn(const MatrixXd& model, const VectorXd& heights,
                                    const std::vector<Eigen::Index>& subset) {
    const Eigen::Index count = Eigen::Index(subset.size());
    const Eigen::Index n = model.cols();
    // Variables: the coefficients, then the half width w.
    // Rows: model.c + w >= z and model.c - w <= z.
    MatrixXd rows(2 * count, n + 1);
    VectorXd lower(2 * count), upper(2 * count);
    for (Eigen::Index k = 0; k < count; ++k) {
        const Eigen::Index i = subset[size_t(k)];
        rows.row(k).head(n) = model.row(i);
        rows(k, n) = 1;
        rows.row(count + k).head(n) = model.row(i);
        rows(count + k, n) = -1;
        lower(k) = heights(i);
        upper(k) = Unbounded;
        lower(count + k) = -Unbounded;
        upper(count + k) = heights(i);
    }
    VectorXd cost = VectorXd::Zero(n + 1);
    cost(n) = 1;
    VectorXd xLower = VectorXd::Constant(n + 1, -Unbounded);
    xLower(n) = 0;
    return Minimise(cost, rows, lower, upper, xLower, VectorXd::Constant(n + 1, Unbounded));
}

} // namespace

std::optional<TChebyshev> Chebyshev(const MatrixXd& model, const VectorXd& z) {
    const Eigen::Index count = model.rows();
    const Eigen::Index n = model.cols();
    // Columns and heights scaled to about one, so GLPK's tolerances act on
    // the zone's width rather than on the coordinates' size.
    const VectorXd columnScale = model.cwiseAbs().colwise().maxCoeff().transpose().cwiseMax(1e-300);
    const double mid = (z.maxCoeff() + z.minCoeff()) / 2;
    const double scale = std::max((z.array() - mid).abs().maxCoeff(), 1e-300);
    const MatrixXd scaled = model * columnScale.cwiseInverse().asDiagonal();
    const VectorXd heights = (z.array() - mid) / scale;
    // The programme holds two rows a point, but only the points on the
    // zone's edges bind it. It is solved on a few points (the highest and
    // lowest, and the extremes of each column), then again with the points
    // that lie outside the zone found, until none does: a solution of the
    // smaller programme that every point satisfies solves the whole one.
    std::vector<char> chosen(size_t(count), 0);
    std::vector<Eigen::Index> subset;
    auto choose = [&](Eigen::Index i) {
        if (!chosen[size_t(i)]) {
            chosen[size_t(i)] = 1;
            subset.push_back(i);
        }
    };
    {
        std::vector<Eigen::Index> order(static_cast<size_t>(count));
        std::iota(order.begin(), order.end(), Eigen::Index(0));
        const size_t extremes = std::min<size_t>(order.size(), 4 * size_t(n + 1));
        std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(extremes), order.end(),
                          [&](Eigen::Index a, Eigen::Index b) {
                              return std::abs(heights(a)) > std::abs(heights(b));
                          });
        for (size_t k = 0; k < extremes; ++k)
            choose(order[k]);
        for (Eigen::Index j = 0; j < n; ++j) {
            Eigen::Index low = 0, high = 0;
            scaled.col(j).minCoeff(&low);
            scaled.col(j).maxCoeff(&high);
            choose(low);
            choose(high);
        }
    }
    // Outside the zone by more than rounding, in units of the scaled
    // heights (such a point is taken in even within the solver's tolerance).
    constexpr double Outside = 1e-9;
    const size_t addedPerRound = std::max<size_t>(8, size_t(count) / 16);
    std::optional<VectorXd> x;
    for (;;) {
        x = ChebyshevOn(scaled, heights, subset);
        if (!x)
            return std::nullopt;
        const double edge = (*x)(n) + Outside;
        const VectorXd excess = (heights - scaled * x->head(n)).cwiseAbs().array() - edge;
        std::vector<Eigen::Index> outside;
        for (Eigen::Index i = 0; i < count; ++i)
            if (excess(i) > 0 && !chosen[size_t(i)])
                outside.push_back(i);
        if (outside.empty())
            break;
        const size_t taken = std::min(outside.size(), addedPerRound);
        std::partial_sort(outside.begin(), outside.begin() + std::ptrdiff_t(taken), outside.end(),
                          [&](Eigen::Index a, Eigen::Index b) { return excess(a) > excess(b); });
        for (size_t k = 0; k < taken; ++k)
            choose(outside[k]);
    }
    TChebyshev fit;
    fit.coefficients = x->head(n).cwiseQuotient(columnScale) * scale;
    // The height offset sits in the model's constant column, if it has one;
    // refit the residuals exactly rather than trust that.
    VectorXd residuals = z - model * fit.coefficients;
    const double shift = (residuals.maxCoeff() + residuals.minCoeff()) / 2;
    residuals.array() -= shift;
    fit.halfWidth = residuals.cwiseAbs().maxCoeff();
    // Any constant column absorbs the shift.
    for (Eigen::Index j = 0; j < n; ++j) {
        if ((model.col(j).array() == model(0, j)).all() && model(0, j) != 0) {
            fit.coefficients(j) += shift / model(0, j);
            break;
        }
    }
    return fit;
}

std::optional<TCircle> FitCircle(const Eigen::MatrixX2d& points, const TCircle& start,
                                 TCircleZone zone) {
    constexpr int MaxSteps = 200;
    Vector2d centre = start.centre;
    Radial radial = RadialFrom(points, centre);
    double best = Objective(radial.r, zone);
    double trust = std::max(start.radius, 1e-6) / 4;
    const double settled = 1e-13 * std::max(1.0, start.radius + centre.norm());
    for (int step = 0; step < MaxSteps; ++step) {
        const auto next = Step(radial, zone, trust);
        if (!next)
            return std::nullopt;
        // Step returns the centre's shift in `centre`. The minimum-zone step
        // has no box of its own: shorten it to the trusted length instead.
        Vector2d shift = next->centre;
        const double longest = shift.cwiseAbs().maxCoeff();
        if (zone == TCircleZone::MinimumZone && longest > trust)
            shift *= trust / longest;
        if (shift.norm() <= settled)
            break;
        const Radial moved = RadialFrom(points, centre + shift);
        const double value = Objective(moved.r, zone);
        if (value <= best) {
            centre += shift;
            radial = moved;
            best = value;
            trust = std::max(trust, 2 * shift.cwiseAbs().maxCoeff());
        } else {
            // The linear model promised more than the circle gave: a
            // shorter step.
            trust = shift.cwiseAbs().maxCoeff() / 4;
            if (trust <= settled)
                break;
        }
        if (step == MaxSteps - 1)
            return std::nullopt;
    }
    TCircle circle;
    circle.centre = centre;
    switch (zone) {
    case TCircleZone::MinimumZone:
        circle.radius = (radial.r.maxCoeff() + radial.r.minCoeff()) / 2;
        break;
    case TCircleZone::Circumscribed:
        circle.radius = radial.r.maxCoeff();
        break;
    case TCircleZone::Inscribed:
        circle.radius = radial.r.minCoeff();
        break;
    }
    return circle;
}

double LargestGap(const Eigen::MatrixX2d& points, const Eigen::Vector2d& centre) {
    std::vector<double> angles;
    angles.reserve(size_t(points.rows()));
    for (Eigen::Index i = 0; i < points.rows(); ++i)
        angles.push_back(std::atan2(points(i, 1) - centre(1), points(i, 0) - centre(0)));
    if (angles.empty())
        return 2 * std::numbers::pi;
    std::sort(angles.begin(), angles.end());
    double gap = angles.front() + 2 * std::numbers::pi - angles.back();
    for (size_t i = 1; i < angles.size(); ++i)
        gap = std::max(gap, angles[i] - angles[i - 1]);
    return gap;
}

} // namespace FeatureZone
