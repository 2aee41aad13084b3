// Any reply text reaches the decoder and the acknowledgement rules: no crash,
// no read out of bounds, and the pending command is never left empty.
#include "microstage/stage/StageProtocol.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::uint8_t flags = data[0];
    const QString reply =
        QString::fromLatin1(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const DecodedReply decoded = DecodePositionReply(reply);
    (void)StatusIsMeasuredPoint(decoded.status);
    (void)StatusPlaysChimes(decoded.status);

    QString current = StageCommands::Zero;
    (void)ApplyAcknowledgement(current, ReplyLetter(reply), flags & 1, flags & 2, flags & 4,
                               flags & 8);
    if (current.isEmpty())
        std::abort();
    return 0;
}
