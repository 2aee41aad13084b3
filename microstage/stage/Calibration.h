#pragma once
// The six calibration parameters of the stage and the transform that corrects a
// raw reading with them.

struct CalibrationParameters {
    float AlphaX = 1; // scale factors
    float AlphaY = 1;
    float AlphaZ = 1;
    float ThetaX = 0; // offset angles in degrees; 0 means square axes
    float ThetaY = 0;
    float ThetaZ = 0;

    bool operator==(const CalibrationParameters&) const = default;
};

// Replaces X, Y, Z (millimetres) by their calibrated values. Every stored
// intermediate is rounded to single precision. Where the angles put the
// transform outside its domain (sin^2 ThetaX + sin^2 ThetaY > 1) Z has no real
// value; it is then taken as 0 (the tilt factor clamps at 0), so a reading never
// becomes NaN.
void ApplyCalibration(float& X, float& Y, float& Z, float AlphaX, float AlphaY, float AlphaZ,
                      float ThetaX, float ThetaY, float ThetaZ);

inline void ApplyCalibration(float& X, float& Y, float& Z, const CalibrationParameters& p) {
    ApplyCalibration(X, Y, Z, p.AlphaX, p.AlphaY, p.AlphaZ, p.ThetaX, p.ThetaY, p.ThetaZ);
}
