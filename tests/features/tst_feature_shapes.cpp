// Arcs and slots: fits with known answers, the slot built from its end arcs
// and sides, their rows in the files, and their outlines in the views.

#include "microstage/features/FeatureConstruction.h"
#include "microstage/features/FeatureFile.h"
#include "microstage/features/FeatureFit.h"
#include "microstage/features/FeatureOutline.h"
#include "microstage/features/FeatureTable.h"

#include <Eigen/Geometry>
#include <QTest>
#include <cmath>
#include <numbers>

using Eigen::Vector3d;
using Points = std::vector<Vector3d>;

// Registers the row types with Qt's meta-type system so that addColumn and QFETCH can carry them;
// without it these columns would not compile.
Q_DECLARE_METATYPE(TCirclePlane)
Q_DECLARE_METATYPE(Points)
Q_DECLARE_METATYPE(Vector3d)

namespace {

constexpr double Pi = std::numbers::pi;

// Maps a view's two in-plane coordinates and a depth to 3D. X-Z puts across on X, depth on Y and
// up on Z; Y-Z puts depth on X, across on Y and up on Z. Every other plane, X-Y and Points alike,
// gives (across, up, depth). For example, X-Z with centre (100, -40) at depth 7.5 gives (100, 7.5,
// -40), the centre the "120 degrees in X-Z" row expects.
Vector3d InPlane(TCirclePlane plane, double across, double up, double depth) {
    switch (plane) {
    case TCirclePlane::XZ:
        return {across, depth, up};
    case TCirclePlane::YZ:
        return {depth, across, up};
    default:
        return {across, up, depth};
    }
}

// `count` points from `from` to `to` degrees (counter-clockwise as the
// view shows) on a circle in a view's plane; every other one pushed out by
// `wobble`, so the fit has form to find.
Points ArcPoints(TCirclePlane plane, double cx, double cy, double radius, double from, double to,
                 int count, double wobble = 0) {
    Points points;
    for (int i = 0; i < count; ++i) {
        // Spreads the angles evenly with both ends included, so `count` must be at least 2 for the
        // last point to land on `to`; 30 to 120 with 7 points gives steps of 15 degrees.
        const double a = (from + (to - from) * i / (count - 1)) * Pi / 180;
        // Even indices sit at radius - wobble and odd ones at radius + wobble, so the radial
        // spread is 2 * wobble: a wobble of 0.001 gives the 0.002 form that the lobed row expects.
        const double r = radius + (i % 2 ? wobble : -wobble);
        // The depth is fixed at 7.5, which is why every expected arc centre carries 7.5 on the
        // view's depth axis.
        points.push_back(InPlane(plane, cx + r * std::cos(a), cy + r * std::sin(a), 7.5));
    }
    return points;
}

// Points on a slot's outline: along both sides and round both ends.
Points SlotPoints(TCirclePlane plane, double cx, double cy, double length, double width,
                  double axisDegrees, double depth = 2) {
    const double t = axisDegrees * Pi / 180;
    const Eigen::Vector2d axis(std::cos(t), std::sin(t)), side(-axis.y(), axis.x());
    // `half` is the distance from the slot's centre to each end arc's centre. For 30 long and 8
    // wide, half = 11 and r = 4, so the ends reach 11 + 4 = 15, half the length.
    const double half = (length - width) / 2, r = width / 2;
    std::vector<Eigen::Vector2d> outline;
    // Six side points: at -0.6, 0 and 0.6 of `half` along the axis, r out to each side. The first
    // three lie on one side and the next three on the other.
    for (const double s : {-1.0, 1.0})
        for (const double f : {-0.6, 0.0, 0.6})
            outline.push_back(f * half * axis + s * r * side);
    // Six end points at -60, 0 and 60 degrees about each end arc's centre. e = -1 flips both the
    // centre and the direction, so each end's points face outward. Twelve points in all.
    for (const double e : {-1.0, 1.0})
        for (const double a : {-60.0, 0.0, 60.0}) {
            const double angle = a * Pi / 180;
            outline.push_back(e * half * axis +
                              e * r * (std::cos(angle) * axis + std::sin(angle) * side));
        }
    Points points;
    for (const Eigen::Vector2d& p : outline)
        points.push_back(InPlane(plane, cx + p.x(), cy + p.y(), depth));
    return points;
}

double AxisAngle(const Vector3d& a, const Vector3d& b) {
    // The absolute value accepts axes of either sense. The min keeps rounding just above 1 from
    // sending acos to NaN.
    return std::acos(std::min(1.0, std::abs(a.normalized().dot(b.normalized()))));
}

} // namespace

class TestFeatureShapes : public QObject {
    Q_OBJECT
private slots:
    void arcs_data();
    void arcs();
    void slotFits_data();
    void slotFits();
    void slotFromEndsAndSides();
    void rowsRoundTrip();
    void outlines();
};

void TestFeatureShapes::arcs_data() {
    QTest::addColumn<TCirclePlane>("plane");
    QTest::addColumn<Points>("points");
    QTest::addColumn<Vector3d>("centre");
    QTest::addColumn<double>("diameter");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<double>("form");
    QTest::newRow("quarter in X-Y")
        << TCirclePlane::XY << ArcPoints(TCirclePlane::XY, 10, 20, 4, 30, 120, 7)
        << Vector3d(10, 20, 7.5) << 8.0 << 30.0 << 120.0 << 0.0;
    // The arc runs from -60 to 60 degrees, but the start is expected as 300, so the fit reports
    // angles from 0 up to 360.
    QTest::newRow("across zero") << TCirclePlane::XY
                                 << ArcPoints(TCirclePlane::XY, -5, 3, 2.5, -60, 60, 9)
                                 << Vector3d(-5, 3, 7.5) << 5.0 << 300.0 << 60.0 << 0.0;
    QTest::newRow("30 degrees in Y-Z")
        << TCirclePlane::YZ << ArcPoints(TCirclePlane::YZ, 100, -40, 6, 200, 230, 5)
        << Vector3d(7.5, 100, -40) << 12.0 << 200.0 << 230.0 << 0.0;
    QTest::newRow("120 degrees in X-Z, 2 um lobes")
        << TCirclePlane::XZ << ArcPoints(TCirclePlane::XZ, 100, -40, 6, 200, 320, 13, 0.001)
        << Vector3d(100, 7.5, -40) << 12.0 << 200.0 << 320.0 << 0.002;
    // The points lie in X-Y but the fit is asked for the points' own plane, far from the origin at
    // x = 10000.
    QTest::newRow("three quarters in the points' plane")
        << TCirclePlane::Points << ArcPoints(TCirclePlane::XY, 1e4, 0, 10, 90, 350, 12)
        << Vector3d(1e4, 0, 7.5) << 20.0 << 90.0 << 350.0 << 0.0;
}

void TestFeatureShapes::arcs() {
    QFETCH(TCirclePlane, plane);
    QFETCH(Points, points);
    QFETCH(Vector3d, centre);
    QFETCH(double, diameter);
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(double, form);
    const TFitOutcome outcome = FitFeature(TFeatureType::Arc, plane, points);
    QVERIFY2(outcome.fitted, qPrintable(outcome.problem));
    const TFitted& arc = *outcome.fitted;
    QCOMPARE(arc.type, TFeatureType::Arc);
    // A wobble of +-1 um about the true circle moves a 30 degree arc's centre
    // by less than the form; exact points leave it where it was.
    const double tolerance = form > 0 ? 5 * form : 1e-6;
    QVERIFY2((arc.point - centre).norm() < tolerance,
             qPrintable(QString::number((arc.point - centre).norm())));
    QVERIFY(std::abs(arc.diameter - diameter) < 2 * tolerance);
    QVERIFY2(std::abs(arc.startAngle - start) < 0.05, qPrintable(QString::number(arc.startAngle)));
    QVERIFY2(std::abs(arc.endAngle - end) < 0.05, qPrintable(QString::number(arc.endAngle)));
    // The fitted form must match the wobble's spread to within half a micrometre.
    QVERIFY(std::abs(arc.form - form) < 0.0005);
}

void TestFeatureShapes::slotFits_data() {
    QTest::addColumn<TCirclePlane>("plane");
    QTest::addColumn<Points>("points");
    QTest::addColumn<Vector3d>("centre");
    QTest::addColumn<Vector3d>("axis");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("width");
    // The cosine and sine of 30 degrees give the expected axis of the first row.
    const double c = std::cos(Pi / 6), s = std::sin(Pi / 6);
    QTest::newRow("X-Y, 30 degrees")
        << TCirclePlane::XY << SlotPoints(TCirclePlane::XY, 50, -20, 30, 8, 30)
        << Vector3d(50, -20, 2) << Vector3d(c, s, 0) << 30.0 << 8.0;
    QTest::newRow("X-Y, along Y, far out")
        << TCirclePlane::XY << SlotPoints(TCirclePlane::XY, 9000, 4000, 12.5, 6.2, 90)
        << Vector3d(9000, 4000, 2) << Vector3d(0, 1, 0) << 12.5 << 6.2;
    // In X-Z, an axis at -45 degrees runs along +across and -up, that is (1, 0, -1). The centre
    // (5, 1) at the default depth 2 becomes (5, 2, 1).
    QTest::newRow("X-Z") << TCirclePlane::XZ << SlotPoints(TCirclePlane::XZ, 5, 1, 20, 4, -45)
                         << Vector3d(5, 2, 1) << Vector3d(1, 0, -1) << 20.0 << 4.0;
    // The points are built in Y-Z: depth 2 goes to X, across 3 to Y and up 4 to Z, so the centre
    // is (2, 3, 4). An axis at 0 degrees follows across, which here is Y.
    QTest::newRow("points' plane takes the nearest view")
        << TCirclePlane::Points << SlotPoints(TCirclePlane::YZ, 3, 4, 10, 3, 0) << Vector3d(2, 3, 4)
        << Vector3d(0, 1, 0) << 10.0 << 3.0;
}

void TestFeatureShapes::slotFits() {
    QFETCH(TCirclePlane, plane);
    QFETCH(Points, points);
    QFETCH(Vector3d, centre);
    QFETCH(Vector3d, axis);
    QFETCH(double, length);
    QFETCH(double, width);
    const TFitOutcome outcome = FitFeature(TFeatureType::Slot, plane, points);
    QVERIFY2(outcome.fitted, qPrintable(outcome.problem));
    const TFitted& slot = *outcome.fitted;
    // A slot asked for in the points' plane comes back in a named view's plane.
    QVERIFY(slot.plane != TCirclePlane::Points);
    QVERIFY2((slot.point - centre).norm() < 1e-6, qPrintable(QStringLiteral("%1 %2 %3")
                                                                 .arg(slot.point.x())
                                                                 .arg(slot.point.y())
                                                                 .arg(slot.point.z())));
    QVERIFY(AxisAngle(slot.direction, axis) < 1e-7);
    QVERIFY(std::abs(slot.length - length) < 1e-6);
    QVERIFY(std::abs(slot.diameter - width) < 1e-6);
    QVERIFY(slot.form < 1e-6);
    // Each of the twelve input points must lie on the fitted outline.
    for (const double deviation : FeatureDeviations(slot, points))
        QVERIFY(std::abs(deviation) < 1e-6);

    // A point off the outline is seen as an outlier of the slot.
    Points bumped = points;
    // Point 1 is the middle point of one side. It is pushed 0.05 mm away from the slot's centre,
    // and the refit must show more than 0.02 of form.
    bumped[1] += 0.05 * (bumped[1] - slot.point).normalized();
    const TFitOutcome refit = FitFeature(TFeatureType::Slot, plane, bumped);
    QVERIFY(refit.fitted);
    QVERIFY(refit.fitted->form > 0.02);

    // Too few points, or all on one line, make no slot.
    QVERIFY(
        !FitFeature(TFeatureType::Slot, plane, Points(points.begin(), points.begin() + 5)).fitted);
}

void TestFeatureShapes::slotFromEndsAndSides() {
    TFeatureList list;
    TFitted end1, end2;
    // Two end arcs 20 apart along X, with diameters 6.02 and 5.98.
    end1.type = end2.type = TFeatureType::Arc;
    end1.plane = end2.plane = TCirclePlane::XY;
    end1.direction = end2.direction = Vector3d::UnitZ();
    end1.point = {10, 10, 0};
    end2.point = {30, 10, 0};
    end1.diameter = 6.02;
    end2.diameter = 5.98;
    end1.count = end2.count = 5;
    AddFeature(list, end1, "1-5");
    AddFeature(list, end2, "6-10");
    TFitted side1, side2;
    side1.type = side2.type = TFeatureType::Line;
    side1.direction = side2.direction = Vector3d::UnitX();
    // The two side lines lie 13.01 - 7.0 = 6.01 apart across the axis.
    side1.point = {20, 13.01, 0};
    side2.point = {21, 7.0, 0};
    side1.length = side2.length = 20;
    side1.count = side2.count = 4;
    AddFeature(list, side1, "11-14");
    AddFeature(list, side2, "15-18");
    const auto ends = Construct(*ParseConstruction("Slot A1 A2"), list);
    QVERIFY(ends.fitted);
    QCOMPARE(ends.fitted->type, TFeatureType::Slot);
    QCOMPARE(ends.fitted->plane, TCirclePlane::XY);
    // From the ends alone, the centre is the midpoint (20, 10, 0). The width is the mean diameter,
    // 6.0, and the length is 20 + 6 = 26.
    QVERIFY((ends.fitted->point - Vector3d(20, 10, 0)).norm() < 1e-12);
    QVERIFY(AxisAngle(ends.fitted->direction, Vector3d::UnitX()) < 1e-12);
    QCOMPARE(ends.fitted->diameter, 6.0);
    QCOMPARE(ends.fitted->length, 26.0);
    const auto sides = Construct(*ParseConstruction("Slot A1 A2 L3 L4"), list);
    QVERIFY(sides.fitted);
    // With the sides given, their spacing of 6.01 becomes the width, and the length becomes 20 +
    // 6.01 = 26.01.
    QVERIFY(std::abs(sides.fitted->diameter - 6.01) < 1e-12);
    QVERIFY(std::abs(sides.fitted->length - 26.01) < 1e-12);
    // The ends must be arcs or circles, the sides lines.
    QVERIFY(!Construct(*ParseConstruction("Slot L3 L4"), list).fitted);
    QVERIFY(!Construct(*ParseConstruction("Slot A1 A2 A1 L4"), list).fitted);
    // Naming the same arc for both ends makes no slot.
    QVERIFY(!Construct(*ParseConstruction("Slot A1 A1"), list).fitted);
    // Built into the table, it loads back from a file.
    AddFeature(list, *sides.fitted, QString(), "Slot A1 A2 L3 L4");
    const FeatureFile::TRead read =
        FeatureFile::ParseTable(FeatureFile::TableLines(list).join(u'\n'));
    QCOMPARE(read.badLineCount, 0);
    QCOMPARE(read.features.size(), size_t(5));
    // The constructed slot is the fifth row and reads back named with the letter U.
    QCOMPARE(FeatureReference(read.features[4]), QStringLiteral("U5"));
}

void TestFeatureShapes::rowsRoundTrip() {
    const TFitOutcome arc =
        FitFeature(TFeatureType::Arc, TCirclePlane::XY,
                   ArcPoints(TCirclePlane::XY, 1.0 / 3, 2.0 / 7, 4.0 / 3, 10, 100, 6, 0.0007));
    const TFitOutcome slot = FitFeature(TFeatureType::Slot, TCirclePlane::XZ,
                                        SlotPoints(TCirclePlane::XZ, 1.0 / 3, 4, 20.0 / 3, 2, 17));
    QVERIFY(arc.fitted && slot.fitted);
    TFeatureList list;
    AddFeature(list, *arc.fitted, "1-6");
    AddFeature(list, *slot.fitted, "7-18");
    const QStringList cells = FeatureCells(list.Features()[0]);
    // An arc row has ArcCount cells; the slot row has only Count. The arc's extra cells hold its
    // angles.
    QCOMPARE(cells.size(), int(FeatureCol::ArcCount));
    QCOMPARE(cells[FeatureCol::Feature], QStringLiteral("A1"));
    QCOMPARE(cells[FeatureCol::Type], QStringLiteral("Arc X-Y"));
    // The table shows the start angle to three decimals.
    QCOMPARE(cells[FeatureCol::Start], QString::number(arc.fitted->startAngle, 'f', 3));
    const QStringList slotCells = FeatureCells(list.Features()[1]);
    QCOMPARE(slotCells.size(), int(FeatureCol::Count));
    QCOMPARE(slotCells[FeatureCol::Feature], QStringLiteral("U2"));
    QCOMPARE(slotCells[FeatureCol::Type], QStringLiteral("Slot X-Z"));
    QVERIFY(!slotCells[FeatureCol::Length].isEmpty() && !slotCells[FeatureCol::Diameter].isEmpty());

    const FeatureFile::TRead read =
        FeatureFile::ParseSection(FeatureFile::SectionLines(list).join(u'\n'));
    QCOMPARE(read.badLineCount, 0);
    QCOMPARE(read.features.size(), size_t(2));
    for (size_t i = 0; i < 2; ++i)
        QCOMPARE(FeatureFileCells(read.features[i]), FeatureFileCells(list.Features()[i]));
    QCOMPARE(read.features[0].fit.startAngle, list.Features()[0].fit.startAngle);
    QCOMPARE(read.features[0].fit.endAngle, list.Features()[0].fit.endAngle);

    // An arc without its angles, angles out of range, or a slot outside a
    // view's plane are refused; other rows with an arc's extra cells too.
    QStringList noAngles = FeatureFileCells(list.Features()[0]).mid(0, FeatureCol::Count);
    QVERIFY(!FeatureFromCells(noAngles));
    QStringList wide = FeatureFileCells(list.Features()[0]);
    wide[FeatureCol::End] = QStringLiteral("360");
    QVERIFY(!FeatureFromCells(wide));
    QStringList slotIn3D = FeatureFileCells(list.Features()[1]);
    // A slot type without its view's name is refused.
    slotIn3D[FeatureCol::Type] = QStringLiteral("Slot");
    QVERIFY(!FeatureFromCells(slotIn3D));
    // Two extra cells appended to a slot row.
    QStringList longSlot = FeatureFileCells(list.Features()[1])
                           << QStringLiteral("1") << QStringLiteral("2");
    QVERIFY(!FeatureFromCells(longSlot));
}

void TestFeatureShapes::outlines() {
    TFeature arc;
    // The centre is (1, 2, 3) and the diameter 4, so the radius is 2. The arc runs from 350
    // degrees through zero to 80.
    arc.fit.type = TFeatureType::Arc;
    arc.fit.plane = TCirclePlane::XY;
    arc.fit.direction = Vector3d::UnitZ();
    arc.fit.point = {1, 2, 3};
    arc.fit.diameter = 4;
    arc.fit.startAngle = 350;
    arc.fit.endAngle = 80;
    const QVector<QPointF> drawn = PlanOutline(arc, 1);
    QVERIFY(drawn.size() > 10);
    // From 350 degrees round to 80: a quarter circle, open.
    QVERIFY(std::abs(drawn.front().x() - (1 + 2 * std::cos(-10 * Pi / 180))) < 1e-12);
    QVERIFY(std::abs(drawn.back().y() - (2 + 2 * std::sin(80 * Pi / 180))) < 1e-12);
    QVERIFY(PlanOutline(arc, 2).isEmpty()); // seen edge-on

    const TFitOutcome slot = FitFeature(TFeatureType::Slot, TCirclePlane::XY,
                                        SlotPoints(TCirclePlane::XY, 0, 0, 10, 4, 20, 0));
    QVERIFY(slot.fitted);
    TFeature feature{1, "1-12", *slot.fitted, {}};
    const QVector<Vector3d> outline = FeatureOutline(feature);
    // The outline is closed: its last vertex repeats the first.
    QCOMPARE(outline.front(), outline.back());
    Points corners(outline.begin(), outline.end());
    // Fed back as points, every vertex of the outline lies on the fitted slot to within 1e-9.
    for (const double deviation : FeatureDeviations(*slot.fitted, corners))
        QVERIFY(std::abs(deviation) < 1e-9);
    QVERIFY(PlanOutline(feature, 3).isEmpty());
}

QTEST_GUILESS_MAIN(TestFeatureShapes)
#include "tst_feature_shapes.moc"
