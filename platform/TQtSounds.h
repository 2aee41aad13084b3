#pragma once
// Sound playback of the running program.

#include "platform/Sounds.h"

#include <QAudioFormat>
#include <QByteArray>

#include <optional>

namespace platform {

// The samples of a PCM WAV file (8-bit unsigned, 16- or 32-bit signed, or
// 32-bit float; any channel count and rate).
struct TPcmSound {
    QAudioFormat format;
    QByteArray samples;

    qint64 durationMs() const;
};

// nullopt for anything that is not such a file; never reads past `bytes`.
std::optional<TPcmSound> decodeWav(const QByteArray& bytes);

// Sounds are short: 16 MB hold more than a minute and a half of CD-quality
// stereo. A larger file is not read.
inline constexpr qint64 MaxSoundBytes = 16 * 1024 * 1024;

// The sound in a file: only a regular file (or a link to one) of at most
// MaxSoundBytes is read, so that a FIFO or a device in the data folder can
// neither block nor exhaust the program; nullopt for anything else.
std::optional<TPcmSound> readSoundFile(const QString& path);

// How much longer than its own length play() may take before it gives up on a
// device that does not take the samples.
inline constexpr qint64 PlayDeadlineSlackMs = 1000;

class TQtSounds : public ISounds {
public:
    // `dataFolder`: where a site may put its own sounds.
    explicit TQtSounds(QString dataFolder = {});

    void setDataFolder(const QString& dataFolder) { dataFolder_ = dataFolder; }
    const QString& dataFolder() const { return dataFolder_; }

    // The file that play(name) plays: a file of that name, in any letter
    // case, in the data folder, else one of the program's own sounds
    // (":/sounds/..."); empty when there is none.
    QString resolve(const QString& name) const;

    // Blocks for the length of the sound, without an event loop. Any failure
    // (no such sound, a file that is no PCM WAV, no audio device) skips the
    // sound silently.
    void play(const QString& name) override;

    void beep() override;

private:
    QString dataFolder_;
};

} // namespace platform
