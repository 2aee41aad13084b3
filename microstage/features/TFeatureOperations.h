#pragma once
// What the operator does with features: fit one to listed points of the
// coordinate table, delete one, write the distance or angle between two of
// them into the results tables, and keep them in the project file and the
// feature table file. Messages go through platform::IPrompts; the drawings in
// the views through IFeatureDrawing, so tests drive it without a window.

#include "microstage/features/FeatureFile.h"
#include "microstage/features/FeatureFit.h"
#include "microstage/features/FeatureTable.h"

#include <QString>
#include <QStringList>
#include <QStringView>

class TTextTable;
namespace platform {
class IPrompts;
}

class IFeatureDrawing {
public:
    virtual ~IFeatureDrawing() = default;
    virtual void Draw(const TFeature& feature) = 0;
    virtual void Erase(int number) = 0;
};

// The window's tables the features read and write.
struct TFeatureTables {
    TTextTable* features = nullptr; // the feature table (header row 0, rows 1..)
    TTextTable* data = nullptr;     // coordinates
    TTextTable* distances = nullptr;
    TTextTable* angles = nullptr;
};

class TFeatureOperations {
public:
    TFeatureOperations(const TFeatureTables& tables, IFeatureDrawing& drawing,
                       platform::IPrompts& prompts);

    const TFeatureList& List() const { return list_; }

    // Fits a feature to the coordinate rows whose point numbers `points`
    // lists; its row in the feature table, or -1 after a message.
    int Fit(TFeatureType type, TCirclePlane plane, const QString& points);
    // Deletes the feature shown in `row` of the feature table, with its drawing.
    bool DeleteRow(int row);
    // Every feature and drawing gone (a new, cleared or loaded project).
    void Clear();

    // The distance or angle between two references ("C1", "L2", or a point
    // number for a distance) into the first free row of its table; that row,
    // or -1 after a message.
    int TabulateDistance(const QString& from, const QString& to);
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
    void ReportRead(const FeatureFile::TRead& read, const QString& where);
    int WriteResultRow(TTextTable& table, const QStringList& cells, const QString& what);

    TFeatureTables tables_;
    IFeatureDrawing& drawing_;
    platform::IPrompts& prompts_;
    TFeatureList list_;
};
