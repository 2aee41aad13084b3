#include "microstage/desktop/TabChain.h"

#include <QRect>
#include <QWidget>
#include <algorithm>

namespace desktop {

namespace {

// Neighbours may overlap by a frame's width and still read as one after the other.
constexpr int Overlap = 3;

struct Placed {
    QWidget* widget;
    QRect place; // in the parent's coordinates
};

bool IsStop(const QWidget* w, const QWidget* window) {
    if (!w->isVisibleTo(window) || !w->isEnabledTo(window) || !(w->focusPolicy() & Qt::TabFocus) ||
        w->focusProxy() != nullptr)
        return false;
    const QRect place(w->mapTo(window, QPoint(0, 0)), w->size());
    return window->rect().contains(place.center());
}

// Splits into runs along one axis wherever nothing spans the gap.
QList<QList<Placed>> Runs(QList<Placed> items, bool vertical) {
    const auto start = [vertical](const Placed& p) {
        return vertical ? p.place.top() : p.place.left();
    };
    const auto end = [vertical](const Placed& p) {
        return vertical ? p.place.bottom() : p.place.right();
    };
    std::stable_sort(items.begin(), items.end(),
                     [&](const Placed& a, const Placed& b) { return start(a) < start(b); });
    QList<QList<Placed>> runs;
    int reach = 0;
    for (const Placed& p : items) {
        if (runs.isEmpty() || start(p) > reach - Overlap) {
            runs.emplaceBack();
            reach = end(p);
        }
        runs.last().append(p);
        reach = std::max(reach, end(p));
    }
    return runs;
}

// Reading order by recursive cuts: rows where a horizontal gap runs across,
// then columns where a vertical gap runs down, and so on.
void ReadingOrder(const QList<Placed>& items, QList<Placed>& out) {
    if (items.size() <= 1) {
        out += items;
        return;
    }
    for (const bool vertical : {true, false}) {
        const QList<QList<Placed>> runs = Runs(items, vertical);
        if (runs.size() > 1) {
            for (const QList<Placed>& run : runs)
                ReadingOrder(run, out);
            return;
        }
    }
    // Overlapping places: top to bottom, then left to right.
    QList<Placed> rest = items;
    std::stable_sort(rest.begin(), rest.end(), [](const Placed& a, const Placed& b) {
        return a.place.top() != b.place.top() ? a.place.top() < b.place.top()
                                              : a.place.left() < b.place.left();
    });
    out += rest;
}

void Collect(const QWidget* parent, const QWidget* window, QList<QWidget*>& chain) {
    QList<Placed> children;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w == nullptr || w->isWindow() || !w->isVisibleTo(window))
            continue;
        // Parts beyond the window's present area take no place in its order.
        if (!window->rect().intersects(QRect(w->mapTo(window, QPoint(0, 0)), w->size())))
            continue;
        children.append({w, w->geometry()});
    }
    QList<Placed> ordered;
    ReadingOrder(children, ordered);
    for (const Placed& p : ordered) {
        if (IsStop(p.widget, window))
            chain.append(p.widget);
        Collect(p.widget, window, chain);
    }
}

} // namespace

QList<QWidget*> TabChain(const QWidget* window) {
    QList<QWidget*> chain;
    Collect(window, window, chain);
    return chain;
}

bool MoveFocusAlongChain(QWidget* window, bool next) {
    const QList<QWidget*> chain = TabChain(window);
    if (chain.isEmpty())
        return false;
    // The stop that holds the focus, or holds the part of it that has it
    // (a table's cell editor).
    qsizetype at = -1;
    for (QWidget* w = window->focusWidget(); w != nullptr && w != window && at < 0;
         w = w->parentWidget())
        at = chain.indexOf(w);
    const qsizetype n = chain.size();
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace desktop
