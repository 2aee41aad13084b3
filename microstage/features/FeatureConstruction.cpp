/*
 * Evaluates constructions, which build new features from features already in the table, and
 * converts them to and from their text form "Kind ref ref ...". Construct looks up each source
 * reference in the feature list, checks the number, order and types of the sources for the kind,
 * and passes them to one geometric helper. Each helper returns a TFitOutcome: either a fitted
 * feature or a text explaining why there is none. Helpers that give a point go through PointAt,
 * and line and circle constructions reuse FitFeature on the sources' centres.
 */
#include "microstage/features/FeatureConstruction.h"

#include <Eigen/Geometry>
#include <array>
#include <cmath>
#include <numbers>

using Eigen::Vector3d;

namespace {

// Every construction kind, so that ParseConstruction can compare the first word against each
// kind's name in turn.
constexpr std::array<TConstructionKind, 6> Kinds = {
    TConstructionKind::Intersection, TConstructionKind::Midpoint,   TConstructionKind::Line,
    TConstructionKind::Circle,       TConstructionKind::Projection, TConstructionKind::Slot};

// Directions closer to parallel than this (the sine of their angle) define
// no crossing: 1e-9 rad moves it by a micrometre a kilometre away.
constexpr double Parallel = 1e-9;

// The point feature fills only type, point and count; every other field keeps TFitted's default,
// and the problem text stays empty.
TFitOutcome PointAt(const Vector3d& point, int sources) {
    TFitted fitted;
    fitted.type = TFeatureType::Point;
    fitted.point = point;
    fitted.count = sources;
    return {fitted, {}};
}

bool Is(const TFitted& fit, TFeatureType type) {
    return fit.type == type;
}

} // namespace

// These names are also the words ParseConstruction accepts, so renaming a kind stops texts written
// with the old name from parsing.
QString ConstructionName(TConstructionKind kind) {
    switch (kind) {
    case TConstructionKind::Intersection:
        return QStringLiteral("Intersection");
    case TConstructionKind::Midpoint:
        return QStringLiteral("Midpoint");
    case TConstructionKind::Line:
        return QStringLiteral("Line");
    case TConstructionKind::Circle:
        return QStringLiteral("Circle");
    case TConstructionKind::Projection:
        return QStringLiteral("Projection");
    case TConstructionKind::Slot:
        return QStringLiteral("Slot");
    }
    // Reached only for a value outside the enumerators; gives an empty name.
    return {};
}

QString ConstructionText(const TConstruction& construction) {
    // For example, kind Midpoint with sources P1 and P2 gives "Midpoint P1 P2".
    return (QStringList{ConstructionName(construction.kind)} + construction.sources).join(u' ');
}

std::optional<TConstruction> ParseConstruction(const QString& text) {
    // SkipEmptyParts lets runs of blanks separate words. Fewer than three words (a name and two
    // sources) is refused, so every parsed construction has at least two sources.
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 3)
        return std::nullopt;
    for (const TConstructionKind kind : Kinds) {
        if (words.first() == ConstructionName(kind)) {
            // One unacceptable source refuses the whole text instead of being dropped, so a parsed
            // construction keeps exactly the sources that were written.
            for (const QString& source : words.mid(1))
                if (!ReferenceType(source) || source.size() < 2)
                    return std::nullopt;
            // The sources keep their written order, which Construct relies on: the plane comes
            // second for Projection, and the end arcs come first for Slot.
            return TConstruction{kind, words.mid(1)};
        }
    }
    // The first word matched no kind name; the comparison is case-sensitive.
    return std::nullopt;
}

TFitOutcome IntersectLines(const TFitted& first, const TFitted& second) {
    const Vector3d& a = first.direction;
    const Vector3d& b = second.direction;
    // The formulas below take both directions as unit vectors. The cross product's norm is then
    // the sine of their angle, and 1 - ab² is its square.
    const Vector3d across = a.cross(b);
    if (across.norm() < Parallel)
        return {std::nullopt, QStringLiteral("The lines are parallel: they do not meet. Pick two "
                                             "lines at an angle.")};
    // The feet of the common perpendicular: first.point + s a, second.point + t b.
    const Vector3d w = first.point - second.point;
    // s and t make the segment between the two feet square to both lines. Example: a line through
    // the origin along x and a line through (0,1,1) along y give ab = 0, aw = 0 and bw = -1, so s
    // = 0 and t = -1. The feet are (0,0,0) and (0,0,1).
    const double ab = a.dot(b), aw = a.dot(w), bw = b.dot(w);
    const double denominator = 1 - ab * ab;
    const double s = (ab * bw - aw) / denominator;
    const double t = (bw - ab * aw) / denominator;
    // The middle of the two feet; (0,0,0.5) in the example above. For lines that truly cross, both
    // feet are the same point. The count is 2 because the point has two sources.
    return PointAt((first.point + s * a + second.point + t * b) / 2, 2);
}

TFitOutcome IntersectLinePlane(const TFitted& line, const TFitted& plane) {
    // plane.direction holds the plane's normal, so along is the cosine between the line and the
    // normal; near zero means the line runs in the plane's direction.
    const double along = line.direction.dot(plane.direction);
    if (std::abs(along) < Parallel)
        return {std::nullopt, QStringLiteral("The line runs parallel to the plane: it does not "
                                             "pass through it.")};
    // s solves (line.point + s d - plane.point)·n = 0. Example: a line from (0,0,5) along (0,0,-1)
    // and a plane through the origin with normal (0,0,1) give along = -1 and s = 5, so the point
    // is (0,0,0).
    const double s = (plane.point - line.point).dot(plane.direction) / along;
    return PointAt(line.point + s * line.direction, 2);
}

TFitOutcome Midpoint(const Vector3d& first, const Vector3d& second) {
    return PointAt((first + second) / 2, 2);
}

TFitOutcome ThroughCentres(TFeatureType type, const std::vector<Vector3d>& centres) {
    // Checked here, before FitFeature's own count check, so that the message speaks of centres
    // rather than points.
    if (centres.size() < 3)
        return {std::nullopt,
                QStringLiteral("A %1 through centres needs at least 3 of them; %2 given.")
                    .arg(FeatureTypeName(type).toLower())
                    .arg(centres.size())};
    // The Points plane makes a circle lie in the plane of its centres rather than in a plan view;
    // the reference is the default one.
    return FitFeature(type, TCirclePlane::Points, centres);
}

TFitOutcome ProjectOntoPlane(const TFitted& feature, const TFitted& plane) {
    // onto drops the part of p's offset that lies along the normal; this needs a unit normal, such
    // as FitPlane gives.
    const Vector3d& normal = plane.direction;
    const auto onto = [&](const Vector3d& p) {
        return Vector3d(p - normal * (p - plane.point).dot(normal));
    };
    // The copy keeps the source's diameter, length and count. The form fields are cleared because
    // a projection measured no points of its own.
    TFitted projected = feature;
    projected.point = onto(feature.point);
    projected.rms = projected.maxDeviation = projected.form = 0;
    switch (feature.type) {
    case TFeatureType::Point:
    case TFeatureType::Sphere:
        // A sphere projects to its centre and becomes a point.
        projected.type = TFeatureType::Point;
        projected.direction.setZero();
        projected.diameter = 0;
        break;
    case TFeatureType::Line: {
        // The part of the direction that lies in the plane. Its norm is the cosine of the line's
        // angle to the plane: a 10 mm line at 30° to the plane gives norm 0.866 and length 8.66.
        const Vector3d direction = feature.direction - normal * feature.direction.dot(normal);
        if (direction.norm() < Parallel)
            return {std::nullopt, QStringLiteral("The line stands square to the plane: its "
                                                 "projection is a point. Intersect them instead.")};
        projected.direction = direction.normalized();
        projected.length = feature.length * direction.norm();
        break;
    }
    case TFeatureType::Slot:
        return {std::nullopt, QStringLiteral("A slot lies in a view's plane and is not projected: "
                                             "project its centre (a midpoint of its end arcs).")};
    case TFeatureType::Circle:
    case TFeatureType::Arc:
        // The circle's shadow is an ellipse; the projected feature keeps its
        // size and takes the plane's orientation, which is what a hole's
        // position on a datum face means.
        projected.direction = normal;
        // With Points as its plane, PlaneAxes builds the circle's axes from its direction, which
        // is now the plane's normal, instead of from a plan view.
        projected.plane = TCirclePlane::Points;
        break;
    case TFeatureType::Plane:
        return {std::nullopt, QStringLiteral("A plane cannot be projected onto a plane.")};
    }
    return {projected, {}};
}

TFitOutcome SlotFrom(const TFitted& firstEnd, const TFitted& secondEnd, const TFitted* firstSide,
                     const TFitted* secondSide) {
    TFitted slot;
    slot.type = TFeatureType::Slot;
    // The plan view the first end lies in, or the one that sees it most squarely.
    slot.plane = firstEnd.plane;
    if (slot.plane == TCirclePlane::Points) {
        // The largest component of the normal picks the view: z gives XY, y gives XZ, and x gives
        // YZ. For example, (0.1, 0.2, 0.97) gives XY.
        Eigen::Index along = 2;
        firstEnd.direction.cwiseAbs().maxCoeff(&along);
        slot.plane = along == 2   ? TCirclePlane::XY
                     : along == 1 ? TCirclePlane::XZ
                                  : TCirclePlane::YZ;
    }
    // For a slot, PlaneAxes gives the view's axis as the normal.
    const Vector3d normal = PlaneAxes(slot).normal;
    Vector3d axis = secondEnd.point - firstEnd.point;
    // Only the part of the offset in the view's plane counts, so a height difference between the
    // two ends adds nothing to the length.
    axis -= normal * axis.dot(normal);
    if (axis.norm() < FitTolerance)
        return {std::nullopt, QStringLiteral("The end arcs share their centre: they make no slot. "
                                             "Pick the arcs at the two ends.")};
    slot.point = (firstEnd.point + secondEnd.point) / 2;
    slot.direction = axis.normalized();
    Eigen::Index largest = 0;
    // Uses the same sign rule as Canonical in FeatureFit, so swapping the ends gives the same
    // direction. Ends at (10,0,0) and (0,0,0) give the axis (-10,0,0), which is flipped to
    // (1,0,0).
    slot.direction.cwiseAbs().maxCoeff(&largest);
    if (slot.direction(largest) < 0)
        slot.direction = -slot.direction;
    slot.diameter = (firstEnd.diameter + secondEnd.diameter) / 2;
    if (firstSide && secondSide) {
        // The width between the sides' middles, square to the axis.
        const Vector3d across = normal.cross(slot.direction);
        // The absolute value makes the order of the two sides free.
        slot.diameter = std::abs((secondSide->point - firstSide->point).dot(across));
    }
    // The end centres 20 apart with a width of 6 give a length of 26.
    slot.length = axis.norm() + slot.diameter;
    // Construct passes either both sides or neither, so a first side means four sources.
    slot.count = firstSide ? 4 : 2;
    return {slot, {}};
}

double AngleLinePlane(const TFitted& line, const TFitted& plane) {
    // Sine and cosine are both taken from unit vectors, and atan2 keeps full precision near 0° and
    // 90°. Example: a line along (1,0,1) and a plane with normal (0,0,1) give 0.707 for both,
    // which is 45°.
    const double sine = std::abs(line.direction.normalized().dot(plane.direction.normalized()));
    const double cosine = line.direction.normalized().cross(plane.direction.normalized()).norm();
    return std::atan2(sine, cosine) * 180 / std::numbers::pi;
}

TFitOutcome Construct(const TConstruction& construction, const TFeatureList& features) {
    // The pointers point into the features held by `features`, which must stay unchanged while
    // they are used.
    std::vector<const TFitted*> sources;
    for (const QString& reference : construction.sources) {
        const TFeature* feature = features.FindReference(reference);
        if (!feature)
            return {std::nullopt,
                    QStringLiteral("There is no feature %1 in the feature table.").arg(reference)};
        sources.push_back(&feature->fit);
    }
    // Only the kind is filled in here; each case adds what the kind takes and the sources given.
    // For example: "Midpoint takes two points, centres or lines; P1 PL1 is not that."
    const QString wrong =
        QStringLiteral("%1 takes %2; %3 is not that.").arg(ConstructionName(construction.kind));
    // Checks both the exact count and the order of the types.
    const auto two = [&](TFeatureType first, TFeatureType second) {
        return sources.size() == 2 && Is(*sources[0], first) && Is(*sources[1], second);
    };
    switch (construction.kind) {
    case TConstructionKind::Intersection:
        if (two(TFeatureType::Line, TFeatureType::Line))
            return IntersectLines(*sources[0], *sources[1]);
        if (two(TFeatureType::Line, TFeatureType::Plane))
            return IntersectLinePlane(*sources[0], *sources[1]);
        // A plane given first is swapped, so both orders work.
        if (two(TFeatureType::Plane, TFeatureType::Line))
            return IntersectLinePlane(*sources[1], *sources[0]);
        return {std::nullopt, wrong.arg(QStringLiteral("two lines, or a line and a plane"),
                                        construction.sources.join(u' '))};
    case TConstructionKind::Midpoint:
        // Any two features other than planes: circles, arcs and spheres give their centres, and
        // lines give the middle of their extent.
        if (sources.size() == 2 && !Is(*sources[0], TFeatureType::Plane) &&
            !Is(*sources[1], TFeatureType::Plane))
            return Midpoint(sources[0]->point, sources[1]->point);
        return {std::nullopt, wrong.arg(QStringLiteral("two points, centres or lines"),
                                        construction.sources.join(u' '))};
    case TConstructionKind::Line:
    case TConstructionKind::Circle: {
        std::vector<Vector3d> centres;
        for (const TFitted* source : sources) {
            // Only features that have a centre point are accepted: points, circles, arcs, spheres
            // and slots.
            if (Is(*source, TFeatureType::Plane) || Is(*source, TFeatureType::Line))
                return {std::nullopt, wrong.arg(QStringLiteral("points or centres"),
                                                construction.sources.join(u' '))};
            centres.push_back(source->point);
        }
        return ThroughCentres(construction.kind == TConstructionKind::Line ? TFeatureType::Line
                                                                           : TFeatureType::Circle,
                              centres);
    }
    case TConstructionKind::Slot: {
        const auto round = [](const TFitted* f) {
            return Is(*f, TFeatureType::Circle) || Is(*f, TFeatureType::Arc);
        };
        // With four sources the check below also needs the last two to be lines; when ends holds
        // and the size is not 2, it is 4, so sources[2] and sources[3] exist.
        const bool ends =
            (sources.size() == 2 || sources.size() == 4) && round(sources[0]) && round(sources[1]);
        if (ends && sources.size() == 2)
            return SlotFrom(*sources[0], *sources[1], nullptr, nullptr);
        if (ends && Is(*sources[2], TFeatureType::Line) && Is(*sources[3], TFeatureType::Line))
            return SlotFrom(*sources[0], *sources[1], sources[2], sources[3]);
        return {std::nullopt, wrong.arg(QStringLiteral("two end arcs, then optionally two sides"),
                                        construction.sources.join(u' '))};
    }
    case TConstructionKind::Projection:
        // Only the second source's type is checked here; ProjectOntoPlane refuses the types it
        // cannot project.
        if (sources.size() == 2 && Is(*sources[1], TFeatureType::Plane))
            return ProjectOntoPlane(*sources[0], *sources[1]);
        return {std::nullopt, wrong.arg(QStringLiteral("a feature, then a plane"),
                                        construction.sources.join(u' '))};
    }
    // Reached only for a kind outside the enumerators; gives an empty outcome with no feature and
    // no text.
    return {};
}
