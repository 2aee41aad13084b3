// The feature section of a project file of any content: the project is split
// as the program splits it, then the text after its "[End]" line is read as
// the feature section, in bounded time and without a crash.
#include "microstage/features/FeatureFile.h"
#include "microstage/files/ProjectFile.h"
#include "microstage/files/TextFileCodec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = TextFileCodec::Decode(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    const ProjectFile::Content content = ProjectFile::Parse(text, {999, 999, 999});
    // The section alone too: a file that is nothing but the section.
    for (const QStringView afterEnd : {QStringView(content.afterEnd), QStringView(text)}) {
        const FeatureFile::TRead read = FeatureFile::ParseSection(afterEnd);
        if (int(read.features.size()) > TFeatureList::Capacity)
            std::abort();
        for (const TFeature& feature : read.features)
            if (!ParsePointList(feature.points))
                std::abort();
    }
    return 0;
}
