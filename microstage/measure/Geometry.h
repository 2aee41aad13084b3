#pragma once
// Distances and angles between picked points of the coordinate table. The
// computations read the table texts as they were picked, not the readings
// that produced them, so the results match what the operator sees.

#include <QString>
#include <functional>

// The four texts of one coordinate table row, copied when it is picked. A
// slot is free while its Pt text is empty.
struct PickedPoint {
    QString Pt;
    QString X;
    QString Y;
    QString Z;

    bool IsFree() const { return Pt.isEmpty(); }
    void Clear() { *this = PickedPoint{}; }
};

struct TDistancePicks {
    PickedPoint First;
    PickedPoint Second;
    // Second point minus first point, and the distance between them (mm).
    float DeltaX = 0;
    float DeltaY = 0;
    float DeltaZ = 0;
    float DeltaR = 0;
};

struct TAnglePicks {
    PickedPoint First;  // end of the first arm
    PickedPoint Second; // the vertex
    PickedPoint Third;  // end of the second arm
    // Angle at the vertex in degrees, in the plan projections and in space.
    float ThetaXY = 0;
    float ThetaXZ = 0;
    float ThetaYZ = 0;
    float Theta3D = 0;
};

// Transforms one point in place (the calibration with the live parameters).
using TCalibrate = std::function<void(float& x, float& y, float& z)>;

// An angle that could not be determined (an arm of zero length); every angle
// of 900 or more is shown as UndeterminedText.
inline constexpr float UndeterminedAngle = 999.0f;
inline constexpr float UndeterminedLimit = 900.0f;
inline const QString UndeterminedText = QStringLiteral("***.***");

// The angle at p2 between the arms towards p1 and p3, in degrees (0 to 180),
// computed in double precision as atan2(|u x v|, u . v) of the arms u and v;
// UndeterminedAngle for an arm of zero length.
float VertexAngle(const float p1[3], const float p2[3], const float p3[3]);

// Parses the picked texts and fills the result fields. When a text is not a
// number nothing is computed, the result fields keep their values and the
// result is false. `calibrate`, when set, is applied to each point first.
bool ComputeDistance(TDistancePicks& picks, const TCalibrate& calibrate = {});
bool ComputeAngles(TAnglePicks& picks, const TCalibrate& calibrate = {});

// An angle as shown in the angle table.
QString AngleText(float degrees);
