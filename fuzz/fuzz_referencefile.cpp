// A reference file of any content is read without a crash: decoded, split
// into lines, parsed, and a parsed reference paired with a small table.
#include "microstage/calibrate/Pairing.h"
#include "microstage/calibrate/ReferenceFile.h"
#include "microstage/files/TextFileCodec.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<Calibrate::TableRow> rows{{1, "1", "0.000", "0.000", "0.000"},
                                                       {2, "2", "10.000", "0.000", "0.000"},
                                                       {4, "4", "1.000", "x", "0.000"}};
    const QStringList lines = TextFileCodec::SplitLines(TextFileCodec::Decode(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size))));
    const Calibrate::ReferenceReadResult read = Calibrate::ParseReference(lines);
    if (!read.reference) {
        (void)read.error.Message();
        return 0;
    }
    (void)read.reference->PointIds();
    std::vector<Calibrate::PairingEntry> pairing = Calibrate::DefaultPairing(*read.reference, rows);
    (void)Calibrate::ResolvePairing(*read.reference, pairing, rows);
    if (!pairing.empty()) {
        pairing.front().row = QStringLiteral("4"); // a row without three numbers
        (void)Calibrate::ResolvePairing(*read.reference, pairing, rows);
    }
    return 0;
}
