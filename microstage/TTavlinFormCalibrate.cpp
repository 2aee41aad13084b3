// Calibration from a reference artefact: the button in the maintenance column
// and the dialog it opens. The dialog does the work; the window hands it the
// coordinate table and the parameters in force, and takes back the values.

#include "microstage/TTavlinForm.h"

#include "microstage/calibrate/ui/TCalibrateDialog.h"
#include "microstage/measure/TStringGrid.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/uncertainty/ui/TUncertaintyDialog.h"
#include "platform/Prompts.h"
#include "platform/SetupDirectory.h"

#include <QPushButton>
#include <algorithm>
#include <memory>

void TTavlinForm::CreateCalibrateControls() {
    // Inside the maintenance group, so that the password lock enables and
    // disables it with the rest of the column.
    btnCalibrateFromReference =
        new QPushButton(QStringLiteral("Calibrate from reference…"), gbCalibration);
    btnCalibrateFromReference->setGeometry(18, 528, 197, 25);
    btnCalibrateFromReference->setAutoDefault(false);
    btnCalibrateFromReference->setAccessibleName(QStringLiteral("Calibrate from reference"));
    btnCalibrateFromReference->setAccessibleDescription(
        QStringLiteral("Solves the six calibration parameters from points of a reference "
                       "artefact recorded raw"));
    // The last solve, kept when its dialog closes: Apply and each parameter's
    // Save put values in force, and those that are the solve's bring its
    // covariance into the point's uncertainty budget, as "Use these values"
    // does.
    auto lastSolve = std::make_shared<std::optional<Calibrate::Solution>>();
    connect(btnCalibrateFromReference, &QPushButton::clicked, this, [this, lastSolve] {
        btnCalibrateFromReferenceClick();
        if (auto* dialog = qobject_cast<TCalibrateDialog*>(calibrateDialog_.data()))
            connect(dialog, &QDialog::finished, this, [dialog, lastSolve] {
                if (dialog->CurrentSolution())
                    *lastSolve = *dialog->CurrentSolution();
            });
    });
    // After the buttons' own handlers, which put the fields in force.
    const auto keep = [this, lastSolve] {
        if (!*lastSolve)
            return;
        const Calibrate::Solution& solve = **lastSolve;
        const auto inForce = Calibrate::ParameterArray(project_.Calibration());
        const auto solved = Calibrate::ParameterArray(solve.parameters);
        std::array<bool, 6> fromSolve{};
        for (std::size_t k = 0; k < 6; ++k)
            fromSolve[k] = solve.determined[k] && inForce[k] == solved[k];
        KeepSolvedCovariance(solve, fromSolve);
    };
    connect(btnApplyCalibrationParameters, &QPushButton::clicked, this, keep);
    for (QPushButton* save : ParameterSaveButtons())
        connect(save, &QPushButton::clicked, this, [save, keep] {
            if (!save->isEnabled()) // saved; it stays ready when the fields were bad
                keep();
        });

    // The point's uncertainty budget, in the free lower right of "Measured
    // Coordinates are...", also under the password lock.
    auto* uncertainty = new QPushButton(QStringLiteral("Uncertainty…"), gbDataDisplay);
    uncertainty->setObjectName(QStringLiteral("btnUncertainty"));
    uncertainty->setGeometry(112, 112, 95, 25);
    uncertainty->setAutoDefault(false);
    uncertainty->setAccessibleName(QStringLiteral("Uncertainty"));
    uncertainty->setAccessibleDescription(
        QStringLiteral("Sets the point's uncertainty budget: setting repeatability, scale "
                       "resolution, calibration, certificate and temperature"));
    connect(uncertainty, &QPushButton::clicked, this, [this] {
        auto* dialog = new TUncertaintyDialog(Prompts(), platform::setupFilePath(), this);
        dialog->SetCoordinates(&project_.Coordinates());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    CreateUncertaintyTips();
}

void TTavlinForm::btnCalibrateFromReferenceClick() {
    if (calibrateDialog_) {
        calibrateDialog_->raise();
        return;
    }
    std::vector<Calibrate::TableRow> rows;
    const TTextTable& table = project_.Coordinates();
    for (int row = 1; row < table.RowCount(); ++row)
        if (table.RowInUse(row))
            rows.push_back({row, table.Cell(0, row), table.Cell(1, row), table.Cell(2, row),
                            table.Cell(3, row)});
    const QString folder =
        dataFolder_.isEmpty() ? StartDirectory + QStringLiteral("/Data") : dataFolder_;
    auto* dialog = new TCalibrateDialog(Prompts(), std::move(rows), project_.Calibration(), folder,
                                        session_.Mode().calibrated, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const Uncertainty::TPointBudget budget = Uncertainty::ReadBudget(platform::setupFilePath());
    dialog->SetCertificate({budget.certificateA, budget.certificateB});
    connect(dialog, &TCalibrateDialog::UseValues, this, &TTavlinForm::UseCalibrationValues);
    // The written values' covariance goes into the point's uncertainty budget.
    connect(dialog, &TCalibrateDialog::UseValues, this, [this, dialog](const QStringList& texts) {
        if (!dialog->CurrentSolution())
            return;
        std::array<bool, 6> written{};
        for (std::size_t i = 0; i < 6 && i < std::size_t(texts.size()); ++i)
            written[i] = !texts[qsizetype(i)].isEmpty();
        KeepSolvedCovariance(*dialog->CurrentSolution(), written);
    });
    calibrateDialog_ = dialog;
    dialog->open();
}

void TTavlinForm::KeepSolvedCovariance(const Calibrate::Solution& solve,
                                       const std::array<bool, 6>& fromSolve) {
    if (std::none_of(fromSolve.begin(), fromSolve.end(), [](bool b) { return b; }))
        return;
    Uncertainty::TPointBudget budget = Uncertainty::ReadBudget(platform::setupFilePath());
    const auto covariance =
        Uncertainty::CovarianceInForce(budget.calibration, solve.covariance, fromSolve);
    if (covariance == budget.calibration)
        return;
    budget.calibration = covariance;
    try {
        Uncertainty::WriteBudget(platform::setupFilePath(), budget);
    } catch (const std::exception& error) {
        Prompts().showError(QString::fromUtf8(error.what()) +
                            QStringLiteral(". The calibration's uncertainties were not kept; "
                                           "type them under \"Uncertainty…\"."));
    }
}

void TTavlinForm::UseCalibrationValues(const QStringList& texts) {
    if (const auto* dialog = qobject_cast<const TCalibrateDialog*>(calibrateDialog_.data()))
        NoteSolvedCalibration(texts, dialog->ReferencePath(), dialog->RecordPath());
    const auto edits = ParameterEdits();
    for (std::size_t i = 0; i < edits.size() && i < std::size_t(texts.size()); ++i)
        if (!texts[qsizetype(i)].isEmpty())
            edits[i]->setText(texts[qsizetype(i)]);
}
