/*
 * Implements the result host over in-memory tables and public fields, so tests fill rows with
 * setRow and set the fields before giving the object to an exporter, which reads them back through
 * the overrides. View pictures are flat coloured images drawn on demand, and every picture save is
 * recorded in saved while leaving an empty file at the path.
 */
#pragma once
// The window as the exports see it, without a window: three tables, a project
// name, the calibration and four plain pictures standing in for the views.

#include "microstage/measure/TTextTable.h"
#include "microstage/report/IResultHost.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <array>
#include <memory>

class TFakeResultHost : public IResultHost {
public:
    TFakeResultHost() {
        // Index t is int(TableKind), so with the rows the tests set this gives coordinates 4
        // columns, distances 6 and angles 7.
        const int columns[] = {4, 6, 7};
        for (int t = 0; t < 3; ++t) {
            tables[t] = std::make_unique<TTextTable>(columns[t]);
            tables[t]->SetRowCount(TTextTable::DefaultRowCount);
        }
    }

    TTextTable& table(TableKind kind) { return *tables[int(kind)]; }
    void setRow(TableKind kind, int row, const QStringList& cells) {
        // Cells go to columns 0 onward; columns past the end of the list keep what they held.
        for (int col = 0; col < cells.size(); ++col)
            table(kind).SetCell(col, row, cells[col]);
    }

    const TTextTable& Table(TableKind kind) const override { return *tables[int(kind)]; }
    QString ProjectName() const override { return projectName; }
    bool Calibrated() const override { return calibrated; }
    CalibrationParameters Parameters() const override { return parameters; }
    QString Folder() const override { return folder; }
    QString ViewTitle(int view) const override { return QStringLiteral("View %1").arg(view); }
    QSize ViewSize(int) const override { return viewSize; }
    QImage ViewPicture(int view, double scale) const override {
        // The image holds viewSize times scale in pixels but paints in logical units through the
        // pixel ratio, and a hue of view × 60 degrees sets the views apart.
        QImage image(ViewPicture::PixelSize(viewSize, scale), QImage::Format_RGB32);
        image.setDevicePixelRatio(scale);
        image.fill(QColor::fromHsv(view * 60, 120, 240));
        QPainter painter(&image);
        painter.drawText(QRect(QPoint(0, 0), viewSize), Qt::AlignCenter, ViewTitle(view));
        return image;
    }
    bool SaveViewPicture(int view, const QString& path, PictureFormat format, double scale,
                         QString& error) override {
        // The call is recorded before the open, so a failed save is counted too; opening for
        // writing truncates, leaving an empty file.
        saved.append({view, path, format, scale});
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            error = QStringLiteral("cannot write ") + path;
            return false;
        }
        return true;
    }

    ReportHeader ReportFacts() const override { return facts; }
    std::optional<Uncertainty::TResultContext> ResultUncertainty() const override {
        return uncertainty;
    }

    struct Saved {
        int view;
        QString path;
        PictureFormat format;
        double scale;
    };
    QList<Saved> saved;

    std::array<std::unique_ptr<TTextTable>, 3> tables;
    QString projectName = QStringLiteral("Bracket A");
    bool calibrated = true;
    CalibrationParameters parameters;
    QString folder;
    QSize viewSize{300, 270};
    ReportHeader facts;
    std::optional<Uncertainty::TResultContext> uncertainty;
};
