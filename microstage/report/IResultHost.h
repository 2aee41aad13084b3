#pragma once
// What the pictures, the report and the spreadsheet export need from the main
// window: its tables, the project name, the calibration in force, the views and
// the folder where dialogs start. Tests implement it without a window.

#include "microstage/files/TableFiles.h"
#include "microstage/report/InspectionReport.h"
#include "microstage/report/ReportHeader.h"
#include "microstage/report/ReportTable.h"
#include "microstage/stage/Calibration.h"
#include "microstage/uncertainty/ResultUncertainty.h"
#include "microstage/views/ViewPicture.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <optional>

class TTextTable;

class IResultHost {
public:
    virtual ~IResultHost() = default;

    virtual const TTextTable& Table(TableKind kind) const = 0;
    virtual QString ProjectName() const = 0;
    // Whether the coordinates are calibrated ("Calibrated" down) or raw.
    virtual bool Calibrated() const = 0;
    virtual CalibrationParameters Parameters() const = 0;
    // Where the file dialogs start: the data folder.
    virtual QString Folder() const = 0;

    // Views 1..4: X-Y, X-Z, Y-Z, 3D.
    virtual QString ViewTitle(int view) const = 0;
    virtual QSize ViewSize(int view) const = 0;
    virtual QImage ViewPicture(int view, double scale) const = 0;
    virtual bool SaveViewPicture(int view, const QString& path, PictureFormat format, double scale,
                                 QString& error) = 0;

    // ---- report ----
    // The instrument, software and calibration lines of the report's head (the
    // operator's part of it stays empty: the report asks for that).
    virtual ReportHeader ReportFacts() const { return {}; }
    // View 1..4 as a drawing for the report (ViewPicture::Drawing), without the live marker and
    // with `labels` beside the points; empty when the host draws none, and the
    // report then places ViewPicture.
    virtual QByteArray ViewDrawing(int /*view*/, const QList<PointLabel>& /*labels*/) const {
        return {};
    }
    // The part's inspection; empty when nothing is inspected.
    virtual ReportInspection Inspection() const { return {}; }
    // Tables the report and the one-file export carry after the three.
    virtual QList<ReportTable> MoreTables() const { return {}; }
    // ---- end report ----

    // ---- uncertainty ----
    // What the results' uncertainties are found from; none: the report and
    // the export show no U columns.
    virtual std::optional<Uncertainty::TResultContext> ResultUncertainty() const {
        return std::nullopt;
    }
    // ---- end uncertainty ----
};
