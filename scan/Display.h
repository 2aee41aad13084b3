#pragma once
// Output to the scan's log memo. Everything is appended to the memo's last
// line; only a line feed starts a new line.

#include <QString>

class QPlainTextEdit;
class ISio;

// A line feed adds a new empty line, a carriage return is dropped, 32-126 is
// appended as it is and any other character as a space.
void MemoWriteChar(QPlainTextEdit& Memo, char Ch);

// MemoWriteChar applied to every character of Text, in one append.
void MemoWriteText(QPlainTextEdit& Memo, const QString& Text);

// Text completes the last line and the memo ends with a new empty line.
void MemoWriteLine(QPlainTextEdit& Memo, const QString& Text);

// Nothing for Code >= 0; otherwise the text of the result code as a line.
// The system error (SioSystemError) takes its text and number from Sio.
void MemoWriteError(QPlainTextEdit& Memo, int Code, ISio& Sio);

// The memo text of a negative result code other than SioSystemError.
QString SioErrorText(int Code);
