#pragma once
// The main window of the measuring program. It owns every control, the serial
// component USB and the run-time state, and wires them; the handlers stay short
// and delegate to the classes of the subsystem folders.
//
// The header is shared by area: the window part (everything outside the three
// marked sections) and one section each for the views, measure and files areas.

#include "PortManagerRS232/TPortManagerRS232.h"
#include "microstage/model/TProject.h"
#include "microstage/session/TStageSession.h"
#include "microstage/stage/Calibration.h"
#include "microstage/stage/StageReading.h"

// Every area uses the controls directly, so their types are complete here;
// tests find them by object name.
#include <QChar>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <optional>

class QColor;
class TStringGrid;
struct ReportTable;
class QDialog;

namespace platform {
class IPrompts;
class ISounds;
class TSpeedButtonGroup;
} // namespace platform
namespace Program {
struct PartProgram;
}
namespace Results {
class TResultsService;
}

namespace Uncertainty {
struct TResultContext;
}
namespace Calibrate {
struct Solution;
}

class TTavlinForm : public QWidget {
    Q_OBJECT
    // The record of the work and the stage session come first: the controls
    // built after them show them and set them.
    TProject project_;
    TStageSession session_;

public:
    // Prompts and sounds are the services of the running program (message
    // boxes, sound playback) or the tests' scripted and recording doubles; they
    // must outlive the window.
    TTavlinForm(platform::IPrompts& prompts, platform::ISounds& sounds, QWidget* parent = nullptr);
    ~TTavlinForm() override;

    platform::IPrompts& Prompts() const { return prompts_; }
    platform::ISounds& Sounds() const { return sounds_; }

    // The record of the work: tables, point counter, project name, calibration.
    TProject& Project() { return project_; }
    const TProject& Project() const { return project_; }
    // The operating mode and the pending-command register.
    TStageSession& Session() { return session_; }
    // Where finished parts go: the inspection side hands them over here.
    Results::TResultsService& ResultsService();
    // Where the calibration in force came from, and when, as the report says it.
    QString CalibrationSourceText() const;
    const TStageSession& Session() const { return session_; }
    // What the results' uncertainties are found from now: the coordinate
    // table, the features, the parameters in force and whether readings are
    // calibrated, the budget in the setup file.
    Uncertainty::TResultContext ResultUncertainty() const;
    // The features table the report and the one-file export carry.
    ReportTable FeatureReportTable() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab and Shift+Tab follow the window's visual order (desktop/TabChain).
    bool focusNextPrevChild(bool next) override;

private:
    // The file operations reach the tables' clearing and the feature section;
    // the results reach the folder and the setup's port.
    friend class TFormFiles;
    friend class TFormResults;
    // The tests' driver reads the state no control shows.
    friend struct WindowDriver;

    // ---- operations and handlers (tests reach them through WindowDriver) ----
    void tShutdownTimer();
    // Polling loop.
    void USBSuccess();

    // views
    void PlotLiveMarker(float x, float y, float z);
    void PlotMeasuredPoint(float x, float y, float z);
    void FormResize();

    // measure
    void PrepareTables();
    void ResetPicks();
    // Records a point with the project's next point number.
    void RecordPoint(float x, float y, float z);
    void ClearAll();
    void ClearAllSeries();
    void PlotPointFromText(const QString& x, const QString& y, const QString& z);
    bool HasRecordedPoints() const;
    void PickDistancePoint();
    void PickAnglePoint();
    void Series1Click(int index);
    void sbDistanceClick();

    // files
    // Writes the project file; true when it was written completely.
    bool SaveProject();

    // report
    void SaveViewPicture(int view); // view 1..4: X-Y, X-Z, Y-Z, 3D

    // ---- window state ----
    bool ShuttingDown = false;
    QString StartDirectory;
    // The dialogs' initial folder and filter: empty until the start-up has
    // made sure the data folder exists and prepared the tables and charts.
    QString dataFolder_;
    QString dialogFilter_;
    int SetupPortNumber = 99;

    // ---- controls of the window ----
    QPushButton* btnNew = nullptr;
    QPushButton* btnLoadAll = nullptr;
    QPushButton* btnSaveAll = nullptr;

    QLineEdit* edProjectName = nullptr;

    QGroupBox* gbMode = nullptr;
    QToolButton* sbOnLine = nullptr;
    QToolButton* sbMeasure = nullptr;
    QPushButton* btnGoToPosition = nullptr;

    QToolButton* sbXYView = nullptr;
    QToolButton* sbXZView = nullptr;
    QToolButton* sbYZView = nullptr;
    QToolButton* sb3DView = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnZero = nullptr;

    QLabel* stReadX = nullptr;
    QLabel* stReadY = nullptr;
    QLabel* stReadZ = nullptr;

    QGroupBox* gbSetPosition = nullptr;
    QLabel* stGoToX = nullptr;
    QLabel* stGoToY = nullptr;
    QLabel* stGoToZ = nullptr;

    QToolButton* sbCoarse = nullptr;
    QToolButton* sbFine = nullptr;

    QFrame* pnLogo = nullptr;
    QLabel* Image1 = nullptr; // the logo picture (a TLogoImage)

    QToolButton* sbDistance = nullptr;
    QToolButton* sbAngle = nullptr;
    QToolButton* sbDelete = nullptr;
    platform::TSpeedButtonGroup* operationButtons_ = nullptr;

    QGroupBox* gbMeasuredData = nullptr;
    QGroupBox* gbInferredDistances = nullptr;
    QGroupBox* gbinferredAngles = nullptr;

    QGroupBox* gbSaveToFile = nullptr;
    QPushButton* btnSaveCoordinates = nullptr;
    QPushButton* btnSaveDistances = nullptr;
    QPushButton* btnSaveAngles = nullptr;
    QPushButton* Button1 = nullptr;
    QGroupBox* gbLoad = nullptr;
    QPushButton* btnLoadCoordinates = nullptr;
    QPushButton* btnLoadDistances = nullptr;
    QPushButton* btnLoadAngles = nullptr;
    QPushButton* Button3 = nullptr;

    // The maintenance column, beyond the normal client width.
    QGroupBox* gbCalibration = nullptr;
    QLineEdit* editalphax = nullptr;
    QLineEdit* editalphay = nullptr;
    QLineEdit* editalphaz = nullptr;
    QLineEdit* editthetax = nullptr;
    QLineEdit* editthetay = nullptr;
    QLineEdit* editthetaz = nullptr;
    QPushButton* btnApplyCalibrationParameters = nullptr;
    QPushButton* btnSaveAlphaX = nullptr; // tag 1
    QPushButton* btnSaveAlphaY = nullptr; // tag 2
    QPushButton* btnSaveAlphaZ = nullptr; // tag 3
    QPushButton* btnSaveThetaX = nullptr; // tag 4
    QPushButton* btnSaveThetaY = nullptr; // tag 5
    QPushButton* btnSaveThetaZ = nullptr; // tag 6
    QToolButton* sbCalibrated = nullptr;
    QToolButton* sbUseRawValues = nullptr;
    QToolButton* sbLockX = nullptr;
    QToolButton* sbLockY = nullptr;
    QToolButton* sbLockZ = nullptr;
    QToolButton* sbOffLineCalibrationTest = nullptr;
    QLineEdit* edPassword = nullptr;
    QLabel* Label14 = nullptr;
    QLabel* Label15 = nullptr;

    // The serial component; placed below the client area, so never seen.
    TPortManagerRS232* USB = nullptr;

    QTimer* tCommsDelay = nullptr;
    QTimer* tShutdown = nullptr;

    // ---- views ----
    // The charts of the four views; created first of the areas, since the
    // measurements, features, report and link all draw on them.
    class TPlotViews* plotViews_ = nullptr;
    // ---- end views ----

    // ---- measure ----
    // The three record tables (grid->Table() holds the texts) and the
    // measurement operations behind them, with the pick state.
    TStringGrid* sgData = nullptr;
    TStringGrid* sgDistance = nullptr;
    TStringGrid* sgAngles = nullptr;
    class TMeasurement* measure_ = nullptr;
    // ---- end measure ----

    // ---- files ----
    // The file operations on this window's tables, dialogs and data folder.
    class TFormFiles* files_ = nullptr;
    // ---- end files ----

    // ---- calibrate ----
    QPushButton* btnCalibrateFromReference = nullptr;
    // The open "Calibrate from reference" dialog, if any.
    QPointer<QDialog> calibrateDialog_;
    // ---- end calibrate ----

    // ---- features ----
    // "Fit" joins the Operation group's modes; it and "Features" sit in the
    // free right part of the Mode group, since the Operation group is full.
    QToolButton* sbFit = nullptr;
    QPushButton* btnFeatures = nullptr;
    // The non-modal "Features" window with the fits, the feature table and
    // the distances and angles between features.
    class TFeatureWindow* featureWindow_ = nullptr;
    // ---- end features ----

    // ---- inspection ----
    // "Inspection" opens the non-modal window of part alignments and
    // characteristics; it sits at the right end of the band under the charts.
    QPushButton* btnInspection = nullptr;
    class TInspectionWindow* inspectionWindow_ = nullptr;
    // The inspection for the report and the spreadsheet export.
    struct ReportInspection InspectionReport() const;
    // ---- end inspection ----

    // ---- link ----
    // The link's state in words along the bottom, the stale look, recovery
    // after a missed reply or a lost device, and the link log.
    class TLinkMonitor* link_ = nullptr;
    class TLinkStatusLine* stLinkStatus = nullptr;
    QPushButton* btnLinkLog = nullptr;
    class TLinkLogWindow* linkLogWindow_ = nullptr;
    // ---- end link ----

    // ---- report ----
    // Pictures of the views, the measurement report, the spreadsheet export and
    // "Fit all": a strip of buttons under the charts, the charts' context menus and
    // keyboard shortcuts.
    QGroupBox* gbResults = nullptr;
    QPushButton* btnPicture = nullptr;
    QPushButton* btnReport = nullptr;
    QPushButton* btnExportCsv = nullptr;
    QPushButton* btnFitAll = nullptr;
    class QAction* actPicture = nullptr;   // Ctrl+Shift+S
    class QAction* actReport = nullptr;    // Ctrl+P
    class QAction* actExportCsv = nullptr; // Ctrl+Shift+E
    class QAction* actFitAll = nullptr;    // Ctrl+0
    // ---- end report ----

    // ---- controls, state and handlers only the window and its areas use ----
    // window: groups, button groups, setup file and calibration, polling,
    // motion commands
    QGroupBox* gbProject = nullptr;
    QPushButton* btnSave = nullptr; // table-file "Save" of the project group, kept hidden
    QGroupBox* gbProjectName = nullptr;
    QGroupBox* gbGraphView = nullptr;
    platform::TSpeedButtonGroup* graphViewButtons_ = nullptr;
    QGroupBox* gbActualPosition = nullptr;
    QGroupBox* gbJoystickPrecision = nullptr;
    platform::TSpeedButtonGroup* joystickButtons_ = nullptr;
    QGroupBox* gbOperation = nullptr;
    QGroupBox* gbCalibrationParameters = nullptr;
    QGroupBox* gbDataDisplay = nullptr;
    QLabel* Label13 = nullptr;
    platform::TSpeedButtonGroup* dataDisplayButtons_ = nullptr;
    QGroupBox* gbSelectAxis = nullptr;
    platform::TSpeedButtonGroup* selectAxisButtons_ = nullptr;
    // The salted hash of the maintenance password in force (setup file or
    // shipped default); never the password itself.
    QString maintenancePasswordRecord_;
    void FormCreate();
    // The logo's double click: the maintenance column in or out of view.
    void Image1DblClick();
    // The buttons and actions of the files and the results.
    void btnLoadAllClick();
    void btnSaveCoordinatesClick();
    void btnLoadCoordinatesClick();
    void btnReportClick();
    void btnExportCsvClick();
    bool ProjectNamePresent() const;
    QString MakeTimestampName() const;
    void edPasswordChange();
    void ReadSetupFile();
    void ShowCalibrationParameters();
    void DisableParameterSaveButtons();
    void btnApplyCalibrationParametersClick();
    void btnSaveAlphaXClick(QPushButton* sender);
    void editalphaxChange();
    void editalphayChange();
    void editalphazChange();
    void editthetaxChange();
    void editthetayChange();
    void editthetazChange();
    void sbOnLineClick();
    void tCommsDelayTimer();
    void btnZeroClick();
    void sbCoarseClick();
    void sbLockXClick();
    void sbLockYClick();
    void sbLockZClick();
    void sbMeasureClick();
    void btnGoToPositionClick();

    // views
    void CreateViewControls();
    void PrepareCharts();

    // measure
    void CreateMeasureControls();
    void ClearCoordinateTable();
    void ClearDistanceTable();
    void ClearAngleTable();
    void sgDataSelectCell(int row);
    void sgDistanceSelectCell(int row);
    void sgAnglesSelectCell(int row);
    void ConfirmDeleteRow(const QString& prefix, class TStringGrid* grid, int row);

    // desktop: shortcuts, accessible names and the reading kind in words
    // (calibrated or raw), for keyboard and screen-reader use
    void CreateDesktopAccess();
    void ShowReadingKind();
    // F1: version, licence, where the data and the setup live, the README.
    void ShowAbout();

    // files
    void CreateFileControls();
    // "Clear": views, tables and point counter, after "Save current data?"
    // when the tables hold unsaved data.
    void btnClearClick();
    void btnNewClick();
    void btnSaveAllClick();
    void btnSaveClick();
    void btnSaveDistancesClick();
    void btnSaveAnglesClick();
    void SaveCoordinateTable();
    void SaveDistanceTable();
    void SaveAngleTable();
    void btnLoadDistancesClick();
    void btnLoadAnglesClick();

    // calibrate
    void CreateCalibrateControls();
    void btnCalibrateFromReferenceClick();
    // Puts the dialog's values into the parameter fields, as if typed; an
    // empty text leaves its field as it is.
    void UseCalibrationValues(const QStringList& texts);
    // The solve's covariance into the uncertainty budget for the parameters
    // that hold its values ("Use these values", Apply, a parameter's Save).
    void KeepSolvedCovariance(const Calibrate::Solution& solve,
                              const std::array<bool, 6>& fromSolve);
    // The results' expanded uncertainties as the grids' tool tips.
    void CreateUncertaintyTips();

    // features
    void CreateFeatureControls();
    void sbFitClick();
    void btnFeaturesClick();
    // The feature section of the project file, and reading it back.
    QStringList FeatureProjectLines() const;
    void LoadFeatureProjectText(QStringView afterEnd);

    // inspection
    void CreateInspectionControls();
    void btnInspectionClick();
    // The live reading for the Inspection window's part coordinates.
    void ShowPartReadout(const StageReading& reading);
    // The inspection section of the project file, and reading it back.
    QStringList InspectionProjectLines() const;
    void LoadInspectionProjectText(QStringView afterEnd);

    // part programs (TTavlinFormProgram.cpp)
    void CreateProgramControls();
    // A reading for a run: the live position, and the number of the point
    // it recorded, if any.
    void ProgramReading(const StageReading& reading, std::optional<int> recordedPoint);
    void ShowProgramLive();
    void FinishProgramPart(const Program::PartProgram& program, const QString& serial,
                           const QString& reportPath);
    class TProgramPanel* programPanel_ = nullptr;

    // link
    void CreateLinkControls();
    void USBFail();
    void USBLinkLost(const QString& message);
    void RetryLink();
    void ShowStale(bool stale);
    // A measured point the full coordinate table refused (or room again).
    void NoteCoordinatesFull(bool full);
    void btnLinkLogClick();
    // Client height below the other controls: the status strip's top.
    int LayoutHeight() const;
    // The outer width the layout rules were drawn for: the client width on
    // the frame the window's fixed sizes assume (981 wide for a 968 client),
    // whatever frame the window manager draws.
    int DesignOuterWidth() const;
    bool coordinatesFullNoticed_ = false;

    // report
    void CreateReportControls();
    // The "Statistics…" button and the results store (TTavlinFormResults.cpp).
    void CreateResultsControls();
    void btnStatisticsClick();
    // "Finish part" in the Inspection window: the part's results to the store.
    void FinishInspectedPart();
    void btnPictureClick(); // the view in front
    void btnFitAllClick();
    class TFormResults* results_ = nullptr;
    // A batch part's report, written without asking; false after a message.
    bool WritePartReport(const QString& path, const QString& serial);
    // Where the parameters in force came from, for the report: values of a
    // solve put into the fields, then Apply (with the fields parsed or not).
    void NoteSolvedCalibration(const QStringList& texts, const QString& reference,
                               const QString& record);
    void NoteAppliedCalibration(bool parsed);

    void CreateWindowControls();
    void NameControls();
    void CreateMaintenanceControls();
    void CreateSerialComponent();
    void ConnectWindowHandlers();
    void ConnectStageHandlers();
    void ConnectModeButtons();
    bool FormClose(); // true when the window may close

    std::array<QLineEdit*, 6> ParameterEdits() const;
    std::array<QPushButton*, 6> ParameterSaveButtons() const;
    bool ParseParameterFields();
    void SetLogoColour(const QColor& colour);
    void ShowReadouts(const StageReading& reading);
    void BlinkOnLine();
    void AxisButtonClick(int axis);

    // The live readouts use the operating system's decimal separator.
    QChar decimalSeparator_;
    bool created_ = false;

    platform::IPrompts& prompts_;
    platform::ISounds& sounds_;
};
