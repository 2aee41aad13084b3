/*
 * Decides whether a reply line answers the command it was sent for. Any reply must be wholly
 * printable ASCII. The position poll needs reply letter 'R' and three clean fixed-width count
 * fields, identify needs the identify prefix, and any other command needs its second character as
 * the reply letter.
 */
#include "microstage/link/ReplyCheck.h"

#include "microstage/stage/StageProtocol.h"

#include <algorithm>

namespace {

constexpr qsizetype FieldWidth = 7;
// Three seven-character fields from index 2 start at 2, 9 and 16, so a position reply needs at
// least 23 characters.
constexpr qsizetype FieldsEnd = 2 + 3 * FieldWidth;

bool printable(QStringView text) {
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

bool cleanCount(QStringView field) {
    qsizetype i = 0;
    while (i < field.size() && field[i] == u' ')
        ++i;
    if (i < field.size() && (field[i] == u'-' || field[i] == u'+'))
        ++i;
    // Blanks alone or a bare sign, such as "     -", are not a count.
    if (i == field.size())
        return false;
    for (; i < field.size(); ++i)
        if (!field[i].isDigit() || field[i].unicode() > 0x7f)
            return false;
    return true;
}

} // namespace

bool IsCleanPositionReply(QStringView reply) {
    if (reply.size() < FieldsEnd || ReplyLetter(reply) != u'R')
        return false;
    for (qsizetype start = 2; start < FieldsEnd; start += FieldWidth)
        if (!cleanCount(reply.mid(start, FieldWidth)))
            return false;
    return true;
}

bool ReplyAnswers(QStringView command, QStringView reply) {
    if (reply.isEmpty() || !printable(reply))
        return false;
    if (command == StageCommands::PositionPoll)
        return IsCleanPositionReply(reply);
    if (command == StageCommands::Identify)
        return reply.startsWith(StageCommands::IdentifyReplyStart);
    return command.size() >= 2 && ReplyLetter(reply) == command[1];
}
