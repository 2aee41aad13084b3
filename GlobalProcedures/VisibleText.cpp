/*
 * Copies the text one character at a time: CR, LF and backslash become two-character escapes, and
 * other C0 controls and DEL become \xNN with two lowercase hex digits.
 */
#include "GlobalProcedures/VisibleText.h"

QString VisibleText(QStringView text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\r')
            shown += QLatin1String("\\r");
        else if (c == u'\n')
            shown += QLatin1String("\\n");
        else if (c == u'\\')
            shown += QLatin1String("\\\\");
        else if (c.unicode() < 32 || c.unicode() == 127)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}
