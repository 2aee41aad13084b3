#pragma once
// The part's inspection in the report and the spreadsheet export: its
// summary for the report's first page, the decision rule in force, the
// coordinate system, and the characteristics table (nominal, tolerances,
// actual, deviation, U, verdict) as the Inspection window shows it.

#include "microstage/report/CsvExport.h"

#include <QList>
#include <QString>
#include <QStringList>

struct ReportInspection {
    QString summary; // "conforms", "does not conform: 2 characteristics"
    QString rule;    // the decision rule in words
    QString system;  // the alignment in force, or the stage's coordinates
    QStringList headers;
    QList<QStringList> rows;
    bool IsEmpty() const { return rows.isEmpty(); }
};

namespace InspectionExport {

// In the one-file export, after the tables: a blank line, "Characteristics",
// the part's verdict, the rule and the system, the header row and the rows.
// No lines when there are no characteristics.
QStringList CsvLines(const ReportInspection& inspection, const CsvExport::Format& format);
// The characteristics' own file when each table has one:
// "<base>_characteristics.csv".
QString CsvFilePath(const QString& path);

} // namespace InspectionExport
