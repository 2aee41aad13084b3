#include "microstage/stage/Calibration.h"

#include <cmath>
#include <numbers>

void ApplyCalibration(float& X, float& Y, float& Z, float AlphaX, float AlphaY, float AlphaZ,
                      float ThetaX, float ThetaY, float ThetaZ) {
    // Unstored steps run in extended precision; each stored step is rounded to
    // single precision, so the results match the stored values digit for digit.
    using Ext = long double;
    constexpr Ext pi = std::numbers::pi_v<Ext>;

    const float tx = static_cast<float>(pi * ThetaX / 180);
    const float ty = static_cast<float>(pi * ThetaY / 180);
    const float tz = static_cast<float>(pi * ThetaZ / 180);

    const float xs = static_cast<float>(Ext(X) * AlphaX);
    const float ys = static_cast<float>(Ext(Y) * AlphaY);
    const float zs = static_cast<float>(Ext(Z) * AlphaZ);

    const Ext sinTx = std::sin(Ext(tx));
    const Ext sinTy = std::sin(Ext(ty));

    const float xa = static_cast<float>(std::sin(Ext(tz)) * -Ext(ys));
    const float xb = static_cast<float>(sinTy * -Ext(zs));
    X = static_cast<float>(Ext(xs) + xa + xb);

    const float ya = static_cast<float>(std::cos(Ext(tz)) * ys);
    const float yb = static_cast<float>(sinTx * -Ext(zs));
    Y = static_cast<float>(Ext(ya) + yb);

    // Outside the domain the axes cannot be that far from square; the tilt
    // factor stops at 0 instead of becoming NaN.
    const Ext radicand = 1 - sinTx * sinTx - sinTy * sinTy;
    const float s = static_cast<float>(radicand > 0 ? std::sqrt(radicand) : Ext(0));
    Z = static_cast<float>(Ext(zs) * s);
}
