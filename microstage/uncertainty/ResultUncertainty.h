#pragma once
// The uncertainty of a row of the coordinate, distance or angle table, found
// from the row's texts: the points it names (by number) and the features (by
// reference, fitted again to their points). The tables themselves keep their
// columns; the tool tips, the report and the export show what is found here.

#include "microstage/model/TableKind.h"
#include "microstage/stage/Calibration.h"
#include "microstage/uncertainty/PointBudget.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

class TTextTable;
class TFeatureList;

namespace Uncertainty {

// What a row's uncertainty is found from.
struct TResultContext {
    const TTextTable* coordinates = nullptr; // none: no uncertainty is shown
    const TFeatureList* features = nullptr;  // none: rows naming features show none
    std::array<double, 6> parameters{1, 1, 1, 0, 0, 0};
    TPointBudget budget;
    // The coordinate table holds calibrated readings (through `parameters`);
    // otherwise readings as read, and the calibration adds nothing.
    bool calibrated = false;
};

std::array<double, 6> ParameterValues(const CalibrationParameters& parameters);

// The columns of a table that hold results: X, Y, Z; the four deltas; the
// four angles.
std::vector<int> ValueColumns(TableKind kind);

// The standard uncertainty of each value column (mm or degrees), in the order
// of ValueColumns, not a number where a value has none (an undetermined
// angle); with weak geometry in words.
struct TRowUncertainty {
    std::vector<double> standard;
    QStringList weak;
};

// Nothing when the row is not in use, a point it names is not in the
// coordinate table, a feature is missing, constructed or cannot be fitted
// again, or there is no context.
std::optional<TRowUncertainty> RowUncertainty(TableKind kind, const TTextTable& table, int row,
                                              const TResultContext& context);

// The rows in use (as ResultTables lists them) with their uncertainties.
std::vector<std::optional<TRowUncertainty>>
TableUncertainty(TableKind kind, const TTextTable& table, const TResultContext& context);

// A cell's tool tip: "U (k=2) = 1.4 µm" (arc-seconds for angles) and the
// weak geometry; empty for a cell that holds no result or has none.
QString CellToolTip(TableKind kind, const TTextTable& table, int row, int col,
                    const TResultContext& context);
// The same from a row's uncertainty, for the value column `col`.
QString CellToolTip(TableKind kind, const TRowUncertainty& u, int col);

// The expanded uncertainty (k = 2) as a number in micrometres (lengths) or
// arc-seconds (angles) with two significant digits, for the export's
// columns; empty where there is none.
QString ExpandedNumber(TableKind kind, double standard);
// "µm" or "arcsec".
QString ExpandedUnit(TableKind kind);

} // namespace Uncertainty
