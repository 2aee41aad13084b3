// Pictures of the views, the measurement report, the spreadsheet export and
// "Fit all". The work is done by TResultExport and the views; these handlers
// only delegate.

#include "microstage/TTavlinForm.h"

#include "microstage/measure/TStringGrid.h"
#include "microstage/report/IResultHost.h"
#include "microstage/report/TResultExport.h"
#include "microstage/views/TPlotViews.h"
#include "platform/Prompts.h"

#include "platform/ComPorts.h"
#include "platform/SetupDirectory.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>

// The window as the exports see it, and the exports themselves. Owned by the
// window. Also keeps the button strip under the charts wherever the layout
// puts them.
class TFormResults : public QObject, public IResultHost {
public:
    // The window is the QObject parent, so this object is deleted with it. form_ is declared
    // before export_, so the export is built with this host already bound to the window.
    explicit TFormResults(TTavlinForm* form)
        : QObject(form)
        , form_(*form)
        , export_(*this, form->Prompts()) {}

    TResultExport& Export() { return export_; }

    // Dereferences plotViews_, so the views must exist before any host call that reaches a chart
    // or picture.
    TPlotViews& Views() const { return *form_.plotViews_; }

    // std::as_const selects the const overload of Project(), so the table is read through a const
    // project.
    const TTextTable& Table(TableKind kind) const override {
        return std::as_const(form_).Project().Table(kind);
    }
    QString ProjectName() const override { return form_.Project().Name(); }
    bool Calibrated() const override { return form_.Session().Mode().calibrated; }
    CalibrationParameters Parameters() const override { return form_.Project().Calibration(); }
    QString Folder() const override { return form_.dataFolder_; }
    std::optional<Uncertainty::TResultContext> ResultUncertainty() const override {
        return form_.ResultUncertainty();
    }
    // Maps view numbers 1 to 4 onto the titles, e.g. 2 gives titles[1], "X-Z". Any other number
    // gives an empty string instead of reading past the array.
    QString ViewTitle(int view) const override {
        static const char* const titles[] = {"X-Y", "X-Z", "Y-Z", "3D"};
        return view >= 1 && view <= 4 ? QLatin1String(titles[view - 1]) : QString();
    }
    // A view without a chart gives an invalid QSize.
    QSize ViewSize(int view) const override {
        const QWidget* chart = Views().Chart(view);
        return chart ? chart->size() : QSize();
    }
    QImage ViewPicture(int view, double scale) const override {
        return Views().Picture(view, scale);
    }
    bool SaveViewPicture(int view, const QString& path, PictureFormat format, double scale,
                         QString& error) override {
        return Views().SavePicture(view, path, format, scale, error);
    }
    QByteArray ViewDrawing(int view, const QList<PointLabel>& labels) const override {
        return Views().Drawing(view, labels);
    }
    ReportInspection Inspection() const override { return form_.InspectionReport(); }
    QList<ReportTable> MoreTables() const override { return {form_.FeatureReportTable()}; }
    // Port and device come from SetupPortNumber. The calibration line depends on whether
    // NoteApplied has recorded a source since start.
    ReportHeader ReportFacts() const override {
        ReportHeader header;
        header.port = platform::comPortName(form_.SetupPortNumber);
        header.device = platform::comPortDevice(form_.SetupPortNumber);
        // The controller answers positions only; it has no identity to report.
        header.software =
            QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion();
        // An empty source means no Apply has been noted, so the setup file still describes the
        // parameters in force.
        if (calibration_.source.isEmpty()) {
            // Still the parameters read at start.
            const QFileInfo setup(platform::setupFilePath());
            header.calibration = setup.exists()
                                     ? QStringLiteral("Setup file %1")
                                           .arg(QDir::toNativeSeparators(setup.filePath()))
                                     : QStringLiteral("Defaults (no setup file)");
            // Without a setup file, calibrationDate stays invalid, and CalibrationSourceText then
            // prints no time.
            if (setup.exists())
                header.calibrationDate = setup.lastModified();
        } else {
            header.calibration = calibration_.source;
            header.calibrationDate = calibration_.date;
        }
        return header;
    }

    // ---- where the calibration in force came from ----
    void NoteSolved(const QStringList& texts, const QString& reference, const QString& record) {
        QString source =
            QStringLiteral("Solve from reference %1").arg(QFileInfo(reference).fileName());
        if (!record.isEmpty())
            source += QStringLiteral(", record %1").arg(QFileInfo(record).fileName());
        solved_ = {source, QDateTime::currentDateTime(), texts};
    }
    // fields are compared with solved_.texts by index, so both must be in ParameterEdits order.
    void NoteApplied(bool parsed, const QStringList& fields) {
        const QDateTime now = QDateTime::currentDateTime();
        if (!parsed) {
            calibration_ = {
                QStringLiteral("Factors 1 and square axes (the fields held bad data)"), now, {}};
            return;
        }
        // The solve's values count as long as every field it filled still holds them.
        bool fromSolve = !solved_.source.isEmpty();
        // Empty solve texts are skipped, so a field the solve did not fill may hold anything. E.g.
        // texts {"1.0002", "", "0.99"}: field 1 is free, but field 2 must still read "0.99".
        // fields.value(i) gives an empty string past the end, which fails against a non-empty
        // text.
        for (qsizetype i = 0; fromSolve && i < solved_.texts.size(); ++i)
            fromSolve = solved_.texts[i].isEmpty() || solved_.texts[i] == fields.value(i);
        // Copying solved_ keeps the time of the solve, not of this Apply; solved_ itself stays for
        // later Applies.
        calibration_ = fromSolve ? solved_ : Source{QStringLiteral("Typed values"), now, {}};
    }

    // The strip follows the bottom edge of the charts.
    void FollowCharts(QWidget* chart) { chart->installEventFilter(this); }

protected:
    // Keeps the strip's left edge on the chart's x and its top 3 pixels below the chart's bottom.
    // The base result is returned, so the chart still receives the event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
            // The static_cast holds because FollowCharts, which takes a QWidget, is the only place
            // this filter is installed.
            const QWidget* chart = static_cast<QWidget*>(watched);
            form_.gbResults->move(chart->x(), chart->geometry().bottom() + 3);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    struct Source {
        QString source;
        QDateTime date;
        QStringList texts; // the field texts of a solve
    };

    TTavlinForm& form_;
    TResultExport export_;
    // Stays empty until the first NoteApplied; after that it is never emptied again.
    Source calibration_; // empty: the setup file's
    Source solved_;
};

namespace {

// The window shortcut context and addAction on the form make the shortcut work anywhere in the
// window. The form owns the action.
QAction* MakeAction(QWidget* form, const QString& text, const QKeySequence& shortcut) {
    auto* action = new QAction(text, form);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    form->addAction(action);
    return action;
}

} // namespace

void TTavlinForm::CreateReportControls() {
    // Created first because FollowCharts below needs it, and the views must already exist for
    // Chart(view).
    results_ = new TFormResults(this);

    actPicture = MakeAction(this, QStringLiteral("Save a picture of this view..."),
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    actFitAll = MakeAction(this, QStringLiteral("Fit all"), QKeySequence(Qt::CTRL | Qt::Key_0));
    actReport = MakeAction(this, QStringLiteral("Measurement report..."),
                           QKeySequence(Qt::CTRL | Qt::Key_P));
    actExportCsv = MakeAction(this, QStringLiteral("Export the tables as CSV..."),
                              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    connect(actPicture, &QAction::triggered, this, &TTavlinForm::btnPictureClick);
    connect(actFitAll, &QAction::triggered, this, &TTavlinForm::btnFitAllClick);
    connect(actReport, &QAction::triggered, this, &TTavlinForm::btnReportClick);
    connect(actExportCsv, &QAction::triggered, this, &TTavlinForm::btnExportCsvClick);

    // Only the chart in front can be right-clicked, so "this view" is the front one.
    auto* separator = new QAction(this);
    // One separator action is shared by the menus of all four charts.
    separator->setSeparator(true);
    for (int view = 1; view <= 4; ++view) {
        QWidget* chart = plotViews_->Chart(view);
        chart->addActions({actPicture, actFitAll, separator, actReport, actExportCsv});
        // ActionsContextMenu turns the actions added above into the chart's right-click menu.
        chart->setContextMenuPolicy(Qt::ActionsContextMenu);
    }

    // A strip under the charts, in the free band above the window's bottom edge.
    gbResults = new QGroupBox(QStringLiteral("Results"), this);
    gbResults->setObjectName(QStringLiteral("gbResults"));
    gbResults->setStyleSheet(
        QStringLiteral("QGroupBox#gbResults { margin: 0px; padding: 0px; border: 1px solid "
                       "#A0A0A0; } QGroupBox#gbResults::title { subcontrol-origin: border; "
                       "subcontrol-position: left center; padding-left: 4px; }"));
    auto* row = new QHBoxLayout(gbResults);
    // The title is drawn at the left centre of the border, so the buttons start after its width
    // plus 12. E.g. a title 40 pixels wide gives a left margin of 52.
    row->setContentsMargins(gbResults->fontMetrics().horizontalAdvance(gbResults->title()) + 12, 2,
                            2, 2);
    row->setSpacing(2);
    // Each button only triggers its action, so a click, the shortcut and the context menu all run
    // the same handler. The tool tip reads e.g. "Fit all (Ctrl+0)".
    const auto addButton = [this, row](const QString& caption, QAction* action, const char* name) {
        auto* button = new QPushButton(caption, gbResults);
        button->setObjectName(QLatin1String(name));
        button->setAutoDefault(false);
        button->setFixedHeight(18);
        button->setToolTip(action->text() + QStringLiteral(" (") +
                           action->shortcut().toString(QKeySequence::NativeText) + u')');
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        row->addWidget(button);
        return button;
    };
    btnPicture = addButton(QStringLiteral("Picture..."), actPicture, "btnPicture");
    btnReport = addButton(QStringLiteral("Report..."), actReport, "btnReport");
    btnExportCsv = addButton(QStringLiteral("Export CSV..."), actExportCsv, "btnExportCsv");
    btnFitAll = addButton(QStringLiteral("Fit all"), actFitAll, "btnFitAll");
    // 22 pixels holds the 18-pixel buttons plus the 2-pixel margins above and below.
    gbResults->resize(gbResults->sizeHint().width(), 22);
    QWidget* const firstChart = plotViews_->Chart(1);
    // Only the first chart is watched. The explicit move below places the strip now, because the
    // filter reacts only to later resizes and moves.
    results_->FollowCharts(firstChart);
    gbResults->move(firstChart->x(), firstChart->geometry().bottom() + 3);
}

void TTavlinForm::SaveViewPicture(int view) {
    results_->Export().SaveViewPicture(view);
}

void TTavlinForm::btnPictureClick() {
    // "This view" is the chart in front, the only one that can be right-clicked.
    SaveViewPicture(plotViews_->FrontChart());
}

void TTavlinForm::btnReportClick() {
    results_->Export().WriteReport();
}

// On failure the error is shown here and false is returned, so the caller only decides what to do
// next.
bool TTavlinForm::WritePartReport(const QString& path, const QString& serial) {
    QString error;
    if (results_->Export().WriteReportTo(path, serial, &error))
        return true;
    prompts_.showError(error);
    return false;
}

void TTavlinForm::btnExportCsvClick() {
    results_->Export().ExportCsv();
}

void TTavlinForm::NoteSolvedCalibration(const QStringList& texts, const QString& reference,
                                        const QString& record) {
    results_->NoteSolved(texts, reference, record);
}

void TTavlinForm::NoteAppliedCalibration(bool parsed) {
    QStringList fields;
    // Field texts are collected in ParameterEdits order, the order NoteApplied compares them in.
    for (const QLineEdit* edit : ParameterEdits())
        fields.append(edit->text());
    results_->NoteApplied(parsed, fields);
}

void TTavlinForm::btnFitAllClick() {
    plotViews_->FitAll();
}

QString TTavlinForm::CalibrationSourceText() const {
    const ReportHeader facts = results_->ReportFacts();
    // The time is appended after a comma, as ISO text in UTC. Without a valid date only the source
    // text is returned.
    return facts.calibrationDate.isValid() ? facts.calibration + QStringLiteral(", ") +
                                                 facts.calibrationDate.toUTC().toString(Qt::ISODate)
                                           : facts.calibration;
}
