/*
 * Turns the result tables into separator-delimited text lines for spreadsheets. Field quotes one
 * value when needed, Record joins fields with the separator, and Cell rewrites number texts with
 * the chosen decimal mark. TableLines builds one table from these pieces, and ProjectLines and
 * MoreTableLines stack several tables with titles and blank lines between them. WithSuffix and
 * TableFilePath derive file names from the path the user chose.
 */
#include "microstage/report/CsvExport.h"

#include "GlobalProcedures/NumberText.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/report/ResultTables.h"
#include "microstage/report/UncertaintyColumns.h"

namespace CsvExport {

namespace {
const QString Suffix = QStringLiteral(".csv");
} // namespace

QString Field(const QString& text, QChar separator) {
    // A field is quoted when it holds the separator, a double quote, CR or LF; with ',' the text a
    // "b" becomes "a ""b""", and a,b becomes "a,b".
    const bool quote = text.contains(separator) || text.contains(u'"') || text.contains(u'\n') ||
                       text.contains(u'\r');
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString Record(const QStringList& fields, QChar separator) {
    QString record;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            record += separator;
        record += Field(fields[i], separator);
    }
    return record;
}

QString Cell(const QString& text, const Format& format) {
    // Only texts NumberText::parse accepts are touched, so words keep their dots; with ',' as the
    // mark, "1.500" becomes "1,500".
    if (format.decimalMark == u'.' || !NumberText::parse(text))
        return text;
    QString converted = text;
    converted.replace(u'.', format.decimalMark);
    return converted;
}

QStringList TableLines(TableKind kind, const TTextTable& table, const Format& format,
                       const Uncertainty::TResultContext* uncertainty) {
    QStringList headers = ResultTables::Headers(kind);
    QList<QStringList> rows = ResultTables::Rows(table);
    if (uncertainty)
        UncertaintyColumns::AddWithNotes(kind, table, *uncertainty, headers, rows);
    QStringList lines{Record(headers, format.separator)};
    // Each row is taken by value so its cells can be rewritten; the header row never passes
    // through Cell.
    for (QStringList cells : rows) {
        for (QString& cell : cells)
            cell = Cell(cell, format);
        lines.append(Record(cells, format.separator));
    }
    return lines;
}

QStringList ProjectLines(const QString& projectName, const std::array<const TTextTable*, 3>& tables,
                         const Format& format, const Uncertainty::TResultContext* uncertainty) {
    QStringList lines{Record({QStringLiteral("Project"), projectName}, format.separator)};
    // The kind comes from AllTableKinds by index, so the tables must arrive in that order, and
    // each pointer is dereferenced, so none may be null.
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const TableKind kind = AllTableKinds[i];
        lines.append(QString());
        lines.append(Field(ResultTables::Title(kind), format.separator));
        lines.append(TableLines(kind, *tables[i], format, uncertainty));
    }
    return lines;
}

QStringList MoreTableLines(const QList<ReportTable>& tables, const Format& format) {
    QStringList lines;
    for (const ReportTable& table : tables) {
        if (table.rows.isEmpty())
            continue;
        lines.append(QString());
        lines.append(Field(table.title, format.separator));
        lines.append(Record(table.headers, format.separator));
        for (QStringList cells : table.rows) {
            for (QString& cell : cells)
                cell = Cell(cell, format);
            lines.append(Record(cells, format.separator));
        }
    }
    return lines;
}

QString WithSuffix(const QString& path) {
    return path.endsWith(Suffix, Qt::CaseInsensitive) ? path : path + Suffix;
}

QString TableFilePath(const QString& path, TableKind kind) {
    // The suffix is stripped in any letter case: "run.CSV" with Distances gives
    // "run_distances.csv", and "run" gives the same.
    const QString base =
        path.endsWith(Suffix, Qt::CaseInsensitive) ? path.chopped(Suffix.size()) : path;
    switch (kind) {
    case TableKind::Distances:
        return base + QStringLiteral("_distances") + Suffix;
    case TableKind::Angles:
        return base + QStringLiteral("_angles") + Suffix;
    case TableKind::Coordinates:
        // Coordinates leaves the switch and takes the return below.
        break;
    }
    return base + QStringLiteral("_coordinates") + Suffix;
}

} // namespace CsvExport
