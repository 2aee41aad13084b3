/*
 * Widens a table's headers and rows with a U cell after each value column and collects each row's
 * weak-geometry words. widen does the shared work: it takes the value columns and unit for the
 * table kind, rebuilds the headers, then pairs the row at each index with the uncertainty at the
 * same index. Add turns the weak geometry into notes named by the row's point cells, while
 * AddWithNotes puts it in a last column instead. Explanation describes the budget the U values
 * come from.
 */
#include "microstage/report/UncertaintyColumns.h"

#include "microstage/measure/TTextTable.h"
#include "microstage/uncertainty/Propagation.h"

#include <cmath>

namespace UncertaintyColumns {

namespace {

// "delta X (mm)" → "delta X".
QString withoutUnit(QString header) {
    // Only the last " (" counts, so "a (b) (mm)" gives "a (b)"; a header without it, or one that
    // starts with it (open is 0), stays whole.
    const qsizetype open = header.lastIndexOf(QStringLiteral(" ("));
    return open > 0 ? header.left(open) : header;
}

} // namespace

namespace {

// The U columns added; the weak geometry of each row, in the rows' order.
std::vector<QStringList> widen(TableKind kind, const TTextTable& table,
                               const Uncertainty::TResultContext& context, Names names,
                               QStringList& headers, QList<QStringList>& rows) {
    const std::vector<int> columns = Uncertainty::ValueColumns(kind);
    const QString unit = Uncertainty::ExpandedUnit(kind);
    // col is an index into the table as it was before widening, matched against the kind's value
    // column indexes.
    const auto isValue = [&](qsizetype col) {
        return std::find(columns.begin(), columns.end(), int(col)) != columns.end();
    };
    QStringList widened;
    // Each header is kept and a value column's is followed by its U header: with value columns {2,
    // 3}, headers A B C D become A B C U D U.
    for (qsizetype col = 0; col < headers.size(); ++col) {
        widened.append(headers[col]);
        if (isValue(col))
            widened.append(names == Names::Short
                               ? QStringLiteral("U (%1)").arg(unit)
                               : QStringLiteral("U %1 (%2)").arg(withoutUnit(headers[col]), unit));
    }
    headers = widened;

    // Uncertainties are matched to rows by index alone; a row past the end of the list gets
    // nullopt and so empty U cells.
    const auto uncertainties = Uncertainty::TableUncertainty(kind, table, context);
    std::vector<QStringList> weak(std::size_t(rows.size()));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const auto& u =
            std::size_t(r) < uncertainties.size() ? uncertainties[std::size_t(r)] : std::nullopt;
        QStringList cells;
        // value counts the value columns met so far, so the i-th value column takes the i-th
        // standard entry; when u has fewer entries than value columns, the rest get empty cells.
        for (qsizetype col = 0, value = 0; col < rows[r].size(); ++col) {
            cells.append(rows[r][col]);
            if (!isValue(col))
                continue;
            const std::size_t i = std::size_t(value++);
            cells.append(u && i < u->standard.size()
                             ? Uncertainty::ExpandedNumber(kind, u->standard[i])
                             : QString());
        }
        rows[r] = cells;
        // A row without an uncertainty keeps an empty list, so it adds no notes and an empty
        // weak-geometry cell.
        if (u)
            weak[std::size_t(r)] = u->weak;
    }
    return weak;
}

} // namespace

void Add(TableKind kind, const TTextTable& table, const Uncertainty::TResultContext& context,
         Names names, QStringList& headers, QList<QStringList>& rows, QStringList& notes) {
    const std::vector<int> columns = Uncertainty::ValueColumns(kind);
    // The cells before the first value column name the row's points: with value columns {2, 3} the
    // first two do. widen inserts U cells only after value columns, so these leading cells keep
    // their places.
    const int pointColumns = columns.empty() ? 0 : columns.front();
    const std::vector<QStringList> weak = widen(kind, table, context, names, headers, rows);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        QStringList named;
        // Empty point cells are skipped so the join has no doubled separators; cells "P1", "P2"
        // and the words "thin base" give "P1 – P2: thin base".
        for (int col = 0; col < pointColumns && col < rows[r].size(); ++col)
            if (!rows[r][col].isEmpty())
                named.append(rows[r][col]);
        for (const QString& words : weak[std::size_t(r)])
            notes.append(named.join(QStringLiteral(" – ")) + QStringLiteral(": ") + words);
    }
}

void AddWithNotes(TableKind kind, const TTextTable& table,
                  const Uncertainty::TResultContext& context, QStringList& headers,
                  QList<QStringList>& rows) {
    // The weak geometry of a row becomes a single cell with its entries joined by "; "; a row
    // without any gets an empty cell.
    const std::vector<QStringList> weak = widen(kind, table, context, Names::Full, headers, rows);
    headers.append(QStringLiteral("Weak geometry"));
    for (qsizetype r = 0; r < rows.size(); ++r)
        rows[r].append(weak[std::size_t(r)].join(QStringLiteral("; ")));
}

QString Explanation(const Uncertainty::TResultContext& context) {
    const Uncertainty::TPointBudget& b = context.budget;
    // The budget is in millimetres: 0.0015 mm is shown through TwoDigits as 1.5 µm.
    auto um = [](double mm) { return Uncertainty::TwoDigits(mm * 1000); };
    QString text =
        QStringLiteral("U: expanded uncertainty (k = 2, about 95 %) in µm, for angles in "
                       "arc-seconds, from the point's budget: setting repeatability X %1, Y %2, "
                       "Z %3 µm (standard deviations), scale resolution %4 µm")
            .arg(um(b.repeatability[0]), um(b.repeatability[1]), um(b.repeatability[2]),
                 um(b.resolution));
    // The calibration is named only for a calibrated context; a covariance whose diagonal is all
    // zero is reported as none stored.
    if (context.calibrated) {
        const bool any = b.calibration.diagonal().cwiseAbs().maxCoeff() > 0;
        text += any ? QStringLiteral(", the calibration's covariance")
                    : QStringLiteral(", no uncertainty of the calibration (none stored)");
    }
    // Either uncertainty being positive adds the temperature, its deviation with two decimals: 1.5
    // gives "1.50 K".
    if (b.temperatureUncertainty > 0 || b.expansionUncertainty > 0)
        text += QStringLiteral(", the temperature (%1 K from 20 °C)")
                    .arg(b.temperatureDeviation, 0, 'f', 2);
    return text + u'.';
}

} // namespace UncertaintyColumns
