#include "tools/stagesim/StageController.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace stagesim {

namespace {

constexpr qint64 MaxCount = 999999; // six digits

qint64 countOf(double millimetres) {
    return std::clamp<qint64>(-std::llround(millimetres * 1000.0), -MaxCount, MaxCount);
}

// Go-to fields carry whole millimetres; the field layout is fixed at seven
// characters, but a long number can push the next field along, so the
// numbers are taken as they come rather than by position.
std::optional<Vec3> goToTarget(const QByteArray& command) {
    static const QRegularExpression number(QStringLiteral("[+-]?\\d+"));
    QByteArray fields = command.mid(2);
    if (fields.endsWith("00"))
        fields.chop(2);
    QList<double> values;
    auto it = number.globalMatch(QString::fromLatin1(fields));
    while (it.hasNext() && values.size() < 4)
        values.append(it.next().captured().toDouble());
    if (values.size() != 3)
        return std::nullopt;
    return Vec3{values[0], values[1], values[2]};
}

} // namespace

StageController::StageController(SimulatedStage stage)
    : stage_(stage) {}

QByteArray StageController::countField(double millimetres) {
    const qint64 count = countOf(millimetres);
    QByteArray field = QByteArray::number(std::abs(count)).rightJustified(6, '0');
    field.prepend(count < 0 ? '-' : ' ');
    return field;
}

double StageController::decodedCoordinate(double millimetres) {
    const qint64 count = countOf(millimetres);
    return count == 0 ? 0.0 : -double(count) / 1000.0;
}

QByteArray StageController::layout(char letter, char status, Vec3 p) const {
    QByteArray text;
    text.reserve(24);
    text.append('B').append(letter);
    text.append(countField(p.x)).append(countField(p.y)).append(countField(p.z));
    text.append(status);
    return text;
}

char StageController::nextStatus(qint64 nowMs) {
    ++positionReplies_;
    if (!pendingStatus_.isEmpty())
        return pendingStatus_.takeFirst();
    const qint64 arrived = stage_.arrivedAtMs();
    if (autoMeasureMs_ > 0 && arrived >= 0 && arrived != autoMeasuredArrival_ &&
        nowMs - arrived >= autoMeasureMs_) {
        autoMeasuredArrival_ = arrived; // one press for each arrival
        return '1';
    }
    if (measureEvery_ > 0 && positionReplies_ % measureEvery_ == 0)
        return '1';
    return '0';
}

std::optional<ControllerReply> StageController::handle(const QByteArray& command, qint64 nowMs) {
    stage_.advanceTo(nowMs);
    if (command.size() < 2 || command[0] != 'B')
        return std::nullopt;

    const char letter = command[1];
    switch (letter) {
    case 'R': {
        const char status = nextStatus(nowMs);
        if (status != '1')
            return ControllerReply{layout('R', status, stage_.position()), std::nullopt};
        ++measuredPoints_;
        const Vec3 p = measuredAt();
        return ControllerReply{
            layout('R', status, p),
            Vec3{decodedCoordinate(p.x), decodedCoordinate(p.y), decodedCoordinate(p.z)}};
    }
    case 'I':
        return ControllerReply{QByteArray(IdentifyReply), std::nullopt};
    case 'J':
        stage_.setAxes(SimulatedStage::Axes::XOnly);
        break;
    case 'K':
        stage_.setAxes(SimulatedStage::Axes::YOnly);
        break;
    case 'L':
        stage_.setAxes(SimulatedStage::Axes::ZOnly);
        break;
    case 'M':
        stage_.setAxes(SimulatedStage::Axes::All);
        break;
    case 'Z':
        stage_.zero();
        break;
    case 'U':
        // "BU10" is the coarse joystick, "BU50" the fine one.
        stage_.setCoarse(command.mid(2, 2) == "10");
        break;
    case 'S':
        // A target that cannot be read is still acknowledged, as the
        // measuring program repeats the command until it is.
        if (const auto target = goToTarget(command))
            stage_.goTo(*target);
        break;
    default:
        return std::nullopt;
    }
    return ControllerReply{layout(letter, '0', stage_.position()), std::nullopt};
}

Vec3 StageController::measuredAt() {
    const Vec3 here = stage_.position();
    if (!part_)
        return here;
    // The part lies still while the origin moves with every zero command.
    const auto onOutline = part_->probe(here + stage_.origin());
    return onOutline ? *onOutline - stage_.origin() : here;
}

} // namespace stagesim
