#pragma once
// The "Part program" panel of the Inspection window: teaching a program on
// the first part ("Record program", then "Stop" saves it), and running it on
// every further part of a batch ("Run program", a serial number for each
// part, "Next part"), with the step, the instruction and the distance to the
// nominal in view and "Stop" (or Escape) always at hand during a run. The
// work is done by TProgramRecorder, TTeachWatch and TProgramRun.

#include "microstage/program/TPartRunHost.h"
#include "microstage/program/TTeachWatch.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace platform {
class IPrompts;
}

// What the panel works on, given by the main window.
struct TProgramContext {
    Program::TRunHostParts run; // features, inspection, frame, stage
    // Travel limits and arrival, read when a run starts.
    std::function<Program::RunSettings()> settings;
    // Before the first part of a run: may the tables and features be cleared
    // (the operator is asked when they hold anything)? False: no run.
    std::function<bool()> mayClear;
    // Clears the tables and features for the next part.
    std::function<void()> clearPart;
    // A part is finished: its report goes to `reportPath` when one is
    // wanted (empty otherwise), its results to the store.
    std::function<void(const Program::PartProgram& program, const QString& serial,
                       const QString& reportPath)>
        partFinished;
    // Where the file dialogs start and the batch's reports go.
    std::function<QString()> folder;
    // A length in millimetres as the readouts show it (their decimal separator).
    std::function<QString(double)> millimetres;
};

class TProgramPanel : public QGroupBox {
    Q_OBJECT
public:
    enum class Mode { Idle, Teaching, Running };

    TProgramPanel(TProgramContext context, platform::IPrompts& prompts, QWidget* parent = nullptr);
    ~TProgramPanel() override;

    Mode CurrentMode() const { return mode_; }
    // The run in progress or last run; nothing before the first.
    const Program::TProgramRun* Run() const { return run_.get(); }
    // The steps taught so far.
    const Program::TProgramRecorder* Recorder() const { return recorder_.get(); }
    // The part's number in the batch (1 for the first) and its serial number.
    int PartNumber() const { return part_; }
    const QString& Serial() const { return serial_; }

    // What happens at the stage and in the other windows.
    void PointRecorded(int number, double x, double y, double z);
    void LivePosition(double x, double y, double z);
    void SetPositionLive(bool live);
    void FeaturesChanged();
    void InspectionChanged();

    void btnRecordClick();
    void btnStopClick();
    void btnRunClick();
    void btnNextPartClick();

Q_SIGNALS:
    void ModeChanged(Mode mode);

private:
    void CreateControls();
    void SetMode(Mode mode);
    void ShowTeaching();
    void ShowRun();
    bool SaveTaught();
    // Asks for the next part's serial number; false when cancelled.
    bool AskSerial();
    void StartPart();
    void PartDone();
    QString ReportPath() const;

    TProgramContext context_;
    platform::IPrompts& prompts_;
    Mode mode_ = Mode::Idle;
    bool live_ = false;
    QElapsedTimer clock_;

    Program::TFrameSource frame_;
    std::unique_ptr<Program::TProgramRecorder> recorder_;
    std::unique_ptr<Program::TTeachWatch> watch_;

    Program::PartProgram program_;
    std::unique_ptr<Program::TPartRunHost> host_;
    std::unique_ptr<Program::TProgramRun> run_;
    int part_ = 0;
    QString serial_;

    QPushButton* btnRecord_ = nullptr;
    QPushButton* btnRun_ = nullptr;
    QPushButton* btnNextPart_ = nullptr;
    QPushButton* btnStop_ = nullptr;
    QLineEdit* edInstruction_ = nullptr;
    QLabel* lblStep_ = nullptr;
    QLabel* lblDistance_ = nullptr;
    QLabel* lblPart_ = nullptr;
    QCheckBox* chkReports_ = nullptr;
    QLineEdit* edReportPattern_ = nullptr;
};
