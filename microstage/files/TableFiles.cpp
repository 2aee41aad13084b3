/*
 * Converts between table rows and comma-separated lines for both the table files and the project
 * file. RowLines reads rows 1 upward until the capacity or the first row not in use. FillRow
 * writes one line back into a row and bounds the length of each cell.
 */
#include "microstage/files/TableFiles.h"

#include "GlobalProcedures/GlobalProcedures.h"
#include "microstage/measure/TTextTable.h"

namespace TableFiles {

QString SaveDialogTitle(TableKind kind) {
    switch (kind) {
    case TableKind::Coordinates:
        return QStringLiteral("Select save file for coordinate data");
    case TableKind::Distances:
        return QStringLiteral("Select save file for distance data");
    case TableKind::Angles:
        return QStringLiteral("Select save file for angle data");
    }
    return {};
}

// Row 0 is the header, so a table of 1000 rows holds 999.
int Capacity(const TTextTable& table) {
    return table.RowCount() - 1;
}

QStringList RowLines(const TTextTable& table) {
    QStringList lines;
    QStringList cells;
    // Stops at the capacity or at the first row not in use, whichever comes first. Rows after a
    // gap are not written.
    for (int row = 1; row <= Capacity(table) && table.RowInUse(row); ++row) {
        cells.clear();
        for (int col = 0; col < table.ColCount(); ++col)
            cells.append(table.Cell(col, row));
        lines.append(cells.join(u','));
    }
    return lines;
}

int FillRow(TTextTable& table, int row, QString line) {
    int cut = 0;
    QString field;
    // Exactly ColCount fields are taken, each by ExtractField, so extra fields in the line are
    // never read.
    for (int col = 0; col < table.ColCount(); ++col) {
        ExtractField(line, field, u',');
        // Worked example: a 300-unit field becomes 256 units, or 255 when unit 256 is a high
        // surrogate.
        if (field.size() > MaxCellLength) {
            field.truncate(MaxCellLength);
            // Never keep half of a character that needs two UTF-16 units.
            if (field.back().isHighSurrogate())
                field.chop(1);
            ++cut;
        }
        table.SetCell(col, row, field);
    }
    return cut;
}

} // namespace TableFiles
