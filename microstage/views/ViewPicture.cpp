/*
 * Turns a view into a picture file or a recorded drawing. It picks a format from a path's suffix,
 * builds messages for the operator, and records painting into a QPicture byte array or plays one
 * back. Write checks the size and scale, then asks platform::mayReplace, then paints through the
 * caller's function into a QSaveFile. Size is the size shown in pixels. Scale multiplies only a
 * PNG's pixels; SVG and PDF keep the shown size as their units.
 */
#include "microstage/views/ViewPicture.h"

#include "platform/RegularFile.h"

#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QSaveFile>
#include <QSvgGenerator>
#include <cmath>

namespace ViewPicture {

namespace {

// The pixels per inch of a picture at the size shown.
constexpr int ScreenResolution = 96;

// An SVG drawing of `size` pixels shown, into `out`.
void SetUpSvg(QSvgGenerator& generator, QIODevice& out, QSize size, const QString& title) {
    generator.setOutputDevice(&out);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setResolution(ScreenResolution);
    generator.setTitle(title);
}

} // namespace

std::optional<PictureFormat> FormatOf(const QString& path) {
    // The three suffixes differ, so at most one matches; a path ending in none of them gives
    // nullopt.
    for (PictureFormat format : {PictureFormat::Png, PictureFormat::Svg, PictureFormat::Pdf}) {
        if (path.endsWith(Suffix(format), Qt::CaseInsensitive))
            return format;
    }
    return std::nullopt;
}

QString Suffix(PictureFormat format) {
    switch (format) {
    case PictureFormat::Svg:
        return QStringLiteral(".svg");
    case PictureFormat::Pdf:
        return QStringLiteral(".pdf");
    case PictureFormat::Png:
        // Png breaks out to the ".png" after the switch, which also answers any value outside the
        // three cases.
        break;
    }
    return QStringLiteral(".png");
}

QString WithSuffix(const QString& path, PictureFormat format) {
    // For example, "view.PNG" with Png stays as it is because the match ignores case, while
    // "view.svg" with Png becomes "view.svg.png".
    return FormatOf(path) == format ? path : path + Suffix(format);
}

QSize PixelSize(QSize shown, double scale) {
    // For example, 640x480 at scale 1.5 gives 960x720; lround rounds halves away from zero.
    return QSize(int(std::lround(shown.width() * scale)), int(std::lround(shown.height() * scale)));
}

QString WriteError(const QString& path, const QString& reason) {
    QString text = QStringLiteral("The picture could not be written to %1")
                       .arg(QDir::toNativeSeparators(path));
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    return text + QStringLiteral(".\rChoose a folder where you may write files, with room for it.");
}

bool MayWrite(const QString& path, QString& error) {
    if (platform::mayReplace(path))
        return true;
    error = WriteError(path, platform::notRegularReason());
    return false;
}

QByteArray Drawing(QSize size, const std::function<void(QPaintDevice&)>& paint) {
    // An empty size gives an empty array, and FromDrawing turns that into an empty picture.
    if (size.isEmpty())
        return {};
    QPicture picture;
    // The bounding rect is set before painting, so the drawing's extent is the whole size rather
    // than only what gets painted.
    picture.setBoundingRect(QRect(QPoint(0, 0), size));
    paint(picture);
    return QByteArray(picture.data(), picture.size());
}

QPicture FromDrawing(const QByteArray& drawing) {
    QPicture picture;
    if (!drawing.isEmpty())
        picture.setData(drawing.constData(), uint(drawing.size()));
    return picture;
}

void DrawPointLabel(QPainter& painter, const QPointF& at, const QString& text) {
    QFont font = painter.font();
    font.setBold(false);
    font.setPointSizeF(7);
    // Save and restore give the caller back its own font and pen; the text starts 5 right of and 4
    // above the point.
    painter.save();
    painter.setFont(font);
    painter.setPen(QColor(0x20, 0x20, 0x20));
    painter.drawText(at + QPointF(5, -4), text);
    painter.restore();
}

bool Write(const QString& path, PictureFormat format, QSize size, double scale,
           const QString& title, const std::function<void(QPainter&)>& paint, QString& error) {
    // The negated test also rejects a NaN scale.
    if (size.isEmpty() || !(scale > 0)) {
        error = WriteError(path, QStringLiteral("the view has no size"));
        return false;
    }
    if (!MayWrite(path, error))
        return false;
    // Through a temporary file, so that a failed write leaves an older picture as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = WriteError(path, file.errorString());
        return false;
    }
    bool painted = false;
    switch (format) {
    case PictureFormat::Png: {
        QImage image(PixelSize(size, scale), QImage::Format_ARGB32_Premultiplied);
        // With the pixel ratio set to scale, the paint function draws in shown coordinates while
        // the image holds scale times the pixels.
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            paint(painter);
        }
        QImageWriter writer(&file, "png");
        painted = writer.write(image);
        if (!painted) {
            error = WriteError(path, writer.errorString());
            // Cancelling drops the temporary file, so an existing picture at path is kept.
            file.cancelWriting();
            return false;
        }
        break;
    }
    case PictureFormat::Svg: {
        QSvgGenerator generator;
        SetUpSvg(generator, file, size, title);
        QPainter painter;
        painted = painter.begin(&generator);
        if (painted) {
            paint(painter);
            painted = painter.end();
        }
        break;
    }
    case PictureFormat::Pdf: {
        // One point per pixel shown, as QCustomPlot writes the plan views.
        QPdfWriter writer(&file);
        writer.setResolution(72);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("TavlinSoft"));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setPageSize(
            QPageSize(QSizeF(size), QPageSize::Point, QString(), QPageSize::ExactMatch));
        QPainter painter;
        painted = painter.begin(&writer);
        if (painted) {
            paint(painter);
            painted = painter.end();
        }
        break;
    }
    }
    // Only SVG and PDF reach this check failing, when the painter cannot begin or end on the
    // generator or writer.
    if (!painted) {
        error = WriteError(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    // Only commit puts the new picture in place of path; a failed flush skips the commit.
    if (!file.flush() || !file.commit()) {
        error = WriteError(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace ViewPicture
