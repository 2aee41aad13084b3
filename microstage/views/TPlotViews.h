#pragma once
// The four views of the measuring window: three plan views (X-Y, X-Z, Y-Z) and the
// rotatable 3D view, with their sixteen series, zoom bars and the layout rule.
//
// Series by number (four per chart):
//   1..4   recorded points        (X-Y, X-Z, Y-Z, 3D); clickable, see SeriesClicked
//   5..8   live position marker   (at most one point each)
//   9..11  construction line: a distance or the first leg of an angle (plan views)
//   12     points picked in the 3D view for a distance, joined by a line
//   13..15 construction line: second leg of an angle (plan views)
//   16     3D construction series that nothing adds to
// Values are what is passed to the series' add: (a, b) for a plan series, (a, b, c)
// for a 3D series (across, vertical, depth). A stage position (x, y, z) maps to
// (x, y) in X-Y, (x, z) in X-Z, (y, z) in Y-Z and (x, z, y) in 3D.
// Plan series keep their points sorted by a (ties in insertion order); 3D series keep
// insertion order. A point's index is its place in that order.

#include "microstage/views/ViewPicture.h"

#include <QList>
#include <QObject>
#include <array>

class QCustomPlot;
class QCPGraph;
class QCPLayer;
class QImage;
class QScrollBar;
class QWidget;
class T3DChart;
class TPlanChart;
class TPlotRecord;

class TPlotViews : public QObject {
    Q_OBJECT
public:
    static constexpr int SeriesCount = 16;

    // Creates Chart1..Chart4 as children of `form`, with their zoom and rotation bars.
    explicit TPlotViews(QWidget* form);
    ~TPlotViews() override;

    QCustomPlot* Chart1() const;
    QCustomPlot* Chart2() const;
    QCustomPlot* Chart3() const;
    T3DChart* Chart4() const;
    // Chart 1..4 as a widget (the one that HandleGraphView brings to the front).
    QWidget* Chart(int chart) const;

    QScrollBar* scrlZoomXY() const { return zoomBars_[0]; }
    QScrollBar* scrlZoomXZ() const { return zoomBars_[1]; }
    QScrollBar* scrlZoomYZ() const { return zoomBars_[2]; }
    QScrollBar* scrlZoom3D() const { return zoomBars_[3]; }
    QScrollBar* scrlRotate3D() const { return rotateBar_; }
    QScrollBar* scrlElevate3D() const { return elevateBar_; }

    // Left and bottom axes of all four charts, then the 3D depth axis, to -100..100.
    void InitChartAxes();
    // Each zoom bar (XY, XZ, YZ, 3D): maximum 100, minimum 5, position 100; the charts
    // end at -100..100 even if a bar already stood at 100.
    void InitZoomBars();

    // Draws the record: each point it gains and each series it empties, from
    // now on (a view shows a record from the start, before anything is added).
    void Show(const TPlotRecord& record);

    // Adds the position to Series1..Series4 through the view mapping.
    void PlotMeasuredPoint(float x, float y, float z);
    // For each view whose button is down (X-Y, X-Z, Y-Z, 3D order) moves that view's
    // marker to the position; only the marker is redrawn, not the points under it.
    void PlotLiveMarker(bool xyDown, bool xzDown, bool yzDown, bool d3Down, float x, float y,
                        float z);
    // The live markers show an old position (a grey outline) or a live one.
    void SetLiveMarkersStale(bool stale);
    bool LiveMarkersStale() const { return markersStale_; }
    // Empties Series1..Series16 in number order.
    void ClearAllSeries();

    // Generic series access by number 1..16. A number out of range is ignored
    // (Count 0, values 0).
    void ClearSeries(int series);
    void AddPoint(int series, double a, double b, double c = 0);
    int Count(int series) const;
    double XValue(int series, int index) const;
    double YValue(int series, int index) const;
    double ZValue(int series, int index) const; // 0 for a plan series

    // Brings the chart of each down button to the front, in X-Y, X-Z, Y-Z, 3D order;
    // nothing moves when no button is down.
    void HandleGraphView(bool xyDown, bool xzDown, bool yzDown, bool d3Down);

    // Layout: charts at left 8, top 130, height clientHeight - 155 and width
    // clientWidth x 0.62 (outer width up to 1000) or x 0.49 (wider); the 3D bars and
    // zoom bars placed inside; Chart1 in front.
    void FormResize(int clientWidth, int clientHeight, int outerWidth);
    int ChartWidth() const { return chartWidth_; }
    int ChartHeight() const { return chartHeight_; }

    // Symmetric half-range p (mm) of a chart's axes as set by its zoom bar (chart 1..4).
    // A drag zoom on Chart2/Chart3 shows a part of it without changing it; a double
    // click on the chart or the next move of its zoom bar shows the whole again.
    int ZoomRange(int chart) const;

    // ---- pictures and exploring ----
    // The chart (1..4) that is in front of the others.
    int FrontChart() const;
    // A picture of chart 1..4 as shown, `scale` times as many pixels each way.
    QImage Picture(int chart, double scale) const;
    // Chart 1..4 as a drawing for a document (ViewPicture::Drawing): without the live marker and
    // the screen's frame, each label beside its point (stage positions, mapped
    // as the recorded points are). Empty for a chart out of range.
    QByteArray Drawing(int chart, const QList<PointLabel>& labels) const;
    // Writes a picture of chart 1..4; false with a message for the operator in `error`.
    bool SavePicture(int chart, const QString& path, PictureFormat format, double scale,
                     QString& error) const;
    // Sets every view's ranges to take in all of its recorded points with a margin,
    // beyond -100..100 where they lie; a view without recorded points keeps its
    // ranges. Both axes of a plan view (all three of the 3D view) get one span, so a
    // millimetre keeps one scale across them, and the 3D view's zoom returns to its
    // first value. The zoom bars keep their positions; moving one gives its chart
    // the bar's range again.
    void FitAll();
    // ---- end pictures and exploring ----

public Q_SLOTS:
    void scrlZoomXYChange();
    void scrlZoomXZChange();
    void scrlZoomYZChange();
    void scrlZoom3DChange();
    void scrlRotate3DChange();
    void scrlElevate3DChange();

Q_SIGNALS:
    // A click on a recorded point: series 1..4 and the point's index in that series.
    void SeriesClicked(int series, int index);

private:
    void setZoom(int chart, int p);
    QCPGraph* graph(int series) const;

    std::array<TPlanChart*, 3> planCharts_{};
    T3DChart* chart3D_ = nullptr;
    std::array<QCPGraph*, SeriesCount> graphs_{}; // null for the 3D series
    std::array<int, SeriesCount> series3D_{};     // index in Chart4 for the 3D series
    std::array<QScrollBar*, 4> zoomBars_{};
    QScrollBar* rotateBar_ = nullptr;
    QScrollBar* elevateBar_ = nullptr;
    std::array<int, 4> zoomRange_{100, 100, 100, 100};
    bool markersStale_ = false;
    int chartWidth_ = 0;
    int chartHeight_ = 0;
};
