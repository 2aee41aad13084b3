/*
 * Turns the engineer's pairing of reference points with coordinate-table rows into the
 * observations the solver fits. DefaultPairing proposes row n for the n-th point id.
 * ResolvePairing walks the entries in order and returns at the first fault, dropping anything
 * gathered so far. Two hashes, row to id and id to point index, catch double use. In the distances
 * form it then keeps each nominal distance whose two ends were both paired.
 */
#include "microstage/calibrate/Pairing.h"

#include "GlobalProcedures/NumberText.h"

#include <QHash>

namespace Calibrate {

namespace {

// Matches on the row's number, not its position in `rows`. Returns a pointer into `rows`, which
// lasts only as long as that vector is unchanged, or nullptr when no row has that number.
const TableRow* findRow(const std::vector<TableRow>& rows, int row) {
    for (const TableRow& candidate : rows)
        if (candidate.row == row)
            return &candidate;
    return nullptr;
}

// The table holds single-precision values written as texts; they are read
// back the way every other reader of the table reads them.
std::optional<Eigen::Vector3d> rawPoint(const TableRow& row) {
    const auto x = NumberText::parse(row.x);
    const auto y = NumberText::parse(row.y);
    const auto z = NumberText::parse(row.z);
    if (!x || !y || !z)
        return std::nullopt;
    // Rounding through float gives the value the single-precision table actually stored, e.g.
    // "0.1" becomes 0.10000000149011612 rather than the double 0.1.
    return Eigen::Vector3d(double(float(*x)), double(float(*y)), double(float(*z)));
}

} // namespace

std::vector<PairingEntry> DefaultPairing(const Reference& reference,
                                         const std::vector<TableRow>& rows) {
    std::vector<PairingEntry> pairing;
    // Point order comes from the reference: file order for coordinates, first mention for
    // distances.
    const QStringList ids = reference.PointIds();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // Row numbers start at 1. With ids A, B, C and rows 1 and 3 in use, the pairing is A "1",
        // B "" (left out), C "3".
        const int row = int(i) + 1;
        pairing.push_back({ids[i], findRow(rows, row) ? QString::number(row) : QString()});
    }
    return pairing;
}

PairingResult ResolvePairing(const Reference& reference, const std::vector<PairingEntry>& pairing,
                             const std::vector<TableRow>& rows) {
    const QStringList ids = reference.PointIds();
    Observations result;
    result.form = reference.form;
    // idOfRow finds a row used twice and names its first point. pointOfId gives each paired id's
    // index in result.points, which the distances pass uses.
    QHash<int, QString> idOfRow;
    QHash<QString, std::size_t> pointOfId;
    for (const PairingEntry& entry : pairing) {
        // An id the reference does not know refuses the whole pairing, even if it was left out.
        if (!ids.contains(entry.id))
            return {std::nullopt,
                    QStringLiteral("The reference has no point \"%1\".").arg(entry.id)};
        // Whitespace-only text counts as empty. A left-out entry enters neither hash, so it never
        // conflicts with a later entry.
        const QString text = entry.row.trimmed();
        if (text.isEmpty())
            continue; // left out
        bool isNumber = false;
        // Only a whole decimal integer passes; "2.0" or "row 2" is refused.
        const int row = text.toInt(&isNumber);
        if (!isNumber)
            return {std::nullopt, QStringLiteral("Point %1: \"%2\" is not a row number of the "
                                                 "coordinate table.")
                                      .arg(entry.id, text)};
        const TableRow* tableRow = findRow(rows, row);
        if (!tableRow)
            return {std::nullopt,
                    QStringLiteral("Point %1: row %2 of the coordinate table holds no point.")
                        .arg(entry.id)
                        .arg(row)};
        // Checked before the duplicate id, so pairing A with row 2 twice reports the row conflict
        // "Row 2 is paired with both A and A".
        if (const auto other = idOfRow.constFind(row); other != idOfRow.cend())
            return {std::nullopt, QStringLiteral("Row %1 is paired with both %2 and %3; pair "
                                                 "each row with one point.")
                                      .arg(row)
                                      .arg(*other, entry.id)};
        if (pointOfId.contains(entry.id))
            return {
                std::nullopt,
                QStringLiteral("Point %1 is paired twice; pair it with one row.").arg(entry.id)};
        const auto raw = rawPoint(*tableRow);
        if (!raw)
            return {std::nullopt,
                    QStringLiteral("Point %1: row %2 of the coordinate table does not hold three "
                                   "numbers.")
                        .arg(entry.id)
                        .arg(row)};
        // Recorded only after every check has passed, so a refused entry leaves no trace.
        idOfRow.insert(row, entry.id);
        PointObservation point;
        point.id = entry.id;
        point.row = row;
        point.pt = tableRow->pt;
        point.raw = *raw;
        // PointIndex cannot return -1 here: in the coordinates form PointIds lists exactly the
        // points' ids, and the id was checked against it above.
        if (reference.form == ReferenceForm::Coordinates) {
            const NominalPoint& nominal =
                reference.points[std::size_t(reference.PointIndex(entry.id))];
            point.nominal = Eigen::Vector3d(nominal.x, nominal.y, nominal.z);
        }
        // Taken before push_back, so the stored index is the new point's position.
        pointOfId.insert(entry.id, result.points.size());
        result.points.push_back(point);
    }
    if (reference.form == ReferenceForm::Distances) {
        // The raw readings are copied from the paired points. A distance with either end left out
        // is silently dropped, which is why at least one must remain.
        for (const NominalDistance& distance : reference.distances) {
            const auto a = pointOfId.constFind(distance.id1);
            const auto b = pointOfId.constFind(distance.id2);
            if (a == pointOfId.cend() || b == pointOfId.cend())
                continue; // an end left out
            result.distances.push_back({distance.id1, distance.id2, result.points[*a].raw,
                                        result.points[*b].raw, distance.length});
        }
        if (result.distances.empty())
            return {std::nullopt, QStringLiteral("No distance of the reference has both of its "
                                                 "points paired with rows of the coordinate "
                                                 "table.")};
    } else if (result.points.empty()) {
        return {std::nullopt, QStringLiteral("No point of the reference is paired with a row of "
                                             "the coordinate table.")};
    }
    return {std::move(result), {}};
}

} // namespace Calibrate
