/*
 * Runs the simulated controller on a pseudo-terminal. Each received line is handled by the
 * StageController at the elapsed-clock time. ReplyFaults plans the reply as pieces, which the
 * terminal sends. The terminal's sent signal for the last piece's tag completes the reply: it is
 * counted, logged and replyDone is emitted. Replies with no pieces complete at once. Two timers
 * add measured points: one queues a status '1' request, the other pushes position lines nobody
 * asked for. Operator commands change the stage, the status queue or silence. Nothing is served
 * until start() opens the log and the terminal and starts the timers.
 */
#include "tools/stagesim/StageSimulator.h"

#include "tools/stagesim/PseudoTerminal.h"

namespace stagesim {

namespace {

// Replies as readable text: damaged bytes and line ends become \xHH.
QByteArray printable(const QByteArray& bytes) {
    // A literal backslash is escaped too, so any "\x" in the log always starts an escape: a
    // backslash becomes \x5c and CR becomes \x0d.
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u > 126 || c == '\\')
            out.append("\\x").append(QByteArray::number(u, 16).rightJustified(2, '0'));
        else
            out.append(c);
    }
    return out;
}

// Negative zero compares equal to 0, so it prints as "0.000" rather than "-0.000".
QString millimetres(double v) {
    return QString::number(v == 0 ? 0.0 : v, 'f', 3);
}

QString pointText(Vec3 p) {
    return millimetres(p.x) + QLatin1Char(',') + millimetres(p.y) + QLatin1Char(',') +
           millimetres(p.z);
}

} // namespace

StageSimulator::StageSimulator(const SimulatorSettings& settings, QObject* parent)
    : QObject(parent)
    , controller_(settings.controller)
    , faults_(settings.faults)
    , terminal_(new PseudoTerminal(this))
    , logPath_(settings.logFile) {
    // now() counts milliseconds from construction. The stage's first advanceTo only sets its
    // clock.
    clock_.start();
    terminal_->setPacing(settings.pacing);
    connect(terminal_, &PseudoTerminal::lineReceived, this, &StageSimulator::handleLine);
    // Only the last piece of a reply carries its tag, so a reply is completed once its whole text
    // has gone out. take() removes it from the in-flight table.
    connect(terminal_, &PseudoTerminal::sent, this,
            [this](quint64 tag) { finish(inFlight_.take(tag)); });
    if (settings.measureIntervalMs > 0) {
        // While nobody polls, one point waits for the next poll; they do not pile up.
        measureTimer_.setInterval(settings.measureIntervalMs);
        connect(&measureTimer_, &QTimer::timeout, this, [this] {
            // Queues at most one waiting '1'.
            if (!controller_.statusPending('1'))
                controller_.requestStatus('1');
        });
    }
    if (settings.unaskedPointsMs > 0)
        startUnaskedPoints(settings.unaskedPointsMs);
}

void StageSimulator::startUnaskedPoints(int intervalMs) {
    // A controller that reports points on its own: lines between the
    // replies, each a measured point that no command asked for.
    unaskedTimer_.setInterval(intervalMs);
    connect(&unaskedTimer_, &QTimer::timeout, this, [this] {
        // The request joins the back of the status queue. The line goes straight out with tag 0,
        // so it skips the fault plan, the sequence number, the log and replyDone, but it still
        // counts as a controller position reply.
        controller_.requestStatus('1');
        if (const auto line = controller_.handle(QByteArrayLiteral("BR00"), now()))
            terminal_->send(line->text + '\r', 0, 0, 0);
    });
}

bool StageSimulator::start(QString* error) {
    if (!logPath_.isEmpty()) {
        log_.setFileName(logPath_);
        // Truncated on every start and unbuffered, so each line is on disk as soon as it is
        // written.
        if (!log_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text |
                       QIODevice::Unbuffered)) {
            *error =
                QStringLiteral("cannot write the log %1: %2").arg(logPath_, log_.errorString());
            return false;
        }
        log_.write("# sequence\tcommand\treply\tdelivery\tmeasured point (mm)\n");
    }
    if (!terminal_->open(error))
        return false;
    // A QTimer's interval stays 0 unless the constructor set it, so only configured timers start.
    if (measureTimer_.interval() > 0)
        measureTimer_.start();
    if (unaskedTimer_.interval() > 0)
        unaskedTimer_.start();
    return true;
}

QString StageSimulator::devicePath() const {
    return terminal_->devicePath();
}

void StageSimulator::handleLine(const QByteArray& line) {
    Pending reply;
    // Every line gets a sequence number, even one the controller does not know.
    reply.sequence = ++sequence_;
    reply.command = line;
    const auto answer = controller_.handle(line, now());
    if (!answer) {
        // Not a command of the controller: a real one stays quiet as well.
        reply.fate = ReplyPlan::Fate::Silent;
        // The sent text stays empty, so the log shows "unanswered" instead of a fate name.
        writeLog(reply);
        return;
    }
    reply.point = answer->measuredPoint;
    const ReplyPlan plan = faults_.plan(answer->text);
    reply.fate = plan.fate;
    // No pieces means the reply was dropped or silenced. The log still shows the text that would
    // have gone out, next to its fate.
    if (plan.pieces.isEmpty()) {
        reply.sentText = answer->text;
        finish(reply);
        return;
    }
    for (const QByteArray& piece : plan.pieces)
        reply.sentText += piece;
    // Sequences start at 1, so a tag is never 0, the value that marks untagged pieces and unasked
    // lines.
    const quint64 tag = quint64(reply.sequence);
    inFlight_.insert(tag, reply);
    for (qsizetype i = 0; i < plan.pieces.size(); ++i) {
        const bool last = i == plan.pieces.size() - 1;
        // Only the first piece waits the plan's delay, each later piece waits the gap, and only
        // the last carries the tag. Three pieces with delay 100 and gap 20 go out as (100, 0), (0,
        // 20), (0, 20, tag).
        terminal_->send(plan.pieces[i], i == 0 ? plan.delayMs : 0, i == 0 ? 0 : plan.gapMs,
                        last ? tag : 0);
    }
}

void StageSimulator::finish(const Pending& reply) {
    ++repliesDone_;
    // statusLine's point count includes only points whose reply went out whole; dropped and
    // damaged replies still count as replies.
    if (reply.point && reply.fate == ReplyPlan::Fate::Whole)
        ++pointsSentWhole_;
    writeLog(reply);
    Q_EMIT replyDone();
}

void StageSimulator::writeLog(const Pending& reply) {
    if (!log_.isOpen())
        return;
    QByteArray line = QByteArray::number(reply.sequence);
    line.append('\t').append(printable(reply.command));
    line.append('\t').append(reply.sentText.isEmpty() ? QByteArray("-")
                                                      : printable(reply.sentText));
    line.append('\t').append(reply.sentText.isEmpty() && reply.fate == ReplyPlan::Fate::Silent
                                 ? QByteArray("unanswered")
                                 : ReplyFaults::fateName(reply.fate));
    line.append('\t').append(reply.point ? pointText(*reply.point).toLatin1() : QByteArray("-"));
    line.append('\n');
    log_.write(line);
}

QString StageSimulator::perform(const OperatorCommand& command) {
    SimulatedStage& stage = controller_.stage();
    // Advancing first makes the change take effect from where the stage is now, not from its last
    // update.
    stage.advanceTo(now());
    using Kind = OperatorCommand::Kind;
    switch (command.kind) {
    case Kind::Measure:
        controller_.requestStatus('1');
        return QStringLiteral("the next position reply is a measured point");
    case Kind::Status:
        controller_.requestStatus(command.status);
        return QStringLiteral("the next position reply carries status %1")
            .arg(QLatin1Char(command.status));
    case Kind::Position:
        stage.setPosition(command.point);
        return QStringLiteral("stage at %1 mm").arg(pointText(stage.position()));
    case Kind::GoTo:
        stage.goTo(command.point);
        return QStringLiteral("travelling to %1 mm").arg(pointText(command.point));
    case Kind::Zero:
        stage.zero();
        return QStringLiteral("origin set here");
    case Kind::Wander:
        stage.setMotion(SimulatedStage::Motion::Wander);
        return QStringLiteral("wandering");
    case Kind::Still:
        stage.setMotion(SimulatedStage::Motion::Still);
        return QStringLiteral("standing still");
    case Kind::Silent:
        // A negative number toggles silence; otherwise 1 turns it on and any other value turns it
        // off.
        faults_.setSilent(command.number < 0 ? !faults_.silent() : command.number == 1);
        return faults_.silent() ? QStringLiteral("silent: no replies")
                                : QStringLiteral("answering again");
    case Kind::Info:
        return statusLine();
    case Kind::Help:
    case Kind::Quit:
    case Kind::Wait:
    case Kind::WaitReplies:
    case Kind::Repeat:
        break;
    }
    return {};
}

QString StageSimulator::statusLine() {
    SimulatedStage& stage = controller_.stage();
    stage.advanceTo(now());
    const Vec3 p = stage.position();
    // Indexed by the Axes enum in its declared order: All, XOnly, YOnly, ZOnly.
    static const char* const axes[] = {"all axes", "X only", "Y only", "Z only"};
    // Travelling takes precedence over the Wander or Still setting.
    const QString motion = stage.travelling() ? QStringLiteral("travelling")
                           : stage.motion() == SimulatedStage::Motion::Wander
                               ? QStringLiteral("moving")
                               : QStringLiteral("still");
    return QStringLiteral("X %1 Y %2 Z %3 mm | %4, %5, %6%7 | %8 replies, %9 points")
        .arg(millimetres(p.x), millimetres(p.y), millimetres(p.z),
             stage.coarse() ? QStringLiteral("coarse") : QStringLiteral("fine"),
             QLatin1String(axes[int(stage.axes())]), motion,
             faults_.silent() ? QStringLiteral(", SILENT") : QString())
        .arg(repliesDone_)
        .arg(pointsSentWhole_);
}

} // namespace stagesim
