/*
 * Parses a reference file into nominal points or nominal distances, refusing it at the first bad
 * line with that line's number. A Reader walks the lines once. Its form_ is fixed by the first
 * data or header line, and each later line must match it. Two hashes remember where each id or id
 * pair was first listed, so duplicates can name that line. Reference then answers which ids exist
 * and where a point sits in `points`.
 */
#include "microstage/calibrate/ReferenceFile.h"

#include "GlobalProcedures/NumberText.h"
#include "GlobalProcedures/VisibleText.h"
#include "microstage/files/TextFileCodec.h"

#include <QHash>
#include <QSet>
#include <cmath>

namespace Calibrate {

namespace {

// Header names, compared ignoring case, so "ID, x, y, z" is a header too.
const QStringList CoordinateColumns{QStringLiteral("id"), QStringLiteral("X"), QStringLiteral("Y"),
                                    QStringLiteral("Z")};
const QStringList DistanceColumns{QStringLiteral("id1"), QStringLiteral("id2"),
                                  QStringLiteral("length")};

// No quoting is supported: a comma inside an id splits it. A trailing comma adds an empty cell, so
// "P1,1,2,3," has 5 cells.
QStringList cellsOf(const QString& line) {
    QStringList cells = line.split(u',');
    for (QString& cell : cells)
        cell = cell.trimmed();
    return cells;
}

bool isHeader(const QStringList& cells, const QStringList& columns) {
    if (cells.size() != columns.size())
        return false;
    for (qsizetype i = 0; i < cells.size(); ++i)
        if (cells[i].compare(columns[i], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

QString formName(ReferenceForm form) {
    return form == ReferenceForm::Coordinates ? QStringLiteral("coordinates (id, X, Y, Z)")
                                              : QStringLiteral("distances (id1, id2, length)");
}

// Quoted so that blanks and empty cells show, and control characters (a
// NUL would end the message box's text) as escapes.
QString quoted(const QString& text) {
    // Longer texts are cut to their first 40 characters followed by "...".
    constexpr int Longest = 40;
    return u'"' +
           (text.size() > Longest ? VisibleText(text.left(Longest)) + QStringLiteral("...")
                                  : VisibleText(text)) +
           u'"';
}

// Far beyond any stage's travel: a value past it is a wrong column or unit,
// and would overflow the solver's sums.
constexpr double MaxMillimetres = 1.0e6;

class Reader {
public:
    ReferenceReadResult Read(const QStringList& lines) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Set before the skip test, so reported numbers count blank and comment lines too,
            // from 1.
            line_ = int(i) + 1;
            const QString text = lines[i].trimmed();
            // Trimmed first, so an indented "#" line is also a comment.
            if (text.isEmpty() || text.startsWith(u'#'))
                continue;
            if (!ReadLine(cellsOf(text)))
                return {std::nullopt, {line_, reason_}};
        }
        // A file of only a header or comments ends here. Otherwise some data line was read, and
        // that line set form_.
        if (reference_.points.empty() && reference_.distances.empty())
            return {std::nullopt,
                    {0, QStringLiteral("The file holds no reference data: expected lines of "
                                       "id, X, Y, Z or of id1, id2, length (mm).")}};
        reference_.form = *form_;
        return {std::move(reference_), {}};
    }

private:
    // Stores the reason and returns false, so callers can write `return Fail(...)`.
    bool Fail(const QString& reason) {
        reason_ = reason;
        return false;
    }

    bool ReadLine(const QStringList& cells) {
        // Only the first non-skipped line may be a header. A header repeated later is read as data
        // and fails, e.g. "X in column X is not a number".
        if (!form_) {
            if (isHeader(cells, CoordinateColumns) || isHeader(cells, DistanceColumns)) {
                // The two headers differ in cell count, which tells which one matched. The header
                // line itself is consumed.
                form_ = cells.size() == 4 ? ReferenceForm::Coordinates : ReferenceForm::Distances;
                return true;
            }
            // Without a header the line's cell count picks the form, and the same line is then
            // read as data below.
            if (cells.size() == 4)
                form_ = ReferenceForm::Coordinates;
            else if (cells.size() == 3)
                form_ = ReferenceForm::Distances;
            else
                return Fail(QStringLiteral("%1 cells; a reference line has 4 (id, X, Y, Z) or "
                                           "3 (id1, id2, length).")
                                .arg(cells.size()));
        }
        const int expected = *form_ == ReferenceForm::Coordinates ? 4 : 3;
        if (cells.size() != expected)
            return Fail(QStringLiteral("%1 cells, but this file lists %2, %3 cells a line.")
                            .arg(cells.size())
                            .arg(formName(*form_))
                            .arg(expected));
        return *form_ == ReferenceForm::Coordinates ? ReadPoint(cells) : ReadDistance(cells);
    }

    bool Number(const QString& cell, const QString& column, double& value) {
        // A value that parses but is not finite, such as an infinity, is refused like text that
        // does not parse.
        const std::optional<double> number = NumberText::parse(cell);
        if (!number || !std::isfinite(*number))
            return Fail(QStringLiteral("%1 in column %2 is not a number (use a point as "
                                       "decimal separator).")
                            .arg(quoted(cell), column));
        // The bound is inclusive: exactly 1000000 is accepted.
        if (std::abs(*number) > MaxMillimetres)
            return Fail(QStringLiteral("%1 in column %2 is beyond what a stage can measure (more "
                                       "than %3 mm).")
                            .arg(quoted(cell), column)
                            .arg(MaxMillimetres, 0, 'g'));
        value = *number;
        return true;
    }

    bool Id(const QString& cell, const QString& column) {
        // Cells are trimmed, so an id of blanks alone is empty. Ids are otherwise any text and
        // compared case-sensitively.
        if (cell.isEmpty())
            return Fail(QStringLiteral("the %1 cell is empty.").arg(column));
        return true;
    }

    bool ReadPoint(const QStringList& cells) {
        NominalPoint point;
        point.line = line_;
        point.id = cells[0];
        // The checks short-circuit, so only the first bad cell of a line is reported.
        if (!Id(point.id, QStringLiteral("id")) ||
            !Number(cells[1], QStringLiteral("X"), point.x) ||
            !Number(cells[2], QStringLiteral("Y"), point.y) ||
            !Number(cells[3], QStringLiteral("Z"), point.z))
            return false;
        if (const auto seen = pointLines_.constFind(point.id); seen != pointLines_.cend())
            return Fail(QStringLiteral("the id %1 is already listed on line %2.")
                            .arg(quoted(point.id))
                            .arg(*seen));
        pointLines_.insert(point.id, line_);
        reference_.points.push_back(point);
        return true;
    }

    bool ReadDistance(const QStringList& cells) {
        NominalDistance distance;
        distance.line = line_;
        distance.id1 = cells[0];
        distance.id2 = cells[1];
        if (!Id(distance.id1, QStringLiteral("id1")) || !Id(distance.id2, QStringLiteral("id2")) ||
            !Number(cells[2], QStringLiteral("length"), distance.length))
            return false;
        if (distance.id1 == distance.id2)
            return Fail(QStringLiteral("a distance needs two different points, but both ids "
                                       "are %1.")
                            .arg(quoted(distance.id1)));
        // Zero and negative lengths are refused; their size was already checked by Number.
        if (distance.length <= 0)
            return Fail(QStringLiteral("the length %1 is not greater than 0.").arg(cells[2]));
        // One pair, one nominal length, in either order.
        const QString key = distance.id1 < distance.id2 ? distance.id1 + u'\n' + distance.id2
                                                        : distance.id2 + u'\n' + distance.id1;
        // "B, A" after "A, B" yields the same key "A\nB" and is refused as a repeat.
        if (const auto seen = pairLines_.constFind(key); seen != pairLines_.cend())
            return Fail(QStringLiteral("the pair %1, %2 is already listed on line %3.")
                            .arg(quoted(distance.id1), quoted(distance.id2))
                            .arg(*seen));
        pairLines_.insert(key, line_);
        reference_.distances.push_back(distance);
        return true;
    }

    std::optional<ReferenceForm> form_;
    Reference reference_;
    QHash<QString, int> pointLines_;
    QHash<QString, int> pairLines_;
    int line_ = 0;
    QString reason_;
};

} // namespace

// For distances A-B, B-C, A-C the ids are A, B, C: each id once, in the order it first appears.
QStringList Reference::PointIds() const {
    QStringList ids;
    if (form == ReferenceForm::Coordinates) {
        for (const NominalPoint& point : points)
            ids << point.id;
        return ids;
    }
    QSet<QString> seen;
    for (const NominalDistance& distance : distances)
        for (const QString& id : {distance.id1, distance.id2})
            if (!seen.contains(id)) {
                seen.insert(id);
                ids << id;
            }
    return ids;
}

// Linear search over `points` only, so in the distances form the result is always -1.
int Reference::PointIndex(const QString& id) const {
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].id == id)
            return int(i);
    return -1;
}

QString ReferenceError::Message() const {
    return line > 0 ? QStringLiteral("Line %1: %2").arg(line).arg(reason) : reason;
}

ReferenceReadResult ParseReference(const QStringList& lines) {
    // A fresh Reader per call, so no hashes or form carry over between files.
    return Reader().Read(lines);
}

ReferenceReadResult ReadReference(const QString& path) {
    QStringList lines;
    QString error;
    if (!TextFileCodec::ReadLines(path, lines, error))
        return {std::nullopt, {0, error}};
    return ParseReference(lines);
}

} // namespace Calibrate
