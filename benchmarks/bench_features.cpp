// Fitting features to 999 points, a full coordinate table: each type should
// take well under 10 ms, the minimum zone of a line, plane or circle under
// 20 ms. Every construction of a project with 100 features evaluated again:
// under 5 ms. A full feature table loaded over a full one, drawings in the
// four views included: under 100 ms.

#include "features/FullFeatureTable.h"
#include "microstage/features/FeatureConstruction.h"
#include "microstage/features/FeatureFile.h"
#include "microstage/features/FeatureFit.h"
#include "microstage/features/TFeatureOperations.h"
#include "microstage/features/window/TFeatureDrawing.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/views/TPlotViews.h"
#include "testing/TScriptedPrompts.h"

#include <QTest>
#include <cmath>
#include <numbers>
#include <random>

// Registering both enums with the meta-type system lets the data-driven fit tests carry them in
// QTest columns and read them back with QFETCH.
Q_DECLARE_METATYPE(TFeatureType)
Q_DECLARE_METATYPE(TCirclePlane)

namespace {

constexpr int Count = 999;

// Builds Count points of one feature type on fixed shapes, then adds Gaussian noise with standard
// deviation 0.001 to each coordinate. The fixed seed makes every call for a type return the same
// points, so each benchmark round fits the same data. Types without a case become a row of points
// along X, 0.01 apart.
std::vector<Eigen::Vector3d> Points(TFeatureType type) {
    std::mt19937 random(42);
    std::normal_distribution<double> noise(0.0, 0.001);
    std::vector<Eigen::Vector3d> points;
    for (int i = 0; i < Count; ++i) {
        // t goes once round the circle, from 0 to just under 2π. s runs from 0.3 to about 2.8 rad
        // and is used only as the sphere's angle from its axis.
        const double t = 2 * std::numbers::pi * i / Count;
        const double s = 0.3 + 2.5 * i / Count;
        Eigen::Vector3d p;
        switch (type) {
        case TFeatureType::Line:
            // Line: starts at (10, 5, 1) and moves 40/999 in X and -20/999 in Y per point, at
            // constant Z.
            p = {10 + 40.0 * i / Count, 5 - 20.0 * i / Count, 1};
            break;
        case TFeatureType::Circle:
            // A bore in a face tilted by 0.3 rad about X.
            p = {12 + 8 * std::cos(t), -4 + 8 * std::sin(t) * std::cos(0.3),
                 8 * std::sin(t) * std::sin(0.3)};
            break;
        case TFeatureType::Plane:
            // Plane: the frequencies 37 and 53 spread the points over a 40 by 40 square instead of
            // tracing one closed curve. Z is then set on the plane z = 0.1x - 0.2y + 3, so the
            // point at (20, 0) gets z = 5.
            p = {20 * std::cos(37 * t), 20 * std::sin(53 * t), 0};
            p.z() = 0.1 * p.x() - 0.2 * p.y() + 3;
            break;
        case TFeatureType::Sphere:
            // Sphere: radius 12 about (5, 7, -2). The azimuth turns 31 times while s moves from
            // near one pole to near the other, giving a spiral. It stops 0.3 rad short of 0 and
            // about 0.34 rad short of π.
            p = {5 + 12 * std::sin(s) * std::cos(31 * t), 7 + 12 * std::sin(s) * std::sin(31 * t),
                 -2 + 12 * std::cos(s)};
            break;
        default:
            p = {i * 0.01, 0, 0};
            break;
        }
        points.push_back(p + Eigen::Vector3d(noise(random), noise(random), noise(random)));
    }
    return points;
}

} // namespace

class BenchFeatures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fit999_data();
    void fit999();
    void minimumZone999_data();
    void minimumZone999();
    void recomputeConstructions();
    void replaceFullTable();
};

void BenchFeatures::fit999_data() {
    QTest::addColumn<TFeatureType>("type");
    QTest::addColumn<TCirclePlane>("plane");
    // Points is the usual plane choice. Only the circle also runs with the X-Y plane forced, which
    // fits the tilted bore's points in X-Y instead of in their own plane.
    QTest::newRow("line") << TFeatureType::Line << TCirclePlane::Points;
    QTest::newRow("circle in its plane") << TFeatureType::Circle << TCirclePlane::Points;
    QTest::newRow("circle in X-Y") << TFeatureType::Circle << TCirclePlane::XY;
    QTest::newRow("plane") << TFeatureType::Plane << TCirclePlane::Points;
    QTest::newRow("sphere") << TFeatureType::Sphere << TCirclePlane::Points;
}

void BenchFeatures::fit999() {
    QFETCH(TFeatureType, type);
    QFETCH(TCirclePlane, plane);
    const std::vector<Eigen::Vector3d> points = Points(type);
    TFitOutcome outcome;
    // Only the fit is timed. The points are made once before the loop, and outcome keeps the last
    // round's result for the checks.
    QBENCHMARK {
        outcome = FitFeature(type, plane, points);
    }
    QVERIFY2(outcome.fitted, qPrintable(outcome.problem));
    // Seen from above the tilted bore is an ellipse: only a fit in its own
    // plane follows it to the noise.
    if (plane == TCirclePlane::Points)
        QVERIFY(outcome.fitted->rms < 0.002);
}

void BenchFeatures::minimumZone999_data() {
    QTest::addColumn<TFeatureType>("type");
    QTest::newRow("line") << TFeatureType::Line;
    QTest::newRow("plane") << TFeatureType::Plane;
    QTest::newRow("circle") << TFeatureType::Circle;
}

void BenchFeatures::minimumZone999() {
    QFETCH(TFeatureType, type);
    const std::vector<Eigen::Vector3d> points = Points(type);
    TFitOutcome outcome;
    // The same points as in the least-squares fit, fitted with the minimum-zone reference and
    // circles in their own plane.
    QBENCHMARK {
        outcome = FitFeature(type, TCirclePlane::Points, points, TFitReference::MinimumZone);
    }
    QVERIFY2(outcome.fitted, qPrintable(outcome.problem));
}

namespace {

// 100 features: 40 bores on a grid, 20 pairs of crossing lines, then 20
// midpoints of bores, 10 intersections and 10 bolt circles, some built on
// constructions.
TFeatureList HundredFeatures() {
    TFeatureList list;
    for (int i = 0; i < 40; ++i) {
        TFitted bore;
        bore.type = TFeatureType::Circle;
        // The bores lie on a grid of 8 columns by 5 rows at a 10 mm pitch. For example, i = 8
        // starts the second row at (0, 10, 0).
        bore.point = {10.0 * (i % 8), 10.0 * (i / 8), 0};
        bore.direction = Eigen::Vector3d::UnitZ();
        bore.diameter = 4;
        bore.count = 8;
        AddFeature(list, bore, QStringLiteral("1-8"));
    }
    for (int i = 0; i < 20; ++i) {
        TFitted line;
        line.type = TFeatureType::Line;
        line.point = {double(i), 0, 0};
        // The lines alternate between directions (1, -1) for even i and (1, 1) for odd i. Each
        // pair intersected below therefore crosses at right angles.
        line.direction = Eigen::Vector3d(1, i % 2 ? 1 : -1, 0).normalized();
        line.length = 10;
        line.count = 5;
        AddFeature(list, line, QStringLiteral("1-5"));
    }
    // Builds one construction from named sources in the list as it stands, so later constructions
    // can use earlier ones. A failure is only logged and the feature is left out, which the count
    // check of 100 in recomputeConstructions then catches.
    const auto add = [&list](TConstructionKind kind, const QStringList& sources) {
        const TConstruction construction{kind, sources};
        const TFitOutcome outcome = Construct(construction, list);
        if (outcome.fitted)
            AddFeature(list, *outcome.fitted, QString(), ConstructionText(construction));
        else
            qWarning("%s: %s", qPrintable(ConstructionText(construction)),
                     qPrintable(outcome.problem));
    };
    // The source names assume features are named by a type letter and their position in the list:
    // bores C1 to C40, lines L41 to L60, midpoints from 61 on. Midpoint i joins bores 2i+1 and
    // 2i+2, so i = 19 joins C39 and C40.
    for (int i = 0; i < 20; ++i)
        add(TConstructionKind::Midpoint,
            {QStringLiteral("C%1").arg(2 * i + 1), QStringLiteral("C%1").arg(2 * i + 2)});
    for (int i = 0; i < 10; ++i)
        add(TConstructionKind::Intersection,
            {QStringLiteral("L%1").arg(41 + 2 * i), QStringLiteral("L%1").arg(42 + 2 * i)});
    // Each bolt circle takes two neighbouring bores, a third bore wrapped round modulo 40, and a
    // midpoint. For i = 9 these are C37, C38, C6 (from (45 % 40) + 1) and T79.
    for (int i = 0; i < 10; ++i)
        add(TConstructionKind::Circle,
            {QStringLiteral("C%1").arg(4 * i + 1), QStringLiteral("C%1").arg(4 * i + 2),
             QStringLiteral("C%1").arg((4 * i + 9) % 40 + 1),
             QStringLiteral("T%1").arg(61 + 2 * i)});
    return list;
}

} // namespace

void BenchFeatures::recomputeConstructions() {
    // The feature table gets one row more than the list can hold.
    TTextTable features{FeatureCol::ArcCount}, data{4}, distances{6}, angles{7};
    features.SetHeaders(FeatureTableHeaders());
    features.SetRowCount(TFeatureList::Capacity + 1);
    platform::TScriptedPrompts prompts;
    // The drawing does nothing, so the timed recompute leaves out plotting.
    struct NoDrawing : IFeatureDrawing {
        void Draw(const TFeature&) override {}
        void Erase(int) override {}
    } drawing;
    TFeatureOperations operations({&features, &data, &distances, &angles}, drawing, prompts);
    // The hundred features are written out as feature-table text and loaded back in, so the
    // benchmark starts from what a loaded file holds.
    operations.LoadTableFileText(FeatureFile::TableLines(HundredFeatures()).join(u'\n'),
                                 QStringLiteral("hundred"));
    QCOMPARE(int(operations.List().Features().size()), 100);
    QStringList problems;
    // Each round evaluates every construction again over the same list. The last round's problem
    // list must be empty.
    QBENCHMARK {
        problems = operations.Recompute();
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u' ')));
}

void BenchFeatures::replaceFullTable() {
    QWidget form;
    TPlotViews views(&form);
    TTextTable features{FeatureCol::ArcCount}, data{4}, distances{6}, angles{7};
    features.SetHeaders(FeatureTableHeaders());
    features.SetRowCount(TFeatureList::Capacity + 1);
    platform::TScriptedPrompts prompts;
    // Here the drawing goes to real plot views, so each load includes drawing in the four views.
    TFeatureDrawing drawing(&views);
    TFeatureOperations operations({&features, &data, &distances, &angles}, drawing, prompts);
    const auto table = FullFeatureTableText;
    // Two different full tables are alternated so that every round loads one over the other.
    // Loading tables[1] first means even the first round replaces a full table. The final count
    // holds whichever table is left loaded.
    const std::array<QString, 2> tables{table(0), table(100)};
    operations.LoadTableFileText(tables[1], QStringLiteral("full"));
    int next = 0;
    QBENCHMARK {
        operations.LoadTableFileText(tables[size_t(next)], QStringLiteral("full"));
        next = 1 - next;
    }
    QCOMPARE(int(operations.List().Features().size()), TFeatureList::Capacity);
}

QTEST_MAIN(BenchFeatures)
#include "bench_features.moc"
