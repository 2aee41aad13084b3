#pragma once
// One plan view: a QCustomPlot with a title, fixed axes, a rounded gradient panel and
// a buffered layer for the live marker, so that moving the marker redraws only that
// layer and not the recorded points beneath it.

#include "microstage/views/ChartFrame.h"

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
    void processRectZoom(QRect rect, QMouseEvent* event) override;

private:
    void updateFrame();

    TChartFrameStyle frame_;
    bool dragZoom_ = false;
    QCPLayer* markerLayer_ = nullptr;
    QCPLayerable* panel_ = nullptr; // the panel picture beneath everything
    QList<QCPGraph*> clickable_;
    QPoint pressPos_;
};
