// What loads, saves and loads again the same: the features a feature table
// file of any content yields are saved, and the saved lines read back without
// a refused row into features that save to the very same lines.
#include "microstage/features/FeatureFile.h"
#include "microstage/files/TextFileCodec.h"

#include <cstdint>
#include <cstdlib>

namespace {

QString fileText(const QStringList& lines) {
    return TextFileCodec::Decode(TextFileCodec::Encode(lines));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = TextFileCodec::Decode(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    TFeatureList loaded;
    loaded.Replace(FeatureFile::ParseTable(text).features);
    const QStringList saved = FeatureFile::TableLines(loaded);

    const FeatureFile::TRead again = FeatureFile::ParseTable(fileText(saved));
    if (again.badLineCount != 0 || again.features.size() != loaded.Features().size())
        std::abort();
    TFeatureList reloaded;
    reloaded.Replace(again.features);
    if (FeatureFile::TableLines(reloaded) != saved)
        std::abort();
    return 0;
}
