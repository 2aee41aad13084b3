#pragma once
// What one measured point's coordinates are uncertain by: the operator's
// setting of the cross-hair, the scale's resolution, the calibration (its
// parameters' covariance, shared by every point), and optionally the
// reference certificate's uncertainty and the temperature. Kept in the setup
// file in a section of its own, which older programs pass over.

#include <Eigen/Core>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace Uncertainty {

using ParameterCovariance = Eigen::Matrix<double, 6, 6>;

struct TPointBudget {
    // Standard deviation of setting the cross-hair on one feature, per axis
    // (mm): measured by setting ten times or more on the same feature.
    std::array<double, 3> repeatability{0.001, 0.001, 0.001};
    // One count of the scales (mm); a rectangular spread of one count.
    double resolution = 0.001;
    // Covariance of AlphaX, AlphaY, AlphaZ, ThetaX, ThetaY, ThetaZ (scale
    // factors: none; angles: degrees).
    ParameterCovariance calibration = ParameterCovariance::Zero();
    // The reference certificate's expanded uncertainty (k = 2) of a length L:
    // a + b * L (a in mm, b in mm per mm); 0 and 0 when not given.
    double certificateA = 0;
    double certificateB = 0;
    // The part's temperature minus 20 °C and its standard uncertainty (K),
    // the expansion coefficient and its standard uncertainty (1/K); all 0
    // when the temperature is not taken into account.
    double temperatureDeviation = 0;
    double temperatureUncertainty = 0;
    double expansion = 0;
    double expansionUncertainty = 0;

    // The covariance of one reading's three coordinates (mm²).
    Eigen::Matrix3d ReadingCovariance() const;
    // The standard uncertainty of a length L (mm) from the temperature
    // terms: L * sqrt((alpha u(dT))² + (dT u(alpha))²).
    double TemperatureUncertainty(double length) const;
    // The six standard uncertainties typed, uncorrelated.
    void SetCalibrationUncertainties(const std::array<double, 6>& u);
    std::array<double, 6> CalibrationUncertainties() const;

    bool operator==(const TPointBudget&) const = default;
};

// The setting repeatability from settings on one feature: the standard
// deviation of each axis over the points (mm). Refused, with the reason in
// `problem`, for fewer than MinimumSettings points, or points spread wider
// than SameFeatureSpread (then they are not settings on one feature).
inline constexpr int MinimumSettings = 10;
inline constexpr double SameFeatureSpread = 0.1; // mm
std::optional<std::array<double, 3>>
SettingRepeatability(const std::vector<Eigen::Vector3d>& points, QString& problem);

// The calibration covariance once parameters are put in force after a
// solve: the solve's rows and columns for the parameters `fromSolve` marks
// (they hold the solved values), what `before` held among the others, and
// nothing between the two groups (a typed value owes nothing to the solve).
ParameterCovariance CovarianceInForce(const ParameterCovariance& before,
                                      const ParameterCovariance& solved,
                                      const std::array<bool, 6>& fromSolve);

inline const QString BudgetSection = QStringLiteral("Uncertainty");

// Reads the budget from the setup file; missing or unreadable keys give the
// defaults above, a negative value its default too.
TPointBudget ReadBudget(const QString& setupFile);
// Writes every key of the budget's section and keeps the rest of the file.
// Throws platform::EIniFileError when the file cannot be written.
void WriteBudget(const QString& setupFile, const TPointBudget& budget);

} // namespace Uncertainty
