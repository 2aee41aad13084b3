#pragma once
// The dialog of calibration from a reference: load the reference's nominal
// data, pair its points with rows of the coordinate table, solve, look at the
// result, put the values into the parameter fields, save a record. The work
// is done by the widget-free classes of microstage/calibrate.

#include "microstage/calibrate/Pairing.h"
#include "microstage/calibrate/ReferenceFile.h"
#include "microstage/calibrate/Solver.h"

#include <QDialog>
#include <QStringList>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace platform {
class IPrompts;
}

class TCalibrateDialog : public QDialog {
    Q_OBJECT
public:
    // `rows`: the rows of the coordinate table in use; `present`: the
    // parameters in force; `folder`: where the file dialogs start;
    // `calibratedNow`: whether "Calibrated" is down at the moment.
    TCalibrateDialog(platform::IPrompts& prompts, std::vector<Calibrate::TableRow> rows,
                     const CalibrationParameters& present, const QString& folder,
                     bool calibratedNow, QWidget* parent = nullptr);

    // Loads a reference file; on failure tells the engineer and keeps what
    // was loaded before. True when loaded.
    bool LoadReference(const QString& path);
    // Pairs, asks whether the points were recorded raw (once), and solves.
    // True when there is a solution to show.
    bool SolveNow();
    const std::optional<Calibrate::Solution>& CurrentSolution() const { return solution_; }
    // The reference certificate's uncertainty, carried into the solve's
    // covariance from the next solve on; none by default.
    void SetCertificate(const Calibrate::Certificate& certificate) { certificate_ = certificate; }
    // The reference file loaded, and the record last saved (empty when none).
    const QString& ReferencePath() const { return referencePath_; }
    const QString& RecordPath() const { return recordPath_; }

    QPushButton* btnLoadReference = nullptr;
    QLabel* lbReference = nullptr;
    QTableWidget* twPairing = nullptr; // column 2 ("Row") is editable
    QPushButton* btnSolve = nullptr;
    QTableWidget* twParameters = nullptr;
    QLabel* lbResidualSummary = nullptr;
    QTableWidget* twResiduals = nullptr;
    QLabel* lbWarnings = nullptr;
    QPushButton* btnUseValues = nullptr;
    QPushButton* btnSaveRecord = nullptr;
    QPushButton* btnClose = nullptr;

Q_SIGNALS:
    // The texts for the six parameter fields in the order alpha x .. theta z;
    // empty for a parameter that is to stay as it is.
    void UseValues(const QStringList& texts);

private:
    void btnLoadReferenceClick();
    void btnUseValuesClick();
    void btnSaveRecordClick();
    void PairingEdited(int row, int column);
    void ShowPairing(const std::vector<Calibrate::PairingEntry>& pairing);
    void ShowTablePoint(int row);
    std::vector<Calibrate::PairingEntry> Pairing() const;
    void ShowSolution();
    void ClearSolution();

    platform::IPrompts& prompts_;
    std::vector<Calibrate::TableRow> rows_;
    CalibrationParameters present_;
    Calibrate::Certificate certificate_;
    QString folder_;
    bool calibratedNow_;
    bool rawConfirmed_ = false;
    bool filling_ = false;

    QString referencePath_;
    QString recordPath_;
    std::optional<Calibrate::Reference> reference_;
    std::optional<Calibrate::Observations> observations_;
    std::optional<Calibrate::Solution> solution_;
};
