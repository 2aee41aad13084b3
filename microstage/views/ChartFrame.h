#pragma once
// Drawing and scale helpers shared by the plan charts and the 3D chart.

#include <QColor>
#include <QPixmap>
#include <QSize>

// The look of a chart panel: a rounded border around a diagonal gradient, with an
// optional lowered bevel just inside the border.
struct TChartFrameStyle {
    QColor gradientStart = Qt::white;
    QColor gradientEnd = QColor(255, 255, 190);
    int borderWidth = 2;
    int cornerRadius = 10;
    int bevelWidth = 0; // lowered inner bevel; 0 for none
};

// Renders the panel of `size` (device-independent pixels) at `devicePixelRatio`.
// `outside` fills the corners left by the rounding, so that the panel is opaque and
// a chart stacked behind never shows through.
QPixmap RenderChartFrame(const TChartFrameStyle& style, QSize size, qreal devicePixelRatio,
                         const QColor& outside);

// A readable tick step of at least `minStep` for labels that may stand `rawStep`
// apart: `minStep` times 1, 2 or 5 times a power of ten. With `minStep` 0 any power
// of ten may be the base.
double NiceTickStep(double minStep, double rawStep);
