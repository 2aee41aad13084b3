#include "tools/stagesim/StageSimulator.h"

#include "tools/stagesim/PseudoTerminal.h"

namespace stagesim {

namespace {

// Replies as readable text: damaged bytes and line ends become \xHH.
QByteArray printable(const QByteArray& bytes) {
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
    , m_controller(settings.controller)
    , m_faults(settings.faults)
    , m_terminal(new PseudoTerminal(this))
    , m_logPath(settings.logFile) {
    m_clock.start();
    m_terminal->setPacing(settings.pacing);
    connect(m_terminal, &PseudoTerminal::lineReceived, this, &StageSimulator::handleLine);
    connect(m_terminal, &PseudoTerminal::sent, this,
            [this](quint64 tag) { finish(m_inFlight.take(tag)); });
    if (settings.measureIntervalMs > 0) {
        // While nobody polls, one point waits for the next poll; they do not pile up.
        m_measureTimer.setInterval(settings.measureIntervalMs);
        connect(&m_measureTimer, &QTimer::timeout, this, [this] {
            if (!m_controller.statusPending('1'))
                m_controller.requestStatus('1');
        });
    }
    if (settings.unaskedPointsMs > 0)
        startUnaskedPoints(settings.unaskedPointsMs);
}

void StageSimulator::startUnaskedPoints(int intervalMs) {
    // A controller that reports points on its own: lines between the
    // replies, each a measured point that no command asked for.
    m_unaskedTimer.setInterval(intervalMs);
    connect(&m_unaskedTimer, &QTimer::timeout, this, [this] {
        m_controller.requestStatus('1');
        if (const auto line = m_controller.handle(QByteArrayLiteral("BR00"), now()))
            m_terminal->send(line->text + '\r', 0, 0, 0);
    });
}

bool StageSimulator::start(QString* error) {
    if (!m_logPath.isEmpty()) {
        m_log.setFileName(m_logPath);
        if (!m_log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text |
                        QIODevice::Unbuffered)) {
            *error =
                QStringLiteral("cannot write the log %1: %2").arg(m_logPath, m_log.errorString());
            return false;
        }
        m_log.write("# sequence\tcommand\treply\tdelivery\tmeasured point (mm)\n");
    }
    if (!m_terminal->open(error))
        return false;
    if (m_measureTimer.interval() > 0)
        m_measureTimer.start();
    if (m_unaskedTimer.interval() > 0)
        m_unaskedTimer.start();
    return true;
}

QString StageSimulator::devicePath() const {
    return m_terminal->devicePath();
}

void StageSimulator::handleLine(const QByteArray& line) {
    Pending reply;
    reply.sequence = ++m_sequence;
    reply.command = line;
    const auto answer = m_controller.handle(line, now());
    if (!answer) {
        // Not a command of the controller: a real one stays quiet as well.
        reply.fate = ReplyPlan::Fate::Silent;
        writeLog(reply);
        return;
    }
    reply.point = answer->measuredPoint;
    const ReplyPlan plan = m_faults.plan(answer->text);
    reply.fate = plan.fate;
    if (plan.pieces.isEmpty()) {
        reply.sentText = answer->text;
        finish(reply);
        return;
    }
    for (const QByteArray& piece : plan.pieces)
        reply.sentText += piece;
    const quint64 tag = quint64(reply.sequence);
    m_inFlight.insert(tag, reply);
    for (qsizetype i = 0; i < plan.pieces.size(); ++i) {
        const bool last = i == plan.pieces.size() - 1;
        m_terminal->send(plan.pieces[i], i == 0 ? plan.delayMs : 0, i == 0 ? 0 : plan.gapMs,
                         last ? tag : 0);
    }
}

void StageSimulator::finish(const Pending& reply) {
    ++m_repliesDone;
    if (reply.point && reply.fate == ReplyPlan::Fate::Whole)
        ++m_pointsSentWhole;
    writeLog(reply);
    Q_EMIT replyDone();
}

void StageSimulator::writeLog(const Pending& reply) {
    if (!m_log.isOpen())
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
    m_log.write(line);
}

QString StageSimulator::perform(const OperatorCommand& command) {
    SimulatedStage& stage = m_controller.stage();
    stage.advanceTo(now());
    using Kind = OperatorCommand::Kind;
    switch (command.kind) {
    case Kind::Measure:
        m_controller.requestStatus('1');
        return QStringLiteral("the next position reply is a measured point");
    case Kind::Status:
        m_controller.requestStatus(command.status);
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
        m_faults.setSilent(command.number < 0 ? !m_faults.silent() : command.number == 1);
        return m_faults.silent() ? QStringLiteral("silent: no replies")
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
    SimulatedStage& stage = m_controller.stage();
    stage.advanceTo(now());
    const Vec3 p = stage.position();
    static const char* const axes[] = {"all axes", "X only", "Y only", "Z only"};
    const QString motion = stage.travelling() ? QStringLiteral("travelling")
                           : stage.motion() == SimulatedStage::Motion::Wander
                               ? QStringLiteral("moving")
                               : QStringLiteral("still");
    return QStringLiteral("X %1 Y %2 Z %3 mm | %4, %5, %6%7 | %8 replies, %9 points")
        .arg(millimetres(p.x), millimetres(p.y), millimetres(p.z),
             stage.coarse() ? QStringLiteral("coarse") : QStringLiteral("fine"),
             QLatin1String(axes[int(stage.axes())]), motion,
             m_faults.silent() ? QStringLiteral(", SILENT") : QString())
        .arg(m_repliesDone)
        .arg(m_pointsSentWhole);
}

} // namespace stagesim
