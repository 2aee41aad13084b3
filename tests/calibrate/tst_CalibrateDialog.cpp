// The "Calibrate from reference…" button of the maintenance column and its
// dialog, in a window on a fake port with scripted prompts.

#include "calibrate/SyntheticReference.h"
#include "microstage/calibrate/FieldText.h"
#include "microstage/calibrate/ui/TCalibrateDialog.h"
#include "microstage/files/TextFileCodec.h"
#include "microstage/uncertainty/PointBudget.h"
#include "window/WindowFixture.h"

#include <QAccessible>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

using namespace Calibrate;

namespace {

// Calibration that Synthetic::recordRaw applies to the reference points to make the raw recording,
// so the dialog has known values to solve for.
const CalibrationParameters Truth{1.0005f, 0.9993f, 1.0008f, 0.02f, -0.015f, 0.03f};

} // namespace

// Drives the calibration dialog through the window's real controls, with the fixture's queued
// answers standing in for the file choosers and yes/no questions.
class TestCalibrateDialog : public QObject {
    Q_OBJECT
private:
    // Holds the started window and the prompt queue; each test starts it again through
    // startWithRecordedReference or start.
    WindowFixture window_;
    // One folder for the whole run, holding the reference, the bad file and the records; files
    // written by one test can still be there in a later one.
    QTemporaryDir files_;
    // Set by startWithRecordedReference; solvedDialog loads it and savesARecord looks for it,
    // quoted, in the saved record.
    QString referencePath_;

    TTavlinForm& form() { return *window_.form; }

    // A window with the raw recording of a box-shaped reference in its
    // coordinate table, unlocked.
    void startWithRecordedReference(const Eigen::Vector3d& size = {100, 80, 40}) {
        // The window must be started before points are recorded or the password typed, since both
        // go through its controls.
        window_.start();
        // A 3 × 3 × 3 grid spanning size gives the 27 points that the pairing and residual tables
        // are counted against.
        const auto points = Synthetic::grid(3, 3, 3, size);
        // The file keeps the unplaced grid while the recording is of the placed grid distorted by
        // Truth, so the two differ by a placement as well as by the calibration.
        const auto rows = Synthetic::recordRaw(
            Synthetic::placed(points, Synthetic::placement(10, {0.1, 0.2, 1}, {-30, 20, -5})),
            Truth, 5);
        // Each recorded row is parsed back from text and fed in as a measured point; the
        // dereferences assume every field parses.
        for (const TableRow& row : rows)
            WindowDriver::recordPoint(form(), *NumberText::parse(row.x), *NumberText::parse(row.y),
                                      *NumberText::parse(row.z));
        // A QVERIFY failure in this void helper only returns from it, so a test goes on with no
        // reference file and fails later at the load.
        referencePath_ = files_.filePath(QStringLiteral("box.csv"));
        QString error;
        QVERIFY(
            TextFileCodec::WriteLines(referencePath_, Synthetic::coordinateLines(points), error));
        // Unlocks the maintenance controls the same way buttonFollowsTheMaintenanceLock checks the
        // lock.
        drive::control<QLineEdit>(form(), "edPassword")->setText(QStringLiteral("Gimbal 73"));
    }

    // Returns null if the click opened no dialog; the dialog is looked up as a child of the form,
    // so only one can be open for this to pick the right one.
    TCalibrateDialog* openDialog() {
        drive::control<QPushButton>(form(), "btnCalibrateFromReference")->click();
        return form().findChild<TCalibrateDialog*>();
    }

    // Opens the dialog, loads the reference and solves (answering that the
    // points were recorded raw).
    TCalibrateDialog* solvedDialog() {
        // The answers are queued before each click because the load asks for a file and the solve
        // asks whether the points were recorded raw; queuing them afterwards would leave those
        // prompts unanswered.
        TCalibrateDialog* dialog = openDialog();
        if (!dialog)
            return nullptr;
        window_.prompts.pushFile(referencePath_);
        dialog->btnLoadReference->click();
        window_.prompts.pushYesNo(true);
        dialog->btnSolve->click();
        return dialog;
    }

private Q_SLOTS:
    void buttonFollowsTheMaintenanceLock() {
        window_.start();
        QPushButton* button = drive::control<QPushButton>(form(), "btnCalibrateFromReference");
        QVERIFY(button);
        QCOMPARE(button->parentWidget(), drive::control<QGroupBox>(form(), "gbCalibration"));
        QCOMPARE(button->text(), QStringLiteral("Calibrate from reference…"));
        QVERIFY(!button->accessibleName().isEmpty());
        // Below "Off Line Calibration Test" (490..520), inside the group.
        QVERIFY(button->geometry().top() >= 520);
        QVERIFY(button->geometry().bottom() < 560);
        QVERIFY(!button->isEnabled());
        drive::control<QLineEdit>(form(), "edPassword")->setText(QStringLiteral("Gimbal 73"));
        QVERIFY(button->isEnabled());
        // Only the exact text unlocks: one trailing space locks the button again.
        drive::control<QLineEdit>(form(), "edPassword")->setText(QStringLiteral("Gimbal 73 "));
        QVERIFY(!button->isEnabled());
    }

    void solveAndUseTheValues() {
        startWithRecordedReference();
        // Taken before the solve so the test can show that using the values alone leaves the live
        // calibration as it was.
        const CalibrationParameters before = drive::project(form()).Calibration();
        TCalibrateDialog* dialog = solvedDialog();
        QVERIFY(dialog);
        // One pairing row per grid point; the third column numbers the points from 1, so the last
        // row reads 27.
        QCOMPARE(dialog->twPairing->rowCount(), 27);
        QCOMPARE(dialog->twPairing->item(26, 2)->text(), QStringLiteral("27"));
        // On failure, the messages the dialog showed are printed to say why there is no solution.
        QVERIFY2(dialog->CurrentSolution(), qPrintable(window_.prompts.messages().join(u'\n')));
        // The raw question is the only one asked during load and solve.
        QCOMPARE(window_.prompts.questions().size(), 1);
        QVERIFY(window_.prompts.questions().first().contains(QStringLiteral("\"Calibrated\" is "
                                                                            "down now")));
        QVERIFY(dialog->btnUseValues->isEnabled());
        QVERIFY(dialog->lbResidualSummary->text().contains(QStringLiteral("µm")));
        // A screen reader reads the summaries and warnings as they are shown.
        for (QLabel* label : {dialog->lbReference, dialog->lbResidualSummary, dialog->lbWarnings}) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
            QVERIFY(iface);
            QVERIFY(!iface->text(QAccessible::Name).isEmpty());
            // The accessible description must follow the label's current text, not a fixed one, so
            // a change of summary is what gets read.
            QCOMPARE(iface->text(QAccessible::Description), label->text());
        }
        QVERIFY(dialog->lbReference->text().contains(QStringLiteral("27")));
        QCOMPARE(dialog->twResiduals->rowCount(), 27);

        // A picture of the dialog after a solve, for the documentation.
        if (const QByteArray snapshot = qgetenv("TAVLIN_CALIBRATE_SNAPSHOT"); !snapshot.isEmpty())
            QVERIFY(dialog->grab().save(QString::fromLocal8Bit(snapshot)));

        const Solution solution = *dialog->CurrentSolution();
        // Both Save buttons are disabled first, so finding them enabled later shows that "Use
        // these values" enabled them.
        for (QPushButton* save : {drive::control<QPushButton>(form(), "btnSaveAlphaX"),
                                  drive::control<QPushButton>(form(), "btnSaveThetaZ")})
            save->setEnabled(false);
        dialog->btnUseValues->click();
        // The dialog is deleted after it closes, not at once, so the test polls until it is gone.
        QTRY_VERIFY(!drive::find<TCalibrateDialog>(form(), QString())); // closed and gone
        QCOMPARE(drive::control<QLineEdit>(form(), "editalphax")->text(),
                 FieldText(solution.parameters.AlphaX));
        QCOMPARE(drive::control<QLineEdit>(form(), "editthetaz")->text(),
                 FieldText(solution.parameters.ThetaZ));
        // As if typed: the Save buttons are ready, and nothing is live yet.
        QVERIFY(drive::control<QPushButton>(form(), "btnSaveAlphaX")->isEnabled());
        QVERIFY(drive::control<QPushButton>(form(), "btnSaveThetaZ")->isEnabled());
        // The fields hold the new text, but the project's calibration changes only when Apply is
        // clicked.
        QCOMPARE(drive::project(form()).Calibration(), before);
        drive::control<QPushButton>(form(), "btnApplyCalibrationParameters")->click();
        QCOMPARE(drive::project(form()).Calibration(), solution.parameters);
        // The solve's covariance is kept for the uncertainties of results.
        const auto budget = Uncertainty::ReadBudget(platform::setupFilePath());
        // One diagonal and one off-diagonal entry show that the whole covariance is stored, not
        // only the variances.
        QCOMPARE(budget.calibration(0, 0), solution.covariance(0, 0));
        QCOMPARE(budget.calibration(3, 4), solution.covariance(3, 4));
        QVERIFY(budget.calibration(0, 0) > 0);
    }

    // The solve's values typed by hand after the dialog is closed, then put
    // in force by Apply or by their Save buttons: the solve's covariance goes
    // into the budget for them, as "Use these values" does; a parameter that
    // keeps another value keeps what the budget held for it.
    void applyAndSaveKeepTheSolvesCovariance_data() {
        // Each row runs the test once: true puts the values in force with Apply, false with the
        // two Save buttons.
        QTest::addColumn<bool>("apply");
        QTest::newRow("Apply") << true;
        QTest::newRow("Save") << false;
    }
    void applyAndSaveKeepTheSolvesCovariance() {
        QFETCH(bool, apply);
        // Starts with no setup file, so the budget holds only what this test writes.
        WindowFixture::removeSetup();
        startWithRecordedReference();
        Uncertainty::TPointBudget typed;
        typed.SetCalibrationUncertainties({1e-6, 2e-6, 3e-6, 1e-4, 1e-4, 1e-4});
        // A tiny AlphaX–AlphaY correlation, so the test can see it cleared once AlphaX takes the
        // solve's covariance.
        typed.calibration(0, 1) = typed.calibration(1, 0) = 1e-12;
        Uncertainty::WriteBudget(platform::setupFilePath(), typed);
        TCalibrateDialog* dialog = solvedDialog();
        QVERIFY(dialog && dialog->CurrentSolution());
        const Solution solution = *dialog->CurrentSolution();
        // Close, not "Use these values", so the budget takes the solve's numbers only through the
        // hand-typed fields.
        dialog->btnClose->click();
        QTRY_VERIFY(!drive::find<TCalibrateDialog>(form(), QString()));
        QCOMPARE(Uncertainty::ReadBudget(platform::setupFilePath()), typed); // closing keeps it

        // Only AlphaX and ThetaZ are typed; the other parameters keep their values, so their
        // budget rows should stay as typed.
        drive::control<QLineEdit>(form(), "editalphax")
            ->setText(FieldText(solution.parameters.AlphaX));
        drive::control<QLineEdit>(form(), "editthetaz")
            ->setText(FieldText(solution.parameters.ThetaZ));
        if (apply) {
            drive::control<QPushButton>(form(), "btnApplyCalibrationParameters")->click();
        } else {
            drive::control<QPushButton>(form(), "btnSaveAlphaX")->click();
            drive::control<QPushButton>(form(), "btnSaveThetaZ")->click();
        }
        QCOMPARE(drive::project(form()).Calibration().AlphaX, solution.parameters.AlphaX);
        const auto budget = Uncertainty::ReadBudget(platform::setupFilePath());
        QCOMPARE(budget.calibration(0, 0), solution.covariance(0, 0));
        QCOMPARE(budget.calibration(5, 5), solution.covariance(5, 5));
        // The AlphaX–ThetaZ cross term shows that the covariance between two parameters that took
        // the solve's values comes from the solve too.
        QCOMPARE(budget.calibration(0, 5), solution.covariance(0, 5));
        // The not-equal check guards against the diagonal having been filled from the typed cross
        // term.
        QVERIFY(budget.calibration(0, 0) > 0 && budget.calibration(0, 0) != 1e-12);
        // AlphaY keeps its typed uncertainty, and owes nothing to the solve.
        QCOMPARE(budget.calibration(1, 1), typed.calibration(1, 1));
        // The AlphaX–AlphaY term is cleared to 0: AlphaX now carries the solve's uncertainty,
        // while AlphaY keeps a value that has no link to the solve.
        QCOMPARE(budget.calibration(0, 1), 0.0);
        QVERIFY(window_.prompts.errors().isEmpty());
        // Removed again so later tests do not read this budget.
        WindowFixture::removeSetup();
    }

    // The certificate set in the uncertainty budget goes into the solve.
    void certificateOfTheBudgetIsIncluded() {
        // The setup text uses CRLF line ends; the section and key are what the solve reads the
        // certificate from.
        WindowFixture::writeSetup("[Uncertainty]\r\nCertificate a=0.004\r\n");
        startWithRecordedReference();
        TCalibrateDialog* dialog = solvedDialog();
        QVERIFY(dialog && dialog->CurrentSolution());
        QVERIFY(dialog->CurrentSolution()->certificateIncluded);
        QVERIFY2(dialog->lbResidualSummary->text().contains(
                     QStringLiteral("include the reference certificate's")),
                 qPrintable(dialog->lbResidualSummary->text()));
        // Closed without using the values, so the calibration is not changed before the setup is
        // removed.
        dialog->reject();
        WindowFixture::removeSetup();
    }

    void weakParameterIsWrittenOnlyWhenTicked() {
        // A plate 0.5 mm high: the tilts of Z come out, but only weakly.
        startWithRecordedReference({80, 80, 0.5});
        const QString thetaX = drive::control<QLineEdit>(form(), "editthetax")->text();
        TCalibrateDialog* dialog = solvedDialog();
        QVERIFY(dialog && dialog->CurrentSolution());
        // Index 3 is ThetaX, the same order as the budget and the parameter table's rows.
        QVERIFY(dialog->CurrentSolution()->weak[3]);
        QVERIFY(dialog->lbWarnings->text().contains(QStringLiteral("ThetaX is weakly determined")));
        // Column 4 holds each parameter's write tick; a weak parameter starts unticked but stays
        // user-checkable.
        QTableWidgetItem* writeThetaX = dialog->twParameters->item(3, 4);
        QTableWidgetItem* writeAlphaX = dialog->twParameters->item(0, 4);
        QCOMPARE(writeThetaX->checkState(), Qt::Unchecked);
        QCOMPARE(writeAlphaX->checkState(), Qt::Checked);
        QVERIFY(writeThetaX->flags() & Qt::ItemIsUserCheckable);

        const Solution first = *dialog->CurrentSolution();
        dialog->btnUseValues->click();
        QTRY_VERIFY(!drive::find<TCalibrateDialog>(form(), QString()));
        // An unticked parameter's field keeps the text it had before the dialog opened.
        QCOMPARE(drive::control<QLineEdit>(form(), "editthetax")->text(), thetaX); // kept
        QCOMPARE(drive::control<QLineEdit>(form(), "editalphax")->text(),
                 FieldText(first.parameters.AlphaX)); // written
        // Nor is its uncertainty kept in the budget.
        QCOMPARE(Uncertainty::ReadBudget(platform::setupFilePath()).calibration(3, 3), 0.0);

        // Ticked by the engineer, it is written.
        dialog = solvedDialog();
        QVERIFY(dialog && dialog->CurrentSolution());
        const Solution solution = *dialog->CurrentSolution();
        dialog->twParameters->item(3, 4)->setCheckState(Qt::Checked);
        dialog->btnUseValues->click();
        QTRY_VERIFY(!drive::find<TCalibrateDialog>(form(), QString()));
        QCOMPARE(drive::control<QLineEdit>(form(), "editthetax")->text(),
                 FieldText(solution.parameters.ThetaX));
    }

    void closingChangesNothing() {
        startWithRecordedReference();
        const QString alpha = drive::control<QLineEdit>(form(), "editalphax")->text();
        TCalibrateDialog* dialog = solvedDialog();
        QVERIFY(dialog && dialog->CurrentSolution());
        dialog->btnClose->click();
        QTRY_VERIFY(!drive::find<TCalibrateDialog>(form(), QString()));
        QCOMPARE(drive::control<QLineEdit>(form(), "editalphax")->text(), alpha);
        // Save staying disabled shows the field was not written and then reset: writing it enables
        // Save, as solveAndUseTheValues shows.
        QVERIFY(!drive::control<QPushButton>(form(), "btnSaveAlphaX")->isEnabled());
    }

    void badInputIsToldAndChangesNothing() {
        startWithRecordedReference();
        TCalibrateDialog* dialog = openDialog();
        QVERIFY(dialog);
        // Solve is disabled until a reference is loaded.
        QVERIFY(!dialog->btnSolve->isEnabled());

        const QString bad = files_.filePath(QStringLiteral("bad.csv"));
        QString error;
        // The second line's Y field is not a number; the error names the line, the column and the
        // text.
        QVERIFY(TextFileCodec::WriteLines(bad, {"P1,0,0,0", "P2,1.5,x,0"}, error));
        window_.prompts.pushFile(bad);
        dialog->btnLoadReference->click();
        QCOMPARE(window_.prompts.messages().size(), 1);
        QVERIFY2(window_.prompts.messages().first().contains(
                     QStringLiteral("Line 2: \"x\" in column Y is not a number")),
                 qPrintable(window_.prompts.messages().first()));
        // A failed load leaves the pairing table empty rather than half filled.
        QCOMPARE(dialog->twPairing->rowCount(), 0);

        // Points not recorded raw: no solve.
        window_.prompts.pushFile(referencePath_);
        dialog->btnLoadReference->click();
        // Answering no to the raw question stops the solve with a message telling the operator to
        // set "Raw" down.
        window_.prompts.pushYesNo(false);
        dialog->btnSolve->click();
        QVERIFY(!dialog->CurrentSolution());
        QVERIFY(window_.prompts.messages().last().contains(QStringLiteral("\"Raw\" down")));

        // A pairing that does not resolve: the row is named.
        dialog->twPairing->item(3, 2)->setText(QStringLiteral("400"));
        QCOMPARE(dialog->twPairing->item(3, 3)->text(), QStringLiteral("no point in that row"));
        window_.prompts.pushYesNo(true);
        dialog->btnSolve->click();
        QVERIFY(!dialog->CurrentSolution());
        QVERIFY(window_.prompts.messages().last().contains(QStringLiteral("row 400")));
        QVERIFY(!dialog->btnUseValues->isEnabled());

        // Leaving that point out solves with the others.
        dialog->twPairing->item(3, 2)->setText(QString());
        // The queued answer covers the case where the question is asked again; in either case it
        // does not change the result.
        window_.prompts.pushYesNo(true); // not asked again
        dialog->btnSolve->click();
        QVERIFY(dialog->CurrentSolution());
        // With row 3 left unpaired, 26 points remain and each gets a residual row.
        QCOMPARE(dialog->twResiduals->rowCount(), 26);
        // Nothing in this test touched the live calibration, which is still the default.
        QCOMPARE(drive::project(form()).Calibration(), CalibrationParameters{});
    }

    void savesARecord() {
        startWithRecordedReference();
        TCalibrateDialog* dialog = solvedDialog();
        QVERIFY(dialog && dialog->CurrentSolution());
        const QString path = files_.filePath(QStringLiteral("record.csv"));
        window_.prompts.pushFile(path);
        dialog->btnSaveRecord->click();
        QVERIFY(window_.prompts.errors().isEmpty());
        QStringList lines;
        QString error;
        QVERIFY(TextFileCodec::ReadLines(path, lines, error));
        QCOMPARE(lines.first(), QStringLiteral("Calibration record"));
        QVERIFY(lines.contains(QStringLiteral("Reference file,\"%1\"").arg(referencePath_)));

        // A folder that does not exist makes the save fail with a single error prompt.
        window_.prompts.pushFile(files_.filePath(QStringLiteral("no/such/folder/record.csv")));
        dialog->btnSaveRecord->click();
        QCOMPARE(window_.prompts.errors().size(), 1);
        dialog->close();
    }
};

// A full application is needed because the window and dialog are widgets.
QTEST_MAIN(TestCalibrateDialog)
#include "tst_CalibrateDialog.moc"
