/*
 * Paints the opaque panel behind a chart into a pixmap and picks readable tick steps for axis
 * labels. RenderChartFrame draws in device-independent units onto a pixmap sized in device pixels.
 * NiceTickStep is a pure function of its two steps.
 */
#include "microstage/views/ChartFrame.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

QPixmap RenderChartFrame(const TChartFrameStyle& style, QSize size, qreal devicePixelRatio,
                         const QColor& outside) {
    // The pixmap holds size times the ratio in device pixels, and setting the ratio lets the
    // painter below keep working in device-independent units.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(outside);
    if (size.isEmpty())
        return pixmap;

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen straddles its path, so insetting the rectangle by half the border width keeps the
    // whole stroke inside the pixmap.
    const qreal half = style.borderWidth / 2.0;
    const QRectF outer = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(half, half, -half, -half);

    QLinearGradient gradient(outer.topLeft(), outer.bottomRight());
    gradient.setColorAt(0, style.gradientStart);
    gradient.setColorAt(1, style.gradientEnd);
    painter.setBrush(gradient);
    painter.setPen(style.borderWidth > 0 ? QPen(QColor(64, 64, 64), style.borderWidth)
                                         : QPen(Qt::NoPen));
    painter.drawRoundedRect(outer, style.cornerRadius, style.cornerRadius);

    if (style.bevelWidth > 0) {
        // Lowered: shadow on the top and left edges, light on the bottom and right.
        const qreal inset = style.borderWidth + style.bevelWidth / 2.0;
        const QRectF bevel =
            QRectF(QPointF(0, 0), QSizeF(size)).adjusted(inset, inset, -inset, -inset);
        // The bevel sits inside the border, so its corners are rounded by the radius less the
        // border width, never below zero.
        const qreal radius = qMax<qreal>(0, style.cornerRadius - style.borderWidth);
        QPainterPath upperLeft;
        upperLeft.moveTo(0, 0);
        upperLeft.lineTo(size.width(), 0);
        upperLeft.lineTo(0, size.height());
        upperLeft.closeSubpath();
        painter.setBrush(Qt::NoBrush);
        // The diagonal from top right to bottom left splits the panel: the bevel's stroke is grey
        // inside the upper left triangle and white in the rest.
        painter.setClipPath(upperLeft);
        painter.setPen(QPen(QColor(128, 128, 128), style.bevelWidth));
        painter.drawRoundedRect(bevel, radius, radius);
        QPainterPath lowerRight;
        lowerRight.addRect(QRectF(QPointF(0, 0), QSizeF(size)));
        painter.setClipPath(lowerRight.subtracted(upperLeft));
        painter.setPen(QPen(Qt::white, style.bevelWidth));
        painter.drawRoundedRect(bevel, radius, radius);
    }
    return pixmap;
}

double NiceTickStep(double minStep, double rawStep) {
    // Also catches a NaN rawStep, because comparisons with NaN are false. For example, minStep 0.5
    // and rawStep 3.7 give ratio 7.4, power 1, mantissa 7.4 rounded up to 10, so the step is 5;
    // minStep 0 and rawStep 0.037 give power 0.01 and mantissa 3.7, so the step is 0.05.
    if (!(rawStep > minStep) || !std::isfinite(rawStep))
        return minStep > 0 ? minStep : 1.0;
    const double unit = minStep > 0 ? minStep : 1.0;
    const double ratio = rawStep / unit;
    double power = std::pow(10.0, std::floor(std::log10(ratio)));
    if (minStep > 0 && power < 1)
        power = 1;
    const double mantissa = ratio / power;
    const double nice = mantissa <= 1 ? 1 : mantissa <= 2 ? 2 : mantissa <= 5 ? 5 : 10;
    return unit * nice * power;
}
