// Saving and loading tables and projects through the dialogs, against a
// window stand-in and scripted prompts, in a temporary data folder.

#include "SpecialFiles.h"
#include "TFakeFileHost.h"
#include "microstage/files/TFileOperations.h"
#include "microstage/files/TextFileCodec.h"
#include "testing/TScriptedPrompts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using platform::TScriptedPrompts;

// Registers platform::Answer as a metatype so it can be a QTest data column, as the two data
// functions for unsaved-data questions use it.
Q_DECLARE_METATYPE(platform::Answer)

namespace {

// Passed to TFileOperations in init; saveAllTablesSkipsOnlyCancelled checks that every save dialog
// receives exactly this filter string.
const QString Filter = QStringLiteral("Tavlin Project Files (*.prj)|*.PRJ");

// A file that cannot be opened reads as an empty QByteArray, the same as an empty file; tests that
// must tell the two apart use QFile::exists.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed open or short write is recorded as a test failure, but the macros return only from this
// helper, so the calling test goes on.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Renders each data row as "row:cell,cell,..." so whole tables compare as string lists. Row 0, the
// header, is left out, and so is any row whose cells are all empty. For example, row 1 with cells
// 1, 3, 0.5 becomes "1:1,3,0.5". An empty result therefore means no non-blank data row.
QStringList Rows(const TTextTable& table) {
    QStringList rows;
    for (int row = 1; row < table.RowCount(); ++row) {
        QStringList cells;
        for (int col = 0; col < table.ColCount(); ++col)
            cells.append(table.Cell(col, row));
        // Joining with an empty separator gives an empty string only when every cell of the row is
        // empty.
        if (!cells.join(QString()).isEmpty())
            rows.append(QString::number(row) + u':' + cells.join(u','));
    }
    return rows;
}

} // namespace

// Each test slot starts from a fresh fake host, fresh scripted prompts and a fresh
// TFileOperations, all built by init in an emptied temporary folder.
class TestFileOperations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init before every test function and before every data row of a data-driven test.
    void init();

    void saveAllTablesSkipsOnlyCancelled();
    void tableRoundTrip_data();
    void tableRoundTrip();
    void loadCoordinatesSetsCounterAndPlots();
    void loadDistancesKeepsTheRest();
    void loadEmptyFileEmptiesTable();
    void loadLongFileReportsLeftOut();
    void cancelledOrMissingLoadChangesNothing_data();
    void cancelledOrMissingLoadChangesNothing();

    void newProjectAsksForName();
    void saveProjectRefusesName_data();
    void saveProjectRefusesName();
    void projectRoundTrip();
    void fullProjectRoundTrip();
    void leadingSpaceNameRoundTrip();
    void savingAgainReplacesFile();
    void saveIntoMissingFolderReportsError();
    void failedSaveKeepsPreviousFile();
    void refuseForeignFileBeforeClearing();
    void cutShortProjectStopsAtEnd_data();
    void cutShortProjectStopsAtEnd();
    void oldWindowsFileLoads();

    void unsavedDataAsksFirst_data();
    void unsavedDataAsksFirst();
    void tableLoadAsksForItsUnsavedRows_data();
    void tableLoadAsksForItsUnsavedRows();
    void savedOrLoadedDataAsksNothing_data();
    void savedOrLoadedDataAsksNothing();
    void loadsOnlyRegularFiles_data();
    void loadsOnlyRegularFiles();
    void savesReplaceOnlyRegularFiles_data();
    void savesReplaceOnlyRegularFiles();
    void saveThroughLinkReplacesTarget();
    void longFieldsAreCutAndTold();

private:
    // Every file a test reads or writes is named through this helper, so it lies inside the
    // temporary folder.
    QString Path(const QString& name) const { return dir_.filePath(name); }
    void FillSample();

    // Created once for the test object; init empties it and recreates it before each case.
    QTemporaryDir dir_;
    std::unique_ptr<TFakeFileHost> host_;
    std::unique_ptr<TScriptedPrompts> prompts_;
    // Declared after host_ and prompts_, so it is destroyed before the objects it was built from.
    std::unique_ptr<TFileOperations> files_;
};

void TestFileOperations::init() {
    QVERIFY(dir_.isValid());
    // Emptied whole: FIFOs, links and folders of earlier cases included.
    QDir(dir_.path()).removeRecursively();
    QVERIFY(QDir().mkpath(dir_.path()));
    host_ = std::make_unique<TFakeFileHost>();
    prompts_ = std::make_unique<TScriptedPrompts>();
    // The first folder is where SaveProject writes "<name>.prj", as
    // saveIntoMissingFolderReportsError shows by replacing it. The save dialogs are checked to
    // open on the temporary folder.
    files_ = std::make_unique<TFileOperations>(
        *host_, *prompts_, TFileOperations::Folders{dir_.path(), dir_.path(), Filter});
}

// Puts three coordinate rows, two distance rows and one angle row in place. The counter is set to
// match the three coordinate rows, so later checks for 3 show that a refused load left the counter
// alone.
void TestFileOperations::FillSample() {
    host_->Fill(TableKind::Coordinates, 3);
    host_->Fill(TableKind::Distances, 2);
    host_->Fill(TableKind::Angles, 1);
    host_->counter = 3;
}

void TestFileOperations::saveAllTablesSkipsOnlyCancelled() {
    FillSample();
    // The queued answers are taken in push order, and the tables are saved in the order
    // coordinate, distance, angle. The nullopt therefore cancels the coordinate save, and the
    // distance and angle tables go to d.txt and a.txt.
    prompts_->pushFile(std::nullopt);
    prompts_->pushFile(Path("d.txt"));
    prompts_->pushFile(Path("a.txt"));
    files_->SaveAllTables();

    const auto& calls = prompts_->calls();
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls[0].title, QStringLiteral("Select save file for coordinate data"));
    QCOMPARE(calls[1].title, QStringLiteral("Select save file for distance data"));
    QCOMPARE(calls[2].title, QStringLiteral("Select save file for angle data"));
    for (const auto& call : calls) {
        QCOMPARE(call.kind, TScriptedPrompts::CallKind::ChooseSaveFile);
        QCOMPARE(call.folder, dir_.path());
        QCOMPARE(call.filter, Filter);
    }
    // entryList sorts by name, hence a.txt before d.txt; no file exists for the cancelled
    // coordinate table.
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), (QStringList{"a.txt", "d.txt"}));
    // A saved table holds only its data rows, with CRLF endings and no header line: here the
    // single angle row that Fill wrote.
    QCOMPARE(ReadAll(Path("a.txt")), QByteArray("1,1.001,1.002,1.003,1.004,1.005,1.006\r\n"));
}

void TestFileOperations::tableRoundTrip_data() {
    QTest::addColumn<TableKind>("kind");
    QTest::newRow("coordinates") << TableKind::Coordinates;
    QTest::newRow("distances") << TableKind::Distances;
    QTest::newRow("angles") << TableKind::Angles;
}

void TestFileOperations::tableRoundTrip() {
    QFETCH(TableKind, kind);
    host_->Fill(kind, 5);
    // A non-numeric cell checks that the save and load pass text through unchanged instead of
    // parsing it as a number.
    host_->Table(kind).SetCell(3, 2, QStringLiteral("***.***"));
    const QStringList before = Rows(host_->Table(kind));

    prompts_->pushFile(Path("t.txt"));
    QVERIFY(files_->SaveTable(kind));
    host_->Table(kind).ClearRows();
    // A leftover cell at row 9, past the five rows in the file, checks that the load clears rows
    // the file does not reach.
    host_->Table(kind).SetCell(0, 9, QStringLiteral("stale"));
    prompts_->pushFile(Path("t.txt"));
    files_->LoadTable(kind);

    QCOMPARE(Rows(host_->Table(kind)), before);
    QVERIFY(prompts_->errors().isEmpty());
    QVERIFY(prompts_->messages().isEmpty());
}

void TestFileOperations::loadCoordinatesSetsCounterAndPlots() {
    // The file has 15 lines: 12 full rows, a blank line, a row padded with spaces and a row with
    // only two fields.
    QByteArray bytes;
    for (int i = 1; i <= 12; ++i)
        bytes += QByteArray::number(i) + ",1.000,2.000," + QByteArray::number(i) + ".000\r\n";
    bytes += "\r\n"; // blank: a row, counted
    // Spaces around the fields check that each field is trimmed before it is stored and plotted.
    bytes += " 3 , 1.5 , 2 , -4 \r\n7,1.000\r\n";
    WriteAll(Path("c.txt"), bytes);
    // Twenty old rows are more than the file holds, so rows 16 to 20 must be cleared by the load.
    host_->Fill(TableKind::Coordinates, 20);
    host_->plotted = {"old series point"};

    prompts_->pushFile(Path("c.txt"));
    files_->LoadTable(TableKind::Coordinates);

    // The counter counts every line of the file, the blank one included: 12 + 1 + 2 = 15.
    QCOMPARE(host_->counter, 15);
    // Only a coordinate load resets the plot series; it then clears and scrolls table 0. Compare
    // the distance load, whose log has no "series".
    QCOMPARE(host_->log, (QStringList{"series", "clear 0", "scroll 0"}));
    QCOMPARE(host_->plotted.size(), 15);
    QCOMPARE(host_->plotted[11], QStringLiteral("1.000 2.000 12.000"));
    QCOMPARE(host_->plotted[13], QStringLiteral("1.5 2 -4"));
    const TTextTable& t = host_->Table(TableKind::Coordinates);
    QCOMPARE(t.Cell(0, 14), QStringLiteral("3"));
    QCOMPARE(t.Cell(3, 14), QStringLiteral("-4"));
    QVERIFY(t.Cell(0, 13).isEmpty());
    QCOMPARE(t.Cell(1, 15), QStringLiteral("1.000"));
    QVERIFY(t.Cell(2, 15).isEmpty());
    QVERIFY(t.Cell(0, 16).isEmpty()); // the old rows beyond the file are gone
    // The header row is kept through the load.
    QCOMPARE(t.Cell(0, 0), QStringLiteral("Pt"));
}

void TestFileOperations::loadDistancesKeepsTheRest() {
    FillSample();
    host_->plotted = {"kept"};
    const QStringList coordinates = Rows(host_->Table(TableKind::Coordinates));
    const QStringList angles = Rows(host_->Table(TableKind::Angles));
    WriteAll(Path("d.txt"), "1,3,0.5,0.5,0.5,0.866\r\n");

    prompts_->pushFile(Path("d.txt"));
    files_->LoadTable(TableKind::Distances);

    // A distance load touches only table 1 and leaves the plot, the counter and the other two
    // tables as they were.
    QCOMPARE(host_->log, (QStringList{"clear 1", "scroll 1"}));
    QCOMPARE(host_->plotted, QStringList{"kept"});
    QCOMPARE(host_->counter, 3);
    QCOMPARE(Rows(host_->Table(TableKind::Coordinates)), coordinates);
    QCOMPARE(Rows(host_->Table(TableKind::Angles)), angles);
    QCOMPARE(Rows(host_->Table(TableKind::Distances)), QStringList{"1:1,3,0.5,0.5,0.5,0.866"});
}

// An empty file is loaded as zero rows: the table is emptied, the counter drops to 0 and the plot
// series is still reset.
void TestFileOperations::loadEmptyFileEmptiesTable() {
    FillSample();
    WriteAll(Path("empty.txt"), QByteArray());
    prompts_->pushFile(Path("empty.txt"));
    files_->LoadTable(TableKind::Coordinates);
    QVERIFY(Rows(host_->Table(TableKind::Coordinates)).isEmpty());
    QCOMPARE(host_->counter, 0);
    QVERIFY(host_->log.contains("series"));
}

void TestFileOperations::loadLongFileReportsLeftOut() {
    QByteArray bytes;
    for (int i = 1; i <= 1002; ++i)
        bytes += QByteArray::number(i) + ",0,0,0\r\n";
    WriteAll(Path("long.txt"), bytes);
    prompts_->pushFile(Path("long.txt"));
    files_->LoadTable(TableKind::Coordinates);

    // 1002 lines arrive but the table holds 999, so the counter stops at 999 and row 999 holds
    // point 999.
    QCOMPARE(host_->counter, 999);
    QCOMPARE(host_->Table(TableKind::Coordinates).Cell(0, 999), QStringLiteral("999"));
    // The message reports the rest of the file: 1002 - 999 = 3 lines not loaded.
    QCOMPARE(prompts_->messages(),
             QStringList{"The coordinate table holds at most 999 rows: 3 more lines of the file "
                         "were not loaded."});
}

void TestFileOperations::cancelledOrMissingLoadChangesNothing_data() {
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("project");
    QTest::newRow("table cancelled") << true << false;
    QTest::newRow("table file missing") << false << false;
    QTest::newRow("project cancelled") << true << true;
    QTest::newRow("project file missing") << false << true;
}

void TestFileOperations::cancelledOrMissingLoadChangesNothing() {
    QFETCH(bool, cancel);
    QFETCH(bool, project);
    FillSample();
    host_->name = QStringLiteral("Kept");
    host_->plotted = {"kept"};
    const QStringList before = Rows(host_->Table(TableKind::Coordinates));
    // Cancelling pushes nullopt; otherwise the dialog returns a file that does not exist, for the
    // table load as well as the project load.
    prompts_->pushFile(cancel ? std::nullopt : std::optional<QString>(Path("missing.prj")));
    if (project)
        files_->LoadProject();
    else
        files_->LoadTable(TableKind::Coordinates);

    // In all four rows nothing is cleared, scrolled or plotted, and the name, counter and
    // coordinates stay. Only the missing file gives an error, and that error names the file.
    QVERIFY(host_->log.isEmpty());
    QCOMPARE(Rows(host_->Table(TableKind::Coordinates)), before);
    QCOMPARE(host_->counter, 3);
    QCOMPARE(host_->name, QStringLiteral("Kept"));
    QCOMPARE(prompts_->errors().size(), cancel ? 0 : 1);
    if (!cancel)
        QVERIFY(prompts_->errors().first().contains(QStringLiteral("missing.prj")));
}

void TestFileOperations::newProjectAsksForName() {
    FillSample();
    host_->name = QStringLiteral("Old");
    // No answer is queued for any question here; the test checks only the emptied state and the
    // single message that asks for a name.
    files_->NewProject();
    QVERIFY(host_->name.isEmpty());
    QCOMPARE(host_->counter, 0);
    QVERIFY(Rows(host_->Table(TableKind::Angles)).isEmpty());
    QCOMPARE(prompts_->messages(), QStringList{"Please enter a project name"});
}

void TestFileOperations::saveProjectRefusesName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // Empty and whitespace-only names are refused with the request for a name. Names that hold a
    // path separator are refused as file names.
    QTest::newRow("empty") << QString() << "Please enter a project name";
    QTest::newRow("only spaces") << "   "
                                 << "Please enter a project name";
    QTest::newRow("parent folder") << "../escape"
                                   << "cannot be used as a file name";
    QTest::newRow("subfolder") << "sub/name"
                               << "cannot be used as a file name";
}

void TestFileOperations::saveProjectRefusesName() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    FillSample();
    host_->name = name;
    // The refusal comes as a message, not an error, and no file is written, either in the folder
    // or beside it.
    QVERIFY(!files_->SaveProject());
    QCOMPARE(prompts_->messages().size(), 1);
    QVERIFY(prompts_->messages().first().contains(message));
    QVERIFY(QDir(dir_.path()).entryList(QDir::Files).isEmpty());
    // A name with "../" must not create a file in the parent of the temporary folder.
    QVERIFY(!QFile::exists(QDir(dir_.path()).filePath("../escape.prj")));
    QVERIFY(prompts_->errors().isEmpty());
}

void TestFileOperations::projectRoundTrip() {
    FillSample();
    // Column 4 of the first angle row gets a non-numeric cell, to check that project files keep
    // such text too.
    host_->Table(TableKind::Angles).SetCell(4, 1, QStringLiteral("***.***"));
    host_->name = QStringLiteral("Bracket A");
    // Indexed by size_t(kind), so the three kinds are taken as indexes 0 to 2 of the array.
    std::array<QStringList, 3> before;
    for (const TableKind kind : AllTableKinds)
        before[size_t(kind)] = Rows(host_->Table(kind));

    QVERIFY(files_->SaveProject());
    QCOMPARE(files_->ProjectPath(), Path("Bracket A.prj"));
    const QByteArray saved = ReadAll(Path("Bracket A.prj"));
    // A project file begins with [General], the project name line and a "Filed on" line that holds
    // the host's timestamp, and it ends with [End].
    QVERIFY(
        saved.startsWith("[General]\r\nProject Name = Bracket A\r\nFiled on 2009Mar03_140509\r\n"));
    QVERIFY(saved.endsWith("[End]\r\n"));

    host_->ClearAll();
    host_->name.clear();
    host_->log.clear();
    // A counter of 42 checks that the load sets the counter from the coordinate rows, 3, and does
    // not keep the old value.
    host_->counter = 42;
    prompts_->pushFile(Path("Bracket A.prj"));
    files_->LoadProject();

    QCOMPARE(host_->name, QStringLiteral("Bracket A"));
    QCOMPARE(host_->counter, 3);
    QCOMPARE(host_->plotted.size(), 3);
    // All three tables are cleared before any is scrolled, after one reset of the plot series.
    QCOMPARE(host_->log, (QStringList{"series", "clear 0", "clear 1", "clear 2", "scroll 0",
                                      "scroll 1", "scroll 2"}));
    for (const TableKind kind : AllTableKinds)
        QCOMPARE(Rows(host_->Table(kind)), before[size_t(kind)]);

    // Saving the loaded project again changes nothing but the time of filing.
    host_->timestamp = QStringLiteral("2009Mar03_150000");
    QVERIFY(files_->SaveProject());
    QByteArray again = ReadAll(Path("Bracket A.prj"));
    // replace changes `again` in place; putting the time digits back must give the first file byte
    // for byte.
    QCOMPARE(again.replace("150000", "140509"), saved);
}

void TestFileOperations::fullProjectRoundTrip() {
    // 999 rows per table is the table limit seen in loadLongFileReportsLeftOut; a full project
    // must load with no message about rows left out.
    for (const TableKind kind : AllTableKinds)
        host_->Fill(kind, 999);
    host_->name = QStringLiteral("Full");
    std::array<QStringList, 3> before;
    for (const TableKind kind : AllTableKinds)
        before[size_t(kind)] = Rows(host_->Table(kind));
    QVERIFY(files_->SaveProject());

    host_->ClearAll();
    prompts_->pushFile(Path("Full.prj"));
    files_->LoadProject();
    for (const TableKind kind : AllTableKinds)
        QCOMPARE(Rows(host_->Table(kind)), before[size_t(kind)]);
    QCOMPARE(host_->counter, 999);
    QVERIFY(prompts_->messages().isEmpty());
}

void TestFileOperations::leadingSpaceNameRoundTrip() {
    host_->Fill(TableKind::Coordinates, 1);
    host_->name = QStringLiteral(" Spaced");
    QVERIFY(files_->SaveProject());
    QVERIFY(QFile::exists(Path(" Spaced.prj")));
    // The separator "= " is followed by the leading space of the name, hence two spaces; the load
    // must keep the space and not trim it away.
    QVERIFY(ReadAll(Path(" Spaced.prj")).contains("\r\nProject Name =  Spaced\r\n"));

    host_->name.clear();
    prompts_->pushFile(Path(" Spaced.prj"));
    files_->LoadProject();
    QCOMPARE(host_->name, QStringLiteral(" Spaced"));
}

void TestFileOperations::savingAgainReplacesFile() {
    host_->Fill(TableKind::Coordinates, 2);
    host_->name = QStringLiteral("Twice");
    QVERIFY(files_->SaveProject());
    // Clearing the rows checks that the second save writes the coordinate header followed directly
    // by [Distances].
    host_->Table(TableKind::Coordinates).ClearRows();
    host_->timestamp = QStringLiteral("2009Mar03_140510");
    QVERIFY(files_->SaveProject());
    const QByteArray saved = ReadAll(Path("Twice.prj"));
    QVERIFY(saved.contains("Filed on 2009Mar03_140510\r\n[Coordinates]\r\nPoint, X, Y, Z\r\n"
                           "[Distances]\r\n"));
    // Only the one project file is left in the folder after the replacement.
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList{"Twice.prj"});
}

void TestFileOperations::saveIntoMissingFolderReportsError() {
    host_->name = QStringLiteral("Lost");
    // A project folder that does not exist makes SaveProject fail with one error that names the
    // file.
    files_->SetFolders({Path("no such folder"), dir_.path(), Filter});
    QVERIFY(!files_->SaveProject());
    QCOMPARE(prompts_->errors().size(), 1);
    QVERIFY(prompts_->errors().first().contains(QStringLiteral("Lost.prj")));
}

void TestFileOperations::failedSaveKeepsPreviousFile() {
#ifdef Q_OS_UNIX
    // A file-size limit makes the write fail part-way, as a full disk would.
    host_->Fill(TableKind::Coordinates, 2);
    host_->name = QStringLiteral("Kept");
    QVERIFY(files_->SaveProject());
    const QByteArray good = ReadAll(Path("Kept.prj"));

    // 999 coordinate rows make a file past the 4096-byte limit set below, so the write fails
    // part-way.
    host_->Fill(TableKind::Coordinates, 999);
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered, so the process may restore it afterwards without privileges.
    small.rlim_cur = 4096;
    // Ignoring SIGXFSZ makes the write past the limit return an error instead of ending the test
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = files_->SaveProject();
    // The limit and signal handler are restored before any check, because a failing QCOMPARE
    // returns from the function at once.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!saved);
    QCOMPARE(prompts_->errors().size(), 1);
    // The earlier file keeps its bytes, and no temporary file is left beside it.
    QCOMPARE(ReadAll(Path("Kept.prj")), good);
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList{"Kept.prj"});
#else
    QSKIP("needs a file-size limit");
#endif
}

void TestFileOperations::refuseForeignFileBeforeClearing() {
    FillSample();
    host_->name = QStringLiteral("Kept");
    // A table file with a .prj name lacks the [General] and [Coordinates] header lines a project
    // file needs.
    WriteAll(Path("table.prj"), "1,1.000,2.000,3.000\r\n2,0,0,0\r\n");
    prompts_->pushFile(Path("table.prj"));
    files_->LoadProject();

    // The file is refused before anything is cleared: no log entries, and the name and counter are
    // unchanged.
    QVERIFY(host_->log.isEmpty());
    QCOMPARE(host_->name, QStringLiteral("Kept"));
    QCOMPARE(host_->counter, 3);
    QCOMPARE(prompts_->messages(),
             QStringList{"table.prj is not a project file: it must begin with the lines "
                         "[General] and, on line 4, [Coordinates]."});
}

void TestFileOperations::cutShortProjectStopsAtEnd_data() {
    // rest follows the two coordinate rows; distances is the number of distance rows expected;
    // missing is the first section line absent, or empty for a whole file.
    QTest::addColumn<QByteArray>("rest");
    QTest::addColumn<int>("distances");
    QTest::addColumn<QString>("missing");
    QTest::newRow("no [Distances]") << QByteArray() << 0 << "[Distances]";
    QTest::newRow("no [Angles]") << QByteArray("[Distances]\r\nPt 1, Pt 2\r\n1,2,0,0,0,0\r\n") << 1
                                 << "[Angles]";
    QTest::newRow("no [End]") << QByteArray("[Distances]\r\nh\r\n1,2,0,0,0,0\r\n[Angles]\r\nh\r\n")
                              << 1 << "[End]";
    QTest::newRow("whole") << QByteArray("[Distances]\r\nh\r\n[Angles]\r\nh\r\n[End]\r\n") << 0
                           << QString();
}

// What a cut-short file holds is loaded, and then the operator hears that the
// file ended early.
void TestFileOperations::cutShortProjectStopsAtEnd() {
    QFETCH(QByteArray, rest);
    QFETCH(int, distances);
    QFETCH(QString, missing);
    WriteAll(Path("cut.prj"),
             "[General]\r\nProject Name = Cut\r\nFiled on x\r\n[Coordinates]\r\nPoint, X, Y, Z\r\n"
             "1,1.000,2.000,3.000\r\n2,1.000,2.000,3.000\r\n" +
                 rest);
    prompts_->pushFile(Path("cut.prj"));
    files_->LoadProject();

    // In every row the two coordinate rows load. The angle section never holds a row, so the angle
    // table stays empty.
    QCOMPARE(host_->counter, 2);
    QCOMPARE(host_->name, QStringLiteral("Cut"));
    QCOMPARE(Rows(host_->Table(TableKind::Coordinates)).size(), 2);
    QCOMPARE(Rows(host_->Table(TableKind::Distances)).size(), distances);
    QVERIFY(Rows(host_->Table(TableKind::Angles)).isEmpty());
    if (missing.isEmpty())
        QCOMPARE(prompts_->messages(), QStringList());
    else
        QCOMPARE(prompts_->messages(),
                 QStringList{"cut.prj ends early: its line " + missing +
                             " is missing. The rows it holds have been loaded; check that nothing "
                             "is missing, then save the project to complete the file."});

    // Until it is saved again, the cut-short file's project counts as unsaved.
    QCOMPARE(files_->HasUnsavedData(), !missing.isEmpty());
    // A cut-short file makes ClearAll ask, and Cancel keeps the rows (counter 2). A whole file
    // makes it ask nothing, so the queued answer goes unused and the tables are emptied (counter
    // 0).
    prompts_->pushAnswer(platform::Answer::Cancel);
    files_->ClearAll();
    QCOMPARE(host_->counter, missing.isEmpty() ? 0 : 2);
    // Both cases save Cut.prj under the loaded name, so the name outlasts ClearAll. The save
    // completes the file with [End] and clears the unsaved state.
    QVERIFY(files_->SaveProject());
    QVERIFY(!files_->HasUnsavedData());
    QVERIFY(ReadAll(Path("Cut.prj")).endsWith("[End]\r\n"));
}

void TestFileOperations::oldWindowsFileLoads() {
    // Written in the one-byte encoding: one byte per character in Windows-1252.
    WriteAll(Path("old.prj"),
             "[General]\r\nProject Name = Bohrung \xD8 12 M\xFCller\r\nFiled on "
             "2006Mar07_142503\r\n[Coordinates]\r\nPoint, X, Y, Z\r\n"
             "1,1.000,2.000,3.000\r\n[Distances]\r\nx\r\n[Angles]\r\nx\r\n[End]\r\n");
    prompts_->pushFile(Path("old.prj"));
    files_->LoadProject();
    // The bytes are read through the one-byte encoding that the comment above names, not as UTF-8,
    // and give this name.
    QCOMPARE(host_->name, QStringLiteral("Bohrung Ø 12 Müller"));
    QCOMPARE(host_->counter, 1);

    // Saved again it is Windows-1252 as before, under the same name.
    QVERIFY(files_->SaveProject());
    // The file name follows the decoded name, while the content keeps the original one-byte
    // encoding.
    QVERIFY(ReadAll(Path("Bohrung Ø 12 Müller.prj"))
                .contains("Project Name = Bohrung \xD8 12 M\xFCller\r\n"));
}

void TestFileOperations::unsavedDataAsksFirst_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<platform::Answer>("answer");
    QTest::addColumn<bool>("emptied"); // the tables were emptied or replaced
    // The three actions times three answers give nine rows. Yes and No both let the action empty
    // or replace the tables; Cancel stops it.
    for (const QString action : {"New", "Clear", "Load"}) {
        const QByteArray a = action.toLatin1();
        QTest::addRow("%s, yes", a.constData()) << action << platform::Answer::Yes << true;
        QTest::addRow("%s, no", a.constData()) << action << platform::Answer::No << true;
        QTest::addRow("%s, cancel", a.constData()) << action << platform::Answer::Cancel << false;
    }
}

// "New", "Clear" and the project's "Load" ask before unsaved data goes: Yes
// saves the project as its Save does, No discards, Cancel changes nothing.
void TestFileOperations::unsavedDataAsksFirst() {
    QFETCH(QString, action);
    QFETCH(platform::Answer, answer);
    QFETCH(bool, emptied);
    // other.prj is a whole project with empty tables, so a Load that goes ahead leaves no distance
    // rows, just as New and Clear do.
    WriteAll(Path("other.prj"), "[General]\r\nProject Name = Other\r\nFiled on x\r\n"
                                "[Coordinates]\r\nPoint, X, Y, Z\r\n[Distances]\r\nh\r\n"
                                "[Angles]\r\nh\r\n[End]\r\n");
    FillSample();
    host_->name = QStringLiteral("Bracket");
    const QStringList before = Rows(host_->Table(TableKind::Distances));
    prompts_->pushAnswer(answer);
    prompts_->pushFile(Path("other.prj"));
    if (action == QLatin1String("New"))
        files_->NewProject();
    else if (action == QLatin1String("Clear"))
        files_->ClearAll();
    else
        files_->LoadProject();

    // The question comes before any file dialog.
    QCOMPARE(prompts_->calls().first().kind, TScriptedPrompts::CallKind::AskYesNoCancel);
    QCOMPARE(prompts_->questions(), QStringList{"Save current data?"});
    // Yes saves the project under the host's name, and the saved file holds the distance row that
    // Fill wrote.
    QCOMPARE(QFile::exists(Path("Bracket.prj")), answer == platform::Answer::Yes);
    if (answer == platform::Answer::Yes)
        QVERIFY(ReadAll(Path("Bracket.prj")).contains("\r\n1,1.001,1.002,1.003,1.004,1.005\r\n"));
    QCOMPARE(Rows(host_->Table(TableKind::Distances)).isEmpty(), emptied);
    if (!emptied) {
        QCOMPARE(Rows(host_->Table(TableKind::Distances)), before);
        QCOMPARE(host_->name, QStringLiteral("Bracket"));
        QCOMPARE(host_->counter, 3);
        // After Cancel only the question was asked; the load's file dialog is not opened.
        QCOMPARE(prompts_->calls().size(), 1); // no file dialog either
    }
}

void TestFileOperations::tableLoadAsksForItsUnsavedRows_data() {
    // One of "unsaved", "saved" or "empty".
    QTest::addColumn<QString>("state"); // of the distance table before its load
    QTest::addColumn<platform::Answer>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("unsaved, yes") << "unsaved" << platform::Answer::Yes << true << true;
    QTest::newRow("unsaved, no") << "unsaved" << platform::Answer::No << true << true;
    QTest::newRow("unsaved, cancel") << "unsaved" << platform::Answer::Cancel << true << false;
    QTest::newRow("saved") << "saved" << platform::Answer::Cancel << false << true;
    // Only the table being replaced counts: the coordinates stay.
    QTest::newRow("only other tables unsaved")
        << "empty" << platform::Answer::Cancel << false << true;
}

void TestFileOperations::tableLoadAsksForItsUnsavedRows() {
    QFETCH(QString, state);
    QFETCH(platform::Answer, answer);
    QFETCH(bool, asked);
    QFETCH(bool, loaded);
    host_->name = QStringLiteral("Bracket");
    host_->Fill(TableKind::Coordinates, 3);
    if (state != QLatin1String("empty"))
        host_->Fill(TableKind::Distances, 2);
    if (state == QLatin1String("saved")) {
        prompts_->pushFile(Path("saved.txt"));
        QVERIFY(files_->SaveTable(TableKind::Distances));
        // Removes the record of the save, so the checks below see only the load's calls.
        prompts_->clear();
    }
    const QStringList before = Rows(host_->Table(TableKind::Distances));
    WriteAll(Path("d.txt"), "1,3,0.5,0.5,0.5,0.866\r\n");
    prompts_->pushAnswer(answer);
    prompts_->pushFile(Path("d.txt"));
    files_->LoadTable(TableKind::Distances);

    QCOMPARE(prompts_->questions(), asked ? QStringList{"Save current data?"} : QStringList());
    // Yes saves the whole project, not only the distance table, and only when the question was
    // asked.
    QCOMPARE(QFile::exists(Path("Bracket.prj")), answer == platform::Answer::Yes && asked);
    if (QFile::exists(Path("Bracket.prj")))
        QVERIFY(ReadAll(Path("Bracket.prj")).contains("\r\n1,1.001,1.002,1.003,1.004,1.005\r\n"));
    QCOMPARE(Rows(host_->Table(TableKind::Distances)),
             loaded ? QStringList{"1:1,3,0.5,0.5,0.5,0.866"} : before);
    // In every row the coordinate table keeps its three rows.
    QCOMPARE(Rows(host_->Table(TableKind::Coordinates)).size(), 3);
}

void TestFileOperations::savedOrLoadedDataAsksNothing_data() {
    QTest::addColumn<QString>("before");
    // The empty value fills nothing, so there is no data to be unsaved.
    QTest::newRow("nothing recorded") << "";
    QTest::newRow("project saved") << "save project";
    QTest::newRow("project loaded") << "load project";
    QTest::newRow("tables saved one by one") << "save tables";
}

// With nothing unsaved the three buttons act as they always did: no question.
// A change after the save counts as unsaved again.
void TestFileOperations::savedOrLoadedDataAsksNothing() {
    QFETCH(QString, before);
    host_->name = QStringLiteral("Kept");
    if (!before.isEmpty())
        FillSample();
    if (before == QLatin1String("save project") || before == QLatin1String("load project"))
        QVERIFY(files_->SaveProject());
    if (before == QLatin1String("load project")) {
        prompts_->pushFile(Path("Kept.prj"));
        files_->LoadProject();
    }
    if (before == QLatin1String("save tables")) {
        // SaveAllTables takes the three queued names in coordinate, distance, angle order. Saving
        // each table counts as saving the data.
        for (const char* name : {"c.txt", "d.txt", "a.txt"})
            prompts_->pushFile(Path(name));
        files_->SaveAllTables();
    }
    QVERIFY(!files_->HasUnsavedData());
    // With nothing unsaved, ClearAll empties the tables without asking.
    files_->ClearAll();
    QVERIFY(prompts_->questions().isEmpty());
    QVERIFY(Rows(host_->Table(TableKind::Coordinates)).isEmpty());

    // New rows after the clear make the data unsaved again, so NewProject asks exactly once.
    host_->Fill(TableKind::Angles, 1);
    QVERIFY(files_->HasUnsavedData());
    files_->NewProject();
    QCOMPARE(prompts_->questions(), QStringList{"Save current data?"});
}

void TestFileOperations::loadsOnlyRegularFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("project");
    QTest::addColumn<QString>("reason");
    const QString notRegular =
        QStringLiteral(": it is not a regular file (a folder, a device or a pipe). Please choose "
                       "a file.");
    // Each case is run for a table load and for a project load; the row names begin with "table, "
    // or "project, ".
    for (const bool project : {false, true}) {
        const QByteArray what = project ? "project, " : "table, ";
        QTest::addRow("%sfifo", what.constData()) << "fifo" << project << notRegular;
        QTest::addRow("%slink to fifo", what.constData())
            << "link to fifo" << project << notRegular;
        QTest::addRow("%slink to /dev/zero", what.constData())
            << "link to /dev/zero" << project << notRegular;
        QTest::addRow("%sfolder", what.constData()) << "folder" << project << notRegular;
        QTest::addRow("%slarger than 8 MB", what.constData())
            << "large" << project
            << ": it is larger than 8 MB, far more than a table or project file holds. Please "
               "choose another file.";
    }
}

// A FIFO would block the window until something writes to it, a device never
// ends: such files, and files past the bound, are refused unread.
void TestFileOperations::loadsOnlyRegularFiles() {
    QFETCH(QString, kind);
    QFETCH(bool, project);
    QFETCH(QString, reason);
    const QString path = Path("odd.prj");
    if (kind == QLatin1String("large"))
        WriteAll(path, "[General]\r\nP\r\nF\r\n[Coordinates]\r\n" +
                           QByteArray(int(TextFileCodec::MaxFileBytes), '\n'));
    else
        QVERIFY(SpecialFiles::make(kind, path));
    prompts_->pushFile(path);
    if (project)
        files_->LoadProject();
    else
        files_->LoadTable(TableKind::Coordinates);
    // Exactly one error is given, naming the path in native separators, and the host log shows
    // that nothing was cleared or loaded.
    QCOMPARE(prompts_->errors(),
             QStringList{"Cannot open " + QDir::toNativeSeparators(path) + reason});
    QVERIFY(host_->log.isEmpty());
}

void TestFileOperations::savesReplaceOnlyRegularFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("project");
    for (const bool project : {false, true}) {
        const QByteArray what = project ? "project, " : "table, ";
        QTest::addRow("%sfifo", what.constData()) << "fifo" << project;
        QTest::addRow("%slink to fifo", what.constData()) << "link to fifo" << project;
        QTest::addRow("%sfolder", what.constData()) << "folder" << project;
    }
}

// A save renames a new file over its target: over a FIFO or a device node
// that would put a regular file in its place.
void TestFileOperations::savesReplaceOnlyRegularFiles() {
    QFETCH(QString, kind);
    QFETCH(bool, project);
    FillSample();
    host_->name = QStringLiteral("odd");
    const QString path = Path("odd.prj");
    QVERIFY(SpecialFiles::make(kind, path));
    prompts_->pushFile(path);
    // The project save and the table save both return false for a special file at the chosen path.
    QVERIFY(!(project ? files_->SaveProject() : files_->SaveTable(TableKind::Coordinates)));
    QCOMPARE(prompts_->errors(),
             QStringList{"Cannot save to " + QDir::toNativeSeparators(path) +
                         ": it is not a regular file (a folder, a device or a pipe). Please "
                         "choose another file name."});
    // The special file is still in place, and the data still counts as unsaved.
    QVERIFY(SpecialFiles::stillSpecial(path));
    QVERIFY(files_->HasUnsavedData());
}

void TestFileOperations::saveThroughLinkReplacesTarget() {
    FillSample();
    WriteAll(Path("target.txt"), "old\r\n");
    // link.txt is a symbolic link to target.txt, which holds old content.
    QVERIFY(QFile::link(Path("target.txt"), Path("link.txt")));
    prompts_->pushFile(Path("link.txt"));
    QVERIFY(files_->SaveTable(TableKind::Angles));
    // The save writes through the link: the link stays a link and the target gets the angle row.
    QVERIFY(QFileInfo(Path("link.txt")).isSymLink());
    QCOMPARE(ReadAll(Path("target.txt")), QByteArray("1,1.001,1.002,1.003,1.004,1.005,1.006\r\n"));
}

// A field longer than any number is cut to the bound, and the operator hears
// how many were cut.
void TestFileOperations::longFieldsAreCutAndTold() {
    WriteAll(Path("giant.txt"), "1,1.000,2.000,3.000\r\n2," + QByteArray(4 * 1024 * 1024, '9') +
                                    ",0,0\r\n3,0,0," + QByteArray(300, 'x') + "\r\n");
    prompts_->pushFile(Path("giant.txt"));
    files_->LoadTable(TableKind::Coordinates);
    const TTextTable& t = host_->Table(TableKind::Coordinates);
    QCOMPARE(t.Cell(1, 2).size(), TableFiles::MaxCellLength);
    // The field after the long one still lands in its own column.
    QCOMPARE(t.Cell(2, 2), QStringLiteral("0"));
    QCOMPARE(t.Cell(3, 3), QString(TableFiles::MaxCellLength, u'x'));
    // All three lines are loaded, so the counter is 3, and the message reports the two cut fields.
    QCOMPARE(host_->counter, 3);
    QCOMPARE(prompts_->messages(),
             QStringList{"2 fields of the file were longer than 256 characters, far longer than "
                         "any number, and have been cut to that length. Please check the file."});
}

// Runs the tests under a QCoreApplication, with no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestFileOperations)
#include "tst_file_operations.moc"
