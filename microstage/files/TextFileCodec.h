#pragma once
// Text files of the measuring program: written in Windows-1252 when every
// character fits (the old Windows program reads one byte per character), as
// UTF-8 without a byte-order mark when one does not, every line ending with
// CR LF; read as UTF-8, where bytes that are not
// valid UTF-8 are taken as Windows-1252 so that files written by the old
// Windows program (one byte per character) load with their accents intact.

#include "platform/Prompts.h"
#include "platform/TextCodec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace TextFileCodec {

// Far above the largest real table or project file (999 rows in each table
// come to about 200 KB). A larger file is refused unread.
inline constexpr qint64 MaxFileBytes = 8 * 1024 * 1024;

// UTF-8 with a Windows-1252 fallback for every byte that does not belong to a
// valid UTF-8 sequence (platform/TextCodec.h). A leading byte-order mark is
// dropped.
inline QString Decode(const QByteArray& bytes) {
    return platform::decodeText(bytes);
}

// The lines of a text, split at CR LF, LF or a lone CR. A terminator at the
// very end does not start another line, so an empty text has no lines.
inline QStringList SplitLines(QStringView text) {
    return platform::splitLines(text);
}

// Each line followed by CR LF, in Windows-1252 when every character of the
// whole file fits, else in UTF-8 (platform::encodeText); no lines give no bytes.
QByteArray Encode(const QStringList& lines);

// Reads and decodes the whole file. Only a regular file (or a link to one) of
// at most MaxFileBytes is read. On failure returns false and puts a message
// for the operator into `error`.
bool ReadText(const QString& path, QString& text, QString& error);

// A file the operator chooses in an open dialog, read as ReadText does: its
// path and text, or nothing when the dialog was cancelled or the file could
// not be read (then the operator has been told why).
struct TChosenText {
    QString path;
    QString text;
};
std::optional<TChosenText> ChooseAndReadText(platform::IPrompts& prompts, const QString& title,
                                             const QString& folder, const QString& filter);

// ReadText, split into lines.
bool ReadLines(const QString& path, QStringList& lines, QString& error);

// Writes the lines through a temporary file that replaces `path` only once it
// is complete, so a failed save leaves an existing file as it was. Only a
// regular file (or a link to one: its target) is replaced, never a device, a
// FIFO or a folder. On failure
// returns false and puts a message for the operator into `error`.
bool WriteLines(const QString& path, const QStringList& lines, QString& error);

} // namespace TextFileCodec
