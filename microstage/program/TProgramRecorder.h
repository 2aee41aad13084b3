#pragma once
// Teaching a part program: what the operator does on the first part, in the
// order done, as the steps of a program. Points taken before an alignment is
// active are driven to by hand on every part; those taken after it keep
// their place in the part's coordinates as the nominal the stage is sent to.

#include "microstage/program/Motion.h"
#include "microstage/program/ProgramFile.h"

#include <optional>

namespace Program {

// The active part coordinates, as calibrated stage coordinates and back;
// nothing while no alignment is active.
class IPartFrame {
public:
    virtual ~IPartFrame() = default;
    virtual std::optional<StagePoint> PartToStage(const Nominal& point) const = 0;
    virtual std::optional<Nominal> StageToPart(const StagePoint& point) const = 0;
};

class TProgramRecorder {
public:
    explicit TProgramRecorder(const IPartFrame& frame);

    // A point was recorded under `number` at `position` (calibrated stage coordinates).
    void PointMeasured(int number, const StagePoint& position);
    // A feature `reference` was fitted to `points` (a point list).
    void Fitted(const QString& reference, TFeatureType type, TCirclePlane plane,
                const QString& points, TFitReference fit);
    void Constructed(const QString& reference, const TConstruction& construction);
    // An alignment or characteristic, in the text the project keeps for it.
    void Applied(StepKind kind, const QString& text);
    // A feature was deleted: its step goes, so the program does not fit it again.
    void FeatureDeleted(const QString& reference);
    // The instruction of step `index` (0-based); false when there is no such step.
    bool SetInstruction(int index, const QString& instruction);

    const std::vector<Step>& Steps() const { return program_.steps; }
    PartProgram Program(const QString& name, int revision) const;

private:
    const IPartFrame& frame_;
    PartProgram program_;
};

} // namespace Program
