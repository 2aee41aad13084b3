#pragma once
// A part's inspection: its alignments (one active), its characteristics and
// the decision rule in force, evaluated against the project's tables and
// features. The stage coordinates stay what the tables hold; everything
// here is worked out from them when asked, so a change of the active
// alignment re-expresses every result at once.
//
// The next steps build on this: a part program replays the alignments and
// characteristics; a store of finished parts keeps each TCharacteristic with
// its TCharacteristicResult and the rule.

#include "microstage/inspection/Characteristic.h"
#include "microstage/inspection/PartAlignment.h"
#include "microstage/uncertainty/PointBudget.h"

#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <optional>
#include <vector>

class TTextTable;

// What an inspection reads: the features, the coordinate, distance and angle
// tables, and what the uncertainty of a point is made of.
struct TInspectionSources {
    const TFeatureList* features = nullptr;
    const TTextTable* data = nullptr;
    const TTextTable* distances = nullptr;
    const TTextTable* angles = nullptr;
    std::array<double, 6> parameters{1, 1, 1, 0, 0, 0}; // calibration in force
    Uncertainty::TPointBudget budget;
    bool calibrated = false; // whether the parameters' covariance applies
};

// How many characteristics got each verdict, and the part's summary.
struct TPartSummary {
    int conforming = 0;
    int nonConforming = 0;
    int undecided = 0;
    int noVerdict = 0;
    // "does not conform: 2 characteristics", "undecided: 1", "not judged: 1
    // characteristic without a verdict", "conforms", "no characteristics".
    // A part with a characteristic left without a verdict is never said to
    // conform.
    QString Text() const;
    TVerdict Overall() const;
};

// A point or feature in part coordinates.
struct TPartRow {
    QString reference; // a point number, or "C1"
    Eigen::Vector3d position = Eigen::Vector3d::Zero();
    Eigen::Vector3d direction = Eigen::Vector3d::Zero(); // lines, planes, circles
};

struct TInspectionState {
    std::optional<TPartFrame> frame; // of the active alignment
    QString frameProblem;            // why there is none (no alignment, or it is not defined)
    std::vector<TCharacteristicResult> results; // in the order of the characteristics
    TPartSummary summary;
};

class TInspection {
public:
    const std::vector<TAlignment>& Alignments() const { return alignments_; }
    const TAlignment* FindAlignment(const QString& name) const;
    // Adds an alignment, or replaces the one of the same name; false, with the
    // reason, when the name is empty or holds a character the file cannot keep.
    bool SetAlignment(const TAlignment& alignment, QString* problem = nullptr);
    bool RemoveAlignment(const QString& name);
    // The alignment in force; empty for the stage's coordinates.
    const QString& ActiveName() const { return active_; }
    bool SetActive(const QString& name);
    const TAlignment* Active() const { return FindAlignment(active_); }

    const std::vector<TCharacteristic>& Characteristics() const { return characteristics_; }
    // Adds a characteristic, or replaces the one of the same name.
    bool SetCharacteristic(const TCharacteristic& characteristic, QString* problem = nullptr);
    bool RemoveCharacteristic(const QString& name);

    TDecisionRule Rule() const { return rule_; }
    void SetRule(TDecisionRule rule) { rule_ = rule; }

    bool IsEmpty() const { return alignments_.empty() && characteristics_.empty(); }
    // No alignment, no characteristic, the default rule.
    void Clear();

    // The active frame and every characteristic's value, U and verdict.
    TInspectionState Evaluate(const TInspectionSources& sources) const;
    // One characteristic in `frame` (none: the stage's coordinates).
    TCharacteristicResult Evaluate(const TCharacteristic& characteristic,
                                   const TInspectionSources& sources,
                                   const TPartFrame* frame) const;
    // Every point of the coordinate table and every feature in `frame`.
    static std::vector<TPartRow> PartRows(const TPartFrame& frame,
                                          const TInspectionSources& sources);

private:
    // Standard uncertainties of a feature's point, size and direction, or of a
    // point, kept while the feature or point stays the same: an alignment
    // change re-expresses them without propagating again.
    struct TCachedUncertainty {
        QString key;
        std::optional<Eigen::Vector3d> point;
        std::optional<double> size;
        std::optional<double> direction; // radians
    };
    const TCachedUncertainty& UncertaintyOf(const QString& reference, const TFeature* feature,
                                            const Eigen::Vector3d& point,
                                            const TInspectionSources& sources) const;

    std::vector<TAlignment> alignments_;
    QString active_;
    std::vector<TCharacteristic> characteristics_;
    TDecisionRule rule_ = TDecisionRule::Iso14253;
    mutable std::map<QString, TCachedUncertainty> uncertainty_;
    // What the kept uncertainties were propagated with; another budget or
    // calibration drops them.
    mutable std::optional<TInspectionSources> uncertaintyInputs_;
};

// Why a name cannot name an alignment or characteristic, or nothing.
std::optional<QString> InspectionNameProblem(const QString& name, const QString& what);
