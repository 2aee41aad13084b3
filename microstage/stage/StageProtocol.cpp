#include "microstage/stage/StageProtocol.h"

#include "GlobalProcedures/NumberText.h"

#include <cmath>

namespace {

// Positions (0-based) and width of the count fields and the status character.
constexpr qsizetype FieldWidth = 7;
constexpr qsizetype XFieldStart = 2;
constexpr qsizetype YFieldStart = 9;
constexpr qsizetype ZFieldStart = 16;
constexpr qsizetype StatusIndex = 23;

// The part of a reply at [start, start + FieldWidth), cut short at the reply's end.
QStringView countField(QStringView reply, qsizetype start) {
    if (start >= reply.size())
        return {};
    return reply.mid(start, FieldWidth);
}

} // namespace

QString GoToField(float millimetres) {
    // Whole millimetres, toward zero. A target the operator typed can be any
    // float, so very large and non-finite values are written without going
    // through an integer type that could not hold them.
    const long double whole = std::isfinite(millimetres) ? std::truncl(millimetres) : 0.0L;
    const bool negative = whole < 0;
    const long double magnitude = negative ? -whole : whole;
    const QString digits = magnitude < 1e18L
                               ? QString::number(static_cast<qint64>(magnitude))
                               : QString::number(static_cast<double>(magnitude), 'f', 0);
    QString field = digits.rightJustified(6, QLatin1Char('0'));
    if (negative)
        field.prepend(QLatin1Char('-'));
    return field.rightJustified(FieldWidth, QLatin1Char(' '));
}

QString BuildGoToCommand(float x, float y, float z) {
    return QStringLiteral("BS") + GoToField(x) + GoToField(y) + GoToField(z) + QStringLiteral("00");
}

QChar ReplyLetter(QStringView reply) {
    return reply.size() >= 2 ? reply[1] : QChar();
}

float DecodeCountField(QStringView field) {
    // Each step is stored in single precision, as the controller's counts
    // always have been: the value, then micrometres to millimetres, then the
    // sign reversal (the controller counts the opposite way).
    float value = static_cast<float>(NumberText::readCountField(field));
    value = static_cast<float>(static_cast<long double>(value) * 0.001L);
    return -value;
}

DecodedReply DecodePositionReply(QStringView reply) {
    DecodedReply decoded;
    if (ReplyLetter(reply) != QLatin1Char('R'))
        return decoded;
    decoded.isPosition = true;
    decoded.reading.X = DecodeCountField(countField(reply, XFieldStart));
    decoded.reading.Y = DecodeCountField(countField(reply, YFieldStart));
    decoded.reading.Z = DecodeCountField(countField(reply, ZFieldStart));
    if (reply.size() > StatusIndex)
        decoded.status = reply[StatusIndex];
    return decoded;
}

bool StatusIsMeasuredPoint(QChar status) {
    return status == QLatin1Char('1');
}

bool StatusPlaysChimes(QChar status) {
    return status == QLatin1Char('3') || status == QLatin1Char('4') || status == QLatin1Char('6');
}

bool ApplyAcknowledgement(QString& CurrentCommand, QChar letter, bool measureDown, bool lockX,
                          bool lockY, bool lockZ) {
    // A reply carries one letter, so at most one rule applies. The rules do not
    // look at what is pending: an acknowledgement under its condition always
    // puts the position poll back.
    bool acknowledged = false;
    bool beep = false;
    switch (letter.unicode()) {
    case 'J':
        acknowledged = lockX;
        break;
    case 'K':
        acknowledged = lockY;
        break;
    case 'L':
        acknowledged = lockZ;
        break;
    case 'M':
        acknowledged = !lockX && !lockY && !lockZ;
        break;
    case 'Z':
    case 'U':
        acknowledged = beep = measureDown;
        break;
    case 'S':
        acknowledged = beep = !measureDown;
        break;
    default:
        break;
    }
    if (acknowledged)
        CurrentCommand = StageCommands::PositionPoll;
    return beep;
}
