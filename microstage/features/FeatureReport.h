#pragma once
// The features as the report and the spreadsheet export show them: one row
// per feature with what it is made from, its centre or point, direction,
// size, form and fit, under headers with units. Texts only, so the report
// and the export lay them out as they lay out the other tables.

#include "microstage/features/FeatureTable.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace FeatureReport {

// "Features".
QString Title();
// "Feature", "Type", "Made from", "X (mm)", ... "Form (µm)", "Fit", "N".
QStringList Headers();
// One row per feature, in table order; cells that do not apply are empty.
// "Made from" is the point list ("points 1-8") or the construction.
QList<QStringList> Rows(const TFeatureList& features);

} // namespace FeatureReport
