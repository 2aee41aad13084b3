#include "microstage/measure/TStringGrid.h"

#include "microstage/measure/TTextTable.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalBlocker>

namespace {
constexpr int RowHeight = 15;
}

TStringGrid::TStringGrid(const QVector<int>& columnWidths, QWidget* parent)
    : TStringGrid(*new TTextTable(static_cast<int>(columnWidths.size())), columnWidths, parent) {
    table_->setParent(this);
}

TStringGrid::TStringGrid(TTextTable& table, const QVector<int>& columnWidths, QWidget* parent)
    : QTableView(parent)
    , table_(&table) {
    setModel(table_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    // A number cut to "-110.0…" reads as another number: a cell too narrow
    // for its text shows what fits, clipped at the cell's edge.
    setTextElideMode(Qt::ElideNone);
    horizontalHeader()->setTextElideMode(Qt::ElideNone);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(RowHeight);
    verticalHeader()->setDefaultSectionSize(RowHeight);
    horizontalHeader()->setFixedHeight(RowHeight + 2);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setMinimumSectionSize(10);
    for (int col = 0; col < columnWidths.size(); ++col)
        setColumnWidth(col, columnWidths.at(col));

    // A grid starts with its first data row current, so giving it the focus
    // selects nothing new.
    RestoreCurrentRow();
    connect(table_, &QAbstractItemModel::modelReset, this, &TStringGrid::RestoreCurrentRow);
    connect(
        selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& current, const QModelIndex&) { OnCurrentRowChanged(current); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TStringGrid::OnScrolled);
}

void TStringGrid::RestoreCurrentRow() {
    const int row = std::clamp(lastRow_, 1, std::max(1, table_->RowCount() - 1));
    const QSignalBlocker blocker(selectionModel());
    selectionModel()->setCurrentIndex(
        table_->index(row - 1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    lastRow_ = row;
    SetTopRow(topRow_);
}

int TStringGrid::Row() const {
    return lastRow_;
}

void TStringGrid::SetRow(int row) {
    if (row < 1 || row >= table_->RowCount() || row == lastRow_)
        return;
    const QModelIndex index = table_->index(row - 1, std::max(0, currentIndex().column()));
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
}

void TStringGrid::OnCurrentRowChanged(const QModelIndex& current) {
    if (!current.isValid())
        return;
    lastRow_ = current.row() + 1;
    Q_EMIT SelectCell(current.column(), lastRow_);
}

void TStringGrid::SetTopRow(int row) {
    topRow_ = std::clamp(row, 1, std::max(1, table_->RowCount() - 1));
    settingTopRow_ = true;
    // Per-item scrolling: the scroll bar's value is the first model row shown.
    verticalScrollBar()->setValue(topRow_ - 1);
    settingTopRow_ = false;
}

void TStringGrid::OnScrolled(int value) {
    if (!settingTopRow_)
        topRow_ = value + 1;
}

void TStringGrid::updateGeometries() {
    // The scroll range follows the size of the view; keep the requested top
    // row rather than whatever the old range clamps it to.
    settingTopRow_ = true;
    QTableView::updateGeometries();
    verticalScrollBar()->setValue(topRow_ - 1);
    settingTopRow_ = false;
}
