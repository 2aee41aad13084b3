#pragma once
// The point's uncertainty budget as the engineer sets it: the setting
// repeatability, the scale resolution, the calibration's uncertainties and
// the optional certificate and temperature terms. OK stores it in the setup
// file; the work is done by microstage/uncertainty.

#include "microstage/uncertainty/PointBudget.h"

#include <QDialog>
#include <array>

class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class TTextTable;

namespace platform {
class IPrompts;
}

class TUncertaintyDialog : public QDialog {
    Q_OBJECT
public:
    TUncertaintyDialog(platform::IPrompts& prompts, QString setupFile, QWidget* parent = nullptr);

    // The budget as the fields show it.
    Uncertainty::TPointBudget Budget() const;

    void accept() override; // stores, or says why not and stays open

    // The coordinate table the repeatability's settings are read from; none:
    // the procedure is not offered.
    void SetCoordinates(const TTextTable* coordinates);
    // Fills the repeatability fields from the points the operator named, or
    // says why not. True when filled.
    bool RepeatabilityFromPoints();

private:
    QDoubleSpinBox* addField(const QString& name, const QString& caption, const QString& unit,
                             int decimals, double maximum, double minimum = 0);

    platform::IPrompts& prompts_;
    QString setupFile_;
    Uncertainty::TPointBudget loaded_;
    std::array<QDoubleSpinBox*, 3> repeatability_{};
    QDoubleSpinBox* resolution_ = nullptr;
    std::array<QDoubleSpinBox*, 6> calibration_{};
    QDoubleSpinBox* certificateA_ = nullptr;
    QDoubleSpinBox* certificateB_ = nullptr;
    QDoubleSpinBox* temperatureDeviation_ = nullptr;
    QDoubleSpinBox* temperatureUncertainty_ = nullptr;
    QDoubleSpinBox* expansion_ = nullptr;
    QDoubleSpinBox* expansionUncertainty_ = nullptr;
    class QFormLayout* form_ = nullptr;
    QLineEdit* settingPoints_ = nullptr;
    QPushButton* fromPoints_ = nullptr;
    const TTextTable* coordinates_ = nullptr;
};
