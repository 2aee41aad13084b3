/*
 * Draws each fitted feature as a green curve in plan views 1..3 and as a joined series in the 3D
 * view, and removes it again. Draw first erases any earlier drawing of the same feature number, so
 * drawing again replaces it. drawn_ maps each feature number to its curves and 3D series index,
 * which Erase, PlanCurve and Series3D read. 3D series are never removed from the chart: Erase
 * clears them and keeps their index in spare3D_ for the next Draw. MarkOutliers keeps one red
 * cross curve per plan view, made on the first non-empty call and refilled after that.
 */
#include "microstage/features/window/TFeatureDrawing.h"

#include "microstage/features/FeatureOutline.h"
#include "microstage/views/T3DChart.h"
#include "microstage/views/TPlotViews.h"

#include <qcustomplot.h>

namespace {

const QColor FeatureColor(0, 110, 0);
constexpr int FeaturePenWidth = 2;

// View 1 gives Chart1 and 2 gives Chart2; any other number, 3 included, gives Chart3.
QCustomPlot* PlanChart(TPlotViews& views, int view) {
    switch (view) {
    case 1:
        return views.Chart1();
    case 2:
        return views.Chart2();
    default:
        return views.Chart3();
    }
}

} // namespace

TFeatureDrawing::TFeatureDrawing(TPlotViews* views)
    : views_(views) {}

TFeatureDrawing::~TFeatureDrawing() = default;

void TFeatureDrawing::Draw(const TFeature& feature) {
    // Runs before the views_ check, so a feature drawn earlier is always dropped from drawn_, even
    // when the views are gone.
    Erase(feature.number);
    // views_ is a QPointer, so it turns null once the views are destroyed; then nothing is drawn
    // and nothing is recorded.
    if (!views_)
        return;
    Drawn drawn;
    const QVector<Eigen::Vector3d> outline = FeatureOutline(feature);
    for (int view = 1; view <= 3; ++view) {
        const QVector<QPointF> plan = PlanOutline(feature, outline, view);
        // A view where PlanOutline gives nothing keeps a null curve in drawn.curves, which
        // PlanCurve then reports as not drawn.
        if (plan.isEmpty())
            continue;
        QCustomPlot* chart = PlanChart(*views_, view);
        // Out of the legend, which is hidden: a legend entry each made a full
        // table take seconds to replace.
        const bool legend = chart->autoAddPlottableToLegend();
        // The chart's own setting is turned off only while the curve is made, and is put back on
        // the next line.
        chart->setAutoAddPlottableToLegend(false);
        auto* curve = new QCPCurve(chart->xAxis, chart->yAxis);
        chart->setAutoAddPlottableToLegend(legend);
        curve->setName(FeatureReference(feature));
        curve->setPen(QPen(FeatureColor, FeaturePenWidth));
        curve->setScatterStyle(QCPScatterStyle::ssNone);
        curve->setSelectable(QCP::stNone);
        QVector<double> a, b;
        a.reserve(plan.size());
        b.reserve(plan.size());
        for (const QPointF& p : plan) {
            a.append(p.x());
            b.append(p.y());
        }
        curve->setData(a, b);
        // Views 1..3 are stored at indices 0..2.
        drawn.curves[size_t(view - 1)] = curve;
        // A queued replot, so the several charts and features changed in one pass are each redrawn
        // once rather than per call.
        chart->replot(QCustomPlot::rpQueuedReplot);
    }
    // An empty outline leaves series3D at -1, so Erase has no 3D series to clear.
    if (!outline.isEmpty()) {
        T3DChart* chart = views_->Chart4();
        // A fresh series has zero-size transparent markers, so only the joined line in the feature
        // colour shows.
        if (spare3D_.isEmpty()) {
            T3DChart::SeriesStyle style;
            style.size = 0;
            style.color = Qt::transparent;
            style.joined = true;
            style.linePen = QPen(FeatureColor, FeaturePenWidth);
            drawn.series3D = chart->AddSeries(style);
        } else {
            drawn.series3D = spare3D_.takeLast();
        }
        // The 3D view shows (x, z, y): across, vertical, depth. All at once:
        // the chart works out its scale again after each addition.
        QList<std::array<double, 3>> points;
        points.reserve(outline.size());
        for (const Eigen::Vector3d& p : outline)
            points.append({p.x(), p.z(), p.y()});
        chart->AddXYZ(drawn.series3D, points);
    }
    // Recorded even when no view drew anything, so a later Erase or Draw of this number still
    // finds the entry.
    drawn_.insert(feature.number, drawn);
}

void TFeatureDrawing::Erase(int number) {
    const auto found = drawn_.find(number);
    if (found == drawn_.end())
        return;
    // Copied out because the iterator is no longer valid once the entry is erased.
    const Drawn drawn = *found;
    drawn_.erase(found);
    if (!views_)
        return;
    for (int view = 1; view <= 3; ++view) {
        if (QCPCurve* curve = drawn.curves[size_t(view - 1)]) {
            QCustomPlot* chart = PlanChart(*views_, view);
            chart->removePlottable(curve);
            chart->replot(QCustomPlot::rpQueuedReplot);
        }
    }
    // The cleared index goes to spare3D_, and Draw takes it back with takeLast before it adds a
    // new series.
    if (drawn.series3D >= 0) {
        views_->Chart4()->Clear(drawn.series3D);
        spare3D_.append(drawn.series3D);
    }
}

// Replaces the outlier marks in each plan view with `points`. An empty vector empties marks that
// already exist but creates none.
void TFeatureDrawing::MarkOutliers(const std::vector<Eigen::Vector3d>& points) {
    if (!views_)
        return;
    // Stage axes across and up in views 1..3.
    constexpr std::array<std::pair<int, int>, 3> axes{{{0, 1}, {0, 2}, {1, 2}}};
    for (int view = 1; view <= 3; ++view) {
        QCustomPlot* chart = PlanChart(*views_, view);
        QPointer<QCPCurve>& marks = outlierMarks_[size_t(view - 1)];
        // Null on the first call, or after the chart has deleted the curve, since the QPointer
        // clears itself; then the curve is made again.
        if (!marks) {
            if (points.empty())
                continue;
            const bool legend = chart->autoAddPlottableToLegend();
            chart->setAutoAddPlottableToLegend(false);
            marks = new QCPCurve(chart->xAxis, chart->yAxis);
            chart->setAutoAddPlottableToLegend(legend);
            marks->setName(QStringLiteral("Outliers"));
            marks->setLineStyle(QCPCurve::lsNone);
            marks->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross,
                                                   QPen(Qt::red, FeaturePenWidth), Qt::red, 12));
            marks->setSelectable(QCP::stNone);
        }
        QVector<double> a, b;
        for (const Eigen::Vector3d& p : points) {
            a.append(p(axes[size_t(view - 1)].first));
            b.append(p(axes[size_t(view - 1)].second));
        }
        marks->setData(a, b);
        chart->replot(QCustomPlot::rpQueuedReplot);
    }
}

QCPCurve* TFeatureDrawing::OutlierMarks(int view) const {
    // Any view outside 1..3 gives null, not an out-of-range index.
    return view >= 1 && view <= 3 ? outlierMarks_[size_t(view - 1)].data() : nullptr;
}

QCPCurve* TFeatureDrawing::PlanCurve(int number, int view) const {
    if (view < 1 || view > 3 || !drawn_.contains(number))
        return nullptr;
    return drawn_.value(number).curves[size_t(view - 1)];
}

int TFeatureDrawing::Series3D(int number) const {
    return drawn_.contains(number) ? drawn_.value(number).series3D : -1;
}
