// Finished parts kept across parts and stations: the "Statistics…" button in
// the results strip, the Statistics window it opens, the Inspection window's
// "Finish part", and the service that takes finished parts to the results
// store. The work is done in microstage/results; the window only hands over
// where the store is.

#include "microstage/TTavlinForm.h"

#include "microstage/inspection/ui/TInspectionWindow.h"
#include "microstage/results/InspectedPart.h"
#include "microstage/results/ResultsService.h"
#include "microstage/results/ui/TStatisticsWindow.h"
#include "platform/Prompts.h"
#include "platform/SetupDirectory.h"

#include <QDir>
#include <QGroupBox>
#include <QLayout>
#include <QPushButton>

void TTavlinForm::CreateResultsControls() {

    auto* statistics = new QPushButton(QStringLiteral("Statistics…"), gbResults);
    statistics->setObjectName(QStringLiteral("btnStatistics"));
    statistics->setAccessibleName(QStringLiteral("Statistics"));
    statistics->setToolTip(QStringLiteral("Capability and control charts of the stored parts"));
    statistics->setAutoDefault(false);
    statistics->setFixedHeight(18);
    gbResults->layout()->addWidget(statistics);
    gbResults->resize(gbResults->sizeHint().width(), 22);
    connect(statistics, &QPushButton::clicked, this, &TTavlinForm::btnStatisticsClick);
}

Results::TResultsService& TTavlinForm::ResultsService() {
    auto* service = findChild<Results::TResultsService*>(QString(), Qt::FindDirectChildrenOnly);
    if (service)
        return *service;
    const QString dataFolder =
        dataFolder_.isEmpty() ? StartDirectory + QStringLiteral("/Data") : dataFolder_;
    Results::TStoreSettings settings =
        Results::ReadStoreSettings(platform::setupFilePath(), dataFolder);
    if (!settings.problem.isEmpty())
        Prompts().showError(settings.problem);
    service = new Results::TResultsService(
        std::move(settings),
        [this] {
            return std::pair{Project().Calibration(),
                             Session().Mode().calibrated
                                 ? CalibrationSourceText()
                                 : QStringLiteral("None: raw coordinates (") +
                                       CalibrationSourceText() + u')'};
        },
        this);
    connect(service, &Results::TResultsService::problem, this,
            [this](const QString& message) { Prompts().showError(message); });
    return *service;
}

void TTavlinForm::btnStatisticsClick() {
    auto* window = findChild<TStatisticsWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!window) {
        const Results::TStoreSettings& settings = ResultsService().settings();
        window = new TStatisticsWindow(settings.primary, Prompts(),
                                       QFileInfo(settings.localFile).absolutePath(), this);
    } else {
        window->reload();
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void TTavlinForm::FinishInspectedPart() {
    TInspectionWindow& window = *inspectionWindow_;
    window.Refresh(); // the verdicts of the tables as they are now
    if (auto part = Results::AskFinishedPart(window.Inspection(), window.State(), Prompts()))
        ResultsService().FinishPart(std::move(*part));
}
