#pragma once
// The measurement report: the project name, when it was made, the header
// (operator, part, drawing, serial number, instrument, software, calibration
// source and date), whether the coordinates are calibrated or raw with the six
// calibration parameters in force as their fields show them, the four views
// (vector drawings with the point numbers), the three tables with their column
// names and units, and an approval line to sign.
// Laid out by QTextDocument for any paged device (a PDF writer, a printer) and
// cut into pages here, with a header and the page number on every page; a table
// that runs over a page break repeats its header row. Table rows are single
// text blocks with tab stops: QTextDocument's own tables take seconds to lay out
// and paginate at a thousand rows.

#include "microstage/report/InspectionReport.h"
#include "microstage/report/ReportHeader.h"
#include "microstage/report/ReportTable.h"
#include "microstage/stage/Calibration.h"
#include "microstage/uncertainty/ResultUncertainty.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <array>
#include <optional>

class QPageLayout;
class QPageSize;
class QPagedPaintDevice;
class TTextTable;

struct ReportContent {
    QString projectName;
    QDateTime madeAt;
    ReportHeader header;
    bool calibrated = true;
    CalibrationParameters parameters;
    std::array<const TTextTable*, 3> tables{}; // coordinates, distances, angles
    QList<ReportTable> moreTables;             // after those: the features, ...
    // X-Y, X-Z, Y-Z, 3D: a drawing (ViewPicture::Drawing) where there is one (sharp at any zoom),
    // else the picture; a view with neither is left out.
    std::array<QByteArray, 4> drawings;
    std::array<QImage, 4> views;
    // The size a view takes in the layout, in pixels shown; the picture's own
    // size when empty.
    std::array<QSize, 4> viewSizes;
    // The tables with U (k=2) beside each value, found from this; none: without.
    std::optional<Uncertainty::TResultContext> uncertainty;
    // The part's summary on the first page and the characteristics table.
    ReportInspection inspection;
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

    // Pixels per inch of the layout; a device set to it draws the views'
    // recorded drawings at their own size.
    static constexpr int LayoutResolution = 96;

    // Portrait pages of `pageSize` with the report's margins.
    static QPageLayout PageLayout(const QPageSize& pageSize);

    // The text of the header of every page.
    QString HeaderText() const;

private:
    ReportContent content_;
};
