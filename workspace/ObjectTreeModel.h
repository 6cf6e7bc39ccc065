// Tree nodes that each carry one model object, and the item model over them that the project
// tool window's two trees share. A node never owns its object and reads as empty once the object
// has been freed, so a tree left showing a deleted point shows nothing rather than freed memory.
#pragma once

#include "project/TJEXObject.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QIcon>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// A 16 x 16 icon for the trees' image lists: a shape ('s' square, 'f' filled square, 'l' line,
// 'x' cross, 'a' arrow, 'r' rectangle, 'd' document, 'o' circle) in a colour.
QIcon TreeIcon(char shape, QColor color);

class ObjectTreeModel;

// One row of a tree: its children, and the one object it shows. A row added by AddRow has no node
// until someone asks for it (child, nodeFromIndex, findNode ...): a path of a million points costs a
// million nodes only once something walks them all.
class TreeNode {
public:
    TreeNode* parent() const { return m_parent; }
    int row() const { return m_row; }
    int childCount() const { return int(m_shown.size()); }
    TreeNode* child(int i) const; // made now if it was not
    int level() const { return m_level; } // 0 for a top-level row

private:
    friend class ObjectTreeModel;
    TreeNode* m_parent = nullptr;
    const ObjectTreeModel* m_model = nullptr;
    int m_row = 0;
    int m_level = -1; // kept, since the view asks it of every row it lays out
    mutable std::vector<std::unique_ptr<TreeNode>> m_children; // none for a row not made yet
    // Each row's object as last told, compared by address only: it may have been freed since.
    std::vector<TJEXObject*> m_shown;
    mutable ObjectRef<TJEXObject> m_object; // none once the object is freed
    // Made while an edit was under way, its object not yet where the rows said: looked for again.
    mutable bool m_unsure = false;
    QPointer<QObject> m_window;        // a node may show a window (the image tree's root row)
    int m_told = -1; // rows the views know of while a long list comes to them in parts; -1 all
};

// The rows are built as a whole between beginRebuild and endRebuild, which add nodes with AddChild
// or rows with AddRow, and follow an edit row by row through syncRows. An index names its row by
// the node above it and its place there, so a view lays out rows whose nodes were never made.
// Subclasses give the columns and the data.
class ObjectTreeModel : public QAbstractItemModel {
public:
    explicit ObjectTreeModel(QObject* parent = nullptr);
    ~ObjectTreeModel() override;

    // Empties the tree, for a rebuild that ends with endRebuild. Objects whose Node points into
    // this tree lose that link.
    void beginRebuild();
    // `shownRows` rows of each row told in parts are told at once, beside the first part: the rows
    // a view kept in sight across the rebuild.
    void endRebuild(int shownRows = 0);
    void clear() { beginRebuild(); endRebuild(); }
    // A new last child of `parent` (none: a top-level row); only between beginRebuild and endRebuild,
    // and for the children of a new row of syncRows.
    TreeNode* AddChild(TreeNode* parent);
    // The same for a row without rows below, whose node is made when first asked for.
    void AddRow(TreeNode* parent, TJEXObject* object);
    // Room for `count` rows of `parent` (none: the top level), before a rebuild adds them.
    void reserveRows(TreeNode* parent, int count);
    // Makes the `oldCount` rows of `parent` (none: the top level) from row `first` on show `wanted`:
    // the rows at both ends whose objects stay keep their nodes, and the rows between them go and
    // come as one removal and one insertion, so selection and expansion of the others survive.
    // `fill` gives each new node its children before any view hears of it. The caller may know
    // that the first `keptHead` rows show wanted's first objects already: they are not compared,
    // so that a point appended to a long list costs no walk over the list. Returns the new nodes.
    std::vector<TreeNode*> syncRows(TreeNode* parent, int first, int oldCount, const std::vector<TJEXObject*>& wanted,
                                    const std::function<void(TreeNode*)>& fill = {}, int keptHead = 0);
    // Repaints the cells of rows `first` to `last` of `parent` (none: the top level) alone.
    void refreshRows(const TreeNode* parent, int first, int last);

    void SetNodeObject(TreeNode* node, TJEXObject* object);
    void SetNodeWindow(TreeNode* node, QObject* window);
    // The node's object; none for none, for a node without one and once the object is freed.
    TJEXObject* GetNodeObject(const TreeNode* node) const;
    QObject* GetNodeWindow(const TreeNode* node) const;
    template <class T>
    T* GetNodeObjectAs(const TreeNode* node) const
    {
        return dynamic_cast<T*>(GetNodeObject(node));
    }

    bool owns(const TreeNode* node) const; // the node is a row of this tree
    TreeNode* nodeFromIndex(const QModelIndex& index) const; // none for an invalid index; made now if it was not
    QModelIndex indexFromNode(const TreeNode* node, int column = 0) const;
    // Row `row` of `parent` (none: the top level), whether or not its node was made.
    QModelIndex rowIndex(const TreeNode* parent, int row, int column = 0) const;
    bool isMade(const TreeNode* parent, int row) const
    {
        const TreeNode* p = parent ? parent : &m_root;
        return row >= 0 && row < p->childCount() && p->m_children[size_t(row)];
    }
    // The object of that row, as GetNodeObject would read it, without making its node.
    TJEXObject* rowObject(const TreeNode* parent, int row) const;
    // Calls `visit` for every row in tree order with its parent (none: the top level), its place
    // and its object (none once freed), making no node.
    void forEachRow(const std::function<void(const TreeNode* parent, int row, TJEXObject* object)>& visit) const;
    // The top-level rows, and every node in tree order (parents before their children), all made.
    const TreeNode* root() const { return &m_root; }
    std::vector<TreeNode*> allNodes() const;
    // The first node showing the object, in tree order; none when none does. Makes that node alone.
    TreeNode* findNode(const TJEXObject* object) const;

    // A top-level row with more rows below than `first` comes to the views in parts: `first` rows
    // at the end of a rebuild, `next` more at each tellNextPart, so that a view lays out a million
    // rows in steps that each leave the window free. 0 (the default) tells every row at once. A
    // row the views do not know of yet is told, with all rows before it, as soon as anyone asks
    // for its index or an edit reaches its list.
    void setHandOutParts(int first, int next)
    {
        m_firstPart = first;
        m_nextPart = std::max(next, 1);
    }
    // Rows `first` to `last` of `parent` came to the views; they show their objects' expansion
    // and selection as the caller makes them.
    std::function<void(const TreeNode* parent, int first, int last)> onHandedOut;
    // Whether the views know of that row, and of every row.
    bool isTold(const TreeNode* parent, int row) const;
    bool allTold() const;
    // Tells the views of every row now, or of the next part of each row told in parts.
    void tellAll();
    void tellNextPart();

    // Repaints every cell of the node's row and of the rows below it, in time linear in the rows.
    void refreshNode(const TreeNode* node);
    void refreshAll();

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;

protected:
    // Whether `object`, shown at `row` of `parent`, is still held by the model's lists (at that
    // place, or near it while an edit is being followed), so that it has not been freed. Only
    // asked of rows added by AddRow.
    virtual bool isListed(const TreeNode* parent, int row, const TJEXObject* object) const;
    // A node was made for a row added by AddRow; it has no rows below yet.
    virtual void nodeMade(TreeNode*) {}
    // The node under which an index's row sits (the root for a top-level row).
    // Asked of every row a view lays out, hence here.
    const TreeNode* parentOf(const QModelIndex& index) const
    {
        if (!index.isValid() || index.model() != this)
            return nullptr;
        return static_cast<const TreeNode*>(index.internalPointer());
    }

private:
    friend class TreeNode;
    // Calls visit(parent, row) for every row in tree order until it returns true.
    template <class F>
    void walkRows(F&& visit) const;
    TreeNode* make(const TreeNode* parent, int row) const;
    void settle(const TreeNode* node) const;
    void unlinkObjects(TreeNode* node);
    void refreshRowsBelow();

    void renumberFrom(TreeNode* parent, int first);
    // Rows the views know of below `p`.
    static int told(const TreeNode* p) { return p->m_told < 0 ? p->childCount() : p->m_told; }
    // Tells the views of `p`'s rows up to, not including, `upTo`.
    void tell(TreeNode* p, int upTo) const;
    // Tells the views of every row of `p`, and of the rows above, when `row` is not told yet.
    void reveal(const TreeNode* p, int row) const;

    TreeNode m_root;
    int m_firstPart = 0;
    int m_nextPart = 1;
    bool m_rebuilding = false;
    bool m_syncing = false; // syncRows is filling new rows
};
