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

int Capacity(const TTextTable& table) {
    return table.RowCount() - 1;
}

QStringList RowLines(const TTextTable& table) {
    QStringList lines;
    QStringList cells;
    for (int row = 1; row <= Capacity(table) && table.RowInUse(row); ++row) {
        cells.clear();
        for (int col = 0; col < table.ColCount(); ++col)
            cells.append(table.Cell(col, row));
        lines.append(cells.join(u','));
    }
    return lines;
}

void FillRow(TTextTable& table, int row, QString line) {
    QString field;
    for (int col = 0; col < table.ColCount(); ++col) {
        ExtractField(line, field, u',');
        table.SetCell(col, row, field);
    }
}

} // namespace TableFiles
