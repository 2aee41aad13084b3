#include "microstage/measure/Geometry.h"

#include "GlobalProcedures/GlobalProcedures.h"
#include "GlobalProcedures/NumberText.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double Tolerance = 0.000001;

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

bool CosineInRange(float x) {
    // Comparisons with NaN are false, so a value that is not a number fails.
    return x > -0.999999f && x < 0.999999f;
}

float VertexAngle(const float p1[3], const float p2[3], const float p3[3]) {
    const auto d = static_cast<float>(
        VertexDotProduct(p1[0], p1[1], p1[2], p2[0], p2[1], p2[2], p3[0], p3[1], p3[2]));
    const auto l1 = static_cast<float>(PointDistance(p1[0], p1[1], p1[2], p2[0], p2[1], p2[2]));
    const auto l3 = static_cast<float>(PointDistance(p3[0], p3[1], p3[2], p2[0], p2[1], p2[2]));
    const double lengths = static_cast<double>(l1) * static_cast<double>(l3);
    // An arm of zero length has no direction: the cosine is not a number.
    const double k = lengths == 0 ? std::numeric_limits<double>::quiet_NaN() : d / lengths;
    if (CosineInRange(static_cast<float>(k)))
        return static_cast<float>(std::acos(k) * 180.0 / std::numbers::pi);
    if (std::abs(k - 1) < Tolerance)
        return 0.0f;
    if (std::abs(k + 1) < Tolerance)
        return 180.0f;
    return UndeterminedAngle;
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
