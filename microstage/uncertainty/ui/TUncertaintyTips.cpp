/*
 * Shows tool tips for a grid's cells by filtering the tool tip events of the grid's viewport. The
 * cell under the pointer is looked up, and its text comes from Uncertainty::CellToolTip with the
 * row moved past the header and a context fetched at that moment. An empty text hides any tip
 * already shown.
 */
#include "microstage/uncertainty/ui/TUncertaintyTips.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

TUncertaintyTips::TUncertaintyTips(QAbstractItemView& grid, const TTextTable& table, TableKind kind,
                                   ContextSource context)
    : QObject(&grid)
    , grid_(&grid)
    , table_(table)
    , kind_(kind)
    , context_(std::move(context)) {
    // Item views receive help events on their viewport, so the filter is installed there.
    grid.viewport()->installEventFilter(this);
}

QString TUncertaintyTips::TipAt(const QModelIndex& index) const {
    if (!index.isValid() || !context_)
        return {};
    // Model row r is table row r + 1 (row 0 is the header).
    return Uncertainty::CellToolTip(kind_, table_, index.row() + 1, index.column(), context_());
}

bool TUncertaintyTips::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip || !grid_ || watched != grid_->viewport())
        return QObject::eventFilter(watched, event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = grid_->indexAt(help->pos());
    const QString tip = TipAt(index);
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, grid_->viewport(), grid_->visualRect(index));
    // The event is consumed whether or not a tip is shown, so the view's own tip never appears.
    return true;
}
