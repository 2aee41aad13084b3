#pragma once
// The expanded uncertainty of a result cell as its tool tip, on a grid of
// the coordinate, distance or angle table: found when the pointer rests on
// the cell, from the row's texts and what `context` gives at that moment
// (the budget, the parameters, whether readings are calibrated, the
// features). The grid and its table stay as they are.

#include "microstage/uncertainty/ResultUncertainty.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractItemView;
class QModelIndex;

class TUncertaintyTips : public QObject {
    Q_OBJECT
public:
    using ContextSource = std::function<Uncertainty::TResultContext()>;

    // Owned by the grid; `table` is the grid's own and must outlive it.
    TUncertaintyTips(QAbstractItemView& grid, const TTextTable& table, TableKind kind,
                     ContextSource context);

    // The tip of the cell at `index` of the grid's model; empty where none.
    QString TipAt(const QModelIndex& index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QAbstractItemView> grid_;
    const TTextTable& table_;
    TableKind kind_;
    ContextSource context_;
};
