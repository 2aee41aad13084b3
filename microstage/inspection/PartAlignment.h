#pragma once
// Part coordinate systems ("alignments"): where the part lies on the stage,
// made from measured features the way the drawing dimensions the part from
// its datums. The stage coordinates stay what the tables hold; an alignment
// only re-expresses them.
//
//  - 2D: a line gives the X direction and a point, a circle's centre or the
//    intersection of two lines gives the origin, in the plane of a plan view
//    or of a fitted plane (whose normal becomes Z).
//  - 3-2-1: a plane gives Z, a line (projected into it) X, a point the origin
//    along X; the origin lies on the plane and on the line.
//  - Best fit: measured points matched to their nominal part coordinates by
//    the rotation and translation of least squares (Kabsch, by SVD).
//
// References are those of the distance table: "L1", "C2", "P3", "T4", or a
// point number of the coordinate table.

#include "microstage/features/FeatureTable.h"

#include <Eigen/Core>
#include <QString>
#include <optional>
#include <vector>

class TTextTable;

enum class TAlignmentKind { Plane2D, ThreeTwoOne, BestFit };

// "2D", "3-2-1", "Best fit": the names the window and the file use.
QString AlignmentKindName(TAlignmentKind kind);
std::optional<TAlignmentKind> AlignmentKindFromName(const QString& name);

// A measured point and the coordinates the drawing gives it.
struct TNominalPoint {
    int point = 0;
    Eigen::Vector3d nominal = Eigen::Vector3d::Zero();
    bool operator==(const TNominalPoint&) const = default;
};

struct TAlignment {
    QString name; // "A", "A-B"
    TAlignmentKind kind = TAlignmentKind::Plane2D;
    // 2D: "X-Y", "X-Z" or "Y-Z" for a plan view's plane, or a fitted plane
    // ("P3"). 3-2-1: the plane feature. Best fit: unused.
    QString plane = QStringLiteral("X-Y");
    QString line;   // X direction (2D, 3-2-1)
    QString origin; // one reference, or two lines ("L1 L2") meeting at the origin (2D)
    std::vector<TNominalPoint> nominals; // best fit
    bool operator==(const TAlignment&) const = default;
};

// A part coordinate system in stage coordinates: its axes as the columns of
// a rotation, and its origin.
struct TPartFrame {
    Eigen::Matrix3d axes = Eigen::Matrix3d::Identity();
    Eigen::Vector3d origin = Eigen::Vector3d::Zero();
    // Best fit: the RMS distance of the measured points from their nominals (mm).
    double residual = 0;

    Eigen::Vector3d ToPart(const Eigen::Vector3d& stage) const {
        return axes.transpose() * (stage - origin);
    }
    Eigen::Vector3d ToStage(const Eigen::Vector3d& part) const { return axes * part + origin; }
    // A direction (a line's, a normal) in part coordinates.
    Eigen::Vector3d DirectionToPart(const Eigen::Vector3d& stage) const {
        return axes.transpose() * stage;
    }
    // The part's X axis turned from the stage's, about the stage's Z (radians).
    double Skew() const;
};

struct TFrameOutcome {
    std::optional<TPartFrame> frame;
    QString problem; // why the features define no coordinate system, in words
};

// The frame an alignment defines with the features and points at hand;
// nothing, with the reason, when a source is missing or the sources do not
// define one (parallel lines, a line normal to the plane, points in a line).
TFrameOutcome BuildFrame(const TAlignment& alignment, const TFeatureList& features,
                         const TTextTable& data);

// The least-squares rotation and translation taking `nominal` onto
// `measured` (equal counts, at least three points not in a line).
TFrameOutcome BestFitFrame(const std::vector<Eigen::Vector3d>& nominal,
                           const std::vector<Eigen::Vector3d>& measured);

// Nominal points as "1=0 0 0; 2=40 0 0": a point number, "=", X Y Z in part
// millimetres (Z may be left out), entries separated by ";". Nothing when the
// text holds anything else.
std::optional<std::vector<TNominalPoint>> ParseNominalPoints(const QString& text);
QString FormatNominalPoints(const std::vector<TNominalPoint>& points);

// The shortest text that reads back as the same double: how the project file
// keeps numbers.
QString ExactText(double value);
