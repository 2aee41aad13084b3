// Fitting lines, circles, planes and spheres to synthetic points with known
// parameters and 1 um noise, degenerate input, and what the views draw.

#include "microstage/features/FeatureFit.h"
#include "microstage/features/FeatureOutline.h"

#include <Eigen/Geometry>
#include <QTest>
#include <cmath>
#include <numbers>
#include <random>

using Eigen::Vector3d;
using Points = std::vector<Vector3d>;

// Registers these types with Qt's meta-type system so that QTest::addColumn and QFETCH can carry
// them as columns of the data-driven tests below.
Q_DECLARE_METATYPE(TFeatureType)
Q_DECLARE_METATYPE(TCirclePlane)
Q_DECLARE_METATYPE(Points)
Q_DECLARE_METATYPE(Vector3d)

namespace {

// Coordinates are in millimetres, so 0.001 is 1 um; this is the standard deviation of the noise
// added to each coordinate.
constexpr double Noise = 0.001; // 1 um, as the stage resolves
constexpr double Pi = std::numbers::pi;

// Noise in every coordinate, then rounded to the table's three decimals.
Points Measured(const Points& exact, unsigned seed) {
    // A fixed seed makes each row's noise the same on every run, so a failure can be repeated.
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, Noise);
    Points points;
    for (const Vector3d& p : exact) {
        Vector3d q;
        for (int axis = 0; axis < 3; ++axis)
            q(axis) = std::round((p(axis) + noise(random)) * 1000) / 1000;
        points.push_back(q);
    }
    return points;
}

// Two unit vectors square to each other and to `normal`.
std::pair<Vector3d, Vector3d> PlaneAxes(const Vector3d& normal) {
    // unitOrthogonal gives some unit vector perpendicular to the normal; crossing the normalised
    // normal with it yields the second axis, so u, v and the normal form a right-handed
    // orthonormal frame.
    const Vector3d u = normal.unitOrthogonal();
    return {u, normal.normalized().cross(u)};
}

// Points on a circle of the given diameter in the plane through `centre` square to `normal`,
// spread evenly over `arcDegrees`.
Points Circle(const Vector3d& centre, double diameter, const Vector3d& normal, int count,
              double arcDegrees) {
    const auto [u, v] = PlaneAxes(normal);
    // A full circle divides by `count` so the last point does not repeat the first, e.g. 4 points
    // at 0, 90, 180 and 270 degrees; an arc divides by `count - 1` so both ends are hit, e.g. 999
    // points over 30 degrees step 30/998 degrees.
    const bool closed = arcDegrees >= 360;
    Points points;
    for (int i = 0; i < count; ++i) {
        const double t = (closed ? i / double(count) : i / double(count - 1)) * arcDegrees;
        // Every angle is shifted by 17 degrees before conversion to radians.
        const double a = (t + 17) * Pi / 180; // not starting on an axis
        points.push_back(centre + diameter / 2 * (std::cos(a) * u + std::sin(a) * v));
    }
    return points;
}

// Evenly spaced points from `start` to `start + length * direction`, both ends included; with
// `count` 2 they are just the two ends.
Points Line(const Vector3d& start, const Vector3d& direction, double length, int count) {
    Points points;
    for (int i = 0; i < count; ++i)
        points.push_back(start + direction.normalized() * length * i / (count - 1));
    return points;
}

// A `side` by `side` grid of width `size` centred on `centre`, with an extra in-plane shift along
// u+v that grows with i*j, so the grid is uneven but every point stays in the plane.
Points Plane(const Vector3d& centre, const Vector3d& normal, double size, int side) {
    const auto [u, v] = PlaneAxes(normal);
    Points points;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            points.push_back(centre + size * ((i / double(side - 1) - 0.5) * u +
                                              (j / double(side - 1) - 0.5) * v +
                                              0.1 * i * j / double(side * side) * (u + v)));
    return points;
}

// Points over a cap of the sphere, with polar angle running from 5 to 150 degrees.
Points Sphere(const Vector3d& centre, double diameter, int count) {
    // A spiral from the top to 60 degrees below the equator, as a probe
    // reaches a ball on a stem.
    Points points;
    for (int i = 0; i < count; ++i) {
        // With 4 points the polar angles are 5, 53.3, 101.7 and 150 degrees.
        const double polar = (5 + 145.0 * i / (count - 1)) * Pi / 180;
        // The azimuth advances by a fixed 2.39996 rad per point, so successive points turn about
        // the axis while the polar angle descends.
        const double azimuth = i * 2.39996;
        points.push_back(centre + diameter / 2 *
                                      Vector3d(std::sin(polar) * std::cos(azimuth),
                                               std::sin(polar) * std::sin(azimuth),
                                               std::cos(polar)));
    }
    return points;
}

// How far `p` lies from the line or plane through `origin` with `direction`.
double FromLine(const Vector3d& p, const Vector3d& origin, const Vector3d& direction) {
    // The cross product with the unit direction has the length of the part of `p - origin`
    // perpendicular to the direction.
    return (p - origin).cross(direction.normalized()).norm();
}

double AngleBetween(const Vector3d& a, const Vector3d& b) {
    // The absolute dot product makes opposite directions count as parallel, so the result lies in
    // [0, pi/2] radians; min clamps rounding above 1 that would make acos return NaN.
    return std::acos(std::min(1.0, std::abs(a.normalized().dot(b.normalized()))));
}

} // namespace

// Qt Test cases for FitFeature on synthetic points, for its refusals of degenerate input, and for
// PlanOutline and FeatureOutline.
class TestFeatureFit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fitsKnownFeatures_data();
    void fitsKnownFeatures();
    void refusesDegenerateInput_data();
    void refusesDegenerateInput();
    void circleInAViewIgnoresDepth();
    void outlines();
};

// Each row gives exact points and the parameters they were generated with; the test adds noise
// itself.
void TestFeatureFit::fitsKnownFeatures_data() {
    QTest::addColumn<TFeatureType>("type");
    QTest::addColumn<TCirclePlane>("plane");
    QTest::addColumn<Points>("exact");
    QTest::addColumn<Vector3d>("point");     // centre, or a point of the line or plane
    QTest::addColumn<Vector3d>("direction"); // line direction or normal
    QTest::addColumn<double>("diameter");
    // A few micrometres; more where the geometry itself leaves the result
    // loose: the centre of a short arc, a sphere through four points on one cap.
    QTest::addColumn<double>("tolerance");

    const Vector3d z = Vector3d::UnitZ();
    // Every feature is placed at this point rather than at the origin.
    const Vector3d far(61.234, -42.5, 17.25);
    // Twelve bore rows: each of three diameters with 3, 4, 8 and 100 points, all fitted in the X-Y
    // view.
    for (const double diameter : {0.5, 5.0, 50.0}) {
        for (const int count : {3, 4, 8, 100}) {
            QTest::addRow("bore %g mm, %d points, X-Y", diameter, count)
                << TFeatureType::Circle << TCirclePlane::XY << Circle(far, diameter, z, count, 360)
                << far << z << diameter << 0.004;
        }
    }
    const Vector3d tilted = Vector3d(0.3, -0.5, 1).normalized();
    QTest::newRow("bore 20 mm, 8 points, tilted, its own plane")
        << TFeatureType::Circle << TCirclePlane::Points << Circle(far, 20, tilted, 8, 360) << far
        << tilted << 20.0 << 0.004;
    QTest::newRow("bore 12 mm, 100 points, upright, X-Z view")
        << TFeatureType::Circle << TCirclePlane::XZ << Circle(far, 12, Vector3d::UnitY(), 100, 360)
        << far << Vector3d(Vector3d::UnitY()) << 12.0 << 0.004;
    QTest::newRow("arc 30 deg, 50 mm, 999 points")
        << TFeatureType::Circle << TCirclePlane::XY << Circle(far, 50, z, 999, 30) << far << z
        << 50.0 << 0.010;
    QTest::newRow("arc 30 deg, 50 mm, 999 points, tilted, its own plane")
        << TFeatureType::Circle << TCirclePlane::Points << Circle(far, 50, tilted, 999, 30) << far
        << tilted << 50.0 << 0.010;

    QTest::newRow("line along X") << TFeatureType::Line << TCirclePlane::Points
                                  << Line(far, Vector3d::UnitX(), 40, 20) << far
                                  << Vector3d(Vector3d::UnitX()) << 0.0 << 0.004;
    QTest::newRow("line along Z, 2 points") << TFeatureType::Line << TCirclePlane::Points
                                            << Line(far, z, 10, 2) << far << z << 0.0 << 0.004;
    const Vector3d across = Vector3d(1, -1, 0.2).normalized();
    QTest::newRow("line across the axes, 100 points")
        << TFeatureType::Line << TCirclePlane::Points << Line(far, across, 30, 100) << far << across
        << 0.0 << 0.004;

    // The normal is left unnormalised here and in the expected direction; AngleBetween normalises
    // both.
    QTest::newRow("plane tilted 10 deg") << TFeatureType::Plane << TCirclePlane::Points
                                         << Plane(far, Vector3d(0, std::sin(0.1745), 1), 20, 5)
                                         << far << Vector3d(0, std::sin(0.1745), 1) << 0.0 << 0.004;
    // The expected normal is square to both edges: (-0.1, 0.25, 1)·(10, 0, 1) = -1 + 1 = 0 and
    // (-0.1, 0.25, 1)·(0, 8, -2) = 2 - 2 = 0.
    QTest::newRow("plane, 3 points")
        << TFeatureType::Plane << TCirclePlane::Points
        << Points{far, far + Vector3d(10, 0, 1), far + Vector3d(0, 8, -2)} << far
        << Vector3d(-0.1, 0.25, 1) << 0.0 << 0.004;
    QTest::newRow("upright plane, 100 points")
        << TFeatureType::Plane << TCirclePlane::Points << Plane(far, across, 15, 10) << far
        << across << 0.0 << 0.004;

    // Spheres have no direction, so a zero vector fills the column.
    QTest::newRow("sphere 25 mm, 100 points")
        << TFeatureType::Sphere << TCirclePlane::Points << Sphere(far, 25, 100) << far
        << Vector3d(Vector3d::Zero()) << 25.0 << 0.004;
    QTest::newRow("sphere 3 mm, 4 points")
        << TFeatureType::Sphere << TCirclePlane::Points << Sphere(far, 3, 4) << far
        << Vector3d(Vector3d::Zero()) << 3.0 << 0.008;
    // Five copies of one point; only the added noise makes them differ.
    QTest::newRow("point, mean of 5 repeats")
        << TFeatureType::Point << TCirclePlane::Points << Points(5, far) << far
        << Vector3d(Vector3d::Zero()) << 0.0 << 0.003;
}

void TestFeatureFit::fitsKnownFeatures() {
    QFETCH(TFeatureType, type);
    QFETCH(TCirclePlane, plane);
    QFETCH(Points, exact);
    QFETCH(Vector3d, point);
    QFETCH(Vector3d, direction);
    QFETCH(double, diameter);
    QFETCH(double, tolerance);

    const double fewMicrometres = tolerance;
    // The seed depends on the point count and feature type, so rows that differ in either get
    // different noise.
    const Points points = Measured(exact, unsigned(exact.size()) * 7 + unsigned(type));
    const TFitOutcome outcome = FitFeature(type, plane, points);
    // On failure the message shows the fitter's own explanation.
    QVERIFY2(outcome.fitted, qPrintable(outcome.problem));
    const TFitted& fit = *outcome.fitted;
    QCOMPARE(fit.type, type);
    QCOMPARE(fit.count, int(points.size()));
    switch (type) {
    case TFeatureType::Point:
        QVERIFY((fit.point - point).norm() < fewMicrometres);
        break;
    case TFeatureType::Line:
        // The generating point must lie on the fitted line, whichever point of the line the fit
        // reports.
        QVERIFY(FromLine(point, fit.point, fit.direction) < fewMicrometres);
        QVERIFY(AngleBetween(fit.direction, direction) < 0.0005);
        // The fitted length must match the distance between the first and last exact points.
        QVERIFY(std::abs(fit.length - (exact.front() - exact.back()).norm()) < fewMicrometres);
        QVERIFY(FromLine(exact.front(), fit.point, fit.direction) < fewMicrometres);
        break;
    case TFeatureType::Plane:
        // The offset of the generating point from the fitted plane, measured along the fitted
        // normal.
        QVERIFY(std::abs((point - fit.point).dot(fit.direction)) < fewMicrometres);
        QVERIFY(AngleBetween(fit.direction, direction) < 0.0005);
        break;
    case TFeatureType::Arc:
    case TFeatureType::Slot:
    case TFeatureType::Circle:
    case TFeatureType::Sphere: {
        // For circles and spheres, `point` is the expected centre.
        Vector3d offset = fit.point - point;
        // A circle fitted in a view's plane has no depth of its own.
        if (plane != TCirclePlane::Points)
            offset -= offset.dot(direction) * direction;
        // The value is printed on failure to show by how much the tolerance was missed.
        QVERIFY2(offset.norm() < fewMicrometres, qPrintable(QString::number(offset.norm())));
        QVERIFY2(std::abs(fit.diameter - diameter) < fewMicrometres,
                 qPrintable(QString::number(fit.diameter - diameter)));
        if (type == TFeatureType::Circle)
            QVERIFY(AngleBetween(fit.direction, direction) < 0.002);
        break;
    }
    }
    // The unit direction has its largest component positive.
    if (type != TFeatureType::Sphere && type != TFeatureType::Point) {
        // The direction must be of unit length to within rounding.
        QVERIFY(std::abs(fit.direction.norm() - 1) < 1e-12);
        Eigen::Index largest = 0;
        // maxCoeff on the absolute values stores the index of the largest-magnitude component in
        // `largest`.
        fit.direction.cwiseAbs().maxCoeff(&largest);
        QVERIFY(fit.direction(largest) > 0);
    }
    // Form error near the noise: 1 um in each coordinate, plus rounding.
    QVERIFY2(fit.rms < 0.0025, qPrintable(QString::number(fit.rms)));
    QVERIFY2(fit.maxDeviation < 0.006, qPrintable(QString::number(fit.maxDeviation)));
    // The largest deviation can never be below the root mean square of the same deviations.
    QVERIFY(fit.maxDeviation >= fit.rms);
    // With 100 or more points the noise must show as form error, so an RMS of almost zero also
    // fails.
    if (points.size() >= 100)
        QVERIFY2(fit.rms > 0.0004, qPrintable(QString::number(fit.rms)));
}

// Each row pairs input the fitter must refuse with the exact message expected, including singular
// and plural wording.
void TestFeatureFit::refusesDegenerateInput_data() {
    QTest::addColumn<TFeatureType>("type");
    QTest::addColumn<TCirclePlane>("plane");
    QTest::addColumn<Points>("points");
    QTest::addColumn<QString>("message");

    const Vector3d p(1, 2, 3);
    const Vector3d x = Vector3d::UnitX();
    const Vector3d z = Vector3d::UnitZ();
    QTest::newRow("line, one point") << TFeatureType::Line << TCirclePlane::Points << Points{p}
                                     << "A line needs at least 2 points; 1 is selected.";
    QTest::newRow("circle, two points")
        << TFeatureType::Circle << TCirclePlane::Points << Points{p, p + x}
        << "A circle needs at least 3 points; 2 are selected.";
    QTest::newRow("plane, none") << TFeatureType::Plane << TCirclePlane::Points << Points{}
                                 << "A plane needs at least 3 points; 0 are selected.";
    QTest::newRow("sphere, three points")
        << TFeatureType::Sphere << TCirclePlane::Points << Points{p, p + x, p + z}
        << "A sphere needs at least 4 points; 3 are selected.";
    // Points 0.2 um apart count as one place for a line.
    QTest::newRow("line, coincident points")
        << TFeatureType::Line << TCirclePlane::Points << Points{p, p, p + Vector3d(0.0002, 0, 0)}
        << "The points coincide: a line needs 2 different points.";
    QTest::newRow("circle, two places")
        << TFeatureType::Circle << TCirclePlane::Points << Points{p, p + x, p, p + x}
        << "The points coincide: a circle needs 3 different points.";
    QTest::newRow("circle, collinear")
        << TFeatureType::Circle << TCirclePlane::Points << Points{p, p + x, p + 2 * x, p + 5 * x}
        << "The points lie on one line: they define no circle. Pick points around the circle.";
    // A third point 0.1 um off the line still counts as collinear for a plane.
    QTest::newRow("plane, collinear")
        << TFeatureType::Plane << TCirclePlane::Points
        << Points{p, p + Vector3d(1, 1, 1), p + Vector3d(2, 2, 2.0001)}
        << "The points lie on one line: they define no plane. Add a point beside that line.";
    QTest::newRow("sphere, coplanar")
        << TFeatureType::Sphere << TCirclePlane::Points << Circle(p, 10, z, 8, 360)
        << "The points lie in one plane: they define no sphere. Add a point outside that plane.";
    // A circle whose normal is Y projects onto one line in the X-Y view.
    QTest::newRow("circle seen edge-on in X-Y")
        << TFeatureType::Circle << TCirclePlane::XY << Circle(p, 10, Vector3d::UnitY(), 8, 360)
        << "The points lie on one line in the X-Y view: they define no circle. Pick points around "
           "the circle.";
    // The points differ only in X, so their Y-Z projections all coincide.
    QTest::newRow("circle, one place in the Y-Z view")
        << TFeatureType::Circle << TCirclePlane::YZ << Points{p, p + x, p + 2 * x}
        << "The points coincide in the Y-Z view: a circle needs 3 different points there. Pick "
           "other points or fit the circle in the plane of its points.";
    QTest::newRow("not a number") << TFeatureType::Line << TCirclePlane::Points
                                  << Points{p, Vector3d(std::nan(""), 0, 0)}
                                  << "A point has no numeric coordinates.";
}

void TestFeatureFit::refusesDegenerateInput() {
    QFETCH(TFeatureType, type);
    QFETCH(TCirclePlane, plane);
    QFETCH(Points, points);
    QFETCH(QString, message);
    const TFitOutcome outcome = FitFeature(type, plane, points);
    QVERIFY(!outcome.fitted);
    // The message is compared as a whole string, so any change of wording fails this test.
    QCOMPARE(outcome.problem, message);
}

// Six points at depths 0, -1, -2, 0, -1, -2 lie on one X-Y circle of diameter 8.
void TestFeatureFit::circleInAViewIgnoresDepth() {
    // A bore measured at three depths: in its own plane it is no circle of
    // the bore, in the X-Y view it is.
    const Vector3d centre(5, 5, 0);
    Points points = Circle(centre, 8, Vector3d::UnitZ(), 6, 360);
    for (size_t i = 0; i < points.size(); ++i)
        points[i].z() = -double(i % 3);
    const TFitOutcome inView = FitFeature(TFeatureType::Circle, TCirclePlane::XY, points);
    QVERIFY(inView.fitted);
    // The X-Y projections are exact, so diameter, centre and RMS agree to 1e-9.
    QVERIFY(std::abs(inView.fitted->diameter - 8) < 1e-9);
    QVERIFY((inView.fitted->point.head<2>() - centre.head<2>()).norm() < 1e-9);
    QCOMPARE(inView.fitted->direction, Vector3d(Vector3d::UnitZ()));
    // The mean of the depths is (0 - 1 - 2 + 0 - 1 - 2) / 6 = -1.
    QVERIFY(std::abs(inView.fitted->point.z() + 1) < 1e-12); // the points' mean depth
    QVERIFY(inView.fitted->rms < 1e-9);
}

// PlanOutline's second argument selects the view; these checks treat 1 as X-Y and 2 as X-Z (x
// against 10, y against the z of 30).
void TestFeatureFit::outlines() {
    TFeature circle;
    circle.fit.type = TFeatureType::Circle;
    circle.fit.point = Vector3d(10, 20, 30);
    circle.fit.direction = Vector3d::UnitZ();
    circle.fit.diameter = 4;
    const QVector<QPointF> xy = PlanOutline(circle, 1);
    // The outline has CircleCorners + 1 points because its last point repeats the first to close
    // the polygon.
    QCOMPARE(xy.size(), CircleCorners + 1);
    QCOMPARE(xy.front(), xy.back());
    for (const QPointF& p : xy)
        QVERIFY(std::abs(std::hypot(p.x() - 10, p.y() - 20) - 2) < 1e-9);
    // A circle with a Z normal shows edge-on in views 2 and 3, so there is no outline to draw.
    QVERIFY(PlanOutline(circle, 2).isEmpty()); // edge-on
    QVERIFY(PlanOutline(circle, 3).isEmpty());

    // Tilted 45 degrees about X: an ellipse in X-Z, as wide as the circle and
    // 1/sqrt(2) as high.
    circle.fit.direction = Vector3d(0, 1, 1).normalized();
    // Half-extents of the outline from the centre's X and Z.
    double width = 0, height = 0;
    for (const QPointF& p : PlanOutline(circle, 2)) {
        width = std::max(width, std::abs(p.x() - 10));
        height = std::max(height, std::abs(p.y() - 30));
    }
    // The 0.01 tolerance allows for corners that miss the exact extremes; height is 2 × cos 45° =
    // 2 / sqrt(2) = sqrt(2).
    QVERIFY(std::abs(width - 2) < 0.01);
    QVERIFY(std::abs(height - std::sqrt(2.0)) < 0.01);

    TFeature line;
    line.fit.type = TFeatureType::Line;
    line.fit.point = Vector3d(0, 0, 5);
    line.fit.direction = Vector3d::UnitZ();
    line.fit.length = 10;
    // A line along Z is seen end-on in view 1 and has no outline.
    QVERIFY(PlanOutline(line, 1).isEmpty()); // end-on
    const QVector<QPointF> xz = PlanOutline(line, 2);
    // The outline runs from z = 5 - 10 / 2 = 0 to 5 + 10 / 2 = 10 at x = 0.
    QCOMPARE(xz, (QVector<QPointF>{{0, 0}, {0, 10}}));

    TFeature plane;
    plane.fit.type = TFeatureType::Plane;
    plane.fit.direction = Vector3d::UnitZ();
    // A plane with only its normal set gets no outline from FeatureOutline.
    QVERIFY(FeatureOutline(plane).isEmpty());
}

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestFeatureFit)
#include "tst_feature_fit.moc"
