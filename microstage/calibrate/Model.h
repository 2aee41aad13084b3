#pragma once
// The transform of ApplyCalibration for any scalar type: the solver evaluates
// it in double precision and with automatic derivatives, where
// ApplyCalibration rounds every stored step to single precision. The tests
// hold the two together.

#include <Eigen/Core>
#include <array>
#include <cmath>
#include <numbers>

namespace Calibrate {

constexpr double DegreesToRadians = std::numbers::pi / 180;

inline double ValueOf(double value) {
    return value;
}
template <typename T> double ValueOf(const T& value) {
    return value.value(); // automatic-derivative scalars
}

// `p`: AlphaX, AlphaY, AlphaZ, ThetaX, ThetaY, ThetaZ (degrees).
template <typename T>
Eigen::Matrix<T, 3, 1> CalibratedPoint(const Eigen::Vector3d& raw, const std::array<T, 6>& p) {
    using std::cos;
    using std::sin;
    using std::sqrt;
    const T tx = p[3] * DegreesToRadians;
    const T ty = p[4] * DegreesToRadians;
    const T tz = p[5] * DegreesToRadians;
    const T xs = p[0] * raw.x();
    const T ys = p[1] * raw.y();
    const T zs = p[2] * raw.z();
    const T sx = sin(tx);
    const T sy = sin(ty);
    T radicand = 1.0 - sx * sx - sy * sy;
    // Outside the transform's domain; a fit that ends there is refused.
    // (Scaled, not replaced, so that automatic derivatives keep their length.)
    if (ValueOf(radicand) < 1e-12)
        radicand = radicand * 0.0 + 1e-12;
    const T x = xs - sin(tz) * ys - sy * zs;
    const T y = cos(tz) * ys - sx * zs;
    const T z = zs * sqrt(radicand);
    return Eigen::Matrix<T, 3, 1>(x, y, z);
}

} // namespace Calibrate
