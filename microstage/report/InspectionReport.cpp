/*
 * Writes the part's characteristics into the CSV export, either as a section appended to the
 * one-file export or as its own file next to the chosen path.
 */
#include "microstage/report/InspectionReport.h"

namespace InspectionExport {

QStringList CsvLines(const ReportInspection& inspection, const CsvExport::Format& format) {
    if (inspection.IsEmpty())
        return {};
    const QChar s = format.separator;
    QStringList lines{QString(),
                      QStringLiteral("Characteristics"),
                      CsvExport::Record({QStringLiteral("Part"), inspection.summary}, s),
                      CsvExport::Record({QStringLiteral("Rule"), inspection.rule}, s),
                      CsvExport::Record({QStringLiteral("Coordinate system"), inspection.system}, s),
                      CsvExport::Record(inspection.headers, s)};
    for (const QStringList& row : inspection.rows) {
        QStringList cells;
        for (const QString& cell : row)
            cells.append(CsvExport::Cell(cell, format));
        lines.append(CsvExport::Record(cells, s));
    }
    return lines;
}

QString CsvFilePath(const QString& path) {
    QString base = CsvExport::WithSuffix(path);
    // WithSuffix guarantees a four-character ".csv" ending, so chopping 4 leaves the base: "data"
    // and "data.CSV" both give "data_characteristics.csv".
    base.chop(4);
    return base + QStringLiteral("_characteristics.csv");
}

} // namespace InspectionExport
