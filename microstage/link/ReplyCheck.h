#pragma once
// Whether a reply answers the command it came back to. Only such a reply may
// keep the link live: a wrong speed or a noisy line also delivers complete
// lines, and showing their decoded numbers as the position would fake a
// working link. Widget-free; runs for every reply.

#include <QStringView>

// A position reply ("R" at position 2, three clean count fields) to the
// position poll; the reply letter of the command to any other command ("BIR"
// to identify). Every character of the reply must be printable ASCII: noise
// that happens to put the right letter in place is still not an answer.
bool ReplyAnswers(QStringView command, QStringView reply);

// A position reply whose three count fields are whole numbers of at most
// seven characters: blanks, an optional sign, then digits only.
bool IsCleanPositionReply(QStringView reply);
