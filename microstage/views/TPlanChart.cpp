#include "microstage/views/TPlanChart.h"

#include <QSaveFile>
#include <QSvgGenerator>
#include <limits>
#include <utility>

namespace {

const QColor GridColor(192, 192, 192);
const QColor ZeroLineColor(150, 150, 150);
const QColor TitleColor(0, 0, 160);
// Room that a tick label needs along a horizontal and a vertical axis.
constexpr int HorizontalLabelSpacing = 48;
constexpr int VerticalLabelSpacing = 30;
// Parts of the panel that are not axis: title, axis labels and margins.
constexpr int NonAxisPixels = 90;

// Labels no closer than the text needs, and no step below the axis' smallest step.
class TStepTicker : public QCPAxisTicker {
public:
    TStepTicker(const QCPAxis* axis, double minStep)
        : axis_(axis)
        , minStep_(minStep) {}

protected:
    double getTickStep(const QCPRange& range) override {
        const QWidget* plot = axis_->parentPlot();
        const bool horizontal = axis_->orientation() == Qt::Horizontal;
        const int length = (horizontal ? plot->width() : plot->height()) - NonAxisPixels;
        const int labels =
            qMax(2, length / (horizontal ? HorizontalLabelSpacing : VerticalLabelSpacing));
        return NiceTickStep(minStep_, range.size() / labels);
    }
    int getSubTickCount(double) override { return 0; }

private:
    const QCPAxis* axis_;
    double minStep_;
};

void SetUpAxis(QCPAxis* axis, const QString& title, double minStep) {
    axis->setLabel(title);
    axis->setTicker(QSharedPointer<TStepTicker>::create(axis, minStep));
    axis->setSubTicks(false);
    axis->setRange(-100, 100);
    axis->setSelectableParts(QCPAxis::spNone);
    axis->grid()->setPen(QPen(GridColor, 0, Qt::SolidLine));
    axis->grid()->setZeroLinePen(QPen(ZeroLineColor, 0, Qt::SolidLine));
}

// The panel picture on the bottom layer, stretched over the whole viewport.
// QCustomPlot's own background pixmap is drawn at its device-pixel size as if
// it were logical pixels, which at a scale factor of 2 covers a quarter of
// the chart; a picture drawn into a target rectangle fills it at any scale.
class TPanelPicture : public QCPLayerable {
public:
    explicit TPanelPicture(QCustomPlot* plot)
        : QCPLayerable(plot, QStringLiteral("background")) {}

    void setPicture(const QPixmap& picture) { picture_ = picture; }

protected:
    void applyDefaultAntialiasingHint(QCPPainter*) const override {}
    // The layer clips to this rectangle moved up a pixel: one row more keeps
    // the bottom row of the picture.
    QRect clipRect() const override { return mParentPlot->viewport().adjusted(0, 0, 0, 1); }
    void draw(QCPPainter* painter) override {
        if (!picture_.isNull())
            painter->drawPixmap(QRectF(mParentPlot->viewport()), picture_, QRectF(picture_.rect()));
    }

private:
    QPixmap picture_;
};

} // namespace

TPlanChart::TPlanChart(const Style& style, QWidget* parent)
    : QCustomPlot(parent)
    , frame_(style.frame)
    , dragZoom_(style.dragZoom) {
    setNoAntialiasingOnDrag(true);
    // Wide construction lines drawn segment by segment: one wide polyline through many
    // points costs the raster engine seconds.
    setPlottingHint(QCP::phFastPolylines, true);
    legend->setVisible(false);
    setInteractions(QCP::Interactions());
    if (dragZoom_)
        setSelectionRectMode(QCP::srmZoom);

    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() > 0 ? titleFont.pointSizeF() * 1.2 : 10);
    plotLayout()->insertRow(0);
    auto* title = new QCPTextElement(this, style.title, titleFont);
    title->setTextColor(TitleColor);
    title->setSelectable(false);
    plotLayout()->addElement(0, 0, title);

    SetUpAxis(xAxis, style.bottomTitle, style.minStepBottom);
    SetUpAxis(yAxis, style.leftTitle, style.minStepLeft);
    xAxis2->setSelectableParts(QCPAxis::spNone);
    yAxis2->setSelectableParts(QCPAxis::spNone);

    addLayer(QStringLiteral("marker"), layer(QStringLiteral("main")), QCustomPlot::limAbove);
    markerLayer_ = layer(QStringLiteral("marker"));
    markerLayer_->setMode(QCPLayer::lmBuffered);

    // The panel picture covers every pixel, corners included.
    setBackground(QBrush(Qt::NoBrush));
    panel_ = new TPanelPicture(this);
    setAttribute(Qt::WA_OpaquePaintEvent);
    updateFrame();
}

void TPlanChart::updateFrame() {
    const QColor outside = parentWidget() ? parentWidget()->palette().color(QPalette::Window)
                                          : palette().color(QPalette::Window);
    static_cast<TPanelPicture*>(panel_)->setPicture(
        RenderChartFrame(frame_, size(), devicePixelRatioF(), outside));
    // Inside the border and bevel; 5 percent free on the right for the zoom bar.
    const int inset = frame_.borderWidth + frame_.bevelWidth + 3;
    const int right = qMax(width() * 5 / 100, 30);
    plotLayout()->setMargins(QMargins(inset, inset, right, inset));
}

void TPlanChart::resizeEvent(QResizeEvent* event) {
    updateFrame();
    QCustomPlot::resizeEvent(event);
}

void TPlanChart::changeEvent(QEvent* event) {
    QCustomPlot::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        updateFrame();
        replot(rpQueuedReplot);
    }
}

bool TPlanChart::pointAt(const QPointF& pos, QCPGraph** graph, int* index) const {
    double best = std::numeric_limits<double>::max();
    for (QCPGraph* candidate : clickable_) {
        if (!candidate->realVisibility())
            continue;
        QVariant details;
        const double distance = candidate->selectTest(pos, false, &details);
        const QCPDataSelection hit = details.value<QCPDataSelection>();
        if (distance < 0 || distance >= selectionTolerance() || hit.isEmpty() || distance >= best)
            continue;
        best = distance;
        *graph = candidate;
        *index = hit.dataRange().begin();
    }
    return best < std::numeric_limits<double>::max();
}

void TPlanChart::replotWhenShown() {
    replotPending_ = true;
    update();
}

void TPlanChart::paintEvent(QPaintEvent* event) {
    if (std::exchange(replotPending_, false))
        replot(rpQueuedRefresh);
    QCustomPlot::paintEvent(event);
}

void TPlanChart::mousePressEvent(QMouseEvent* event) {
    pressPos_ = event->position().toPoint();
    lastClickPicked_ = false;
    QCustomPlot::mousePressEvent(event);
}

void TPlanChart::mouseReleaseEvent(QMouseEvent* event) {
    QCustomPlot::mouseReleaseEvent(event);
    if (std::exchange(releaseEndsDoubleClick_, false))
        return;
    // Only a click counts, not the end of a zoom drag. The recorded points are asked
    // directly, so a marker or a construction line lying over a point never takes
    // its click.
    if (event->button() != Qt::LeftButton ||
        (event->position().toPoint() - pressPos_).manhattanLength() > 3)
        return;
    QCPGraph* graph = nullptr;
    int index = 0;
    lastClickPicked_ = pointAt(event->position(), &graph, &index);
    if (lastClickPicked_)
        Q_EMIT PointClicked(graph, index);
}

void TPlanChart::mouseDoubleClickEvent(QMouseEvent* event) {
    QCustomPlot::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    releaseEndsDoubleClick_ = true;
    if (dragZoom_ && !lastClickPicked_)
        Q_EMIT ZoomResetRequested();
}

void TPlanChart::processRectZoom(QRect rect, QMouseEvent* event) {
    if (event && event->position().x() < pressPos_.x()) {
        selectionRect()->cancel();
        replot(rpQueuedReplot);
        Q_EMIT ZoomResetRequested();
        return;
    }
    QCustomPlot::processRectZoom(rect, event);
}

// ---- pictures ----

QImage TPlanChart::Picture(double scale) {
    return toPixmap(0, 0, scale).toImage();
}

namespace {
QString ChartTitle(QCustomPlot& plot) {
    auto* title = qobject_cast<QCPTextElement*>(plot.plotLayout()->element(0, 0));
    return title ? title->text() : QString();
}
} // namespace

bool TPlanChart::SavePicture(const QString& path, PictureFormat format, double scale,
                             QString& error) {
    if (width() <= 0 || height() <= 0 || !(scale > 0)) {
        error = ViewPicture::WriteError(path, QStringLiteral("the view has no size"));
        return false;
    }
    if (!ViewPicture::MayWrite(path, error))
        return false;
    bool written = false;
    switch (format) {
    case PictureFormat::Png:
        written = savePng(path, 0, 0, scale);
        break;
    case PictureFormat::Pdf:
        written = savePdf(path, 0, 0, QCP::epAllowCosmetic, QStringLiteral("TavlinSoft"),
                          ChartTitle(*this));
        break;
    case PictureFormat::Svg: {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            error = ViewPicture::WriteError(path, file.errorString());
            return false;
        }
        QSvgGenerator generator;
        generator.setOutputDevice(&file);
        generator.setSize(size());
        generator.setViewBox(rect());
        generator.setTitle(ChartTitle(*this));
        QCPPainter painter;
        if (painter.begin(&generator)) {
            toPainter(&painter, width(), height());
            written = painter.end();
        }
        written = written && file.flush() && file.commit();
        if (!written) {
            error = ViewPicture::WriteError(path, file.errorString());
            return false;
        }
        break;
    }
    }
    if (!written)
        error = ViewPicture::WriteError(path);
    return written;
}

QByteArray TPlanChart::Drawing(const QList<Label>& labels) {
    if (width() <= 0 || height() <= 0)
        return {};
    // What is shown on screen only: the bevelled panel (a bitmap) and the live
    // position. Both come back before anything is painted again.
    const bool markerShown = markerLayer_->visible();
    markerLayer_->setVisible(false);
    panel_->setVisible(false);
    const QByteArray drawing = ViewPicture::Drawing(size(), [this, &labels](QPaintDevice& device) {
        QCPPainter painter;
        if (!painter.begin(&device))
            return;
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNoCaching);
        toPainter(&painter, width(), height());
        painter.setClipRect(axisRect()->rect());
        for (const Label& label : labels) {
            const QPointF at(xAxis->coordToPixel(label.a), yAxis->coordToPixel(label.b));
            if (axisRect()->rect().contains(at.toPoint()))
                ViewPicture::DrawPointLabel(painter, at, label.text);
        }
        painter.end();
    });
    panel_->setVisible(true);
    markerLayer_->setVisible(markerShown);
    return drawing;
}

// ---- end pictures ----
