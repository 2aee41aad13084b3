/*
 * Finds the standard uncertainty of each value cell in a row of the coordinate, distance or angle
 * table by reading the row's texts back into points and features and passing them to the
 * propagation functions. Each point number is looked up in the coordinate table. Its stored
 * coordinates are mapped back to a raw reading by the inverse of the calibration's linear map, and
 * each point is gathered only once, so two ends naming the same point share one input. Distance
 * and angle rows take the point path or the feature path depending on what their ends name.
 * Afterwards, every value cell that holds no number has its uncertainty set to not-a-number.
 * TableUncertainty reads the coordinate table once into a TPointRows for all rows, whereas
 * RowUncertainty and the cell tool tip search it again for each point.
 */
#include "microstage/uncertainty/ResultUncertainty.h"

#include "microstage/calibrate/Model.h"
#include "microstage/features/FeatureRelations.h"
#include "microstage/features/FeatureTable.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/measure/TableRules.h"
#include "microstage/uncertainty/Propagation.h"

#include <Eigen/LU>
#include <QHash>
#include <cmath>
#include <limits>
#include <map>

namespace Uncertainty {

namespace {

using Eigen::Vector3d;

// Marks an undetermined value; CellToolTip tests for it with isfinite and shows no tip.
constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

// The point of each point number, from the first row that names it as
// FindPointRow finds it, read once for a whole table's rows.
class TPointRows {
public:
    // Row 0 is skipped, as rowUncertainty also rejects it. The contains check keeps the first row
    // for a number. A row whose coordinates are not numbers is still stored, as an empty optional,
    // so a later row with the same number cannot replace it.
    explicit TPointRows(const TTextTable& data) {
        for (int row = 1; row < data.RowCount(); ++row) {
            if (!data.RowInUse(row))
                continue;
            const QString text = data.Cell(DataCol::Pt, row).trimmed();
            bool isNumber = false;
            const int number = text.toInt(&isNumber);
            // Only the number's own text names it ("7", not "07").
            if (isNumber && !points_.contains(number) && QString::number(number) == text)
                points_.insert(number, RowPoint(data, row));
        }
    }
    // Nothing when no row names the point or its coordinates are no numbers.
    std::optional<Vector3d> Point(int number) const { return points_.value(number); }

private:
    // QHash::value returns a default-constructed optional for a missing key, which is the empty
    // result Point promises.
    QHash<int, std::optional<Vector3d>> points_;
};

// The transform is linear in the reading: raw = A⁻¹ calibrated. The rows of
// a table share one A; it is found again only when the parameters change.
Eigen::Matrix3d rawFromCalibrated(const std::array<double, 6>& parameters) {
    // Each thread keeps its own last parameters and inverse, so a whole table of rows with one
    // calibration inverts the matrix once.
    thread_local std::optional<std::pair<std::array<double, 6>, Eigen::Matrix3d>> last;
    if (!last || last->first != parameters) {
        Eigen::Matrix3d a;
        // Because the map is linear, column c of its matrix is the image of unit vector c; for c =
        // 0 that is the calibrated point of (1, 0, 0).
        for (int c = 0; c < 3; ++c)
            a.col(c) = Calibrate::CalibratedPoint<double>(Vector3d::Unit(c), parameters);
        last.emplace(parameters, a.inverse());
    }
    return last->second;
}

// Collects the distinct points of one row, each under one index shared by the raw list (the
// propagation's inputs) and the stored list (the calibrated coordinates). TRelationInput holds
// these indices, not point numbers.
class TGathered {
public:
    TGathered(const TResultContext& context, const TPointRows* rows)
        : context_(context)
        , rows_(rows) {
        // Without calibration the inverse stays the identity, so a raw reading equals the stored
        // coordinates.
        if (context.calibrated)
            inverse_ = rawFromCalibrated(context.parameters);
    }

    // The index of point `number` among the gathered ones, or -1 when the
    // coordinate table holds no such point.
    int Add(int number) {
        if (const auto found = indices_.find(number); found != indices_.end())
            return found->second;
        std::optional<Vector3d> point;
        // With TPointRows the lookup is a hash read; without it, each new number searches the
        // coordinate table.
        if (rows_) {
            point = rows_->Point(number);
        } else {
            const int row = FindPointRow(*context_.coordinates, number);
            point = row > 0 ? RowPoint(*context_.coordinates, row) : std::nullopt;
        }
        // A missing point is not cached, so a later Add of the same number searches again and
        // fails again.
        if (!point)
            return -1;
        raw_.push_back(RawOf(*point));
        stored_.push_back(*point);
        indices_.emplace(number, int(raw_.size()) - 1);
        return int(raw_.size()) - 1;
    }

    Vector3d RawOf(const Vector3d& stored) const { return inverse_ * stored; }
    const std::vector<Vector3d>& Raw() const { return raw_; }
    const Vector3d& Stored(int index) const { return stored_[std::size_t(index)]; }

private:
    // Held by reference, so a TGathered must not outlive the context it was built from.
    const TResultContext& context_;
    const TPointRows* rows_;
    Eigen::Matrix3d inverse_ = Eigen::Matrix3d::Identity();
    std::vector<Vector3d> raw_;
    std::vector<Vector3d> stored_;
    std::map<int, int> indices_;
};

// A point number or a feature reference of a row as an end of a relation;
// a feature's weak geometry goes to `weak`.
std::optional<TRelationInput> endOf(const QString& text, const TResultContext& context,
                                    TGathered& gathered, QStringList& weak) {
    // Text that toInt reads, such as "12", is a point; anything else, including "12.5", is looked
    // up as a feature reference.
    bool isNumber = false;
    const int number = text.trimmed().toInt(&isNumber);
    if (isNumber) {
        const int index = gathered.Add(number);
        if (index < 0)
            return std::nullopt;
        return TRelationInput{std::nullopt, TCirclePlane::Points, {index}};
    }
    const TFeature* feature = context.features ? context.features->FindReference(text) : nullptr;
    // A constructed feature has no points of its own to propagate from.
    if (!feature || !feature->madeFrom.isEmpty())
        return std::nullopt;
    const auto numbers = ParsePointList(feature->points);
    if (!numbers || numbers->isEmpty())
        return std::nullopt;
    // Every listed point must be found; a single missing one discards the whole end.
    TRelationInput end{feature->fit.type, feature->fit.plane, {}};
    std::vector<Vector3d> stored;
    for (int n : *numbers) {
        const int index = gathered.Add(n);
        if (index < 0)
            return std::nullopt;
        end.points.push_back(index);
        stored.push_back(gathered.Stored(index));
    }
    // Weak geometry is judged on the stored, calibrated points and prefixed with the feature's
    // reference.
    for (const QString& words : WeakGeometry(feature->fit, stored))
        weak << FeatureReference(*feature) + QStringLiteral(": ") + words;
    return end;
}

// Whether a cell holds a number. The tables' own texts ("-12.345") are
// told at a glance; anything else is read in full.
bool holdsNumber(const QString& text) {
    bool digit = false, point = false, plain = !text.isEmpty();
    for (qsizetype i = 0; i < text.size() && plain; ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 128)
            digit = true;
        else if (c == u'.' && !point)
            point = true;
        else
            plain = i == 0 && c == u'-';
    }
    if (plain)
        return digit;
    bool number = false;
    text.toDouble(&number);
    return number;
}

// Cells that hold no number (an undetermined result) have no uncertainty.
void blankUndetermined(TableKind kind, const TTextTable& table, int row, TRowUncertainty& u) {
    // Columns and uncertainties are paired by position up to the shorter list. For example, an
    // angle row whose ThetaYZ cell is empty gets not-a-number at index 3.
    const std::vector<int> columns = ValueColumns(kind);
    for (std::size_t i = 0; i < columns.size() && i < u.standard.size(); ++i)
        if (!holdsNumber(table.Cell(columns[i], row)))
            u.standard[i] = NotANumber;
}

// Uses only the row's own coordinates. The temporary TGathered just supplies the inverse
// calibration map, so the shared TPointRows is not needed.
std::optional<TRowUncertainty> coordinateRow(const TTextTable& table, int row,
                                             const TResultContext& context) {
    const auto point = RowPoint(table, row);
    if (!point)
        return std::nullopt;
    const Vector3d raw = TGathered(context, nullptr).RawOf(*point);
    const Vector3d u =
        PointUncertainty(raw, context.parameters, context.budget, context.calibrated);
    return TRowUncertainty{{u.x(), u.y(), u.z()}, {}};
}

// Both ends share one TGathered, so a point named by both is one input. Pt2 is read only when Pt1
// resolved, and any failure discards the weak words gathered so far. Two plain points take
// DistanceUncertainty; a feature at either end takes RelationDistanceUncertainty.
std::optional<TRowUncertainty> distanceRow(const TTextTable& table, int row,
                                           const TResultContext& context, const TPointRows* rows) {
    TGathered gathered(context, rows);
    TRowUncertainty result;
    const auto from = endOf(table.Cell(DistanceCol::Pt1, row), context, gathered, result.weak);
    const auto to = from ? endOf(table.Cell(DistanceCol::Pt2, row), context, gathered, result.weak)
                         : std::nullopt;
    if (!to)
        return std::nullopt;
    std::optional<std::array<double, 4>> u;
    if (!from->type && !to->type)
        u = DistanceUncertainty(gathered.Raw()[std::size_t(from->points[0])],
                                gathered.Raw()[std::size_t(to->points[0])], context.parameters,
                                context.budget, context.calibrated);
    else
        u = RelationDistanceUncertainty(*from, *to, gathered.Raw(), context.parameters,
                                        context.budget, context.calibrated);
    if (!u)
        return std::nullopt;
    result.standard.assign(u->begin(), u->end());
    return result;
}

std::optional<TRowUncertainty> angleRow(const TTextTable& table, int row,
                                        const TResultContext& context, const TPointRows* rows) {
    TGathered gathered(context, rows);
    TRowUncertainty result;
    const QString third = table.Cell(AngleCol::Pt3, row).trimmed();
    // An empty Pt3 means the row relates two lines or planes; otherwise three point numbers make
    // the angle, with Pt2 as its vertex.
    if (third.isEmpty()) {
        // Two lines or planes make the angle.
        const auto first = endOf(table.Cell(AngleCol::Pt1, row), context, gathered, result.weak);
        const auto second =
            first ? endOf(table.Cell(AngleCol::Pt2, row), context, gathered, result.weak)
                  : std::nullopt;
        const auto u =
            second ? RelationAngleUncertainty(*first, *second, gathered.Raw(), context.parameters,
                                              context.budget, context.calibrated)
                   : std::nullopt;
        if (!u)
            return std::nullopt;
        result.standard.assign(u->begin(), u->end());
        return result;
    }
    std::array<int, 3> indices{};
    for (std::size_t i = 0; i < 3; ++i) {
        bool isNumber = false;
        // Relies on Pt1, Pt2 and Pt3 being consecutive column numbers.
        const int number = table.Cell(AngleCol::Pt1 + int(i), row).trimmed().toInt(&isNumber);
        indices[i] = isNumber ? gathered.Add(number) : -1;
        if (indices[i] < 0)
            return std::nullopt;
    }
    const auto& raw = gathered.Raw();
    const std::array<double, 4> u = AngleUncertainty(
        raw[std::size_t(indices[0])], raw[std::size_t(indices[1])], raw[std::size_t(indices[2])],
        context.parameters, context.budget, context.calibrated);
    // AngleUncertainty gives X-Y, X-Z, Y-Z, 3D; the table begins with 3D.
    result.standard = {u[3], u[0], u[1], u[2]};
    // Arm lengths come from the stored coordinates; an arm of 0.5 mm gives "an arm is only 0.500
    // mm long".
    const double shortest =
        std::min((gathered.Stored(indices[0]) - gathered.Stored(indices[1])).norm(),
                 (gathered.Stored(indices[2]) - gathered.Stored(indices[1])).norm());
    if (shortest < 1)
        result.weak << QStringLiteral("an arm is only %1 mm long: the angle is weak")
                           .arg(shortest, 0, 'f', 3);
    return result;
}

} // namespace

// The same order as every six-parameter array here: the three alphas, then the three thetas.
std::array<double, 6> ParameterValues(const CalibrationParameters& p) {
    return {p.AlphaX, p.AlphaY, p.AlphaZ, p.ThetaX, p.ThetaY, p.ThetaZ};
}

std::vector<int> ValueColumns(TableKind kind) {
    switch (kind) {
    case TableKind::Distances:
        return {DistanceCol::DeltaX, DistanceCol::DeltaY, DistanceCol::DeltaZ, DistanceCol::DeltaR};
    case TableKind::Angles:
        return {AngleCol::Theta3D, AngleCol::ThetaXY, AngleCol::ThetaXZ, AngleCol::ThetaYZ};
    case TableKind::Coordinates:
        break;
    }
    // Reached for Coordinates and for any kind the switch does not name.
    return {DataCol::X, DataCol::Y, DataCol::Z};
}

namespace {

std::optional<TRowUncertainty> rowUncertainty(TableKind kind, const TTextTable& table, int row,
                                              const TResultContext& context,
                                              const TPointRows* rows) {
    // Without a coordinate table no row has an uncertainty, matching TResultContext's rule.
    if (!context.coordinates || row < 1 || row >= table.RowCount() || !table.RowInUse(row))
        return std::nullopt;
    std::optional<TRowUncertainty> u;
    switch (kind) {
    case TableKind::Coordinates:
        u = coordinateRow(table, row, context);
        break;
    case TableKind::Distances:
        u = distanceRow(table, row, context, rows);
        break;
    case TableKind::Angles:
        u = angleRow(table, row, context, rows);
        break;
    }
    if (u)
        blankUndetermined(kind, table, row, *u);
    return u;
}

} // namespace

std::optional<TRowUncertainty> RowUncertainty(TableKind kind, const TTextTable& table, int row,
                                              const TResultContext& context) {
    // Passes no TPointRows, so each point of the row is found by FindPointRow.
    return rowUncertainty(kind, table, row, context, nullptr);
}

// Holds one entry per in-use row, in order and including empty ones, so an entry's position is not
// its row number. The coordinate table needs no TPointRows, because coordinateRow reads its own
// row.
std::vector<std::optional<TRowUncertainty>>
TableUncertainty(TableKind kind, const TTextTable& table, const TResultContext& context) {
    std::vector<std::optional<TRowUncertainty>> result;
    // Distances and angles name points: read them once, not for each end.
    const std::optional<TPointRows> rows =
        context.coordinates && kind != TableKind::Coordinates
            ? std::make_optional<TPointRows>(*context.coordinates)
            : std::nullopt;
    for (int row = 1; row < table.RowCount(); ++row)
        if (table.RowInUse(row))
            result.push_back(rowUncertainty(kind, table, row, context, rows ? &*rows : nullptr));
    return result;
}

QString CellToolTip(TableKind kind, const TRowUncertainty& u, int col) {
    const std::vector<int> columns = ValueColumns(kind);
    const auto at = std::find(columns.begin(), columns.end(), col);
    if (at == columns.end())
        return {};
    // The column's position among the value columns is its index into standard.
    const std::size_t i = std::size_t(at - columns.begin());
    if (i >= u.standard.size() || !std::isfinite(u.standard[i]))
        return {};
    QString tip = kind == TableKind::Angles ? ExpandedArcSeconds(u.standard[i])
                                            : ExpandedMicrometres(u.standard[i]);
    // The weak-geometry lines belong to the whole row, so they are added to the tip of every value
    // cell.
    for (const QString& weak : u.weak)
        tip += QStringLiteral("\nWeak: ") + weak;
    return tip;
}

QString CellToolTip(TableKind kind, const TTextTable& table, int row, int col,
                    const TResultContext& context) {
    const std::vector<int> columns = ValueColumns(kind);
    // Checking the column first avoids computing a row's uncertainty for a cell that holds no
    // result.
    if (std::find(columns.begin(), columns.end(), col) == columns.end())
        return {};
    const auto u = RowUncertainty(kind, table, row, context);
    return u ? CellToolTip(kind, *u, col) : QString();
}

QString ExpandedNumber(TableKind kind, double standard) {
    // A standard 0.0007 mm gives 2 × 0.0007 × 1000 = 1.4 µm; 0.0001° gives 0.72 arcsec.
    const double perUnit = kind == TableKind::Angles ? 3600 : 1000;
    return TwoDigits(CoverageFactor * standard * perUnit);
}

QString ExpandedUnit(TableKind kind) {
    return kind == TableKind::Angles ? QStringLiteral("arcsec") : QStringLiteral("µm");
}

} // namespace Uncertainty
