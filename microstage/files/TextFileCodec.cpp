/*
 * Reads and writes the table and project text files. Reading goes through a size-bounded
 * regular-file reader and Decode. Writing joins lines with CRLF, encodes them, and replaces the
 * target through QSaveFile so a failed write leaves any old file unchanged. Failures come back as
 * a message in `error` rather than being shown here, except in ChooseAndReadText.
 */
#include "microstage/files/TextFileCodec.h"

#include "platform/RegularFile.h"

#include <QDir>
#include <QSaveFile>

namespace TextFileCodec {

namespace {

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

// Each line, the last one included, ends in CRLF. For example, "a" and "bc" give "a\r\nbc\r\n", 7
// units, which is the size reserved beforehand.
QByteArray Encode(const QStringList& lines) {
    QString text;
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const QString& line : lines) {
        text.append(line);
        text.append(QLatin1String("\r\n"));
    }
    return platform::encodeText(text);
}

bool ReadText(const QString& path, QString& text, QString& error) {
    // The read is bounded by MaxFileBytes, so an oversized file comes back as TooLarge instead of
    // being loaded.
    platform::TFileRead read = platform::readRegularFile(path, MaxFileBytes);
    switch (read.outcome) {
    case platform::ReadOutcome::Read:
        text = Decode(read.bytes);
        return true;
    case platform::ReadOutcome::NotRegular:
        error = QStringLiteral("Cannot open %1: %2. Please choose a file.")
                    .arg(Native(path), platform::notRegularReason());
        return false;
    case platform::ReadOutcome::TooLarge:
        error = QStringLiteral("Cannot open %1: it is larger than %2, far more than a table or "
                               "project file holds. Please choose another file.")
                    .arg(Native(path), platform::sizeText(MaxFileBytes));
        return false;
    // Both cases share the message that carries the reader's own error text.
    case platform::ReadOutcome::Missing:
    case platform::ReadOutcome::Failed:
        break;
    }
    error = QStringLiteral("Cannot open %1: %2").arg(Native(path), read.error);
    return false;
}

// Unlike ReadText, this shows the read error itself and returns the chosen path together with its
// text, or nothing after a cancel or failure.
std::optional<TChosenText> ChooseAndReadText(platform::IPrompts& prompts, const QString& title,
                                             const QString& folder, const QString& filter) {
    const auto path = prompts.chooseOpenFile(title, folder, filter);
    if (!path)
        return std::nullopt;
    TChosenText chosen{*path, {}};
    QString error;
    if (!ReadText(chosen.path, chosen.text, error)) {
        prompts.showError(error);
        return std::nullopt;
    }
    return chosen;
}

bool ReadLines(const QString& path, QStringList& lines, QString& error) {
    QString text;
    if (!ReadText(path, text, error))
        return false;
    lines = SplitLines(text);
    return true;
}

// Each failure returns false with a message naming the native path. The old file is only replaced
// after commit succeeds.
bool WriteLines(const QString& path, const QStringList& lines, QString& error) {
    // The save would rename a new regular file over whatever stands there.
    if (!platform::mayReplace(path)) {
        error = QStringLiteral("Cannot save to %1: %2. Please choose another file name.")
                    .arg(Native(path), platform::notRegularReason());
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Cannot create %1: %2").arg(Native(path), file.errorString());
        return false;
    }
    const QByteArray bytes = Encode(lines);
    // QSaveFile keeps a small file in its buffer until commit(), and commit()
    // does not report a failed flush: flush first, or a full disk would
    // replace the old file with an empty one and call it a success.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        error = QStringLiteral("Cannot write %1: %2").arg(Native(path), file.errorString());
        // Discarding the temporary file keeps any file already at `path` untouched.
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = QStringLiteral("Cannot write %1: %2").arg(Native(path), file.errorString());
        return false;
    }
    return true;
}

} // namespace TextFileCodec
