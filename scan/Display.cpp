/*
 * Turns characters and result codes into text appended to a read-only log memo. Every write passes
 * through memoChar, which filters characters, and append, which adds the text at the end. Error
 * codes map to fixed texts, except the system error, whose text and number come from the serial
 * layer.
 */
#include "scan/Display.h"

#include "scan/wsc.h"

#include <QPlainTextEdit>

namespace {

// What a character becomes in the memo: itself, '\n' for a new line, or
// nothing (a null QChar) for a carriage return.
QChar memoChar(char16_t ch) {
    // Tested before the printable range, since 10 is below 32 and would otherwise become a space.
    if (ch == '\n')
        return u'\n';
    // A null QChar means "drop"; callers test isNull before appending.
    if (ch == '\r')
        return {};
    // Anything else, such as 0xE9 or a tab, becomes a space.
    if (ch >= 32 && ch <= 126)
        return ch;
    return u' ';
}

void append(QPlainTextEdit& Memo, const QString& Text) {
    if (Text.isEmpty())
        return;
    // insertPlainText writes at the cursor, so without this step text would land wherever the user
    // last clicked.
    Memo.moveCursor(QTextCursor::End);
    Memo.insertPlainText(Text);
}

} // namespace

void MemoWriteChar(QPlainTextEdit& Memo, char Ch) {
    // Going through unsigned char maps bytes 0x80 to 0xFF to 128 to 255 rather than negative
    // values, so they become spaces.
    const QChar shown = memoChar(static_cast<unsigned char>(Ch));
    if (!shown.isNull())
        append(Memo, QString(shown));
}

void MemoWriteText(QPlainTextEdit& Memo, const QString& Text) {
    QString shown;
    shown.reserve(Text.size());
    for (const QChar ch : Text) {
        const QChar c = memoChar(ch.unicode());
        if (!c.isNull())
            shown.append(c);
    }
    append(Memo, shown);
}

void MemoWriteLine(QPlainTextEdit& Memo, const QString& Text) {
    MemoWriteText(Memo, Text + u'\n');
}

QString SioErrorText(int Code) {
    struct TErrorText {
        int code;
        const char* text;
    };
    // Searched linearly; any code not listed, including a positive one, gives "Unknown error".
    static constexpr TErrorText texts[] = {
        {SioBadPortId, "Bad port ID"},
        {SioCannotOpen, "Cannot open port"},
        {SioAlreadyOpen, "Port already open"},
        {SioNoMemory, "Cannot allocate memory"},
        {SioBadDefaults, "Error in default parameters"},
        {SioHardwareError, "Hardware error"},
        {SioBadByteSize, "Unsupported byte size"},
        {SioBadBaudRate, "Unsupported baud rate"},
        {SioOutOfRange, "Parameter out of range"},
        {SioNoBuffers, "Cannot allocate memory for buffers"},
        {SioNoThread, "Cannot start thread"},
    };
    for (const TErrorText& entry : texts) {
        if (entry.code == Code)
            return QLatin1String(entry.text);
    }
    return QStringLiteral("Unknown error");
}

void MemoWriteError(QPlainTextEdit& Memo, int Code, ISio& Sio) {
    if (Code >= 0)
        return;
    if (Code != SioSystemError) {
        MemoWriteLine(Memo, SioErrorText(Code));
        return;
    }
    // Zero-filled so that a layer that writes nothing still yields an empty string.
    char text[120] = {};
    const int number = Sio.SioWinError(text, int(sizeof text));
    text[sizeof text - 1] = '\0'; // whatever the layer did, the text ends here
    MemoWriteLine(Memo, QString::fromLocal8Bit(text));
#ifdef Q_OS_WIN
    MemoWriteLine(Memo, QString::asprintf(" Win32 error %d.", number));
#else
    // The number is the system's (errno), not a Windows one.
    MemoWriteLine(Memo, QString::asprintf(" System error %d.", number));
#endif
}
