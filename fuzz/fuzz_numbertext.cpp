// Every number-text reader takes any text: no crash, no read out of bounds,
// and what the strict parser accepts the formatter writes back as a number
// that parses again.
#include "GlobalProcedures/NumberText.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    (void)NumberText::readCountField(text);
    (void)NumberText::parseSetupReal(text);
    (void)NumberText::parseSetupInteger(text);

    if (const auto value = NumberText::parse(text); value && std::isfinite(*value)) {
        const QString written = NumberText::formatFixed3(*value);
        if (!NumberText::parse(written))
            std::abort();
        (void)NumberText::formatSetupReal(float(*value));
    }
    return 0;
}
