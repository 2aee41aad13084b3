// The uncertainty of every result of a full project: 999 points, 999
// distances, 999 angles and 50 features, each U found from the tables as the
// tool tips, the report and the export find it. Target: under 100 ms.

#include "GlobalProcedures/NumberText.h"
#include "microstage/features/FeatureTable.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/measure/TableRules.h"
#include "microstage/uncertainty/Propagation.h"
#include "microstage/uncertainty/ResultUncertainty.h"

#include <QTest>
#include <cmath>
#include <numbers>

namespace {

// Each of the three tables gets this many rows, and the points are shared out among the features.
constexpr int Points = 999;
constexpr int Features = 50;
// Integer division gives 19, so 19 × 50 = 950 points fill the groups evenly; the 49 left over go
// to the last group.
constexpr int PerFeature = Points / Features; // 19

// Point i of feature g's group: a circle, a line or a plane in turn.
Eigen::Vector3d pointOf(int i) {
    // The clamp puts points 950 to 998 into group 49, so that group has 68 points; for i = 998, k
    // = 998 − 931 = 67.
    const int g = std::min(i / PerFeature, Features - 1);
    const int k = i - g * PerFeature;
    // One turn for k from 0 to 18; the longer last group runs past one turn.
    const double t = 2 * std::numbers::pi * k / PerFeature;
    // Origins lie on a 10 × 5 grid 20 apart and rise 0.5 per group, so no two groups overlap.
    const Eigen::Vector3d origin(20.0 * (g % 10), 20.0 * (g / 10), 0.5 * g);
    // The shape follows g % 3 in the same order as `types`, so each group is fitted as the shape
    // it was drawn as.
    switch (g % 3) {
    case 0:
        return origin + Eigen::Vector3d(6 * std::cos(t), 6 * std::sin(t), 0);
    case 1:
        return origin + Eigen::Vector3d(0.8 * k, 0.3 * k, 0.01 * k);
    default:
        // Different frequencies in x and y spread the points over an area, keeping the plane group
        // off a single line.
        return origin +
               Eigen::Vector3d(5 * std::cos(3 * t), 5 * std::sin(5 * t), 0.02 * std::cos(3 * t));
    }
}

} // namespace

class BenchUncertainty : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyResultOfAFullProject() {
        TTextTable data(4), distances(6), angles(7);
        for (int i = 0; i < Points; ++i) {
            const Eigen::Vector3d p = pointOf(i);
            data.SetCell(DataCol::Pt, i + 1, QString::number(i + 1));
            for (int axis = 0; axis < 3; ++axis)
                data.SetCell(DataCol::X + axis, i + 1, NumberText::formatFixed3(p[axis]));
        }
        for (int row = 1; row <= Points; ++row) {
            // b and c wrap around: row 998 gives b = 999 and c = 1, and row 999 gives b = 1 and c
            // = 2, so every row names existing points.
            const int a = row, b = row % Points + 1, c = (row + 1) % Points + 1;
            const QStringList d{
                QString::number(a), QString::number(c), "1.000", "1.000", "1.000", "1.000"};
            const QStringList t{QString::number(a),
                                QString::number(b),
                                QString::number(c),
                                "90.000",
                                "90.000",
                                "90.000",
                                "90.000"};
            for (int col = 0; col < d.size(); ++col)
                distances.SetCell(col, row, d[col]);
            for (int col = 0; col < t.size(); ++col)
                angles.SetCell(col, row, t[col]);
        }
        // Grouped exactly as in pointOf, clamp included.
        std::vector<std::vector<Eigen::Vector3d>> groups(Features);
        for (int i = 0; i < Points; ++i)
            groups[std::size_t(std::min(i / PerFeature, Features - 1))].push_back(pointOf(i));
        const TFeatureType types[] = {TFeatureType::Circle, TFeatureType::Line,
                                      TFeatureType::Plane};
        Uncertainty::TResultContext context;
        context.coordinates = &data;
        context.parameters = {1.0005, 0.9993, 1.0008, 0.02, -0.015, 0.03};
        context.budget.SetCalibrationUncertainties({4e-6, 4e-6, 8e-6, 6e-4, 6e-4, 3e-4});
        context.calibrated = true;
        std::size_t results = 0;
        // results is reset inside the block because Qt Test may run it several times.
        QBENCHMARK {
            results = 0;
            for (const auto& [kind, table] : {std::pair{TableKind::Coordinates, &data},
                                              std::pair{TableKind::Distances, &distances},
                                              std::pair{TableKind::Angles, &angles}})
                for (const auto& u : Uncertainty::TableUncertainty(kind, *table, context))
                    results += u ? 1 : 0;
            for (int g = 0; g < Features; ++g)
                results += Uncertainty::FeatureUncertainty(types[g % 3], TCirclePlane::Points,
                                                           groups[std::size_t(g)],
                                                           context.parameters, context.budget, true)
                               ? 1
                               : 0;
        }
        // 3 × 999 + 50 = 3047: every table row and every feature must yield a U.
        QCOMPARE(results, std::size_t(3 * Points + Features));
    }
};

QTEST_GUILESS_MAIN(BenchUncertainty)
#include "bench_uncertainty.moc"
