#pragma once
// Saving and loading the three tables as comma-separated files and the whole
// project as one sectioned file, with the dialogs and messages the operator
// sees. Works on the window through IFileHost and on the dialogs through
// platform::IPrompts, so tests drive it without a window.

#include "microstage/files/TableFiles.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

class IFileHost;
namespace platform {
class IPrompts;
}

class TFileOperations {
public:
    struct Folders {
        QString project;      // where project files live: the data folder
        QString dialogFolder; // where the file dialogs start
        QString dialogFilter; // the file dialogs' filter ("description|pattern")
    };

    TFileOperations(IFileHost& host, platform::IPrompts& prompts, Folders folders = {});

    void SetFolders(Folders folders) { folders_ = std::move(folders); }

    // Whether a table holds rows that have changed since they were last
    // saved or loaded (a project's Save and Load count for all three tables,
    // a table's for that table), or the project loaded last ended early and
    // has not been saved since.
    bool HasUnsavedData() const;
    // Whether this table holds rows changed since it was last saved or loaded.
    bool HasUnsavedRows(TableKind kind) const;
    // Before the tables are emptied or replaced: with unsaved data asks
    // "Save current data?"; Yes saves the project as its Save button does and
    // goes on only when that succeeded, No goes on, Cancel stops. Without
    // unsaved data goes on without a question.
    bool MayDiscardData();

    // Asks for a file name and writes one table; false when cancelled or failed.
    bool SaveTable(TableKind kind);
    // The three save dialogs in turn; cancelling one skips only that table.
    void SaveAllTables();
    // Asks for a file and replaces the table's rows with its lines; when the
    // table holds unsaved rows, after "Save current data?" as MayDiscardData.
    void LoadTable(TableKind kind);

    // The "Clear" button: empties views, tables and the point counter, once
    // MayDiscardData agrees.
    void ClearAll();
    // Empties name, tables and views and asks for a project name, once
    // MayDiscardData agrees.
    void NewProject();
    // Writes <data folder>/<project name>.prj; true when the file was written.
    bool SaveProject();
    // Once MayDiscardData agrees, asks for a project file and replaces name,
    // tables and views with it.
    void LoadProject();

    // The path SaveProject writes for the current project name.
    QString ProjectPath() const;

private:
    // "Save current data?": Yes saves the project and goes on when that
    // succeeded, No goes on, Cancel stops.
    bool AskToSave();
    bool Write(const QString& path, const QStringList& lines);
    // Shows the open dialog and reads the chosen file; the file's path, or
    // nothing when cancelled or unreadable (the error has been shown).
    std::optional<QString> ChooseAndRead(QString& text);
    // Fills one table from row lines; coordinate rows are plotted and counted.
    // Returns how many cells were cut to their bound.
    int Fill(TableKind kind, const QStringList& rows);
    void ReportLeftOut(int leftOut, int capacity, const QString& what);
    void ReportCutCells(int cut);
    // The table's rows as they stand now count as saved.
    void MarkSaved(TableKind kind);

    IFileHost& host_;
    platform::IPrompts& prompts_;
    Folders folders_;
    // The row lines of each table when it was last saved, loaded or emptied.
    std::array<QStringList, 3> saved_;
    // The host's lines after "[End]" (the features) when last saved, loaded or emptied.
    QStringList savedAfterEnd_;
    // The project was loaded from a file that ended early.
    bool incomplete_ = false;
};
