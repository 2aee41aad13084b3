#pragma once
// A part lying on the simulated stage: straight edges, round holes and the
// height of its top face, described in the part's own coordinates and placed
// on the stage turned and shifted. When the operator presses the measure
// button with the cross-hair near an edge or a hole, the controller reports
// the point of that edge or hole nearest to the cross-hair, as an operator
// who sets the cross-hair on the outline would.
//
// The file is text, one element a line ("#" starts a comment):
//   part 1                 the format's version, the first line that says anything
//   plane Z                height of the top face (mm); without it Z is the stage's
//   edge X1 Y1 X2 Y2       a straight edge between two points (mm)
//   hole X Y D             a hole: centre and diameter (mm)

#include "tools/stagesim/SimulatedStage.h"

#include <QString>
#include <optional>
#include <random>
#include <vector>

namespace stagesim {

struct PartPose {
    double degrees = 0; // turned about Z, counter-clockwise seen from above
    Vec3 offset;        // then shifted by this (mm)
};

class SimulatedPart {
public:
    // The part of `text`, or nothing with `error` naming the line and why.
    static std::optional<SimulatedPart> parse(const QString& text, QString* error);
    // The part in file `path`; on failure `error` names the file too.
    static std::optional<SimulatedPart> load(const QString& path, QString* error);

    void setPose(const PartPose& pose) { pose_ = pose; }
    const PartPose& pose() const { return pose_; }
    // How far from an edge or hole the cross-hair may be for it to count (mm).
    void setCapture(double millimetres) { capture_ = millimetres; }
    // The standard deviation of the setting, added to every probed point (mm).
    void setNoise(double millimetres, unsigned seed = 1);

    // The point of the edge or hole nearest to `crossHair` (stage
    // coordinates), or nothing when none lies within the capture distance.
    std::optional<Vec3> probe(Vec3 crossHair);

    int edgeCount() const { return int(edges_.size()); }
    int holeCount() const { return int(holes_.size()); }

    static constexpr int Version = 1;

private:
    struct Edge {
        double x1, y1, x2, y2;
    };
    struct Hole {
        double x, y, radius;
    };

    std::optional<double> plane_;
    std::vector<Edge> edges_;
    std::vector<Hole> holes_;
    PartPose pose_;
    double capture_ = 2.0;
    double noise_ = 0;
    std::mt19937 random_{1};
};

} // namespace stagesim
