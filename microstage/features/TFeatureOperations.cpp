/*
 * Carries out the operator's feature actions: fitting a feature to numbered coordinate rows,
 * constructing one from others, refitting without outliers, deleting, writing distances and angles
 * into the results tables, and loading the features from text. Each change goes first to list_
 * (the project's list or one of its own), then to the drawing, then Show rewrites the feature
 * table and tells the project through Changed. Point numbers reach coordinates through
 * RowsByNumber and LookUp. A failure shows one message through the prompts and returns -1. After a
 * refit or a delete, RecomputeAndReport evaluates the constructed features again.
 */
#include "microstage/features/TFeatureOperations.h"

#include "GlobalProcedures/NumberText.h"
#include "GlobalProcedures/VisibleText.h"
#include "microstage/features/FeatureFile.h"
#include "microstage/features/FeatureRelations.h"
#include "microstage/measure/Geometry.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/model/TProject.h"
#include "platform/Prompts.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace {
// Declared ahead because Show uses it, and its definition comes later in the second anonymous
// namespace.
QHash<QString, int> RowsByNumber(const TTextTable& data);
} // namespace

// list_ binds to the project's list when there is a project, else to ownList_, which is declared
// before list_ and so is built first.
TFeatureOperations::TFeatureOperations(const TFeatureTables& tables, IFeatureDrawing& drawing,
                                       platform::IPrompts& prompts)
    : tables_(tables)
    , drawing_(drawing)
    , prompts_(prompts)
    , list_(tables.project ? tables.project->Features() : ownList_) {}

// With no project nobody is told; the list of its own needs no notice.
void TFeatureOperations::Changed() {
    if (tables_.project)
        tables_.project->FeaturesEdited();
}

// Row 0 is the header, so features fill rows 1 on in list order. The row hash is built once only
// when there is an extra cell, so that PointsOfFeature, if that cell calls it, does not hash the
// coordinate table for every feature.
void TFeatureOperations::Show() {
    TTextTable& table = *tables_.features;
    table.ClearRows();
    if (extraCell_)
        shownRows_ = RowsByNumber(*tables_.data);
    int row = 1;
    for (const TFeature& feature : list_.Features()) {
        const QStringList cells = FeatureCells(feature);
        // Cells beyond the table's column count are dropped.
        for (int col = 0; col < cells.size() && col < table.ColCount(); ++col)
            table.SetCell(col, row, cells.at(col));
        if (extraCell_ && FeatureCol::ArcCount < table.ColCount())
            table.SetCell(FeatureCol::ArcCount, row, extraCell_(feature));
        ++row;
    }
    // Reset so that a PointsOfFeature call after Show sees the coordinate table as it is then, not
    // as it was.
    shownRows_.reset();
    Changed();
}

// Checks run in order: the point list parses, the list has room, every point is in the coordinate
// table, the fit succeeds. Only then is the feature added, drawn and shown. The row returned is
// the list's size, since the new feature is taken to be shown last.
int TFeatureOperations::Fit(TFeatureType type, TCirclePlane plane, const QString& points,
                            TFitReference reference) {
    const auto numbers = ParsePointList(points);
    if (!numbers) {
        prompts_.showMessage(QStringLiteral("\"%1\" is not a list of point numbers. Write them "
                                            "like 1 2 5-8.")
                                 .arg(points));
        return -1;
    }
    // Checked before any lookup, so a full table gives this message and not one about points.
    if (list_.IsFull()) {
        prompts_.showMessage(QStringLiteral("The feature table is full (%1 features). Delete a "
                                            "feature before fitting another.")
                                 .arg(TFeatureList::Capacity));
        return -1;
    }
    const auto coordinates = PointsOf(*numbers);
    // PointsOf has already shown its message.
    if (!coordinates)
        return -1;
    const TFitOutcome outcome = FitFeature(type, plane, *coordinates, reference);
    if (!outcome.fitted) {
        prompts_.showMessage(outcome.problem);
        return -1;
    }
    // The point list is stored in the text FormatPointList makes from the parsed numbers, not as
    // typed.
    drawing_.Draw(AddFeature(list_, *outcome.fitted, FormatPointList(*numbers)));
    Show();
    return int(list_.Features().size());
}

namespace {

// The coordinates of the listed points, as far as the table has them: where
// the first missing one is (-1 for none) and whether it is there with a
// coordinate that is not a number.
struct TLookUp {
    // The points found, in the order listed, up to the first failure.
    std::vector<Eigen::Vector3d> points;
    // A point number, not an index.
    int missing = -1;
    // True when the number has a row but RowPoint gives nothing for it; false when the number has
    // no row.
    bool notNumber = false;
};

// Point number to row.
QHash<QString, int> RowsByNumber(const TTextTable& data) {
    QHash<QString, int> rows;
    // Runs from the last row up to row 1, and insert replaces, so a number on several rows maps to
    // the uppermost. For example, "7" on rows 9 and 3 maps to row 3. Row 0, the header, is
    // skipped.
    for (int row = data.RowCount() - 1; row >= 1; --row)
        if (data.RowInUse(row))
            rows.insert(data.Cell(0, row).trimmed(), row);
    return rows;
}

TLookUp LookUp(const TTextTable& data, const QList<int>& numbers, const QHash<QString, int>& rows) {
    TLookUp found;
    found.points.reserve(size_t(numbers.size()));
    for (const int number : numbers) {
        // Keys are QString::number of the point, so only a trimmed cell with exactly that text
        // matches; a cell "07" does not match point 7.
        const int row = rows.value(QString::number(number), -1);
        // A number with no row gives -1, which fails this test and leaves notNumber false.
        const auto point = row > 0 ? RowPoint(data, row) : std::nullopt;
        if (!point) {
            found.missing = number;
            found.notNumber = row > 0;
            // Stops at the first failure, so only one missing point is ever reported.
            return found;
        }
        found.points.push_back(*point);
    }
    return found;
}

} // namespace

std::optional<std::vector<Eigen::Vector3d>>
TFeatureOperations::PointsOf(const QList<int>& numbers) {
    TLookUp found = LookUp(*tables_.data, numbers, RowsByNumber(*tables_.data));
    if (found.missing >= 0) {
        prompts_.showMessage(
            found.notNumber
                ? QStringLiteral("Point %1 has a coordinate that is not a number.")
                      .arg(found.missing)
                : QStringLiteral("Point %1 is not in the coordinate table.").arg(found.missing));
        return std::nullopt;
    }
    return std::move(found.points);
}

std::vector<Eigen::Vector3d> TFeatureOperations::PointsOfFeature(const TFeature& feature) const {
    const auto numbers = ParsePointList(feature.points);
    // A constructed feature (madeFrom set) has no points of its own. Nothing is reported here, as
    // the method is const and silent.
    if (!feature.madeFrom.isEmpty() || !numbers || numbers->isEmpty())
        return {};
    // While the table is shown, the rows are looked up once for all features.
    TLookUp found =
        LookUp(*tables_.data, *numbers, shownRows_ ? *shownRows_ : RowsByNumber(*tables_.data));
    // One missing point empties the whole result.
    return found.missing >= 0 ? std::vector<Eigen::Vector3d>{} : std::move(found.points);
}

int TFeatureOperations::Construct(TConstructionKind kind, const QString& sources) {
    // Sources may be separated by blanks, commas or semicolons. Each one the list can find is
    // rewritten in its canonical reference form. Any it cannot find stays as typed, so ::Construct
    // reports it.
    TConstruction construction{
        kind, sources.split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts)};
    for (QString& source : construction.sources)
        if (const TFeature* feature = list_.FindReference(source))
            source = FeatureReference(*feature);
    if (list_.IsFull()) {
        prompts_.showMessage(QStringLiteral("The feature table is full (%1 features). Delete a "
                                            "feature before constructing another.")
                                 .arg(TFeatureList::Capacity));
        return -1;
    }
    // The free function, not this member.
    const TFitOutcome outcome = ::Construct(construction, list_);
    if (!outcome.fitted) {
        prompts_.showMessage(outcome.problem);
        return -1;
    }
    // Added with an empty point list, which is why PointsOfRow gives nothing for a constructed
    // feature.
    drawing_.Draw(AddFeature(list_, *outcome.fitted, QString(), ConstructionText(construction)));
    Show();
    return int(list_.Features().size());
}

// Runs in list order, and each Update is done before the next feature is read, so a construction
// built on an earlier one sees its new value. Show is not called here; callers call it afterwards.
QStringList TFeatureOperations::Recompute() {
    QStringList problems;
    bool updated = false;
    for (const TFeature& feature : list_.Features()) {
        if (feature.madeFrom.isEmpty())
            continue;
        const auto construction = ParseConstruction(feature.madeFrom);
        const TFitOutcome outcome =
            construction ? ::Construct(*construction, list_) : TFitOutcome{};
        if (!outcome.fitted) {
            problems.append(
                QStringLiteral("%1: %2").arg(FeatureReference(feature), outcome.problem));
            continue;
        }
        // A feature keeps its type. If its sources now yield another type, the old value stays.
        if (outcome.fitted->type != feature.fit.type) {
            problems.append(QStringLiteral("%1: its sources now make a %2.")
                                .arg(FeatureReference(feature),
                                     FeatureTypeName(outcome.fitted->type).toLower()));
            continue;
        }
        const int number = feature.number;
        list_.Update(number, *outcome.fitted);
        // The old drawing is erased before the updated feature, found again by its number, is
        // drawn.
        drawing_.Erase(number);
        drawing_.Draw(*list_.Find(number));
        updated = true;
    }
    // The project is told only when some feature changed.
    if (updated)
        Changed();
    return problems;
}

void TFeatureOperations::RecomputeAndReport() {
    const QStringList problems = Recompute();
    // All problems go into one message, separated by spaces.
    if (!problems.isEmpty())
        prompts_.showMessage(QStringLiteral("These constructed features keep their last values: "
                                            "%1 Check their sources.")
                                 .arg(problems.join(u' ')));
}

void TFeatureOperations::RecomputeLoaded() {
    // Constructions follow their sources as loaded (a file edited by hand).
    if (std::none_of(list_.Features().begin(), list_.Features().end(),
                     [](const TFeature& feature) { return !feature.madeFrom.isEmpty(); }))
        return;
    RecomputeAndReport();
    Show();
}

std::optional<std::vector<Eigen::Vector3d>> TFeatureOperations::PointsOfRow(int row) {
    // Rows are 1-based, matching the feature table.
    if (row < 1 || row > int(list_.Features().size()))
        return std::nullopt;
    const TFeature& feature = list_.Features()[size_t(row - 1)];
    const auto numbers = ParsePointList(feature.points);
    // Constructed features have an empty point list and end here.
    if (!numbers || numbers->isEmpty())
        return std::nullopt;
    // Unlike PointsOfFeature, this shows a message for a missing point.
    return PointsOf(*numbers);
}

QList<int> TFeatureOperations::Outliers(int row, double k) {
    const auto points = PointsOfRow(row);
    if (!points)
        return {};
    const TFeature& feature = list_.Features()[size_t(row - 1)];
    // PointsOfRow has already shown the list parses, so the fallback is not reached.
    const QList<int> numbers = ParsePointList(feature.points).value_or(QList<int>{});
    QList<int> outliers;
    // Each index is a position in the points, which come in the same order as the listed numbers,
    // so it maps back to a point number.
    for (const size_t index : OutlierIndices(feature.fit, *points, k))
        outliers.append(numbers.at(qsizetype(index)));
    return outliers;
}

std::vector<Eigen::Vector3d> TFeatureOperations::OutlierPoints(int row, double k) const {
    if (row < 1 || row > int(list_.Features().size()))
        return {};
    const TFeature& feature = list_.Features()[size_t(row - 1)];
    // Empty when a point is gone, which leaves no outliers.
    const std::vector<Eigen::Vector3d> points = PointsOfFeature(feature);
    std::vector<Eigen::Vector3d> outliers;
    for (const size_t index : OutlierIndices(feature.fit, points, k))
        outliers.push_back(points[index]);
    return outliers;
}

int TFeatureOperations::RefitWithoutOutliers(int row, double k) {
    if (row < 1 || row > int(list_.Features().size())) {
        prompts_.showMessage(QStringLiteral("Select the feature to refit in the feature table."));
        return -1;
    }
    // A copy, because list_.Update below replaces the stored entry.
    const TFeature feature = list_.Features()[size_t(row - 1)];
    if (!feature.madeFrom.isEmpty()) {
        prompts_.showMessage(QStringLiteral("%1 is constructed from other features: refit those.")
                                 .arg(FeatureReference(feature)));
        return -1;
    }
    const QList<int> outliers = Outliers(row, k);
    if (outliers.isEmpty()) {
        prompts_.showMessage(QStringLiteral("%1 has no point beyond %2 times its standard "
                                            "deviation: nothing to leave out.")
                                 .arg(FeatureReference(feature))
                                 .arg(k));
        return -1;
    }
    QList<int> kept = ParsePointList(feature.points).value_or(QList<int>{});
    // removeAll drops every occurrence. For example, points "1 2 3 4 5" with outlier 4 keep 1 2 3
    // 5.
    for (const int outlier : outliers)
        kept.removeAll(outlier);
    const auto points = PointsOf(kept);
    if (!points)
        return -1;
    // Same type, plane and reference as before; only the points change.
    const TFitOutcome outcome =
        FitFeature(feature.fit.type, feature.fit.plane, *points, feature.fit.reference);
    if (!outcome.fitted) {
        prompts_.showMessage(outcome.problem);
        return -1;
    }
    // Kept under the same number, so constructions that refer to it still find it.
    list_.Update(feature.number, *outcome.fitted, FormatPointList(kept));
    drawing_.Erase(feature.number);
    drawing_.Draw(*list_.Find(feature.number));
    // Constructions built on it follow the new fit.
    RecomputeAndReport();
    Show();
    return row;
}

bool TFeatureOperations::DeleteRow(int row) {
    if (row < 1 || row > int(list_.Features().size()))
        return false;
    // Removed by number, since rows shift after a delete.
    const int number = list_.Features()[size_t(row - 1)].number;
    list_.Remove(number);
    drawing_.Erase(number);
    // The marks may belong to the deleted feature, so they are cleared.
    drawing_.MarkOutliers({});
    // Constructions built on the deleted feature report a problem and keep their last values.
    RecomputeAndReport();
    Show();
    return true;
}

void TFeatureOperations::Replace(const std::vector<TFeature>& features) {
    drawing_.MarkOutliers({});
    // The old drawings are erased while their numbers are still in the list.
    for (const TFeature& feature : list_.Features())
        drawing_.Erase(feature.number);
    list_.Replace(features);
    for (const TFeature& feature : list_.Features())
        drawing_.Draw(feature);
    Show();
}

void TFeatureOperations::Clear() {
    Replace({}); // shows the empty table and tells the project
    list_.Clear();
}

int TFeatureOperations::WriteResultRow(TTextTable& table, const QStringList& cells,
                                       const QString& what) {
    // A negative row means the table has no free row.
    const int row = table.FirstFreeRow();
    if (row < 0) {
        prompts_.showMessage(QStringLiteral("The %1 table is full. Delete a row first.").arg(what));
        return -1;
    }
    for (int col = 0; col < cells.size(); ++col)
        table.SetCell(col, row, cells.at(col));
    return row;
}

int TFeatureOperations::TabulateDistance(const QString& from, const QString& to,
                                         bool centreToCentre) {
    QString problem;
    const auto first = ResolveEnd(from, list_, *tables_.data, problem);
    // The second end is resolved only when the first is found, so problem holds the first failure.
    const auto second = first ? ResolveEnd(to, list_, *tables_.data, problem) : std::nullopt;
    if (!second) {
        prompts_.showMessage(problem);
        return -1;
    }
    const auto ends = DistanceEnds(*first, *second, centreToCentre);
    // Single precision, as the distance table keeps its values.
    const Eigen::Vector3f delta = (ends[1] - ends[0]).cast<float>();
    // Taken from the single-precision delta, so the distance agrees with the components written
    // beside it.
    const float distance = delta.norm();
    using NumberText::formatFixed3;
    return WriteResultRow(*tables_.distances,
                          {first->reference, second->reference, formatFixed3(delta.x()),
                           formatFixed3(delta.y()), formatFixed3(delta.z()),
                           formatFixed3(distance)},
                          QStringLiteral("distance"));
}

int TFeatureOperations::TabulateAngle(const QString& from, const QString& to) {
    QString problem;
    auto first = ResolveEnd(from, list_, *tables_.data, problem);
    auto second = first ? ResolveEnd(to, list_, *tables_.data, problem) : std::nullopt;
    // A point number resolves to an end with no feature, and an angle needs features at both ends.
    if (second && (!first->feature || !second->feature))
        problem = QStringLiteral("An angle needs two lines or two planes, not a point.");
    // FeatureAngles sets problem itself when it gives nothing.
    const auto angles = second && first->feature && second->feature
                            ? FeatureAngles(*first->feature, *second->feature, problem)
                            : std::nullopt;
    if (!angles) {
        prompts_.showMessage(problem);
        return -1;
    }
    // The third point column stays empty: two features make the angle.
    return WriteResultRow(*tables_.angles,
                          {first->reference, second->reference, QString(), AngleText((*angles)[0]),
                           AngleText((*angles)[1]), AngleText((*angles)[2]),
                           AngleText((*angles)[3])},
                          QStringLiteral("angle"));
}

QStringList TFeatureOperations::ProjectLines() const {
    return FeatureFile::SectionLines(list_);
}

void TFeatureOperations::ReportRead(const FeatureFile::TRead& read, const QString& where) {
    if (read.badLineCount > 0) {
        QStringList numbers;
        QStringList reasons;
        for (qsizetype i = 0; i < read.badLines.size(); ++i) {
            numbers.append(QString::number(read.badLines[i]));
            // The first few reasons; the rest are alike more often than not.
            if (i < 5)
                reasons.append(QStringLiteral(" Line %1: %2.")
                                   .arg(read.badLines[i])
                                   .arg(VisibleText(read.badReasons.value(i))));
        }
        // badLines may list fewer lines than badLineCount counts; the ellipsis shows there are
        // more.
        if (read.badLineCount > read.badLines.size())
            numbers.append(QStringLiteral("…"));
        prompts_.showMessage(QStringLiteral("%1 holds %2 feature row%3 that could not be read "
                                            "(line %4); %5 left out. The other features were "
                                            "loaded.")
                                 .arg(where)
                                 .arg(read.badLineCount)
                                 .arg(read.badLineCount == 1 ? QString() : QStringLiteral("s"))
                                 .arg(numbers.join(QStringLiteral(", ")))
                                 .arg(read.badLineCount == 1 ? QStringLiteral("it was")
                                                             : QStringLiteral("they were")) +
                             reasons.join(QString()));
    }
    // Features beyond the list's capacity that were not loaded.
    const int leftOut = read.leftOut;
    if (leftOut > 0)
        prompts_.showMessage(QStringLiteral("The feature table holds at most %1 features: %2 more "
                                            "of %3 were not loaded.")
                                 .arg(TFeatureList::Capacity)
                                 .arg(leftOut)
                                 .arg(where));
}

void TFeatureOperations::LoadProjectText(QStringView afterEnd) {
    const FeatureFile::TRead read = FeatureFile::ParseSection(afterEnd);
    // Replace runs first so that the table is shown before any recompute or read problems are
    // reported.
    Replace(read.features);
    RecomputeLoaded();
    ReportRead(
        read,
        QStringLiteral(
            "The feature section after the project file's [End] line (lines counted from there)"));
}

QStringList TFeatureOperations::TableFileLines() const {
    return FeatureFile::TableLines(list_);
}

void TFeatureOperations::LoadTableFileText(QStringView text, const QString& fileName) {
    const FeatureFile::TRead read = FeatureFile::ParseTable(text);
    Replace(read.features);
    // Same order as LoadProjectText; the messages name the file.
    RecomputeLoaded();
    ReportRead(read, fileName);
}
