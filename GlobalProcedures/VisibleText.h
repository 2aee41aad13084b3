#pragma once
// Text from outside (a file's line, a controller's reply) quoted in a message
// or a log: carriage returns, line feeds, NULs and other control characters
// become escapes, so that nothing is cut short or hidden and one quote stays
// one line.

#include <QString>
#include <QStringView>

// "\r", "\n", "\\" and "\x00".."\x1f", "\x7f" for the control characters.
QString VisibleText(QStringView text);
