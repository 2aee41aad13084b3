/*
 * Carries out the table and project saves and loads behind the window's buttons, using IFileHost
 * for tables, views, point counter and project name, and IPrompts for dialogs and messages.
 * Unsaved changes are found by comparing each table's current row lines with a snapshot in saved_,
 * plus savedAfterEnd_ for the lines after "[End]" and incomplete_ for a project file that ended
 * early. Each operation that empties or replaces data first passes MayDiscardData or AskToSave.
 * Loads then run in a fixed order: choose and read, check, clear, Fill (which plots, counts and
 * marks saved), and only then report what was cut or left out.
 */
#include "microstage/files/TFileOperations.h"

#include "microstage/files/IFileHost.h"
#include "microstage/files/ProjectFile.h"
#include "microstage/files/TextFileCodec.h"
#include "microstage/measure/TTextTable.h"
#include "platform/Logging.h"
#include "platform/Prompts.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// Shown by both NewProject and SaveProject when the host reports no project name.
const QString NoProjectName = QStringLiteral("Please enter a project name");

// Gives the lower-case word used in the "left out" message, such as "The angle table holds at most
// ...".
QString TableName(TableKind kind) {
    switch (kind) {
    case TableKind::Coordinates:
        return QStringLiteral("coordinate");
    case TableKind::Distances:
        return QStringLiteral("distance");
    case TableKind::Angles:
        return QStringLiteral("angle");
    }
    // Reached only for a value outside the three listed kinds, which gives an empty word.
    return {};
}

} // namespace

TFileOperations::TFileOperations(IFileHost& host, platform::IPrompts& prompts, Folders folders)
    : host_(host)
    , prompts_(prompts)
    , folders_(std::move(folders)) {}

// The error is both logged and shown, so callers only need the false to stop, and they must not
// mark anything saved.
bool TFileOperations::Write(const QString& path, const QStringList& lines) {
    QString error;
    if (TextFileCodec::WriteLines(path, lines, error))
        return true;
    qCInfo(lcFiles).noquote() << error;
    prompts_.showError(error);
    return false;
}

// The open dialog has no title and starts in dialogFolder with dialogFilter, the same settings the
// save dialogs use.
std::optional<QString> TFileOperations::ChooseAndRead(QString& text) {
    const auto path =
        prompts_.chooseOpenFile(QString(), folders_.dialogFolder, folders_.dialogFilter);
    if (!path)
        return std::nullopt;
    QString error;
    if (TextFileCodec::ReadText(*path, text, error))
        return path;
    qCInfo(lcFiles).noquote() << error;
    prompts_.showError(error);
    return std::nullopt;
}

void TFileOperations::MarkSaved(TableKind kind) {
    saved_[static_cast<size_t>(kind)] = TableFiles::RowLines(host_.Table(kind));
}

// A table with no rows never counts as unsaved, even when its snapshot holds rows, so an emptied
// table raises no "Save current data?" question.
bool TFileOperations::HasUnsavedRows(TableKind kind) const {
    // The tables' texts are compared rather than their changes counted: a
    // measured point, a computed row, a deletion and a load all show there.
    const QStringList rows = TableFiles::RowLines(host_.Table(kind));
    return !rows.isEmpty() && rows != saved_[static_cast<size_t>(kind)];
}

// Checks in order: the early-ended flag, then each table's rows, then the host's lines after
// "[End]". The first difference found answers true.
bool TFileOperations::HasUnsavedData() const {
    // A project file that ended early is complete only once saved again.
    if (incomplete_)
        return true;
    for (const TableKind kind : AllTableKinds) {
        if (HasUnsavedRows(kind))
            return true;
    }
    const QStringList afterEnd = host_.ProjectLinesAfterEnd();
    return !afterEnd.isEmpty() && afterEnd != savedAfterEnd_;
}

bool TFileOperations::MayDiscardData() {
    return !HasUnsavedData() || AskToSave();
}

// Yes saves the whole project, not one table, so a failed project save (for example when no name
// has been entered) also stops the caller.
bool TFileOperations::AskToSave() {
    switch (prompts_.askYesNoCancel(platform::DialogKind::Information,
                                    QStringLiteral("Save current data?"))) {
    case platform::Answer::Yes:
        return SaveProject();
    case platform::Answer::No:
        return true;
    case platform::Answer::Cancel:
        break;
    }
    // Cancel, and any answer not listed above, stops the caller.
    return false;
}

// Only a successful write moves the snapshot, so a cancelled or failed save leaves the table
// counted as unsaved.
bool TFileOperations::SaveTable(TableKind kind) {
    const auto path = prompts_.chooseSaveFile(TableFiles::SaveDialogTitle(kind),
                                              folders_.dialogFolder, folders_.dialogFilter);
    if (!path || !Write(*path, TableFiles::RowLines(host_.Table(kind))))
        return false;
    MarkSaved(kind);
    return true;
}

// Each SaveTable result is ignored, so a cancel or failure on one table still opens the next
// dialog.
void TFileOperations::SaveAllTables() {
    for (const TableKind kind : AllTableKinds)
        SaveTable(kind);
}

// Callers cap `rows` at the table's capacity first, because rows are written from row 1 upward
// with no bound check here. Each coordinate row is handed to the host as its X, Y and Z cells
// (columns 1 to 3), and it bumps the point counter whether or not the host plots it.
int TFileOperations::Fill(TableKind kind, const QStringList& rows) {
    TTextTable& table = host_.Table(kind);
    const bool coordinates = kind == TableKind::Coordinates;
    int cut = 0;
    int row = 1;
    for (const QString& line : rows) {
        cut += TableFiles::FillRow(table, row, line);
        if (coordinates) {
            host_.PlotPointFromText(table.Cell(1, row), table.Cell(2, row), table.Cell(3, row));
            host_.SetPointCounter(host_.PointCounter() + 1);
        }
        ++row;
    }
    // Snapshotting after the fill makes the loaded rows count as saved, read back from the table
    // as RowLines sees them.
    host_.ScrollToFirstRow(kind);
    MarkSaved(kind);
    return cut;
}

void TFileOperations::ReportCutCells(int cut) {
    if (cut <= 0)
        return;
    // Worked example: cut 1 gives "1 field of the file was ... and has been cut". Cut 3 gives "3
    // fields of the file were ... and have been cut".
    prompts_.showMessage(
        QStringLiteral("%1 field%2 of the file %3 longer than %4 characters, far "
                       "longer than any number, and %5 cut to that length. "
                       "Please check the file.")
            .arg(cut)
            .arg(cut == 1 ? QString() : QStringLiteral("s"))
            .arg(cut == 1 ? QStringLiteral("was") : QStringLiteral("were"))
            .arg(TableFiles::MaxCellLength)
            .arg(cut == 1 ? QStringLiteral("has been") : QStringLiteral("have been")));
}

void TFileOperations::ReportLeftOut(int leftOut, int capacity, const QString& what) {
    if (leftOut <= 0)
        return;
    prompts_.showMessage(QStringLiteral("The %1 table holds at most %2 rows: %3 more line%4 of the "
                                        "file %5 not loaded.")
                             .arg(what)
                             .arg(capacity)
                             .arg(leftOut)
                             .arg(leftOut == 1 ? QString() : QStringLiteral("s"))
                             .arg(leftOut == 1 ? QStringLiteral("was") : QStringLiteral("were")));
}

// Only this table's unsaved rows trigger the question, but a Yes answer saves the whole project.
void TFileOperations::LoadTable(TableKind kind) {
    // The file replaces this table's rows only; the others stay as they are.
    if (HasUnsavedRows(kind) && !AskToSave())
        return;
    QString text;
    const auto path = ChooseAndRead(text);
    if (!path)
        return;
    // Nothing is cleared until a file has been read, so a cancelled or unreadable choice leaves
    // the table and views unchanged. Coordinates also lose their plotted series and restart the
    // point counter at 0, because Fill plots and counts every loaded row again.
    if (kind == TableKind::Coordinates) {
        host_.ClearAllSeries();
        host_.ClearTable(kind);
        host_.SetPointCounter(0);
    } else {
        host_.ClearTable(kind);
    }
    // Capacity is RowCount minus the header row.
    const int capacity = TableFiles::Capacity(host_.Table(kind));
    // Lines past the table's capacity are only counted.
    QStringList lines;
    int leftOut = 0;
    platform::LineReader reader(text);
    while (const auto line = reader.next()) {
        if (lines.size() < capacity)
            lines.append(line->toString());
        else
            ++leftOut;
    }
    // Reports come after the fill, so the operator sees the loaded table behind the messages.
    const int cut = Fill(kind, lines);
    ReportLeftOut(leftOut, capacity, TableName(kind));
    ReportCutCells(cut);
}

// Snapshots are taken after the host has emptied everything, so the emptied state counts as saved.
void TFileOperations::ClearAll() {
    if (!MayDiscardData())
        return;
    host_.ClearAll();
    for (const TableKind kind : AllTableKinds)
        MarkSaved(kind);
    // Whatever the host still reports after "[End]" once cleared is taken as the saved state.
    savedAfterEnd_ = host_.ProjectLinesAfterEnd();
    incomplete_ = false;
}

void TFileOperations::NewProject() {
    if (!MayDiscardData())
        return;
    // The name is cleared before the host's ClearAll. The prompt below appears when the host then
    // reports no name.
    host_.SetProjectName(QString());
    host_.ClearAll();
    for (const TableKind kind : AllTableKinds)
        MarkSaved(kind);
    savedAfterEnd_ = host_.ProjectLinesAfterEnd();
    incomplete_ = false;
    if (!host_.ProjectNamePresent())
        prompts_.showMessage(NoProjectName);
}

// For example, project folder "D:/data" and name "run1" give "D:/data/run1.prj". The name goes in
// unchanged, which is why SaveProject runs NameProblem first.
QString TFileOperations::ProjectPath() const {
    return folders_.project + u'/' + host_.ProjectName() + QStringLiteral(".prj");
}

bool TFileOperations::SaveProject() {
    if (!host_.ProjectNamePresent()) {
        prompts_.showMessage(NoProjectName);
        return false;
    }
    if (const auto problem = ProjectFile::NameProblem(host_.ProjectName())) {
        prompts_.showMessage(*problem);
        return false;
    }
    // This one snapshot is both written and stored as saved_, so the saved state is exactly what
    // went to disk even if the tables change later.
    std::array<QStringList, 3> rows;
    for (const TableKind kind : AllTableKinds)
        rows[static_cast<size_t>(kind)] = TableFiles::RowLines(host_.Table(kind));
    const QStringList afterEnd = host_.ProjectLinesAfterEnd();
    // The host's after-"[End]" lines are appended after the closing marker.
    if (!Write(ProjectPath(),
               ProjectFile::Lines(host_.ProjectName(), host_.MakeTimestampName(), rows) + afterEnd))
        return false;
    for (const TableKind kind : AllTableKinds)
        saved_[static_cast<size_t>(kind)] = rows[static_cast<size_t>(kind)];
    savedAfterEnd_ = afterEnd;
    incomplete_ = false;
    return true;
}

void TFileOperations::LoadProject() {
    if (!MayDiscardData())
        return;
    QString text;
    const auto path = ChooseAndRead(text);
    if (!path)
        return;
    // The format check comes before anything is cleared, so a wrong file leaves the current
    // project intact.
    if (!ProjectFile::LooksLikeProject(text)) {
        prompts_.showMessage(QStringLiteral("%1 is not a project file: it must begin with the "
                                            "lines [General] and, on line 4, [Coordinates].")
                                 .arg(QFileInfo(*path).fileName()));
        return;
    }
    // The capacities are read before Parse so that surplus lines are counted in leftOut rather
    // than filled.
    std::array<int, 3> capacity{};
    for (const TableKind kind : AllTableKinds)
        capacity[static_cast<size_t>(kind)] = TableFiles::Capacity(host_.Table(kind));
    const ProjectFile::Content content = ProjectFile::Parse(text, capacity);

    // Counter, series and all three tables are emptied before any Fill, so coordinates are counted
    // and plotted from zero.
    host_.SetPointCounter(0);
    host_.ClearAllSeries();
    for (const TableKind kind : AllTableKinds)
        host_.ClearTable(kind);
    host_.SetProjectName(content.name);
    int cut = 0;
    for (const TableKind kind : AllTableKinds)
        cut += Fill(kind, content.rows[static_cast<size_t>(kind)]);
    // Handed over after the tables are filled. The snapshot is then read back from the host, so
    // the host's own rendering of those lines is what counts as saved.
    host_.LoadProjectTextAfterEnd(content.afterEnd);
    savedAfterEnd_ = host_.ProjectLinesAfterEnd();
    // A missing marker keeps HasUnsavedData true until the next successful project save.
    incomplete_ = !content.missingMarker.isEmpty();
    for (const TableKind kind : AllTableKinds) {
        const auto s = static_cast<size_t>(kind);
        ReportLeftOut(content.leftOut[s], capacity[s], TableName(kind));
    }
    ReportCutCells(cut);
    if (!content.missingMarker.isEmpty())
        prompts_.showMessage(QStringLiteral("%1 ends early: its line %2 is missing. The rows it "
                                            "holds have been loaded; check that nothing is "
                                            "missing, then save the project to complete the "
                                            "file.")
                                 .arg(QFileInfo(*path).fileName(), content.missingMarker));
}
