#pragma once
// What the table and project files need from the main window: its tables,
// the clearing operations, re-plotting a loaded point, the point counter and
// the project name. Tests implement it without a window.

#include "microstage/files/TableFiles.h"

#include <QString>
#include <QStringList>
#include <QStringView>

class TTextTable;

class IFileHost {
public:
    virtual ~IFileHost() = default;

    virtual TTextTable& Table(TableKind kind) = 0;
    // Empties rows 1..999 of one table; the header row stays.
    virtual void ClearTable(TableKind kind) = 0;
    virtual void ClearAllSeries() = 0;
    // Series, tables and the point counter, as the "Clear" button does.
    virtual void ClearAll() = 0;
    // Adds a loaded coordinate row to the views when all three texts are numbers.
    virtual void PlotPointFromText(const QString& x, const QString& y, const QString& z) = 0;
    // Scrolls a table so that row 1 is its top row.
    virtual void ScrollToFirstRow(TableKind kind) = 0;

    virtual int PointCounter() const = 0;
    virtual void SetPointCounter(int counter) = 0;

    virtual QString ProjectName() const = 0;
    virtual void SetProjectName(const QString& name) = 0;
    virtual bool ProjectNamePresent() const = 0;
    virtual QString MakeTimestampName() const = 0;

    // Lines a project file carries after its "[End]" line, where readers of
    // the plain project format stop (the features); none by default.
    virtual QStringList ProjectLinesAfterEnd() const { return {}; }
    // The text after "[End]" of a project being loaded (empty when the file
    // has none), after its tables are filled.
    virtual void LoadProjectTextAfterEnd(QStringView text) { Q_UNUSED(text); }
};
