// The "Part Program" panel through its real widgets, on a project without a
// stage: what the operator is told when a program cannot be run or saved,
// Escape and "Stop" ending a run with nothing further sent, a batch report's
// path, and the panel's controls by keyboard and for assistive tools.

#include "program/PlateProgram.h"

#include "microstage/features/TFeatureOperations.h"
#include "microstage/inspection/Inspection.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/program/ui/TProgramPanel.h"
#include "testing/TScriptedPrompts.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Program;

// Drives a real TProgramPanel over fresh feature tables and scripted prompts. The run's callbacks
// log into sent_ and finished_, so tests can check what reached the stage and which parts were
// finished.
class TestProgramPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    // Destroys the panel before the next init builds a new one over the same tables and prompts.
    void cleanup() { panel_.reset(); }
    void refusesWhatCannotBeRun_data();
    void refusesWhatCannotBeRun();
    void stopsByEscapeAndButton();
    void savesTheTaughtProgram();
    void runsABatch();
    void keyboardAndAccessibleNames();

private:
    // The path is returned even when the file could not be opened, so the panel's own read is what
    // reports the failure.
    QString WriteProgram(const QString& name, const QByteArray& text) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
        return path;
    }
    // Looks a button up by its object name. It is null when no such child exists, and callers use
    // the result directly.
    QPushButton* Button(const char* name) const {
        return panel_->findChild<QPushButton*>(QLatin1String(name));
    }

    QTemporaryDir dir_;
    // The four tables handed to TFeatureOperations. init resets their row counts before every
    // test.
    TTextTable features_{FeatureCol::ArcCount}, data_{4}, distances_{6}, angles_{7};
    TNoDrawing drawing_;
    platform::TScriptedPrompts prompts_;
    std::unique_ptr<TFeatureOperations> operations_;
    TInspection inspection_;
    // One entry per command sent, plus "withdrawn" for each withdrawal. finished_ takes the
    // serial, then the report path, for each finished part.
    QStringList sent_;
    QStringList finished_;
    std::unique_ptr<TProgramPanel> panel_;
};

// The order matters. Prompts, logs, inspection and tables are reset first, the operations are
// rebuilt over those tables, and only then is the context built, since it holds operations_.get().
void TestProgramPanel::init() {
    prompts_.clear();
    sent_.clear();
    finished_.clear();
    inspection_ = TInspection();
    for (TTextTable* table : {&features_, &data_, &distances_, &angles_})
        table->SetRowCount(TTextTable::DefaultRowCount);
    // Recreated so that no feature state carries over from an earlier test.
    operations_ = std::make_unique<TFeatureOperations>(
        TFeatureTables{&features_, &data_, &distances_, &angles_}, drawing_, prompts_);
    TProgramContext context;
    // The frame provider always returns a default TPartFrame, so a point with a nominal is driven
    // to as soon as its step begins. Sending and withdrawing only log, and the calibration is the
    // default.
    context.run = {operations_.get(),
                   &inspection_,
                   [] {},
                   [] { return std::optional<TPartFrame>(TPartFrame{}); },
                   [this](const QString& command) { sent_.append(command); },
                   [this] { sent_.append(QStringLiteral("withdrawn")); },
                   [] { return CalibrationParameters{}; }};
    // Default run settings. Clearing is always allowed and does nothing.
    context.settings = [] { return RunSettings{}; };
    context.mayClear = [] { return true; };
    context.clearPart = [] {};
    // Records the serial, then the report path, for every part the run finishes.
    context.partFinished = [this](const PartProgram&, const QString& serial,
                                  const QString& report) { finished_ << serial << report; };
    // Reports are written into the temporary directory, which runsABatch checks against.
    context.folder = [this] { return dir_.path(); };
    // Lengths are shown to three decimals in every text the panel builds.
    context.millimetres = [](double value) { return QString::number(value, 'f', 3); };
    // The panel is shown so that the focus and keyboard tests have a window to activate.
    panel_ = std::make_unique<TProgramPanel>(std::move(context), prompts_);
    panel_->show();
}

void TestProgramPanel::refusesWhatCannotBeRun_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("told");
    QTest::newRow("a newer version")
        << QByteArray("microstage-program 2\npoint 1 manual\n") << "Line 1:";
    QTest::newRow("a step of a newer version")
        << QByteArray("microstage-program 1\npoint 1 manual\nscan L1\n") << "Line 3:";
    QTest::newRow("a characteristic that does not read")
        << QByteArray("microstage-program 1\npoint 1 manual\ncharacteristic 1,Weight,C1,,1,,,,,\n")
        << "Line 3:";
    QTest::newRow("no steps") << QByteArray("microstage-program 1\nname \"empty\"\n")
                              << "has no steps";
}

// The program file is answered through the scripted file prompt. After Run, the panel stays Idle
// and exactly one error or message is told, holding the fragment, with no command sent.
void TestProgramPanel::refusesWhatCannotBeRun() {
    QFETCH(QByteArray, text);
    QFETCH(QString, told);
    prompts_.pushFile(WriteProgram(QStringLiteral("bad.program"), text));
    Button("btnRunProgram")->click();
    QCOMPARE(panel_->CurrentMode(), TProgramPanel::Mode::Idle);
    const QStringList said = prompts_.errors() + prompts_.messages();
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].contains(told), qPrintable(said[0]));
    QVERIFY(sent_.isEmpty());
}

void TestProgramPanel::stopsByEscapeAndButton() {
    // A program whose point is driven to at once (the part's frame is the stage's).
    const QString program =
        WriteProgram(QStringLiteral("go.program"),
                     "microstage-program 1\nname \"Go\"\npoint 1 at 10 0 0\npoint 2 at 20 0 0\n");
    // Runs the same program twice: stopped by Escape the first time, by the Stop button the
    // second.
    for (const bool escape : {true, false}) {
        sent_.clear();
        prompts_.pushFile(program);
        // Answers the question for the part's serial number.
        prompts_.pushTexts(QStringList{QStringLiteral("SN 9")});
        // With the position live before Run, the first point's go-to is sent at once, hence
        // exactly one command below.
        panel_->SetPositionLive(true);
        Button("btnRunProgram")->click();
        QCOMPARE(panel_->CurrentMode(), TProgramPanel::Mode::Running);
        QCOMPARE(sent_.size(), 1);
        QVERIFY(Button("btnStopProgram")->isEnabled());
        QVERIFY(!Button("btnRunProgram")->isEnabled());
        QVERIFY(panel_->findChild<QLabel*>(QStringLiteral("lblProgramPart"))
                    ->text()
                    .contains(QStringLiteral("serial SN 9")));
        if (escape) {
            // keyClick reaches the panel only once its window is active, so that is awaited first.
            panel_->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(panel_.get()));
            QTest::keyClick(panel_.get(), Qt::Key_Escape);
        } else
            Button("btnStopProgram")->click();
        QCOMPARE(panel_->CurrentMode(), TProgramPanel::Mode::Idle);
        // Nothing further: the next point and the stage standing still send nothing.
        panel_->PointRecorded(1, 10, 0, 0);
        // The stage standing at the first target must not count as an arrival after the stop.
        panel_->LivePosition(10, 0, 0);
        // Still only the one command sent before the stop, and no part finished.
        QCOMPARE(sent_.size(), 1);
        QVERIFY(finished_.isEmpty());
    }
}

// The text in the instruction field when a point is recorded becomes that step's instruction.
void TestProgramPanel::savesTheTaughtProgram() {
    Button("btnRecordProgram")->click();
    QCOMPARE(panel_->CurrentMode(), TProgramPanel::Mode::Teaching);
    panel_->findChild<QLineEdit*>(QStringLiteral("edProgramInstruction"))
        ->setText(QStringLiteral("left edge"));
    panel_->PointRecorded(1, 1, 2, 3);
    QCOMPARE(panel_->Recorder()->Steps().at(0).instruction, QStringLiteral("left edge"));

    // A revision that is no number is told, and teaching goes on.
    prompts_.pushTexts(QStringList{QStringLiteral("Plate"), QStringLiteral("two")});
    // Stop asks for the name, then the revision. "two" is not a number, so exactly one message is
    // told and the panel stays in Teaching.
    Button("btnStopProgram")->click();
    QCOMPARE(panel_->CurrentMode(), TProgramPanel::Mode::Teaching);
    QCOMPARE(prompts_.messages().size(), 1);
    // A folder that cannot be written: said, and teaching goes on.
    prompts_.pushTexts(QStringList{QStringLiteral("Plate"), QStringLiteral("2")});
    // The chosen folder does not exist, so writing fails with one error and teaching goes on.
    prompts_.pushFile(dir_.filePath(QStringLiteral("no such folder/plate.program")));
    Button("btnStopProgram")->click();
    QCOMPARE(panel_->CurrentMode(), TProgramPanel::Mode::Teaching);
    QCOMPARE(prompts_.errors().size(), 1);
    QVERIFY(
        prompts_.errors()[0].startsWith(QStringLiteral("The part program could not be written")));
    // Saved: the suffix added, the steps there.
    prompts_.pushTexts(QStringList{QStringLiteral("Plate"), QStringLiteral("2")});
    // Given without a suffix, the file is saved as plate.program, which is then read back.
    prompts_.pushFile(dir_.filePath(QStringLiteral("plate")));
    Button("btnStopProgram")->click();
    QCOMPARE(panel_->CurrentMode(), TProgramPanel::Mode::Idle);
    QFile file(dir_.filePath(QStringLiteral("plate.program")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto read = ReadProgram(QString::fromUtf8(file.readAll()));
    QVERIFY2(read.program, qPrintable(read.error));
    QCOMPARE(read.program->name, QStringLiteral("Plate"));
    QCOMPARE(read.program->steps.size(), std::size_t(1));
}

// With reports on, the pattern's {program}, {serial} and {part} are filled in: program "One",
// serial A1, part 1 give "One A1 #1.pdf" in the context's folder.
void TestProgramPanel::runsABatch() {
    const QString program = WriteProgram(QStringLiteral("one.program"),
                                         "microstage-program 1\nname \"One\"\nrevision 4\n"
                                         "point 1 at 10 0 0 note \"the corner\"\n");
    panel_->findChild<QCheckBox*>(QStringLiteral("chkProgramReports"))->setChecked(true);
    panel_->findChild<QLineEdit*>(QStringLiteral("edReportPattern"))
        ->setText(QStringLiteral("{program} {serial} #{part}.pdf"));
    panel_->SetPositionLive(true);
    prompts_.pushFile(program);
    prompts_.pushTexts(QStringList{QStringLiteral("A1")});
    Button("btnRunProgram")->click();
    auto* step = panel_->findChild<QLabel*>(QStringLiteral("lblProgramStep"));
    // The step label shows the step's note after "Step n of m: ".
    QCOMPARE(step->text(), QStringLiteral("Step 1 of 1: the corner"));
    QVERIFY(!Button("btnNextPart")->isEnabled());
    // The run takes whatever point number arrives (7 here), and the program's only step finishes
    // the part.
    panel_->PointRecorded(7, 10, 0, 0);
    QCOMPARE(panel_->CurrentMode(), TProgramPanel::Mode::Idle);
    QCOMPARE(finished_, (QStringList{"A1", QDir(dir_.path()).filePath("One A1 #1.pdf")}));

    // The next part with one action: its serial number, then the same program.
    QVERIFY(Button("btnNextPart")->isEnabled());
    // Next part asks only for a serial, reuses the same program and counts the part as number 2.
    prompts_.pushTexts(QStringList{QStringLiteral("A2")});
    Button("btnNextPart")->click();
    QCOMPARE(panel_->PartNumber(), 2);
    QCOMPARE(panel_->CurrentMode(), TProgramPanel::Mode::Running);
    QVERIFY(panel_->findChild<QLabel*>(QStringLiteral("lblProgramPart"))
                ->text()
                .startsWith(QStringLiteral("Part 2 of the batch, serial A2, program \"One\" "
                                           "revision 4")));
    panel_->PointRecorded(8, 10, 0, 0);
    // The second part's serial and report path follow the first part's pair.
    QCOMPARE(finished_.mid(2), (QStringList{"A2", QDir(dir_.path()).filePath("One A2 #2.pdf")}));
    // Cancelling the serial number's question starts nothing.
    prompts_.pushTexts(std::nullopt);
    // The serial question is cancelled: nothing starts, and the part number stays 2.
    Button("btnNextPart")->click();
    QCOMPARE(panel_->CurrentMode(), TProgramPanel::Mode::Idle);
    QCOMPARE(panel_->PartNumber(), 2);
}

// Every listed control must accept Tab focus and carry a non-empty accessible name.
void TestProgramPanel::keyboardAndAccessibleNames() {
    // Every control reached by Tab, in reading order, and named for assistive tools.
    const QStringList expected{"btnRecordProgram", "btnRunProgram",        "btnNextPart",
                               "btnStopProgram",   "edProgramInstruction", "chkProgramReports",
                               "edReportPattern"};
    for (const QString& name : expected) {
        auto* widget = panel_->findChild<QWidget*>(name);
        QVERIFY2(widget, qPrintable(name));
        QVERIFY2(widget->focusPolicy() & Qt::TabFocus, qPrintable(name));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY2(accessible && !accessible->text(QAccessible::Name).isEmpty(), qPrintable(name));
    }
    // Only the enabled ones take the focus: Record, Run, then the report choice.
    panel_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(panel_.get()));
    // Starting from Record, three Tabs reach Run, the report checkbox and the pattern. Next part,
    // Stop and the instruction field are skipped in Idle.
    Button("btnRecordProgram")->setFocus();
    QStringList order{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(order, (QStringList{"btnRecordProgram", "btnRunProgram", "chkProgramReports",
                                 "edReportPattern"}));
}

// Needs a full QApplication because the panel's widgets are created and shown.
QTEST_MAIN(TestProgramPanel)
#include "tst_ProgramPanel.moc"
