/*
 * Turns the operator's relation ends into points and works out where a distance between them runs
 * and the angles two straight features make. ResolveEnd reads a whole number as a point number,
 * found with FindPointRow and RowPoint, and anything else as a feature reference. DistanceEnds
 * then uses Foot to drop a perpendicular onto a line or plane end. FeatureAngles gives an angle in
 * space and one in each plan view, each folded by AcuteAngle into 0 to 90 degrees.
 */
#include "microstage/features/FeatureRelations.h"

#include "microstage/features/FeatureConstruction.h"

#include "GlobalProcedures/NumberText.h"
#include "microstage/measure/Geometry.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/measure/TableRules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using Eigen::Vector3d;

// Row 0 is never searched, and the first match wins. Matching is on text, so a cell reading "07"
// does not match point 7.
int FindPointRow(const TTextTable& data, int number) {
    const QString wanted = QString::number(number);
    for (int row = 1; row < data.RowCount(); ++row)
        if (data.Cell(DataCol::Pt, row).trimmed() == wanted)
            return row;
    return -1;
}

// X, Y and Z are read from consecutive columns starting at DataCol::X; if any cell fails to parse,
// there is no point.
std::optional<Vector3d> RowPoint(const TTextTable& data, int row) {
    Vector3d point;
    for (int axis = 0; axis < 3; ++axis) {
        const auto value = NumberText::parse(data.Cell(DataCol::X + axis, row));
        if (!value)
            return std::nullopt;
        point(axis) = *value;
    }
    return point;
}

// Text that reads as a whole integer is always a point number, so "12" can never name a feature.
// On failure `problem` gets the operator's message. On success a feature's reference is rewritten
// in its canonical form.
std::optional<TRelationEnd> ResolveEnd(const QString& reference, const TFeatureList& features,
                                       const TTextTable& data, QString& problem) {
    TRelationEnd end;
    end.reference = reference.trimmed();
    if (end.reference.isEmpty()) {
        problem = QStringLiteral("Enter a feature (such as C1) or a point number at both ends.");
        return std::nullopt;
    }
    bool isPoint = false;
    const int number = end.reference.toInt(&isPoint);
    if (isPoint) {
        const int row = FindPointRow(data, number);
        // FindPointRow gives -1 or a row from 1 up, so only a found row is parsed.
        const auto point = row > 0 ? RowPoint(data, row) : std::nullopt;
        if (!point) {
            problem = QStringLiteral("Point %1 is not in the coordinate table.").arg(number);
            return std::nullopt;
        }
        end.point = *point;
        return end;
    }
    end.feature = features.FindReference(end.reference);
    if (!end.feature) {
        problem = QStringLiteral("There is no feature %1 in the feature table.").arg(end.reference);
        return std::nullopt;
    }
    end.reference = FeatureReference(*end.feature);
    end.point = end.feature->fit.point;
    return end;
}

namespace {

// Where the distance from `point` to `feature` ends on the feature.
Vector3d Foot(const Vector3d& point, const TFeature& feature) {
    const TFitted& fit = feature.fit;
    const Vector3d offset = point - fit.point;
    // A line's foot is the projection onto it: through the origin along (1,0,0), the point (3,4,0)
    // gives offset·direction = 3 and a foot of (3,0,0). A plane loses the point's normal
    // component. Every other type ends at its centre, fit.point.
    switch (fit.type) {
    case TFeatureType::Line:
        return fit.point + fit.direction * offset.dot(fit.direction);
    case TFeatureType::Plane:
        return point - fit.direction * offset.dot(fit.direction);
    case TFeatureType::Circle:
    case TFeatureType::Arc:
    case TFeatureType::Slot:
    case TFeatureType::Sphere:
    case TFeatureType::Point:
        break;
    }
    return fit.point;
}

float AcuteAngle(Vector3d a, Vector3d b) {
    // A vector shorter than 1e-9, such as a line flattened in the view that sees it end-on, gives
    // UndeterminedAngle.
    constexpr double endOn = 1e-9;
    if (a.norm() < endOn || b.norm() < endOn)
        return UndeterminedAngle;
    // The absolute value folds an obtuse angle to its acute one: (1,0,0) and (-1,1,0) give 45. The
    // clamp keeps rounding inside acos's domain.
    const double cosine = std::clamp(std::abs(a.normalized().dot(b.normalized())), 0.0, 1.0);
    return float(std::acos(cosine) * 180.0 / std::numbers::pi);
}

} // namespace

namespace {

bool IsStraight(const TRelationEnd& end) {
    return end.feature && (end.feature->fit.type == TFeatureType::Line ||
                           end.feature->fit.type == TFeatureType::Plane);
}

} // namespace

std::array<Vector3d, 2> DistanceEnds(const TRelationEnd& from, const TRelationEnd& to,
                                     bool centreToCentre) {
    // A point always gets its perpendicular; a centre unless the operator asks otherwise.
    const bool square = !centreToCentre || !from.feature || !to.feature;
    // A foot is dropped only when exactly one end is a line or plane. Two straight ends, or two
    // centres or points, are joined point to point.
    if (square && !IsStraight(from) && IsStraight(to))
        return {from.point, Foot(from.point, *to.feature)};
    if (square && IsStraight(from) && !IsStraight(to))
        return {Foot(to.point, *from.feature), to.point};
    return {from.point, to.point};
}

std::optional<std::array<float, 4>> FeatureAngles(const TFeature& first, const TFeature& second,
                                                  QString& problem) {
    const TFeatureType type = first.fit.type;
    const auto straight = [](TFeatureType t) {
        return t == TFeatureType::Line || t == TFeatureType::Plane;
    };
    // Both features must be lines or planes; the problem message names both.
    if (!straight(type) || !straight(second.fit.type)) {
        problem = QStringLiteral("An angle needs two lines, two planes or a line and a plane; %1 "
                                 "and %2 are not.")
                      .arg(FeatureReference(first), FeatureReference(second));
        return std::nullopt;
    }
    const Vector3d& a = first.fit.direction;
    const Vector3d& b = second.fit.direction;
    if (type != second.fit.type) {
        // A line against a plane: the complement of its angle to the normal,
        // in space and against the plane's trace in each view.
        const auto complement = [](float angle) {
            // An undetermined view angle stays undetermined rather than becoming 90 minus the
            // marker.
            return angle == UndeterminedAngle ? angle : 90.0f - angle;
        };
        const auto flat = [](Vector3d v, int dropped) {
            v(dropped) = 0;
            return v;
        };
        const bool lineFirst = type == TFeatureType::Line;
        // The order is space, then the views X-Y, X-Z and Y-Z, which zero z, y and x in turn.
        return std::array<float, 4>{float(AngleLinePlane(lineFirst ? first.fit : second.fit,
                                                         lineFirst ? second.fit : first.fit)),
                                    complement(AcuteAngle(flat(a, 2), flat(b, 2))),
                                    complement(AcuteAngle(flat(a, 1), flat(b, 1))),
                                    complement(AcuteAngle(flat(a, 0), flat(b, 0)))};
    }
    // A plane's trace in a view is square to its normal's projection there,
    // so the traces meet at the angle the projected normals make.
    const auto projected = [](Vector3d v, int dropped) {
        v(dropped) = 0;
        return v;
    };
    // For example, lines along (1,0,1) and (1,0,-1) give 90 in space, 0 in X-Y, 90 in X-Z and 0 in
    // Y-Z.
    return std::array<float, 4>{AcuteAngle(a, b), AcuteAngle(projected(a, 2), projected(b, 2)),
                                AcuteAngle(projected(a, 1), projected(b, 1)),
                                AcuteAngle(projected(a, 0), projected(b, 0))};
}
