#pragma once
// The solver's standard uncertainties against the spread of its results over
// repeated noisy recordings of a step gauge whose face 0 is read once and used
// for every length: the lengths share a point, and the uncertainties hold only
// if the solver treats them as correlated.

#include "calibrate/SyntheticReference.h"
#include "microstage/calibrate/ReferenceFile.h"
#include "microstage/calibrate/Solver.h"

#include <array>
#include <cmath>
#include <optional>

namespace Synthetic {

// Mean reported u over the observed standard deviation, per parameter, for
// `runs` recordings with seeds 1..runs; empty when a solve failed.
inline std::optional<std::array<double, Calibrate::ParameterCount>> stepGaugeSpread(int runs) {
    using namespace Calibrate;
    const CalibrationParameters truth{1.0005f, 0.9993f, 1.0008f, 0.02f, -0.015f, 0.03f};
    const StepGauge gauge = stepGauge(
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, -1, 1}}, 5, 20);
    const Reference reference = *ParseReference(gauge.lines).reference;
    std::array<double, ParameterCount> sum{}, sumSquares{}, sumU{};
    for (int run = 1; run <= runs; ++run) {
        const auto rows = recordRaw(gauge.stage, truth, unsigned(run));
        const PairingResult paired =
            ResolvePairing(reference, DefaultPairing(reference, rows), rows);
        if (!paired.observations)
            return std::nullopt;
        const SolveResult result = Solve(*paired.observations, CalibrationParameters{});
        if (!result.solution)
            return std::nullopt;
        const auto values = ParameterArray(result.solution->parameters);
        for (std::size_t k = 0; k < values.size(); ++k) {
            sum[k] += values[k];
            sumSquares[k] += double(values[k]) * values[k];
            sumU[k] += result.solution->uncertainties[k];
        }
    }
    std::array<double, ParameterCount> ratios{};
    for (std::size_t k = 0; k < ratios.size(); ++k) {
        const double mean = sum[k] / runs;
        const double spread = std::sqrt((sumSquares[k] - runs * mean * mean) / (runs - 1));
        ratios[k] = (sumU[k] / runs) / spread;
    }
    return ratios;
}

} // namespace Synthetic
