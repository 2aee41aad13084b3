#pragma once
// The record tables as spreadsheet files (RFC 4180): a header row of the column
// names with units, then one record per row in use; fields that hold the
// separator, a double quote or a line break are quoted, with inner quotes
// doubled. Written as every text file of the program is (TextFileCodec:
// Windows-1252 when every character fits, CR LF line ends). The table and project files are not
// touched by any of this.

#include "microstage/files/TableFiles.h"
#include "microstage/report/ReportTable.h"
#include "microstage/uncertainty/ResultUncertainty.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <array>

class TTextTable;

namespace CsvExport {

struct Format {
    QChar separator = u',';
    // Number cells are written with this decimal mark; a spreadsheet in a locale
    // with a decimal comma reads "1,500" as a number but "1.500" as 1500.
    QChar decimalMark = u'.';
};

QString Field(const QString& text, QChar separator);
QString Record(const QStringList& fields, QChar separator);
// A table cell as written: number texts with the format's decimal mark, every
// other text as it stands.
QString Cell(const QString& text, const Format& format);

// One table: the header row, then the rows in use; with `uncertainty`, a
// U (k=2) column after each value column and a last "Weak geometry" column.
QStringList TableLines(TableKind kind, const TTextTable& table, const Format& format,
                       const Uncertainty::TResultContext* uncertainty = nullptr);

// All three tables in one file: a "Project" record, then for each table a blank
// line, its title on a line of its own, its header row and its rows.
QStringList ProjectLines(const QString& projectName, const std::array<const TTextTable*, 3>& tables,
                         const Format& format,
                         const Uncertainty::TResultContext* uncertainty = nullptr);

// The tables after the three, as ProjectLines lays out each: a blank line,
// the title, the header row and the rows; tables without rows left out, so a
// project without them exports as before.
QStringList MoreTableLines(const QList<ReportTable>& tables, const Format& format);

// The file of one table when each table has its own: "<base>_coordinates.csv",
// "_distances.csv", "_angles.csv", where base is `path` without a ".csv" suffix.
QString TableFilePath(const QString& path, TableKind kind);
// `path` with ".csv" added unless it ends in it (any letter case).
QString WithSuffix(const QString& path);

} // namespace CsvExport
