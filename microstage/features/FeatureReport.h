#pragma once
// The features as the report and the spreadsheet export show them: one row
// per feature with what it is made from, its centre or point, direction,
// size, form and fit, under headers with units. Texts only, so the report
// and the export lay them out as they lay out the other tables.

#include "microstage/features/FeatureTable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace FeatureReport {

// "Features".
QString Title();
// "Feature", "Type", "Made from", "X (mm)", ... "Form (µm)", "Fit", "N".
QStringList Headers();
// One row per feature, in table order; cells that do not apply are empty.
// "Made from" is the point list ("points 1-8") or the construction. A slot's
// size is its length by its width ("30.000 x 8.000"); an arc's diameter is
// followed by the angles it covers ("12.000 (200.000°-320.000°)").
QList<QStringList> Rows(const TFeatureList& features);

// The same with "U (k=2) (µm)" last, its cells from `uncertainty` (empty
// where a feature has none).
using TUncertaintyCell = std::function<QString(const TFeature&)>;
QStringList Headers(const TUncertaintyCell& uncertainty);
QList<QStringList> Rows(const TFeatureList& features, const TUncertaintyCell& uncertainty);

} // namespace FeatureReport
