// The measurement tree's view: a tree view that lays out the rows of one open row again when
// rows come under it, instead of every row it shows. A path of tens of thousands of points would
// otherwise cost its whole length at every measuring click, in layout and in a repaint of all
// the rows in sight.
#pragma once

#include <QTreeView>

class MeasurementTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit MeasurementTreeView(QWidget* parent = nullptr);

    // Lays out the rows that came now rather than in a turn of its own.
    void layOutNow() { executeDelayedItemsLayout(); }

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
};
