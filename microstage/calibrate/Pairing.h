#pragma once
// Which row of the coordinate table holds which point of the reference, and
// the observations the solver works on.

#include "microstage/calibrate/ReferenceFile.h"

#include <Eigen/Core>
#include <QString>
#include <optional>
#include <vector>

namespace Calibrate {

// A row of the coordinate table in use: its row number and its texts.
struct TableRow {
    int row = 0;
    QString pt, x, y, z;
};

// One reference point and the table row paired with it, as the text the
// engineer typed: a row number, or empty to leave the point out.
struct PairingEntry {
    QString id;
    QString row;
};

// The default: the n-th point of the reference with row n of the table, when
// that row is in use; otherwise the point is left out.
std::vector<PairingEntry> DefaultPairing(const Reference& reference,
                                         const std::vector<TableRow>& rows);

// A measured point of the reference: the coordinates recorded raw.
struct PointObservation {
    QString id;
    int row = 0;
    QString pt;
    Eigen::Vector3d nominal = Eigen::Vector3d::Zero(); // coordinates form only
    Eigen::Vector3d raw = Eigen::Vector3d::Zero();
};

// A nominal distance between two measured points.
struct DistanceObservation {
    QString id1, id2;
    Eigen::Vector3d raw1 = Eigen::Vector3d::Zero();
    Eigen::Vector3d raw2 = Eigen::Vector3d::Zero();
    double length = 0;
};

struct Observations {
    ReferenceForm form = ReferenceForm::Coordinates;
    std::vector<PointObservation> points;       // every paired point
    std::vector<DistanceObservation> distances; // distances form: those with both ends paired
};

struct PairingResult {
    std::optional<Observations> observations;
    QString error; // when observations is empty
};

// Checks the pairing against the table and the reference and collects the
// observations. Refused, with the reason: a row text that is not a row number
// of the table, a row that holds no point or no three numbers, a row paired
// twice, an id the reference does not know, no usable observation at all.
PairingResult ResolvePairing(const Reference& reference, const std::vector<PairingEntry>& pairing,
                             const std::vector<TableRow>& rows);

} // namespace Calibrate
