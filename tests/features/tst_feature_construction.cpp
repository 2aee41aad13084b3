// Features constructed from others: intersections, midpoints, bolt circles,
// projections, the line-plane angle, and constructions following their
// sources when those are fitted again.

#include "microstage/features/FeatureConstruction.h"
#include "microstage/features/FeatureTable.h"
#include "microstage/features/TFeatureOperations.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/model/TProject.h"
#include "testing/TScriptedPrompts.h"

#include <Eigen/Geometry>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <numbers>

using Eigen::Vector3d;

// Lets QTest data columns and QFETCH carry TFeatureType and Eigen vectors; without these
// declarations addColumn cannot store them.
Q_DECLARE_METATYPE(TFeatureType)
Q_DECLARE_METATYPE(Vector3d)

namespace {

// Builds a line or a plane fit; for a plane the direction is its normal. The direction is
// normalized here, so callers may pass vectors such as {0, 0.6, 0.8} or {1, 0, 1e-9}. Length 10
// and count 3 are fixed for every straight source.
TFitted Straight(TFeatureType type, const Vector3d& point, const Vector3d& direction) {
    TFitted fit;
    fit.type = type;
    fit.point = point;
    fit.direction = direction.normalized();
    fit.length = 10;
    fit.count = 3;
    return fit;
}

// Builds a circle fit lying flat, with normal +Z, three points and the given diameter; only centre
// and diameter vary between holes.
TFitted Round(const Vector3d& centre, double diameter) {
    TFitted fit;
    fit.type = TFeatureType::Circle;
    fit.point = centre;
    fit.direction = Vector3d::UnitZ();
    fit.diameter = diameter;
    fit.count = 3;
    return fit;
}

// L1 along X; L2 along Y crossing it at (5, 0, 0); L3 along Y 2 above L2;
// L4 parallel to L1; P5 the plane z = 1; L6 rising at 53.13 degrees from P5;
// C7-C10 four bolt holes on a circle of diameter 50 about (100, 50, 0);
// L11 square to P5.
TFeatureList Sources() {
    // References follow the order of adding (the first feature is 1, the second 2 and so on), so
    // reordering these calls renumbers every L, P and C that the test rows name.
    TFeatureList list;
    // The text after the fit is the feature's point list; the construction tests never read the
    // points behind it.
    AddFeature(list, Straight(TFeatureType::Line, {0, 0, 0}, {1, 0, 0}), "1 2");
    AddFeature(list, Straight(TFeatureType::Line, {5, -5, 0}, {0, 1, 0}), "3 4");
    AddFeature(list, Straight(TFeatureType::Line, {5, -5, 2}, {0, 1, 0}), "5 6");
    AddFeature(list, Straight(TFeatureType::Line, {0, 3, 0}, {1, 0, 0}), "7 8");
    // P5 passes through (0, 0, 1) with normal +Z, which makes it the plane z = 1 used by the
    // intersections and projections.
    AddFeature(list, Straight(TFeatureType::Plane, {0, 0, 1}, {0, 0, 1}), "9-11");
    // L6 from (1, 2, 3) along (0, 0.6, 0.8) meets z = 1 after t = -2.5, at (1, 0.5, 1); its slope
    // gives asin(0.8), about 53.13 degrees, to P5.
    AddFeature(list, Straight(TFeatureType::Line, {1, 2, 3}, {0, 0.6, 0.8}), "12 13");
    // Angles 10 and 190 give the opposite pair C7/C9, and 100 and 280 the pair C8/C10, so each
    // pair's midpoint is the bolt-circle centre (100, 50).
    for (const double degrees : {10.0, 100.0, 190.0, 280.0}) {
        const double a = degrees * std::numbers::pi / 180;
        AddFeature(list, Round(Vector3d(100 + 25 * std::cos(a), 50 + 25 * std::sin(a), 0), 6),
                   "14-16");
    }
    // Added eleventh, L11 runs along Z and so stands square to P5.
    AddFeature(list, Straight(TFeatureType::Line, {7, 7, 0}, {0, 0, 1}), "17 18");
    return list;
}

} // namespace

class TestFeatureConstruction : public QObject {
    Q_OBJECT

private slots:
    void constructions_data();
    void constructions();
    void lineToPlaneAngle();
    void textsRoundTrip();
    void constructionsFollowTheirSources();
};

// Each row gives a construction text and either the expected result or a fragment of the expected
// problem message.
void TestFeatureConstruction::constructions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<TFeatureType>("type");
    QTest::addColumn<Vector3d>("point");
    QTest::addColumn<Vector3d>("direction"); // zero: none
    QTest::addColumn<double>("diameter");
    QTest::addColumn<QString>("problem"); // empty: constructed
    const Vector3d none = Vector3d::Zero();
    // L1 along X and L2 along Y at x = 5, both in z = 0, meet at (5, 0, 0).
    QTest::newRow("two lines cross")
        << "Intersection L1 L2" << TFeatureType::Point << Vector3d(5, 0, 0) << none << 0.0 << "";
    // L1 (z = 0) and L3 (z = 2) do not meet; their closest points are (5, 0, 0) and (5, 0, 2),
    // whose middle is (5, 0, 1).
    QTest::newRow("skew lines: the middle of their common perpendicular")
        << "Intersection L1 L3" << TFeatureType::Point << Vector3d(5, 0, 1) << none << 0.0 << "";
    QTest::newRow("line through a plane")
        << "Intersection L6 P5" << TFeatureType::Point << Vector3d(1, 0.5, 1) << none << 0.0 << "";
    QTest::newRow("plane and line, either order")
        << "Intersection P5 L6" << TFeatureType::Point << Vector3d(1, 0.5, 1) << none << 0.0 << "";
    QTest::newRow("midpoint of opposite holes")
        << "Midpoint C7 C9" << TFeatureType::Point << Vector3d(100, 50, 0) << none << 0.0 << "";
    // Four centres at radius 25 about (100, 50, 0) give diameter 50 and the flat normal +Z.
    QTest::newRow("bolt circle through four centres")
        << "Circle C7 C8 C9 C10" << TFeatureType::Circle << Vector3d(100, 50, 0)
        << Vector3d(0, 0, 1) << 50.0 << "";
    // C8 and C10 lie on a diameter at 100 degrees, that is 5π/9. The expected point is their
    // midpoint, the bolt-circle centre, so the repeated C8 must not pull the line's point towards
    // itself.
    QTest::newRow("line through three centres")
        << "Line C8 C10 C8" << TFeatureType::Line << Vector3d(100, 50, 0)
        << Vector3d(std::cos(std::numbers::pi * 5 / 9), std::sin(std::numbers::pi * 5 / 9), 0)
        << 0.0 << "";
    // T12 does not exist because Sources holds only eleven features. The text still parses, so the
    // failure comes from Construct, not from ParseConstruction.
    QTest::newRow("a source that is not there")
        << "Line C7 C9 T12" << TFeatureType::Line << Vector3d() << none << 0.0
        << "There is no feature T12 in the feature table.";
    // Projection onto z = 1 keeps C7's X and Y at the 10 degree position (π/18) and its diameter
    // of 6, and sets Z to 1.
    QTest::newRow("hole projected onto a plane")
        << "Projection C7 P5" << TFeatureType::Circle
        << Vector3d(100 + 25 * std::cos(std::numbers::pi / 18),
                    50 + 25 * std::sin(std::numbers::pi / 18), 1)
        << Vector3d(0, 0, 1) << 6.0 << "";
    // L6's point (1, 2, 3) drops to (1, 2, 1). Its direction (0, 0.6, 0.8) loses the Z part and
    // leaves (0, 1, 0).
    QTest::newRow("line projected onto a plane")
        << "Projection L6 P5" << TFeatureType::Line << Vector3d(1, 2, 1) << Vector3d(0, 1, 0) << 0.0
        << "";
    QTest::newRow("parallel lines") << "Intersection L1 L4" << TFeatureType::Point << Vector3d()
                                    << none << 0.0 << "The lines are parallel";
    QTest::newRow("line and circle")
        << "Intersection L1 C7" << TFeatureType::Point << Vector3d() << none << 0.0
        << "Intersection takes two lines, or a line and a plane";
    // Two centres are refused even though a circle needs only its centre and diameter; the message
    // states the minimum of 3 and the count given.
    QTest::newRow("bolt circle through two centres")
        << "Circle C7 C8" << TFeatureType::Circle << Vector3d() << none << 0.0
        << "A circle through centres needs at least 3 of them; 2 given.";
    QTest::newRow("plane onto a line") << "Projection P5 L1" << TFeatureType::Plane << Vector3d()
                                       << none << 0.0 << "a feature, then a plane";
    // L11's direction is P5's normal, so its projection collapses to a point and the construction
    // is refused.
    QTest::newRow("line square to the plane")
        << "Projection L11 P5" << TFeatureType::Line << Vector3d() << none << 0.0
        << "its projection is a point";
}

void TestFeatureConstruction::constructions() {
    QFETCH(QString, text);
    QFETCH(TFeatureType, type);
    QFETCH(Vector3d, point);
    QFETCH(Vector3d, direction);
    QFETCH(double, diameter);
    QFETCH(QString, problem);
    // Parsing must succeed for every row, failing ones included, and writing the parsed
    // construction back must give the identical text.
    const auto construction = ParseConstruction(text);
    QVERIFY(construction);
    QCOMPARE(ConstructionText(*construction), text);
    // Each row constructs from a fresh Sources list, so no row sees another row's result.
    const TFitOutcome outcome = Construct(*construction, Sources());
    // Failure rows need no fitted feature and a problem that contains the expected fragment; the
    // full problem is printed if it does not.
    if (!problem.isEmpty()) {
        QVERIFY(!outcome.fitted);
        QVERIFY2(outcome.problem.contains(problem), qPrintable(outcome.problem));
        return;
    }
    QVERIFY2(outcome.fitted, qPrintable(outcome.problem));
    QCOMPARE(outcome.fitted->type, type);
    // On a mismatch the actual coordinates are printed, so a failing row shows where the point
    // landed.
    QVERIFY2((outcome.fitted->point - point).norm() < 1e-9,
             qPrintable(QStringLiteral("%1 %2 %3")
                            .arg(outcome.fitted->point.x())
                            .arg(outcome.fitted->point.y())
                            .arg(outcome.fitted->point.z())));
    // Comparing through the cross product accepts a direction of either sign, so a line found as
    // (0, -1, 0) still matches (0, 1, 0). Rows with a zero direction skip this check.
    if (!direction.isZero())
        QVERIFY(outcome.fitted->direction.cross(direction).norm() < 1e-9);
    // Rows expecting 0.0 require constructed points and lines to carry no diameter.
    QVERIFY(std::abs(outcome.fitted->diameter - diameter) < 1e-9);
}

void TestFeatureConstruction::lineToPlaneAngle() {
    const TFeatureList list = Sources();
    const TFitted& plane = list.FindReference("P5")->fit;
    // L1 lies parallel to P5, so the angle must be exactly 0, not merely close to it.
    QCOMPARE(AngleLinePlane(list.FindReference("L1")->fit, plane), 0.0);
    QVERIFY(std::abs(AngleLinePlane(list.FindReference("L6")->fit, plane) -
                     std::asin(0.8) * 180 / std::numbers::pi) < 1e-12);
    // Tiny angles keep their precision.
    const TFitted tilted = Straight(TFeatureType::Line, {0, 0, 1}, {1, 0, 1e-9});
    // The tolerance of 1e-20 on an angle of about 5.7e-8 degrees asks for a relative error near
    // 2e-13.
    QVERIFY(std::abs(AngleLinePlane(tilted, plane) - 1e-9 * 180 / std::numbers::pi) < 1e-20);
    // A direction pointing against the plane's normal must still give 90, not -90 or a reflex
    // angle. The point {} is the origin, which does not matter for an angle.
    QCOMPARE(AngleLinePlane(Straight(TFeatureType::Line, {}, {0, 0, -1}), plane), 90.0);
}

void TestFeatureConstruction::textsRoundTrip() {
    TFeatureList list = Sources();
    // L1 and L2 are known to cross (see the constructions rows), so the outcome's fitted value is
    // dereferenced without a check.
    const TFitted crossing =
        *IntersectLines(list.FindReference("L1")->fit, list.FindReference("L2")->fit).fitted;
    // A constructed feature is added with no point list and with its made-from text instead.
    const TFeature& added = AddFeature(list, crossing, QString(), "Intersection L1 L2");
    // A point takes the letter T, and the number 12 follows the eleven sources.
    QCOMPARE(FeatureReference(added), QStringLiteral("T12"));
    const QStringList cells = FeatureFileCells(added);
    QCOMPARE(cells.at(FeatureCol::Type), QStringLiteral("Point"));
    QCOMPARE(cells.at(FeatureCol::MadeFrom), QStringLiteral("Intersection L1 L2"));
    const auto back = FeatureFromCells(cells);
    QVERIFY(back);
    QCOMPARE(back->madeFrom, added.madeFrom);
    QCOMPARE(back->fit.point, added.fit.point);
    // Changing the made-from text to an unknown kind must make the whole row unreadable, not load
    // it without its construction. The replacement works on a copy, so the original cells are left
    // as they are.
    QVERIFY(!FeatureFromCells(QStringList(cells).replaceInStrings("Intersection", "Union")));
}

// A constructed feature follows its sources: refitting a source without its
// outlier moves the intersection; deleting a source leaves it as it was,
// with a message. The list worked on is the project's, told of each change.
void TestFeatureConstruction::constructionsFollowTheirSources() {
    // Column counts match the feature table and the coordinate, distance and angle tables; the
    // coordinate table has number, X, Y and Z.
    TTextTable features(FeatureCol::Count), data(4), distances(6), angles(7);
    features.SetHeaders(FeatureHeaders());
    // Feature rows are addressed from 1 here, so the table needs one row more than the list can
    // hold.
    features.SetRowCount(TFeatureList::Capacity + 1);
    data.SetRowCount(TTextTable::DefaultRowCount);
    // Points 1-12 on y = 0 except point 6, 0.5 off; points 13-14 on x = 5.
    for (int i = 1; i <= 14; ++i) {
        // Points 1 to 12 run along X, with point 6 lifted 0.5 in Y. Points 13 and 14 sit at x = 5,
        // with y 0 and 1, which makes a line along Y.
        const double x = i <= 12 ? i : 5;
        const double y = i == 6 ? 0.5 : i <= 12 ? 0 : i - 13;
        const QStringList cells{QString::number(i), QString::number(x, 'f', 3),
                                QString::number(y, 'f', 3), QStringLiteral("0.000")};
        for (int col = 0; col < 4; ++col)
            data.SetCell(col, i, cells.at(col));
    }
    // A drawing that ignores every call, because this test looks only at the tables, the project
    // and the messages.
    struct : IFeatureDrawing {
        void Draw(const TFeature&) override {}
        void Erase(int) override {}
    } drawing;
    platform::TScriptedPrompts prompts;
    TProject project;
    // The spy counts FeaturesChanged signals, so each operation can be shown to tell the project.
    QSignalSpy told(&project, &TProject::FeaturesChanged);
    // Passing the project as the fifth table makes the operations work on the project's own
    // feature list, which the next line checks by address.
    TFeatureOperations operations({&features, &data, &distances, &angles, &project}, drawing,
                                  prompts);
    QCOMPARE(&operations.List(), &project.Features());
    // Fit and Construct return the feature table row they filled; here the feature L1 goes in row
    // 1.
    QCOMPARE(operations.Fit(TFeatureType::Line, TCirclePlane::Points, "1-12"), 1);
    QCOMPARE(told.size(), 1);
    QCOMPARE(operations.Fit(TFeatureType::Line, TCirclePlane::Points, "13 14"), 2);
    // The reference "l1" in lower case is accepted, and the stored text is written in the standard
    // form with "L1".
    QCOMPARE(operations.Construct(TConstructionKind::Intersection, "l1 L2"), 3);
    QCOMPARE(features.Cell(FeatureCol::MadeFrom, 3), QStringLiteral("Intersection L1 L2"));
    // Point 6 pulls L1 off y = 0, so its crossing with L2 at x = 5 lies clearly above zero.
    const double before = operations.List().Features()[2].fit.point.y();
    QVERIFY(before > 0.01);

    // The second argument changes the verdict: 3 flags point 6 as an outlier, while 4 flags no
    // point at all.
    QCOMPARE(operations.Outliers(1, 3), QList<int>{6});
    QCOMPARE(operations.Outliers(1, 4), QList<int>{}); // k is the operator's
    // Refitting drops point 6 from L1's point list only. L1 then lies on y = 0, and T3 moves with
    // it to y = 0 in memory and in the table, without any message.
    QCOMPARE(operations.RefitWithoutOutliers(1, 3), 1);
    QCOMPARE(features.Cell(FeatureCol::Points, 1), QStringLiteral("1-5 7-12"));
    QVERIFY(data.RowInUse(6)); // the point stays in the coordinate table
    QVERIFY(std::abs(operations.List().Features()[2].fit.point.y()) < 1e-12);
    QCOMPARE(features.Cell(FeatureCol::Y, 3), QStringLiteral("0.000"));
    QVERIFY(prompts.messages().isEmpty());

    const qsizetype toldBefore = told.size();
    // Row 2 holds L2. Deleting it must still tell the project, keep T3 at its last values and
    // report once that T3 lost its source.
    QVERIFY(operations.DeleteRow(2));
    QVERIFY(told.size() > toldBefore);
    QCOMPARE(project.Features().Features().size(), size_t(2));
    QCOMPARE(prompts.messages().size(), 1);
    QVERIFY2(prompts.messages().first().contains(
                 QStringLiteral("T3: There is no feature L2 in the feature table.")),
             qPrintable(prompts.messages().first()));
    QCOMPARE(operations.List().Features().size(), size_t(2));

    // A project whose construction was stored with values its sources no
    // longer give (a file edited by hand): loaded, it follows the sources.
    prompts.clear();
    // Numbers are not reused after the deletion, so this line becomes L4 in row 3, and the
    // midpoint of L1 and L4 becomes T5 in row 4.
    QCOMPARE(operations.Fit(TFeatureType::Line, TCirclePlane::Points, "13 14"), 3);
    QCOMPARE(operations.Construct(TConstructionKind::Midpoint, "L1 L4"), 4);
    QStringList lines = operations.ProjectLines();
    // The last line of the section is its end marker, so the line before it is T5, the newest
    // feature row.
    QString& midpoint = lines[lines.size() - 2];
    QVERIFY(midpoint.startsWith(QStringLiteral("T5,")));
    QStringList cells = midpoint.split(u',');
    const QString y = cells[FeatureCol::Y];
    // Storing Y as 7 stands for a hand-edited file whose value no longer matches what L1 and L4
    // give.
    cells[FeatureCol::Y] = QStringLiteral("7");
    midpoint = cells.join(u',');
    operations.LoadProjectText(lines.join(u'\n'));
    // After the load, T5's Y is recomputed from its sources and matches the text saved before the
    // edit.
    QCOMPARE(FeatureFileCells(operations.List().Features()[3])[FeatureCol::Y], y);
    // T3 lost its source L2 above: said again, kept as stored.
    QCOMPARE(prompts.messages().size(), 1);
    QVERIFY(prompts.messages().first().contains(QStringLiteral("T3: ")));
    QVERIFY(!prompts.messages().first().contains(QStringLiteral("T5")));
}

QTEST_GUILESS_MAIN(TestFeatureConstruction)
#include "tst_feature_construction.moc"
