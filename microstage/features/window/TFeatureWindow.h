#pragma once
// The "Features" window: the points to fit and the four fits, the feature
// table, and the distance or angle between two features. A non-modal tool
// window owned by the main window; the work is done by TFeatureOperations.

#include "microstage/features/TFeatureOperations.h"
#include "microstage/features/uncertainty/FeatureExpanded.h"

#include <QHash>

#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TFeatureDrawing;
class TPlotViews;
class TStringGrid;

class TFeatureWindow : public QWidget {
    Q_OBJECT
public:
    // `tables` names the main window's coordinate, distance and angle tables;
    // the feature table is this window's own.
    TFeatureWindow(const TFeatureTables& tables, TPlotViews* views, platform::IPrompts& prompts,
                   QWidget* owner);
    ~TFeatureWindow() override;

    TFeatureOperations& Operations() { return *operations_; }
    TFeatureDrawing& Drawing() { return *drawing_; }

    // The plan view (1 X-Y, 2 X-Z, 3 Y-Z) whose plane a circle takes when
    // "plane of the view" is chosen and no point was picked in a plan view.
    void SetFrontView(std::function<int()> frontView) { frontView_ = std::move(frontView); }
    // Called with the table and row of each distance or angle written.
    void SetResultShown(std::function<void(bool distance, int row)> shown) {
        resultShown_ = std::move(shown);
    }
    // What the "U (k=2)" column needs: the calibration in force, the points'
    // budget and whether the coordinates are calibrated; nothing leaves the
    // column empty.
    void SetUncertaintyInputs(std::function<std::optional<FeatureExpanded::TInputs>()> inputs);
    // The expanded uncertainty of a feature as the column shows it
    // (micrometres), or empty.
    QString UncertaintyCell(const TFeature& feature);
    // Where the feature table file dialogs start, and their filter.
    void SetFileDialogs(const QString& folder, const QString& filter);

    // A point picked while "Fit" is down: `view` 1..4 where it was clicked,
    // 0 for a row of the coordinate table.
    void AddFitPoint(int pointNumber, int view);
    // Empties the list of points to fit.
    void ClearFitPoints();

    // Fits the listed points; the new feature's row or -1.
    int Fit(TFeatureType type);

    QLineEdit* edFitPoints = nullptr;
    QPushButton* btnClearFitPoints = nullptr;
    QRadioButton* rbCirclePointsPlane = nullptr;
    QRadioButton* rbCircleViewPlane = nullptr;
    QPushButton* btnFitLine = nullptr;
    QPushButton* btnFitCircle = nullptr;
    QPushButton* btnFitPlane = nullptr;
    QPushButton* btnFitSphere = nullptr;
    QComboBox* cbFitReference = nullptr;
    QGroupBox* gbFeatures = nullptr;
    TStringGrid* sgFeatures = nullptr;
    QPushButton* btnDeleteFeature = nullptr;
    QPushButton* btnSaveFeatures = nullptr;
    QPushButton* btnLoadFeatures = nullptr;
    QDoubleSpinBox* sbOutlierK = nullptr;
    QPushButton* btnRefitWithoutOutliers = nullptr;
    QLabel* lblOutliers = nullptr;
    QLabel* lblUncertainty = nullptr;
    QComboBox* cbConstruction = nullptr;
    QLineEdit* edConstructFrom = nullptr;
    QPushButton* btnConstruct = nullptr;
    QCheckBox* chkCentreToCentre = nullptr;
    QLineEdit* edFrom = nullptr;
    QLineEdit* edTo = nullptr;
    QPushButton* btnFeatureDistance = nullptr;
    QPushButton* btnFeatureAngle = nullptr;

    void btnDeleteFeatureClick();
    void btnSaveFeaturesClick();
    void btnLoadFeaturesClick();
    void btnFeatureDistanceClick();
    void btnFeatureAngleClick();
    void btnRefitWithoutOutliersClick();
    void btnConstructClick();
    // Names the outliers of the selected feature, beyond the chosen k.
    void ShowOutliers();

private:
    void CreateControls();
    void CreateConstructControls(QLayout* layout);
    TCirclePlane CirclePlane() const;

    platform::IPrompts& prompts_;
    std::unique_ptr<TFeatureDrawing> drawing_;
    std::unique_ptr<TFeatureOperations> operations_;
    std::function<int()> frontView_;
    std::function<void(bool, int)> resultShown_;
    QString dialogFolder_;
    QString dialogFilter_;
    int pickView_ = 0; // plan view of the latest pick in a view, 0 for none
    std::function<std::optional<FeatureExpanded::TInputs>()> uncertaintyInputs_;
    // Results by what they were computed from: the propagation refits a
    // feature once per input, too slow to repeat for every row at each change.
    QHash<QByteArray, std::optional<FeatureExpanded::TResult>> uncertainties_;
    std::optional<FeatureExpanded::TResult> Uncertainty(const TFeature& feature);
};
