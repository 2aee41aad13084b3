#include "tools/stagesim/ReplyFaults.h"

#include <algorithm>

namespace stagesim {

namespace {

// Line noise: characters that never occur in a reply, so that damage can make
// a reply unreadable but never turn it into a different valid one (a status
// "0" never becomes a measured point).
constexpr char Noise[] = {'#', '?', '~', '\x7f', '\xff'};

} // namespace

ReplyFaults::ReplyFaults(const FaultSettings& settings)
    : settings_(settings)
    , random_(settings.randomSeed.value_or(1)) {}

bool ReplyFaults::silent() const {
    return silent_ || (settings_.silentAfter >= 0 && replies_ >= settings_.silentAfter);
}

// The standard distributions differ between libraries; these two keep a seed
// reproducible everywhere.
bool ReplyFaults::chance(double probability) {
    return probability > 0 && double(random_()) / 4294967296.0 < probability;
}

int ReplyFaults::below(int n) {
    return n <= 1 ? 0 : int(random_() % quint32(n));
}

void ReplyFaults::garble(QByteArray& text) {
    if (text.isEmpty())
        return;
    const int at = below(int(text.size()));
    char noise = Noise[below(int(sizeof Noise))];
    if (noise == text[at])
        noise = Noise[0] == text[at] ? Noise[1] : Noise[0];
    text[at] = noise;
}

QList<QByteArray> ReplyFaults::split(const QByteArray& bytes, int pieces) {
    pieces = std::clamp(pieces, 1, int(bytes.size()));
    QList<QByteArray> result;
    qsizetype from = 0;
    for (int i = 0; i < pieces; ++i) {
        const qsizetype to = bytes.size() * (i + 1) / pieces;
        result.append(bytes.mid(from, to - from));
        from = to;
    }
    return result;
}

ReplyPlan ReplyFaults::plan(const QByteArray& text) {
    ReplyPlan plan;
    if (silent()) {
        plan.fate = ReplyPlan::Fate::Silent;
        return plan;
    }
    const int n = ++replies_;
    const bool random = settings_.randomSeed.has_value();

    if ((settings_.dropEvery > 0 && n % settings_.dropEvery == 0) ||
        (random && chance(settings_.randomDrop))) {
        plan.fate = ReplyPlan::Fate::Dropped;
        return plan;
    }

    QByteArray bytes = text;
    if (settings_.noise) {
        // What a line at the wrong speed delivers: any byte but the line end.
        for (char& c : bytes)
            do
                c = char(below(256));
            while (c == '\r' || c == '\n');
        plan.fate = ReplyPlan::Fate::Garbled;
    } else if ((settings_.garbleEvery > 0 && n % settings_.garbleEvery == 0) ||
               (random && chance(settings_.randomGarble))) {
        garble(bytes);
        plan.fate = ReplyPlan::Fate::Garbled;
    }
    bytes.append(settings_.crlf ? "\r\n" : "\r");

    int pieces = settings_.splitPieces;
    plan.delayMs = settings_.delayMs;
    plan.gapMs = settings_.splitGapMs;
    if (random) {
        if (chance(settings_.randomSplit))
            pieces = std::max(pieces, 2 + below(3));
        if (chance(settings_.randomDelay))
            plan.delayMs += below(settings_.randomDelayMaxMs + 1);
    }
    plan.pieces = split(bytes, pieces);
    return plan;
}

QByteArray ReplyFaults::fateName(ReplyPlan::Fate fate) {
    switch (fate) {
    case ReplyPlan::Fate::Whole:
        return "whole";
    case ReplyPlan::Fate::Garbled:
        return "garbled";
    case ReplyPlan::Fate::Dropped:
        return "dropped";
    case ReplyPlan::Fate::Silent:
        return "silent";
    }
    return {};
}

} // namespace stagesim
