/*
 * Maps data values to screen points for the 3D chart. Each value is scaled by its axis range into
 * box coordinates from -0.5 to 0.5, then turned, tilted, shrunk by perspective, scaled and
 * shifted. The constructor computes everything once, so every projection made through one instance
 * agrees.
 */
#include "microstage/views/T3DProjection.h"

#include <QtMath>
#include <cmath>

namespace {
// At zoom 100 the cube's side is this share of the smaller side of the area, which
// leaves room for the turned box, its labels and titles.
constexpr double FullZoomSide = 0.85;
} // namespace

T3DProjection::T3DProjection(const QRectF& area, const T3DView& view,
                             const std::array<TAxisRange, 3>& ranges)
    : centre_(area.center() + QPointF(view.horizOffset, view.vertOffset))
    , scale_(qMin(area.width(), area.height()) * FullZoomSide * view.zoom / 100.0)
    , ranges_(ranges) {
    const double rotation = qDegreesToRadians(double(view.rotation));
    const double elevation = qDegreesToRadians(double(view.elevation));
    cosRot_ = std::cos(rotation);
    sinRot_ = std::sin(rotation);
    cosElev_ = std::cos(elevation);
    sinElev_ = std::sin(elevation);
    // Perspective 100 puts the viewer 3 box units away and 50 puts it 6, so a larger setting means
    // a stronger effect. Orthogonal or 0 leaves distance_ at 0, which gives a parallel projection.
    if (!view.orthogonal && view.perspective > 0)
        distance_ = 300.0 / qMin(view.perspective, 100);
}

T3DProjection::Point T3DProjection::projectBox(double u, double v, double w) const {
    // Turn about the vertical axis, then tilt about the screen's horizontal axis.
    const double x1 = u * cosRot_ - w * sinRot_;
    const double z1 = u * sinRot_ + w * cosRot_;
    const double y2 = v * cosElev_ - z1 * sinElev_;
    const double z2 = v * sinElev_ + z1 * cosElev_;
    Point p;
    p.depth = z2;
    if (distance_ > 0)
        p.scale = distance_ / qMax(distance_ + z2, 1e-3);
    p.screen = centre_ + QPointF(x1 * p.scale * scale_, -y2 * p.scale * scale_);
    return p;
}

double T3DProjection::toBox(Axis axis, double value) const {
    const TAxisRange& r = ranges_[axis];
    // An empty or inverted range maps every value to the centre. Example: range -100..100 and
    // value 50 give 150/200 - 0.5 = 0.25.
    return r.valid() ? (value - r.min) / (r.max - r.min) - 0.5 : 0.0;
}

T3DProjection::Point T3DProjection::project(double a, double b, double c) const {
    return projectBox(toBox(Across, a), toBox(Vertical, b), toBox(Depth, c));
}

bool T3DProjection::contains(double a, double b, double c) const {
    const double values[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        // The test is negated so that a NaN value counts as outside.
        if (!(values[i] >= ranges_[i].min && values[i] <= ranges_[i].max))
            return false;
    }
    return true;
}

bool T3DProjection::valid() const {
    return ranges_[0].valid() && ranges_[1].valid() && ranges_[2].valid() && scale_ > 0;
}
