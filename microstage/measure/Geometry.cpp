#include "microstage/measure/Geometry.h"

#include "GlobalProcedures/NumberText.h"

#include <cmath>
#include <numbers>

namespace {

// The three coordinates of a picked point as single-precision numbers.
bool ParsePoint(const PickedPoint& point, float out[3]) {
    const QString* texts[3] = {&point.X, &point.Y, &point.Z};
    for (int i = 0; i < 3; ++i) {
        const std::optional<double> value = NumberText::parse(*texts[i]);
        if (!value)
            return false;
        out[i] = static_cast<float>(*value);
    }
    return true;
}

void Calibrate(const TCalibrate& calibrate, float p[3]) {
    if (calibrate)
        calibrate(p[0], p[1], p[2]);
}

} // namespace

float VertexAngle(const float p1[3], const float p2[3], const float p3[3]) {
    // Double precision from the arms on, and the angle from the sine and the
    // cosine together: acos of the cosine alone loses every angle within a
    // tenth of a degree of 0 or 180 to rounding.
    double u[3];
    double v[3];
    for (int i = 0; i < 3; ++i) {
        u[i] = double(p1[i]) - double(p2[i]);
        v[i] = double(p3[i]) - double(p2[i]);
    }
    // An arm of zero length has no direction.
    if ((u[0] == 0 && u[1] == 0 && u[2] == 0) || (v[0] == 0 && v[1] == 0 && v[2] == 0))
        return UndeterminedAngle;
    const double cross =
        std::hypot(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]);
    const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    const double degrees = std::atan2(cross, dot) * 180.0 / std::numbers::pi;
    // A coordinate too large for its arm to be measured gives no number.
    return std::isfinite(degrees) ? static_cast<float>(degrees) : UndeterminedAngle;
}

bool ComputeDistance(TDistancePicks& picks, const TCalibrate& calibrate) {
    float a[3];
    float b[3];
    if (!ParsePoint(picks.First, a) || !ParsePoint(picks.Second, b))
        return false;
    Calibrate(calibrate, a);
    Calibrate(calibrate, b);
    picks.DeltaX = b[0] - a[0];
    picks.DeltaY = b[1] - a[1];
    picks.DeltaZ = b[2] - a[2];
    const double dx = picks.DeltaX;
    const double dy = picks.DeltaY;
    const double dz = picks.DeltaZ;
    picks.DeltaR = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
    return true;
}

bool ComputeAngles(TAnglePicks& picks, const TCalibrate& calibrate) {
    float p[3][3];
    if (!ParsePoint(picks.First, p[0]) || !ParsePoint(picks.Second, p[1]) ||
        !ParsePoint(picks.Third, p[2]))
        return false;
    for (auto& point : p)
        Calibrate(calibrate, point);

    // Each plan angle drops one axis (set to 0) from copies of the points.
    const auto projected = [&p](int droppedAxis) {
        float q[3][3];
        for (int i = 0; i < 3; ++i)
            for (int axis = 0; axis < 3; ++axis)
                q[i][axis] = axis == droppedAxis ? 0.0f : p[i][axis];
        return VertexAngle(q[0], q[1], q[2]);
    };
    picks.ThetaXY = projected(2);
    picks.ThetaXZ = projected(1);
    picks.ThetaYZ = projected(0);
    picks.Theta3D = VertexAngle(p[0], p[1], p[2]);
    return true;
}

QString AngleText(float degrees) {
    if (degrees >= UndeterminedLimit)
        return UndeterminedText;
    return NumberText::formatFixed3(degrees);
}
