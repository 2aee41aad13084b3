#pragma once
// The six calibration parameters fitted to measured points of a reference: a
// nonlinear least-squares problem solved with Eigen's Levenberg-Marquardt.
//
// The model is the transform of ApplyCalibration. For nominal coordinates the
// calibrated points must match the nominal ones after an unknown placement of
// the reference on the stage (a rotation and a translation, solved with the
// parameters); for nominal distances the calibrated distances must match.
// Residuals before and after are computed with ApplyCalibration itself, so
// that they are what the program will show.

#include "microstage/calibrate/Pairing.h"
#include "microstage/stage/Calibration.h"

#include <Eigen/Core>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace Calibrate {

constexpr int ParameterCount = 6;

// "AlphaX", "AlphaY", "AlphaZ", "ThetaX", "ThetaY", "ThetaZ" for 0..5.
QString ParameterName(int index);
std::array<float, ParameterCount> ParameterArray(const CalibrationParameters& parameters);
CalibrationParameters ParametersFromArray(const std::array<float, ParameterCount>& values);

struct Residual {
    QString label; // the point's id, or "id1 - id2" for a distance
    // Micrometres. A point: its distance from the nominal position placed
    // best on the stage; a distance: calibrated length minus nominal length.
    double before = 0;
    double after = 0;
    bool outlier = false; // after > three times the RMS after
};

// The reference certificate's expanded uncertainty (k = 2) of a length L
// from the reference's origin: a + b * L, a in mm, b in mm per mm. Taken as
// independent for each nominal coordinate or length; both 0: not given.
struct Certificate {
    double a = 0;
    double b = 0;
    bool Given() const { return a > 0 || b > 0; }
};

struct Solution {
    // The solved values in single precision, as the parameter fields will
    // hold them; undetermined parameters keep their present values.
    CalibrationParameters parameters;
    std::array<bool, ParameterCount> determined{};
    // Standard uncertainties (scale factors: none; angles: degrees); 0 where
    // the parameter is undetermined.
    std::array<double, ParameterCount> uncertainties{};
    // The six parameters' covariance in the same units; zero rows and
    // columns for the undetermined ones.
    Eigen::Matrix<double, ParameterCount, ParameterCount> covariance =
        Eigen::Matrix<double, ParameterCount, ParameterCount>::Zero();
    // Determined but so poorly that writing them could do harm: their
    // uncertainty exceeds their departure from nominal and would move a point
    // at either end of the stage's travel by more than 1 µm. "Use these values"
    // leaves them out unless the engineer ticks them.
    std::array<bool, ParameterCount> weak{};
    // What the data determine only jointly, in words (for example the scale
    // along the direction of a line of points), with its value and standard
    // uncertainty; the parameters involved keep their present values.
    QStringList combinations;
    std::vector<Residual> residuals;
    double rmsBefore = 0, largestBefore = 0, rmsAfter = 0, largestAfter = 0; // µm
    QStringList warnings; // plain sentences for the engineer
    int observations = 0; // coordinates or distances used
    int unknowns = 0;     // parameters solved, with the placement
    int iterations = 0;
    // The covariance includes the certificate's uncertainty of the nominal
    // values as well as the scatter of the readings.
    bool certificateIncluded = false;

    QStringList Outliers() const; // labels of the residuals that stand out
};

struct SolveResult {
    std::optional<Solution> solution;
    QString error; // why there is no solution
};

// Solves for the parameters. `present` are the parameters in force: the
// residuals before are taken with them, and parameters the reference cannot
// determine keep their values.
// With a certificate given, its uncertainty of the nominal values is carried
// into the parameters' covariance beside the readings' scatter.
SolveResult Solve(const Observations& observations, const CalibrationParameters& present,
                  const Certificate& certificate = {});

// The stage's travel along each axis (mm) over which a parameter's
// uncertainty is judged.
constexpr double StageTravel = 100;

// The residuals in micrometres (see Residual) under `parameters`, through
// ApplyCalibration.
std::vector<double> Residuals(const Observations& observations,
                              const CalibrationParameters& parameters);

} // namespace Calibrate
