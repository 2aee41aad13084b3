#pragma once
// The three record tables as they leave the program (report, spreadsheet): their
// titles, their column names with units, and the rows in use.

#include "microstage/files/TableFiles.h"

#include <QList>
#include <QString>
#include <QStringList>

class TTextTable;

namespace ResultTables {

// "Measured Coordinates (mm)", "Inferred Distances (mm)", "Inferred Angles (degrees)".
QString Title(TableKind kind);

// Column names with their units: "Pt", "X value (mm)", ...; "delta X (mm)", ...;
// "theta3D (degrees)", ...
QStringList Headers(TableKind kind);

// Every data row in use (first cell not empty), in table order, as its cells. Rows
// left empty between entries are passed over, so that nothing recorded is lost.
QList<QStringList> Rows(const TTextTable& table);

} // namespace ResultTables
