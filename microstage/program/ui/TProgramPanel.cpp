/*
 * A group box for teaching and running part programs, in one of the modes Idle, Teaching or
 * Running. Record creates a recorder and a watch, and the window's point, feature and inspection
 * notices become steps until Stop saves them through the prompts. Run reads a program file and
 * asks for a serial. StartPart then builds a fresh host and run for each part and connects their
 * signals to ShowRun, and PartDone hands the part to the context. live_ is kept so each new run
 * starts knowing the link's state. The recorder holds frame_, and each run holds host_, so the
 * panel keeps both alive for as long as they are used.
 */
#include "microstage/program/ui/TProgramPanel.h"

#include "microstage/features/TFeatureOperations.h"
#include "microstage/files/TextFileCodec.h"
#include "microstage/inspection/Inspection.h"
#include "microstage/program/InspectionSteps.h"
#include "platform/Prompts.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

using Program::TProgramRun;

namespace {

// Shared by the save and the open prompt.
const QString ProgramFilter = QStringLiteral("Part programs (*.program)|*.program");

// Sets the object name and accessible name and returns the widget, so creating and naming fit in
// one expression.
template <typename T> T* Named(T* widget, const char* name, const QString& accessible) {
    widget->setObjectName(QLatin1String(name));
    widget->setAccessibleName(accessible);
    return widget;
}

} // namespace

// frame_ is built from context_.run.frame after context_ took the moved argument, so it reads the
// member, not the moved-from parameter; this relies on context_ being declared before frame_.
TProgramPanel::TProgramPanel(TProgramContext context, platform::IPrompts& prompts, QWidget* parent)
    : QGroupBox(QStringLiteral("Part Program"), parent)
    , context_(std::move(context))
    , prompts_(prompts)
    , frame_(context_.run.frame) {
    setObjectName(QStringLiteral("gbPartProgram"));
    // Its elapsed milliseconds are the times LivePosition hands to the run's arrival watch.
    clock_.start();
    CreateControls();
    // Needs the controls created above, since SetMode enables them and fills the labels.
    SetMode(Mode::Idle);
}

TProgramPanel::~TProgramPanel() = default;

void TProgramPanel::CreateControls() {
    auto* grid = new QGridLayout(this);
    auto* buttons = new QHBoxLayout;
    btnRecord_ = Named(new QPushButton(QStringLiteral("Record program"), this), "btnRecordProgram",
                       QStringLiteral("Record program"));
    btnRecord_->setToolTip(QStringLiteral("Teach a program: what is measured, fitted and "
                                          "inspected from now on becomes its steps"));
    btnRun_ = Named(new QPushButton(QStringLiteral("Run program"), this), "btnRunProgram",
                    QStringLiteral("Run program"));
    btnRun_->setToolTip(QStringLiteral("Measure a part with a program, the stage driven to each "
                                       "point once the alignment is known"));
    btnNextPart_ = Named(new QPushButton(QStringLiteral("Next part"), this), "btnNextPart",
                         QStringLiteral("Next part"));
    btnNextPart_->setToolTip(QStringLiteral("Run the program again on the next part of the batch"));
    btnStop_ = Named(new QPushButton(QStringLiteral("Stop"), this), "btnStopProgram",
                     QStringLiteral("Stop the program"));
    btnStop_->setToolTip(QStringLiteral("Stop recording and save the program, or stop the run "
                                        "where it is; nothing more is sent to the stage (Esc)"));
    for (QPushButton* button : {btnRecord_, btnRun_, btnNextPart_, btnStop_}) {
        // Off, so Enter in a line edit does not press one of these as a dialog default.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 0, 1, 2);

    lblStep_ = Named(new QLabel(this), "lblProgramStep", QStringLiteral("Program step"));
    QFont bold = lblStep_->font();
    bold.setBold(true);
    lblStep_->setFont(bold);
    lblStep_->setWordWrap(true);
    grid->addWidget(lblStep_, 1, 0, 1, 2);
    lblDistance_ =
        Named(new QLabel(this), "lblProgramDistance", QStringLiteral("Distance to the nominal"));
    lblDistance_->setWordWrap(true);
    grid->addWidget(lblDistance_, 2, 0, 1, 2);
    lblPart_ = Named(new QLabel(this), "lblProgramPart", QStringLiteral("Part of the batch"));
    grid->addWidget(lblPart_, 3, 0, 1, 2);

    auto* instruction = new QLabel(QStringLiteral("Instruction for the next step"), this);
    edInstruction_ = Named(new QLineEdit(this), "edProgramInstruction",
                           QStringLiteral("Instruction for the next step"));
    edInstruction_->setPlaceholderText(QStringLiteral("left edge, 3 points from bottom to top"));
    instruction->setBuddy(edInstruction_);
    grid->addWidget(instruction, 4, 0);
    grid->addWidget(edInstruction_, 4, 1);

    chkReports_ = Named(new QCheckBox(QStringLiteral("Write each part's report as"), this),
                        "chkProgramReports", QStringLiteral("Write each part's report"));
    edReportPattern_ = Named(new QLineEdit(QStringLiteral("{program} {serial} {date}.pdf"), this),
                             "edReportPattern", QStringLiteral("Report file name"));
    edReportPattern_->setToolTip(QStringLiteral("In the data folder; {program}, {serial}, {part} "
                                                "and {date} are filled in"));
    grid->addWidget(chkReports_, 5, 0);
    grid->addWidget(edReportPattern_, 5, 1);
    grid->setColumnStretch(1, 1);

    connect(btnRecord_, &QPushButton::clicked, this, &TProgramPanel::btnRecordClick);
    connect(btnRun_, &QPushButton::clicked, this, &TProgramPanel::btnRunClick);
    connect(btnNextPart_, &QPushButton::clicked, this, &TProgramPanel::btnNextPartClick);
    connect(btnStop_, &QPushButton::clicked, this, &TProgramPanel::btnStopClick);
    // Escape stops a run from anywhere in the window the panel is in.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Fires anywhere in the panel's window, not only when the panel has focus.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // In Idle, Escape is left to the rest of the window.
        if (mode_ != Mode::Idle)
            btnStopClick();
    });
}

void TProgramPanel::SetMode(Mode mode) {
    // Taken before the assignment, so ModeChanged goes out only on a real change while buttons and
    // labels are always refreshed.
    const bool changed = mode_ != mode;
    mode_ = mode;
    btnRecord_->setEnabled(mode == Mode::Idle);
    btnRun_->setEnabled(mode == Mode::Idle);
    // Only after a run that finished; a stopped or failed run leaves it off until a new program is
    // run.
    btnNextPart_->setEnabled(mode == Mode::Idle && run_ &&
                             run_->CurrentState() == TProgramRun::State::Finished);
    btnStop_->setEnabled(mode != Mode::Idle);
    edInstruction_->setEnabled(mode == Mode::Teaching);
    if (mode == Mode::Teaching)
        ShowTeaching();
    else
        ShowRun();
    if (changed)
        Q_EMIT ModeChanged(mode);
}

// ---- teaching ----

void TProgramPanel::btnRecordClick() {
    if (mode_ != Mode::Idle)
        return;
    // Points taught after an alignment gets into force get a nominal through frame_, which reads
    // the context's frame each time.
    recorder_ = std::make_unique<Program::TProgramRecorder>(frame_);
    watch_ = std::make_unique<Program::TTeachWatch>(*recorder_);
    // Begin comes before Teaching, so what exists at this moment is not taught.
    watch_->Begin(context_.run.features->List(), *context_.run.inspection);
    SetMode(Mode::Teaching);
}

void TProgramPanel::PointRecorded(int number, double x, double y, double z) {
    if (mode_ == Mode::Teaching) {
        // The count before is the index the new point step gets, so the instruction lands on that
        // step and is then cleared for the next one.
        const std::size_t before = recorder_->Steps().size();
        recorder_->PointMeasured(number, {x, y, z});
        if (!edInstruction_->text().trimmed().isEmpty()) {
            recorder_->SetInstruction(int(before), edInstruction_->text().trimmed());
            edInstruction_->clear();
        }
        ShowTeaching();
    } else if (mode_ == Mode::Running && run_) {
        // The run takes the point only if its current step is a point step.
        run_->MeasuredPoint(number);
    }
}

void TProgramPanel::FeaturesChanged() {
    if (mode_ != Mode::Teaching)
        return;
    const std::size_t before = recorder_->Steps().size();
    watch_->FeaturesChanged(context_.run.features->List());
    // An instruction is given only when the watch added steps, to the step at the old count.
    if (recorder_->Steps().size() > before && !edInstruction_->text().trimmed().isEmpty()) {
        recorder_->SetInstruction(int(before), edInstruction_->text().trimmed());
        edInstruction_->clear();
    }
    ShowTeaching();
}

void TProgramPanel::InspectionChanged() {
    if (mode_ != Mode::Teaching)
        return;
    watch_->InspectionChanged(*context_.run.inspection);
    // Every inspection change is compared, whatever window made it.
    ShowTeaching();
}

void TProgramPanel::ShowTeaching() {
    if (!recorder_)
        return;
    const auto& steps = recorder_->Steps();
    lblStep_->setText(QStringLiteral("Recording: %1 steps so far").arg(steps.size()));
    lblDistance_->setText(QStringLiteral("Measure, fit and inspect the part as usual; \"Stop\" "
                                         "saves the program."));
    lblPart_->clear();
}

bool TProgramPanel::SaveTaught() {
    // Cancel returns false, and recording goes on with nothing lost.
    const auto texts = prompts_.askTexts(
        QStringLiteral("Save the part program"),
        QStringLiteral("The program's name and revision (the results are kept under them)."),
        {QStringLiteral("Name"), QStringLiteral("Revision")}, {QString(), QStringLiteral("1")});
    if (!texts)
        return false;
    bool ok = false;
    // Only a whole number from 1: "0", "1.5" or "two" is refused, and the recording stays open.
    const int revision = texts->value(1).trimmed().toInt(&ok);
    if (!ok || revision < 1) {
        prompts_.showMessage(QStringLiteral("\"%1\" is not a revision: write a whole number from "
                                            "1, and save again.")
                                 .arg(texts->value(1)));
        return false;
    }
    const auto path = prompts_.chooseSaveFile(QStringLiteral("Save the part program"),
                                              context_.folder(), ProgramFilter);
    if (!path)
        return false;
    // A name without suffix gets ".program": "bracket" becomes "bracket.program", while
    // "bracket.v2" stays as written.
    const QString file =
        QFileInfo(*path).suffix().isEmpty() ? *path + QStringLiteral(".program") : *path;
    QString error;
    // The name is trimmed; an empty one is saved as such and later replaced by the file name when
    // run.
    if (!Program::SaveProgram(file, recorder_->Program(texts->value(0).trimmed(), revision),
                              &error)) {
        prompts_.showError(error);
        return false;
    }
    return true;
}

// ---- running ----

void TProgramPanel::btnRunClick() {
    if (mode_ != Mode::Idle)
        return;
    const auto chosen = TextFileCodec::ChooseAndReadText(
        prompts_, QStringLiteral("Run a part program"), context_.folder(), ProgramFilter);
    if (!chosen)
        return;
    const auto read = Program::ReadProgram(chosen->text, Program::CheckInspectionStep);
    if (!read.program) {
        prompts_.showError(QStringLiteral("The part program %1 cannot be run.\r%2\rCorrect the "
                                          "file, or teach the program again.")
                               .arg(QDir::toNativeSeparators(chosen->path), read.error));
        return;
    }
    if (read.program->steps.empty()) {
        prompts_.showMessage(QStringLiteral("The part program %1 has no steps.")
                                 .arg(QDir::toNativeSeparators(chosen->path)));
        return;
    }
    // The context may refuse before anything is changed; program_ is still the old one here.
    if (!context_.mayClear())
        return;
    program_ = *read.program;
    // An unnamed program takes the file's name: "bracket.program" gives "bracket", used in the
    // label and report names.
    if (program_.name.isEmpty())
        program_.name = QFileInfo(chosen->path).completeBaseName();
    // Zero, so the first StartPart makes it 1 while AskSerial already speaks of part 1.
    part_ = 0;
    // Cancelling the serial leaves the new program loaded but no run started.
    if (!AskSerial())
        return;
    StartPart();
}

void TProgramPanel::btnNextPartClick() {
    // Needs an earlier run: program_ stays and part_ counts on.
    if (mode_ != Mode::Idle || !run_ || !AskSerial())
        return;
    StartPart();
}

// The prompt shows part_ + 1 because StartPart raises part_ only afterwards.
bool TProgramPanel::AskSerial() {
    const auto texts = prompts_.askTexts(
        QStringLiteral("Next part"),
        QStringLiteral("Part %1 of the batch: its serial number (may stay empty).").arg(part_ + 1),
        {QStringLiteral("Serial number")}, {QString()});
    if (!texts)
        return false;
    // Trimmed; an empty serial is allowed and becomes "no-serial" in report names.
    serial_ = texts->value(0).trimmed();
    return true;
}

void TProgramPanel::StartPart() {
    ++part_;
    context_.clearPart();
    // The old run holds a reference to the old host, so it goes before host_ is replaced.
    run_.reset();
    host_ = std::make_unique<Program::TPartRunHost>(context_.run);
    run_ = std::make_unique<TProgramRun>(program_, *host_, context_.settings());
    connect(run_.get(), &TProgramRun::StepChanged, this, &TProgramPanel::ShowRun);
    connect(run_.get(), &TProgramRun::StateChanged, this, &TProgramPanel::ShowRun);
    connect(run_.get(), &TProgramRun::DistanceChanged, this, &TProgramPanel::ShowRun);
    // The run already stopped itself; the panel only returns to Idle and tells the operator.
    connect(run_.get(), &TProgramRun::Problem, this, [this](const QString& message) {
        SetMode(Mode::Idle);
        prompts_.showError(message + QStringLiteral("\rThe run has stopped at this step."));
    });
    connect(run_.get(), &TProgramRun::Finished, this, &TProgramPanel::PartDone);
    SetMode(Mode::Running);
    // Given before Start, so the first go-to is sent at once or waits for the link.
    run_->SetPositionLive(live_);
    run_->Start();
}

void TProgramPanel::PartDone() {
    SetMode(Mode::Idle);
    // An empty path when the box is not checked.
    context_.partFinished(program_, serial_, chkReports_->isChecked() ? ReportPath() : QString());
    ShowRun();
}

QString TProgramPanel::ReportPath() const {
    // Made from the pattern as it stands now, with today's date, in the data folder.
    return QDir(context_.folder())
        .filePath(Program::BatchFileName(edReportPattern_->text(), program_.name, serial_, part_,
                                         QDate::currentDate()));
}

void TProgramPanel::btnStopClick() {
    if (mode_ == Mode::Teaching) {
        if (!SaveTaught())
            return; // still recording: nothing taught is lost
        // Dropped only after a successful save, so a failed or cancelled save keeps recording.
        recorder_.reset();
        watch_.reset();
        // With no earlier run, ShowRun keeps a label text that is not empty, so this message stays
        // after SetMode.
        lblStep_->setText(QStringLiteral("The program has been saved."));
        SetMode(Mode::Idle);
        return;
    }
    if (mode_ == Mode::Running && run_)
        run_->Stop();
    SetMode(Mode::Idle);
}

void TProgramPanel::LivePosition(double x, double y, double z) {
    if (mode_ == Mode::Running && run_)
        run_->LivePosition({x, y, z}, clock_.elapsed());
}

void TProgramPanel::SetPositionLive(bool live) {
    // Kept for the next StartPart even when no run exists.
    live_ = live;
    if (run_)
        run_->SetPositionLive(live);
}

void TProgramPanel::ShowRun() {
    if (!run_) {
        // Keeps any text already there, e.g. the saved message, and fills the default only into a
        // blank label.
        lblStep_->setText(mode_ == Mode::Idle && lblStep_->text().isEmpty()
                              ? QStringLiteral("No program is running.")
                              : lblStep_->text());
        lblDistance_->clear();
        lblPart_->clear();
        return;
    }
    lblStep_->setText(run_->StepText());
    QString what;
    switch (run_->CurrentState()) {
    case TProgramRun::State::Idle:
        what = QStringLiteral("Stopped: nothing more is sent to the stage.");
        break;
    case TProgramRun::State::WaitingLink:
        what = QStringLiteral("Waiting for the stage's position: the stage is sent on when it is "
                              "live again.");
        break;
    case TProgramRun::State::Travelling:
        what = QStringLiteral("The stage is on its way to the point.");
        break;
    case TProgramRun::State::Measuring:
        // A distance exists only with a nominal and an alignment in force, which is when the stage
        // was sent; without one the operator drives by joystick.
        what = run_->DistanceToNominal()
                   ? QStringLiteral("Set the cross-hair and press the measure button.")
                   : QStringLiteral("Drive to the point by joystick, set the cross-hair and "
                                    "press the measure button.");
        break;
    case TProgramRun::State::Finished:
        what = QStringLiteral("Part finished: \"Next part\" measures the next one.");
        break;
    }
    // The distance comes first, ahead of the state's instruction, and is formatted by the context.
    if (const auto distance = run_->DistanceToNominal())
        what =
            QStringLiteral("%1 mm from the nominal. ").arg(context_.millimetres(*distance)) + what;
    lblDistance_->setText(what);
    // E.g. Part 3 of the batch, serial A7, program "bracket" revision 2; with no serial the middle
    // part is left out.
    lblPart_->setText(
        QStringLiteral("Part %1 of the batch%2, program \"%3\" revision %4")
            .arg(part_)
            .arg(serial_.isEmpty() ? QString() : QStringLiteral(", serial %1").arg(serial_))
            .arg(program_.name)
            .arg(program_.revision));
}
