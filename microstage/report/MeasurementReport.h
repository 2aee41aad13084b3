#pragma once
// The measurement report: the project name, when it was made, whether the
// coordinates are calibrated or raw with the six calibration parameters in
// force, the four views and the three tables with their column names and units.
// Laid out by QTextDocument for any paged device (a PDF writer, a printer) and
// cut into pages here, with a header and the page number on every page; a table
// that runs over a page break repeats its header row. Table rows are single
// text blocks with tab stops: QTextDocument's own tables take seconds to lay out
// and paginate at a thousand rows.

#include "microstage/stage/Calibration.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <array>

class QPageLayout;
class QPageSize;
class QPagedPaintDevice;
class TTextTable;

struct ReportContent {
    QString projectName;
    QDateTime madeAt;
    bool calibrated = true;
    CalibrationParameters parameters;
    std::array<const TTextTable*, 3> tables{}; // coordinates, distances, angles
    std::array<QImage, 4> views;               // X-Y, X-Z, Y-Z, 3D; a null image is left out
};

class TMeasurementReport {
public:
    explicit TMeasurementReport(ReportContent content);

    // Lays the report out on the device's page layout and paints every page; the
    // number of pages, or 0 when the device could not be painted on.
    int Paint(QPagedPaintDevice& device) const;

    // Writes the report as a PDF on pages of `pageSize` (A4 or Letter, portrait)
    // through a temporary file; the number of pages, or 0 with a message for the
    // operator in `error`.
    int WritePdf(const QString& path, const QPageSize& pageSize, QString& error) const;

    // Portrait pages of `pageSize` with the report's margins.
    static QPageLayout PageLayout(const QPageSize& pageSize);

    // The text of the header of every page.
    QString HeaderText() const;

private:
    ReportContent content_;
};
