#pragma once
// The features fitted so far, each under a number that is never reused, and
// the texts the feature table, the project file and the feature table file
// show for them. Features are kept as their texts read back, so a feature
// computes the same after a save and a load as before it.

#include "microstage/features/FeatureFit.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Columns of the feature table, its file lines and its project section.
namespace FeatureCol {
inline constexpr int Feature = 0, Type = 1, Points = 2, X = 3, Y = 4, Z = 5, I = 6, J = 7, K = 8,
                     Diameter = 9, Length = 10, Rms = 11, Max = 12, N = 13, Form = 14, Fit = 15,
                     MadeFrom = 16, Count = 17;
// Rows written before the form, fit and made-from columns end after N.
inline constexpr int EarlierCount = Form;
// An arc's row goes on with the angles it starts and ends at: cells past the
// header line, so that files without arcs keep their layout.
inline constexpr int Start = 17, End = 18, ArcCount = 19;
} // namespace FeatureCol

// The header line of the files: up to "Made from".
QStringList FeatureHeaders();
// The feature table's columns: the files' and an arc's "Start" and "End".
QStringList FeatureTableHeaders();

// The cells of one feature row: reference, type ("Circle X-Y" for a circle
// fitted in a view's plane), points, point X Y Z, direction I J K (six
// decimals), diameter (circles, arcs and spheres; a slot's width) and length
// (lines; a slot from end to end), form error RMS
// and largest deviation, number of points, form (peak-to-valley, micrometres
// with one decimal), the fit's reference ("LS", "MZ", "MI", "MC") and what
// a constructed feature is made from; for an arc then its start and end angles
// (degrees, three decimals). Millimetres with three decimals.
QStringList FeatureCells(const TFeature& feature);
// The same cells with every number written in full: the shortest text that
// reads back as the same double, for the files.
QStringList FeatureFileCells(const TFeature& feature);
// The feature of a row's cells, or nothing when they do not describe one;
// then `reason` (when given) says why in the operator's words. A value that
// is not finite or beyond what a stage can measure describes none: it would
// not come back the same from a save.
std::optional<TFeature> FeatureFromCells(const QStringList& cells, QString* reason = nullptr);

// The largest magnitude of a coordinate, size or form error a row may hold,
// in millimetres: far beyond any stage's travel.
inline constexpr double MaxFeatureMillimetres = 1.0e6;
// A point list names at most as many points as the coordinate table holds.
inline constexpr int MaxListedPoints = 999;

// Point numbers as "1-4 7 9": ascending runs joined by a hyphen.
QString FormatPointList(const QList<int>& points);
// Point numbers separated by blanks, commas or semicolons, runs as "3-8", in
// the order given, each once; nothing when the text holds anything else or
// its runs name more than MaxListedPoints points in all (repeats counted), so
// that the work stays linear in the text.
std::optional<QList<int>> ParsePointList(const QString& text);

// Adds the feature under the list's next number, as its file texts hold it
// (which is the feature itself), so that it is the same after a save and a
// load; returns it.
const TFeature& AddFeature(TFeatureList& list, const TFitted& fitted, const QString& points,
                           const QString& madeFrom = {});
