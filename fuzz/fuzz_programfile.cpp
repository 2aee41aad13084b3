// The part program reader on any bytes: it refuses or reads, never hangs or
// crashes, and what it reads writes back to a text that reads as the same
// program and writes the very same text again.
#include "microstage/program/ProgramFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const Program::ReadOutcome read = Program::ReadProgram(text);
    if (!read.program)
        return 0;
    const QString written = Program::WriteProgram(*read.program);
    const Program::ReadOutcome again = Program::ReadProgram(written);
    if (!again.program || Program::WriteProgram(*again.program) != written)
        std::abort();
    return 0;
}
