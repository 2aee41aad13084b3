#include "microstage/model/TPlotRecord.h"

#include <algorithm>

TPlotRecord::TPlotRecord(QObject* parent)
    : QObject(parent) {}

void TPlotRecord::AddStagePoint(float x, float y, float z) {
    Add(1, x, y);
    Add(2, x, z);
    Add(3, y, z);
    Add(4, x, z, y);
}

void TPlotRecord::Add(int series, double a, double b, double c) {
    if (!IsValid(series))
        return;
    std::vector<TPlotPoint>& points = series_[series - 1];
    if (Is3D(series)) {
        points.push_back({a, b, c});
        Q_EMIT Added(series, int(points.size()) - 1, points.back());
        return;
    }
    // The place a sorted chart series gives the point: appended unless below
    // the last, prepended when below the first, otherwise before the first
    // point that is not below it. Written with the same comparisons, so a tie
    // or a value that is not a number lands where the drawing puts it.
    const TPlotPoint point{a, b, 0};
    auto at = points.end();
    if (!points.empty() && a < points.back().a) {
        if (a < points.front().a)
            at = points.begin();
        else
            at = std::lower_bound(
                points.begin(), points.end(), point,
                [](const TPlotPoint& l, const TPlotPoint& r) { return l.a < r.a; });
    }
    at = points.insert(at, point);
    Q_EMIT Added(series, int(at - points.begin()), *at);
}

void TPlotRecord::Clear(int series) {
    if (!IsValid(series))
        return;
    series_[series - 1].clear();
    Q_EMIT Cleared(series);
}

void TPlotRecord::ClearAll() {
    for (int series = 1; series <= SeriesCount; ++series)
        Clear(series);
}

int TPlotRecord::Count(int series) const {
    return IsValid(series) ? int(series_[series - 1].size()) : 0;
}

TPlotPoint TPlotRecord::At(int series, int index) const {
    if (index < 0 || index >= Count(series))
        return {};
    return series_[series - 1][index];
}

const std::vector<TPlotPoint>& TPlotRecord::Series(int series) const {
    static const std::vector<TPlotPoint> none;
    return IsValid(series) ? series_[series - 1] : none;
}
