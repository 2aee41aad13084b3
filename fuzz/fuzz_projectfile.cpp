// A project file of any content is recognised or refused and parsed without a
// crash; no section ever yields more rows than its table holds.
#include "microstage/files/ProjectFile.h"
#include "microstage/files/TextFileCodec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = TextFileCodec::Decode(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    (void)ProjectFile::LooksLikeProject(text);
    const std::array<int, 3> capacity{999, 999, 999};
    const ProjectFile::Content content = ProjectFile::Parse(text, capacity);
    for (std::size_t i = 0; i < 3; ++i)
        if (content.rows[i].size() > capacity[i])
            std::abort();
    (void)ProjectFile::NameProblem(content.name);
    return 0;
}
