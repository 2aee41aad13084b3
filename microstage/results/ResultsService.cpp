/*
 * Hands each finished part to one TResultsWriter, created on first need and kept for the service's
 * life, after adding the calibration in force.
 */
#include "microstage/results/ResultsService.h"

namespace Results {

TResultsService::TResultsService(TStoreSettings settings, CalibrationSource calibration,
                                 QObject* parent)
    : QObject(parent)
    , settings_(std::move(settings))
    , calibration_(std::move(calibration)) {
    // With a server, parts an earlier run left queued go out now.
    if (settings_.primary.isServer())
        startWriter();
}

TResultsService::~TResultsService() = default;

// Creates the writer once, so later calls just return; the writer's problem signal is passed on as
// the service's own.
void TResultsService::startWriter() {
    if (writer_)
        return;
    writer_ = std::make_unique<TResultsWriter>(settings_.primary, settings_.localFile);
    connect(writer_.get(), &TResultsWriter::problem, this, &TResultsService::problem);
}

void TResultsService::FinishPart(TPartRecord part) {
    startWriter();
    // Without a calibration source the part gets default parameters and an empty source text.
    const auto [parameters, source] =
        calibration_ ? calibration_() : std::pair{CalibrationParameters{}, QString()};
    Results::FinishPart(part, parameters, source);
    writer_->submit(part);
}

} // namespace Results
