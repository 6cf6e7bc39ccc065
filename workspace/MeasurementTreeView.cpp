// Rows coming under an open row of the measurement tree.
#include "workspace/MeasurementTreeView.h"

#include "workspace/ObjectTreeModel.h"

#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

MeasurementTreeView::MeasurementTreeView(QWidget* parent)
    : QTreeView(parent)
{
}

void MeasurementTreeView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    // The tree view answers rows under an open row with a layout of all rows it shows. Rows that
    // never have rows below under an index point (its measurement points) are laid out with their
    // parent's other rows alone: closing and opening the parent again redoes its rows only. Rows
    // coming under a path or the anchor line, which may hold a million, are left to the view,
    // which lays out once however many came in one turn.
    QAbstractItemModel* m = model();
    const bool leaves = m && parent.parent().isValid()
        && (m->index(start, 0, parent).flags() & Qt::ItemNeverHasChildren);
    if (!parent.isValid() || !leaves || !isExpanded(parent)) {
        QTreeView::rowsInserted(parent, start, end);
        return;
    }
    QAbstractItemView::rowsInserted(parent, start, end);
    QScrollBar* bar = verticalScrollBar();
    const int offset = bar->value();
    const int oldMaximum = bar->maximum();
    QWidget* port = viewport();
    const bool quiet = port->testAttribute(Qt::WA_UpdatesDisabled);
    // Closed, the row leaves the bar nothing to scroll: it would go and come back, and the rows,
    // wider and narrower again meanwhile, would all be painted again.
    const Qt::ScrollBarPolicy policy = verticalScrollBarPolicy();
    const bool pinBar = policy == Qt::ScrollBarAsNeeded && bar->isVisible();
    if (pinBar)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    {
        // Unheard: the row stays open for everyone else. Unseen: closing and opening each ask for
        // a repaint of every row in sight, and the bar, shortened meanwhile, would move the rows.
        const QSignalBlocker viewSignals(this);
        const QSignalBlocker barSignals(bar);
        port->setAttribute(Qt::WA_UpdatesDisabled, true);
        collapse(parent);
        expand(parent);
        port->setAttribute(Qt::WA_UpdatesDisabled, quiet);
        bar->setValue(offset);
    }
    if (pinBar)
        setVerticalScrollBarPolicy(policy);
    // The area shows or hides the bar as its range says.
    if (bar->maximum() != oldMaximum)
        emit bar->rangeChanged(bar->minimum(), bar->maximum());
    // The rows from the one before the first new one down moved or came; the rest stand as they were.
    const QRect first = visualRect(m->index(start, 0, parent));
    if (!first.isValid()) {
        port->update();
        return;
    }
    const int top = std::max(0, first.top() - first.height());
    if (top < port->height())
        port->update(QRect(0, top, port->width(), port->height() - top));
}

QModelIndex MeasurementTreeView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // End goes to the last row even while a long path's rows are still coming.
    if (cursorAction == MoveEnd)
        if (auto* m = dynamic_cast<ObjectTreeModel*>(model()))
            m->tellAll();
    return QTreeView::moveCursor(cursorAction, modifiers);
}
