#pragma once
// The controller's side of the serial protocol: one reply for each command.
//
// Replies use the 24-character layout of a position reply: "B", the command
// letter, three count fields of seven characters (micrometres, with the
// opposite sign of the coordinates the operator reads) and a status
// character. Acknowledgements carry the position too, with status "0"; the
// identify command is answered by "BIR" and a name.

#include "tools/stagesim/SimulatedPart.h"
#include "tools/stagesim/SimulatedStage.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace stagesim {

struct ControllerReply {
    QByteArray text; // without the line end
    // Set when the reply carries status "1": the point as the measuring
    // program decodes it (the negated counts, in millimetres).
    std::optional<Vec3> measuredPoint;
};

class StageController {
public:
    explicit StageController(SimulatedStage stage = SimulatedStage());

    // The reply to one command line (its carriage return removed), or nothing
    // for a line the controller does not know. `nowMs` advances the stage.
    std::optional<ControllerReply> handle(const QByteArray& command, qint64 nowMs);

    // The next position reply carries `status` ('1' a measured point; '3',
    // '4', '6' the other codes). Requests queue up, one per position reply.
    void requestStatus(char status) { pendingStatus_.append(status); }
    bool statusPending(char status) const { return pendingStatus_.contains(status); }
    // Every n-th position reply carries a measured point (0: never).
    void setMeasureEvery(int n) { measureEvery_ = n; }
    // The measure button pressed `ms` after each go-to has arrived (0: never):
    // the next position reply from then on is a measured point.
    void setAutoMeasureMs(int ms) { autoMeasureMs_ = ms; }
    // A part on the stage: measured points near its outline are the outline's.
    void setPart(std::optional<SimulatedPart> part) { part_ = std::move(part); }

    SimulatedStage& stage() { return stage_; }
    const SimulatedStage& stage() const { return stage_; }

    int positionReplies() const { return positionReplies_; }
    int measuredPoints() const { return measuredPoints_; }

    // A count field: seven characters, blank or "-" and six digits of the
    // negated coordinate in micrometres (12.345 mm gives "-012345").
    static QByteArray countField(double millimetres);
    // The coordinate the measuring program reads back from countField().
    static double decodedCoordinate(double millimetres);
    static constexpr char IdentifyReply[] = "BIR stagesim 1.0";

private:
    QByteArray layout(char letter, char status, Vec3 p) const;
    char nextStatus(qint64 nowMs);
    // Where a measured point taken now lies: on the part's outline near the
    // cross-hair, or the stage position.
    Vec3 measuredAt();

    SimulatedStage stage_;
    QList<char> pendingStatus_;
    int measureEvery_ = 0;
    int autoMeasureMs_ = 0;
    qint64 autoMeasuredArrival_ = -1;
    std::optional<SimulatedPart> part_;
    int positionReplies_ = 0;
    int measuredPoints_ = 0;
};

} // namespace stagesim
