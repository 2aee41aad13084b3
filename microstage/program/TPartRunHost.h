#pragma once
// A program run carried out on the project: fits and constructions through
// the feature operations, alignments and characteristics into the
// inspection, go-to commands into the stage session's register, and the
// part coordinates of the alignment in force.

#include "microstage/program/TProgramRun.h"

#include <functional>

class TFeatureOperations;
class TInspection;
struct TPartFrame;

namespace Program {

// The active part coordinates through a function that gives the frame in
// force now (nothing: no alignment, or it is not defined).
class TFrameSource : public IPartFrame {
public:
    using Frame = std::function<std::optional<TPartFrame>()>;
    explicit TFrameSource(Frame frame)
        : frame_(std::move(frame)) {}
    std::optional<StagePoint> PartToStage(const Nominal& point) const override;
    std::optional<Nominal> StageToPart(const StagePoint& point) const override;

private:
    Frame frame_;
};

struct TRunHostParts {
    TFeatureOperations* features = nullptr;
    TInspection* inspection = nullptr;
    // Evaluates the inspection again after it changed (the frame follows).
    std::function<void()> evaluate;
    TFrameSource::Frame frame;
    std::function<void(const QString&)> send;
    std::function<void()> withdraw;
    std::function<CalibrationParameters()> calibration;
};

class TPartRunHost : public IRunHost {
public:
    explicit TPartRunHost(TRunHostParts parts);

    std::optional<StagePoint> PartToStage(const Nominal& point) const override;
    std::optional<Nominal> StageToPart(const StagePoint& point) const override;
    void SendCommand(const QString& command) override;
    void WithdrawCommand() override;
    CalibrationParameters Calibration() const override;
    QString Fit(const Step& step, QString* problem) override;
    QString Construct(const TConstruction& construction, QString* problem) override;
    bool Apply(StepKind kind, const QString& text, const QHash<QString, QString>& mapping,
               QString* problem) override;

private:
    QString NewFeature(int row, QString* problem) const;

    TRunHostParts parts_;
    TFrameSource frame_;
};

} // namespace Program
