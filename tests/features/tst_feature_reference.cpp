// The fits against reference data whose answers are known by construction:
// least-squares lines, planes, circles and spheres, full and partial, far
// from the origin and with form deviation; minimum-zone, inscribed and
// circumscribed fits on data whose zone is known.

#include "ReferenceData.h"
#include "microstage/features/FeatureFit.h"

#include <QTest>

using Eigen::Vector3d;
using ReferenceData::TCase;

Q_DECLARE_METATYPE(TCase)
Q_DECLARE_METATYPE(TFitReference)
Q_DECLARE_METATYPE(Vector3d)

namespace {

constexpr double Micrometre = 0.001;

// A direction well away from the axes, and an offset of `distance` along another.
Vector3d Tilted() {
    return Vector3d(0.3, -0.5, 0.81).normalized();
}
Vector3d Offset(double distance) {
    return Vector3d(0.62, -0.48, 0.62).normalized() * distance;
}

// The angle between two directions of either sense, precise when small.
double AngleBetween(const Vector3d& a, const Vector3d& b) {
    const Vector3d x = a.normalized(), y = b.normalized();
    return std::atan2(x.cross(y).norm(), std::abs(x.dot(y)));
}

} // namespace

class TestFeatureReference : public QObject {
    Q_OBJECT

private slots:
    void leastSquares_data();
    void leastSquares();
    void zoneNeverWider_data();
    void zoneNeverWider();
    void knownZones_data();
    void knownZones();
    void boundingCirclesNeedPointsAround();
};

void TestFeatureReference::leastSquares_data() {
    QTest::addColumn<TCase>("reference");
    QTest::addColumn<double>("positionLimit");  // mm
    QTest::addColumn<double>("directionLimit"); // rad
    // A thousandth of the limits that reference data are usually held to
    // (0.1 um and 1e-7 rad full, 1 um and 1e-6 rad partial): the fits reach
    // about 1e-9 mm full and 1e-8 mm partial, directions 1e-12 rad.
    const double full = 1e-4 * Micrometre, partial = 1e-3 * Micrometre;
    const double fullAngle = 1e-10, partialAngle = 1e-9;
    for (const double offset : {0.0, 100.0, 10000.0}) {
        for (const double form : {0.0, 1e-4, 1e-3}) {
            // QTest copies the row's name before the next row is added.
            const auto row = [&](const char* what) -> QTestData& {
                return QTest::addRow("%s, offset %g mm, form %g", what, offset, form);
            };
            const Vector3d at = Offset(offset);
            row("line 2D") << ReferenceData::Line(at, Vector3d(1, 0.3, 0), 40, 25, form, true, 1)
                           << full << fullAngle;
            row("line 3D") << ReferenceData::Line(at, Tilted(), 40, 25, form, false, 2) << full
                           << fullAngle;
            row("plane") << ReferenceData::Plane(at, Tilted(), 30, 6, form, 3) << full << fullAngle;
            row("circle X-Y") << ReferenceData::Circle(at, Vector3d::UnitZ(), 10, 24, 360, form,
                                                       TCirclePlane::XY, 4)
                              << full << fullAngle;
            row("circle 3D") << ReferenceData::Circle(at, Tilted(), 10, 24, 360, form,
                                                      TCirclePlane::Points, 5)
                             << full << fullAngle;
            row("circle 3D, 90 degree arc")
                << ReferenceData::Circle(at, Tilted(), 10, 15, 90, form, TCirclePlane::Points, 6)
                << partial << partialAngle;
            row("circle X-Y, 30 degree arc") << ReferenceData::Circle(at, Vector3d::UnitZ(), 10, 15,
                                                                      30, form, TCirclePlane::XY, 7)
                                             << partial << partialAngle;
            row("circle 3D, 30 degree arc")
                << ReferenceData::Circle(at, Tilted(), 10, 15, 30, form, TCirclePlane::Points, 8)
                << partial << partialAngle;
            row("sphere") << ReferenceData::Sphere(at, 20, 60, 180, form, 9) << full << fullAngle;
            row("sphere cap") << ReferenceData::Sphere(at, 20, 40, 45, form, 10) << partial
                              << partialAngle;
        }
    }
}

void TestFeatureReference::leastSquares() {
    QFETCH(TCase, reference);
    QFETCH(double, positionLimit);
    QFETCH(double, directionLimit);
    const TFitOutcome outcome = FitFeature(reference.type, reference.plane, reference.points);
    QVERIFY2(outcome.fitted, qPrintable(outcome.problem));
    const TFitted& fit = *outcome.fitted;
    const double position = (fit.point - reference.point).norm();
    const double size = std::abs(fit.diameter - reference.diameter);
    const double direction = reference.type == TFeatureType::Sphere
                                 ? 0
                                 : AngleBetween(fit.direction, reference.direction);
    // What the fit achieves, for the record.
    qInfo("position %.2e mm, size %.2e mm, direction %.2e rad", position, size, direction);
    QVERIFY2(position <= positionLimit, qPrintable(QString::number(position)));
    QVERIFY2(size <= positionLimit, qPrintable(QString::number(size)));
    QVERIFY2(direction <= directionLimit, qPrintable(QString::number(direction)));
    QCOMPARE(fit.count, int(reference.points.size()));
    QVERIFY(fit.form >= fit.maxDeviation - 1e-12 || reference.type == TFeatureType::Line);
}

void TestFeatureReference::zoneNeverWider_data() {
    QTest::addColumn<TCase>("reference");
    for (const unsigned seed : {11u, 12u, 13u}) {
        const Vector3d at = Offset(1000.0 * seed);
        QTest::addRow("line %u", seed)
            << ReferenceData::Line(at, Tilted(), 40, 99, 1e-3, false, seed);
        QTest::addRow("plane %u", seed) << ReferenceData::Plane(at, Tilted(), 30, 9, 1e-3, seed);
        QTest::addRow("circle %u", seed)
            << ReferenceData::Circle(at, Tilted(), 10, 99, 360, 1e-3, TCirclePlane::Points, seed);
        QTest::addRow("arc %u", seed) << ReferenceData::Circle(at, Vector3d::UnitZ(), 10, 40, 90,
                                                               1e-3, TCirclePlane::XY, seed);
    }
}

// The minimum zone is by definition the narrowest: never wider than the
// least-squares one, and the deviations from it span exactly its width.
void TestFeatureReference::zoneNeverWider() {
    QFETCH(TCase, reference);
    const auto ls = FitFeature(reference.type, reference.plane, reference.points);
    const auto mz =
        FitFeature(reference.type, reference.plane, reference.points, TFitReference::MinimumZone);
    QVERIFY2(ls.fitted && mz.fitted, qPrintable(ls.problem + mz.problem));
    QCOMPARE(mz.fitted->reference, TFitReference::MinimumZone);
    QVERIFY2(mz.fitted->form <= ls.fitted->form * (1 + 1e-9),
             qPrintable(QStringLiteral("%1 > %2").arg(mz.fitted->form).arg(ls.fitted->form)));
    QVERIFY(mz.fitted->form > 0);
    QCOMPARE(mz.fitted->rms, ls.fitted->rms); // the RMS stays the least-squares one
}

void TestFeatureReference::knownZones_data() {
    QTest::addColumn<TFeatureType>("type");
    QTest::addColumn<TFitReference>("fitReference");
    QTest::addColumn<std::vector<Vector3d>>("points");
    QTest::addColumn<Vector3d>("point");     // the known centre, or a point on the feature
    QTest::addColumn<Vector3d>("direction"); // zero: not checked
    QTest::addColumn<double>("diameter");
    QTest::addColumn<double>("form");

    std::mt19937 random(21);
    std::uniform_real_distribution<double> inner(-0.6, 0.6);
    const double h = 0.002; // half the zone
    const Vector3d far = Offset(10000);
    {
        // Straightness: alternating extremes at the ends and the middle;
        // every other point inside. The least-squares line tilts towards the
        // inner points, the zone does not.
        const Vector3d d = Tilted();
        const Vector3d side = Vector3d(d.y(), -d.x(), 0).normalized();
        std::vector<Vector3d> points;
        for (int i = 0; i <= 20; ++i) {
            const double t = 2.0 * i;
            const double across = i == 0 || i == 20 ? h : i == 10 ? -h : h * inner(random);
            points.push_back(far + t * d + across * side);
        }
        QTest::newRow("line") << TFeatureType::Line << TFitReference::MinimumZone << points
                              << Vector3d(far + 20 * d) << d << 0.0 << 2 * h;
    }
    {
        // The same with 999 points, most of them close to the zone's edges:
        // the zone is found on a few points, then the others are checked
        // and the programme solved again with those outside.
        const Vector3d d = Tilted();
        const Vector3d side = Vector3d(d.y(), -d.x(), 0).normalized();
        std::uniform_real_distribution<double> nearEdge(0.9, 0.999);
        std::vector<Vector3d> points;
        for (int i = 0; i < 999; ++i) {
            const double across = i == 0 || i == 998 ? h
                                  : i == 499         ? -h
                                                     : (i % 2 ? 1 : -1) * h * nearEdge(random);
            points.push_back(far + 0.04 * i * d + across * side);
        }
        QTest::newRow("line, 999 points")
            << TFeatureType::Line << TFitReference::MinimumZone << points
            << Vector3d(far + 19.96 * d) << d << 0.0 << 2 * h;
    }
    {
        // Flatness: a saddle at the corners; inner points inside the zone.
        const Vector3d n = Tilted();
        const auto [u, v] = ReferenceData::Across(n);
        std::vector<Vector3d> points;
        for (int i = 0; i <= 6; ++i)
            for (int j = 0; j <= 6; ++j) {
                const bool corner = (i == 0 || i == 6) && (j == 0 || j == 6);
                const double height = corner ? ((i == j) ? h : -h) : h * inner(random);
                points.push_back(far + (i - 3) * 5.0 * u + (j - 3) * 5.0 * v + height * n);
            }
        QTest::newRow("plane") << TFeatureType::Plane << TFitReference::MinimumZone << points << far
                               << n << 0.0 << 2 * h;
    }
    // Roundness: three lobes of amplitude h, sampled at their peaks and
    // valleys, plus dents inside the zone on one side only, which pull the
    // least-squares centre but not the zone's, nor the circles that touch the
    // peaks (circumscribed) and the valleys (inscribed).
    const double radius = 4;
    std::vector<Vector3d> lobed;
    for (int i = 0; i < 48; ++i) {
        const double angle = 2 * std::numbers::pi * i / 48;
        double r = radius + h * std::cos(3 * angle);
        if (i % 8 != 0 && std::sin(angle) > 0.3)
            r = radius - 0.9 * h;
        lobed.push_back(far + r * Vector3d(std::cos(angle), std::sin(angle), 0));
    }
    QTest::newRow("circle, minimum zone")
        << TFeatureType::Circle << TFitReference::MinimumZone << lobed << far
        << Vector3d(Vector3d::UnitZ()) << 2 * radius << 2 * h;
    // Three lobes sampled densely (996 points, a peak or a valley every 166).
    std::vector<Vector3d> dense;
    for (int i = 0; i < 996; ++i) {
        const double angle = 2 * std::numbers::pi * i / 996;
        dense.push_back(far + (radius + h * std::cos(3 * angle)) *
                                  Vector3d(std::cos(angle), std::sin(angle), 0));
    }
    QTest::newRow("circle, minimum zone, 996 points")
        << TFeatureType::Circle << TFitReference::MinimumZone << dense << far
        << Vector3d(Vector3d::UnitZ()) << 2 * radius << 2 * h;
    QTest::newRow("circle, circumscribed")
        << TFeatureType::Circle << TFitReference::Circumscribed << lobed << far
        << Vector3d(Vector3d::UnitZ()) << 2 * (radius + h) << 2 * h;
    QTest::newRow("circle, inscribed")
        << TFeatureType::Circle << TFitReference::Inscribed << lobed << far
        << Vector3d(Vector3d::UnitZ()) << 2 * (radius - h) << 2 * h;
}

void TestFeatureReference::knownZones() {
    QFETCH(TFeatureType, type);
    QFETCH(TFitReference, fitReference);
    QFETCH(std::vector<Vector3d>, points);
    QFETCH(Vector3d, point);
    QFETCH(Vector3d, direction);
    QFETCH(double, diameter);
    QFETCH(double, form);
    const auto ls = FitFeature(type, TCirclePlane::XY, points);
    const auto outcome = FitFeature(type, TCirclePlane::XY, points, fitReference);
    QVERIFY2(outcome.fitted && ls.fitted, qPrintable(outcome.problem));
    const TFitted& fit = *outcome.fitted;
    const double position = type == TFeatureType::Plane
                                ? std::abs((fit.point - point).dot(direction))
                                : (fit.point - point).norm();
    qInfo("position %.2e mm, size %.2e mm, form %.2e mm, least squares %.4f um", position,
          std::abs(fit.diameter - diameter), std::abs(fit.form - form), ls.fitted->form * 1000);
    QVERIFY2(position < 1e-6, qPrintable(QString::number(position)));
    if (!direction.isZero())
        QVERIFY(AngleBetween(fit.direction, direction) < 1e-9);
    QVERIFY(std::abs(fit.diameter - diameter) < 1e-6);
    QVERIFY2(std::abs(fit.form - form) < 1e-7, qPrintable(QString::number(fit.form)));
    QVERIFY(ls.fitted->form >= form - 1e-9);
}

void TestFeatureReference::boundingCirclesNeedPointsAround() {
    const TCase arc = ReferenceData::Circle(Vector3d::Zero(), Vector3d::UnitZ(), 10, 20, 150, 1e-4,
                                            TCirclePlane::XY, 3);
    for (const TFitReference reference : {TFitReference::Inscribed, TFitReference::Circumscribed}) {
        const auto outcome =
            FitFeature(TFeatureType::Circle, TCirclePlane::XY, arc.points, reference);
        QVERIFY(!outcome.fitted);
        QVERIFY(outcome.problem.contains(QStringLiteral("less than half the circle")));
    }
    // The minimum zone of an arc is defined.
    QVERIFY(
        FitFeature(TFeatureType::Circle, TCirclePlane::XY, arc.points, TFitReference::MinimumZone)
            .fitted);
    const auto sphere = FitFeature(TFeatureType::Sphere, TCirclePlane::Points,
                                   ReferenceData::Sphere(Vector3d::Zero(), 5, 20, 180, 0, 1).points,
                                   TFitReference::MinimumZone);
    QVERIFY(!sphere.fitted);
    QCOMPARE(sphere.problem,
             QStringLiteral("A sphere has no minimum zone fit. Choose least squares."));
}

QTEST_GUILESS_MAIN(TestFeatureReference)
#include "tst_feature_reference.moc"
