// Capability, control charts and run rules against numbers worked out
// independently (numpy and scipy, with the published table constants) for a
// fixed data set: 40 diameters of a 12.5 mm bore, tolerance 12.48 to 12.53.

#include "microstage/results/Statistics.h"

#include <QtTest>

#include <cmath>

using namespace Results;

namespace {

// Checks the capability figures, the control chart constants, the control limits and the eight run
// rules against fixed expected numbers. Capability is tested on the forty bores below, on edge
// inputs, and on samples that carry their own tolerance and verdicts. The chart tests split the
// same bores into subgroups, and each run rule gets one small pattern of its own. Each expected
// value is compared with VERIFY_NEAR at a tolerance that fits how it was obtained: tight for exact
// formulas, looser where the reference uses three-decimal table constants.
const QList<double> Bores{12.5115, 12.5087, 12.5098, 12.4975, 12.5092, 12.5030, 12.5029, 12.5107,
                          12.5014, 12.4963, 12.5012, 12.4968, 12.4930, 12.5031, 12.5064, 12.4910,
                          12.5041, 12.5055, 12.5050, 12.4964, 12.5021, 12.5029, 12.5066, 12.4963,
                          12.5063, 12.5100, 12.4903, 12.5053, 12.4948, 12.5030, 12.4999, 12.5116,
                          12.5043, 12.5088, 12.4977, 12.5068, 12.5125, 12.4998, 12.5080, 12.5069};

// Checks the absolute difference. On failure it prints the expression and both values to 15
// significant digits, so a near miss shows how far off it is. Each argument is evaluated more than
// once.
#define VERIFY_NEAR(actual, expected, tolerance)                                                   \
    QVERIFY2(std::abs((actual) - (expected)) <= (tolerance),                                       \
             qPrintable(QStringLiteral("%1 = %2, expected %3")                                     \
                            .arg(#actual)                                                          \
                            .arg(actual, 0, 'g', 15)                                               \
                            .arg(expected, 0, 'g', 15)))

} // namespace

class TestStatistics : public QObject {
    Q_OBJECT

private slots:
    void capabilityOfKnownDataSet() {
        const TCapability c = Capability(Bores, 12.48, 12.53);
        QCOMPARE(c.n, 40);
        VERIFY_NEAR(c.mean, 12.503185, 1e-12);
        VERIFY_NEAR(c.s, 0.0058437584498773, 1e-14);
        // Cp = (12.53 − 12.48) / (6 s) = 0.05 / 0.0350626 ≈ 1.42602.
        VERIFY_NEAR(c.cp, 1.42602289345278, 1e-10);
        // Cpk uses the nearer limit: mean − 12.48 = 0.023185, which is smaller than 12.53 − mean =
        // 0.026815, so 0.023185 / (3 s) = 0.023185 / 0.0175313 ≈ 1.32249.
        VERIFY_NEAR(c.cpk, 1.32249363138812, 1e-10);
        // Chi-square interval of Cp, Bissell's of Cpk, 95 %.
        VERIFY_NEAR(c.cpInterval.low, 1.1105790328224, 1e-9);
        VERIFY_NEAR(c.cpInterval.high, 1.74083343878327, 1e-9);
        VERIFY_NEAR(c.cpkInterval.low, 1.01135455672129, 1e-9);
        VERIFY_NEAR(c.cpkInterval.high, 1.63363270605496, 1e-9);
        // The bores run from 12.4903 to 12.5125, all inside the tolerance.
        QCOMPARE(c.outOfTolerance, 0);
    }

    void capabilityEdges_data() {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<int>("outOfTolerance");
        QTest::addColumn<bool>("hasCp");
        // An empty list, a single value and a constant list all leave no usable standard
        // deviation, so Cp must come out NaN; the lone 12.6 still counts as out of tolerance.
        QTest::newRow("none") << QList<double>{} << 0 << false;
        QTest::newRow("one value") << QList<double>{12.6} << 1 << false;
        QTest::newRow("no spread") << QList<double>{12.5, 12.5, 12.5} << 0 << false;
        // Limits are inclusive: 12.48 and 12.53 pass, while 12.4799 and 12.5301 fail, which gives
        // 2.
        QTest::newRow("on the limits count as inside")
            << QList<double>{12.48, 12.53, 12.4799, 12.5301} << 2 << true;
    }

    void capabilityEdges() {
        QFETCH(QList<double>, values);
        QFETCH(int, outOfTolerance);
        QFETCH(bool, hasCp);
        const TCapability c = Capability(values, 12.48, 12.53);
        QCOMPARE(c.outOfTolerance, outOfTolerance);
        // NaN marks a missing figure; Cp, the low end of its interval and the high end of the Cpk
        // interval must all agree on whether there is one.
        QCOMPARE(!std::isnan(c.cp), hasCp);
        QCOMPARE(!std::isnan(c.cpInterval.low), hasCp);
        QCOMPARE(!std::isnan(c.cpkInterval.high), hasCp);
    }

    void capabilityOfSamplesCountsUndecided() {
        QList<TSample> samples;
        for (int i = 0; i < 6; ++i) {
            TSample s;
            // Nominal 12.5 with deviations −0.02 and +0.03 gives the limits 12.48 and 12.53
            // checked below. The values run 12.50 to 12.55 in steps of 0.01, and odd i are
            // Undecided, so i = 1, 3 and 5 give the 3.
            s.result = {"Bore",       "diameter",
                        12.5,         -0.02,
                        0.03,         12.5 + 0.01 * i,
                        0.002,        i % 2 ? Verdict::Undecided : Verdict::Conforms,
                        "ISO 14253-1"};
            samples.append(s);
        }
        const TCapability c = Capability(samples);
        QCOMPARE(c.undecided, 3);
        QCOMPARE(c.outOfTolerance, 2); // 12.54, 12.55
        QCOMPARE(c.lowerLimit, 12.48);
        QCOMPARE(c.upperLimit, 12.53);
    }

    // The constants against the published table (three decimals) and c4
    // against its closed form evaluated by scipy.
    void chartConstants_data() {
        QTest::addColumn<int>("m");
        QTest::addColumn<QList<double>>("published"); // A2 D3 D4 A3 B3 B4
        QTest::addColumn<double>("c4");
        // For m = 2, c4 is sqrt(2/π) ≈ 0.79788; D3 and B3 are zero for small subgroups, so their
        // lower spread limit is zero.
        QTest::newRow("2") << 2 << QList<double>{1.880, 0, 3.267, 2.659, 0, 3.267} << 0.7978845608;
        QTest::newRow("5") << 5 << QList<double>{0.577, 0, 2.114, 1.427, 0, 2.089} << 0.9399856030;
        QTest::newRow("10") << 10 << QList<double>{0.308, 0.223, 1.777, 0.975, 0.284, 1.716}
                            << 0.9726592741;
        QTest::newRow("25") << 25 << QList<double>{0.153, 0.459, 1.541, 0.606, 0.565, 1.435}
                            << 0.9896403756;
    }

    void chartConstants() {
        QFETCH(int, m);
        QFETCH(QList<double>, published);
        QFETCH(double, c4);
        const TChartConstants k = ChartConstants(m);
        VERIFY_NEAR(k.c4, c4, 1e-9);
        const double mine[] = {k.A2, k.D3, k.D4, k.A3, k.B3, k.B4};
        for (int i = 0; i < 6; ++i)
            VERIFY_NEAR(mine[i], published[i], 0.0015);
        // Sizes outside the table, here 1 and 26, give constants with m = 0 instead of
        // extrapolated ones.
        QCOMPARE(ChartConstants(1).m, 0);
        QCOMPARE(ChartConstants(26).m, 0);
    }

    void controlLimitsOfKnownDataSet_data() {
        QTest::addColumn<ChartKind>("kind");
        QTest::addColumn<double>("centre");
        QTest::addColumn<double>("ucl");
        QTest::addColumn<double>("lcl");
        QTest::addColumn<double>("spreadCentre");
        QTest::addColumn<double>("spreadUcl");
        // R-bar is 0.0141125. A2 × R-bar = 0.577 × 0.0141125 = 0.0081429, so the limits are
        // 12.503185 ± that, giving 12.5113279 and 12.4950421; D4 × R-bar = 2.114 × 0.0141125 =
        // 0.0298338.
        QTest::newRow("X-bar R") << ChartKind::XbarR << 12.503185 << 12.5113279125 << 12.4950420875
                                 << 0.0141124999999998 << 0.0298338249999995;
        // s-bar is 0.0056276. A3 × s-bar = 1.427 × 0.0056276 = 0.0080306, which gives 12.5112156;
        // B4 × s-bar = 2.089 × 0.0056276 = 0.0117560.
        QTest::newRow("X-bar s") << ChartKind::XbarS << 12.503185 << 12.5112155746677
                                 << 12.4951544253323 << 0.00562759261929803 << 0.0117560409817136;
    }

    void controlLimitsOfKnownDataSet() {
        QFETCH(ChartKind, kind);
        QFETCH(double, centre);
        QFETCH(double, ucl);
        QFETCH(double, lcl);
        QFETCH(double, spreadCentre);
        QFETCH(double, spreadUcl);
        // Two values more than five subgroups hold: the incomplete one is left out.
        const TControlChart chart = ControlChart(Bores + QList<double>{12.6, 12.6}, 5, kind);
        // 42 values in fives make 8 full subgroups, and the two 12.6 values are dropped, which is
        // why the centre equals the mean of the 40 bores.
        QCOMPARE(chart.means.size(), 8);
        VERIFY_NEAR(chart.meanLimits.centre, centre, 1e-12);
        VERIFY_NEAR(chart.spreadLimits.centre, spreadCentre, 1e-12);
        // The rest from the published constants, rounded to three decimals.
        VERIFY_NEAR(chart.meanLimits.upper, ucl, 1e-5);
        VERIFY_NEAR(chart.meanLimits.lower, lcl, 1e-5);
        VERIFY_NEAR(chart.spreadLimits.upper, spreadUcl, 1e-5);
        // D3 and B3 are zero at m = 5, so the lower spread limit is exactly zero.
        QCOMPARE(chart.spreadLimits.lower, 0.0);
        // One entry per subgroup, whether or not it holds any marks.
        QCOMPARE(chart.meanViolations.size(), 8);
        QCOMPARE(chart.spreadOutside, QList<bool>(8, false));
    }

    void tooFewSubgroupsGiveNoLimits() {
        // Nine values fill one subgroup of five and the other four are dropped; a single subgroup
        // yields NaN limits.
        const TControlChart chart = ControlChart(Bores.mid(0, 9), 5, ChartKind::XbarR);
        QCOMPARE(chart.means.size(), 1);
        QVERIFY(std::isnan(chart.meanLimits.upper));
    }

    // Each rule on a pattern of its own (centre 0, σ 1), and where it is marked.
    void runRules_data() {
        QTest::addColumn<QList<double>>("points");
        QTest::addColumn<int>("at");
        QTest::addColumn<QList<int>>("rules");
        QTest::newRow("1 beyond 3 sigma") << QList<double>{0, 0.2, -3.2} << 2 << QList<int>{1};
        // The ninth 0.5, at index 8, completes the run.
        QTest::newRow("2 nine on one side") << QList<double>(9, 0.5) << 8 << QList<int>{2};
        QTest::newRow("3 six rising")
            << QList<double>{0, 0.1, 0.2, 0.3, 0.4, 0.5} << 5 << QList<int>{3};
        QList<double> alternating;
        for (int i = 0; i < 7; ++i)
            alternating << 0.1 << -0.1;
        QTest::newRow("4 fourteen alternating") << alternating << 13 << QList<int>{4};
        // At index 3 the last three points are 2.5, 0 and 2.5: two of three beyond 2σ on the same
        // side.
        QTest::newRow("5 two of three beyond 2 sigma")
            << QList<double>{0, 2.5, 0, 2.5} << 3 << QList<int>{5};
        // At index 4, four of the five points lie below −1σ.
        QTest::newRow("6 four of five beyond 1 sigma")
            << QList<double>{-1.5, -1.5, 0, -1.5, -1.5} << 4 << QList<int>{6};
        QTest::newRow("7 fifteen within 1 sigma")
            << QList<double>{0.2, -0.2, -0.3, 0.1, 0.2, -0.1, -0.2, 0.3,
                             0.1, -0.3, -0.1, 0.2, 0.3, -0.2, -0.1}
            << 14 << QList<int>{7};
        QTest::newRow("8 eight beyond 1 sigma")
            << QList<double>{1.5, -1.5, 1.5, -1.5, 1.5, -1.5, 1.5, -1.5} << 7 << QList<int>{8};
    }

    void runRules() {
        QFETCH(QList<double>, points);
        QFETCH(int, at);
        QFETCH(QList<int>, rules);
        // Centre 0 with limits ±3 makes σ equal to 1. The result holds one list of rule numbers
        // per point.
        const QList<QList<int>> marks = RunRuleViolations(points, {0, -3, 3});
        QCOMPARE(marks.size(), points.size());
        for (int i = 0; i < marks.size(); ++i)
            QCOMPARE(marks[i], i == at ? rules : QList<int>{});
        for (int rule : rules)
            QVERIFY(!RunRuleText(rule).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStatistics)
#include "tst_Statistics.moc"
