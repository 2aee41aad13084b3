// ExtractField splits any line: every call shortens the rest of the line or
// reports that nothing but blanks is left, so a loader's loop always ends.
#include "GlobalProcedures/GlobalProcedures.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QString source = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QString field;
    for (int i = 0; i < 8; ++i) {
        const qsizetype before = source.size();
        const bool taken = ExtractField(source, field, QLatin1Char(','));
        if (taken && source.size() >= before && before > 0)
            std::abort();
    }
    return 0;
}
