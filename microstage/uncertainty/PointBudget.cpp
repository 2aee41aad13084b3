/*
 * Turns a TPointBudget into the numbers the propagation needs: a reading's covariance, a length's
 * temperature term and per-parameter calibration uncertainties. It also derives setting
 * repeatability from repeated settings and merges a solve's covariance with the one already in
 * force. ReadBudget and WriteBudget store the budget in the BudgetSection of the setup file.
 * WriteBudget stores only the covariance's upper triangle, and ReadBudget mirrors each value back
 * so the matrix stays symmetric.
 */
#include "microstage/uncertainty/PointBudget.h"

#include "platform/IniFile.h"

#include <cmath>

namespace Uncertainty {

namespace {

const char* const AxisNames[] = {"X", "Y", "Z"};
// The order matches the calibration matrix's rows and columns, so index i of a key is row i of the
// covariance.
const char* const ParameterKeys[] = {"AlphaX", "AlphaY", "AlphaZ", "ThetaX", "ThetaY", "ThetaZ"};

// For example, covarianceKey(0, 3) gives "Covariance AlphaX ThetaX"; callers pass only i <= j.
QString covarianceKey(int i, int j) {
    return QStringLiteral("Covariance %1 %2")
        .arg(QLatin1String(ParameterKeys[i]), QLatin1String(ParameterKeys[j]));
}

// Negative, NaN and infinite values all give the fallback.
double readNonNegative(const platform::TIniFile& file, const QString& key, double fallback) {
    const double value = file.ReadFloat(BudgetSection, key, fallback);
    return std::isfinite(value) && value >= 0 ? value : fallback;
}

double readFinite(const platform::TIniFile& file, const QString& key, double fallback) {
    const double value = file.ReadFloat(BudgetSection, key, fallback);
    return std::isfinite(value) ? value : fallback;
}

// Full precision: the covariance's small entries must survive.
void writeNumber(platform::TIniFile& file, const QString& key, double value) {
    file.WriteString(BudgetSection, key, QString::number(value, 'g', 17));
}

} // namespace

// The axes are uncorrelated. Each variance is repeatability² plus a one-count rectangular spread,
// resolution²/12: with both at 0.001, that is 1e-6 + 8.3e-8 ≈ 1.08e-6 mm².
Eigen::Matrix3d TPointBudget::ReadingCovariance() const {
    Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();
    for (int axis = 0; axis < 3; ++axis)
        covariance(axis, axis) =
            repeatability[std::size_t(axis)] * repeatability[std::size_t(axis)] +
            resolution * resolution / 12;
    return covariance;
}

// The two terms are independent and add in quadrature. For length 100, expansion 11.5e-6, u(dT)
// 0.5, dT 2 and u(alpha) 1e-6, this gives 100·hypot(5.75e-6, 2e-6) ≈ 6.1e-4 mm.
double TPointBudget::TemperatureUncertainty(double length) const {
    return std::abs(length) * std::hypot(expansion * temperatureUncertainty,
                                         temperatureDeviation * expansionUncertainty);
}

void TPointBudget::SetCalibrationUncertainties(const std::array<double, 6>& u) {
    // Clearing the matrix drops every correlation, leaving only the six variances.
    calibration.setZero();
    for (int i = 0; i < 6; ++i)
        calibration(i, i) = u[std::size_t(i)] * u[std::size_t(i)];
}

std::array<double, 6> TPointBudget::CalibrationUncertainties() const {
    std::array<double, 6> u{};
    for (int i = 0; i < 6; ++i)
        u[std::size_t(i)] = std::sqrt(std::max(0.0, calibration(i, i)));
    return u;
}

std::optional<std::array<double, 3>>
SettingRepeatability(const std::vector<Eigen::Vector3d>& points, QString& problem) {
    const int n = int(points.size());
    if (n < MinimumSettings) {
        problem = QStringLiteral("%1 settings given; set the cross-hair on one feature at least "
                                 "%2 times, recording each setting, and give those points.")
                      .arg(n)
                      .arg(MinimumSettings);
        return std::nullopt;
    }
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (const Eigen::Vector3d& p : points)
        mean += p;
    // n is at least MinimumSettings here, so both this division and n - 1 below are nonzero.
    mean /= n;
    Eigen::Vector3d squares = Eigen::Vector3d::Zero();
    double farthest = 0;
    for (const Eigen::Vector3d& p : points) {
        squares += (p - mean).cwiseAbs2();
        // The spread test uses the full 3D distance from the mean, not a per-axis deviation.
        farthest = std::max(farthest, (p - mean).norm());
    }
    if (farthest > SameFeatureSpread) {
        problem = QStringLiteral("A point lies %1 mm from the others' mean: these are not "
                                 "settings on one feature. Give only the points set on the "
                                 "same feature.")
                      .arg(farthest, 0, 'f', 3);
        return std::nullopt;
    }
    // This is the sample standard deviation per axis, dividing by n - 1.
    const Eigen::Vector3d sd = (squares / (n - 1)).cwiseSqrt();
    return std::array<double, 3>{sd.x(), sd.y(), sd.z()};
}

ParameterCovariance CovarianceInForce(const ParameterCovariance& before,
                                      const ParameterCovariance& solved,
                                      const std::array<bool, 6>& fromSolve) {
    ParameterCovariance covariance;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            const bool a = fromSolve[std::size_t(i)], b = fromSolve[std::size_t(j)];
            // With fromSolve {true, true, false, ...}, entry (0,1) comes from solved, (2,3) from
            // before, and (0,2) is zero.
            covariance(i, j) = a && b ? solved(i, j) : !a && !b ? before(i, j) : 0.0;
        }
    return covariance;
}

TPointBudget ReadBudget(const QString& setupFile) {
    const platform::TIniFile file(setupFile);
    TPointBudget budget;
    // A default-constructed budget supplies the fallbacks, so they follow the struct's
    // initialisers.
    const TPointBudget defaults;
    for (int axis = 0; axis < 3; ++axis)
        budget.repeatability[std::size_t(axis)] = readNonNegative(
            file, QStringLiteral("Repeatability %1").arg(QLatin1String(AxisNames[axis])),
            defaults.repeatability[std::size_t(axis)]);
    budget.resolution = readNonNegative(file, QStringLiteral("Resolution"), defaults.resolution);
    for (int i = 0; i < 6; ++i)
        for (int j = i; j < 6; ++j) {
            // A missing key reads as 0, so an absent covariance section gives a zero matrix.
            const double value = readFinite(file, covarianceKey(i, j), 0);
            budget.calibration(i, j) = value;
            budget.calibration(j, i) = value;
        }
    // One negative variance cannot belong to a covariance, so the whole matrix is discarded rather
    // than that entry alone.
    for (int i = 0; i < 6; ++i)
        if (budget.calibration(i, i) < 0)
            budget.calibration.setZero();
    // These terms fall back to 0, meaning the certificate or the temperature is not taken into
    // account.
    budget.certificateA = readNonNegative(file, QStringLiteral("Certificate a"), 0);
    budget.certificateB = readNonNegative(file, QStringLiteral("Certificate b"), 0);
    // The deviation and the expansion may be negative, so they are checked only for being finite.
    budget.temperatureDeviation = readFinite(file, QStringLiteral("Temperature deviation"), 0);
    budget.temperatureUncertainty =
        readNonNegative(file, QStringLiteral("Temperature uncertainty"), 0);
    budget.expansion = readFinite(file, QStringLiteral("Expansion"), 0);
    budget.expansionUncertainty = readNonNegative(file, QStringLiteral("Expansion uncertainty"), 0);
    return budget;
}

void WriteBudget(const QString& setupFile, const TPointBudget& budget) {
    platform::TIniFile file(setupFile);
    for (int axis = 0; axis < 3; ++axis)
        writeNumber(file, QStringLiteral("Repeatability %1").arg(QLatin1String(AxisNames[axis])),
                    budget.repeatability[std::size_t(axis)]);
    writeNumber(file, QStringLiteral("Resolution"), budget.resolution);
    for (int i = 0; i < 6; ++i)
        for (int j = i; j < 6; ++j)
            writeNumber(file, covarianceKey(i, j), budget.calibration(i, j));
    writeNumber(file, QStringLiteral("Certificate a"), budget.certificateA);
    writeNumber(file, QStringLiteral("Certificate b"), budget.certificateB);
    writeNumber(file, QStringLiteral("Temperature deviation"), budget.temperatureDeviation);
    writeNumber(file, QStringLiteral("Temperature uncertainty"), budget.temperatureUncertainty);
    writeNumber(file, QStringLiteral("Expansion"), budget.expansion);
    writeNumber(file, QStringLiteral("Expansion uncertainty"), budget.expansionUncertainty);
}

} // namespace Uncertainty
