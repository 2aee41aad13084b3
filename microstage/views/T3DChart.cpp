/*
 * A widget drawing a turnable 3D point chart: a box with a back wall, a left wall, a grid,
 * labelled axes and point series, all projected through T3DProjection from the view's rotation,
 * elevation and zoom and from the axis ranges. The frame, the title, the box and the non-live
 * series are painted into a cached pixmap that paintEvent copies from. Live series are drawn over
 * the cache on each paint, so a change to one repaints only the area its points cover. Setters
 * that alter the static picture clear the cache through invalidate. Left drags turn the view,
 * clicks pick points through HitTest, the wheel zooms, and Render, Picture and SavePicture repeat
 * the drawing off screen.
 */
#include "microstage/views/T3DChart.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int TitleGap = 4;
constexpr double TickLength = 4;
const QColor WallColor(250, 250, 240, 190);
const QColor WallEdgeColor(110, 110, 110);
const QColor GridColor(165, 165, 165);
const QColor AxisColor(40, 40, 40);
const QColor TitleColor(0, 0, 160);

// Clips the segment p..q to the box -0.5..0.5 on every axis (Liang-Barsky); false
// when nothing of it lies inside.
bool ClipToBox(std::array<double, 3>& p, std::array<double, 3>& q) {
    // t0 and t1 bound the part of p + t(q - p) that lies inside the box. Each axis gives two
    // half-space tests of the form num * t <= rest, one for each face.
    double t0 = 0, t1 = 1;
    for (int i = 0; i < 3; ++i) {
        const double d = q[i] - p[i];
        const double bounds[2][2] = {{-d, p[i] + 0.5}, {d, 0.5 - p[i]}};
        for (const auto& [num, rest] : bounds) {
            // A segment parallel to this face lies either wholly outside it (rest < 0) or never
            // crosses it.
            if (num == 0) {
                if (rest < 0)
                    return false;
                continue;
            }
            const double t = rest / num;
            if (num < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
    }
    if (t0 > t1)
        return false;
    // p is overwritten first, so q is computed from the saved start.
    const auto p0 = p;
    for (int i = 0; i < 3; ++i) {
        p[i] = p0[i] + t0 * (q[i] - p0[i]);
        q[i] = p0[i] + t1 * (q[i] - p0[i]);
    }
    return true;
}

QString TickText(double value, double step) {
    // Snapping to the step removes the float error that builds up in the callers' repeated t +=
    // step. The decimals follow the step: 0.5 gives ceil(0.30) = 1 and 0.05 gives 2. A snapped
    // negative zero is replaced so that it prints without a sign.
    const double snapped = std::round(value / step) * step;
    const int decimals = step >= 1 ? 0 : int(std::ceil(-std::log10(step)));
    QString text = QString::number(snapped == 0 ? 0.0 : snapped, 'f', decimals);
    return text;
}

} // namespace

T3DChart::T3DChart(QWidget* parent)
    : QWidget(parent) {
    // The 3D chart's own frame has a wider border and a darker gradient end than the default
    // style.
    frameStyle_.borderWidth = 3;
    frameStyle_.gradientEnd = QColor(199, 199, 141);
    // The cached picture covers every pixel, so nothing behind needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(400, 300);
}

void T3DChart::SetTitle(const QString& title) {
    title_ = title;
    invalidate();
}

void T3DChart::SetAxisTitle(Axis axis, const QString& title) {
    axisTitles_[axis] = title;
    invalidate();
}

void T3DChart::SetFrameStyle(const TChartFrameStyle& style) {
    frameStyle_ = style;
    invalidate();
}

void T3DChart::SetLabelStep(double step) {
    labelStep_ = step;
    invalidate();
}

void T3DChart::SetAxisMin(Axis axis, double value) {
    ranges_[axis].min = value;
    invalidate();
}

void T3DChart::SetAxisMax(Axis axis, double value) {
    ranges_[axis].max = value;
    invalidate();
}

void T3DChart::SetRotation(int degrees) {
    // An unchanged angle returns early, so a drag that lands on the same degree keeps the cache.
    if (view_.rotation == degrees)
        return;
    view_.rotation = degrees;
    invalidate();
}

void T3DChart::SetElevation(int degrees) {
    if (view_.elevation == degrees)
        return;
    view_.elevation = degrees;
    invalidate();
}

void T3DChart::SetView(const T3DView& view) {
    view_ = view;
    invalidate();
}

int T3DChart::AddSeries(const SeriesStyle& style) {
    series_.append(Series{style, {}});
    // The series' index is its position in series_, and every per-series call takes this index.
    return SeriesCount() - 1;
}

void T3DChart::Clear(int series) {
    if (!validSeries(series) || series_[series].points.isEmpty())
        return;
    // Bounds are taken before the change, so a live series repaints both where its points were and
    // where they are now.
    const QRect before = liveBounds(series, Projection());
    series_[series].points.clear();
    seriesChanged(series, before);
}

void T3DChart::AddXYZ(int series, double a, double b, double c) {
    if (!validSeries(series))
        return;
    const QRect before = liveBounds(series, Projection());
    series_[series].points.append(Point3{a, b, c});
    seriesChanged(series, before);
}

void T3DChart::AddXYZ(int series, const QList<std::array<double, 3>>& points) {
    if (!validSeries(series) || points.isEmpty())
        return;
    const QRect before = liveBounds(series, Projection());
    for (const auto& [a, b, c] : points)
        series_[series].points.append(Point3{a, b, c});
    seriesChanged(series, before);
}

void T3DChart::SetSinglePoint(int series, double a, double b, double c) {
    if (!validSeries(series))
        return;
    const QRect before = liveBounds(series, Projection());
    series_[series].points.clear();
    series_[series].points.append(Point3{a, b, c});
    seriesChanged(series, before);
}

void T3DChart::SetHollow(int series, bool hollow) {
    if (!validSeries(series) || series_[series].style.hollow == hollow)
        return;
    series_[series].style.hollow = hollow;
    // Only the look changes, so the current bounds cover both the old and the new markers.
    seriesChanged(series, liveBounds(series, Projection()));
}

int T3DChart::Count(int series) const {
    return validSeries(series) ? int(series_[series].points.size()) : 0;
}

const T3DChart::Point3* T3DChart::point(int series, int index) const {
    // Null for an unknown series or index, which makes the value getters return 0.
    if (!validSeries(series) || index < 0 || index >= series_[series].points.size())
        return nullptr;
    return &series_[series].points[index];
}

double T3DChart::XValue(int series, int index) const {
    const Point3* p = point(series, index);
    return p ? p->a : 0.0;
}

double T3DChart::YValue(int series, int index) const {
    const Point3* p = point(series, index);
    return p ? p->b : 0.0;
}

double T3DChart::ZValue(int series, int index) const {
    const Point3* p = point(series, index);
    return p ? p->c : 0.0;
}

QRectF T3DChart::plotArea() const {
    // Room for the title at the top; 15 percent kept free at the right and the bottom
    // for the rotation, elevation and zoom bars.
    const int inset = frameStyle_.borderWidth + 4;
    // For example, a 400 by 300 widget with border 3 and no title gives inset 7 and an area from
    // (7, 7) to (340, 255).
    const int titleHeight = title_.isEmpty() ? 0 : QFontMetrics(titleFont()).height() + TitleGap;
    return QRectF(inset, inset + titleHeight, width() * 0.85 - inset,
                  height() * 0.85 - inset - titleHeight);
}

T3DProjection T3DChart::Projection() const {
    // Built afresh on each call from the current size, view and ranges. Nothing about the
    // projection is cached.
    return T3DProjection(plotArea(), view_, ranges_);
}

bool T3DChart::HitTest(const QPointF& pos, int* series, int* index) const {
    const T3DProjection projection = Projection();
    if (!projection.valid())
        return false;
    double best = std::numeric_limits<double>::max();
    double bestDepth = 0;
    int bestSeries = -1, bestIndex = -1;
    for (int s = 0; s < SeriesCount(); ++s) {
        const Series& candidate = series_[s];
        if (!candidate.style.clickable)
            continue;
        for (int i = 0; i < candidate.points.size(); ++i) {
            const Point3& p = candidate.points[i];
            // Points outside the axis ranges are not drawn, so they cannot be picked.
            if (!projection.contains(p.a, p.b, p.c))
                continue;
            const T3DProjection::Point q = projection.project(p.a, p.b, p.c);
            // A point is picked within its marker radius, scaled for its depth, plus 3 pixels of
            // slack. The nearest centre wins; at equal distance the smaller depth wins, which
            // drawSeries draws on top.
            const double reach = candidate.style.size * q.scale + 3;
            const double distance = std::hypot(pos.x() - q.screen.x(), pos.y() - q.screen.y());
            if (distance > reach)
                continue;
            if (distance < best || (distance == best && q.depth < bestDepth)) {
                best = distance;
                bestDepth = q.depth;
                bestSeries = s;
                bestIndex = i;
            }
        }
    }
    if (bestSeries < 0)
        return false;
    if (series)
        *series = bestSeries;
    if (index)
        *index = bestIndex;
    return true;
}

void T3DChart::invalidate() {
    // Marks the cache stale and schedules a full repaint. Setters that alter the static picture
    // rely on both steps.
    cacheValid_ = false;
    update();
}

QRect T3DChart::liveBounds(int series, const T3DProjection& projection) const {
    const Series& s = series_[series];
    // Empty for a non-live series, because it is drawn into the cache and repainted through
    // invalidate instead.
    if (!s.style.live || !projection.valid())
        return {};
    QRectF bounds;
    for (const Point3& p : s.points) {
        const T3DProjection::Point q = projection.project(p.a, p.b, p.c);
        // Each marker's box reaches 2 pixels past its radius. The union then grows by the line
        // pen's width plus one when points are joined, so antialiased edges and segments stay
        // inside the repainted area.
        const double r = s.style.size * q.scale + 2;
        bounds |= QRectF(q.screen - QPointF(r, r), q.screen + QPointF(r, r));
    }
    if (bounds.isEmpty())
        return {};
    const int pen = s.style.joined ? int(std::ceil(s.style.linePen.widthF())) + 1 : 1;
    return bounds.toAlignedRect().adjusted(-pen, -pen, pen, pen);
}

void T3DChart::seriesChanged(int series, const QRect& before) {
    // A live series repaints the union of its old and new areas. Any other series is part of the
    // cached picture, so the whole cache is rebuilt.
    if (series_[series].style.live)
        update(before | liveBounds(series, Projection()));
    else
        invalidate();
}

void T3DChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    cacheValid_ = false;
}

void T3DChart::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A font change moves the labels and the title. A palette or parent change alters the colour
    // used for the corners outside the rounded frame.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ParentChange)
        cacheValid_ = false;
}

void T3DChart::paintEvent(QPaintEvent* event) {
    const T3DProjection projection = Projection();
    const qreal ratio = devicePixelRatioF();
    // The cache is also rebuilt when the device pixel ratio changes, for example on another
    // screen, because the pixmap is sized in device pixels.
    if (!cacheValid_ || cache_.size() != size() * ratio) {
        // The corners take the parent's window colour so that the rounded panel blends into its
        // surroundings.
        const QColor outside = parentWidget() ? parentWidget()->palette().color(QPalette::Window)
                                              : palette().color(QPalette::Window);
        cache_ = RenderChartFrame(frameStyle_, size(), ratio, outside);
        QPainter cachePainter(&cache_);
        renderStatic(cachePainter, projection);
        cacheValid_ = true;
    }
    QPainter painter(this);
    const QRect dirty = event->rect();
    // Only the dirty rectangle is copied. The source rectangle is in the pixmap's device pixels,
    // which is why it is scaled by the ratio.
    painter.drawPixmap(dirty, cache_,
                       QRectF(QPointF(dirty.topLeft()) * ratio, QSizeF(dirty.size()) * ratio));
    if (!projection.valid())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    // Live series are drawn over the cache on every paint, in series order.
    for (const Series& s : series_) {
        if (s.style.live)
            drawSeries(painter, projection, s);
    }
}

QFont T3DChart::titleFont() const {
    QFont f = font();
    f.setBold(true);
    // A font set in pixels reports a point size of -1, so the title then falls back to 10 points.
    f.setPointSizeF(f.pointSizeF() > 0 ? f.pointSizeF() * 1.2 : 10);
    return f;
}

// Draws only what stays unchanged when live data changes: the title, the box with its grid and
// axes, and the non-live series.
void T3DChart::renderStatic(QPainter& painter, const T3DProjection& projection) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!title_.isEmpty()) {
        painter.setFont(titleFont());
        painter.setPen(TitleColor);
        // The same inset as plotArea, so the title sits in the band that plotArea leaves free
        // above the box.
        const int inset = frameStyle_.borderWidth + 4;
        painter.drawText(QRect(0, inset, width(), QFontMetrics(titleFont()).height()),
                         Qt::AlignCenter, title_);
    }
    if (!projection.valid())
        return;
    painter.setFont(font());
    drawBox(painter, projection);
    for (const Series& s : series_) {
        if (!s.style.live)
            drawSeries(painter, projection, s);
    }
}

namespace {

// Describes one axis line in box coordinates, which run from -0.5 to 0.5 on each axis.
struct AxisGeometry {
    // Box coordinates of the axis line's start, and the unit along it.
    std::array<double, 3> start;
    int along;
};

// The axes lie on the front edges of the box: across on the front bottom edge,
// vertical on the front left edge, depth on the right bottom edge.
const AxisGeometry AxisEdges[3] = {
    {{-0.5, -0.5, -0.5}, 0},
    {{-0.5, -0.5, -0.5}, 1},
    {{0.5, -0.5, -0.5}, 2},
};

// The box of a text of `size` whose nearest side lies `gap` pixels from `anchor` in
// the direction `normal` (a unit vector).
QRectF TextBeside(const QSizeF& size, const QPointF& anchor, const QPointF& normal, double gap) {
    const double reach =
        std::abs(normal.x()) * size.width() / 2 + std::abs(normal.y()) * size.height() / 2;
    const QPointF centre = anchor + normal * (gap + reach);
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

QPointF BoxPoint(const T3DProjection& projection, const std::array<double, 3>& p) {
    return projection.projectBox(p[0], p[1], p[2]).screen;
}

// Screen ends of an axis line: its minimum and its maximum.
std::pair<QPointF, QPointF> AxisOnScreen(const T3DProjection& projection, int axis) {
    const AxisGeometry& g = AxisEdges[axis];
    // The other coordinates stay at the edge's start, and the coordinate along the axis moves to
    // the box's far face.
    auto end = g.start;
    end[g.along] = 0.5;
    return {BoxPoint(projection, g.start), BoxPoint(projection, end)};
}

// The unit normal of an axis line on the side away from the box, where its labels
// go; null for an axis seen end-on.
QPointF AxisNormal(const T3DProjection& projection, const QPointF& p0, const QPointF& p1) {
    const QPointF d = p1 - p0;
    const double length = std::hypot(d.x(), d.y());
    // A line shorter than one pixel counts as seen end-on.
    if (length < 1)
        return {};
    QPointF normal(-d.y() / length, d.x() / length);
    // The normal is turned to point away from the projection's centre, tested at the axis
    // midpoint.
    if (QPointF::dotProduct(normal, (p0 + p1) / 2 - projection.centre()) < 0)
        normal = -normal;
    return normal;
}

} // namespace

void T3DChart::drawBox(QPainter& painter, const T3DProjection& projection) const {
    auto corner = [&](double u, double v, double w) {
        return projection.projectBox(u, v, w).screen;
    };
    // Back wall (far end of the depth axis), filled; left wall (start of the across
    // axis) transparent; no bottom wall.
    const QPolygonF back{corner(-0.5, -0.5, 0.5), corner(0.5, -0.5, 0.5), corner(0.5, 0.5, 0.5),
                         corner(-0.5, 0.5, 0.5)};
    const QPolygonF left{corner(-0.5, -0.5, -0.5), corner(-0.5, -0.5, 0.5), corner(-0.5, 0.5, 0.5),
                         corner(-0.5, 0.5, -0.5)};
    // The back wall is filled first, so the grid, the edges and the series lie over it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(WallColor);
    painter.drawPolygon(back);

    // Grid lines at the label steps: on the back wall for across and vertical, on the
    // left wall for vertical and depth, on the floor for across and depth.
    const std::array<double, 3> steps = labelSteps(projection);
    auto ticks = [&](int axis) {
        QVector<double> result;
        const TAxisRange& r = ranges_[axis];
        const double step = steps[axis];
        // Ticks start at the first multiple of the step not below min. The 1e-9 tolerance keeps a
        // bound that is an exact multiple, but divides to just above a whole number, from losing
        // its tick.
        for (double t = std::ceil(r.min / step - 1e-9) * step; t <= r.max + step * 1e-9; t += step)
            result.append(projection.toBox(T3DProjection::Axis(axis), t));
        return result;
    };
    painter.setPen(QPen(GridColor, 1));
    auto line = [&](std::array<double, 3> a, std::array<double, 3> b) {
        painter.drawLine(BoxPoint(projection, a), BoxPoint(projection, b));
    };
    // Across lines go on the back wall (depth 0.5) and on the floor (vertical -0.5).
    for (double u : ticks(0)) {
        line({u, -0.5, 0.5}, {u, 0.5, 0.5});
        line({u, -0.5, -0.5}, {u, -0.5, 0.5});
    }
    for (double v : ticks(1)) {
        line({-0.5, v, 0.5}, {0.5, v, 0.5});
        line({-0.5, v, -0.5}, {-0.5, v, 0.5});
    }
    for (double w : ticks(2)) {
        line({-0.5, -0.5, w}, {-0.5, 0.5, w});
        line({-0.5, -0.5, w}, {0.5, -0.5, w});
    }

    painter.setBrush(Qt::NoBrush);
    // Edges are drawn after the grid, so grid lines do not cover them.
    painter.setPen(QPen(WallEdgeColor, 1));
    painter.drawPolygon(back);
    painter.drawPolygon(left);

    // Labels are placed for all axes at once, so range ends that meet at a shared corner can avoid
    // each other.
    const QVector<AxisLabel> labels = placeLabels(projection, steps);
    for (Axis axis : {LeftAxis, BottomAxis, DepthAxis})
        drawAxis(painter, projection, axis, steps[axis], labels);
}

std::array<double, 3> T3DChart::labelSteps(const T3DProjection& projection) const {
    std::array<double, 3> steps{};
    const QFontMetrics metrics(font());
    for (int axis = 0; axis < 3; ++axis) {
        const auto [p0, p1] = AxisOnScreen(projection, axis);
        const QPointF d = p1 - p0;
        const double length = std::hypot(d.x(), d.y());
        // A label's footprint along the axis mixes the width of "-100" and a line height according
        // to the axis slope. For example, a 200-pixel horizontal axis with a 30-pixel footprint
        // fits 6 labels, so a range of 0 to 50 asks for about 8.33, and with labelStep 0 that
        // becomes 10.
        const double labelWidth = metrics.horizontalAdvance(QStringLiteral("-100")) + 6;
        const double labelHeight = metrics.height() + 2;
        const double extent =
            length > 0 ? (std::abs(d.x()) * labelWidth + std::abs(d.y()) * labelHeight) / length
                       : labelHeight;
        // At least one label is assumed, so the step stays finite. An end-on axis uses the line
        // height as its extent.
        const int fit = std::max(1, int(length / extent));
        const TAxisRange& r = ranges_[axis];
        steps[axis] = NiceTickStep(labelStep_, (r.max - r.min) / fit);
    }
    return steps;
}

QVector<T3DChart::AxisLabel> T3DChart::AxisLabels() const {
    const T3DProjection projection = Projection();
    if (!projection.valid())
        return {};
    // The same placement that drawBox draws, for callers that need the label boxes.
    return placeLabels(projection, labelSteps(projection));
}

QVector<T3DChart::AxisLabel> T3DChart::placeLabels(const T3DProjection& projection,
                                                   const std::array<double, 3>& steps) const {
    struct Candidate {
        AxisLabel label;
        QPointF normal;
        // end marks the first and the last tick of an axis, which are always placed.
        bool end;
    };
    // The vertical axis first: its labels stand where the others' would meet them.
    const QFontMetrics metrics(font());
    QVector<Candidate> candidates;
    for (Axis axis : {LeftAxis, BottomAxis, DepthAxis}) {
        const AxisGeometry& g = AxisEdges[axis];
        const auto [p0, p1] = AxisOnScreen(projection, axis);
        const QPointF normal = AxisNormal(projection, p0, p1);
        // An axis seen end-on gets no labels at all.
        if (normal.isNull())
            continue;
        const TAxisRange& r = ranges_[axis];
        const double step = steps[axis];
        const double first = std::ceil(r.min / step - 1e-9) * step;
        for (double t = first; t <= r.max + step * 1e-9; t += step) {
            auto at = g.start;
            at[g.along] = projection.toBox(T3DProjection::Axis(axis), t);
            const QPointF p = BoxPoint(projection, at);
            const QString text = TickText(t, step);
            const QRectF box = TextBeside(QSizeF(metrics.horizontalAdvance(text), metrics.height()),
                                          p, normal, TickLength + 2);
            // A tick is an end when it is the first one or when the next tick would pass max.
            const bool end = t == first || t + step > r.max + step * 1e-9;
            candidates.append({{axis, t, text, box}, normal, end});
        }
    }
    // The range ends first, each moved out from its axis where it would cover an end
    // already placed (at the corners where two axes meet); then the labels between,
    // which are left out where they would overlap.
    QVector<AxisLabel> placed;
    const auto overlaps = [&placed](const QRectF& box) {
        return std::any_of(placed.begin(), placed.end(),
                           [&box](const AxisLabel& other) { return other.box.intersects(box); });
    };
    for (Candidate& c : candidates) {
        if (!c.end)
            continue;
        const double limit = 3 * c.label.box.height();
        // Ends move outwards one pixel per try, at most three label heights. An end is placed even
        // if it still overlaps after that.
        for (double moved = 0; overlaps(c.label.box) && moved < limit; moved += 1)
            c.label.box.translate(c.normal);
        placed.append(c.label);
    }
    for (const Candidate& c : candidates) {
        // A label between the ends is dropped when it overlaps any label already placed, including
        // earlier ones on its own axis.
        if (!c.end && !overlaps(c.label.box))
            placed.append(c.label);
    }
    return placed;
}

void T3DChart::drawAxis(QPainter& painter, const T3DProjection& projection, Axis axis, double step,
                        const QVector<AxisLabel>& labels) const {
    const AxisGeometry& g = AxisEdges[axis];
    const auto [p0, p1] = AxisOnScreen(projection, axis);
    const QPointF normal = AxisNormal(projection, p0, p1);
    // An end-on axis gets no line, ticks or title, matching placeLabels, which gives it no labels.
    if (normal.isNull())
        return;
    const QPointF middle = (p0 + p1) / 2;

    painter.setPen(QPen(AxisColor, 1));
    painter.drawLine(p0, p1);
    const TAxisRange& r = ranges_[axis];
    for (double t = std::ceil(r.min / step - 1e-9) * step; t <= r.max + step * 1e-9; t += step) {
        auto at = g.start;
        at[g.along] = projection.toBox(T3DProjection::Axis(axis), t);
        const QPointF p = BoxPoint(projection, at);
        painter.drawLine(p, p + normal * TickLength);
    }
    // How far the labels reach out from the axis, for the title beyond them.
    double labelReach = TickLength + 2;
    for (const AxisLabel& label : labels) {
        if (label.axis != axis)
            continue;
        painter.drawText(label.box, Qt::AlignCenter, label.text);
        const double halfAcross =
            (std::abs(normal.x()) * label.box.width() + std::abs(normal.y()) * label.box.height()) /
            2;
        // labelReach is the farthest any label reaches from the axis line along the normal, so the
        // title also clears end labels that were moved out.
        labelReach =
            std::max(labelReach,
                     std::abs(QPointF::dotProduct(label.box.center() - p0, normal)) + halfAcross);
    }

    if (axisTitles_[axis].isEmpty())
        return;
    QFont titleFont = painter.font();
    titleFont.setBold(true);
    // save and restore keep the bold font, the pen and the rotation from carrying over to the next
    // axis.
    painter.save();
    painter.setFont(titleFont);
    painter.setPen(TitleColor);
    const QFontMetrics titleMetrics(titleFont);
    const QSizeF titleSize(titleMetrics.horizontalAdvance(axisTitles_[axis]) + 4,
                           titleMetrics.height());
    if (axis == LeftAxis) {
        // Written upwards along the vertical axis, like a plan view's left axis title.
        painter.translate(middle + normal * (labelReach + 4 + titleSize.height() / 2));
        painter.rotate(-90);
        painter.drawText(
            QRectF(QPointF(-titleSize.width() / 2, -titleSize.height() / 2), titleSize),
            Qt::AlignCenter, axisTitles_[axis]);
    } else {
        painter.drawText(TextBeside(titleSize, middle, normal, labelReach + 4), Qt::AlignCenter,
                         axisTitles_[axis]);
    }
    painter.restore();
}

void T3DChart::drawSeries(QPainter& painter, const T3DProjection& projection,
                          const Series& series) const {
    const SeriesStyle& style = series.style;
    // Segments are joined in box coordinates and clipped, so a line running to a point outside the
    // ranges stops at the box faces.
    if (style.joined && series.points.size() > 1) {
        painter.setPen(style.linePen);
        for (int i = 1; i < series.points.size(); ++i) {
            const Point3& a = series.points[i - 1];
            const Point3& b = series.points[i];
            std::array<double, 3> p{projection.toBox(T3DProjection::Across, a.a),
                                    projection.toBox(T3DProjection::Vertical, a.b),
                                    projection.toBox(T3DProjection::Depth, a.c)};
            std::array<double, 3> q{projection.toBox(T3DProjection::Across, b.a),
                                    projection.toBox(T3DProjection::Vertical, b.b),
                                    projection.toBox(T3DProjection::Depth, b.c)};
            if (ClipToBox(p, q))
                painter.drawLine(BoxPoint(projection, p), BoxPoint(projection, q));
        }
    }

    // Far pointers first, so that nearer ones cover them.
    struct Drawn {
        QPointF screen;
        double depth, scale;
    };
    QVector<Drawn> drawn;
    drawn.reserve(series.points.size());
    for (const Point3& p : series.points) {
        // Points outside the axis ranges get no marker.
        if (!projection.contains(p.a, p.b, p.c))
            continue;
        const T3DProjection::Point q = projection.project(p.a, p.b, p.c);
        drawn.append(Drawn{q.screen, q.depth, q.scale});
    }
    // The stable sort keeps the insertion order at equal depths, so later points still cover
    // earlier ones.
    std::stable_sort(drawn.begin(), drawn.end(),
                     [](const Drawn& a, const Drawn& b) { return a.depth > b.depth; });
    // A hollow series draws a grey outline with no fill and ignores its colour.
    if (style.hollow) {
        painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 2));
        painter.setBrush(Qt::NoBrush);
    } else {
        painter.setPen(QPen(style.color.darker(170), 1));
        painter.setBrush(style.color);
    }
    for (const Drawn& d : drawn) {
        // The marker size is multiplied by the projection's scale for that point.
        const double r = style.size * d.scale;
        const QRectF box(d.screen - QPointF(r, r), d.screen + QPointF(r, r));
        if (style.pointer == Pointer::Circle)
            painter.drawEllipse(box);
        else
            painter.drawRect(box);
    }
}

void T3DChart::mousePressEvent(QMouseEvent* event) {
    // Only a left press arms a pick. pressPos_ is kept both for the click slop and as the drag
    // origin.
    pressed_ = event->button() == Qt::LeftButton;
    pressPos_ = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void T3DChart::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // mouseMoveEvent clears pressed_ once a drag begins, so the release of a drag picks nothing.
    if (!pressed_ || event->button() != Qt::LeftButton)
        return;
    pressed_ = false;
    // A click, not a drag.
    if ((event->position().toPoint() - pressPos_).manhattanLength() > 3)
        return;
    int series = 0, index = 0;
    if (HitTest(event->position(), &series, &index))
        Q_EMIT SeriesClicked(series, index);
}

void T3DChart::mouseDoubleClickEvent(QMouseEvent* event) {
    // QWidget's default treats the second press of a double click as a new press,
    // and its release would pick the point again: a double click picks once, on its
    // first click.
    event->accept();
}
// ---- pictures and exploring ----

void T3DChart::Render(QPainter& painter, qreal pixelRatio) const {
    // The frame is drawn fresh at pixelRatio rather than copied from the cache, then the static
    // picture, then the live series.
    const QColor outside = parentWidget() ? parentWidget()->palette().color(QPalette::Window)
                                          : palette().color(QPalette::Window);
    painter.drawPixmap(QPointF(0, 0), RenderChartFrame(frameStyle_, size(), pixelRatio, outside));
    const T3DProjection projection = Projection();
    renderStatic(painter, projection);
    if (!projection.valid())
        return;
    for (const Series& s : series_) {
        if (s.style.live)
            drawSeries(painter, projection, s);
    }
}

QImage T3DChart::Picture(double scale) const {
    QImage image(ViewPicture::PixelSize(size(), scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Render(painter, scale);
    return image;
}

bool T3DChart::SavePicture(const QString& path, PictureFormat format, double scale,
                           QString& error) const {
    return ViewPicture::Write(
        path, format, size(), scale, title_,
        [this, scale](QPainter& painter) { Render(painter, scale); }, error);
}

QByteArray T3DChart::Drawing(const QList<Label>& labels) const {
    // Draws the static picture with point labels at their projected positions, without the frame
    // and without live series.
    return ViewPicture::Drawing(size(), [this, &labels](QPaintDevice& device) {
        QPainter painter;
        // When the device cannot be painted on, the drawing stays empty.
        if (!painter.begin(&device))
            return;
        const T3DProjection projection = Projection();
        renderStatic(painter, projection);
        if (projection.valid()) {
            painter.setFont(font());
            for (const Label& label : labels) {
                if (projection.contains(label.a, label.b, label.c))
                    ViewPicture::DrawPointLabel(
                        painter, projection.project(label.a, label.b, label.c).screen, label.text);
            }
        }
        painter.end();
    });
}

namespace {
int WrapDegrees(double degrees) {
    // Rounds to whole degrees and wraps into 0 to 359: -30.4 gives -30, which becomes 330, and 725
    // gives 5.
    const int whole = int(std::lround(degrees)) % 360;
    return whole < 0 ? whole + 360 : whole;
}
} // namespace

void T3DChart::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    // Releasing the button elsewhere ends a drag that is in progress.
    if (!(event->buttons() & Qt::LeftButton)) {
        dragging_ = false;
        return;
    }
    const QPoint moved = event->position().toPoint() - pressPos_;
    if (pressed_) {
        // Within the slop of a click the press stays a click (a pick).
        if (moved.manhattanLength() <= 3)
            return;
        pressed_ = false;
        dragging_ = true;
        // The first move past the slop turns the press into a drag. Angles are then taken from the
        // total offset since the press, so rounding does not accumulate.
        dragStart_ = view_;
    }
    if (!dragging_)
        return;
    // Dragging right brings the front of the box to the right; dragging down
    // brings it down.
    const int rotation = WrapDegrees(dragStart_.rotation + moved.x() * DegreesPerPixel);
    // The minus sign makes a downward move, which has a positive y, lower the elevation.
    const int elevation = WrapDegrees(dragStart_.elevation - moved.y() * DegreesPerPixel);
    if (rotation == view_.rotation && elevation == view_.elevation)
        return;
    SetRotation(rotation);
    SetElevation(elevation);
    Q_EMIT ViewTurned(rotation, elevation);
}

void T3DChart::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    // One notch (120) zooms by a tenth; a fine-grained wheel in proportion.
    T3DView view = view_;
    // For example, zoom 100 and one notch up give 110. Zoom 4 gives 4.4, which rounds back to 4,
    // so the next line forces a step of one and small zooms can still change.
    const int zoom = int(std::lround(view_.zoom * std::pow(1.1, delta / 120.0)));
    view.zoom =
        std::clamp(zoom == view_.zoom ? zoom + (delta > 0 ? 1 : -1) : zoom, MinZoom, MaxZoom);
    // The event is accepted even when the zoom is clamped, so the wheel does not scroll a parent.
    event->accept();
    if (view.zoom != view_.zoom) {
        SetView(view);
        Q_EMIT WheelZoomed(view.zoom);
    }
}

// ---- end pictures and exploring ----
