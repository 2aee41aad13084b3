/*
 * Turns features into the texts of the feature table and the files, and reads those texts back.
 * Cells writes every cell through four formatters: FeatureCells rounds the numbers for display,
 * while FeatureFileCells writes the shortest text that reads back to the same double, with the
 * form in micrometres in both. FeatureFromCells parses a row, checking type, reference, points,
 * every number's bound and the row's length, and also accepts rows that end after N. AddFeature
 * passes each new feature through its file texts and back, so the list holds what a later load
 * would give. The point-list helpers write and read texts such as "1-4 7 9".
 */
#include "microstage/features/FeatureTable.h"

#include "GlobalProcedures/NumberText.h"
#include "microstage/features/FeatureConstruction.h"

#include <QSet>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

// Every type ParseTypeText can recognise; a type left out here could be written but never read
// back.
constexpr std::array<TFeatureType, 7> Types = {
    TFeatureType::Line,  TFeatureType::Circle, TFeatureType::Plane, TFeatureType::Sphere,
    TFeatureType::Point, TFeatureType::Arc,    TFeatureType::Slot};
constexpr std::array<TCirclePlane, 4> Planes = {TCirclePlane::Points, TCirclePlane::XY,
                                                TCirclePlane::XZ, TCirclePlane::YZ};

QString Millimetres(double value) {
    return NumberText::formatFixed3(value);
}

// Direction cosines need more than three decimals: 0.001 is 0.06 degrees.
QString Cosine(double value) {
    // A small negative value rounds to "-0.000000"; dropping the sign makes a direction along an
    // axis show plain zeros.
    const QString text = QString::number(value, 'f', 6);
    return text == QStringLiteral("-0.000000") ? text.mid(1) : text;
}

// For a planar type fitted in a view's plane, the plane's name follows after a space, which is the
// form ParseTypeText expects. A fit on the points themselves names only the type.
QString TypeText(const TFitted& fit) {
    QString text = FeatureTypeName(fit.type);
    if (IsPlanar(fit.type) && fit.plane != TCirclePlane::Points)
        text += u' ' + CirclePlaneName(fit.plane);
    return text;
}

// Reverses TypeText. It accepts the bare name of any type but a slot, or, for a planar type, the
// name followed by a space and a view plane's name. On failure it leaves type and plane unchanged.
bool ParseTypeText(const QString& text, TFeatureType& type, TCirclePlane& plane) {
    for (const TFeatureType t : Types) {
        // A slot lies in a plan view's plane, always named.
        if (text == FeatureTypeName(t) && t != TFeatureType::Slot) {
            type = t;
            plane = TCirclePlane::Points;
            return true;
        }
        for (const TCirclePlane p : Planes) {
            if (IsPlanar(t) && p != TCirclePlane::Points &&
                text == FeatureTypeName(t) + u' ' + CirclePlaneName(p)) {
                type = t;
                plane = p;
                return true;
            }
        }
    }
    return false;
}

// The shortest text that reads back as the same double.
QString FullText(double value) {
    // 32 characters hold any double's shortest form. The length comes from the end pointer that
    // to_chars returns.
    std::array<char, 32> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return QString::fromLatin1(buffer.data(), written.ptr - buffer.data());
}

QString Micrometres(double millimetres) {
    // Form in micrometres with one decimal: 0.00123 mm gives "1.2".
    return QString::number(millimetres * 1000, 'f', 1);
}

// The names ReadFormCells compares the Fit cell against.
constexpr std::array<TFitReference, 4> References = {
    TFitReference::LeastSquares, TFitReference::MinimumZone, TFitReference::Inscribed,
    TFitReference::Circumscribed};

// The form, fit and made-from cells, which rows written before them do not
// have.
bool ReadFormCells(const QStringList& cells, TFeature& feature) {
    // A short row is accepted only in the earlier layout, which ends right after N; then
    // made-from, form and reference are left untouched. Rows of 15 or 16 cells get past the length
    // checks in FeatureFromCells but are refused here.
    if (cells.size() < FeatureCol::Count)
        return cells.size() == FeatureCol::EarlierCount;
    TFitted& fit = feature.fit;
    feature.madeFrom = cells[FeatureCol::MadeFrom];
    // The construction text must be one that ParseConstruction reads.
    if (!feature.madeFrom.isEmpty() && !ParseConstruction(feature.madeFrom))
        return false;
    const auto form = NumberText::parse(cells[FeatureCol::Form]);
    if (!form || !std::isfinite(*form) || *form < 0)
        return false;
    // The cell holds micrometres, while the feature holds millimetres.
    fit.form = *form / 1000;
    for (const TFitReference reference : References) {
        if (cells[FeatureCol::Fit] == FitReferenceName(reference)) {
            fit.reference = reference;
            // A known reference that ReferenceApplies rejects for this type refuses the row.
            return ReferenceApplies(fit.type, reference);
        }
    }
    // An unknown reference name refuses the row.
    return false;
}

bool HasDiameter(TFeatureType type) {
    return IsPlanar(type) || type == TFeatureType::Sphere;
}

bool HasLength(TFeatureType type) {
    return type == TFeatureType::Line || type == TFeatureType::Slot;
}

QString Degrees(double value) {
    return QString::number(value, 'f', 3);
}

bool HasDirection(TFeatureType type) {
    // Spheres and points have no direction, so their I, J and K cells stay empty and are not read.
    return type != TFeatureType::Sphere && type != TFeatureType::Point;
}

} // namespace

QStringList FeatureHeaders() {
    return {QStringLiteral("Feature"),  QStringLiteral("Type"),     QStringLiteral("Points"),
            QStringLiteral("X"),        QStringLiteral("Y"),        QStringLiteral("Z"),
            QStringLiteral("I"),        QStringLiteral("J"),        QStringLiteral("K"),
            QStringLiteral("Diameter"), QStringLiteral("Length"),   QStringLiteral("RMS"),
            QStringLiteral("Max"),      QStringLiteral("N"),        QStringLiteral("Form"),
            QStringLiteral("Fit"),      QStringLiteral("Made from")};
}

QStringList FeatureTableHeaders() {
    // An arc's Start and End lie past the files' header line, so only the table names those
    // columns.
    return FeatureHeaders() << QStringLiteral("Start") << QStringLiteral("End");
}

namespace {

// The cells of a feature with its numbers written by `length` (millimetres),
// `cosine` (direction cosines, and an arc's angles) and `micrometres` (the
// form, given in mm).
QStringList Cells(const TFeature& feature, QString (*length)(double), QString (*cosine)(double),
                  QString (*micrometres)(double), QString (*degrees)(double)) {
    const TFitted& fit = feature.fit;
    // Cells not filled below stay empty, such as a sphere's I, J and K or a line's Diameter. A row
    // that is not an arc has no Start or End cells at all.
    QStringList cells(fit.type == TFeatureType::Arc ? FeatureCol::ArcCount : FeatureCol::Count);
    cells[FeatureCol::Feature] = FeatureReference(feature);
    cells[FeatureCol::Type] = TypeText(fit);
    cells[FeatureCol::Points] = feature.points;
    for (int axis = 0; axis < 3; ++axis) {
        // Every type gets X, Y and Z; only types with a direction also get I, J and K.
        cells[FeatureCol::X + axis] = length(fit.point(axis));
        if (HasDirection(fit.type))
            cells[FeatureCol::I + axis] = cosine(fit.direction(axis));
    }
    if (HasDiameter(fit.type))
        cells[FeatureCol::Diameter] = length(fit.diameter);
    if (HasLength(fit.type))
        cells[FeatureCol::Length] = length(fit.length);
    if (fit.type == TFeatureType::Arc) {
        cells[FeatureCol::Start] = degrees(fit.startAngle);
        cells[FeatureCol::End] = degrees(fit.endAngle);
    }
    cells[FeatureCol::Rms] = length(fit.rms);
    cells[FeatureCol::Max] = length(fit.maxDeviation);
    cells[FeatureCol::N] = QString::number(fit.count);
    cells[FeatureCol::Form] = micrometres(fit.form);
    cells[FeatureCol::Fit] = FitReferenceName(fit.reference);
    cells[FeatureCol::MadeFrom] = feature.madeFrom;
    return cells;
}

} // namespace

QStringList FeatureCells(const TFeature& feature) {
    return Cells(feature, Millimetres, Cosine, Micrometres, Degrees);
}

QStringList FeatureFileCells(const TFeature& feature) {
    // The form is scaled to micrometres before it is written in full, as on display, so
    // ReadFormCells divides by 1000 for either kind of row.
    return Cells(
        feature, FullText, FullText, [](double mm) { return FullText(mm * 1000); }, FullText);
}

std::optional<TFeature> FeatureFromCells(const QStringList& cells, QString* reason) {
    // Every refusal goes through here, and `reason` is filled only when given.
    const auto refuse = [reason](const QString& why) -> std::optional<TFeature> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    // Checked before any cell is read, because every cell up to N is read below. The upper limit
    // depends on the type and is checked later.
    if (cells.size() < FeatureCol::EarlierCount)
        return refuse(QStringLiteral("a feature row has %1 or %2 cells, this one %3")
                          .arg(int(FeatureCol::EarlierCount))
                          .arg(int(FeatureCol::Count))
                          .arg(cells.size()));
    TFeature feature;
    TFitted& fit = feature.fit;
    if (!ParseTypeText(cells[FeatureCol::Type], fit.type, fit.plane))
        return refuse(QStringLiteral("\"%1\" is no feature type").arg(cells[FeatureCol::Type]));
    const QString& reference = cells[FeatureCol::Feature];
    bool numbered = false;
    // The reference is one letter and a number, so "C12" gives 12. The letter must be upper case,
    // and ReferenceType must give the type parsed above. An empty reference fails toInt, so at(0)
    // is never reached for it.
    feature.number = reference.mid(1).toInt(&numbered);
    if (!numbered || feature.number <= 0 || ReferenceType(reference) != fit.type ||
        !reference.at(0).isUpper())
        return refuse(QStringLiteral("\"%1\" does not name a %2")
                          .arg(reference, FeatureTypeName(fit.type).toLower()));
    feature.points = cells[FeatureCol::Points];
    // Only validates the list; the cell's text is kept as written.
    if (!ParsePointList(feature.points))
        return refuse(QStringLiteral("the points \"%1\" are not point numbers (at most %2 "
                                     "points, numbers up to 999999)")
                          .arg(feature.points.left(40))
                          .arg(MaxListedPoints));
    const QStringList headers = FeatureHeaders();
    // Parses one numeric cell or returns the operator's message. `value` is written only when the
    // cell passes both checks.
    const auto number = [&](int col, double& value, double bound) -> std::optional<QString> {
        const auto parsed = NumberText::parse(cells[col]);
        if (!parsed || !std::isfinite(*parsed))
            return QStringLiteral("%1 \"%2\" is not a number").arg(headers[col], cells[col]);
        if (std::abs(*parsed) > bound)
            return (col >= FeatureCol::I && col <= FeatureCol::K
                        ? QStringLiteral("%1 %2 is no direction cosine")
                        : QStringLiteral("%1 %2 is beyond what a stage can measure"))
                .arg(headers[col], cells[col]);
        value = *parsed;
        return std::nullopt;
    };
    // Each entry holds a column, the field it fills and its bound. Entries are collected by type,
    // and all of them are parsed only after the row's length has been checked.
    std::vector<std::tuple<int, double*, double>> wanted;
    for (int axis = 0; axis < 3; ++axis) {
        wanted.emplace_back(FeatureCol::X + axis, &fit.point(axis), MaxFeatureMillimetres);
        if (HasDirection(fit.type))
            wanted.emplace_back(FeatureCol::I + axis, &fit.direction(axis), 1.5);
    }
    if (HasDiameter(fit.type))
        wanted.emplace_back(FeatureCol::Diameter, &fit.diameter, MaxFeatureMillimetres);
    if (HasLength(fit.type))
        wanted.emplace_back(FeatureCol::Length, &fit.length, MaxFeatureMillimetres);
    const bool arc = fit.type == TFeatureType::Arc;
    // With the type known, an arc needs exactly ArcCount cells and other types at most Count. An
    // arc in the earlier layout, with 14 cells, is refused here.
    if (cells.size() > (arc ? FeatureCol::ArcCount : FeatureCol::Count) ||
        (arc && cells.size() != FeatureCol::ArcCount))
        return refuse(arc ? QStringLiteral("an arc's row has %1 cells, this one %2")
                                .arg(int(FeatureCol::ArcCount))
                                .arg(cells.size())
                          : QStringLiteral("a feature row has %1 or %2 cells, this one %3")
                                .arg(int(FeatureCol::EarlierCount))
                                .arg(int(FeatureCol::Count))
                                .arg(cells.size()));
    if (arc) {
        for (const auto& [col, angle] : {std::pair{FeatureCol::Start, &fit.startAngle},
                                         std::pair{FeatureCol::End, &fit.endAngle}}) {
            const auto parsed = NumberText::parse(cells[col]);
            // The negated test also refuses NaN. 360 itself is refused, so an angle runs from 0 up
            // to just under 360.
            if (!parsed || !(*parsed >= 0 && *parsed < 360))
                return refuse(QStringLiteral("the arc's angle \"%1\" is not from 0 to 360 degrees")
                                  .arg(cells[col]));
            *angle = *parsed;
        }
    }
    wanted.emplace_back(FeatureCol::Rms, &fit.rms, MaxFeatureMillimetres);
    wanted.emplace_back(FeatureCol::Max, &fit.maxDeviation, MaxFeatureMillimetres);
    // The first failing cell, in the order the entries were collected, gives the reason.
    for (const auto& [col, value, bound] : wanted)
        if (const auto problem = number(col, *value, bound))
            return refuse(*problem);
    // `numbered` is reused here for the N cell.
    fit.count = cells[FeatureCol::N].toInt(&numbered);
    // A constructed feature counts its sources, which may be fewer.
    const bool constructed =
        cells.size() > FeatureCol::MadeFrom && !cells[FeatureCol::MadeFrom].isEmpty();
    const int fewest = constructed ? 1 : MinimumPoints(fit.type);
    if (!numbered || fit.count < fewest || fit.count > MaxListedPoints)
        return refuse(QStringLiteral("N \"%1\" is not a number of points from %2 to %3")
                          .arg(cells[FeatureCol::N])
                          .arg(fewest)
                          .arg(MaxListedPoints));
    // A direction shorter than 0.5 is refused rather than normalised.
    if (HasDirection(fit.type) && fit.direction.norm() < 0.5)
        return refuse(QStringLiteral("the direction I, J, K is not a unit vector"));
    // A direction written in full is a unit vector already; normalising it
    // again could change its last bit.
    if (HasDirection(fit.type) && std::abs(fit.direction.norm() - 1) > 1e-12)
        fit.direction.normalize();
    // Runs last, so the form, fit and made-from cells are judged only once every earlier cell has
    // passed.
    if (!ReadFormCells(cells, feature))
        return refuse(QStringLiteral("the form, fit or \"made from\" cells are not readable"));
    return feature;
}

QString FormatPointList(const QList<int>& points) {
    // Duplicates are dropped: {7, 2, 3, 1, 2, 4, 9} sorts to 1 2 3 4 7 9 and gives "1-4 7 9". An
    // empty list gives an empty text.
    QList<int> sorted = points;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QStringList runs;
    for (qsizetype i = 0; i < sorted.size();) {
        qsizetype end = i;
        // The run grows while the next number is one more than the last.
        while (end + 1 < sorted.size() && sorted[end + 1] == sorted[end] + 1)
            ++end;
        runs.append(end == i ? QString::number(sorted[i])
                             : QString::number(sorted[i]) + u'-' + QString::number(sorted[end]));
        i = end + 1;
    }
    return runs.join(u' ');
}

std::optional<QList<int>> ParsePointList(const QString& text) {
    // One pass over the text; every run is expanded once, and all runs
    // together name at most MaxListedPoints points, repeats counted.
    QList<int> points;
    QSet<int> seen;
    int named = 0;
    const auto isSeparator = [](QChar c) { return c.isSpace() || c == u',' || c == u';'; };
    // Reads up to seven digits but succeeds only with one to six, so a number is at most 999999
    // and the value cannot overflow. No digits at all also fails.
    const auto digits = [&text](qsizetype& i, int& value) {
        const qsizetype start = i;
        value = 0;
        while (i < text.size() && i - start < 7 && text[i] >= u'0' && text[i] <= u'9')
            value = value * 10 + (text[i++].unicode() - '0');
        return i > start && i - start <= 6;
    };
    for (qsizetype i = 0; i < text.size();) {
        if (isSeparator(text[i])) {
            ++i;
            continue;
        }
        int first = 0;
        if (!digits(i, first))
            return std::nullopt;
        int last = first;
        // A hyphen must follow the first number directly. In "3 - 8" the blank ends the item, and
        // "-" cannot start the next one.
        if (i < text.size() && text[i] == u'-') {
            ++i;
            if (!digits(i, last))
                return std::nullopt;
        }
        // Anything but a separator right after a number refuses the text, as in "3x" or "3-8-9".
        if (i < text.size() && !isSeparator(text[i]))
            return std::nullopt;
        // A descending run is refused, and the count is checked before the run is expanded. With
        // 990 points already named, "1-10" names 10 more, and 9 >= 999 - 990 refuses it.
        if (last < first || last - first >= MaxListedPoints - named)
            return std::nullopt;
        named += last - first + 1;
        // Repeats count towards `named`, but each point is appended only once, in the order first
        // seen. An empty text gives an empty list, not nothing.
        for (int point = first; point <= last; ++point)
            if (!seen.contains(point)) {
                seen.insert(point);
                points.append(point);
            }
    }
    return points;
}

const TFeature& AddFeature(TFeatureList& list, const TFitted& fitted, const QString& points,
                           const QString& madeFrom) {
    // If the file texts do not read back, value_or keeps the feature as fitted, for example one
    // with a coordinate beyond MaxFeatureMillimetres.
    const TFeature feature{list.NextNumber(), points, fitted, madeFrom};
    // Keep what the files hold, so a feature is the same after a save and a load.
    return list.Append(FeatureFromCells(FeatureFileCells(feature)).value_or(feature));
}
