#pragma once
// Where a finished part is handed over: the inspection side (a program run's
// end, or "Finish part" after an inspection by hand) fills a part record and
// calls FinishPart(); the service stamps the time and the calibration in force
// and passes it to the writer, which stores it on its own thread. A part the
// operator abandons is simply never handed over.

#include "microstage/results/ResultsWriter.h"
#include "microstage/results/StoreSettings.h"

#include <QObject>

#include <functional>
#include <memory>

namespace Results {

class TResultsService : public QObject {
    Q_OBJECT
public:
    // `calibration` gives the calibration in force and where it came from
    // at the moment a part is finished.
    using CalibrationSource = std::function<std::pair<CalibrationParameters, QString>()>;

    TResultsService(TStoreSettings settings, CalibrationSource calibration,
                    QObject* parent = nullptr);
    ~TResultsService() override;

    const TStoreSettings& settings() const { return settings_; }

    // Returns at once; the writer is started with the first part.
    void FinishPart(TPartRecord part);

    TResultsWriter* writer() const { return writer_.get(); }

signals:
    // Something keeps results from the store, in words for the operator.
    void problem(const QString& message);

private:
    void startWriter();

    TStoreSettings settings_;
    CalibrationSource calibration_;
    std::unique_ptr<TResultsWriter> writer_;
};

} // namespace Results
