// Fitting features to 999 points, a full coordinate table: each type should
// take well under 10 ms.

#include "microstage/features/FeatureFit.h"

#include <QTest>
#include <cmath>
#include <numbers>
#include <random>

Q_DECLARE_METATYPE(TFeatureType)
Q_DECLARE_METATYPE(TCirclePlane)

namespace {

constexpr int Count = 999;

std::vector<Eigen::Vector3d> Points(TFeatureType type) {
    std::mt19937 random(42);
    std::normal_distribution<double> noise(0.0, 0.001);
    std::vector<Eigen::Vector3d> points;
    for (int i = 0; i < Count; ++i) {
        const double t = 2 * std::numbers::pi * i / Count;
        const double s = 0.3 + 2.5 * i / Count;
        Eigen::Vector3d p;
        switch (type) {
        case TFeatureType::Line:
            p = {10 + 40.0 * i / Count, 5 - 20.0 * i / Count, 1};
            break;
        case TFeatureType::Circle:
            // A bore in a face tilted by 0.3 rad about X.
            p = {12 + 8 * std::cos(t), -4 + 8 * std::sin(t) * std::cos(0.3),
                 8 * std::sin(t) * std::sin(0.3)};
            break;
        case TFeatureType::Plane:
            p = {20 * std::cos(37 * t), 20 * std::sin(53 * t), 0};
            p.z() = 0.1 * p.x() - 0.2 * p.y() + 3;
            break;
        case TFeatureType::Sphere:
            p = {5 + 12 * std::sin(s) * std::cos(31 * t), 7 + 12 * std::sin(s) * std::sin(31 * t),
                 -2 + 12 * std::cos(s)};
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
};

void BenchFeatures::fit999_data() {
    QTest::addColumn<TFeatureType>("type");
    QTest::addColumn<TCirclePlane>("plane");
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
    QBENCHMARK {
        outcome = FitFeature(type, plane, points);
    }
    QVERIFY2(outcome.fitted, qPrintable(outcome.problem));
    QVERIFY(outcome.fitted->rms < 0.002);
}

QTEST_GUILESS_MAIN(BenchFeatures)
#include "bench_features.moc"
