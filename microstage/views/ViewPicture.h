#pragma once
// Pictures of the views saved as files: a raster image (PNG) at a chosen multiple
// of the size shown, or a vector drawing (SVG, PDF) at the size shown.

#include <QByteArray>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

class QPaintDevice;
class QPainter;
class QPicture;
class QPointF;

enum class PictureFormat { Png, Svg, Pdf };

// A recorded point named in a drawing of a view: its label (the point number)
// and its stage position.
struct PointLabel {
    QString text;
    double x = 0;
    double y = 0;
    double z = 0;
};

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

// A drawing of `size` (device-independent pixels) that `paint` draws in those
// coordinates, as QPicture data: the recorded drawing commands, which any
// device plays back as it would draw them itself (a PDF keeps vectors and
// text, with fonts sized as drawn).
QByteArray Drawing(QSize size, const std::function<void(QPaintDevice&)>& paint);
// The picture of Drawing's data; a null picture for no data.
QPicture FromDrawing(const QByteArray& drawing);

// Draws `text` beside the point `at` of a drawing: a little right of it and
// above, in a small dark font, so that a marker can be matched to its row.
void DrawPointLabel(QPainter& painter, const QPointF& at, const QString& text);

// The message for a picture that could not be written to `path`.
QString WriteError(const QString& path, const QString& reason = {});

} // namespace ViewPicture
