/*
 * Turns the three record tables into what the report and the spreadsheet export carry: a title and
 * column names picked by table kind, and the rows in use as lists of cell texts. In Title and
 * Headers the coordinates case breaks out of the switch to the shared return, so it and any kind
 * not listed get the coordinates title and columns. Rows reads a TTextTable cell by cell and keeps
 * none of its own state.
 */
#include "microstage/report/ResultTables.h"

#include "microstage/measure/TTextTable.h"

namespace ResultTables {

QString Title(TableKind kind) {
    switch (kind) {
    case TableKind::Distances:
        return QStringLiteral("Inferred Distances (mm)");
    case TableKind::Angles:
        return QStringLiteral("Inferred Angles (degrees)");
    case TableKind::Coordinates:
        break;
    }
    return QStringLiteral("Measured Coordinates (mm)");
}

QStringList Headers(TableKind kind) {
    switch (kind) {
    case TableKind::Distances:
        return {QStringLiteral("Pt 1"),         QStringLiteral("Pt 2"),
                QStringLiteral("delta X (mm)"), QStringLiteral("delta Y (mm)"),
                QStringLiteral("delta Z (mm)"), QStringLiteral("delta R (mm)")};
    case TableKind::Angles:
        return {QStringLiteral("Pt 1"),
                QStringLiteral("Pt 2"),
                QStringLiteral("Pt 3"),
                QStringLiteral("theta3D (degrees)"),
                QStringLiteral("thetaXY (degrees)"),
                QStringLiteral("thetaXZ (degrees)"),
                QStringLiteral("thetaYZ (degrees)")};
    case TableKind::Coordinates:
        break;
    }
    return {QStringLiteral("Pt"), QStringLiteral("X value (mm)"), QStringLiteral("Y value (mm)"),
            QStringLiteral("Z value (mm)")};
}

QList<QStringList> Rows(const TTextTable& table) {
    QList<QStringList> rows;
    // The loop starts at 1, so row 0 of the table never becomes a data row.
    for (int row = 1; row < table.RowCount(); ++row) {
        // RowInUse alone decides which rows are kept, so a gap between two entries drops out and
        // the later rows move up.
        if (!table.RowInUse(row))
            continue;
        QStringList cells;
        cells.reserve(table.ColCount());
        // Cell takes the column first, then the row.
        for (int col = 0; col < table.ColCount(); ++col)
            cells.append(table.Cell(col, row));
        rows.append(cells);
    }
    return rows;
}

} // namespace ResultTables
