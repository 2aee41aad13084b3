/*
 * Plays WAV sounds on the default audio output without running an event loop. play resolves a name
 * to a file in the data folder or among the built-in ":/sounds" resources. readSoundFile reads
 * that file only as a bounded regular file, and decodeWav walks its RIFF chunks into a
 * QAudioFormat and whole-frame samples. The samples are pushed into a QAudioSink by a
 * sleep-and-poll loop, bounded by the sound's length plus PlayDeadlineSlackMs.
 */
#include "platform/TQtSounds.h"

#include "platform/RegularFile.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioSink>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMediaDevices>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cstring>

// The static library's resources are linked in only when referenced.
static void initSoundResources() {
    Q_INIT_RESOURCE(sounds);
}

namespace platform {

namespace {

quint32 le32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}

quint16 le16(const char* p) {
    return qFromLittleEndian<quint16>(p);
}

// Tries the exact name first, then any readable file whose name equals it ignoring case; of
// several case variants, the first in the listing wins. An empty folder gives an empty path, so an
// unset data folder is skipped.
QString findIn(const QString& folder, const QString& name) {
    if (folder.isEmpty())
        return {};
    const QDir dir(folder);
    if (dir.exists(name) && QFileInfo(dir.filePath(name)).isFile())
        return dir.filePath(name);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Readable);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return {};
}

} // namespace

// Counts whole frames only. For example, 88,200 bytes of 16-bit stereo (4 bytes a frame) at 44,100
// Hz are 22,050 frames, or 500 ms. A format with no frame size or no rate gives 0.
qint64 TPcmSound::durationMs() const {
    const int bytesPerFrame = format.bytesPerFrame();
    if (bytesPerFrame <= 0 || format.sampleRate() <= 0)
        return 0;
    return qint64(samples.size() / bytesPerFrame) * 1000 / format.sampleRate();
}

std::optional<TPcmSound> decodeWav(const QByteArray& bytes) {
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    // The first twelve bytes hold "RIFF", the total length (which is not checked) and "WAVE".
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return std::nullopt;

    std::optional<TPcmSound> sound;
    bool haveFormat = false;
    qsizetype pos = 12;
    // Each chunk needs its 8-byte header inside the buffer. body is the declared length clipped to
    // what the buffer holds, so no read goes past the end.
    while (size - pos >= 8) {
        const char* chunk = data + pos;
        const quint32 length = le32(chunk + 4);
        const qsizetype available = size - pos - 8;
        const qsizetype body = std::min<qsizetype>(qsizetype(length), available);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (body < 16)
                return std::nullopt;
            // Within the chunk, the tag is at 8, channels at 10, rate at 12 and bits per sample at
            // 22, which are body offsets 0, 2, 4 and 14.
            const quint16 tag = le16(chunk + 8);
            const quint16 channels = le16(chunk + 10);
            const quint32 rate = le32(chunk + 12);
            const quint16 bits = le16(chunk + 22);
            // WAVE_FORMAT_EXTENSIBLE carries the real tag in its sub-format.
            quint16 kind = tag;
            // The sub-format GUID starts 24 bytes into the body, and its first two bytes are the
            // real tag.
            if (tag == 0xFFFE && body >= 26)
                kind = le16(chunk + 8 + 24);
            QAudioFormat format;
            // Tag 1 is integer PCM and tag 3 is IEEE float. Any other tag, or another bit depth,
            // is refused.
            if (kind == 1 && bits == 8)
                format.setSampleFormat(QAudioFormat::UInt8);
            else if (kind == 1 && bits == 16)
                format.setSampleFormat(QAudioFormat::Int16);
            else if (kind == 1 && bits == 32)
                format.setSampleFormat(QAudioFormat::Int32);
            else if (kind == 3 && bits == 32)
                format.setSampleFormat(QAudioFormat::Float);
            else
                return std::nullopt;
            if (channels == 0 || channels > 8 || rate == 0 || rate > 384000)
                return std::nullopt;
            format.setChannelCount(channels);
            format.setSampleRate(int(rate));
            // A later fmt chunk replaces an earlier one.
            sound = TPcmSound{format, {}};
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A data chunk that comes before any fmt chunk makes the whole file unreadable.
            if (!haveFormat)
                return std::nullopt;
            // A truncated file plays what it holds, in whole frames.
            const int frame = sound->format.bytesPerFrame();
            // frame is at least one byte, since channels is at least 1 and the sample format is
            // set. A 10-byte body with 4-byte frames keeps 8 bytes.
            sound->samples = QByteArray(chunk + 8, body - body % frame);
            return sound;
        }
        // Chunks are padded to an even length.
        const qsizetype step = 8 + qsizetype(length) + (length & 1);
        // A declared length that runs past the buffer ends the walk with no data chunk found.
        if (step > size - pos)
            break;
        pos += step;
    }
    return std::nullopt;
}

std::optional<TPcmSound> readSoundFile(const QString& path) {
    const TFileRead read = readRegularFile(path, MaxSoundBytes);
    if (read.outcome != ReadOutcome::Read)
        return std::nullopt;
    return decodeWav(read.bytes);
}

TQtSounds::TQtSounds(QString dataFolder)
    : dataFolder_(std::move(dataFolder)) {
    initSoundResources();
}

QString TQtSounds::resolve(const QString& name) const {
    // A bare file name: no folder of the name leads out of the two places.
    const QString fileName = QFileInfo(name).fileName();
    // A name that ends in a separator has no file name and plays nothing.
    if (fileName.isEmpty())
        return {};
    QString path = findIn(dataFolder_, fileName);
    if (path.isEmpty())
        path = findIn(QStringLiteral(":/sounds"), fileName);
    return path;
}

void TQtSounds::play(const QString& name) {
    const QString path = resolve(name);
    if (path.isEmpty())
        return;
    const auto sound = readSoundFile(path);
    if (!sound || sound->samples.isEmpty())
        return;

    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    // When there is no output device, or the device cannot take the file's format, the sound is
    // skipped; the format is not converted.
    if (device.isNull() || !device.isFormatSupported(sound->format))
        return;
    QAudioSink sink(device, sound->format);
    QIODevice* out = sink.start();
    if (out == nullptr || sink.error() != QAudio::NoError)
        return;

    // Push the samples as the device takes them, then wait out the rest of
    // the sound. Sleeping (rather than an event loop) keeps every other
    // handler from running meanwhile; the deadline bounds a stuck device.
    const qint64 duration = sound->durationMs();
    // For example, a 500 ms sound may spend at most 1,500 ms in the loop and the wait below
    // together.
    const qint64 deadline = duration + PlayDeadlineSlackMs;
    QElapsedTimer clock;
    clock.start();
    const QByteArray& samples = sound->samples;
    qsizetype written = 0;
    while (written < samples.size() && clock.elapsed() < deadline) {
        const QAudio::Error error = sink.error();
        // Only these errors end playback. UnderrunError, which a starved sink reports, lets the
        // loop keep writing.
        if (error == QAudio::OpenError || error == QAudio::IOError || error == QAudio::FatalError)
            return;
        // Writes no more than the sink reports as free, and no more than is left to write.
        const qsizetype room = std::min<qsizetype>(sink.bytesFree(), samples.size() - written);
        const qint64 n = room > 0 ? out->write(samples.constData() + written, room) : 0;
        if (n < 0)
            return;
        written += n;
        // When the buffer is full, the loop waits 5 ms before trying again.
        if (n == 0)
            QThread::msleep(5);
    }
    // The device's buffer still holds up to its own length of the sound.
    const qint64 buffered =
        std::min<qint64>(sound->format.durationForBytes(qint32(sink.bufferSize())) / 1000, 500);
    // Waits for the buffered tail plus 30 ms, but not past the deadline counted from the start.
    // With a duration of 500 ms and 100 ms buffered, the wait lasts until 630 ms after the start.
    const qint64 rest = std::min(duration + buffered + 30, deadline) - clock.elapsed();
    if (rest > 0)
        QThread::msleep(static_cast<unsigned long>(rest));
    sink.stop();
}

void TQtSounds::beep() {
    QApplication::beep();
}

} // namespace platform
