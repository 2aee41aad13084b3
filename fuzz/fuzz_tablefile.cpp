// A table file of any content loads without a crash: decoded, split into
// lines and each line split into the columns of every kind of table.
#include "microstage/files/TableFiles.h"
#include "microstage/files/TextFileCodec.h"
#include "microstage/measure/TTextTable.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TTextTable tables[] = {TTextTable(4), TTextTable(6), TTextTable(7)};
    const QStringList lines = TextFileCodec::SplitLines(TextFileCodec::Decode(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size))));
    for (TTextTable& table : tables) {
        table.ClearRows();
        const int rows = std::min<int>(int(lines.size()), TableFiles::Capacity(table));
        for (int row = 1; row <= rows; ++row)
            TableFiles::FillRow(table, row, lines.at(row - 1));
        (void)TableFiles::RowLines(table);
    }
    return 0;
}
