// The main window on the operator's desktop: keyboard shortcuts, the names a
// screen reader speaks, and the calibrated/raw state in words.

#include "microstage/TTavlinForm.h"
#include "microstage/desktop/AboutBox.h"
#include "microstage/desktop/ProgramIdentity.h"
#include "microstage/desktop/TabChain.h"
#include "microstage/measure/TStringGrid.h"
#include "microstage/views/TPlotViews.h"
#include "platform/SetupDirectory.h"

#include <QKeySequence>
#include <QScrollBar>
#include <QShortcut>

namespace {

// Buttons keep the system's captions exactly; the shortcut is told in the
// tool tip and, through the button, to assistive technology.
void SetShortcut(QAbstractButton* button, const QKeySequence& keys) {
    button->setShortcut(keys);
    button->setToolTip(button->text() + QStringLiteral(" (") +
                       keys.toString(QKeySequence::NativeText) + u')');
}

} // namespace

void TTavlinForm::CreateDesktopAccess() {
    // Alt and the caption's first letter, as a mnemonic would be; the views by
    // number, as desktop programs switch views and tabs.
    SetShortcut(sbOnLine, QKeySequence(Qt::ALT | Qt::Key_O));
    SetShortcut(sbMeasure, QKeySequence(Qt::ALT | Qt::Key_M));
    SetShortcut(sbDistance, QKeySequence(Qt::ALT | Qt::Key_D));
    SetShortcut(sbAngle, QKeySequence(Qt::ALT | Qt::Key_A));
    SetShortcut(sbXYView, QKeySequence(Qt::CTRL | Qt::Key_1));
    SetShortcut(sbXZView, QKeySequence(Qt::CTRL | Qt::Key_2));
    SetShortcut(sbYZView, QKeySequence(Qt::CTRL | Qt::Key_3));
    SetShortcut(sb3DView, QKeySequence(Qt::CTRL | Qt::Key_4));
    // The project group as desktop programs' files are kept; the buttons ask
    // their questions as when clicked, Ctrl+Q as when the window is closed.
    SetShortcut(btnNew, QKeySequence(Qt::CTRL | Qt::Key_N));
    SetShortcut(btnLoadAll, QKeySequence(Qt::CTRL | Qt::Key_O));
    SetShortcut(btnSaveAll, QKeySequence(Qt::CTRL | Qt::Key_S));
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this, this, &QWidget::close);
    quit->setObjectName(QStringLiteral("shQuit"));
    auto* about = new QShortcut(QKeySequence(Qt::Key_F1), this, this, &TTavlinForm::ShowAbout);
    about->setObjectName(QStringLiteral("shAbout"));

    // Tab leaves a table for the next control; the arrow keys move inside.
    for (TStringGrid* grid : {sgData, sgDistance, sgAngles})
        grid->setTabKeyNavigation(false);

    // Names by which tests and tools find the controls.
    const std::pair<QWidget*, const char*> named[] = {{btnNew, "btnNew"},
                                                      {btnLoadAll, "btnLoadAll"},
                                                      {btnSaveAll, "btnSaveAll"},
                                                      {edProjectName, "edProjectName"},
                                                      {pnLogo, "pnLogo"},
                                                      {sbCalibrated, "sbCalibrated"},
                                                      {sbUseRawValues, "sbUseRawValues"},
                                                      {edPassword, "edPassword"},
                                                      {gbCalibration, "gbCalibration"},
                                                      {sbOnLine, "sbOnLine"}};
    for (const auto& [widget, name] : named)
        widget->setObjectName(QLatin1String(name));

    // Controls without a caption of their own are named after what they hold.
    edProjectName->setAccessibleName(gbProjectName->title());
    edPassword->setAccessibleName(QStringLiteral("Maintenance password"));
    const QString parameterNames[] = {QStringLiteral("alpha x"), QStringLiteral("alpha y"),
                                      QStringLiteral("alpha z"), QStringLiteral("theta x"),
                                      QStringLiteral("theta y"), QStringLiteral("theta z")};
    const auto edits = ParameterEdits();
    const auto saves = ParameterSaveButtons();
    for (std::size_t i = 0; i < edits.size(); ++i) {
        edits[i]->setAccessibleName(parameterNames[i]);
        saves[i]->setAccessibleName(QStringLiteral("Save ") + parameterNames[i]);
    }
    QLabel* readouts[] = {stReadX, stReadY, stReadZ, stGoToX, stGoToY, stGoToZ};
    const QString axes[] = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")};
    for (int i = 0; i < 6; ++i) {
        const QGroupBox* group = i < 3 ? gbActualPosition : gbSetPosition;
        readouts[i]->setAccessibleDescription(group->title() + u' ' + axes[i % 3]);
    }
    sgData->setAccessibleName(gbMeasuredData->title());
    sgDistance->setAccessibleName(gbInferredDistances->title());
    sgAngles->setAccessibleName(gbinferredAngles->title());
    TPlotViews& views = *plotViews_;
    const QString planes[] = {QStringLiteral("X-Y"), QStringLiteral("X-Z"), QStringLiteral("Y-Z"),
                              QStringLiteral("3D")};
    QScrollBar* zooms[] = {views.scrlZoomXY(), views.scrlZoomXZ(), views.scrlZoomYZ(),
                           views.scrlZoom3D()};
    for (int c = 0; c < 4; ++c) {
        views.Chart(c + 1)->setAccessibleName(c < 3 ? planes[c] + QStringLiteral(" Plane")
                                                    : QStringLiteral("3D View"));
        zooms[c]->setAccessibleName(QStringLiteral("Zoom ") + planes[c]);
    }
    views.scrlRotate3D()->setAccessibleName(QStringLiteral("Rotate 3D"));
    views.scrlElevate3D()->setAccessibleName(QStringLiteral("Elevate 3D"));

    // The maintenance column's groups under their own titles.
    for (QGroupBox* group : gbCalibration->findChildren<QGroupBox*>())
        group->setAccessibleName(group->title());
    gbCalibration->setAccessibleName(gbCalibration->title());

    // The logo's colour tells calibrated from raw readings once the stage has
    // replied (red until then); so do its words, set after each reply has
    // coloured it.
    connect(USB, &TPortManagerRS232::OnSuccess, this, [this] {
        pnLogo->setProperty("replied", true);
        ShowReadingKind();
    });
    ShowReadingKind();
}

void TTavlinForm::ShowReadingKind() {
    QString kind = QStringLiteral("Not polling yet: no reading from the stage");
    if (pnLogo->property("replied").toBool())
        kind = pnLogo->palette().color(QPalette::Window) == QColor(Qt::red)
                   ? QStringLiteral("Readings raw")
                   : QStringLiteral("Readings calibrated");
    pnLogo->setAccessibleName(kind);
    Image1->setToolTip(kind + QStringLiteral(". Double-click for the maintenance settings."));
    Image1->setAccessibleDescription(Image1->toolTip());
}

void TTavlinForm::ShowAbout() {
    desktop::ShowAboutBox(
        this, {TavlinVersion(), dataFolder_, platform::setupFilePath(), desktop::ReadmeLocation()});
}

bool TTavlinForm::focusNextPrevChild(bool next) {
    return desktop::MoveFocusAlongChain(this, next);
}
