#pragma once
// The expanded uncertainty (k = 2) beside each value of the tables as they
// leave the program: a column after each value column, in micrometres or
// arc-seconds, and the weak geometry of a row in words. The tables keep their
// own columns; only the report and the spreadsheet export get these.

#include "microstage/files/TableFiles.h"
#include "microstage/uncertainty/ResultUncertainty.h"

#include <QList>
#include <QString>
#include <QStringList>

class TTextTable;

namespace UncertaintyColumns {

enum class Names {
    Short, // "U (µm)": the report, where columns are narrow
    Full   // "U delta X (µm)": a spreadsheet, where every column needs its own name
};

// A table's headers and rows in use (as ResultTables gives them) with the
// U column after each value column; a row whose uncertainty cannot be found
// gets empty U cells. The weak geometry of rows goes to `notes`, each
// "<the row's points>: <words>".
void Add(TableKind kind, const TTextTable& table, const Uncertainty::TResultContext& context,
         Names names, QStringList& headers, QList<QStringList>& rows, QStringList& notes);

// The same for a spreadsheet: full names, and the weak geometry in a last
// "Weak geometry" column.
void AddWithNotes(TableKind kind, const TTextTable& table,
                  const Uncertainty::TResultContext& context, QStringList& headers,
                  QList<QStringList>& rows);

// What the U columns mean and the budget they come from, in one paragraph.
QString Explanation(const Uncertainty::TResultContext& context);

} // namespace UncertaintyColumns
