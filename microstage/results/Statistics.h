#pragma once
// Statistics of one characteristic across parts: capability with confidence
// intervals, Shewhart control charts and the run rules. No widgets.
//
// Capability, for n values with mean x̄, standard deviation s (n − 1 in the
// denominator) and the limits LSL, USL:
//   Cp  = (USL − LSL) / 6s
//   Cpk = min(USL − x̄, x̄ − LSL) / 3s
// Their two-sided intervals at confidence 1 − α:
//   Cp:  [Cp·√(χ²(α/2; n−1)/(n−1)), Cp·√(χ²(1−α/2; n−1)/(n−1))], χ²(p; ν) the
//        p-quantile of the chi-square distribution with ν degrees of freedom;
//   Cpk: Cpk ± z(1−α/2)·√(1/(9n) + Cpk²/(2(n−1))) (Bissell's approximation).
//
// Control charts from consecutive subgroups of m values (an incomplete last
// subgroup is left out), with the grand mean X̿, the mean range R̄ and the
// mean standard deviation s̄:
//   X̄-R: X̄ limits X̿ ± A2·R̄, R limits D3·R̄ and D4·R̄;
//   X̄-s: X̄ limits X̿ ± A3·s̄, s limits B3·s̄ and B4·s̄;
// with A2 = 3/(d2√m), D3,4 = 1 ∓ 3·d3/d2 (D3 at least 0), c4 =
// √(2/(m−1))·Γ(m/2)/Γ((m−1)/2), A3 = 3/(c4√m), B3,4 = 1 ∓ 3·√(1−c4²)/c4 (B3 at
// least 0), d2 and d3 from the standard table.

#include "microstage/results/ResultsStore.h"

#include <QList>
#include <QString>

#include <limits>

namespace Results {

inline constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

struct TInterval {
    double low = NotANumber;
    double high = NotANumber;
};

struct TCapability {
    int n = 0;
    double mean = NotANumber;
    double s = NotANumber;
    double lowerLimit = NotANumber;
    double upperLimit = NotANumber;
    double cp = NotANumber; // NaN with fewer than two values, no spread or an open limit
    double cpk = NotANumber;
    TInterval cpInterval;
    TInterval cpkInterval;
    int outOfTolerance = 0; // values outside [lowerLimit, upperLimit]
    int undecided = 0;      // parts whose verdict was undecided
};

TCapability Capability(const QList<double>& values, double lowerLimit, double upperLimit,
                       double confidence = 0.95);

// The capability of the selected samples, against the tolerance of the latest
// one, with the counts out of tolerance and undecided.
TCapability Capability(const QList<TSample>& samples, double confidence = 0.95);

struct TChartConstants {
    int m = 0;
    double d2 = 0, d3 = 0, c4 = 0;
    double A2 = 0, D3 = 0, D4 = 0, A3 = 0, B3 = 0, B4 = 0;
};

inline constexpr int MinSubgroupSize = 2;
inline constexpr int MaxSubgroupSize = 25;

// The constants for subgroups of m values, 2 ≤ m ≤ 25.
TChartConstants ChartConstants(int m);

enum class ChartKind { XbarR, XbarS };

struct TLimits {
    double centre = NotANumber;
    double lower = NotANumber;
    double upper = NotANumber;
};

// The run rules (Nelson's eight, which hold Western Electric's four as 1, 5, 6
// and 2 with eight points instead of nine), numbered as there:
//   1 one point beyond 3σ; 2 nine in a row on one side of the centre line;
//   3 six in a row steadily rising or falling; 4 fourteen in a row alternating
//   up and down; 5 two of three beyond 2σ on one side; 6 four of five beyond
//   1σ on one side; 7 fifteen in a row within 1σ; 8 eight in a row beyond 1σ
//   on either side.
QString RunRuleText(int rule);

// For each point, the rules whose pattern it completes (empty when none).
// σ is a third of the distance from the centre to the upper limit.
QList<QList<int>> RunRuleViolations(const QList<double>& points, const TLimits& limits);

struct TControlChart {
    ChartKind kind = ChartKind::XbarR;
    int subgroupSize = 0;
    QList<double> means;   // one per subgroup
    QList<double> spreads; // range or standard deviation per subgroup
    TLimits meanLimits;
    TLimits spreadLimits;
    QList<QList<int>> meanViolations; // run rules on the means
    QList<bool> spreadOutside;        // spread beyond its limits
};

// Fewer than two complete subgroups give a chart without limits.
TControlChart ControlChart(const QList<double>& values, int subgroupSize, ChartKind kind);

} // namespace Results
