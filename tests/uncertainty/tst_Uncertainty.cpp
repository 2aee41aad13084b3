// The propagated uncertainties against a Monte Carlo of the same results, and
// the budget in the setup file.

#include "GlobalProcedures/NumberText.h"
#include "calibrate/SyntheticReference.h"
#include "microstage/features/FeatureRelations.h"
#include "microstage/features/FeatureTable.h"
#include "microstage/measure/Geometry.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/measure/TableRules.h"
#include "microstage/stage/Calibration.h"
#include "microstage/uncertainty/PointBudget.h"
#include "microstage/uncertainty/Propagation.h"
#include "microstage/uncertainty/ResultUncertainty.h"

#include <Eigen/Cholesky>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <numbers>
#include <numeric>
#include <random>

using namespace Uncertainty;
using Eigen::Vector3d;

namespace {

// The "true" calibration for every case: three factors near one, then three small values, in the
// order of CalibrationParameters and of the uncertainties in budget().
const std::array<double, 6> Parameters{1.0005, 0.9993, 1.0008, 0.02, -0.015, 0.03};

// 1 µm setting, 1 µm counts, and a calibration as a good solve leaves it,
// with AlphaX and AlphaY correlated.
TPointBudget budget() {
    TPointBudget b;
    // Standard uncertainties of the six parameters, in the same order as Parameters.
    b.SetCalibrationUncertainties({4e-6, 4e-6, 8e-6, 6e-4, 6e-4, 3e-4});
    // A correlation of 0.5 between the first two parameters is 0.5 × 4e-6 × 4e-6 = 8e-12, written
    // to both entries so the covariance stays symmetric for the Cholesky factor in monteCarlo.
    b.calibration(0, 1) = b.calibration(1, 0) = 0.5 * 4e-6 * 4e-6;
    return b;
}

// Relation and RelationAngle fit two features from the point subsets in ends; the other kinds use
// points directly.
enum class Result { Distance, Angle, Feature, Relation, RelationAngle };

struct Case {
    Result result = Result::Distance;
    std::vector<Vector3d> points;
    // For a distance, 0 to 2 pick the axis delta and 3 the length. For an angle, 3 is the 3D
    // vertex angle and 0 to 2 are passed to VertexAngleOf as 2 - component.
    int component = 0; // of the result's values
    TFeatureType type = TFeatureType::Line;
    TCirclePlane plane = TCirclePlane::Points;
    // Each end lists zero-based indices into points, plus the feature type and plane to fit.
    std::vector<TRelationInput> ends; // a relation's two ends
};

// The result through the program's own single-precision transform and
// formulas, from perturbed readings and parameters.
double evaluate(const Case& c, const std::vector<Vector3d>& raw, const std::array<double, 6>& p) {
    // The perturbed parameters and readings are rounded to float and calibrated there, so each
    // draw carries the same rounding as the program's own transform.
    const CalibrationParameters parameters{float(p[0]), float(p[1]), float(p[2]),
                                           float(p[3]), float(p[4]), float(p[5])};
    std::vector<Vector3d> points;
    std::vector<std::array<float, 3>> floats;
    for (const Vector3d& r : raw) {
        float x = float(r.x()), y = float(r.y()), z = float(r.z());
        ApplyCalibration(x, y, z, parameters);
        points.emplace_back(x, y, z);
        // Both copies are kept: Eigen points for the fits and distances, and float triples for
        // VertexAngle, which takes float arrays.
        floats.push_back({x, y, z});
    }
    switch (c.result) {
    case Result::Distance: {
        const Vector3d d = points[1] - points[0];
        return c.component < 3 ? d[c.component] : d.norm();
    }
    case Result::Angle: {
        if (c.component == 3)
            return VertexAngle(floats[0].data(), floats[1].data(), floats[2].data());
        // Component 0 passes 2 to VertexAngleOf, and component 2 passes 0.
        return VertexAngleOf(points[0], points[1], points[2], 2 - c.component);
    }
    case Result::Feature:
        // The fit is dereferenced without a check; the cases use nominal geometry that fits.
        return FeatureResults(*FitFeature(c.type, c.plane, points).fitted)[c.component];
    case Result::Relation:
    case Result::RelationAngle: {
        std::array<TFeature, 2> features;
        std::array<TRelationEnd, 2> ends;
        for (std::size_t e = 0; e < 2; ++e) {
            std::vector<Vector3d> used;
            for (int index : c.ends[e].points)
                used.push_back(points[std::size_t(index)]);
            // Each end is fitted only from the points its indices name. ends[e].feature points
            // into the local features array, which outlives the DistanceEnds call below.
            features[e].fit = *FitFeature(*c.ends[e].type, c.ends[e].plane, used).fitted;
            ends[e].point = features[e].fit.point;
            ends[e].feature = &features[e];
        }
        if (c.result == Result::RelationAngle) {
            QString problem;
            // FeatureAngles reports a failure through problem; here the result is dereferenced
            // directly.
            return (*FeatureAngles(features[0], features[1], problem))[std::size_t(c.component)];
        }
        // DistanceEnds gives the two points the distance runs between; component 3 is their
        // separation.
        const auto [a, b] = DistanceEnds(ends[0], ends[1]);
        return c.component < 3 ? (b - a)[c.component] : (b - a).norm();
    }
    }
    // Reached only for a value outside the enumerators.
    return 0;
}

// The analytic uncertainty of the same component, with the calibration flag true so the parameter
// covariance contributes as it does in monteCarlo.
double propagated(const Case& c) {
    const TPointBudget b = budget();
    switch (c.result) {
    case Result::Distance:
        return DistanceUncertainty(c.points[0], c.points[1], Parameters, b,
                                   true)[std::size_t(c.component)];
    case Result::Angle:
        return AngleUncertainty(c.points[0], c.points[1], c.points[2], Parameters, b,
                                true)[std::size_t(c.component)];
    case Result::Feature:
        // The propagated point, diameter, direction and length go into a TFitted so FeatureResults
        // orders them as for a real fit, and one component index picks the same quantity here and
        // in evaluate.
        return FeatureResults([&] {
            const auto u = *FeatureUncertainty(c.type, c.plane, c.points, Parameters, b, true);
            TFitted f;
            f.point = u.point;
            f.diameter = u.diameter;
            f.direction = u.direction;
            f.length = u.length;
            return f;
        }())[c.component];
    case Result::Relation:
        return (*RelationDistanceUncertainty(c.ends[0], c.ends[1], c.points, Parameters, b,
                                             true))[std::size_t(c.component)];
    case Result::RelationAngle:
        return (*RelationAngleUncertainty(c.ends[0], c.ends[1], c.points, Parameters, b,
                                          true))[std::size_t(c.component)];
    }
    return 0;
}

// The sample standard deviation of evaluate over many draws of perturbed parameters and readings.
double monteCarlo(const Case& c, int draws) {
    const TPointBudget b = budget();
    // A fixed seed makes every run draw the same numbers, so a pass or failure repeats.
    std::mt19937_64 generator(20260317);
    std::normal_distribution<double> normal;
    // With L the lower Cholesky factor of the parameter covariance, L·z for standard normal z has
    // exactly that covariance, correlation included.
    const Eigen::Matrix<double, 6, 6> l = b.calibration.llt().matrixL();
    // Every coordinate of every reading gets independent noise with the standard deviation from
    // the first diagonal entry of ReadingCovariance, so the same spread is assumed on each axis.
    const double reading = std::sqrt(b.ReadingCovariance()(0, 0));
    double sum = 0, sumSquares = 0;
    for (int draw = 0; draw < draws; ++draw) {
        Eigen::Matrix<double, 6, 1> z;
        for (int k = 0; k < 6; ++k)
            z[k] = normal(generator);
        const Eigen::Matrix<double, 6, 1> dp = l * z;
        std::array<double, 6> p{};
        for (int k = 0; k < 6; ++k)
            p[std::size_t(k)] = Parameters[std::size_t(k)] + dp[k];
        std::vector<Vector3d> raw = c.points;
        for (Vector3d& r : raw)
            r += reading * Vector3d(normal(generator), normal(generator), normal(generator));
        const double y = evaluate(c, raw, p);
        sum += y;
        sumSquares += y * y;
    }
    const double mean = sum / draws;
    // One-pass variance with an n − 1 divisor: (Σy² − n·mean²) / (n − 1).
    return std::sqrt((sumSquares - draws * mean * mean) / (draws - 1));
}

// The raw readings whose calibrated points are `stage`: a feature's form
// is then that of its nominal points, with no scatter of its own.
std::vector<Vector3d> readingsOf(const std::vector<Vector3d>& stage) {
    // The parameters are rounded to float as in evaluate, so calibrating these readings gives the
    // nominal points back up to float rounding.
    const CalibrationParameters p{float(Parameters[0]), float(Parameters[1]), float(Parameters[2]),
                                  float(Parameters[3]), float(Parameters[4]), float(Parameters[5])};
    std::vector<Vector3d> raw;
    for (const Vector3d& point : stage)
        raw.push_back(Synthetic::inverseCalibration(point, p));
    return raw;
}

// Points on a circle of the given radius about (20, 30) in the plane z = 5. A full circle spaces
// them 360/count apart so the last does not repeat the first: arc(360, 12) is 30° apart. A partial
// arc includes both ends: arc(30, 12) is 30/11 ≈ 2.73° apart.
std::vector<Vector3d> arc(double degrees, int count, double radius = 10) {
    std::vector<Vector3d> points;
    for (int i = 0; i < count; ++i) {
        const double a = (degrees == 360 ? degrees * i / count : degrees * i / (count - 1)) *
                         std::numbers::pi / 180;
        points.emplace_back(20 + radius * std::cos(a), 30 + radius * std::sin(a), 5);
    }
    return points;
}

} // namespace

// Registers Case so a QTest column can hold it.
Q_DECLARE_METATYPE(Case)

class TestUncertainty : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void agreesWithMonteCarlo_data() {
        QTest::addColumn<Case>("testCase");
        QTest::addColumn<int>("draws");
        const Vector3d o(-40, -30, -10);
        auto distance = [&](const char* name, const Vector3d& a, const Vector3d& b, int component) {
            // Distance and angle points are used as raw readings unchanged, with 100000 draws
            // each.
            QTest::newRow(name) << Case{Result::Distance,     {a, b}, component, TFeatureType::Line,
                                        TCirclePlane::Points, {}}
                                << 100000;
        };
        distance("short distance along X", o, o + Vector3d(1, 0, 0), 3);
        distance("long distance along X", o, o + Vector3d(100, 0, 0), 3);
        distance("3D diagonal", o, o + Vector3d(60, 50, 40), 3);
        distance("DeltaY of a diagonal", o, o + Vector3d(60, 50, 40), 1);
        auto angle = [&](const char* name, double degrees, int component) {
            const double a = degrees * std::numbers::pi / 180;
            // The vertex is at o, one arm runs 50 along X, and the other points toward the given
            // plan angle while rising 0.2 × 50 = 10 in Z, so the 3D angle differs from the plan
            // angle.
            QTest::newRow(name) << Case{Result::Angle,
                                        {o + Vector3d(50, 0, 0), o,
                                         o + 50 * Vector3d(std::cos(a), std::sin(a), 0.2)},
                                        component,
                                        TFeatureType::Line,
                                        TCirclePlane::Points,
                                        {}}
                                << 100000;
        };
        angle("angle near 90 degrees", 89, 3);
        angle("angle near 0 degrees", 2, 3);
        angle("plan angle X-Y", 60, 0);
        // Fits are slower: fewer draws, still well inside the 5 %.
        auto feature = [&](const char* name, TFeatureType type, TCirclePlane plane,
                           const std::vector<Vector3d>& points, int component) {
            // Feature points are given as the raw readings whose calibration yields the nominal
            // shape.
            Case c{Result::Feature, readingsOf(points), component, type, plane, {}};
            QTest::newRow(name) << c << 4000;
        };
        feature("circle 360, diameter", TFeatureType::Circle, TCirclePlane::XY, arc(360, 12), 3);
        feature("circle 90, centre X", TFeatureType::Circle, TCirclePlane::XY, arc(90, 12), 0);
        feature("circle 30, centre X", TFeatureType::Circle, TCirclePlane::XY, arc(30, 12), 0);
        feature("circle 30, diameter", TFeatureType::Circle, TCirclePlane::XY, arc(30, 12), 3);
        std::vector<Vector3d> plane;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                plane.emplace_back(10.0 * i, 8.0 * j, 0.01 * i);
        feature("plane, normal X", TFeatureType::Plane, TCirclePlane::Points, plane, 4);
        std::vector<Vector3d> cap;
        for (int ring = 1; ring <= 2; ++ring)
            for (int k = 0; k < 6; ++k) {
                // Two rings of six points at polar angles 0.35 and 0.7 rad on a sphere of radius 5
                // about the origin; the pole is then added, for 13 points.
                const double polar = ring * 0.35, azimuth = k * std::numbers::pi / 3;
                cap.push_back(5 * Vector3d(std::sin(polar) * std::cos(azimuth),
                                           std::sin(polar) * std::sin(azimuth), std::cos(polar)));
            }
        cap.emplace_back(0, 0, 5);
        // A circle's centre to a line: the foot of the perpendicular.
        std::vector<Vector3d> both = arc(360, 8);
        for (int i = 0; i < 6; ++i)
            both.emplace_back(-10 + 8.0 * i, 0.5 * i, 5);
        Case relation{Result::Relation,   readingsOf(both),     3,
                      TFeatureType::Line, TCirclePlane::Points, {}};
        TRelationInput circle{TFeatureType::Circle, TCirclePlane::XY, {0, 1, 2, 3, 4, 5, 6, 7}};
        TRelationInput line{TFeatureType::Line, TCirclePlane::Points, {8, 9, 10, 11, 12, 13}};
        relation.ends = {circle, line};
        QTest::newRow("distance circle to line") << relation << 4000;
        // Two lines 30° apart in X-Y, 20 mm long: the angle in space.
        std::vector<Vector3d> lines;
        for (int i = 0; i < 6; ++i)
            lines.emplace_back(4.0 * i, 0, 2);
        for (int i = 0; i < 6; ++i)
            lines.emplace_back(4.0 * i * std::cos(std::numbers::pi / 6),
                               10 + 4.0 * i * std::sin(std::numbers::pi / 6), 2);
        Case lineAngle{Result::RelationAngle, readingsOf(lines),    0,
                       TFeatureType::Line,    TCirclePlane::Points, {}};
        lineAngle.ends = {
            TRelationInput{TFeatureType::Line, TCirclePlane::Points, {0, 1, 2, 3, 4, 5}},
            TRelationInput{TFeatureType::Line, TCirclePlane::Points, {6, 7, 8, 9, 10, 11}}};
        QTest::newRow("angle line to line") << lineAngle << 4000;
        feature("sphere cap, diameter", TFeatureType::Sphere, TCirclePlane::Points, cap, 3);
    }
    void agreesWithMonteCarlo() {
        QFETCH(Case, testCase);
        QFETCH(int, draws);
        const double gum = propagated(testCase);
        const double mc = monteCarlo(testCase, draws);
        // The propagated value must lie within 5 % of the Monte Carlo one: 1.05 µm against 1.00 µm
        // just passes.
        QVERIFY2(std::abs(gum / mc - 1) <= 0.05,
                 qPrintable(QStringLiteral("propagated %1, Monte Carlo %2").arg(gum).arg(mc)));
    }

    // One calibration for every point: a short distance inherits almost none
    // of the scale's uncertainty, a long one all of it.
    void sharedCalibrationCancelsOnShortDistances() {
        TPointBudget scaleOnly;
        scaleOnly.repeatability = {0, 0, 0};
        scaleOnly.resolution = 0;
        // Only the first parameter is uncertain (1e-5) and there is no repeatability or
        // resolution, so every result comes from the scale alone.
        scaleOnly.SetCalibrationUncertainties({1e-5, 0, 0, 0, 0, 0});
        const Vector3d far(100, 0, 0);
        const double shortU =
            DistanceUncertainty(far, far + Vector3d(1, 0, 0), Parameters, scaleOnly, true)[3];
        const double longU =
            DistanceUncertainty(far, far + Vector3d(100, 0, 0), Parameters, scaleOnly, true)[3];
        // The length uncertainty is scale uncertainty × length: 1e-5 × 1 mm = 1e-5, and 1e-5 × 100
        // mm = 1e-3.
        QVERIFY2(std::abs(shortU - 1e-5) < 1e-7, qPrintable(QString::number(shortU)));
        QVERIFY2(std::abs(longU - 1e-3) < 1e-6, qPrintable(QString::number(longU)));
        // Each point's own position carries the full scale uncertainty.
        QVERIFY(PointUncertainty(far, Parameters, scaleOnly, true).x() > 9e-4);
        // Points as read: the calibration adds nothing.
        QCOMPARE(DistanceUncertainty(far, far * 2, Parameters, scaleOnly, false)[3], 0.0);
    }

    void weakGeometryInWords_data() {
        QTest::addColumn<int>("degrees");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("words");
        QTest::newRow("full circle") << 360 << 12 << QString();
        QTest::newRow("short arc") << 30 << 12 << "arc of 30°";
        QTest::newRow("four points") << 360 << 4 << "only 4 points";
    }
    void weakGeometryInWords() {
        QFETCH(int, degrees);
        QFETCH(int, count);
        QFETCH(QString, words);
        const auto u =
            FeatureUncertainty(TFeatureType::Circle, TCirclePlane::XY,
                               readingsOf(arc(degrees, count)), Parameters, budget(), true);
        QVERIFY(u);
        // Any string contains an empty words, so for the full circle this check always passes and
        // the next one does the work.
        QCOMPARE(u->weak.join(u'\n').contains(words), true);
        // A 12-point full circle gives no weak texts; a 30° arc and a 4-point circle each give
        // one.
        QCOMPARE(u->weak.isEmpty(), words.isEmpty());
    }

    // A row's uncertainty found from its texts: the points it names by
    // number (calibrated readings taken back to raw), features by reference.
    void rowsOfTheTables() {
        const CalibrationParameters p{float(Parameters[0]), float(Parameters[1]),
                                      float(Parameters[2]), float(Parameters[3]),
                                      float(Parameters[4]), float(Parameters[5])};
        // Points 1-12 a 30° arc, 13-18 a line, as the calibrated table holds them.
        std::vector<Vector3d> stage = arc(30, 12);
        for (int i = 0; i < 6; ++i)
            stage.emplace_back(-10 + 8.0 * i, 0, 5);
        TTextTable data(4), distances(6), angles(7);
        std::vector<Vector3d> raw;
        for (std::size_t i = 0; i < stage.size(); ++i) {
            const int row = int(i) + 1;
            data.SetCell(DataCol::Pt, row, QString::number(row));
            for (int axis = 0; axis < 3; ++axis)
                data.SetCell(DataCol::X + axis, row, NumberText::formatFixed3(stage[i][axis]));
            // Each raw reading is taken back from the point read out of the table, not from stage,
            // so it matches the three-decimal values the cells hold.
            raw.push_back(Synthetic::inverseCalibration(*RowPoint(data, row), p));
        }
        auto setRow = [](TTextTable& table, int row, const QStringList& cells) {
            for (int col = 0; col < cells.size(); ++col)
                table.SetCell(col, row, cells[col]);
        };
        // Points 1 and 18 are raw[0] and raw[17] in the zero-based list.
        setRow(distances, 1, {"1", "18", "1", "1", "1", "1"});
        setRow(distances, 2, {"1", "77", "1", "1", "1", "1"}); // no point 77
        // C1 and L2 name the fitted circle and line by reference instead of by point numbers.
        setRow(distances, 3, {"C1", "L2", "1", "1", "1", "1"});
        // Points 13, 1 and 18 become raw[12], raw[0] and raw[17]. The last cell holds ***.***,
        // which the checks below treat as undetermined.
        setRow(angles, 1, {"13", "1", "18", "1", "1", "1", "***.***"});
        TFeatureList features;
        TFitted circle =
            *FitFeature(TFeatureType::Circle, TCirclePlane::XY, {stage.begin(), stage.begin() + 12})
                 .fitted;
        // The features are fitted from the unrounded stage points and labelled with the point
        // ranges they came from.
        AddFeature(features, circle, QStringLiteral("1-12"));
        AddFeature(
            features,
            *FitFeature(TFeatureType::Line, TCirclePlane::Points, {stage.begin() + 12, stage.end()})
                 .fitted,
            QStringLiteral("13-18"));
        // The context carries the data table, the features, the parameters, the budget, and true
        // to count the calibration.
        TResultContext context{&data, &features, Parameters, budget(), true};

        // Row 5 of the coordinate table is point 5, so raw[4]. Every comparison below allows a
        // ratio off by 0.1 %.
        const auto point = RowUncertainty(TableKind::Coordinates, data, 5, context);
        QVERIFY(point);
        const Vector3d expected = PointUncertainty(raw[4], Parameters, budget(), true);
        for (int axis = 0; axis < 3; ++axis)
            QVERIFY(std::abs(point->standard[std::size_t(axis)] / expected[axis] - 1) < 1e-3);

        const auto distance = RowUncertainty(TableKind::Distances, distances, 1, context);
        QVERIFY(distance);
        const auto direct = DistanceUncertainty(raw[0], raw[17], Parameters, budget(), true);
        QVERIFY(std::abs(distance->standard[3] / direct[3] - 1) < 1e-3);
        QCOMPARE(CellToolTip(TableKind::Distances, distances, 1, DistanceCol::DeltaR, context),
                 QStringLiteral("U (k=2) = %1 µm").arg(TwoDigits(2000 * direct[3])));
        QCOMPARE(CellToolTip(TableKind::Distances, distances, 1, DistanceCol::Pt2, context),
                 QString());
        QVERIFY(!RowUncertainty(TableKind::Distances, distances, 2, context));
        // Row 4 was never filled.
        QVERIFY(!RowUncertainty(TableKind::Distances, distances, 4, context)); // empty row

        // Feature to feature: the points named once each, the arc said in words.
        const auto relation = RowUncertainty(TableKind::Distances, distances, 3, context);
        QVERIFY(relation);
        std::vector<int> arcPoints(12), linePoints(6);
        std::iota(arcPoints.begin(), arcPoints.end(), 0);
        // Indices 0 to 11 and 12 to 17 are the zero-based forms of the labels 1-12 and 13-18.
        std::iota(linePoints.begin(), linePoints.end(), 12);
        const auto expectedRelation =
            RelationDistanceUncertainty({TFeatureType::Circle, TCirclePlane::XY, arcPoints},
                                        {TFeatureType::Line, TCirclePlane::Points, linePoints}, raw,
                                        Parameters, budget(), true);
        QVERIFY(std::abs(relation->standard[3] / (*expectedRelation)[3] - 1) < 1e-3);
        const QString tip =
            CellToolTip(TableKind::Distances, distances, 3, DistanceCol::DeltaX, context);
        QVERIFY2(tip.contains(QStringLiteral("\nWeak: C1: the points cover an arc of 30°")),
                 qPrintable(tip));
        // Without the features, the feature references cannot be resolved and the row gets no
        // uncertainty.
        context.features = nullptr; // the features not at hand: no uncertainty, no guess
        QVERIFY(!RowUncertainty(TableKind::Distances, distances, 3, context));
        context.features = &features;

        // Angles: the table's order begins with 3D; an undetermined cell has none.
        const auto angle = RowUncertainty(TableKind::Angles, angles, 1, context);
        QVERIFY(angle);
        const auto directAngle =
            AngleUncertainty(raw[12], raw[0], raw[17], Parameters, budget(), true);
        // The table puts 3D first, while AngleUncertainty puts it at index 3: table 0 pairs with
        // direct 3, and table 1 with direct 0.
        QVERIFY(std::abs(angle->standard[0] / directAngle[3] - 1) < 1e-3);
        QVERIFY(std::abs(angle->standard[1] / directAngle[0] - 1) < 1e-3);
        QVERIFY(std::isnan(angle->standard[3]));
        QCOMPARE(CellToolTip(TableKind::Angles, angles, 1, AngleCol::ThetaYZ, context), QString());
        // The 3D cell's tip ends in the double-prime sign.
        QVERIFY(CellToolTip(TableKind::Angles, angles, 1, AngleCol::Theta3D, context)
                    .endsWith(QStringLiteral("″")));
    }

    void expandedInTwoDigits_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("below one") << 0.1234 << "0.12";
        QTest::newRow("units") << 1.44 << "1.4";
        QTest::newRow("tens") << 14.4 << "14";
        // Two significant digits are kept below 100 (0.1234 → 0.12, 1.44 → 1.4, 14.4 → 14), but
        // 144 is printed whole and not as 1.4e2. Zero prints as 0, and NaN as empty text.
        QTest::newRow("hundreds, no exponent") << 144.0 << "144";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("not a number") << std::nan("") << "";
    }
    void expandedInTwoDigits() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(TwoDigits(value), text);
    }

    // Settings on one feature give the repeatability; too few, or points of
    // different features, are refused with the reason.
    void settingRepeatability() {
        std::vector<Vector3d> settings;
        for (int i = 0; i < 12; ++i) // ±2 µm in X, ±1 µm in Y, none in Z
            settings.emplace_back(10 + (i % 2 ? 0.002 : -0.002), 20 + (i % 2 ? -0.001 : 0.001), 5);
        QString problem;
        const auto sd = SettingRepeatability(settings, problem);
        QVERIFY(sd);
        // About a mean of (10, 20), each X is off by 0.002, so the n − 1 standard deviation is
        // √(12 × 0.002² / 11) = 0.002 × √(12/11); Y works the same way with 0.001.
        QVERIFY(std::abs((*sd)[0] - 0.002 * std::sqrt(12.0 / 11)) < 1e-9);
        QVERIFY(std::abs((*sd)[1] - 0.001 * std::sqrt(12.0 / 11)) < 1e-9);
        QCOMPARE((*sd)[2], 0.0);
        const std::vector<Vector3d> nine(settings.begin(), settings.begin() + 9);
        // Nine settings are refused because at least ten are required.
        QVERIFY(!SettingRepeatability(nine, problem));
        QVERIFY2(problem.contains(QStringLiteral("at least 10 times")), qPrintable(problem));
        // Moving one setting 0.5 mm makes the set read as points of more than one feature.
        settings.back().x() += 0.5;
        QVERIFY(!SettingRepeatability(settings, problem));
        QVERIFY2(problem.contains(QStringLiteral("not settings on one feature")),
                 qPrintable(problem));
    }

    void budgetInTheSetupFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("setup.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // An unrelated section written with CRLF line ends. A file with no [Uncertainty] section
        // must read as the default budget.
        file.write("[Scale Factors]\r\nAlpha X=1.0004\r\n");
        file.close();
        QCOMPARE(ReadBudget(path), TPointBudget{}); // the defaults
        TPointBudget b = budget();
        b.repeatability = {0.0012, 0.0008, 0.002};
        b.certificateA = 0.0003;
        b.certificateB = 2e-6;
        b.temperatureDeviation = -1.5;
        b.temperatureUncertainty = 0.3;
        b.expansion = 11.5e-6;
        b.expansionUncertainty = 1e-6;
        WriteBudget(path, b);
        // Every field written must read back equal.
        QCOMPARE(ReadBudget(path), b);
        QFile back(path);
        QVERIFY(back.open(QIODevice::ReadOnly));
        const QByteArray content = back.readAll();
        // Writing the budget keeps the existing section and its line ends at the start of the file
        // and adds its own section.
        QVERIFY(content.startsWith("[Scale Factors]\r\nAlpha X=1.0004\r\n")); // kept
        QVERIFY(content.contains("[Uncertainty]"));
    }
};

// QTEST_GUILESS_MAIN builds a main that runs every slot without a GUI application.
QTEST_GUILESS_MAIN(TestUncertainty)
#include "tst_Uncertainty.moc"
