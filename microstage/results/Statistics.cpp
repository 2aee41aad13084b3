/*
 * Computes capability indices with their confidence intervals, the constants for Shewhart charts,
 * control charts and run-rule marks for one characteristic's values. Capability works on raw
 * values, or on stored samples that it reduces to values plus the limits of the latest sample.
 * ControlChart cuts the values into subgroups, takes the constants for their size from
 * ChartConstants, and derives limits from the average subgroup mean and spread; it then passes the
 * means to RunRuleViolations. Results come back as plain structs whose fields stay NaN, zero or
 * empty where the data is too short.
 */
#include "microstage/results/Statistics.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>

#include <algorithm>
#include <cmath>

namespace Results {

namespace {

// Averages values[from, from + count); the callers keep count above zero, since zero would divide
// 0/0 into NaN.
double Mean(const QList<double>& values, qsizetype from, qsizetype count) {
    double sum = 0;
    for (qsizetype i = from; i < from + count; ++i)
        sum += values.at(i);
    return sum / double(count);
}

// Two passes: the mean first, then the squares about it, which keeps the
// precision for values with a large common offset (a 25 mm bore to a micron).
double StandardDeviation(const QList<double>& values, qsizetype from, qsizetype count) {
    if (count < 2)
        return NotANumber;
    const double mean = Mean(values, from, count);
    double squares = 0;
    for (qsizetype i = from; i < from + count; ++i)
        squares += (values.at(i) - mean) * (values.at(i) - mean);
    // The n − 1 denominator gives the sample standard deviation: for 1, 2, 3 the mean is 2, the
    // squares sum to 2 and s = √(2/2) = 1.
    return std::sqrt(squares / double(count - 1));
}

// d2 and d3 (mean and standard deviation of the range of m standard normal
// values), m = 2 … 25, from the standard table; d2 to four decimals (checked
// against a numerical integration), d3 to four decimals where the table has them.
constexpr double D2Table[] = {1.1284, 1.6926, 2.0588, 2.3259, 2.5344, 2.7044, 2.8472, 2.9700,
                              3.0775, 3.1729, 3.2585, 3.3360, 3.4068, 3.4718, 3.5320, 3.5879,
                              3.6401, 3.6890, 3.7350, 3.7783, 3.8194, 3.8583, 3.8953, 3.9306};
// Both tables start at m = 2, so ChartConstants reads index m − 2; their 24 entries reach m = 25,
// which is MaxSubgroupSize.
constexpr double D3Table[] = {0.8525, 0.8884, 0.8798, 0.8641, 0.8480, 0.8332, 0.8198, 0.8078,
                              0.7971, 0.787,  0.778,  0.770,  0.763,  0.756,  0.750,  0.744,
                              0.739,  0.734,  0.729,  0.724,  0.720,  0.716,  0.712,  0.708};

} // namespace

TCapability Capability(const QList<double>& values, double lowerLimit, double upperLimit,
                       double confidence) {
    TCapability c;
    c.n = int(values.size());
    c.lowerLimit = lowerLimit;
    c.upperLimit = upperLimit;
    // Counted before any early return, so a single value still reports it; NaN limits (from an
    // empty sample list) compare false and count nothing.
    for (double v : values)
        if (v < lowerLimit || v > upperLimit)
            ++c.outOfTolerance;
    if (c.n == 0)
        return c;
    c.mean = Mean(values, 0, c.n);
    c.s = StandardDeviation(values, 0, c.n);
    // Leaves cp, cpk and both intervals NaN for a single value or zero spread; !(s > 0) also
    // catches a NaN s, and the limit test fails when either limit is NaN.
    if (c.n < 2 || !(c.s > 0) || !(upperLimit > lowerLimit))
        return c;
    // Confidence 0.95 gives α = 0.05, so the quantiles below are taken at 0.025 and 0.975.
    const double alpha = 1 - confidence;
    const double nu = c.n - 1;
    // A limit left open (infinite) makes the characteristic one-sided: Cpk
    // from the other limit alone, and no Cp.
    c.cpk = std::min(upperLimit - c.mean, c.mean - lowerLimit) / (3 * c.s);
    if (std::isfinite(upperLimit) && std::isfinite(lowerLimit)) {
        c.cp = (upperLimit - lowerLimit) / (6 * c.s);
        const boost::math::chi_squared chi(nu);
        // With n = 30 (ν = 29) the chi-square quantiles are about 16.05 and 45.72, so the factors
        // are about 0.74 and 1.26, and Cp = 1.33 gives roughly [0.99, 1.67].
        c.cpInterval = {c.cp * std::sqrt(boost::math::quantile(chi, alpha / 2) / nu),
                        c.cp * std::sqrt(boost::math::quantile(chi, 1 - alpha / 2) / nu)};
    }
    const double z = boost::math::quantile(boost::math::normal(), 1 - alpha / 2);
    // With z ≈ 1.96, n = 30 and Cpk = 1: √(1/270 + 1/58) ≈ 0.145, so the half-width is about 0.28
    // and the interval is about [0.72, 1.28].
    const double half = z * std::sqrt(1 / (9.0 * c.n) + c.cpk * c.cpk / (2 * nu));
    c.cpkInterval = {c.cpk - half, c.cpk + half};
    return c;
}

TCapability Capability(const QList<TSample>& samples, double confidence) {
    QList<double> values;
    values.reserve(samples.size());
    int undecided = 0;
    for (const TSample& sample : samples) {
        values.append(sample.result.value);
        if (sample.result.verdict == Verdict::Undecided)
            ++undecided;
    }
    // Only the last sample's tolerance is used, so earlier parts measured under another tolerance
    // are judged against the latest one; an empty list passes NaN limits, and Capability returns
    // with n = 0.
    const TCharacteristicResult latest =
        samples.isEmpty() ? TCharacteristicResult{} : samples.constLast().result;
    TCapability c = Capability(values, samples.isEmpty() ? NotANumber : latest.lowerLimit(),
                               samples.isEmpty() ? NotANumber : latest.upperLimit(), confidence);
    c.undecided = undecided;
    return c;
}

// Outside 2 … 25 the constants stay zero with m = 0, which ControlChart takes as its signal to
// return without means or limits. For m = 5: A2 = 3/(2.3259·√5) ≈ 0.577, D4 ≈ 2.115, and D3 would
// be about −0.115, so it is clamped to 0.
TChartConstants ChartConstants(int m) {
    TChartConstants k;
    if (m < MinSubgroupSize || m > MaxSubgroupSize)
        return k;
    k.m = m;
    k.d2 = D2Table[m - 2];
    k.d3 = D3Table[m - 2];
    // The difference of lgamma values gives the Γ ratio without overflow; for m = 2 it is
    // √2·Γ(1)/Γ(½) ≈ 0.798.
    k.c4 = std::sqrt(2.0 / (m - 1)) * std::exp(std::lgamma(m / 2.0) - std::lgamma((m - 1) / 2.0));
    k.A2 = 3 / (k.d2 * std::sqrt(double(m)));
    k.D3 = std::max(0.0, 1 - 3 * k.d3 / k.d2);
    k.D4 = 1 + 3 * k.d3 / k.d2;
    k.A3 = 3 / (k.c4 * std::sqrt(double(m)));
    const double spread = 3 * std::sqrt(1 - k.c4 * k.c4) / k.c4;
    k.B3 = std::max(0.0, 1 - spread);
    k.B4 = 1 + spread;
    return k;
}

// The numbers match those returned by RunRuleViolations; any other number gives an empty string.
QString RunRuleText(int rule) {
    switch (rule) {
    case 1:
        return QStringLiteral("One point beyond 3 sigma");
    case 2:
        return QStringLiteral("Nine points in a row on one side of the centre line");
    case 3:
        return QStringLiteral("Six points in a row steadily rising or falling");
    case 4:
        return QStringLiteral("Fourteen points in a row alternating up and down");
    case 5:
        return QStringLiteral("Two of three points beyond 2 sigma on one side");
    case 6:
        return QStringLiteral("Four of five points beyond 1 sigma on one side");
    case 7:
        return QStringLiteral("Fifteen points in a row within 1 sigma");
    case 8:
        return QStringLiteral("Eight points in a row beyond 1 sigma");
    default:
        return {};
    }
}

// The result holds one list per point, and a point can collect several rules, appended in rule
// order 1 to 8; σ comes from the upper limit alone, and a zero, negative or NaN σ leaves every
// list empty.
QList<QList<int>> RunRuleViolations(const QList<double>& points, const TLimits& limits) {
    const qsizetype n = points.size();
    QList<QList<int>> marks(n);
    const double c = limits.centre;
    const double sigma = (limits.upper - limits.centre) / 3;
    if (!(sigma > 0))
        return marks;
    // z-scores, and how many points in the window ending at i match.
    QList<double> z(n);
    for (qsizetype i = 0; i < n; ++i)
        z[i] = (points.at(i) - c) / sigma;
    // Counts the matches in the window of `window` points ending at `end` inclusive; each rule's i
    // threshold keeps the window's start and every j − 1 or j − 2 it reads at index 0 or above.
    auto count = [&](qsizetype end, int window, auto&& matches) {
        int found = 0;
        for (qsizetype j = end - window + 1; j <= end; ++j)
            found += matches(j) ? 1 : 0;
        return found;
    };
    for (qsizetype i = 0; i < n; ++i) {
        QList<int>& mark = marks[i];
        if (std::abs(z[i]) > 3)
            mark.append(1);
        // A z of exactly zero counts as neither above nor below, so a point on the centre line
        // breaks the run.
        if (i >= 8) {
            const int above = count(i, 9, [&](qsizetype j) { return z[j] > 0; });
            const int below = count(i, 9, [&](qsizetype j) { return z[j] < 0; });
            if (above == 9 || below == 9)
                mark.append(2);
        }
        if (i >= 5) {
            // Six points make five steps, so five differences ending at i reach back to points[i −
            // 5]; equal neighbours break the run.
            const int rising = count(i, 5, [&](qsizetype j) { return points[j] > points[j - 1]; });
            const int falling = count(i, 5, [&](qsizetype j) { return points[j] < points[j - 1]; });
            if (rising == 5 || falling == 5)
                mark.append(3);
        }
        if (i >= 13) {
            // Fourteen points give twelve consecutive sign changes; the earliest j, i − 11, reads
            // points[i − 13], hence i ≥ 13. A zero step makes the product zero and breaks the
            // pattern.
            const int alternating = count(i, 12, [&](qsizetype j) {
                return (points[j] - points[j - 1]) * (points[j - 1] - points[j - 2]) < 0;
            });
            if (alternating == 12)
                mark.append(4);
        }
        if (i >= 2) {
            const int high = count(i, 3, [&](qsizetype j) { return z[j] > 2; });
            const int low = count(i, 3, [&](qsizetype j) { return z[j] < -2; });
            // Marks only a point that is itself beyond 2σ, so the run is flagged where it
            // completes: z = 2.5, 0.3, 2.1 marks the third point, not the second.
            if ((high >= 2 && z[i] > 2) || (low >= 2 && z[i] < -2))
                mark.append(5);
        }
        if (i >= 4) {
            const int high = count(i, 5, [&](qsizetype j) { return z[j] > 1; });
            const int low = count(i, 5, [&](qsizetype j) { return z[j] < -1; });
            if ((high >= 4 && z[i] > 1) || (low >= 4 && z[i] < -1))
                mark.append(6);
        }
        // Rule 7 needs all fifteen points strictly inside 1σ; rule 8 allows its eight points on
        // either side in any mix.
        if (i >= 14 && count(i, 15, [&](qsizetype j) { return std::abs(z[j]) < 1; }) == 15)
            mark.append(7);
        if (i >= 7 && count(i, 8, [&](qsizetype j) { return std::abs(z[j]) > 1; }) == 8)
            mark.append(8);
    }
    return marks;
}

TControlChart ControlChart(const QList<double>& values, int subgroupSize, ChartKind kind) {
    TControlChart chart;
    chart.kind = kind;
    chart.subgroupSize = subgroupSize;
    const TChartConstants k = ChartConstants(subgroupSize);
    if (k.m == 0)
        return chart;
    // Integer division drops an incomplete last subgroup: 23 values with m = 5 give 4 subgroups,
    // and the last 3 values go unused.
    const qsizetype groups = values.size() / subgroupSize;
    for (qsizetype g = 0; g < groups; ++g) {
        const qsizetype from = g * subgroupSize;
        chart.means.append(Mean(values, from, subgroupSize));
        if (kind == ChartKind::XbarR) {
            const auto [low, high] =
                std::minmax_element(values.begin() + from, values.begin() + from + subgroupSize);
            chart.spreads.append(*high - *low);
        } else {
            chart.spreads.append(StandardDeviation(values, from, subgroupSize));
        }
    }
    // Sized before the early return, so callers can index the flags and marks per subgroup even
    // when the chart has no limits.
    chart.spreadOutside = QList<bool>(groups, false);
    chart.meanViolations = QList<QList<int>>(groups);
    if (groups < 2)
        return chart;
    const double grand = Mean(chart.means, 0, groups);
    const double spread = Mean(chart.spreads, 0, groups);
    const bool ranges = kind == ChartKind::XbarR;
    const double a = ranges ? k.A2 : k.A3;
    // TLimits is ordered centre, lower, upper, so each chart is centred on the average mean or
    // spread.
    chart.meanLimits = {grand, grand - a * spread, grand + a * spread};
    chart.spreadLimits = {spread, (ranges ? k.D3 : k.B3) * spread, (ranges ? k.D4 : k.B4) * spread};
    chart.meanViolations = RunRuleViolations(chart.means, chart.meanLimits);
    for (qsizetype g = 0; g < groups; ++g)
        chart.spreadOutside[g] = chart.spreads[g] > chart.spreadLimits.upper ||
                                 chart.spreads[g] < chart.spreadLimits.lower;
    return chart;
}

} // namespace Results
