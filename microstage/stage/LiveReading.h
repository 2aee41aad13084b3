#pragma once
// The position part of the reply handler: which replies give a live reading,
// and the reading itself, raw or calibrated.

#include "microstage/stage/Calibration.h"
#include "microstage/stage/StageReading.h"

#include <QChar>
#include <QStringView>
#include <optional>

struct TLiveReading {
    StageReading reading;
    QChar status; // null when the reply has no status character
};

// The reading of a position reply ("R" at position 2) when decoding is wanted
// (measure mode or an axis restriction), calibrated when asked for. A reply
// whose counts overflow single precision gives no reading: it cannot be a
// position, and it would put infinities on screen and in the tables.
std::optional<TLiveReading> DecodeLiveReading(QStringView reply, bool decodeWanted, bool calibrated,
                                              const CalibrationParameters& parameters);
