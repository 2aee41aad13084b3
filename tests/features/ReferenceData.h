#pragma once
// Reference data sets whose least-squares answer is known by construction:
// points on a true feature, then moved along its normals by deviations that
// satisfy the fit's normal equations (they are orthogonal to the columns of
// the fit's Jacobian at the true feature), so the true feature is the
// least-squares feature of the points. Deviations are scaled so that the
// largest is the wanted form deviation.

#include "microstage/features/FeatureFit.h"

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace ReferenceData {

using Eigen::MatrixXd;
using Eigen::Vector3d;
using Eigen::VectorXd;

struct TCase {
    TFeatureType type = TFeatureType::Line;
    TCirclePlane plane = TCirclePlane::Points;
    // The true feature, as the fit reports it.
    Vector3d point = Vector3d::Zero();
    Vector3d direction = Vector3d::Zero();
    double diameter = 0;
    std::vector<Vector3d> points;
};

// Random deviations in -1..1 with the components along the columns of
// `jacobian` removed, then scaled so that the largest is `amplitude`.
inline VectorXd Deviations(const MatrixXd& jacobian, double amplitude, std::mt19937& random) {
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    VectorXd r(jacobian.rows());
    for (Eigen::Index i = 0; i < r.size(); ++i)
        r(i) = uniform(random);
    const Eigen::HouseholderQR<MatrixXd> qr(jacobian);
    const MatrixXd q = qr.householderQ() * MatrixXd::Identity(jacobian.rows(), jacobian.cols());
    r -= q * (q.transpose() * r);
    const double largest = r.cwiseAbs().maxCoeff();
    return largest > 0 ? VectorXd(r * (amplitude / largest)) : r;
}

// Two unit vectors square to each other and to `normal`.
inline std::pair<Vector3d, Vector3d> Across(const Vector3d& normal) {
    const Vector3d u = normal.unitOrthogonal();
    return {u, normal.normalized().cross(u)};
}

// A line from `start` along `direction`; in a plane (deviations along one
// normal only, `planar`) or in space.
inline TCase Line(const Vector3d& start, const Vector3d& direction, double length, int count,
                  double form, bool planar, unsigned seed) {
    std::mt19937 random(seed);
    const Vector3d d = direction.normalized();
    const auto [u, v] = Across(d);
    MatrixXd jacobian(count, 2);
    std::vector<double> t(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        t[size_t(i)] = length * i / (count - 1);
        jacobian.row(i) << 1, t[size_t(i)] - length / 2;
    }
    const VectorXd a = Deviations(jacobian, form * length, random);
    const VectorXd b =
        planar ? VectorXd(VectorXd::Zero(count)) : Deviations(jacobian, form * length, random);
    TCase c;
    c.type = TFeatureType::Line;
    c.direction = d;
    c.point = start + d * length / 2;
    for (int i = 0; i < count; ++i)
        c.points.push_back(start + t[size_t(i)] * d + a(i) * u + b(i) * v);
    return c;
}

inline TCase Plane(const Vector3d& centre, const Vector3d& normal, double size, int side,
                   double form, unsigned seed) {
    std::mt19937 random(seed);
    const Vector3d n = normal.normalized();
    const auto [u, v] = Across(n);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    std::vector<Vector3d> feet;
    MatrixXd jacobian(side * side, 3);
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            const double a = size * ((i + jitter(random)) / (side - 1) - 0.5);
            const double b = size * ((j + jitter(random)) / (side - 1) - 0.5);
            jacobian.row(Eigen::Index(feet.size())) << 1, a, b;
            feet.push_back(centre + a * u + b * v);
        }
    }
    const VectorXd r = Deviations(jacobian, form * size, random);
    TCase c;
    c.type = TFeatureType::Plane;
    c.direction = n;
    c.point = Vector3d::Zero();
    for (size_t i = 0; i < feet.size(); ++i) {
        c.points.push_back(feet[i] + r(Eigen::Index(i)) * n);
        c.point += feet[i] / double(feet.size()); // the plane's point: the centroid
    }
    return c;
}

// A circle, or an arc of `arcDegrees`, in the plane square to `normal`;
// `plane` is where it is fitted (its points move out of that plane too, by
// deviations a least-squares plane does not see, when it is fitted in the
// plane of its points).
inline TCase Circle(const Vector3d& centre, const Vector3d& normal, double diameter, int count,
                    double arcDegrees, double form, TCirclePlane plane, unsigned seed) {
    std::mt19937 random(seed);
    const Vector3d n = normal.normalized();
    const auto [u, v] = Across(n);
    const double radius = diameter / 2;
    const bool closed = arcDegrees >= 360;
    MatrixXd radial(count, 3), flat(count, 3);
    std::vector<Vector3d> outward;
    for (int i = 0; i < count; ++i) {
        const double angle =
            (23 + arcDegrees * i / (closed ? count : count - 1)) * std::numbers::pi / 180;
        outward.push_back(std::cos(angle) * u + std::sin(angle) * v);
        radial.row(i) << 1, std::cos(angle), std::sin(angle);
    }
    const VectorXd r = Deviations(radial, form * diameter, random);
    // Out of the plane: orthogonal to a plane's Jacobian at the points as they
    // lie in it, their radial deviations included.
    for (int i = 0; i < count; ++i) {
        const Vector3d inPlane = (radius + r(i)) * outward[size_t(i)];
        flat.row(i) << 1, inPlane.dot(u), inPlane.dot(v);
    }
    const VectorXd h = plane == TCirclePlane::Points ? Deviations(flat, form * diameter, random)
                                                     : VectorXd(VectorXd::Zero(count));
    TCase c;
    c.type = TFeatureType::Circle;
    c.plane = plane;
    c.point = centre;
    c.direction = n;
    c.diameter = diameter;
    for (int i = 0; i < count; ++i)
        c.points.push_back(centre + (radius + r(i)) * outward[size_t(i)] + h(i) * n);
    return c;
}

// A sphere sampled on a spiral from its top down to `polarDegrees` from it
// (180: all of it).
inline TCase Sphere(const Vector3d& centre, double diameter, int count, double polarDegrees,
                    double form, unsigned seed) {
    std::mt19937 random(seed);
    const double radius = diameter / 2;
    const double lowest = std::cos(polarDegrees * std::numbers::pi / 180);
    const double golden = std::numbers::pi * (3 - std::sqrt(5.0));
    MatrixXd jacobian(count, 4);
    std::vector<Vector3d> outward;
    for (int i = 0; i < count; ++i) {
        const double z = 1 - (1 - lowest) * (i + 0.5) / count;
        const double ring = std::sqrt(std::max(0.0, 1 - z * z));
        const Vector3d n(ring * std::cos(golden * i), ring * std::sin(golden * i), z);
        outward.push_back(n);
        jacobian.row(i) << 1, n.transpose();
    }
    const VectorXd r = Deviations(jacobian, form * diameter, random);
    TCase c;
    c.type = TFeatureType::Sphere;
    c.point = centre;
    c.diameter = diameter;
    for (int i = 0; i < count; ++i)
        c.points.push_back(centre + (radius + r(i)) * outward[size_t(i)]);
    return c;
}

} // namespace ReferenceData
