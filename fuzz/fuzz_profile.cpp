// The setup-file reader takes any file content: every read gives a value or
// the default, never a crash.
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The path is built once per process; the process id in its name keeps fuzzing processes that
    // run side by side from writing to the same file.
    static const QString path =
        QDir::temp().filePath(QStringLiteral("fuzz_profile_%1.ini").arg(qint64(::getpid())));
    {
        // The inner block ends the QFile's life, so the bytes are flushed and the file closed
        // before TIniFile opens the same path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const platform::TIniFile ini(path);
    (void)ini.ReadInteger(QStringLiteral("USB Comms"), QStringLiteral("Port Number"), 99);
    (void)ini.ReadFloat(QStringLiteral("Scale Factors"), QStringLiteral("Alpha X"), 1.0);
    (void)ini.ReadFloat(QStringLiteral("offset angles"), QStringLiteral("theta z"), 0.0);
    (void)ini.ReadString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    return 0;
}
