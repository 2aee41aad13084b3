#pragma once
// The distance and angle picks under way. Each record is independent: a pick
// half made in one mode stays pending while the other mode is used, and
// clearing the tables or loading files leaves it in place.

#include "microstage/measure/Geometry.h"

class TPickState {
public:
    struct TStep {
        bool startsNew = false; // the pick began a new distance or angle
        bool complete = false;  // every slot is now taken: compute and tabulate
    };

    TDistancePicks DistancePicks;
    TAnglePicks AnglePicks;
    // The slot the latest angle pick filled: 0, 1, 2, or -1 when all three
    // were already taken.
    int AnglePickIndex = -1;

    // Empties every picked text; results and AnglePickIndex stay.
    void ResetPicks();

    TStep PickDistancePoint(const PickedPoint& point);
    TStep PickAnglePoint(const PickedPoint& point);
};
