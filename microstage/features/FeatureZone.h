#pragma once
// Reference features other than least squares: the minimum-zone (Chebyshev)
// line, plane and circle, and the maximum inscribed and minimum circumscribed
// circles. Each is a small linear programme solved by GLPK (the Chebyshev
// fit on the points that bind it, found by adding the points outside the
// zone of a smaller programme until there are none); the circle ones
// are linearised about the current centre and solved again from the new
// centre until the centre no longer moves (the limacon approximation, exact
// at convergence).

#include <Eigen/Core>
#include <optional>

namespace FeatureZone {

// The Chebyshev fit of heights `z` by the columns of `model`: the
// coefficients that make the largest |z - model * coefficients| smallest.
struct TChebyshev {
    Eigen::VectorXd coefficients;
    double halfWidth = 0; // that largest deviation
};
std::optional<TChebyshev> Chebyshev(const Eigen::MatrixXd& model, const Eigen::VectorXd& z);

enum class TCircleZone { MinimumZone, Inscribed, Circumscribed };

struct TCircle {
    Eigen::Vector2d centre = Eigen::Vector2d::Zero();
    double radius = 0;
};

// The circle of `zone` for points (rows, two columns), started from
// `start` (the least-squares circle). Nothing when the programme finds no
// solution or the centre does not settle, which happens when the points do
// not surround it (an inscribed circle of an arc grows without bound).
std::optional<TCircle> FitCircle(const Eigen::MatrixX2d& points, const TCircle& start,
                                 TCircleZone zone);

// The largest angle, in radians, around `centre` that holds none of the
// points: above pi the points do not surround the centre.
double LargestGap(const Eigen::MatrixX2d& points, const Eigen::Vector2d& centre);

} // namespace FeatureZone
