// A feature table file of any content is read in bounded time without a
// crash; never more features than the table holds, never more listed lines
// than a message shows.
#include "microstage/features/FeatureFile.h"
#include "microstage/files/TextFileCodec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = TextFileCodec::Decode(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    const FeatureFile::TRead read = FeatureFile::ParseTable(text);
    if (int(read.features.size()) > TFeatureList::Capacity ||
        read.badLines.size() > FeatureFile::MaxListedLines ||
        read.badReasons.size() != read.badLines.size())
        std::abort();
    return 0;
}
