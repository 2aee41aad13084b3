#pragma once
// What the operator does with features: fit one to listed points of the
// coordinate table, delete one, write the distance or angle between two of
// them into the results tables, and keep them in the project file and the
// feature table file. Messages go through platform::IPrompts; the drawings in
// the views through IFeatureDrawing, so tests drive it without a window.

#include "microstage/features/FeatureConstruction.h"
#include "microstage/features/FeatureFile.h"
#include "microstage/features/FeatureFit.h"
#include "microstage/features/FeatureTable.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

class TProject;
class TTextTable;
namespace platform {
class IPrompts;
}

class IFeatureDrawing {
public:
    virtual ~IFeatureDrawing() = default;
    virtual void Draw(const TFeature& feature) = 0;
    virtual void Erase(int number) = 0;
    // Marks the points given (a feature's outliers) in the views, in place
    // of those marked before; none clears the marks.
    virtual void MarkOutliers(const std::vector<Eigen::Vector3d>& /*points*/) {}
};

// The window's tables the features read and write.
struct TFeatureTables {
    TTextTable* features = nullptr; // the feature table (header row 0, rows 1..)
    TTextTable* data = nullptr;     // coordinates
    TTextTable* distances = nullptr;
    TTextTable* angles = nullptr;
    // The project whose feature list the operations work on, told of each
    // change; none: the operations keep a list of their own.
    TProject* project = nullptr;
};

class TFeatureOperations {
public:
    TFeatureOperations(const TFeatureTables& tables, IFeatureDrawing& drawing,
                       platform::IPrompts& prompts);

    const TFeatureList& List() const { return list_; }

    // The points of a fitted feature as the coordinate table holds them now;
    // empty for a constructed feature, or when one of them is gone.
    std::vector<Eigen::Vector3d> PointsOfFeature(const TFeature& feature) const;
    // A cell written after the table's own columns (the feature's
    // uncertainty), where the table has room for it.
    void SetExtraCell(std::function<QString(const TFeature&)> cell) {
        extraCell_ = std::move(cell);
    }

    // Fits a feature to the coordinate rows whose point numbers `points`
    // lists, to `reference`; its row in the feature table, or -1 after a
    // message.
    int Fit(TFeatureType type, TCirclePlane plane, const QString& points,
            TFitReference reference = TFitReference::LeastSquares);
    // Deletes the feature shown in `row` of the feature table, with its drawing.
    bool DeleteRow(int row);

    // A feature constructed from others (references separated by blanks);
    // its row, or -1 after a message.
    int Construct(TConstructionKind kind, const QString& sources);
    // Evaluates every constructed feature again from its sources, in table
    // order, so one built on another follows it; what could not be, as
    // "T3: <why>" (those keep their last values).
    QStringList Recompute();

    // The point numbers of the feature in `row` whose deviation exceeds k
    // times its standard deviation; none for a constructed feature.
    QList<int> Outliers(int row, double k);
    // Their coordinates, for marking them in the views.
    std::vector<Eigen::Vector3d> OutlierPoints(int row, double k) const;
    // Fits the feature in `row` again without its outliers, under the same
    // number (the points stay in the coordinate table); the row, or -1 after
    // a message.
    int RefitWithoutOutliers(int row, double k);
    // Every feature and drawing gone (a new, cleared or loaded project).
    void Clear();

    // The distance or angle between two references ("C1", "L2", or a point
    // number for a distance) into the first free row of its table; that row,
    // or -1 after a message. `centreToCentre`: see DistanceEnds.
    int TabulateDistance(const QString& from, const QString& to, bool centreToCentre = false);
    int TabulateAngle(const QString& from, const QString& to);

    // The lines the project file carries after "[End]".
    QStringList ProjectLines() const;
    // Replaces the features by those of the text after a project's "[End]".
    void LoadProjectText(QStringView afterEnd);
    QStringList TableFileLines() const;
    // Replaces the features by those of a feature table file's text.
    void LoadTableFileText(QStringView text, const QString& fileName);

private:
    void Show();
    void Replace(const std::vector<TFeature>& features);
    std::optional<std::vector<Eigen::Vector3d>> PointsOf(const QList<int>& numbers);
    std::optional<std::vector<Eigen::Vector3d>> PointsOfRow(int row);
    void RecomputeAndReport();
    void RecomputeLoaded();
    void ReportRead(const FeatureFile::TRead& read, const QString& where);
    int WriteResultRow(TTextTable& table, const QStringList& cells, const QString& what);

    TFeatureTables tables_;
    IFeatureDrawing& drawing_;
    platform::IPrompts& prompts_;
    void Changed();

    TFeatureList ownList_;
    TFeatureList& list_;
    std::function<QString(const TFeature&)> extraCell_;
    std::optional<QHash<QString, int>> shownRows_; // point number to row, while Show runs
};
