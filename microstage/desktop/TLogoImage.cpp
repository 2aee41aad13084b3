/*
 * Shows the logo by rendering its SVG over the label's contents on every paint. When the SVG
 * cannot be read, a warning is logged and the label falls back to its own painting of the centred
 * program name.
 */
#include "microstage/desktop/TLogoImage.h"
#include "platform/Logging.h"

#include <QPainter>

TLogoImage::TLogoImage(const QString& svgFile, QWidget* parent)
    : QLabel(parent)
    , renderer_(svgFile) {
    setAccessibleName(QStringLiteral("TavlinSoft logo"));
    setAccessibleDescription(
        QStringLiteral("Double-click to show or hide the maintenance settings"));
    // An unreadable picture is not an error for the caller; the label text keeps the panel's
    // double-click target visible.
    if (!renderer_.isValid()) {
        qCWarning(lcDesktop, "The logo picture %s cannot be read; showing the name instead.",
                  qUtf8Printable(svgFile));
        setText(QStringLiteral("TavlinSoft"));
        setAlignment(Qt::AlignCenter);
    }
}

void TLogoImage::paintEvent(QPaintEvent* event) {
    // Without a valid picture, QLabel draws the fallback text set in the constructor.
    if (!renderer_.isValid()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretched over the whole label, as the picture always was.
    renderer_.render(&painter, QRectF(contentsRect()));
}
