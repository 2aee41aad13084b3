#pragma once
// What the plan and 3D views show, kept without widgets: sixteen numbered
// series of points. The measurements read back what was plotted (a click on a
// point names it by its place in its series), so the order of a series is part
// of the record, and the views only draw it.
//
// Series by number, four per view (X-Y, X-Z, Y-Z, 3D):
//   1..4   recorded points
//   5..8   the live marker: drawn by the views alone, always empty here
//   9..12  construction: a distance or an angle's first leg (12: 3D picks)
//   13..16 construction: an angle's second leg
// A plan series keeps its points sorted by a: a point whose a is not below
// the last one's goes last, one below the first one's goes first, any other
// before the first point whose a is not below its own. A 3D series (4, 8, 12,
// 16) keeps the order the points came in.

#include <QObject>
#include <array>
#include <vector>

struct TPlotPoint {
    double a = 0;
    double b = 0;
    double c = 0; // 0 in a plan series
    bool operator==(const TPlotPoint&) const = default;
};

class TPlotRecord : public QObject {
    Q_OBJECT
public:
    static constexpr int SeriesCount = 16;

    explicit TPlotRecord(QObject* parent = nullptr);

    static bool IsValid(int series) { return series >= 1 && series <= SeriesCount; }
    static bool Is3D(int series) { return series % 4 == 0; }

    // A stage position (x, y, z) as recorded points: (x, y) in X-Y, (x, z) in
    // X-Z, (y, z) in Y-Z and (x, z, y) in 3D.
    void AddStagePoint(float x, float y, float z);
    // A number out of range is ignored; c is dropped in a plan series.
    void Add(int series, double a, double b, double c = 0);
    void Clear(int series);
    // Series 1..16 in number order.
    void ClearAll();

    // Count 0 and values 0 for a series or index out of range.
    int Count(int series) const;
    TPlotPoint At(int series, int index) const;
    const std::vector<TPlotPoint>& Series(int series) const;

Q_SIGNALS:
    // `index` is the place the point took in its series.
    void Added(int series, int index, const TPlotPoint& point);
    // Told for every series cleared, empty or not, so that what a view drew
    // on its own (the live marker) goes with it.
    void Cleared(int series);

private:
    std::array<std::vector<TPlotPoint>, SeriesCount> series_;
};
