/*
 * Builds the calibration dialog and walks the engineer through it. A loaded reference fills the
 * pairing table with a default pairing, and edits to its Row column refresh the shown table point
 * and discard any result. Solve turns the pairing into observations, solves them and fills the
 * parameter and residual tables. solution_ and observations_ are set together only by a successful
 * solve and reset together by ClearSolution, which also disables the two result buttons, so "Use
 * these values" and "Save record…" only act on a result that matches the pairing on screen. The
 * filling_ flag keeps the dialog's own cell writes from counting as edits.
 */
#include "microstage/calibrate/ui/TCalibrateDialog.h"

#include "microstage/calibrate/CalibrationRecord.h"
#include "microstage/calibrate/FieldText.h"
#include "platform/Logging.h"
#include "platform/Prompts.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Calibrate;

namespace {

// Columns of the pairing table. Only RowColumn gets items built without readOnlyItem, so it is the
// one cell per row the engineer can type in.
enum PairingColumn { IdColumn, NominalColumn, RowColumn, TablePointColumn };
// Column of twParameters whose check state btnUseValuesClick reads; ShowSolution sets columns 0 to
// 3 by number.
constexpr int WriteColumn = 4; // of the parameters: ticked ones go to the fields

// Every table starts with no rows, no editing and 18-pixel rows, which the fixed height of
// twParameters in the constructor relies on; twPairing turns editing back on afterwards.
QTableWidget* makeTable(QWidget* parent, const QStringList& headers, const QString& name) {
    auto* table = new QTableWidget(0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(18);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAccessibleName(name);
    return table;
}

// Vertical centring is always added to the given horizontal alignment.
QTableWidgetItem* readOnlyItem(const QString& text, Qt::Alignment alignment = Qt::AlignLeft) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

// Whether "Use these values" writes a parameter: a determined one is ticked,
// a weakly determined one waits for the engineer to tick it, an undetermined
// one cannot be written.
QTableWidgetItem* writeItem(bool determined, bool weak) {
    // Any weak parameter reads "weak", whether or not it can be ticked.
    auto* item = readOnlyItem(weak ? QStringLiteral("weak") : QString());
    if (!determined) {
        // An undetermined parameter gets no check state, so no box is drawn and btnUseValuesClick
        // finds it unticked.
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable & ~Qt::ItemIsEnabled);
        return item;
    }
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(weak ? Qt::Unchecked : Qt::Checked);
    return item;
}

QPushButton* makeButton(QWidget* parent, const QString& caption, const QString& name) {
    auto* button = new QPushButton(caption, parent);
    // With auto-default off, no button becomes the dialog's default, so pressing Enter, for
    // instance while typing a row number, presses nothing.
    button->setAutoDefault(false);
    button->setAccessibleName(name);
    return button;
}

// A summary's text, also told to screen readers: the label's name says what
// it is, its description what it says now.
void ShowText(QLabel* label, const QString& text) {
    label->setText(text);
    label->setAccessibleDescription(text);
}

// Two decimals for the values shown beside "µm", e.g. 1.236 gives "1.24".
QString micrometres(double value) {
    return QString::number(value, 'f', 2);
}

// Three decimals per coordinate, e.g. (1, 2.5, -0.25) gives "1.000, 2.500, -0.250".
QString pointText(double x, double y, double z) {
    return QStringLiteral("%1, %2, %3").arg(x, 0, 'f', 3).arg(y, 0, 'f', 3).arg(z, 0, 'f', 3);
}

} // namespace

// Only widgets are built here; nothing is loaded or solved until LoadReference and SolveNow run,
// and the rows, present parameters and folder are kept for the dialog's whole life.
TCalibrateDialog::TCalibrateDialog(platform::IPrompts& prompts, std::vector<TableRow> rows,
                                   const CalibrationParameters& present, const QString& folder,
                                   bool calibratedNow, QWidget* parent)
    : QDialog(parent)
    , prompts_(prompts)
    , rows_(std::move(rows))
    , present_(present)
    , folder_(folder)
    , calibratedNow_(calibratedNow) {
    setWindowTitle(QStringLiteral("Calibrate from reference"));
    setObjectName(QStringLiteral("CalibrateDialog"));
    resize(760, 700);

    btnLoadReference = makeButton(this, QStringLiteral("Load reference…"),
                                  QStringLiteral("Load the reference's nominal data"));
    lbReference = new QLabel(QStringLiteral("No reference loaded. A reference file lists "
                                            "id, X, Y, Z or id1, id2, length (mm) per line."),
                             this);
    lbReference->setWordWrap(true);
    lbReference->setAccessibleDescription(lbReference->text());
    lbReference->setAccessibleName(QStringLiteral("Reference"));

    twPairing = makeTable(this,
                          {QStringLiteral("Reference id"), QStringLiteral("Nominal (mm)"),
                           QStringLiteral("Row"), QStringLiteral("Table point, raw (mm)")},
                          QStringLiteral("Pairing of reference points with table rows"));
    // The pairing table alone accepts typing, and only in its editable Row cells; single-cell
    // selection lets one row number be edited without selecting the whole row.
    twPairing->setEditTriggers(QAbstractItemView::AllEditTriggers);
    twPairing->setSelectionBehavior(QAbstractItemView::SelectItems);
    twPairing->setToolTip(QStringLiteral("Type the row of the coordinate table that holds each "
                                         "reference point; leave it empty to leave the point "
                                         "out."));
    twPairing->setColumnWidth(IdColumn, 100);
    twPairing->setColumnWidth(NominalColumn, 220);
    twPairing->setColumnWidth(RowColumn, 50);

    btnSolve = makeButton(this, QStringLiteral("Solve"), QStringLiteral("Solve"));
    // Solve stays disabled until LoadReference succeeds, since SolveNow needs reference_.
    btnSolve->setEnabled(false);

    twParameters = makeTable(this,
                             {QStringLiteral("Parameter"), QStringLiteral("Solved"),
                              QStringLiteral("Std. uncertainty"), QStringLiteral("Present"),
                              QStringLiteral("Write")},
                             QStringLiteral("Solved parameters"));
    // The parameter table keeps one row per parameter from the start; ClearSolution empties the
    // cells but keeps the rows.
    twParameters->setRowCount(ParameterCount);
    // Exactly ParameterCount 18-pixel rows plus the header and a 4-pixel margin, so the table
    // never scrolls; e.g. six rows and a 24-pixel header give 108 + 24 + 4 = 136.
    twParameters->setFixedHeight(18 * ParameterCount +
                                 twParameters->horizontalHeader()->sizeHint().height() + 4);
    twParameters->setColumnWidth(0, 100);
    twParameters->setColumnWidth(1, 140);
    twParameters->setColumnWidth(2, 140);
    twParameters->setColumnWidth(3, 100);
    lbResidualSummary = new QLabel(this);
    lbResidualSummary->setAccessibleName(QStringLiteral("Residuals, RMS and largest"));
    twResiduals = makeTable(this,
                            {QStringLiteral("Point"), QStringLiteral("Before (µm)"),
                             QStringLiteral("After (µm)"), QStringLiteral("Stands out")},
                            QStringLiteral("Residuals before and after"));
    twResiduals->setColumnWidth(0, 160);
    twResiduals->setColumnWidth(1, 110);
    twResiduals->setColumnWidth(2, 110);
    lbWarnings = new QLabel(this);
    lbWarnings->setWordWrap(true);
    lbWarnings->setAccessibleName(QStringLiteral("Warnings"));

    btnUseValues = makeButton(this, QStringLiteral("Use these values"),
                              QStringLiteral("Put the solved values into the parameter fields"));
    btnSaveRecord = makeButton(this, QStringLiteral("Save record…"),
                               QStringLiteral("Save a calibration record"));
    btnClose = makeButton(this, QStringLiteral("Close"), QStringLiteral("Close"));

    auto* layout = new QVBoxLayout(this);
    auto* referenceRow = new QHBoxLayout;
    referenceRow->addWidget(btnLoadReference);
    referenceRow->addWidget(lbReference, 1);
    layout->addLayout(referenceRow);
    layout->addWidget(twPairing, 2);
    auto* solveRow = new QHBoxLayout;
    solveRow->addWidget(btnSolve);
    solveRow->addStretch(1);
    layout->addLayout(solveRow);
    layout->addWidget(twParameters);
    layout->addWidget(lbResidualSummary);
    layout->addWidget(twResiduals, 2);
    layout->addWidget(lbWarnings);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnUseValues);
    buttons->addWidget(btnSaveRecord);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    // Called before the connections so the result labels show their empty text and both result
    // buttons start disabled.
    ClearSolution();
    connect(btnLoadReference, &QPushButton::clicked, this,
            &TCalibrateDialog::btnLoadReferenceClick);
    connect(btnSolve, &QPushButton::clicked, this, &TCalibrateDialog::SolveNow);
    connect(btnUseValues, &QPushButton::clicked, this, &TCalibrateDialog::btnUseValuesClick);
    connect(btnSaveRecord, &QPushButton::clicked, this, &TCalibrateDialog::btnSaveRecordClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // cellChanged fires for the program's own writes as well as for typing, which is why
    // ShowPairing and PairingEdited set filling_.
    connect(twPairing, &QTableWidget::cellChanged, this, &TCalibrateDialog::PairingEdited);
}

void TCalibrateDialog::btnLoadReferenceClick() {
    const std::optional<QString> path =
        prompts_.chooseOpenFile(QStringLiteral("Load reference"), folder_,
                                QStringLiteral("Reference Files (*.csv *.txt)|*.csv;*.txt"));
    // A cancelled file dialog leaves everything as it is.
    if (path)
        LoadReference(*path);
}

bool TCalibrateDialog::LoadReference(const QString& path) {
    const ReferenceReadResult read = ReadReference(path);
    // On a read failure nothing is replaced: the earlier reference, its pairing and any solution
    // stay.
    if (!read.reference) {
        prompts_.showMessage(
            QStringLiteral("%1 cannot be used as a reference.\n%2\nA reference file lists "
                           "id, X, Y, Z (nominal coordinates) or id1, id2, length (nominal "
                           "distances) in mm, one per line; correct the file and load it again.")
                .arg(QFileInfo(path).fileName(), read.error.Message()));
        return false;
    }
    referencePath_ = path;
    reference_ = read.reference;
    const bool coordinates = reference_->form == ReferenceForm::Coordinates;
    // Reads e.g. "bar.txt: 3 nominal distances"; the count comes from whichever list the
    // reference's form fills.
    ShowText(lbReference,
             QStringLiteral("%1: %2 %3")
                 .arg(QFileInfo(path).fileName())
                 .arg(coordinates ? reference_->points.size() : reference_->distances.size())
                 .arg(coordinates ? QStringLiteral("nominal points (coordinates; the reference's "
                                                   "placement on the stage is solved too)")
                                  : QStringLiteral("nominal distances")));
    // A new reference gets a fresh default pairing, and the old solution is cleared below because
    // it was solved against the previous reference.
    ShowPairing(DefaultPairing(*reference_, rows_));
    btnSolve->setEnabled(true);
    ClearSolution();
    return true;
}

void TCalibrateDialog::ShowPairing(const std::vector<PairingEntry>& pairing) {
    // filling_ keeps the setItem calls below from reaching PairingEdited.
    filling_ = true;
    twPairing->setRowCount(int(pairing.size()));
    for (std::size_t i = 0; i < pairing.size(); ++i) {
        const int row = int(i);
        twPairing->setItem(row, IdColumn, readOnlyItem(pairing[i].id));
        QString nominal;
        // Only coordinate references have nominal points to show; for distances the cell stays
        // empty.
        if (reference_->form == ReferenceForm::Coordinates) {
            // The nominal point is looked up by the pairing entry's id.
            const NominalPoint& p =
                reference_->points[std::size_t(reference_->PointIndex(pairing[i].id))];
            nominal = pointText(p.x, p.y, p.z);
        }
        twPairing->setItem(row, NominalColumn, readOnlyItem(nominal));
        // A plain item, so the row number stays editable; the pairing's row text is shown as
        // given.
        auto* rowItem = new QTableWidgetItem(pairing[i].row);
        rowItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        twPairing->setItem(row, RowColumn, rowItem);
        // The table-point cell must exist before ShowTablePoint writes into it.
        twPairing->setItem(row, TablePointColumn, readOnlyItem(QString()));
        ShowTablePoint(row);
    }
    filling_ = false;
}

void TCalibrateDialog::ShowTablePoint(int row) {
    const QString text = twPairing->item(row, RowColumn)->text().trimmed();
    QString shown;
    // An empty Row cell means the point is left out and shows nothing; a number that matches no
    // table row shows "no point in that row".
    if (!text.isEmpty()) {
        shown = QStringLiteral("no point in that row");
        for (const TableRow& tableRow : rows_)
            if (QString::number(tableRow.row) == text)
                shown = QStringLiteral("Pt %1: %2, %3, %4")
                            .arg(tableRow.pt, tableRow.x, tableRow.y, tableRow.z);
    }
    twPairing->item(row, TablePointColumn)->setText(shown);
}

void TCalibrateDialog::PairingEdited(int row, int column) {
    // Only edits of the Row column count; writes made while filling_ is set are ignored, including
    // ShowTablePoint's own write to the table-point column below.
    if (filling_ || column != RowColumn)
        return;
    filling_ = true;
    ShowTablePoint(row);
    filling_ = false;
    ClearSolution(); // the shown result belongs to the old pairing
}

// Every pairing row in table order, with the row text untrimmed as typed; blank rows mean points
// left out.
std::vector<PairingEntry> TCalibrateDialog::Pairing() const {
    std::vector<PairingEntry> pairing;
    for (int row = 0; row < twPairing->rowCount(); ++row)
        pairing.push_back(
            {twPairing->item(row, IdColumn)->text(), twPairing->item(row, RowColumn)->text()});
    return pairing;
}

bool TCalibrateDialog::SolveNow() {
    // The button is disabled without a reference, but a direct call without one returns false too.
    if (!reference_)
        return false;
    // Clearing first means any failure below leaves no earlier result on show.
    ClearSolution();
    const PairingResult paired = ResolvePairing(*reference_, Pairing(), rows_);
    // A pairing error is shown as given, and the solver does not run.
    if (!paired.observations) {
        prompts_.showMessage(paired.error);
        return false;
    }
    // The table does not tell how its points were recorded, so ask once.
    if (!rawConfirmed_) {
        const QString now =
            calibratedNow_ ? QStringLiteral("\"Calibrated\" is down now. ") : QString();
        // A "No" keeps rawConfirmed_ false, so the question comes back on the next solve; a "Yes"
        // holds for the rest of the dialog's life.
        if (!prompts_.askYesNo(platform::DialogKind::Confirmation,
                               now + QStringLiteral("Were the paired points recorded with \"Raw\" "
                                                    "down (\"Calibrated\" up)? Points recorded "
                                                    "calibrated give wrong parameters."))) {
            prompts_.showMessage(QStringLiteral("Record the reference again with \"Raw\" down, "
                                                "then solve."));
            return false;
        }
        rawConfirmed_ = true;
    }
    // certificate_ is whatever SetCertificate last set, or default-constructed if it was never
    // called.
    const SolveResult result = Solve(*paired.observations, present_, certificate_);
    if (!result.solution) {
        qCInfo(lcCalibrate).noquote() << "No solution:" << result.error;
        prompts_.showMessage(result.error);
        return false;
    }
    // Observations and solution are stored together, and only on success, so btnSaveRecordClick
    // may dereference both.
    observations_ = paired.observations;
    solution_ = result.solution;
    qCInfo(lcCalibrate) << "Solved from" << solution_->observations << "observations:"
                        << "RMS" << solution_->rmsBefore << "->" << solution_->rmsAfter << "um";
    ShowSolution();
    return true;
}

void TCalibrateDialog::ShowSolution() {
    const Solution& s = *solution_;
    // Both arrays share one order: index k is row i of twParameters.
    const auto values = ParameterArray(s.parameters);
    const auto present = ParameterArray(present_);
    for (int i = 0; i < ParameterCount; ++i) {
        const auto k = std::size_t(i);
        twParameters->setItem(i, 0, readOnlyItem(ParameterName(i)));
        twParameters->setItem(
            i, 1,
            readOnlyItem(s.determined[k] ? FieldText(values[k]) : QStringLiteral("undetermined"),
                         Qt::AlignRight));
        // Two significant digits, e.g. 0.012345 gives "0.012"; rows from index 3 on get a degree
        // sign.
        twParameters->setItem(i, 2,
                              readOnlyItem(s.determined[k]
                                               ? QString::number(s.uncertainties[k], 'g', 2) +
                                                     (i >= 3 ? QStringLiteral("°") : QString())
                                               : QString(),
                                           Qt::AlignRight));
        twParameters->setItem(i, 3, readOnlyItem(FieldText(present[k]), Qt::AlignRight));
        twParameters->setItem(i, WriteColumn, writeItem(s.determined[k], s.weak[k]));
    }
    // The certificate note is appended only when the solution says the certificate was included.
    ShowText(lbResidualSummary,
             QStringLiteral("Residuals: before RMS %1 µm, largest %2 µm; after RMS %3 µm, largest "
                            "%4 µm (%5 observations, %6 unknowns).")
                     .arg(micrometres(s.rmsBefore), micrometres(s.largestBefore),
                          micrometres(s.rmsAfter), micrometres(s.largestAfter))
                     .arg(s.observations)
                     .arg(s.unknowns) +
                 (s.certificateIncluded
                      ? QStringLiteral(" The uncertainties include the reference certificate's.")
                      : QString()));
    // The first column's header follows the observations' form: "Point" for coordinates,
    // "Distance" otherwise.
    twResiduals->setHorizontalHeaderItem(
        0, new QTableWidgetItem(observations_->form == ReferenceForm::Coordinates
                                    ? QStringLiteral("Point")
                                    : QStringLiteral("Distance")));
    twResiduals->setRowCount(int(s.residuals.size()));
    for (std::size_t i = 0; i < s.residuals.size(); ++i) {
        const Residual& r = s.residuals[i];
        const int row = int(i);
        twResiduals->setItem(row, 0, readOnlyItem(r.label));
        twResiduals->setItem(row, 1, readOnlyItem(micrometres(r.before), Qt::AlignRight));
        twResiduals->setItem(row, 2, readOnlyItem(micrometres(r.after), Qt::AlignRight));
        // The outlier flag comes from the solution; this only shows it.
        twResiduals->setItem(
            row, 3, readOnlyItem(r.outlier ? QStringLiteral("more than 3 × RMS") : QString()));
    }
    // Each warning goes on its own line; with no warnings the label is emptied.
    ShowText(lbWarnings, s.warnings.join(u'\n'));
    btnUseValues->setEnabled(true);
    btnSaveRecord->setEnabled(true);
}

void TCalibrateDialog::ClearSolution() {
    // Both are reset together, so the pairing read at save time always belongs to the solution
    // being saved.
    solution_.reset();
    observations_.reset();
    // clearContents keeps the ParameterCount rows, while the residual table loses all its rows.
    twParameters->clearContents();
    twResiduals->setRowCount(0);
    ShowText(lbResidualSummary, QStringLiteral("Residuals: solve to see them."));
    ShowText(lbWarnings, QString());
    btnUseValues->setEnabled(false);
    btnSaveRecord->setEnabled(false);
}

void TCalibrateDialog::btnUseValuesClick() {
    // Guards a call without a solution; the button is disabled then anyway.
    if (!solution_)
        return;
    const auto values = ParameterArray(solution_->parameters);
    QStringList texts;
    for (std::size_t k = 0; k < values.size(); ++k) {
        // A missing item counts as unticked.
        const QTableWidgetItem* write = twParameters->item(int(k), WriteColumn);
        const bool ticked = write && write->checkState() == Qt::Checked;
        // A parameter that is both determined and ticked gives its field text, any other gives an
        // empty string so its field stays; e.g. ticking only the first row gives one value
        // followed by empty strings.
        texts << (solution_->determined[k] && ticked ? FieldText(values[k]) : QString());
    }
    Q_EMIT UseValues(texts);
    // The dialog closes as Accepted right after the signal.
    accept();
}

void TCalibrateDialog::btnSaveRecordClick() {
    if (!solution_)
        return;
    const std::optional<QString> path =
        prompts_.chooseSaveFile(QStringLiteral("Save calibration record"), folder_,
                                QStringLiteral("Calibration Records (*.csv)|*.csv"));
    // A cancelled save dialog writes nothing.
    if (!path)
        return;
    RecordInput input;
    // The record's date is the moment of saving, not of solving.
    input.date = QDateTime::currentDateTime();
    input.referenceFile = referencePath_;
    input.observations = *observations_;
    // Left-out ids come from the pairing on screen, which matches the solution because any Row
    // edit clears it.
    for (const PairingEntry& entry : Pairing())
        if (entry.row.trimmed().isEmpty())
            input.leftOut << entry.id;
    input.present = present_;
    input.solution = *solution_;
    QString error;
    // On success recordPath_ keeps the path for RecordPath; on failure the previous path stays and
    // the error is shown.
    if (WriteRecord(*path, input, error))
        recordPath_ = *path;
    else
        prompts_.showError(error);
}
