/*
 * Builds and drives the four charts of one form: three QCustomPlot plan views and a 3D view, all
 * given the same geometry so that only the raised one is seen. Each chart has a zoom scroll bar,
 * and the 3D chart also has rotate and elevate bars. Callers name data by a series number from 1
 * to SeriesCount, which picks both a chart and a role. A plan series maps to a QCPGraph in
 * graphs_, and a 3D series maps through series3D_ to the chart's own series number. Zoom bars,
 * zoom resets and FitAll end in new axis ranges. Plan charts replot lazily, and a marker replots
 * only its buffered layer.
 */
#include "microstage/views/TPlotViews.h"

#include "microstage/model/TPlotRecord.h"
#include "microstage/views/T3DChart.h"
#include "microstage/views/TPlanChart.h"

#include <QImage>
#include <QPainterPath>
#include <QScrollBar>
#include <QSignalBlocker>
#include <cmath>
#include <numbers>

namespace {

constexpr int PlanCharts = 3;
// The 3D chart's index in zoomBars_ and zoomRange_, and its place among the four series of each
// role.
constexpr int Chart3D = 3; // chart index of the 3D view
constexpr int BarLength = 121;
constexpr int BarThickness = 17;
constexpr int ZoomBarTop = 210;
// A zoom-bar value p shows every axis from -p to p mm, so 5 is the closest view and 100 the
// widest.
constexpr int ZoomMin = 5;
constexpr int ZoomMax = 100;
// Trough clicks move a bar by this much (the thumb stays at its smallest).
constexpr int ZoomPageStep = 5;
constexpr int AnglePageStep = 10;

// Series numbers run through the four charts four times: recorded points, live
// marker, first construction series, second construction series.
enum Role { Recorded = 0, Marker = 1, FirstConstruction = 2, SecondConstruction = 3 };
// Series 1 to 4 are the recorded points of charts 0 to 3, series 5 to 8 the markers, and so on.
// Example: series 7 gives (7 - 1) % 4 = 2, the Y-Z chart, and series 8 gives 3, the 3D chart.
int ChartOf(int series) {
    return (series - 1) % 4;
}
// Numbering starts at 1, and graphs_ and series3D_ are indexed by series - 1.
bool ValidSeries(int series) {
    return series >= 1 && series <= TPlotViews::SeriesCount;
}

QPainterPath StarPath() {
    // A five-pointed star for a 6-pixel scatter (scaled to the set size): five arms
    // with deep notches between them still read as a star at 7 pixels, where more
    // and thinner arms run together into a round dot.
    QPainterPath path;
    // Ten vertices alternate between the tip radius 3.2 and the notch radius 1.25, 36 degrees
    // apart. The first vertex sits at -pi/2, which points up in y-down pixel coordinates.
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? 3.2 : 1.25;
        const double angle = i * std::numbers::pi / 5 - std::numbers::pi / 2;
        const QPointF p(radius * std::cos(angle), radius * std::sin(angle));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

// Index 0 is X-Y, 1 is X-Z and any other index is Y-Z. Only the two charts with Z on the left axis
// zoom by dragging a rectangle.
TPlanChart::Style PlanStyle(int chart) {
    TPlanChart::Style style;
    style.frame.borderWidth = 2;
    style.frame.cornerRadius = 10;
    style.frame.bevelWidth = 2;
    switch (chart) {
    case 0:
        style.title = QStringLiteral("X-Y Plane");
        style.bottomTitle = QStringLiteral("X (mm)");
        style.leftTitle = QStringLiteral("Y (mm)");
        style.minStepBottom = 1;
        style.minStepLeft = 1;
        break;
    case 1:
        style.title = QStringLiteral("X-Z Plane");
        style.bottomTitle = QStringLiteral("X (mm)");
        style.leftTitle = QStringLiteral("Z (mm)");
        style.frame.gradientEnd = QColor(128, 255, 255);
        style.minStepLeft = 1;
        style.dragZoom = true;
        break;
    default:
        style.title = QStringLiteral("Y-Z Plane");
        style.bottomTitle = QStringLiteral("Y (mm)");
        style.leftTitle = QStringLiteral("Z (mm)");
        style.frame.gradientStart = QColor(196, 196, 255);
        style.frame.gradientEnd = Qt::white;
        style.dragZoom = true;
        break;
    }
    return style;
}

// One colour per plan chart, indexed by chart number from 0. The star's outline is the same colour
// darkened.
const QColor RecordedColors[PlanCharts] = {QColor(255, 0, 0), QColor(255, 255, 0),
                                           QColor(0, 255, 64)};
const QColor MarkerColor(0, 0, 160);
const QColor ConstructionColor(255, 0, 0);
const QColor StaleMarkerColor(0x80, 0x80, 0x80);

// A live position is a cross; an old one a grey ring, unlike any point.
QCPScatterStyle LiveMarkerStyle(bool stale) {
    if (stale)
        return QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(StaleMarkerColor, 2), Qt::NoBrush,
                               13);
    return QCPScatterStyle(QCPScatterStyle::ssPlus, QPen(MarkerColor, 2), Qt::NoBrush, 13);
}

void SetSymmetric(QCPAxis* axis, int p) {
    // Maximum first: with p >= 5 the maximum never falls below the minimum.
    axis->setRangeUpper(p);
    axis->setRangeLower(-p);
}

void SetSymmetric(T3DChart* chart, T3DChart::Axis axis, int p) {
    chart->SetAxisMax(axis, p);
    chart->SetAxisMin(axis, -p);
}

// The bar is a child of the chart, so it is covered and uncovered together with that chart. The
// range is set before the value so that a value of 100 is not clamped to the default range.
QScrollBar* MakeBar(Qt::Orientation orientation, QWidget* chart, const char* name, int min, int max,
                    int value, int pageStep) {
    auto* bar = new QScrollBar(orientation, chart);
    bar->setObjectName(QLatin1String(name));
    if (orientation == Qt::Vertical)
        bar->resize(BarThickness, BarLength);
    else
        bar->resize(BarLength, BarThickness);
    bar->setRange(min, max);
    bar->setPageStep(pageStep);
    bar->setValue(value);
    return bar;
}

} // namespace

TPlotViews::TPlotViews(QWidget* form)
    : QObject(form) {
    static const char* const chartNames[] = {"Chart1", "Chart2", "Chart3"};
    static const char* const zoomNames[] = {"scrlZoomXY", "scrlZoomXZ", "scrlZoomYZ", "scrlZoom3D"};
    for (int c = 0; c < PlanCharts; ++c) {
        auto* chart = new TPlanChart(PlanStyle(c), form);
        chart->setObjectName(QLatin1String(chartNames[c]));
        planCharts_[c] = chart;

        // Lines first, so that the recorded points stay visible on top of them.
        auto lineGraph = [chart] {
            QCPGraph* g = chart->addGraph();
            g->setLineStyle(QCPGraph::lsLine);
            g->setPen(QPen(ConstructionColor, 3));
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
            g->setSelectable(QCP::stNone);
            return g;
        };
        // A graph's index c + 4 * role equals its series number minus one. For example, chart 0's
        // construction graphs are series 9 and 13.
        graphs_[c + 4 * FirstConstruction] = lineGraph();
        graphs_[c + 4 * SecondConstruction] = lineGraph();

        // Qt selection stays off so that a click never changes the stars' look. Clicks reach it
        // through TPlanChart's own point test instead.
        QCPGraph* recorded = chart->addGraph();
        recorded->setLineStyle(QCPGraph::lsNone);
        recorded->setScatterStyle(QCPScatterStyle(
            StarPath(), QPen(RecordedColors[c].darker(220), 0), RecordedColors[c], 7));
        recorded->setSelectable(QCP::stNone);
        graphs_[c + 4 * Recorded] = recorded;
        chart->addClickable(recorded);

        QCPGraph* marker = chart->addGraph();
        // On the buffered marker layer, so moving the marker replots that layer alone.
        marker->setLayer(chart->markerLayer());
        marker->setLineStyle(QCPGraph::lsNone);
        marker->setScatterStyle(LiveMarkerStyle(false));
        marker->setSelectable(QCP::stNone);
        graphs_[c + 4 * Marker] = marker;

        // PointClicked may name any clickable graph of the chart. Only the recorded one is passed
        // on, as series c + 1.
        connect(chart, &TPlanChart::PointClicked, this, [this, c](QCPGraph* g, int index) {
            if (g == graphs_[c + 4 * Recorded])
                Q_EMIT SeriesClicked(c + 1, index);
        });
        // A double click or a leftward drag restores the range the zoom bar last set, not
        // necessarily the widest view.
        connect(chart, &TPlanChart::ZoomResetRequested, this,
                [this, c] { setZoom(c, zoomRange_[c]); });
    }

    chart3D_ = new T3DChart(form);
    chart3D_->setObjectName(QStringLiteral("Chart4"));
    chart3D_->SetTitle(QStringLiteral("3D View"));
    chart3D_->SetAxisTitle(T3DChart::BottomAxis, QStringLiteral("X (mm)"));
    chart3D_->SetAxisTitle(T3DChart::LeftAxis, QStringLiteral("Z (mm)"));
    chart3D_->SetAxisTitle(T3DChart::DepthAxis, QStringLiteral("Y (mm)"));
    chart3D_->SetLabelStep(10);
    T3DChart::SeriesStyle recorded3D;
    recorded3D.color = QColor(255, 0, 0);
    recorded3D.clickable = true;
    // The four 3D series are added in role order, and each number AddSeries returns is stored at
    // that role's slot 4 * role + 3.
    series3D_[4 * Recorded + Chart3D] = chart3D_->AddSeries(recorded3D);
    T3DChart::SeriesStyle marker3D;
    marker3D.pointer = T3DChart::Pointer::Circle;
    marker3D.size = 6;
    marker3D.color = QColor(0, 96, 255);
    marker3D.live = true;
    series3D_[4 * Marker + Chart3D] = chart3D_->AddSeries(marker3D);
    T3DChart::SeriesStyle picked3D;
    picked3D.color = QColor(255, 0, 255);
    picked3D.joined = true;
    picked3D.linePen = QPen(ConstructionColor, 3);
    series3D_[4 * FirstConstruction + Chart3D] = chart3D_->AddSeries(picked3D);
    T3DChart::SeriesStyle unused3D;
    unused3D.color = QColor(0, 160, 0);
    series3D_[4 * SecondConstruction + Chart3D] = chart3D_->AddSeries(unused3D);
    connect(chart3D_, &T3DChart::SeriesClicked, this, [this](int series, int index) {
        // Only the recorded 3D series is reported, and it is reported as series 4 in this class's
        // numbering.
        if (series == series3D_[4 * Recorded + Chart3D])
            Q_EMIT SeriesClicked(4, index);
    });
    // The bars follow a turn by the mouse; the view already stands where they move to.
    connect(chart3D_, &T3DChart::ViewTurned, this, [this](int rotation, int elevation) {
        rotateBar_->setValue(rotation);
        elevateBar_->setValue(elevation);
    });
    // The zoom bar shows the whole magnification of the 3D view, the wheel's
    // share included: the range that would look the same at the first zoom.
    // Moving it only shows that; the axes keep the range the bar last set.
    connect(chart3D_, &T3DChart::WheelZoomed, this, [this](int zoom) {
        // Example: bar last set to 100, default zoom 70 and wheel at 140 percent give 100 * 70 /
        // 140 = 50. The blocker keeps scrlZoom3DChange from resetting the axes and the view's
        // zoom.
        const double shown = zoomRange_[Chart3D] * double(T3DView().zoom) / zoom;
        const QSignalBlocker quiet(zoomBars_[Chart3D]);
        zoomBars_[Chart3D]->setValue(qBound(ZoomMin, int(std::lround(shown)), ZoomMax));
    });

    // The starting state: axes -100..100 and zoom bars at the widest view.
    for (int c = 0; c < 4; ++c) {
        // The fourth bar goes to Chart(4), the 3D chart, so each chart carries its own zoom bar.
        zoomBars_[c] = MakeBar(Qt::Vertical, Chart(c + 1), zoomNames[c], ZoomMin, ZoomMax, ZoomMax,
                               ZoomPageStep);
        zoomBars_[c]->move(0, ZoomBarTop);
    }
    // The angle bars run over 0..360 degrees and start at the view's own angles.
    rotateBar_ = MakeBar(Qt::Horizontal, chart3D_, "scrlRotate3D", 0, 360, chart3D_->Rotation(),
                         AnglePageStep);
    elevateBar_ = MakeBar(Qt::Vertical, chart3D_, "scrlElevate3D", 0, 360, chart3D_->Elevation(),
                          AnglePageStep);

    // These connections are made after the bars' values are set, so building the bars calls no
    // handler.
    connect(zoomBars_[0], &QScrollBar::valueChanged, this, &TPlotViews::scrlZoomXYChange);
    connect(zoomBars_[1], &QScrollBar::valueChanged, this, &TPlotViews::scrlZoomXZChange);
    connect(zoomBars_[2], &QScrollBar::valueChanged, this, &TPlotViews::scrlZoomYZChange);
    connect(zoomBars_[3], &QScrollBar::valueChanged, this, &TPlotViews::scrlZoom3DChange);
    connect(rotateBar_, &QScrollBar::valueChanged, this, &TPlotViews::scrlRotate3DChange);
    connect(elevateBar_, &QScrollBar::valueChanged, this, &TPlotViews::scrlElevate3DChange);
}

TPlotViews::~TPlotViews() = default;

QCustomPlot* TPlotViews::Chart1() const {
    return planCharts_[0];
}
QCustomPlot* TPlotViews::Chart2() const {
    return planCharts_[1];
}
QCustomPlot* TPlotViews::Chart3() const {
    return planCharts_[2];
}
T3DChart* TPlotViews::Chart4() const {
    return chart3D_;
}

QWidget* TPlotViews::Chart(int chart) const {
    if (chart >= 1 && chart <= PlanCharts)
        return planCharts_[chart - 1];
    return chart == 4 ? chart3D_ : nullptr;
}

QCPGraph* TPlotViews::graph(int series) const {
    return ValidSeries(series) ? graphs_[series - 1] : nullptr;
}

// Sets every axis to -100..100 without moving the zoom bars. zoomRange_ records 100, so a zoom
// reset returns to this view.
void TPlotViews::InitChartAxes() {
    for (TPlanChart* chart : planCharts_) {
        SetSymmetric(chart->yAxis, ZoomMax);
        SetSymmetric(chart->xAxis, ZoomMax);
        chart->replot(QCustomPlot::rpQueuedReplot);
    }
    SetSymmetric(chart3D_, T3DChart::LeftAxis, ZoomMax);
    SetSymmetric(chart3D_, T3DChart::BottomAxis, ZoomMax);
    SetSymmetric(chart3D_, T3DChart::DepthAxis, ZoomMax);
    zoomRange_.fill(ZoomMax);
}

void TPlotViews::InitZoomBars() {
    for (int c = 0; c < 4; ++c) {
        QScrollBar* bar = zoomBars_[c];
        bar->setMaximum(ZoomMax);
        bar->setMinimum(ZoomMin);
        bar->setValue(ZoomMax);
        // A bar that already stood at 100 raises no change; its chart still ends at
        // the widest view.
        setZoom(c, bar->value());
    }
}

// Records p as the chart's zoom range, then shows -p..p on each axis of that chart. Example: p =
// 20 gives -20..20 mm. A plan chart only marks itself for a replot at its next paint.
void TPlotViews::setZoom(int chart, int p) {
    zoomRange_[chart] = p;
    if (chart == Chart3D) {
        SetSymmetric(chart3D_, T3DChart::LeftAxis, p);
        SetSymmetric(chart3D_, T3DChart::BottomAxis, p);
        SetSymmetric(chart3D_, T3DChart::DepthAxis, p);
        return;
    }
    TPlanChart* plot = planCharts_[chart];
    SetSymmetric(plot->yAxis, p);
    SetSymmetric(plot->xAxis, p);
    plot->replotWhenShown();
}

// Chart numbers here start at 1, unlike setZoom's index, which starts at 0. Any other number gives
// 0.
int TPlotViews::ZoomRange(int chart) const {
    return chart >= 1 && chart <= 4 ? zoomRange_[chart - 1] : 0;
}

void TPlotViews::scrlZoomXYChange() {
    setZoom(0, zoomBars_[0]->value());
}
void TPlotViews::scrlZoomXZChange() {
    setZoom(1, zoomBars_[1]->value());
}
void TPlotViews::scrlZoomYZChange() {
    setZoom(2, zoomBars_[2]->value());
}
void TPlotViews::scrlZoom3DChange() {
    setZoom(3, zoomBars_[3]->value());
    // From the bar's own position on, the bar alone sets the magnification.
    T3DView view = chart3D_->View();
    // The view is set again only when the wheel has changed its zoom.
    if (view.zoom != T3DView().zoom) {
        view.zoom = T3DView().zoom;
        chart3D_->SetView(view);
    }
}
void TPlotViews::scrlRotate3DChange() {
    chart3D_->SetRotation(rotateBar_->value());
}
void TPlotViews::scrlElevate3DChange() {
    chart3D_->SetElevation(elevateBar_->value());
}

// The record's series numbers go to AddPoint and ClearSeries unchanged, so they are taken in this
// class's numbering.
void TPlotViews::Show(const TPlotRecord& record) {
    connect(&record, &TPlotRecord::Added, this,
            [this](int series, int, const TPlotPoint& p) { AddPoint(series, p.a, p.b, p.c); });
    connect(&record, &TPlotRecord::Cleared, this, &TPlotViews::ClearSeries);
}

// Each chart's recorded series gets the point. The 3D chart takes (x, z, y) because its left axis
// is Z and its depth axis is Y.
void TPlotViews::PlotMeasuredPoint(float x, float y, float z) {
    AddPoint(1, x, y);
    AddPoint(2, x, z);
    AddPoint(3, y, z);
    AddPoint(4, x, z, y);
}

void TPlotViews::PlotLiveMarker(bool xyDown, bool xzDown, bool yzDown, bool d3Down, float x,
                                float y, float z) {
    // One clear and one add per marker; only the marker layer is drawn again.
    auto move = [this](int series, double a, double b) {
        QCPGraph* g = graphs_[series - 1];
        g->data()->clear();
        g->addData(a, b);
        g->layer()->replot();
    };
    if (xyDown)
        move(5, x, y);
    if (xzDown)
        move(6, x, z);
    if (yzDown)
        move(7, y, z);
    // series3D_[7] is the 3D marker's slot, 4 * Marker + 3. Like the points, it takes (x, z, y).
    if (d3Down)
        chart3D_->SetSinglePoint(series3D_[7], x, z, y);
}

void TPlotViews::SetLiveMarkersStale(bool stale) {
    // An unchanged state returns at once, so repeated calls cost no replot.
    if (stale == markersStale_)
        return;
    markersStale_ = stale;
    // Series 5 to 7 are the plan markers. Switching between the cross and the grey ring replots
    // only their layer.
    for (int series = 5; series <= 7; ++series) {
        QCPGraph* g = graphs_[series - 1];
        g->setScatterStyle(LiveMarkerStyle(stale));
        g->layer()->replot();
    }
    chart3D_->SetHollow(series3D_[7], stale);
}

void TPlotViews::ClearAllSeries() {
    for (int series = 1; series <= SeriesCount; ++series)
        ClearSeries(series);
}

namespace {
// Draws a plan series' change: the marker layer alone, or the whole chart when it
// is next painted (so that many additions draw once, and a chart hidden behind the
// front one draws only when it is brought to the front).
void Redraw(QCPGraph* g) {
    // Of the graphs built here, only the markers sit on a buffered layer.
    if (g->layer()->mode() == QCPLayer::lmBuffered)
        g->layer()->replot();
    else
        static_cast<TPlanChart*>(g->parentPlot())->replotWhenShown();
}
} // namespace

void TPlotViews::ClearSeries(int series) {
    if (!ValidSeries(series))
        return;
    // Series 4, 8, 12 and 16 belong to the 3D chart and go to its own series number.
    if (ChartOf(series) == Chart3D) {
        chart3D_->Clear(series3D_[series - 1]);
        return;
    }
    QCPGraph* g = graphs_[series - 1];
    // An already empty graph returns without any redraw.
    if (g->data()->isEmpty())
        return;
    g->data()->clear();
    Redraw(g);
}

void TPlotViews::AddPoint(int series, double a, double b, double c) {
    if (!ValidSeries(series))
        return;
    if (ChartOf(series) == Chart3D) {
        chart3D_->AddXYZ(series3D_[series - 1], a, b, c);
        return;
    }
    QCPGraph* g = graphs_[series - 1];
    g->addData(a, b);
    Redraw(g);
}

int TPlotViews::Count(int series) const {
    if (!ValidSeries(series))
        return 0;
    if (ChartOf(series) == Chart3D)
        return chart3D_->Count(series3D_[series - 1]);
    return graphs_[series - 1]->data()->size();
}

namespace {
// Returns null for a series without a graph or for an index outside 0..size - 1, so the value
// getters return 0 there.
const QCPGraphData* PlanPoint(const QCPGraph* g, int index) {
    if (!g || index < 0 || index >= g->data()->size())
        return nullptr;
    return &*g->data()->at(index);
}
} // namespace

double TPlotViews::XValue(int series, int index) const {
    if (ValidSeries(series) && ChartOf(series) == Chart3D)
        return chart3D_->XValue(series3D_[series - 1], index);
    const QCPGraphData* p = PlanPoint(graph(series), index);
    return p ? p->key : 0.0;
}

double TPlotViews::YValue(int series, int index) const {
    if (ValidSeries(series) && ChartOf(series) == Chart3D)
        return chart3D_->YValue(series3D_[series - 1], index);
    const QCPGraphData* p = PlanPoint(graph(series), index);
    return p ? p->value : 0.0;
}

// Plan points carry only two values, so only 3D series give a Z.
double TPlotViews::ZValue(int series, int index) const {
    if (ValidSeries(series) && ChartOf(series) == Chart3D)
        return chart3D_->ZValue(series3D_[series - 1], index);
    return 0.0;
}

// Charts are raised in the order X-Y, X-Z, Y-Z, 3D. When several flags are set, the last of them
// ends in front.
void TPlotViews::HandleGraphView(bool xyDown, bool xzDown, bool yzDown, bool d3Down) {
    const bool down[4] = {xyDown, xzDown, yzDown, d3Down};
    for (int c = 0; c < 4; ++c) {
        if (down[c])
            Chart(c + 1)->raise();
    }
}

void TPlotViews::FormResize(int clientWidth, int clientHeight, int outerWidth) {
    // Integer arithmetic truncates exactly (client width x 0.62 or x 0.49). At an outer
    // width of exactly 1000 the narrow factor applies, as for the logo double-click,
    // which widens the window only when it is at most 1000 pixels wide.
    chartHeight_ = qMax(0, clientHeight - 155);
    // Example: a client width of 1000 gives 620 at an outer width of 1000, but 490 at 1001.
    chartWidth_ = qMax(0, clientWidth) * (outerWidth <= 1000 ? 62 : 49) / 100;
    for (int c = 1; c <= 4; ++c)
        Chart(c)->setGeometry(8, 130, chartWidth_, chartHeight_);

    rotateBar_->raise();
    // The bars are placed from the chart's right and bottom edges so they follow each resize.
    // Setting the values again keeps them at the view's angles.
    rotateBar_->move(chartWidth_ - rotateBar_->width() - 27,
                     chartHeight_ - rotateBar_->height() - 5);
    rotateBar_->setValue(chart3D_->Rotation());
    elevateBar_->raise();
    elevateBar_->move(chartWidth_ - elevateBar_->width() - 8,
                      chartHeight_ - elevateBar_->height() - 25);
    elevateBar_->setValue(chart3D_->Elevation());

    const int zoomLeft = chartWidth_ - zoomBars_[0]->width() - 8;
    // All four zoom bars take one position, each on its own chart.
    for (QScrollBar* bar : zoomBars_)
        bar->move(zoomLeft, ZoomBarTop);

    // A resize always ends with the X-Y chart in front.
    Chart(1)->raise();
}

// ---- pictures and exploring ----

int TPlotViews::FrontChart() const {
    // Raising a chart makes it the last of its siblings.
    int front = 1;
    // The charts were created with the form as their parent, so they are among its children. The
    // last of them in child order is the one in front.
    const QObject* form = parent();
    for (const QObject* child : form->children()) {
        for (int c = 1; c <= 4; ++c) {
            if (child == Chart(c))
                front = c;
        }
    }
    return front;
}

QImage TPlotViews::Picture(int chart, double scale) const {
    if (chart == 4)
        return chart3D_->Picture(scale);
    if (chart >= 1 && chart <= PlanCharts)
        return planCharts_[chart - 1]->Picture(scale);
    return {};
}

// Each chart takes the pair of label coordinates that its axes show. The 3D chart takes (x, z, y),
// as its points do.
QByteArray TPlotViews::Drawing(int chart, const QList<PointLabel>& labels) const {
    if (chart == 4) {
        QList<T3DChart::Label> placed;
        for (const PointLabel& label : labels)
            placed.append({label.text, label.x, label.z, label.y});
        return chart3D_->Drawing(placed);
    }
    if (chart < 1 || chart > PlanCharts)
        return {};
    QList<TPlanChart::Label> placed;
    for (const PointLabel& label : labels) {
        switch (chart) {
        case 1:
            placed.append({label.text, label.x, label.y});
            break;
        case 2:
            placed.append({label.text, label.x, label.z});
            break;
        default:
            placed.append({label.text, label.y, label.z});
            break;
        }
    }
    return planCharts_[chart - 1]->Drawing(placed);
}

bool TPlotViews::SavePicture(int chart, const QString& path, PictureFormat format, double scale,
                             QString& error) const {
    if (chart == 4)
        return chart3D_->SavePicture(path, format, scale, error);
    if (chart >= 1 && chart <= PlanCharts)
        return planCharts_[chart - 1]->SavePicture(path, format, scale, error);
    error = ViewPicture::WriteError(path, QStringLiteral("there is no such view"));
    return false;
}

namespace {

// The extent of the recorded points along each of N axes.
template <int N> struct Extent {
    // min and max hold values only once empty is false. The first point sets both.
    std::array<double, N> min, max;
    bool empty = true;
    void add(const std::array<double, N>& p) {
        for (int i = 0; i < N; ++i) {
            min[i] = empty ? p[i] : std::min(min[i], p[i]);
            max[i] = empty ? p[i] : std::max(max[i], p[i]);
        }
        empty = false;
    }
    // Half the one span that takes in every axis, with a margin: a twentieth of the
    // span on each side, at least a millimetre, and never closer than the closest
    // zoom-bar view.
    double halfSpan() const {
        double span = 0;
        for (int i = 0; i < N; ++i)
            span = std::max(span, max[i] - min[i]);
        // Example: extents 10..50 and 0..20 give span 40 and half 20 + max(2, 1) = 22. A single
        // point gives span 0 and half max(0 + 1, 5) = 5.
        return std::max(span / 2 + std::max(span / 20, 1.0), double(ZoomMin));
    }
    double centre(int i) const { return (min[i] + max[i]) / 2; }
};

} // namespace

void TPlotViews::FitAll() {
    // Each plan chart with recorded points is centred on them with one half span for both axes. A
    // chart without points keeps its range. Neither zoomRange_ nor the bars change, so a zoom
    // reset returns to the bar's range.
    for (int c = 0; c < PlanCharts; ++c) {
        Extent<2> extent;
        for (const QCPGraphData& p : *graphs_[c + 4 * Recorded]->data())
            extent.add({p.key, p.value});
        if (extent.empty)
            continue;
        TPlanChart* plot = planCharts_[c];
        const double half = extent.halfSpan();
        plot->xAxis->setRange(extent.centre(0) - half, extent.centre(0) + half);
        plot->yAxis->setRange(extent.centre(1) - half, extent.centre(1) + half);
        plot->replot(QCustomPlot::rpQueuedReplot);
    }

    const int recorded = series3D_[4 * Recorded + Chart3D];
    // The three values of each point go in at extent index 0, 1, 2, and the loop below reads them
    // by axis number.
    Extent<3> extent;
    for (int i = 0; i < chart3D_->Count(recorded); ++i)
        extent.add({chart3D_->XValue(recorded, i), chart3D_->YValue(recorded, i),
                    chart3D_->ZValue(recorded, i)});
    if (extent.empty)
        return;
    const double half = extent.halfSpan();
    for (T3DChart::Axis axis : {T3DChart::BottomAxis, T3DChart::LeftAxis, T3DChart::DepthAxis}) {
        // The maximum is set before the minimum, as in SetSymmetric.
        chart3D_->SetAxisMax(axis, extent.centre(axis) + half);
        chart3D_->SetAxisMin(axis, extent.centre(axis) - half);
    }
    // The view's zoom goes back to its default so the fitted axes alone decide what is shown.
    T3DView view = chart3D_->View();
    view.zoom = T3DView().zoom;
    chart3D_->SetView(view);
}

// ---- end pictures and exploring ----
