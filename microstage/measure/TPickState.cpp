/*
 * Fills distance and angle pick slots in order, reporting when a pick starts a new measurement and
 * when every slot is taken.
 */
#include "microstage/measure/TPickState.h"

void TPickState::ResetPicks() {
    DistancePicks.First.Clear();
    DistancePicks.Second.Clear();
    AnglePicks.First.Clear();
    AnglePicks.Second.Clear();
    AnglePicks.Third.Clear();
}

TPickState::TStep TPickState::PickDistancePoint(const PickedPoint& point) {
    TStep step;
    // Once both slots are taken, further picks change nothing and complete stays true until
    // ResetPicks.
    if (DistancePicks.First.IsFree()) {
        DistancePicks.First = point;
        step.startsNew = true;
    } else if (DistancePicks.Second.IsFree()) {
        DistancePicks.Second = point;
    }
    step.complete = !DistancePicks.Second.IsFree();
    return step;
}

TPickState::TStep TPickState::PickAnglePoint(const PickedPoint& point) {
    PickedPoint* places[3] = {&AnglePicks.First, &AnglePicks.Second, &AnglePicks.Third};
    // Stays -1 when all three slots are already taken, so no slot is overwritten.
    AnglePickIndex = -1;
    for (int i = 0; i < 3; ++i) {
        if (places[i]->IsFree()) {
            AnglePickIndex = i;
            *places[i] = point;
            break;
        }
    }
    TStep step;
    // Only a pick into the first slot starts a new angle.
    step.startsNew = AnglePickIndex == 0;
    step.complete = !AnglePicks.Third.IsFree();
    return step;
}
