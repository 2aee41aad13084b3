#pragma once
// Line faults applied to the replies, so that every failure path of a client
// can be driven on purpose: late, lost, torn and corrupted replies and a
// controller that stops answering.

#include <QByteArray>
#include <QList>
#include <optional>
#include <random>

namespace stagesim {

struct FaultSettings {
    int delayMs = 0;      // every reply starts this late
    int dropEvery = 0;    // every n-th reply is not sent
    int splitPieces = 1;  // every reply is sent in this many pieces
    int splitGapMs = 20;  // pause between the pieces
    bool crlf = false;    // end replies with CR LF instead of CR
    int garbleEvery = 0;  // every n-th reply has one character damaged
    int silentAfter = -1; // no reply at all after this many (-1: never)
    bool noise = false;   // every reply is random bytes of its length (a wrong speed)
    // Random faults, reproducible by seed: probabilities per reply.
    std::optional<quint32> randomSeed;
    double randomDrop = 0.02;
    double randomGarble = 0.02;
    double randomSplit = 0.10;
    double randomDelay = 0.10;
    int randomDelayMaxMs = 400;
};

// What happens to one reply on the line.
struct ReplyPlan {
    enum class Fate { Whole, Garbled, Dropped, Silent };
    Fate fate = Fate::Whole;
    QList<QByteArray> pieces; // the bytes to send, line end included; empty unless sent
    int delayMs = 0;          // before the first piece
    int gapMs = 0;            // between pieces
};

class ReplyFaults {
public:
    explicit ReplyFaults(const FaultSettings& settings);

    // Decides the fate of the next reply (`text` without line end).
    ReplyPlan plan(const QByteArray& text);

    // The operator's silence, on top of --silent-after.
    void setSilent(bool silent) { silent_ = silent; }
    bool silent() const;
    int replies() const { return replies_; }

    static QByteArray fateName(ReplyPlan::Fate fate);

private:
    bool chance(double probability);
    int below(int n);
    void garble(QByteArray& text);
    static QList<QByteArray> split(const QByteArray& bytes, int pieces);

    FaultSettings settings_;
    std::mt19937 random_;
    bool silent_ = false;
    int replies_ = 0;
};

} // namespace stagesim
