#pragma once
// One plan view: a QCustomPlot with a title, fixed axes, a rounded gradient panel and
// a buffered layer for the live marker, so that moving the marker redraws only that
// layer and not the recorded points beneath it.

#include "microstage/views/ChartFrame.h"
#include "microstage/views/ViewPicture.h"

#include <QList>
#include <qcustomplot.h>

class TPlanChart : public QCustomPlot {
    Q_OBJECT
public:
    struct Style {
        QString title;
        QString bottomTitle;
        QString leftTitle;
        TChartFrameStyle frame;
        double minStepBottom = 0; // smallest label step; 0 for automatic
        double minStepLeft = 0;
        bool dragZoom = false; // zoom into a rectangle dragged with the mouse
    };

    explicit TPlanChart(const Style& style, QWidget* parent = nullptr);

    // The layer above the recorded points on which the live marker is drawn.
    QCPLayer* markerLayer() const { return markerLayer_; }
    // Graphs whose points raise PointClicked.
    void addClickable(QCPGraph* graph) { clickable_.append(graph); }
    // The clickable point nearest to `pos`, within the selection tolerance: true with
    // its graph and index.
    bool pointAt(const QPointF& pos, QCPGraph** graph, int* index) const;
    // Redraws the whole chart when it is next painted. A chart lying behind
    // another one is not painted, so it costs nothing until it is shown.
    void replotWhenShown();

    // ---- pictures ----
    // The chart as shown, `scale` times as many pixels each way.
    QImage Picture(double scale);
    // Writes a picture of the chart as shown through QCustomPlot's own export (PNG
    // `scale` times as many pixels each way; SVG and PDF at the size shown); false
    // with a message for the operator in `error`.
    bool SavePicture(const QString& path, PictureFormat format, double scale, QString& error);
    // The chart as a drawing for a document (ViewPicture::Drawing): without the panel picture and
    // the live marker, each of `labels` beside its point at (a, b).
    struct Label {
        QString text;
        double a = 0;
        double b = 0;
    };
    QByteArray Drawing(const QList<Label>& labels);
    // ---- end pictures ----

Q_SIGNALS:
    void PointClicked(QCPGraph* graph, int index);
    // The operator asked for the whole zoom-bar range back: a double click, or a
    // zoom rectangle dragged leftwards.
    void ZoomResetRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void processRectZoom(QRect rect, QMouseEvent* event) override;

private:
    void updateFrame();

    TChartFrameStyle frame_;
    bool dragZoom_ = false;
    QCPLayer* markerLayer_ = nullptr;
    QCPLayerable* panel_ = nullptr; // the panel picture beneath everything
    QList<QCPGraph*> clickable_;
    QPoint pressPos_;
    bool replotPending_ = false;
    // A double click picks on its first click or resets the zoom, never both;
    // the release that ends it picks nothing.
    bool lastClickPicked_ = false;
    bool releaseEndsDoubleClick_ = false;
};
