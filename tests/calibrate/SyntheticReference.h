#pragma once
// Synthetic references for the calibration tests and benchmark: stage
// positions of a known artefact under a known placement, turned into the raw
// readings a stage with known parameters would record (through the inverse
// of ApplyCalibration), with 1 µm noise, written as coordinate-table texts.

#include "GlobalProcedures/NumberText.h"
#include "microstage/calibrate/Pairing.h"
#include "microstage/stage/Calibration.h"

#include <Eigen/Geometry>
#include <QStringList>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace Synthetic {

struct NominalPoint {
    QString id;
    Eigen::Vector3d position;
};

// The raw reading that ApplyCalibration turns into the stage position `c`.
inline Eigen::Vector3d inverseCalibration(const Eigen::Vector3d& c,
                                          const CalibrationParameters& p) {
    const double k = std::numbers::pi / 180;
    const double sx = std::sin(p.ThetaX * k);
    const double sy = std::sin(p.ThetaY * k);
    const double tz = p.ThetaZ * k;
    const double zs = c.z() / std::sqrt(1 - sx * sx - sy * sy);
    const double ys = (c.y() + sx * zs) / std::cos(tz);
    const double xs = c.x() + std::sin(tz) * ys + sy * zs;
    return {xs / p.AlphaX, ys / p.AlphaY, zs / p.AlphaZ};
}

// Table rows 1.. for the stage positions, recorded raw with `noise` mm
// (standard deviation per axis).
inline std::vector<Calibrate::TableRow> recordRaw(const std::vector<Eigen::Vector3d>& stage,
                                                  const CalibrationParameters& p, unsigned seed,
                                                  double noise = 0.001) {
    std::mt19937 generator(seed);
    std::normal_distribution<double> error(0, noise);
    std::vector<Calibrate::TableRow> rows;
    for (std::size_t i = 0; i < stage.size(); ++i) {
        const Eigen::Vector3d raw = inverseCalibration(stage[i], p);
        const int row = int(i) + 1;
        rows.push_back({row, QString::number(row),
                        NumberText::formatFixed3(float(raw.x() + error(generator))),
                        NumberText::formatFixed3(float(raw.y() + error(generator))),
                        NumberText::formatFixed3(float(raw.z() + error(generator)))});
    }
    return rows;
}

inline std::vector<Eigen::Vector3d> placed(const std::vector<NominalPoint>& points,
                                           const Eigen::Affine3d& placement) {
    std::vector<Eigen::Vector3d> stage;
    for (const NominalPoint& point : points)
        stage.push_back(placement * point.position);
    return stage;
}

inline QStringList coordinateLines(const std::vector<NominalPoint>& points) {
    QStringList lines{QStringLiteral("id, X, Y, Z")};
    for (const NominalPoint& p : points)
        lines << QStringLiteral("%1, %2, %3, %4")
                     .arg(p.id)
                     .arg(p.position.x(), 0, 'f', 4)
                     .arg(p.position.y(), 0, 'f', 4)
                     .arg(p.position.z(), 0, 'f', 4);
    return lines;
}

// A box grid of nx * ny * nz points over the given size (mm), ids P1...
inline std::vector<NominalPoint> grid(int nx, int ny, int nz, const Eigen::Vector3d& size) {
    std::vector<NominalPoint> points;
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const Eigen::Vector3d at(nx > 1 ? size.x() * i / (nx - 1) : 0,
                                         ny > 1 ? size.y() * j / (ny - 1) : 0,
                                         nz > 1 ? size.z() * k / (nz - 1) : 0);
                points.push_back({QStringLiteral("P%1").arg(points.size() + 1), at});
            }
    return points;
}

inline Eigen::Affine3d placement(double degrees, const Eigen::Vector3d& axis,
                                 const Eigen::Vector3d& shift) {
    return Eigen::Translation3d(shift) *
           Eigen::AngleAxisd(degrees * std::numbers::pi / 180, axis.normalized());
}

// A step gauge of `steps` + 1 faces `pitch` mm apart, laid along each of the
// directions in turn: stage positions of every face, and the nominal
// distances from the first face of each orientation to the others.
struct StepGauge {
    std::vector<Eigen::Vector3d> stage;
    QStringList lines{QStringLiteral("id1, id2, length")};
};

inline StepGauge stepGauge(const std::vector<Eigen::Vector3d>& directions, int steps,
                           double pitch) {
    StepGauge gauge;
    for (std::size_t o = 0; o < directions.size(); ++o) {
        const QChar name = QChar(u'A' + int(o));
        const Eigen::Vector3d start(-30.0 + 7 * double(o), -40.0 + 3 * double(o), -20.0);
        for (int s = 0; s <= steps; ++s) {
            gauge.stage.push_back(start + directions[o].normalized() * pitch * s);
            if (s > 0)
                gauge.lines << QStringLiteral("%1%2, %1%3, %4")
                                   .arg(name)
                                   .arg(0)
                                   .arg(s)
                                   .arg(pitch * s, 0, 'f', 4);
        }
    }
    return gauge;
}

} // namespace Synthetic
