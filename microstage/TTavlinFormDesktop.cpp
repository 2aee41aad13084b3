// The main window on the operator's desktop: keyboard shortcuts, the names a
// screen reader speaks, and the calibrated/raw state in words.

#include "microstage/TTavlinForm.h"
#include "microstage/measure/TStringGrid.h"
#include "microstage/views/TPlotViews.h"

#include <QKeySequence>
#include <QScrollBar>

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
    if (TPlotViews* views = PlotViews) {
        const QString planes[] = {QStringLiteral("X-Y"), QStringLiteral("X-Z"),
                                  QStringLiteral("Y-Z"), QStringLiteral("3D")};
        QScrollBar* zooms[] = {views->scrlZoomXY(), views->scrlZoomXZ(), views->scrlZoomYZ(),
                               views->scrlZoom3D()};
        for (int c = 0; c < 4; ++c) {
            views->Chart(c + 1)->setAccessibleName(c < 3 ? planes[c] + QStringLiteral(" Plane")
                                                         : QStringLiteral("3D View"));
            zooms[c]->setAccessibleName(QStringLiteral("Zoom ") + planes[c]);
        }
        views->scrlRotate3D()->setAccessibleName(QStringLiteral("Rotate 3D"));
        views->scrlElevate3D()->setAccessibleName(QStringLiteral("Elevate 3D"));
    }

    // The logo's colour tells calibrated from raw readings; so do its words.
    for (QToolButton* button : {sbCalibrated, sbUseRawValues})
        connect(button, &QToolButton::toggled, this, &TTavlinForm::ShowReadingKind);
    ShowReadingKind();
}

void TTavlinForm::ShowReadingKind() {
    const QString kind = sbCalibrated->isChecked() ? QStringLiteral("Readings calibrated")
                                                   : QStringLiteral("Readings raw");
    pnLogo->setAccessibleName(kind);
    Image1->setToolTip(kind + QStringLiteral(". Double-click for the maintenance settings."));
    Image1->setAccessibleDescription(Image1->toolTip());
}
