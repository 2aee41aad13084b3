/*
 * Connects a part-program run to the application through the callables and objects gathered in
 * TRunHostParts. Conversions between part and stage coordinates go to TFrameSource, which asks for
 * the current frame on every call. Stage commands go to the send and withdraw callables. Fit and
 * Construct pass feature steps to the feature operations and turn the row they return into the new
 * feature's reference. Apply maps an alignment or characteristic text through the given reference
 * mapping, puts it into the inspection, and then calls evaluate.
 */
#include "microstage/program/TPartRunHost.h"

#include "microstage/features/TFeatureOperations.h"
#include "microstage/inspection/Inspection.h"
#include "microstage/program/InspectionSteps.h"

namespace Program {

std::optional<StagePoint> TFrameSource::PartToStage(const Nominal& point) const {
    // The frame is fetched on each call, so a conversion uses whatever frame is current then. When
    // no frame is available, the conversion gives nothing.
    const auto frame = frame_();
    if (!frame)
        return std::nullopt;
    const Eigen::Vector3d stage = frame->ToStage({point.x, point.y, point.z});
    return StagePoint{stage.x(), stage.y(), stage.z()};
}

std::optional<Nominal> TFrameSource::StageToPart(const StagePoint& point) const {
    const auto frame = frame_();
    if (!frame)
        return std::nullopt;
    const Eigen::Vector3d part = frame->ToPart({point.x, point.y, point.z});
    return Nominal{part.x(), part.y(), part.z()};
}

// frame_ is built from parts_.frame after parts_ has been moved in, which relies on parts_ being
// declared before frame_.
TPartRunHost::TPartRunHost(TRunHostParts parts)
    : parts_(std::move(parts))
    , frame_(parts_.frame) {}

std::optional<StagePoint> TPartRunHost::PartToStage(const Nominal& point) const {
    return frame_.PartToStage(point);
}

std::optional<Nominal> TPartRunHost::StageToPart(const StagePoint& point) const {
    return frame_.StageToPart(point);
}

void TPartRunHost::SendCommand(const QString& command) {
    parts_.send(command);
}

void TPartRunHost::WithdrawCommand() {
    // withdraw is optional; when it is unset, withdrawing does nothing.
    if (parts_.withdraw)
        parts_.withdraw();
}

CalibrationParameters TPartRunHost::Calibration() const {
    return parts_.calibration();
}

// row is 1-based: with four features, row 4 gives list[3]. Any row outside 1 to the list's size is
// taken as a failed operation, and the problem points to the operation's own earlier message.
QString TPartRunHost::NewFeature(int row, QString* problem) const {
    // The operations have said why in their own message; the run names the step.
    const std::vector<TFeature>& list = parts_.features->List().Features();
    if (row < 1 || row > int(list.size())) {
        *problem = QStringLiteral("the feature could not be made (see the message before)");
        return {};
    }
    return FeatureReference(list[std::size_t(row - 1)]);
}

QString TPartRunHost::Fit(const Step& step, QString* problem) {
    return NewFeature(parts_.features->Fit(step.type, step.plane, step.points, step.reference),
                      problem);
}

QString TPartRunHost::Construct(const TConstruction& construction, QString* problem) {
    // The sources are joined with blanks, the form in which Construct takes them.
    return NewFeature(
        parts_.features->Construct(construction.kind, construction.sources.join(QLatin1Char(' '))),
        problem);
}

bool TPartRunHost::Apply(StepKind kind, const QString& text, const QHash<QString, QString>& mapping,
                         QString* problem) {
    // The text is mapped first and applied second. evaluate runs only when both succeed, and
    // otherwise problem holds the failing step's reason.
    const auto mapped = MapInspectionStep(kind, text, mapping, problem);
    if (!mapped || !ApplyInspectionStep(*parts_.inspection, kind, *mapped, problem))
        return false;
    parts_.evaluate();
    return true;
}

} // namespace Program
