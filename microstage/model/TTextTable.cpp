/*
 * Keeps the cells in one vector, row after row, with cell (c, r) at r * columnCount + c, and shows
 * table rows 1 onward to views as model rows 0 onward, row 0 becoming the horizontal header. Each
 * change emits the model signal that fits it: SetRowCount a reset, SetCell one dataChanged or
 * headerDataChanged, ClearRows and DeleteRow one dataChanged over a block of rows. A row counts as
 * in use when its first cell is not empty.
 */
#include "microstage/model/TTextTable.h"

namespace {
// Cell returns a reference, so an out-of-range read needs an object that outlives the call.
const QString EmptyText;
}

TTextTable::TTextTable(int columnCount, QObject* parent)
    : QAbstractTableModel(parent)
    , columnCount_(columnCount) {
    SetRowCount(DefaultRowCount);
}

void TTextTable::SetRowCount(int rows) {
    // The header row is always kept: 0 or less gives one row and an empty model.
    rows = std::max(rows, 1);
    beginResetModel();
    // With the column count fixed and the cells row after row, resizing only adds or drops whole
    // rows at the end; earlier rows keep their texts.
    cells_.resize(static_cast<size_t>(rows) * columnCount_);
    rowCount_ = rows;
    endResetModel();
}

const QString& TTextTable::Cell(int col, int row) const {
    if (col < 0 || col >= columnCount_ || row < 0 || row >= rowCount_)
        return EmptyText;
    return at(col, row);
}

void TTextTable::SetCell(int col, int row, const QString& text) {
    if (col < 0 || col >= columnCount_ || row < 0 || row >= rowCount_)
        return;
    QString& cell = at(col, row);
    // Writing the text a cell already holds emits nothing.
    if (cell == text)
        return;
    cell = text;
    if (row == 0) {
        Q_EMIT headerDataChanged(Qt::Horizontal, col, col);
    } else {
        // Table row r is model row r - 1.
        const QModelIndex i = index(row - 1, col);
        Q_EMIT dataChanged(i, i, {Qt::DisplayRole});
    }
}

void TTextTable::SetHeaders(const QStringList& headers) {
    for (int c = 0; c < columnCount_ && c < headers.size(); ++c)
        SetCell(c, 0, headers.at(c));
}

void TTextTable::ClearRows() {
    for (int r = 1; r < rowCount_; ++r)
        for (int c = 0; c < columnCount_; ++c)
            at(c, r).clear();
    // A one-row table has no model rows to report.
    if (rowCount_ > 1)
        Q_EMIT dataChanged(index(0, 0), index(rowCount_ - 2, columnCount_ - 1), {Qt::DisplayRole});
}

int TTextTable::FirstFreeRow() const {
    // Finds the first gap: with rows 1, 2 and 4 in use it returns 3.
    for (int r = 1; r < rowCount_; ++r)
        if (!RowInUse(r))
            return r;
    return -1;
}

int TTextTable::LastUsedRow() const {
    for (int r = rowCount_ - 1; r >= 1; --r)
        if (RowInUse(r))
            return r;
    return 0;
}

void TTextTable::DeleteRow(int row) {
    if (row < 1 || row >= rowCount_)
        return;
    // Move the later rows up in one block; the last row becomes empty.
    auto first = cells_.begin() + static_cast<std::ptrdiff_t>(row) * columnCount_;
    // Each later row moves up one place. Deleting row 2 of five rows moves rows 3 and 4 into rows
    // 2 and 3, then row 4 is emptied.
    std::move(first + columnCount_, cells_.end(), first);
    for (int c = 0; c < columnCount_; ++c)
        at(c, rowCount_ - 1).clear();
    Q_EMIT dataChanged(index(row - 1, 0), index(rowCount_ - 2, columnCount_ - 1),
                       {Qt::DisplayRole});
}

int TTextTable::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent has no children, and the header row is not counted.
    return parent.isValid() ? 0 : rowCount_ - 1;
}

int TTextTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount_;
}

QVariant TTextTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return Cell(index.column(), index.row() + 1);
    // A screen reader says something for an empty cell too.
    if (role == Qt::AccessibleTextRole && Cell(index.column(), index.row() + 1).isEmpty())
        return QStringLiteral("empty");
    return {};
}

QVariant TTextTable::headerData(int section, Qt::Orientation orientation, int role) const {
    // The rows have no header of their own on screen; a screen reader names them.
    if (role == Qt::AccessibleTextRole && orientation == Qt::Vertical)
        return QStringLiteral("Row %1").arg(section + 1);
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return Cell(section, 0);
    return {};
}

Qt::ItemFlags TTextTable::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Not editable: views only show the texts, and changes go through SetCell.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
