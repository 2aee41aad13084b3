#pragma once
// The stage controller's line protocol: command texts, the go-to command,
// position replies and the acknowledgement rules of the pending-command
// register. Widget-free; the reply handler runs it several times a second.

#include "microstage/stage/StageReading.h"

#include <QChar>
#include <QString>
#include <QStringView>

namespace StageCommands {
// Every command starts with "B"; the controller answers with the same letter
// at position 2 of its reply. Each goes out followed by a carriage return.
inline const QString PositionPoll = QStringLiteral("BR00");
inline const QString XAxisOnly = QStringLiteral("BJ00");
inline const QString YAxisOnly = QStringLiteral("BK00");
inline const QString ZAxisOnly = QStringLiteral("BL00");
inline const QString AllAxes = QStringLiteral("BM00");
inline const QString Zero = QStringLiteral("BZ00");
inline const QString JoystickCoarse = QStringLiteral("BU10");
inline const QString JoystickFine = QStringLiteral("BU50");
// The port locator's identification exchange.
inline const QString Identify = QStringLiteral("BI");
inline const QString IdentifyReplyStart = QStringLiteral("BIR");
} // namespace StageCommands

// The go-to command: "BS", one field per target, "00". Each target (mm) is
// truncated toward zero to whole millimetres and written with at least six
// digits, a minus sign for negative values, blank-padded in front to seven
// characters: 25 characters while every target has at most six digits, longer
// otherwise (-1000000 gives an eight-character field).
QString BuildGoToCommand(float x, float y, float z);

// One target field of the go-to command (" 000012", "-000003", "1000000").
QString GoToField(float millimetres);

// The letter at position 2 of a reply, or a null QChar when the reply is
// shorter than 2 characters (no letter: neither a position nor an
// acknowledgement).
QChar ReplyLetter(QStringView reply);

struct DecodedReply {
    // Position 2 is "R".
    bool isPosition = false;
    // The raw reading (zero unless isPosition).
    StageReading reading;
    // Position 24, or a null QChar when the reply is shorter than 24 characters
    // or is not a position reply.
    QChar status;
};

// Decodes a position reply (carriage return already removed): the count fields
// at positions 3-9, 10-16, 17-23 are read leniently (a field that is not a
// clean number gives the value of its longest valid leading part, or 0),
// scaled from micrometres to millimetres and negated, each step in single
// precision. Any text is accepted; short replies give short or empty fields.
DecodedReply DecodePositionReply(QStringView reply);

// One count field as the decoder reads it: micrometres to negated millimetres.
float DecodeCountField(QStringView field);

// Status "1": the reading is a measured point to be recorded.
bool StatusIsMeasuredPoint(QChar status);
// Status "3", "4" or "6": "chimes.wav" is played.
bool StatusPlaysChimes(QChar status);

// Applies the acknowledgement rules, in their order, for the reply letter and
// the down states of sbMeasure, sbLockX, sbLockY and sbLockZ: an acknowledged
// one-off command falls back to the position poll. Returns true when the
// system beep is due (zero or joystick acknowledged while measuring, go-to
// acknowledged while not). A null letter changes nothing.
bool ApplyAcknowledgement(QString& CurrentCommand, QChar letter, bool measureDown, bool lockX,
                          bool lockY, bool lockZ);
