// The main window: its controls, start-up, closing and maintenance access.

#include "microstage/TTavlinForm.h"

#include "PortManagerRS232/TPortManagerRS232.h"
#include "microstage/desktop/TLogoImage.h"
#include "microstage/desktop/WindowLook.h"
#include "microstage/features/window/TFeatureWindow.h"
#include "microstage/link/TLinkMonitor.h"
#include "microstage/link/TLinkStatusLine.h"
#include "microstage/measure/TMeasurement.h"
#include "microstage/stage/MaintenancePassword.h"
#include "microstage/views/TPlotViews.h"
#include "platform/Prompts.h"
#include "platform/SetupDirectory.h"
#include "platform/Sounds.h"
#include "platform/SpeedButtonGroup.h"
#include "platform/TSpeedButton.h"
#include "platform/Timers.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {

// The client area of the normal layout; the height leaves out the link status strip, which
// CreateWindowControls adds below it.
constexpr int ClientWidth = 968;
constexpr int ClientHeight = 695;
// The window's widths for the logo double-click were outer widths (981 and
// 1225 pixels) on a frame 13 pixels wide. What must be seen is the client
// area, whatever frame the window manager draws: the normal layout, or the
// maintenance column (which ends at 1209) as well.
constexpr int DesignFrameWidth = 981 - ClientWidth;
// Worked through: the frame is 981 - 968 = 13 pixels, so the wide client width is 1225 - 13 =
// 1212, three pixels beyond the maintenance column's right edge.
constexpr int WideClientWidth = 1225 - DesignFrameWidth;

// Cream is the window's background and the unlocked maintenance column's, Silver marks that column
// while it is locked, FontColour is the text colour of the window's palette, and Red paints the
// logo panel and the On Line caption.
const QColor Cream(0xFF, 0xFB, 0xF0);
const QColor Silver(0xC0, 0xC0, 0xC0);
const QColor FontColour(0x00, 0x00, 0xA0);
const QColor Red(0xFF, 0x00, 0x00);

// A palette alone does not paint a child widget's background; with auto-fill on, the widget fills
// its area with the Window colour.
void setBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QGroupBox* makeGroup(QWidget* parent, const QString& caption, const QRect& place) {
    auto* group = new QGroupBox(caption, parent);
    group->setGeometry(place);
    return group;
}

// Buttons take absolute geometry in their parent's coordinates; auto-default is off, so gaining
// focus never makes one a dialog's default button.
QPushButton* makeButton(QWidget* parent, const QString& caption, const QRect& place) {
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(place);
    button->setAutoDefault(false);
    return button;
}

// A speed button: a checkable tool button.
QToolButton* makeSpeedButton(QWidget* parent, const QString& caption, const QRect& place,
                             bool down = false) {
    // The down argument gives the initial checked state; sbMeasure, sbXYView, sbFine and
    // sbCalibrated are the ones built down.
    auto* button = new platform::TSpeedButton(parent);
    button->setText(caption);
    button->setChecked(down);
    button->setGeometry(place);
    return button;
}

// Only the top-left point is given; adjustSize then sizes the label to its caption in the current
// font.
QLabel* makeLabel(QWidget* parent, const QString& caption, const QPoint& place) {
    auto* label = new QLabel(caption, parent);
    label->move(place);
    label->adjustSize();
    return label;
}

// A static text with a sunken border, as the readouts and go-to targets show.
QLabel* makeStaticText(QWidget* parent, const QString& text, const QRect& place) {
    // Right-aligned and vertically centred, so a number ends at the frame's right edge.
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

TTavlinForm::TTavlinForm(platform::IPrompts& prompts, platform::ISounds& sounds, QWidget* parent)
    : QWidget(parent)
    , prompts_(prompts)
    , sounds_(sounds) {
    // The logo lives in the resources of this static library.
    Q_INIT_RESOURCE(microstage);

    // The separator comes as a string; an empty one falls back to a full stop, so
    // decimalSeparator_ always holds a character.
    const QString separator = QLocale::system().decimalPoint();
    decimalSeparator_ = separator.isEmpty() ? QChar(u'.') : separator.front();
    // The record is read once here; edPasswordChange compares every typed text against it.
    maintenancePasswordRecord_ = MaintenancePassword::ReadRecord(platform::setupFilePath());

    // The window's own controls come first: the handlers connected next need tShutdown and
    // edPassword, and the areas below place their widgets in these groups.
    CreateWindowControls();
    CreateMaintenanceControls();
    CreateSerialComponent();
    ConnectWindowHandlers();
    ConnectStageHandlers();

    // Each area adds its own widgets inside the window's groups and connects
    // its handlers to the window's controls. The order is fixed: the views
    // first (the measurements, features, report and link draw on plotViews_),
    // then the measurements (their grids are the ones files, features and
    // desktop access name), then the areas that use both.
    CreateViewControls();
    CreateMeasureControls();
    CreateFileControls();
    CreateCalibrateControls();
    CreateFeatureControls();
    CreateReportControls();
    CreateResultsControls();
    CreateDesktopAccess();

    // FormCreate reads the setup file and prepares the tables and charts, so it runs once the view
    // and measure areas have built theirs; the link, inspection and program areas follow it.
    FormCreate();
    CreateLinkControls();
    CreateInspectionControls();
    CreateProgramControls();
    // Naming comes after every area has built its controls.
    NameControls();
    // From here on resizeEvent lays out the window; a resize during construction does nothing
    // beyond the base handling.
    created_ = true;
}

void TTavlinForm::NameControls() {
    // Each control is found by its member's name (tests, style sheets and
    // accessibility tools look them up this way).
    const std::pair<QObject*, const char*> controls[] = {
        {gbProject, "gbProject"},
        {btnNew, "btnNew"},
        {btnLoadAll, "btnLoadAll"},
        {btnSaveAll, "btnSaveAll"},
        {btnSave, "btnSave"},
        {gbProjectName, "gbProjectName"},
        {edProjectName, "edProjectName"},
        {gbMode, "gbMode"},
        {sbOnLine, "sbOnLine"},
        {sbMeasure, "sbMeasure"},
        {btnGoToPosition, "btnGoToPosition"},
        {gbGraphView, "gbGraphView"},
        {sbXYView, "sbXYView"},
        {sbXZView, "sbXZView"},
        {sbYZView, "sbYZView"},
        {sb3DView, "sb3DView"},
        {btnClear, "btnClear"},
        {btnZero, "btnZero"},
        {gbActualPosition, "gbActualPosition"},
        {stReadX, "stReadX"},
        {stReadY, "stReadY"},
        {stReadZ, "stReadZ"},
        {gbSetPosition, "gbSetPosition"},
        {stGoToX, "stGoToX"},
        {stGoToY, "stGoToY"},
        {stGoToZ, "stGoToZ"},
        {gbJoystickPrecision, "gbJoystickPrecision"},
        {sbCoarse, "sbCoarse"},
        {sbFine, "sbFine"},
        {pnLogo, "pnLogo"},
        {Image1, "Image1"},
        {gbOperation, "gbOperation"},
        {sbDistance, "sbDistance"},
        {sbAngle, "sbAngle"},
        {sbDelete, "sbDelete"},
        {gbMeasuredData, "gbMeasuredData"},
        {gbInferredDistances, "gbInferredDistances"},
        {gbinferredAngles, "gbinferredAngles"},
        {gbSaveToFile, "gbSaveToFile"},
        {btnSaveCoordinates, "btnSaveCoordinates"},
        {btnSaveDistances, "btnSaveDistances"},
        {btnSaveAngles, "btnSaveAngles"},
        {Button1, "Button1"},
        {gbLoad, "gbLoad"},
        {btnLoadCoordinates, "btnLoadCoordinates"},
        {btnLoadDistances, "btnLoadDistances"},
        {btnLoadAngles, "btnLoadAngles"},
        {Button3, "Button3"},
        {gbCalibration, "gbCalibration"},
        {gbCalibrationParameters, "gbCalibrationParameters"},
        {editalphax, "editalphax"},
        {editalphay, "editalphay"},
        {editalphaz, "editalphaz"},
        {editthetax, "editthetax"},
        {editthetay, "editthetay"},
        {editthetaz, "editthetaz"},
        {btnApplyCalibrationParameters, "btnApplyCalibrationParameters"},
        {btnSaveAlphaX, "btnSaveAlphaX"},
        {btnSaveAlphaY, "btnSaveAlphaY"},
        {btnSaveAlphaZ, "btnSaveAlphaZ"},
        {btnSaveThetaX, "btnSaveThetaX"},
        {btnSaveThetaY, "btnSaveThetaY"},
        {btnSaveThetaZ, "btnSaveThetaZ"},
        {gbDataDisplay, "gbDataDisplay"},
        {sbCalibrated, "sbCalibrated"},
        {sbUseRawValues, "sbUseRawValues"},
        {gbSelectAxis, "gbSelectAxis"},
        {sbLockX, "sbLockX"},
        {sbLockY, "sbLockY"},
        {sbLockZ, "sbLockZ"},
        {sbOffLineCalibrationTest, "sbOffLineCalibrationTest"},
        {edPassword, "edPassword"},
        {tCommsDelay, "tCommsDelay"},
        {tShutdown, "tShutdown"},
        {btnCalibrateFromReference, "btnCalibrateFromReference"},
        {btnLinkLog, "btnLinkLog"},
        {btnPicture, "btnPicture"},
        {btnReport, "btnReport"},
        {btnExportCsv, "btnExportCsv"},
        {btnFitAll, "btnFitAll"},
        {actPicture, "actPicture"},
        {actReport, "actReport"},
        {actExportCsv, "actExportCsv"},
        {actFitAll, "actFitAll"},
        {Label14, "Label14"},
        {Label15, "Label15"},
        {operationButtons_, "OperationButtons"},
        {USB, "USB"},
        {plotViews_, "PlotViews"},
        {measure_, "Measure"},
        {link_, "Link"},
        {featureWindow_, "FeatureWindow"}};
    // A null entry, a control not built, is skipped, and a name already set is kept, so an area's
    // own choice of name wins.
    for (const auto& [control, name] : controls)
        if (control && control->objectName().isEmpty())
            control->setObjectName(QLatin1String(name));
}

// The controls are children of the window and are deleted with it through Qt's parent ownership.
TTavlinForm::~TTavlinForm() = default;

void TTavlinForm::CreateWindowControls() {
    setWindowTitle(QStringLiteral("TavlinSoft Revision 1.00"));
    // A single border: the operator cannot drag the size; the logo
    // double-click changes the width. The link's status strip lies below the
    // layout, which keeps every control where it was.
    setFixedSize(ClientWidth, ClientHeight + TLinkStatusLine::Height);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Centres the window on the primary screen's free area, using the size fixed just above; with
    // no primary screen the window keeps its position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    QFont font;
    // Tahoma where installed, otherwise the closest sans-serif faces.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Verdana"),
                      QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    // A size in pixels rather than points, to match the geometry, which is given in pixels
    // throughout.
    font.setPixelSize(11);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Cream);
    // The three text roles share FontColour; child controls inherit this palette from the window.
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        WindowLook::SetTextColour(palette, role, FontColour);
    setPalette(palette);
    setAutoFillBackground(true);

    gbProject = makeGroup(this, QStringLiteral("Project"), {11, 2, 249, 51});
    btnNew = makeButton(gbProject, QStringLiteral("New"), {8, 18, 75, 25});
    btnLoadAll = makeButton(gbProject, QStringLiteral("Load"), {87, 18, 75, 25});
    btnSaveAll = makeButton(gbProject, QStringLiteral("Save"), {166, 18, 75, 25});
    // The project group shows New, Load and the project Save; its table-file
    // Save stays in place but out of sight.
    btnSave = makeButton(gbProject, QStringLiteral("Save"), {166, 18, 75, 25});
    btnSave->hide();

    gbProjectName = makeGroup(this, QStringLiteral("Project Name"), {269, 2, 343, 51});
    edProjectName = new QLineEdit(gbProjectName);
    edProjectName->setGeometry(8, 20, 327, 21);
    QPalette namePalette = edProjectName->palette();
    namePalette.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0x80));
    edProjectName->setPalette(namePalette);
    // The field shows the project's name and hands the operator's typing to it.
    connect(edProjectName, &QLineEdit::textChanged, &project_, &TProject::SetName);
    // The text check ends the round trip: setText would emit textChanged again and call SetName
    // with the same name, and it would also move the field's cursor while the operator types.
    connect(&project_, &TProject::NameChanged, edProjectName, [this](const QString& name) {
        if (edProjectName->text() != name)
            edProjectName->setText(name);
    });

    gbMode = makeGroup(this, QStringLiteral("Mode"), {618, 2, 343, 51});
    sbOnLine = makeSpeedButton(gbMode, QStringLiteral("On Line"), {8, 18, 100, 25});
    WindowLook::SetTextColour(sbOnLine, QPalette::ButtonText, Red);
    // Measure Point starts down, On Line up.
    sbMeasure = makeSpeedButton(gbMode, QStringLiteral("Measure Point"), {112, 18, 110, 25}, true);
    // Go To Position is built but starts disabled and hidden.
    btnGoToPosition = makeButton(gbMode, QStringLiteral("Go To Position"), {228, 18, 107, 25});
    btnGoToPosition->setEnabled(false);
    btnGoToPosition->hide();

    gbGraphView = makeGroup(this, QStringLiteral("Graph View"), {3, 55, 257, 51});
    sbXYView = makeSpeedButton(gbGraphView, QStringLiteral("X-Y"), {6, 18, 36, 25}, true);
    sbXZView = makeSpeedButton(gbGraphView, QStringLiteral("X-Z"), {44, 18, 36, 25});
    sbYZView = makeSpeedButton(gbGraphView, QStringLiteral("Y-Z"), {82, 18, 36, 25});
    sb3DView = makeSpeedButton(gbGraphView, QStringLiteral("3D"), {120, 18, 36, 25});
    btnClear = makeButton(gbGraphView, QStringLiteral("Clear"), {160, 18, 44, 25});
    btnZero = makeButton(gbGraphView, QStringLiteral("Zero"), {207, 18, 44, 25});
    // The four view buttons form one group; Clear and Zero are push buttons outside it.
    graphViewButtons_ = new platform::TSpeedButtonGroup(this);
    for (QToolButton* button : {sbXYView, sbXZView, sbYZView, sb3DView})
        graphViewButtons_->addButton(button);

    // The readouts and the (hidden) go-to targets share one place.
    const auto makeXyzTexts = [](QGroupBox* group, QLabel*& x, QLabel*& y, QLabel*& z) {
        QLabel** texts[] = {&x, &y, &z};
        const QString names[] = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")};
        for (int i = 0; i < 3; ++i) {
            makeLabel(group, names[i], {10 + 112 * i, 23});
            *texts[i] = makeStaticText(group, QStringLiteral("0.000"), {24 + 112 * i, 19, 84, 21});
        }
    };
    gbActualPosition = makeGroup(this, QStringLiteral("Actual Position (mm)"), {268, 55, 344, 51});
    makeXyzTexts(gbActualPosition, stReadX, stReadY, stReadZ);
    // The go-to group takes the same rectangle as the actual-position group and starts hidden, so
    // showing it covers the readouts.
    gbSetPosition = makeGroup(this, QStringLiteral("Go-to Position (mm)"), {268, 55, 344, 51});
    makeXyzTexts(gbSetPosition, stGoToX, stGoToY, stGoToZ);
    gbSetPosition->hide();

    gbJoystickPrecision = makeGroup(this, QStringLiteral("Joystick "), {618, 55, 114, 114});
    sbCoarse = makeSpeedButton(gbJoystickPrecision, QStringLiteral("Coarse"), {12, 24, 90, 36});
    // Fine starts down; the two buttons form the joystick group.
    sbFine = makeSpeedButton(gbJoystickPrecision, QStringLiteral("Fine"), {12, 66, 90, 36}, true);
    joystickButtons_ = new platform::TSpeedButtonGroup(this);
    joystickButtons_->addButton(sbCoarse);
    joystickButtons_->addButton(sbFine);

    pnLogo = new QFrame(this);
    pnLogo->setGeometry(733, 58, 116, 110);
    pnLogo->setFrameStyle(QFrame::Panel | QFrame::Raised);
    setBackground(pnLogo, Red);
    // The picture comes from this library's resources, registered by Q_INIT_RESOURCE before this
    // runs; the event filter sends its double clicks to eventFilter.
    Image1 = new TLogoImage(TLogoImage::ResourcePath(), pnLogo);
    Image1->setGeometry(4, 4, 108, 102);
    Image1->installEventFilter(this);

    gbOperation = makeGroup(this, QStringLiteral("Operation"), {855, 55, 106, 114});
    sbDistance = makeSpeedButton(gbOperation, QStringLiteral("Distance"), {8, 20, 90, 27});
    sbAngle = makeSpeedButton(gbOperation, QStringLiteral("Angle"), {8, 50, 90, 27});
    sbDelete = makeSpeedButton(gbOperation, QStringLiteral("Delete Point"), {8, 80, 90, 27});
    operationButtons_ = new platform::TSpeedButtonGroup(this);
    for (QToolButton* button : {sbDistance, sbAngle, sbDelete})
        operationButtons_->addButton(button);

    gbMeasuredData =
        makeGroup(this, QStringLiteral("Measured Coordinates (mm)"), {616, 176, 345, 489});
    // The distance and angle groups overlap the lower part of the measured-coordinates group,
    // which ends at 665, and both start hidden.
    gbInferredDistances =
        makeGroup(this, QStringLiteral("Inferred Distances (mm)"), {616, 459, 345, 211});
    gbInferredDistances->hide();
    gbinferredAngles =
        makeGroup(this, QStringLiteral("Inferred Angles (degrees)"), {615, 459, 345, 211});
    gbinferredAngles->hide();

    // Four buttons side by side, spanning 6 to 82, 84 to 150, 152 to 202 and 204 to 244, inside
    // groups 250 and 254 wide.
    const auto makeTableFileButtons = [](QGroupBox* group, QPushButton*& coordinates,
                                         QPushButton*& distances, QPushButton*& angles,
                                         QPushButton*& all) {
        coordinates = makeButton(group, QStringLiteral("Coordinates"), {6, 18, 76, 25});
        distances = makeButton(group, QStringLiteral("Distances"), {84, 18, 66, 25});
        angles = makeButton(group, QStringLiteral("Angles"), {152, 18, 50, 25});
        all = makeButton(group, QStringLiteral("Save"), {204, 18, 40, 25});
    };
    gbSaveToFile = makeGroup(this, QStringLiteral("Save to File"), {194, 298, 250, 51});
    makeTableFileButtons(gbSaveToFile, btnSaveCoordinates, btnSaveDistances, btnSaveAngles,
                         Button1);
    gbLoad = makeGroup(this, QStringLiteral("Load from file"), {191, 354, 254, 51});
    makeTableFileButtons(gbLoad, btnLoadCoordinates, btnLoadDistances, btnLoadAngles, Button3);

    // Only the 150-millisecond poll interval is set here; the timer is not started.
    tCommsDelay = new QTimer(this);
    tCommsDelay->setInterval(150);
    // A coarse timer may fire several milliseconds late on every cycle, which
    // adds up in the poll cadence.
    tCommsDelay->setTimerType(Qt::PreciseTimer);
    // Only configured here; FormClose enables it, and its timeout calls close.
    tShutdown = new QTimer(this);
    tShutdown->setInterval(5000);
}

void TTavlinForm::CreateMaintenanceControls() {
    // Beyond the 968-pixel client width: seen only once the logo
    // double-click widens the window.
    gbCalibration = makeGroup(this, QStringLiteral("Maintenance Settings"), {976, 2, 233, 599});
    // Disabled, and so with every control inside it, until edPasswordChange finds a matching
    // password.
    gbCalibration->setEnabled(false);
    setBackground(gbCalibration, Silver);

    gbCalibrationParameters =
        makeGroup(gbCalibration, QStringLiteral("Calibration Parameters"), {8, 18, 217, 236});
    const QString captions[] = {QStringLiteral("alpha x"), QStringLiteral("alpha y"),
                                QStringLiteral("alpha z"), QStringLiteral("theta x"),
                                QStringLiteral("theta y"), QStringLiteral("theta z")};
    QLineEdit** edits[] = {&editalphax, &editalphay, &editalphaz,
                           &editthetax, &editthetay, &editthetaz};
    QPushButton** saves[] = {&btnSaveAlphaX, &btnSaveAlphaY, &btnSaveAlphaZ,
                             &btnSaveThetaX, &btnSaveThetaY, &btnSaveThetaZ};
    // Row i starts at 22 + 30 i, from 22 for alpha x to 172 for theta z, leaving room for Apply at
    // 202; each row's Save starts disabled and carries the row's number, 1 to 6, in its Tag
    // property.
    for (int i = 0; i < 6; ++i) {
        const int top = 22 + 30 * i;
        makeLabel(gbCalibrationParameters, captions[i], {10, top + 4});
        *edits[i] = new QLineEdit(gbCalibrationParameters);
        (*edits[i])->setGeometry(62, top, 88, 21);
        *saves[i] = makeButton(gbCalibrationParameters, QStringLiteral("Save"), {156, top, 50, 22});
        (*saves[i])->setEnabled(false);
        (*saves[i])->setProperty("Tag", i + 1);
    }
    btnApplyCalibrationParameters =
        makeButton(gbCalibrationParameters, QStringLiteral("Apply"), {62, 202, 88, 25});

    gbDataDisplay =
        makeGroup(gbCalibration, QStringLiteral("Measured Coordinates are..."), {8, 262, 217, 146});
    sbCalibrated =
        makeSpeedButton(gbDataDisplay, QStringLiteral("Calibrated"), {10, 22, 95, 27}, true);
    sbUseRawValues = makeSpeedButton(gbDataDisplay, QStringLiteral("Raw"), {112, 22, 95, 27});
    // Calibrated starts down; Calibrated and Raw form one group.
    dataDisplayButtons_ = new platform::TSpeedButtonGroup(this);
    dataDisplayButtons_->addButton(sbCalibrated);
    dataDisplayButtons_->addButton(sbUseRawValues);
    Label13 = new QLabel(QStringLiteral("Warning: use raw data to determine calibration "
                                        "parameters: use calibrated data for normal use."),
                         gbDataDisplay);
    Label13->setGeometry(10, 56, 197, 80);
    Label13->setWordWrap(true);
    Label13->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    gbSelectAxis = makeGroup(gbCalibration, QStringLiteral("Select Axis"), {8, 416, 217, 60});
    sbLockX = makeSpeedButton(gbSelectAxis, QStringLiteral("X only"), {10, 22, 62, 27});
    sbLockY = makeSpeedButton(gbSelectAxis, QStringLiteral("Y only"), {77, 22, 62, 27});
    sbLockZ = makeSpeedButton(gbSelectAxis, QStringLiteral("Z only"), {144, 22, 62, 27});
    selectAxisButtons_ = new platform::TSpeedButtonGroup(this);
    // The three axis buttons form one group, and none starts down.
    for (QToolButton* button : {sbLockX, sbLockY, sbLockZ})
        selectAxisButtons_->addButton(button);

    sbOffLineCalibrationTest = makeSpeedButton(
        gbCalibration, QStringLiteral("Off Line Calibration Test"), {18, 490, 197, 30});

    // The field's parent is the window, not gbCalibration, so it stays enabled while the column is
    // locked; inside the disabled group it could not take the password that unlocks it.
    edPassword = new QLineEdit(this);
    edPassword->setGeometry(1032, 627, 121, 21);
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    Label14 = makeLabel(this, QStringLiteral("Enter password to access maintenance settings"),
                        {986, 609});
    Label15 = makeLabel(this, QStringLiteral("Enter invalid password to make secure"), {1002, 650});
    // A font wider than the one the layout was drawn for must not run the texts past the wide
    // window's edge: such a text moves left by what it overhangs.
    for (QLabel* label : {Label14, Label15}) {
        // The limit is 1212 - 4 = 1208: a label whose right edge lies at 1220 overhangs by 12 and
        // moves 12 pixels left, while one that ends at or before 1208 stays.
        const int overhang = label->geometry().right() - (WideClientWidth - 4);
        if (overhang > 0)
            label->move(label->x() - overhang, label->y());
    }
}

void TTavlinForm::CreateSerialComponent() {
    // The component's panel sits below the client area, where it is never
    // seen; only its engine matters here. The stage's line settings:
    USB = new TPortManagerRS232(this);
    // A top of 2000 lies far below the window's height, outside its visible area.
    USB->setGeometry(742, 2000, 220, 180);
    USB->SetPortNumber(5); // replaced at start-up from the setup file
    USB->SetBaudRate(19200);
    USB->SetParity(pNone);
    USB->SetDataBits(8);
    USB->SetStopBits(1);
    USB->SetTTimeout(1000);
    USB->SetRTimeout(1000);
    USB->SetMaxTransmitAttempts(1);
    USB->SetMaxReceiveAttempts(1);
    USB->SetUseDSR(false);
    USB->SetTransmitEndSequence(QStringLiteral("\r"));
    USB->SetReceiveEndSequence(QStringLiteral("\r"));
    USB->SetNumberOfReceiveEndSequences(1);
}

void TTavlinForm::ConnectWindowHandlers() {
    // The shutdown timer's timeout closes the window; each change of the password text checks it
    // again.
    connect(tShutdown, &QTimer::timeout, this, &TTavlinForm::tShutdownTimer);
    connect(edPassword, &QLineEdit::textChanged, this, &TTavlinForm::edPasswordChange);
}

void TTavlinForm::FormCreate() {
    // The working directory at start-up; the data folder is made beneath it.
    StartDirectory = QDir::currentPath();
    ReadSetupFile();
    ShowCalibrationParameters();
    DisableParameterSaveButtons();

    const QString dataFolder = StartDirectory + QStringLiteral("/Data");
    // An existing folder is used as it is; otherwise one is made. On failure the port number,
    // tables, charts and picks are left unprepared, and dataFolder_ and dialogFilter_ stay empty.
    if (!QDir(dataFolder).exists() && !QDir().mkdir(dataFolder)) {
        // The window still opens, with the rest of the preparation left out.
        Prompts().showError(QStringLiteral("Cannot create ") +
                            QDir::toNativeSeparators(dataFolder));
        return;
    }

    // SetupPortNumber keeps its initial 99 unless ReadSetupFile changed it; it is narrowed to
    // quint16.
    USB->SetPortNumber(static_cast<quint16>(SetupPortNumber));
    // The end sequences are set again to the same carriage return as in CreateSerialComponent.
    USB->SetTransmitEndSequence(QStringLiteral("\r"));
    USB->SetReceiveEndSequence(QStringLiteral("\r"));
    PrepareTables();
    PrepareCharts();
    dataFolder_ = dataFolder;
    // The description and the pattern are separated by a vertical bar.
    dialogFilter_ = QStringLiteral("Tavlin Project Files (*.prj)|*.PRJ");
    ResetPicks();
}

bool TTavlinForm::FormClose() {
    // Once ShuttingDown is set, a later close, such as the shutdown timer's, passes without any
    // question.
    if (ShuttingDown)
        return true;
    // Asked only when points are recorded; answering no to saving moves on to "Are you sure?".
    if (HasRecordedPoints() && Prompts().askYesNo(platform::DialogKind::Information,
                                                  QStringLiteral("Save current data?"))) {
        if (SaveProject())
            Prompts().showMessage(QStringLiteral("Data has been saved to disk"));
        // Saved or not, the window stays open; closing again asks again.
        return false;
    }
    // Answering no keeps the window open and leaves every state unchanged.
    if (!Prompts().askYesNo(platform::DialogKind::Information, QStringLiteral("Are you sure?")))
        return false;
    // From here the close is accepted; ShuttingDown makes the timer's close after its 5000
    // milliseconds pass straight through.
    ShuttingDown = true;
    // Only the button's state: the port stays as it is.
    sbOnLine->setChecked(false);
    platform::enableTimer(*tShutdown);
    // Polling stops at once.
    tCommsDelay->stop();
    return true;
}

void TTavlinForm::closeEvent(QCloseEvent* event) {
    // Accepting lets Qt close the window; ignoring keeps it open.
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

void TTavlinForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layout rule needs the charts, which exist once construction ends.
    if (created_) {
        FormResize();
        // The strip spans the full width just below the layout's height, so it follows the width
        // changes of the logo double click.
        stLinkStatus->setGeometry(0, LayoutHeight(), width(), TLinkStatusLine::Height);
    }
}

bool TTavlinForm::eventFilter(QObject* watched, QEvent* event) {
    // Only a double click on the logo is caught, and it is consumed; every other event and object
    // goes to the base filter.
    if (watched == Image1 && event->type() == QEvent::MouseButtonDblClick) {
        Image1DblClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TTavlinForm::tShutdownTimer() {
    close();
}

int TTavlinForm::DesignOuterWidth() const {
    // Example: 968 + 13 = 981 in the normal layout, 1212 + 13 = 1225 in the wide one.
    return width() + DesignFrameWidth;
}

void TTavlinForm::Image1DblClick() {
    // Any width below 1212 widens to show the maintenance column; otherwise the window narrows to
    // 968.
    if (width() < WideClientWidth) {
        setFixedWidth(WideClientWidth);
    } else {
        setFixedWidth(ClientWidth);
        // Back to normal work: readings calibrated again.
        sbCalibrated->setChecked(true);
    }
}

void TTavlinForm::edPasswordChange() {
    // Every edit checks the whole text again, so any text that does not match locks the column
    // again.
    const bool unlocked =
        MaintenancePassword::Matches(edPassword->text(), maintenancePasswordRecord_);
    gbCalibration->setEnabled(unlocked);
    // Cream marks the column as unlocked, Silver as locked.
    setBackground(gbCalibration, unlocked ? Cream : Silver);
}
