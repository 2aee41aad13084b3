/*
 * Works out a part's coordinate frame (orthonormal axes as columns, plus an origin in stage
 * coordinates) from an alignment, and reads and writes alignment kinds and nominal point lists.
 * BuildFrame picks a builder by kind. The 2D builder uses a view or fitted plane, a line for X,
 * and a point or two crossing lines as origin. The 3-2-1 builder uses a fitted plane, a line and a
 * point. The best-fit builder matches nominal points to measured rows of the coordinate table.
 * Each builder resolves references through ResolveEnd and returns a TFrameOutcome holding either
 * the frame or the first problem met. The plane and line builders take Y as Z cross X, and the
 * best fit corrects reflections, so each frame is right-handed.
 */
#include "microstage/inspection/PartAlignment.h"

#include "microstage/features/FeatureRelations.h"

#include <Eigen/Geometry>
#include <Eigen/SVD>
#include <QRegularExpression>
#include <array>
#include <charconv>
#include <cmath>

namespace {

// Directions closer than this (radians) count as parallel: far below what a
// measured edge can tell, far above rounding.
constexpr double ParallelLimit = 1e-6;

// The normal becomes the part's Z axis. Only a fitted plane has a point; Plane2D uses it to move
// the origin into the plane.
struct TPlaneOf {
    Eigen::Vector3d normal;
    std::optional<Eigen::Vector3d> point; // a fitted plane's; none for a view's
};

// Resolves a reference and keeps it only when it is a feature whose fit has the wanted type. A
// point number, or a feature of another type, fails with a message naming the expected type and
// the role.
const TFeature* FeatureOfType(const QString& reference, TFeatureType type,
                              const TFeatureList& features, const TTextTable& data,
                              const QString& role, QString& problem) {
    const auto end = ResolveEnd(reference.trimmed(), features, data, problem);
    if (!end)
        return nullptr;
    if (!end->feature || end->feature->fit.type != type) {
        problem = QStringLiteral("%1 is not a %2: the %3 must be one.")
                      .arg(reference.trimmed(), FeatureTypeName(type).toLower(), role);
        return nullptr;
    }
    return end->feature;
}

std::optional<TPlaneOf> PlaneOf(const QString& plane, const TFeatureList& features,
                                const TTextTable& data, QString& problem) {
    // View names are matched exactly, after trimming and case-sensitively. Any other text must
    // name a plane feature.
    const QString text = plane.trimmed();
    if (text == QLatin1String("X-Y"))
        return TPlaneOf{Eigen::Vector3d::UnitZ(), std::nullopt};
    // The plan views' horizontal and vertical axes become the part's X and Y.
    if (text == QLatin1String("X-Z"))
        return TPlaneOf{-Eigen::Vector3d::UnitY(), std::nullopt};
    // X-Z takes -Y as normal so that, with stage X as part X, Y = (-Y)×X comes out as stage Z.
    // Likewise Y-Z with normal +X turns a line along stage Y into part X with part Y = Z.
    if (text == QLatin1String("Y-Z"))
        return TPlaneOf{Eigen::Vector3d::UnitX(), std::nullopt};
    const TFeature* feature =
        FeatureOfType(text, TFeatureType::Plane, features, data, QStringLiteral("plane"), problem);
    if (!feature)
        return std::nullopt;
    return TPlaneOf{feature->fit.direction.normalized(), feature->fit.point};
}

// The X axis: the line's direction projected into the plane.
std::optional<Eigen::Vector3d> XAxis(const TFeature& line, const Eigen::Vector3d& normal,
                                     const QString& plane, QString& problem) {
    // For a line along (1,0,1)/√2 and normal Z, removing the normal part leaves (1/√2,0,0), so X
    // becomes (1,0,0).
    const Eigen::Vector3d direction = line.fit.direction.normalized();
    const Eigen::Vector3d inPlane = direction - direction.dot(normal) * normal;
    // The projected length of a unit direction is the sine of its angle from the normal, so this
    // refuses lines within about 1e-6 rad of it.
    if (inPlane.norm() < ParallelLimit) {
        problem = QStringLiteral("%1 is normal to the plane %2: it gives no X direction in it. "
                                 "Take a line that lies in the plane.")
                      .arg(FeatureReference(line), plane.trimmed());
        return std::nullopt;
    }
    return inPlane.normalized();
}

// Where two lines seen in the plane of `x` and `y` meet.
std::optional<Eigen::Vector3d> Intersection(const TFeature& first, const TFeature& second,
                                            const Eigen::Vector3d& x, const Eigen::Vector3d& y,
                                            const Eigen::Vector3d& normal, QString& problem) {
    // Both lines are taken to plane coordinates along x and y. The crossing then solves a1 + s·e1
    // = a2 + t·e2 with 2D cross products.
    const auto in = [&](const Eigen::Vector3d& v) { return Eigen::Vector2d(x.dot(v), y.dot(v)); };
    const Eigen::Vector2d a1 = in(first.fit.point), a2 = in(second.fit.point);
    const Eigen::Vector2d e1 = in(first.fit.direction).normalized();
    const Eigen::Vector2d e2 = in(second.fit.direction).normalized();
    const double cross = e1.x() * e2.y() - e1.y() * e2.x();
    if (!e1.allFinite() || !e2.allFinite() || std::abs(cross) < ParallelLimit) {
        problem = QStringLiteral("%1 and %2 are parallel in the plane: they do not meet at an "
                                 "origin. Take two lines that cross.")
                      .arg(FeatureReference(first), FeatureReference(second));
        return std::nullopt;
    }
    const Eigen::Vector2d d = a2 - a1;
    // Crossing both sides with e2 removes t. For L1 through (0,0) along (1,0) and L2 through (5,3)
    // along (0,1): cross = 1, d = (5,3), s = 5, so they meet at (5,0).
    const double s = (d.x() * e2.y() - d.y() * e2.x()) / cross;
    const Eigen::Vector2d meet = a1 + s * e1;
    // Measured lines need not meet in space, so the origin's height along the normal is the mean
    // of the two lines' heights, e.g. 1 and 3 give 2.
    const double height = (normal.dot(first.fit.point) + normal.dot(second.fit.point)) / 2;
    return meet.x() * x + meet.y() * y + height * normal;
}

// The origin a single reference gives: a point, or a centre.
std::optional<Eigen::Vector3d> OriginPoint(const QString& reference, const TFeatureList& features,
                                           const TTextTable& data, QString& problem) {
    // Lines and planes are refused; every other resolved end, whether a point or another kind of
    // feature, gives its point.
    const auto end = ResolveEnd(reference, features, data, problem);
    if (!end)
        return std::nullopt;
    if (end->feature && (end->feature->fit.type == TFeatureType::Line ||
                         end->feature->fit.type == TFeatureType::Plane)) {
        problem = QStringLiteral("%1 is not a point: the origin is a point, a circle's or "
                                 "sphere's centre, or two lines that meet (\"L1 L2\").")
                      .arg(reference);
        return std::nullopt;
    }
    return end->point;
}

// A frame outcome with no frame, carrying only the message.
TFrameOutcome Failed(const QString& problem) {
    return {std::nullopt, problem};
}

// Steps run in dependency order: the plane gives Z, the line then gives X inside it, Y follows,
// and only then can the origin's lines be intersected in that plane.
TFrameOutcome Plane2D(const TAlignment& a, const TFeatureList& features, const TTextTable& data) {
    QString problem;
    const auto plane = PlaneOf(a.plane, features, data, problem);
    if (!plane)
        return Failed(problem);
    const TFeature* line = FeatureOfType(a.line, TFeatureType::Line, features, data,
                                         QStringLiteral("X direction"), problem);
    if (!line)
        return Failed(problem);
    const auto x = XAxis(*line, plane->normal, a.plane, problem);
    if (!x)
        return Failed(problem);
    const Eigen::Vector3d y = plane->normal.cross(*x);

    // Whitespace or commas separate references: "C1" is one, "L1 L2" or "L1,L2" is two. None, or
    // three or more, is refused.
    const QStringList origin =
        a.origin.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    std::optional<Eigen::Vector3d> o;
    if (origin.size() == 1) {
        o = OriginPoint(origin[0], features, data, problem);
    } else if (origin.size() == 2) {
        const TFeature* first = FeatureOfType(origin[0], TFeatureType::Line, features, data,
                                              QStringLiteral("origin's first line"), problem);
        // The second line is resolved only after the first, so the problem reported is the first
        // failure's.
        const TFeature* second =
            first ? FeatureOfType(origin[1], TFeatureType::Line, features, data,
                                  QStringLiteral("origin's second line"), problem)
                  : nullptr;
        if (second)
            o = Intersection(*first, *second, *x, y, plane->normal, problem);
    } else {
        problem = QStringLiteral("The origin \"%1\" names no point: give a point, a centre "
                                 "(\"C1\") or two lines that meet (\"L1 L2\").")
                      .arg(a.origin);
    }
    if (!o)
        return Failed(problem);
    // On a fitted plane the origin lies in it, so Z is the height above it.
    if (plane->point)
        *o -= (*o - *plane->point).dot(plane->normal) * plane->normal;
    // A fitted plane through (0,0,1) with normal Z has moved an origin at (3,4,2.5) to (3,4,1); a
    // view plane leaves the origin's height as found.
    TPartFrame frame;
    frame.axes.col(0) = *x;
    frame.axes.col(1) = y;
    frame.axes.col(2) = plane->normal;
    frame.origin = *o;
    return {frame, {}};
}

// Unlike Plane2D, the primary datum must be a plane feature (no view names) and the origin a
// single reference.
TFrameOutcome ThreeTwoOne(const TAlignment& a, const TFeatureList& features,
                          const TTextTable& data) {
    QString problem;
    const TFeature* plane = FeatureOfType(a.plane, TFeatureType::Plane, features, data,
                                          QStringLiteral("primary datum"), problem);
    if (!plane)
        return Failed(problem);
    const TFeature* line = FeatureOfType(a.line, TFeatureType::Line, features, data,
                                         QStringLiteral("secondary datum"), problem);
    if (!line)
        return Failed(problem);
    // Z keeps the sign of the fitted plane's direction, and X and Y follow from it.
    const Eigen::Vector3d z = plane->fit.direction.normalized();
    const auto x = XAxis(*line, z, a.plane, problem);
    if (!x)
        return Failed(problem);
    const auto point = OriginPoint(a.origin.trimmed(), features, data, problem);
    if (!point)
        return Failed(problem);
    // The line dropped onto the plane; the origin where the point's
    // perpendicular meets it.
    const Eigen::Vector3d onPlane =
        line->fit.point - (line->fit.point - plane->fit.point).dot(z) * z;
    TPartFrame frame;
    frame.axes.col(0) = *x;
    frame.axes.col(1) = z.cross(*x);
    frame.axes.col(2) = z;
    // The origin is the foot of the point's perpendicular on the line once it is dropped onto the
    // plane. Plane z = 0, a line through (0,2,5) along X, and point (7,9,3) give onPlane (0,2,0)
    // and origin (7,2,0).
    frame.origin = onPlane + (*point - onPlane).dot(*x) * *x;
    return {frame, {}};
}

// Looks up each nominal point's measured row, where a found row is above 0, and stops at the first
// point that is missing or unreadable.
TFrameOutcome BestFit(const TAlignment& a, const TTextTable& data) {
    std::vector<Eigen::Vector3d> nominal, measured;
    for (const TNominalPoint& n : a.nominals) {
        const int row = FindPointRow(data, n.point);
        const auto point = row > 0 ? RowPoint(data, row) : std::nullopt;
        if (!point)
            return Failed(QStringLiteral("Point %1 is not in the coordinate table: measure it "
                                         "or take it out of the nominal points.")
                              .arg(n.point));
        nominal.push_back(n.nominal);
        measured.push_back(*point);
    }
    return BestFitFrame(nominal, measured);
}

} // namespace

// Plane2D and any value outside the enum both give "2D".
QString AlignmentKindName(TAlignmentKind kind) {
    switch (kind) {
    case TAlignmentKind::ThreeTwoOne:
        return QStringLiteral("3-2-1");
    case TAlignmentKind::BestFit:
        return QStringLiteral("Best fit");
    case TAlignmentKind::Plane2D:
        break;
    }
    return QStringLiteral("2D");
}

// Matches the written names case-insensitively after trimming, so " best FIT" reads as BestFit.
std::optional<TAlignmentKind> AlignmentKindFromName(const QString& name) {
    for (const TAlignmentKind kind :
         {TAlignmentKind::Plane2D, TAlignmentKind::ThreeTwoOne, TAlignmentKind::BestFit})
        if (AlignmentKindName(kind).compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return kind;
    return std::nullopt;
}

// The angle of the part's X axis in the stage's X-Y plane: X along (1,1,0)/√2 gives π/4.
double TPartFrame::Skew() const {
    return std::atan2(axes(1, 0), axes(0, 0));
}

// A kind outside the switch falls through to the 2D builder, like Plane2D.
TFrameOutcome BuildFrame(const TAlignment& alignment, const TFeatureList& features,
                         const TTextTable& data) {
    switch (alignment.kind) {
    case TAlignmentKind::ThreeTwoOne:
        return ThreeTwoOne(alignment, features, data);
    case TAlignmentKind::BestFit:
        return BestFit(alignment, data);
    case TAlignmentKind::Plane2D:
        break;
    }
    return Plane2D(alignment, features, data);
}

// Finds the rotation and shift that carry the nominal points onto the measured ones in the
// least-squares sense (Kabsch), from the SVD of the cross-covariance of the centred point sets.
TFrameOutcome BestFitFrame(const std::vector<Eigen::Vector3d>& nominal,
                           const std::vector<Eigen::Vector3d>& measured) {
    const size_t n = nominal.size();
    if (n < 3 || measured.size() != n)
        return Failed(QStringLiteral("A best fit needs at least three points with nominal "
                                     "coordinates; %1 given.")
                          .arg(n));
    Eigen::Vector3d cq = Eigen::Vector3d::Zero(), cp = Eigen::Vector3d::Zero();
    for (size_t i = 0; i < n; ++i) {
        cq += nominal[i];
        cp += measured[i];
    }
    cq /= double(n);
    cp /= double(n);
    Eigen::Matrix3d h = Eigen::Matrix3d::Zero();
    Eigen::Matrix3d spread = Eigen::Matrix3d::Zero();
    for (size_t i = 0; i < n; ++i) {
        h += (nominal[i] - cq) * (measured[i] - cp).transpose();
        spread += (nominal[i] - cq) * (nominal[i] - cq).transpose();
    }
    // Singular values come sorted largest first. A second one near zero, in absolute terms or
    // relative to the first, means the nominals lie on a line; a first one that is not positive
    // (all points coincide, or NaN) fails too.
    const Eigen::JacobiSVD<Eigen::Matrix3d> spreadSvd(spread);
    const Eigen::Vector3d s = spreadSvd.singularValues();
    // Points in a line leave the rotation about it open.
    if (!(s[0] > 0) || s[1] < 1e-12 * s[0] || s[1] < 1e-12)
        return Failed(QStringLiteral("The nominal points lie in a line: they leave the part's "
                                     "turn about it open. Add a point off the line."));
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(h, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Matrix3d correction = Eigen::Matrix3d::Identity();
    // When V·Uᵀ would be a reflection, flipping the least significant direction gives the nearest
    // proper rotation, with determinant +1.
    correction(2, 2) = (svd.matrixV() * svd.matrixU().transpose()).determinant() < 0 ? -1 : 1;
    TPartFrame frame;
    frame.axes = svd.matrixV() * correction * svd.matrixU().transpose();
    // The shift maps the nominal centroid onto the measured one. Nominals (0,0,0), (40,0,0),
    // (0,25,0) measured at +(1,2,0) give the identity axes, origin (1,2,0) and residual 0.
    frame.origin = cp - frame.axes * cq;
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += (frame.ToStage(nominal[i]) - measured[i]).squaredNorm();
    // The residual is the RMS distance between each nominal point taken to stage coordinates and
    // its measured point.
    frame.residual = std::sqrt(sum / double(n));
    return {frame, {}};
}

// Empty text gives an empty list, not a failure. Point numbers must be positive integers. An entry
// with two numbers leaves Z at TNominalPoint's initial value, and four or more numbers fail.
std::optional<std::vector<TNominalPoint>> ParseNominalPoints(const QString& text) {
    std::vector<TNominalPoint> points;
    for (const QString& entry : text.split(u';', Qt::SkipEmptyParts)) {
        if (entry.trimmed().isEmpty())
            continue;
        const qsizetype equals = entry.indexOf(u'=');
        if (equals < 0)
            return std::nullopt;
        bool ok = false;
        TNominalPoint point;
        point.point = entry.left(equals).trimmed().toInt(&ok);
        if (!ok || point.point <= 0)
            return std::nullopt;
        const QStringList numbers =
            entry.mid(equals + 1)
                .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (numbers.size() < 2 || numbers.size() > 3)
            return std::nullopt;
        for (qsizetype i = 0; i < numbers.size(); ++i) {
            point.nominal[i] = numbers[i].toDouble(&ok);
            if (!ok || !std::isfinite(point.nominal[i]))
                return std::nullopt;
        }
        points.push_back(point);
    }
    return points;
}

// Always writes three coordinates, joined with "; ", in the form ParseNominalPoints reads, e.g.
// "1=0 0 0; 2=40 0 0".
QString FormatNominalPoints(const std::vector<TNominalPoint>& points) {
    QStringList entries;
    for (const TNominalPoint& p : points)
        entries.append(
            QStringLiteral("%1=%2 %3 %4")
                .arg(p.point)
                .arg(ExactText(p.nominal.x()), ExactText(p.nominal.y()), ExactText(p.nominal.z())));
    return entries.join(QStringLiteral("; "));
}

QString ExactText(double value) {
    std::array<char, 32> buffer{};
    // std::to_chars with no format writes the shortest text that reads back as the same double; 32
    // characters are enough for any double.
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return QString::fromLatin1(buffer.data(), written.ptr - buffer.data());
}
