#pragma once
// The Statistics window: pick a program and a characteristic (and, if wanted,
// a date range, a station and an operator) and see the run chart with the
// tolerance limits, the histogram with the normal curve, the figures with
// their confidence intervals and the control chart with the run rules marked.
// The selection can be exported as CSV or as an AQDEF K-field file. It reads
// the store through a connection of its own, opened on a thread of its own so
// that an unreachable server never freezes the window; the figures come from
// the statistics core.

#include "microstage/results/ResultsStore.h"
#include "microstage/results/Statistics.h"
#include "microstage/results/StoreReader.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QCustomPlot;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QSpinBox;

namespace platform {
class IPrompts;
}

class TStatisticsWindow : public QDialog {
    Q_OBJECT
public:
    // `exportFolder`: where the export's file dialog starts.
    TStatisticsWindow(const Results::TConnectionSettings& store, platform::IPrompts& prompts,
                      QString exportFolder, QWidget* parent = nullptr);
    ~TStatisticsWindow() override;

    // Reads the choices from the store again (programs, stations, operators)
    // and shows the selection; false with the message shown when the store
    // cannot be read. A store not yet open is opened first, in the
    // background: false then, and the choices follow once it is open.
    bool reload();

    // What is shown now.
    const QList<Results::TSample>& samples() const { return samples_; }
    const Results::TCapability& capability() const { return capability_; }
    const Results::TControlChart& controlChart() const { return chart_; }

    enum class ExportFormat { Csv, Dfq };
    // Writes the selection; false with `error` in words.
    bool exportTo(const QString& path, ExportFormat format, QString& error) const;

private:
    void buildControls();
    void storeOpened(bool ok, const QString& error);
    bool fillChoices();
    void programChosen();
    void showSelection();
    void showMessage(const QString& message);
    void plotRunChart();
    void plotHistogram();
    void plotControlChart();
    void exportClicked(ExportFormat format);

    Results::TConnectionSettings settings_;
    platform::IPrompts& prompts_;
    QString exportFolder_;
    Results::TStoreReader* reader_ = nullptr;
    QList<Results::TSample> samples_;
    Results::TCapability capability_;
    Results::TControlChart chart_;

    QComboBox* program_ = nullptr;
    QComboBox* characteristic_ = nullptr;
    QComboBox* station_ = nullptr;
    QComboBox* operator_ = nullptr;
    QCheckBox* dateRange_ = nullptr;
    QDateTimeEdit* from_ = nullptr;
    QDateTimeEdit* to_ = nullptr;
    QSpinBox* subgroupSize_ = nullptr;
    QComboBox* chartKind_ = nullptr;
    QLabel* figures_ = nullptr;
    QLabel* message_ = nullptr;
    QCustomPlot* runChart_ = nullptr;
    QCustomPlot* histogram_ = nullptr;
    QCustomPlot* meanChart_ = nullptr;
    QCustomPlot* spreadChart_ = nullptr;
    QPushButton* exportCsv_ = nullptr;
    QPushButton* exportDfq_ = nullptr;
    bool filling_ = false;
};
