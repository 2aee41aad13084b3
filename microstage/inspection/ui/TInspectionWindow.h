#pragma once
// The "Inspection" window: the part's alignments and the one in force, the
// live position and every point and feature in part coordinates, and the
// characteristics with their verdicts in words and colour under the rule in
// force, the part's summary always in view. A non-modal tool window owned by
// the main window; the work is done by TInspection.

#include "microstage/inspection/Inspection.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
namespace platform {
class IPrompts;
}

class TInspectionWindow : public QWidget {
    Q_OBJECT
public:
    TInspectionWindow(platform::IPrompts& prompts, QWidget* owner);

    TInspection& Inspection() { return inspection_; }
    const TInspection& Inspection() const { return inspection_; }
    // What the inspection reads; asked again at each refresh, so the features
    // may live wherever their owner keeps them.
    void SetSources(std::function<TInspectionSources()> sources);
    // Where the nominals file dialog starts, and its filter.
    void SetFileDialogs(const QString& folder, const QString& filter);

    // Evaluates everything again and shows it.
    void Refresh();
    // A panel of another capability (a part program's), shown under the
    // summary; the window owns it.
    void AddPanel(QWidget* panel);
    // "Finish part" is not offered while something else finishes the part
    // (a program run).
    void SetFinishPartEnabled(bool enabled);
    // The last evaluation.
    const TInspectionState& State() const { return state_; }

    // The live stage position, shown in part coordinates; stale as the
    // readouts are. A hidden window keeps it and writes it when shown: the
    // text costs more than the rest of a reply's handling.
    void ShowLivePosition(double x, double y, double z);
    void ShowStale(bool stale);
    // The live position in the active part coordinates, or nothing.
    std::optional<Eigen::Vector3d> PartPosition(double x, double y, double z) const;
    // "Part A" or "Stage": which system the coordinates are in.
    QString SystemName() const;
    // Whether the operator chose part coordinates for the main window's
    // readouts, and the last live position (stage) shown.
    bool MainReadoutsInPart() const;
    const std::optional<Eigen::Vector3d>& LivePosition() const { return live_; }

    // The project file's inspection section, and reading it back (messages
    // name the lines that could not be read).
    QStringList ProjectLines() const;
    void LoadProjectText(QStringView afterEnd);

    void btnAddAlignmentClick();
    void btnDeleteAlignmentClick();
    void btnAddCharacteristicClick();
    void btnDeleteCharacteristicClick();
    void btnLoadNominalsClick();

Q_SIGNALS:
    // The active alignment or the readouts' choice changed (the main window's
    // readouts follow).
    void SystemChanged();
    // Everything was evaluated again: after any change of the alignments,
    // the characteristics, the rule or what they are measured on.
    void Refreshed();
    // "Finish part": the operator is done with this part and wants its
    // results stored.
    void FinishPartRequested();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    QWidget* CreateAlignmentControls();
    QWidget* CreateCharacteristicControls();
    void ShowAlignments();
    void ShowCharacteristics();
    void ShowPartRows();
    void ShowSummary();
    void ShowPartPosition();
    void ReportRead(int badLines, const QStringList& problems, const QString& where);

    platform::IPrompts& prompts_;
    TInspection inspection_;
    TInspectionState state_;
    std::function<TInspectionSources()> sources_;
    QString dialogFolder_;
    QString dialogFilter_;
    std::optional<Eigen::Vector3d> live_;

    QComboBox* cbActiveAlignment_ = nullptr;
    QTableWidget* twAlignments_ = nullptr;
    QLineEdit* edAlignmentName_ = nullptr;
    QComboBox* cbAlignmentKind_ = nullptr;
    QLineEdit* edAlignmentPlane_ = nullptr;
    QLineEdit* edAlignmentLine_ = nullptr;
    QLineEdit* edAlignmentOrigin_ = nullptr;
    QLineEdit* edNominalPoints_ = nullptr;
    QLabel* lblFrame_ = nullptr;
    QLabel* lblPartPosition_ = nullptr;
    QCheckBox* chkMainReadouts_ = nullptr;
    QTableWidget* twPartCoordinates_ = nullptr;

    QLineEdit* edCharName_ = nullptr;
    QComboBox* cbCharKind_ = nullptr;
    QLineEdit* edCharSource_ = nullptr;
    QLineEdit* edCharSecond_ = nullptr;
    QLineEdit* edCharNominal_ = nullptr;
    QLineEdit* edCharUpper_ = nullptr;
    QLineEdit* edCharLower_ = nullptr;
    QLineEdit* edCharNominalY_ = nullptr;
    QLineEdit* edCharMmc_ = nullptr;
    QComboBox* cbCharMaterial_ = nullptr;
    QTableWidget* twCharacteristics_ = nullptr;
    QComboBox* cbDecisionRule_ = nullptr;
    QLabel* lblRule_ = nullptr;
    QLabel* lblPartSummary_ = nullptr;
    QPushButton* btnFinishPart_ = nullptr;
};

// The background colour of a verdict's cell (always beside its words).
QColor VerdictColour(TVerdict verdict);
