/*
 * Teaching is kept as one PartProgram whose steps are appended in the order the calls arrive: each
 * recording method fills one Step of its kind and pushes it onto program_.steps. A point's nominal
 * is taken from the frame at the moment it is measured, so points taken with no active alignment
 * carry none. FeatureDeleted removes a feature's fit and construction steps again. Program hands
 * out a named copy of the steps.
 */
#include "microstage/program/TProgramRecorder.h"

#include <algorithm>

namespace Program {

TProgramRecorder::TProgramRecorder(const IPartFrame& frame)
    : frame_(frame) {}

void TProgramRecorder::PointMeasured(int number, const StagePoint& position) {
    Step step;
    step.kind = StepKind::Point;
    step.point = number;
    // StageToPart gives nothing while no alignment is active; the step then has no nominal, and
    // the run leaves that point to the joystick.
    step.nominal = frame_.StageToPart(position);
    program_.steps.push_back(step);
}

void TProgramRecorder::Fitted(const QString& reference, TFeatureType type, TCirclePlane plane,
                              const QString& points, TFitReference fit) {
    Step step;
    step.kind = StepKind::Fit;
    step.feature = reference;
    step.type = type;
    step.plane = plane;
    step.points = points;
    step.reference = fit;
    program_.steps.push_back(step);
}

void TProgramRecorder::Constructed(const QString& reference, const TConstruction& construction) {
    Step step;
    step.kind = StepKind::Construct;
    step.feature = reference;
    step.construction = construction;
    program_.steps.push_back(step);
}

void TProgramRecorder::Applied(StepKind kind, const QString& text) {
    Step step;
    step.kind = kind;
    step.text = text;
    program_.steps.push_back(step);
}

void TProgramRecorder::FeatureDeleted(const QString& reference) {
    // Every fit and construction step under this reference goes, not only the latest. Point,
    // alignment and characteristic steps stay even when they used the feature.
    std::erase_if(program_.steps, [&](const Step& step) {
        return (step.kind == StepKind::Fit || step.kind == StepKind::Construct) &&
               step.feature == reference;
    });
}

bool TProgramRecorder::SetInstruction(int index, const QString& instruction) {
    // A negative index or one at or past the end changes nothing; e.g. with 4 steps, index 4
    // returns false.
    if (index < 0 || index >= int(program_.steps.size()))
        return false;
    program_.steps[std::size_t(index)].instruction = instruction;
    return true;
}

PartProgram TProgramRecorder::Program(const QString& name, int revision) const {
    // A copy, so the recorder keeps its steps and can be asked again under another name or
    // revision.
    PartProgram program = program_;
    program.name = name;
    program.revision = revision;
    return program;
}

} // namespace Program
