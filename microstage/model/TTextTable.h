#pragma once
// A record table of text cells: row 0 holds the headers, rows 1 to RowCount-1
// hold entries. A row is in use when its first cell is not empty. The grids
// on the main window show it; computations, picks, deletions and files all
// work on these texts.

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <vector>

class TTextTable : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int DefaultRowCount = 1000; // header + rows 1..999

    explicit TTextTable(int columnCount, QObject* parent = nullptr);

    int ColCount() const { return columnCount_; }
    int RowCount() const { return rowCount_; }
    // Resizes to `rows` rows (header row included); new cells are empty.
    void SetRowCount(int rows);

    const QString& Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);

    // Header texts into row 0.
    void SetHeaders(const QStringList& headers);

    // Whether data row `row` is in use (its first cell is not empty).
    bool RowInUse(int row) const { return !Cell(0, row).isEmpty(); }

    // Every cell of rows 1..RowCount-1 emptied; the header row stays.
    void ClearRows();

    // First data row whose first cell is empty, or -1 when all are in use.
    int FirstFreeRow() const;
    // Last data row in use, or 0 when none.
    int LastUsedRow() const;

    // Removes data row `row`, moving the later rows up and emptying the last.
    void DeleteRow(int row);

    // QAbstractTableModel: row 0 is shown as the header, so model row r is
    // table row r + 1.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QString& at(int col, int row) { return cells_[static_cast<size_t>(row) * columnCount_ + col]; }
    const QString& at(int col, int row) const {
        return cells_[static_cast<size_t>(row) * columnCount_ + col];
    }

    int columnCount_;
    int rowCount_ = 0;
    std::vector<QString> cells_;
};
