/*
 * Edits the uncertainty budget kept in the setup file. The stored budget is read at construction
 * and each quantity is shown in display units (µm, ppm, µm/m, 10⁻⁶/K) in a spin box. Budget
 * converts the fields back to millimetres and plain ratios over a copy of the loaded budget. The
 * six calibration uncertainties replace the solved covariance only when a field's text differs
 * from what the loaded values display. Repeatability can be filled from points set on one feature
 * once SetCoordinates supplies a coordinate table, and OK closes only after the budget is written.
 */
#include "microstage/uncertainty/ui/TUncertaintyDialog.h"

#include "microstage/features/FeatureRelations.h"
#include "microstage/features/FeatureTable.h"
#include "platform/IniFile.h"
#include "platform/Prompts.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using Uncertainty::TPointBudget;

namespace {

// Stored values are divided by this to show micrometres and typed ones are multiplied by it;
// 0.0014 mm shows as 1.4 µm.
constexpr double Micrometre = 0.001; // mm
// Serves ppm, µm/m and 10⁻⁶/K alike: 2 ppm is stored as 2e-6.
constexpr double PerMillion = 1e-6;

} // namespace

// loaded_ is initialised from setupFile_, so setupFile_ must be declared before loaded_ in the
// class.
TUncertaintyDialog::TUncertaintyDialog(platform::IPrompts& prompts, QString setupFile,
                                       QWidget* parent)
    : QDialog(parent)
    , prompts_(prompts)
    , setupFile_(std::move(setupFile))
    , loaded_(Uncertainty::ReadBudget(setupFile_)) {
    setWindowTitle(QStringLiteral("Uncertainty"));
    setObjectName(QStringLiteral("UncertaintyDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(
        QStringLiteral("Results show U (k=2), twice the standard uncertainty. Setting "
                       "repeatability: set on one feature ten times or more and enter the "
                       "standard deviation of the readings."),
        this);
    note->setWordWrap(true);
    layout->addWidget(note);
    form_ = new QFormLayout;
    layout->addLayout(form_);

    const char* const axes[] = {"X", "Y", "Z"};
    // One field per axis, holding up to 1000 µm with two decimals.
    for (std::size_t i = 0; i < 3; ++i)
        repeatability_[i] =
            addField(QStringLiteral("repeatability%1").arg(QLatin1String(axes[i])),
                     QStringLiteral("Setting repeatability %1").arg(QLatin1String(axes[i])),
                     QStringLiteral("µm"), 2, 1000);
    // The procedure: settings on one feature, recorded as points, give the
    // repeatability.
    settingPoints_ = new QLineEdit(this);
    settingPoints_->setObjectName(QStringLiteral("settingPoints"));
    settingPoints_->setAccessibleName(QStringLiteral("Points set on one feature"));
    settingPoints_->setPlaceholderText(QStringLiteral("for example 21-32"));
    // Disabled until SetCoordinates gives it a table.
    fromPoints_ = new QPushButton(QStringLiteral("Repeatability from these points"), this);
    fromPoints_->setObjectName(QStringLiteral("btnRepeatabilityFromPoints"));
    // With auto-default off, Enter typed in the point list does not press this button.
    fromPoints_->setAutoDefault(false);
    fromPoints_->setEnabled(false);
    auto* procedure = new QHBoxLayout;
    procedure->addWidget(settingPoints_);
    procedure->addWidget(fromPoints_);
    form_->addRow(QStringLiteral("Points set on one feature"), procedure);
    connect(fromPoints_, &QPushButton::clicked, this, &TUncertaintyDialog::RepeatabilityFromPoints);
    resolution_ = addField(QStringLiteral("resolution"), QStringLiteral("Scale resolution"),
                           QStringLiteral("µm"), 3, 1000);
    const char* const names[] = {"AlphaX", "AlphaY", "AlphaZ", "ThetaX", "ThetaY", "ThetaZ"};
    // The alphas are shown in ppm with three decimals up to 1e4; the thetas in degrees with six
    // decimals up to 10.
    for (std::size_t i = 0; i < 6; ++i)
        calibration_[i] = addField(QStringLiteral("u%1").arg(QLatin1String(names[i])),
                                   QStringLiteral("u(%1)").arg(QLatin1String(names[i])),
                                   i < 3 ? QStringLiteral("ppm") : QStringLiteral("°"),
                                   i < 3 ? 3 : 6, i < 3 ? 1e4 : 10);
    certificateA_ =
        addField(QStringLiteral("certificateA"), QStringLiteral("Certificate U (k=2): a"),
                 QStringLiteral("µm"), 3, 1000);
    certificateB_ = addField(QStringLiteral("certificateB"), QStringLiteral("Certificate U: b"),
                             QStringLiteral("µm/m"), 3, 1000);
    // The deviation and the expansion coefficient accept negative values through the minimum
    // argument.
    temperatureDeviation_ =
        addField(QStringLiteral("temperatureDeviation"), QStringLiteral("Temperature − 20 °C"),
                 QStringLiteral("K"), 2, 50, -50);
    temperatureUncertainty_ =
        addField(QStringLiteral("temperatureUncertainty"), QStringLiteral("u(temperature)"),
                 QStringLiteral("K"), 2, 50);
    expansion_ = addField(QStringLiteral("expansion"), QStringLiteral("Expansion coefficient"),
                          QStringLiteral("10⁻⁶/K"), 2, 100, -100);
    expansionUncertainty_ =
        addField(QStringLiteral("expansionUncertainty"), QStringLiteral("u(expansion)"),
                 QStringLiteral("10⁻⁶/K"), 2, 100);

    // The range is set before these values, so a stored value outside it is clamped and rounded to
    // the field's decimals.
    for (std::size_t i = 0; i < 3; ++i)
        repeatability_[i]->setValue(loaded_.repeatability[i] / Micrometre);
    resolution_->setValue(loaded_.resolution / Micrometre);
    // The loaded budget's calibration uncertainties; the first three are ratios and are shown as
    // ppm.
    const std::array<double, 6> u = loaded_.CalibrationUncertainties();
    for (std::size_t i = 0; i < 6; ++i)
        calibration_[i]->setValue(i < 3 ? u[i] / PerMillion : u[i]);
    certificateA_->setValue(loaded_.certificateA / Micrometre);
    certificateB_->setValue(loaded_.certificateB / PerMillion);
    temperatureDeviation_->setValue(loaded_.temperatureDeviation);
    temperatureUncertainty_->setValue(loaded_.temperatureUncertainty);
    expansion_->setValue(loaded_.expansion / PerMillion);
    expansionUncertainty_->setValue(loaded_.expansionUncertainty / PerMillion);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TUncertaintyDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TUncertaintyDialog::reject);
    layout->addWidget(buttons);
}

// The name identifies the field, and the caption labels it both in the form and for accessibility;
// the suffix reads, for example, " µm".
QDoubleSpinBox* TUncertaintyDialog::addField(const QString& name, const QString& caption,
                                             const QString& unit, int decimals, double maximum,
                                             double minimum) {
    auto* field = new QDoubleSpinBox(this);
    field->setObjectName(name);
    field->setAccessibleName(caption);
    field->setDecimals(decimals);
    field->setRange(minimum, maximum);
    field->setSuffix(QStringLiteral(" ") + unit);
    form_->addRow(caption, field);
    return field;
}

TPointBudget TUncertaintyDialog::Budget() const {
    // Starting from the loaded budget keeps whatever the dialog does not show, including the
    // solved covariance.
    TPointBudget budget = loaded_;
    for (std::size_t i = 0; i < 3; ++i)
        budget.repeatability[i] = repeatability_[i]->value() * Micrometre;
    budget.resolution = resolution_->value() * Micrometre;
    // The solved covariance stays unless the engineer typed other values;
    // typed ones are taken as uncorrelated.
    std::array<double, 6> typed{};
    for (std::size_t i = 0; i < 6; ++i)
        typed[i] = i < 3 ? calibration_[i]->value() * PerMillion : calibration_[i]->value();
    const std::array<double, 6> shown = loaded_.CalibrationUncertainties();
    // Compares display texts, not values, so rounding to the field's decimals alone does not count
    // as an edit; a loaded 0.5e-6 displays "0.500 ppm" and matches an untouched field.
    bool changed = false;
    for (std::size_t i = 0; i < 6; ++i)
        changed = changed ||
                  calibration_[i]->text() !=
                      calibration_[i]->textFromValue(i < 3 ? shown[i] / PerMillion : shown[i]) +
                          calibration_[i]->suffix();
    // A change to any one field replaces all six with the typed values.
    if (changed)
        budget.SetCalibrationUncertainties(typed);
    budget.certificateA = certificateA_->value() * Micrometre;
    budget.certificateB = certificateB_->value() * PerMillion;
    budget.temperatureDeviation = temperatureDeviation_->value();
    budget.temperatureUncertainty = temperatureUncertainty_->value();
    budget.expansion = expansion_->value() * PerMillion;
    budget.expansionUncertainty = expansionUncertainty_->value() * PerMillion;
    return budget;
}

// The table is not owned and must stay alive while the button can be pressed.
void TUncertaintyDialog::SetCoordinates(const TTextTable* coordinates) {
    coordinates_ = coordinates;
    fromPoints_->setEnabled(coordinates_ != nullptr);
}

// On each failure it shows a message and returns false, leaving the fields unchanged; one missing
// point aborts the whole list.
bool TUncertaintyDialog::RepeatabilityFromPoints() {
    if (!coordinates_)
        return false;
    const auto numbers = ParsePointList(settingPoints_->text());
    if (!numbers || numbers->isEmpty()) {
        prompts_.showMessage(QStringLiteral("Give the numbers of the points set on one feature, "
                                            "for example 21-32."));
        return false;
    }
    std::vector<Eigen::Vector3d> points;
    for (int number : *numbers) {
        const int row = FindPointRow(*coordinates_, number);
        const auto point = row > 0 ? RowPoint(*coordinates_, row) : std::nullopt;
        if (!point) {
            prompts_.showMessage(
                QStringLiteral("Point %1 is not in the coordinate table; give the points "
                               "recorded while setting on the feature.")
                    .arg(number));
            return false;
        }
        points.push_back(*point);
    }
    QString problem;
    const auto repeatability = Uncertainty::SettingRepeatability(points, problem);
    if (!repeatability) {
        prompts_.showMessage(problem);
        return false;
    }
    for (std::size_t i = 0; i < 3; ++i)
        repeatability_[i]->setValue((*repeatability)[i] / Micrometre);
    return true;
}

// When writing fails the dialog stays open, so the typed values are not lost and OK can be pressed
// again.
void TUncertaintyDialog::accept() {
    try {
        Uncertainty::WriteBudget(setupFile_, Budget());
    } catch (const platform::EIniFileError& error) {
        prompts_.showError(QString::fromUtf8(error.what()) +
                           QStringLiteral(". The uncertainty budget was not saved; check that the "
                                          "setup folder can be written, then press OK again."));
        return;
    }
    QDialog::accept();
}
