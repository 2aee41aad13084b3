#pragma once
// Fitted circles and lines drawn in the four views, each feature as a curve of
// its own in every plan view and a joined series in the 3D view, beside the
// sixteen series of the views, which never touch them.

#include "microstage/features/TFeatureOperations.h"

#include <QHash>
#include <QPointer>
#include <QVector>
#include <array>

class QCPCurve;
class TPlotViews;

class TFeatureDrawing : public IFeatureDrawing {
public:
    explicit TFeatureDrawing(TPlotViews* views);
    ~TFeatureDrawing() override;

    void Draw(const TFeature& feature) override;
    void Erase(int number) override;
    void MarkOutliers(const std::vector<Eigen::Vector3d>& points) override;
    // The marks of the outliers in plan view 1..3, for the tests.
    QCPCurve* OutlierMarks(int view) const;

    // The curves of a feature in the plan views 1..3 (null where not drawn)
    // and its series in the 3D view (-1 where not drawn), for the tests.
    QCPCurve* PlanCurve(int number, int view) const;
    int Series3D(int number) const;

private:
    struct Drawn {
        std::array<QCPCurve*, 3> curves{};
        int series3D = -1;
    };

    QPointer<TPlotViews> views_;
    QHash<int, Drawn> drawn_;
    // 3D series of erased features, empty and ready for the next one: the
    // 3D chart can add series but not remove them.
    QVector<int> spare3D_;
    std::array<QPointer<QCPCurve>, 3> outlierMarks_{};
};
