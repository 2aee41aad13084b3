// A sound file of any content in the data folder is decoded or refused
// without a crash: what decodeWav gives lies inside the file and holds whole
// frames only.
#include "platform/TQtSounds.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto sound = platform::decodeWav(bytes);
    if (!sound)
        return 0;
    const int frame = sound->format.bytesPerFrame();
    if (frame <= 0 || sound->samples.size() % frame != 0 || sound->samples.size() > bytes.size())
        std::abort();
    (void)sound->durationMs();
    return 0;
}
