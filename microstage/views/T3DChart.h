#pragma once
// A 3D point chart drawn with QPainter (no OpenGL, so it runs offscreen, over remote
// desktops and without GL drivers): an axis box with walls, grid, labels and titles,
// and point series with optional joining lines. Points are (across, vertical, depth)
// values on the bottom, left and depth axes.
//
// Series marked "live" (a position marker) are drawn over a cached picture of the
// rest, so moving a marker repaints only the marker's neighbourhood.

#include "microstage/views/ChartFrame.h"
#include "microstage/views/T3DProjection.h"
#include "microstage/views/ViewPicture.h"

#include <QPen>
#include <QPixmap>
#include <QString>
#include <QVector>
#include <QWidget>
#include <array>

class T3DChart : public QWidget {
    Q_OBJECT
public:
    enum Axis { BottomAxis = 0, LeftAxis = 1, DepthAxis = 2 };
    enum class Pointer { Rectangle, Circle };

    struct SeriesStyle {
        Pointer pointer = Pointer::Rectangle;
        int size = 4; // half width of the pointer in pixels
        QColor color = Qt::red;
        bool joined = false; // a line joins consecutive points
        QPen linePen = QPen(Qt::red, 2);
        bool live = false;      // drawn over the cached picture, see above
        bool clickable = false; // raises SeriesClicked
        bool hollow = false;    // outline only, in grey: an old position
    };

    explicit T3DChart(QWidget* parent = nullptr);

    void SetTitle(const QString& title);
    void SetAxisTitle(Axis axis, const QString& title);
    void SetFrameStyle(const TChartFrameStyle& style);
    // Smallest step between axis labels; wider where labels would overlap.
    void SetLabelStep(double step);

    double AxisMin(Axis axis) const { return ranges_[axis].min; }
    double AxisMax(Axis axis) const { return ranges_[axis].max; }
    void SetAxisMin(Axis axis, double value);
    void SetAxisMax(Axis axis, double value);

    const T3DView& View() const { return view_; }
    int Rotation() const { return view_.rotation; }
    int Elevation() const { return view_.elevation; }
    void SetRotation(int degrees);
    void SetElevation(int degrees);
    void SetView(const T3DView& view);

    // Series, numbered from 0 in the order they were added.
    int AddSeries(const SeriesStyle& style);
    int SeriesCount() const { return int(series_.size()); }
    void Clear(int series);
    void AddXYZ(int series, double a, double b, double c);
    // Many points at once, for one redraw.
    void AddXYZ(int series, const QList<std::array<double, 3>>& points);
    // Clear and add in one step: a marker that moves.
    void SetSinglePoint(int series, double a, double b, double c);
    // Draws the series' pointers as outlines (an old position) or filled.
    void SetHollow(int series, bool hollow);
    int Count(int series) const;
    double XValue(int series, int index) const;
    double YValue(int series, int index) const;
    double ZValue(int series, int index) const;

    // A tick label as placed: every range end of every axis, and the labels between
    // that overlap none placed before them.
    struct AxisLabel {
        Axis axis;
        double value;
        QString text;
        QRectF box;
    };
    QVector<AxisLabel> AxisLabels() const;

    T3DProjection Projection() const;
    // The clickable point nearest to `pos` within reach of its pointer: true with its
    // series and index; false when the click lies beside every point.
    bool HitTest(const QPointF& pos, int* series, int* index) const;

    // ---- pictures and exploring ----
    // Draws the whole chart as shown (panel, box, series) in the chart's own
    // coordinates; `pixelRatio` sharpens the panel for a painter that draws more
    // device pixels than the chart has.
    void Render(QPainter& painter, qreal pixelRatio = 1) const;
    // The chart as shown, `scale` times as many pixels each way.
    QImage Picture(double scale) const;
    // Writes a picture of the chart (see ViewPicture::Write); false with a message
    // for the operator in `error`.
    bool SavePicture(const QString& path, PictureFormat format, double scale, QString& error) const;
    // The chart as a drawing for a document (ViewPicture::Drawing): without the frame picture and
    // the live series, each of `labels` beside its point at (a, b, c).
    struct Label {
        QString text;
        double a = 0;
        double b = 0;
        double c = 0;
    };
    QByteArray Drawing(const QList<Label>& labels) const;
    // The view's zoom (percent) that the mouse wheel changes.
    static constexpr int MinZoom = 10;
    static constexpr int MaxZoom = 500;
    // Degrees the view turns or tilts per pixel of a drag.
    static constexpr double DegreesPerPixel = 0.5;
    // ---- end pictures and exploring ----

Q_SIGNALS:
    void SeriesClicked(int series, int index);
    // A drag with the left button has turned or tilted the view.
    void ViewTurned(int rotation, int elevation);
    // The wheel has zoomed the view to `zoom` percent.
    void WheelZoomed(int zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Dragging turns (across) and tilts (up and down) the view; the wheel zooms it.
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Point3 {
        double a, b, c;
    };
    struct Series {
        SeriesStyle style;
        QVector<Point3> points;
    };

    bool validSeries(int series) const { return series >= 0 && series < SeriesCount(); }
    const Point3* point(int series, int index) const;
    QRectF plotArea() const;
    void invalidate();
    void seriesChanged(int series, const QRect& before);
    QRect liveBounds(int series, const T3DProjection& projection) const;
    void renderStatic(QPainter& painter, const T3DProjection& projection) const;
    std::array<double, 3> labelSteps(const T3DProjection& projection) const;
    QVector<AxisLabel> placeLabels(const T3DProjection& projection,
                                   const std::array<double, 3>& steps) const;
    void drawBox(QPainter& painter, const T3DProjection& projection) const;
    void drawAxis(QPainter& painter, const T3DProjection& projection, Axis axis, double step,
                  const QVector<AxisLabel>& labels) const;
    QFont titleFont() const;
    void drawSeries(QPainter& painter, const T3DProjection& projection, const Series& series) const;

    QString title_;
    std::array<QString, 3> axisTitles_;
    TChartFrameStyle frameStyle_;
    double labelStep_ = 10;
    std::array<TAxisRange, 3> ranges_;
    T3DView view_;
    QVector<Series> series_;
    QPixmap cache_;
    bool cacheValid_ = false;
    QPoint pressPos_;
    bool pressed_ = false;
    // A press that has moved too far to be a click turns the view from where it
    // stood at the press.
    bool dragging_ = false;
    T3DView dragStart_;
};
