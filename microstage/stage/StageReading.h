#pragma once

// One stage position in millimetres, single precision: raw (the controller's
// counts times 0.001, negated) or calibrated.
struct StageReading {
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
};
