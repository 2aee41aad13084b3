#pragma once
// Text files of the measuring program: written as UTF-8 without a byte-order
// mark, every line ending with CR LF; read as UTF-8, where bytes that are not
// valid UTF-8 are taken as Windows-1252 so that files written by the old
// Windows program (one byte per character) load with their accents intact.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace TextFileCodec {

// UTF-8 with a Windows-1252 fallback for every byte that does not belong to a
// valid UTF-8 sequence. A leading byte-order mark is dropped.
QString Decode(const QByteArray& bytes);

// The lines of a text, split at CR LF, LF or a lone CR. A terminator at the
// very end does not start another line, so an empty text has no lines.
QStringList SplitLines(const QString& text);

// Each line as UTF-8 followed by CR LF; no lines give no bytes.
QByteArray Encode(const QStringList& lines);

// Reads the whole file into lines. On failure returns false and puts a
// message for the operator into `error`.
bool ReadLines(const QString& path, QStringList& lines, QString& error);

// Writes the lines through a temporary file that replaces `path` only once it
// is complete, so a failed save leaves an existing file as it was. On failure
// returns false and puts a message for the operator into `error`.
bool WriteLines(const QString& path, const QStringList& lines, QString& error);

} // namespace TextFileCodec
