#pragma once
// A grid of text cells over a TTextTable: the table's row 0 is the fixed
// header, rows are selected whole, and the operator cannot edit a cell. Rows
// are numbered as in the table: 1 is the first data row.

#include <QTableView>
#include <QVector>

class TTextTable;

class TStringGrid : public QTableView {
    Q_OBJECT
public:
    // A grid of `columnCount` columns with the given widths (pixels); rows
    // are 15 pixels high. The grid owns its table.
    TStringGrid(const QVector<int>& columnWidths, QWidget* parent = nullptr);
    // A grid showing a table that someone else owns (the project's); the
    // table must outlive the grid.
    TStringGrid(TTextTable& table, const QVector<int>& columnWidths, QWidget* parent = nullptr);

    TTextTable& Table() { return *table_; }
    const TTextTable& Table() const { return *table_; }

    // The first data row shown under the header. SetTopRow keeps exactly the
    // requested row (clamped to the table) even where the view cannot scroll
    // that far, so a caller always reads back the row it set.
    int TopRow() const { return topRow_; }
    void SetTopRow(int row);

    // The current (highlighted) row. Setting it to another row raises
    // SelectCell; setting the row that is already current raises nothing.
    int Row() const;
    void SetRow(int row);

Q_SIGNALS:
    // The current row has changed to `row`, by the operator or the program.
    void SelectCell(int col, int row);

protected:
    void updateGeometries() override;

private:
    void RestoreCurrentRow();
    void OnCurrentRowChanged(const QModelIndex& current);
    void OnScrolled(int value);

    TTextTable* table_;
    int topRow_ = 1;
    int lastRow_ = 1;
    bool settingTopRow_ = false;
};
