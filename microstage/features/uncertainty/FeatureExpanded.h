#pragma once
// The expanded uncertainty (k = 2) of a feature fitted to points of the
// coordinate table, and its weak geometry in words (an arc under 90 degrees,
// fewer than five points), from the points' uncertainty budget propagated
// through the fit. Constructed features have none here.

#include "microstage/features/FeatureTable.h"
#include "microstage/uncertainty/PointBudget.h"

#include <Eigen/Core>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace FeatureExpanded {

struct TInputs {
    std::array<double, 6> parameters{1, 1, 1, 0, 0, 0}; // in force
    Uncertainty::TPointBudget budget;
    bool calibrated = true; // the table's coordinates are calibrated
};

struct TResult {
    double expanded = 0; // mm, k = 2: of the centre and size, or of the point
    QStringList weak;    // weak geometry, in words
};

// `points` are the feature's points as the coordinate table holds them
// (calibrated when `inputs.calibrated`). Nothing for a constructed feature,
// or when the points no longer make the feature.
std::optional<TResult> Of(const TFeature& feature, const std::vector<Eigen::Vector3d>& points,
                          const TInputs& inputs);

// "1.4" (micrometres, one decimal), or empty.
QString Cell(const std::optional<TResult>& result);
// "C3: U (k=2) = 1.4 µm; the points cover an arc of 60° only: centre and
// diameter are weak", or what there is of it.
QString Note(const QString& reference, const std::optional<TResult>& result);

} // namespace FeatureExpanded
