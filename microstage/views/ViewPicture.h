#pragma once
// Pictures of the views saved as files: a raster image (PNG) at a chosen multiple
// of the size shown, or a vector drawing (SVG, PDF) at the size shown.

#include <QSize>
#include <QString>
#include <functional>
#include <optional>

class QPainter;

enum class PictureFormat { Png, Svg, Pdf };

namespace ViewPicture {

// The format a file name asks for by its suffix (any letter case), if any.
std::optional<PictureFormat> FormatOf(const QString& path);
// The suffix of a format, with its dot: ".png", ".svg", ".pdf".
QString Suffix(PictureFormat format);
// `path`, with the format's suffix added unless it already ends in it.
QString WithSuffix(const QString& path, PictureFormat format);

// The pixel size of a raster picture of a view of `shown` size at `scale`.
QSize PixelSize(QSize shown, double scale);

// Writes a picture of `size` (device-independent pixels) that `paint` draws in
// those coordinates. PNG: `scale` times as many pixels each way. SVG and PDF: the
// shown size (a PDF page of one point per pixel, as QCustomPlot's own PDF
// export makes it); `scale` is ignored.
// `title` names the drawing inside SVG and PDF files. On failure returns false
// and puts a message for the operator into `error`.
bool Write(const QString& path, PictureFormat format, QSize size, double scale,
           const QString& title, const std::function<void(QPainter&)>& paint, QString& error);

// Whether a picture may be written to `path`: nothing there yet, or a regular file
// (never a device or a FIFO). False with a message for the operator in `error`.
bool MayWrite(const QString& path, QString& error);

// The message for a picture that could not be written to `path`.
QString WriteError(const QString& path, const QString& reason = {});

} // namespace ViewPicture
