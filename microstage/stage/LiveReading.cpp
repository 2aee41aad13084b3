/*
 * Turns a reply into a live reading: only replies with "R" second, when decoding is wanted, are
 * decoded, calibrated if asked, and kept only when all three coordinates are finite.
 */
#include "microstage/stage/LiveReading.h"

#include "microstage/stage/StageProtocol.h"

#include <cmath>

std::optional<TLiveReading> DecodeLiveReading(QStringView reply, bool decodeWanted, bool calibrated,
                                              const CalibrationParameters& parameters) {
    if (!decodeWanted || ReplyLetter(reply) != u'R')
        return std::nullopt;
    const DecodedReply decoded = DecodePositionReply(reply);
    StageReading reading = decoded.reading;
    if (calibrated)
        ApplyCalibration(reading.X, reading.Y, reading.Z, parameters);
    // Checked after calibration, so a finite raw value that a scale factor carries past single
    // precision is also dropped.
    if (!std::isfinite(reading.X) || !std::isfinite(reading.Y) || !std::isfinite(reading.Z))
        return std::nullopt;
    return TLiveReading{reading, decoded.status};
}
