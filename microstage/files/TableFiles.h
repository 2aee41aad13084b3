#pragma once
// The comma-separated lines of the record tables, shared by the table files
// and the project file: one line per row in use, its cells joined by ","
// exactly as the table holds them, ending at the first row whose first cell
// is empty.

#include "microstage/model/TableKind.h"

#include <QString>
#include <QStringList>

class TTextTable;

namespace TableFiles {

// Title of the save dialog of each table.
QString SaveDialogTitle(TableKind kind);

// Rows 1, 2, ... up to the row before the first one whose first cell is empty.
QStringList RowLines(const TTextTable& table);

// Far above any number or point text (about 20 characters at most). A
// longer field is cut to this length: the table lays out every cell's whole
// text when it paints, and one field of many megabytes froze the window.
inline constexpr int MaxCellLength = 256;

// Splits `line` with ExtractField into the table's columns of `row`: missing
// fields give empty cells, extra fields are dropped, blanks around fields go,
// and fields are cut to MaxCellLength. Returns how many were cut.
int FillRow(TTextTable& table, int row, QString line);

// Number of data rows the table can hold (row 0 is the header).
int Capacity(const TTextTable& table);

} // namespace TableFiles
