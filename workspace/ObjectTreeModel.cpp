// Node bookkeeping of the object trees.
#include "workspace/ObjectTreeModel.h"

#include "platform/Memory.h"
#include "project/TJEXObject.h"

#include <algorithm>

#include <QPainter>
#include <QPixmap>

QIcon TreeIcon(char shape, QColor color)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(color, 2));
    switch (shape) {
    case 's': p.drawRect(4, 4, 8, 8); break;
    case 'f': p.fillRect(3, 3, 10, 10, color); break;
    case 'l': p.drawLine(2, 13, 13, 2); break;
    case 'x': p.drawLine(8, 2, 8, 14); p.drawLine(2, 8, 14, 8); break;
    case 'a': p.drawLine(2, 13, 13, 2); p.drawLine(13, 2, 7, 3); p.drawLine(13, 2, 12, 8); break;
    case 'r': p.drawRect(2, 4, 12, 8); break;
    case 'd': p.drawRect(3, 1, 10, 14); p.drawLine(5, 5, 11, 5); p.drawLine(5, 9, 11, 9); break;
    case 'o': p.drawEllipse(3, 3, 10, 10); break;
    default: break;
    }
    return QIcon(pm);
}

ObjectTreeModel::ObjectTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
{
    // The root is the one node not made by make or AddChild, so its model link is set here; its
    // level stays -1, which puts top-level rows at level 0.
    m_root.m_model = this;
}

ObjectTreeModel::~ObjectTreeModel()
{
    // Objects whose Node points into this tree lose that link before the nodes are freed with the
    // model.
    unlinkObjects(&m_root);
}

TreeNode* TreeNode::child(int i) const
{
    // An empty slot is a row added by AddRow and not yet asked for; make fills the slot, so a
    // second call returns the same node.
    TreeNode* node = m_children[size_t(i)].get();
    return node ? node : m_model->make(this, i);
}

TreeNode* ObjectTreeModel::make(const TreeNode* parent, int row) const
{
    auto node = std::make_unique<TreeNode>();
    node->m_parent = const_cast<TreeNode*>(parent);
    node->m_model = this;
    node->m_level = parent->m_level + 1;
    node->m_row = row;
    TreeNode* made = node.get();
    // m_children is mutable, so a const reader such as child or findNode can fill the slot.
    parent->m_children[size_t(row)] = std::move(node);
    // A row with a recorded object starts unsure; settle clears the mark only when the object is
    // still listed, and otherwise GetNodeObject tries again at each read.
    made->m_unsure = parent->m_shown[size_t(row)] != nullptr;
    settle(made);
    return made;
}

void ObjectTreeModel::settle(const TreeNode* node) const
{
    // An object whose row was never made is read only where its list still holds it: freed
    // since, it would have left the list first. Between an edit and the rows following it the
    // list and the rows differ, and the node reads as empty until they agree again.
    TJEXObject* o = node->m_parent->m_shown[size_t(node->m_row)];
    if (!o || !isListed(node->m_parent, node->m_row, o))
        return;
    node->m_unsure = false;
    node->m_object = o;
    // nodeMade runs when the node gets its object, which is at make or at a later read of an
    // unsure node.
    const_cast<ObjectTreeModel*>(this)->nodeMade(const_cast<TreeNode*>(node));
}

bool ObjectTreeModel::isListed(const TreeNode*, int, const TJEXObject*) const
{
    // Answers no for every row, so without an override an object recorded by AddRow never reaches
    // a node and its row reads as empty.
    return false;
}

void ObjectTreeModel::beginRebuild()
{
    Q_ASSERT(!m_rebuilding);
    // The reset opens before the nodes go, so views drop indexes that point at nodes about to be
    // freed.
    beginResetModel();
    m_rebuilding = true;
    // Unlinking needs the nodes and their objects still readable, so it comes before clear.
    unlinkObjects(&m_root);
    m_root.m_children.clear();
    m_root.m_shown.clear();
}

void ObjectTreeModel::endRebuild(int shownRows)
{
    Q_ASSERT(m_rebuilding);
    m_rebuilding = false;
    // For example, with a first part of 1000 and 3000 rows kept in sight, a top row of 50000 rows
    // is told its first 3000, and one of 2000 rows keeps -1 and is told whole.
    const int first = std::max(m_firstPart, shownRows);
    if (m_firstPart > 0)
        for (const auto& top : m_root.m_children)
            if (top && top->childCount() > first)
                top->m_told = first;
    // m_told is set before the reset ends, so the views count only the told rows when they read
    // the model again.
    endResetModel();
}

bool ObjectTreeModel::isTold(const TreeNode* parent, int row) const
{
    const TreeNode* p = parent ? parent : &m_root;
    if (row < 0 || row >= told(p))
        return false;
    // A row is told only when every row above it is told too, up to the root: row 5 under a top
    // row that is itself beyond its parent's told count is not told.
    return p == &m_root || isTold(p->m_parent, p->m_row);
}

bool ObjectTreeModel::allTold() const
{
    // Only endRebuild sets m_told to a part, and only on top-level rows, so checking those answers
    // for the whole tree.
    return std::none_of(m_root.m_children.begin(), m_root.m_children.end(),
                        [](const auto& top) { return top && top->m_told >= 0; });
}

void ObjectTreeModel::tellAll()
{
    for (const auto& top : m_root.m_children)
        if (top)
            tell(top.get(), top->childCount());
}

void ObjectTreeModel::tellNextPart()
{
    for (const auto& top : m_root.m_children)
        if (top && top->m_told >= 0)
            tell(top.get(), top->m_told + m_nextPart);
}

void ObjectTreeModel::tell(TreeNode* p, int upTo) const
{
    const int from = p->m_told;
    upTo = std::min(upTo, p->childCount());
    // A node already told whole (-1) or a range already told is left alone.
    if (from < 0 || upTo <= from)
        return;
    auto* self = const_cast<ObjectTreeModel*>(this);
    self->beginInsertRows(indexFromNode(p), from, upTo - 1);
    // Only m_told moves, inside the insertion bracket, so rowCount grows between begin and end;
    // reaching the end turns it to -1, so rows added later count at once.
    p->m_told = upTo == p->childCount() ? -1 : upTo;
    self->endInsertRows();
    // The callback runs after endInsertRows, when the views hold indexes for the rows it selects
    // or expands.
    if (onHandedOut)
        onHandedOut(p, from, upTo - 1);
}

void ObjectTreeModel::reveal(const TreeNode* p, int row) const
{
    if (p == &m_root)
        return;
    // Rows above are revealed first, so the node's own row is known before its rows are told.
    reveal(p->m_parent, p->m_row);
    if (p->m_told >= 0 && row >= p->m_told)
        tell(const_cast<TreeNode*>(p), p->childCount());
}

TreeNode* ObjectTreeModel::AddChild(TreeNode* parent)
{
    Q_ASSERT(m_rebuilding || m_syncing);
    TreeNode* p = parent ? parent : &m_root;
    auto node = std::make_unique<TreeNode>();
    node->m_parent = p;
    node->m_model = this;
    node->m_level = p->m_level + 1;
    // The new row goes last, so its number is the count before the push.
    node->m_row = p->childCount();
    p->m_children.push_back(std::move(node));
    // A node's slot starts empty; SetNodeObject fills it with the node's object.
    p->m_shown.push_back(nullptr);
    return p->m_children.back().get();
}

void ObjectTreeModel::AddRow(TreeNode* parent, TJEXObject* object)
{
    Q_ASSERT(m_rebuilding || m_syncing);
    TreeNode* p = parent ? parent : &m_root;
    // An empty node slot beside the object's address: child makes the node on first ask, and
    // rowObject and settle read the address meanwhile.
    p->m_children.emplace_back();
    p->m_shown.push_back(object);
}

void ObjectTreeModel::reserveRows(TreeNode* parent, int count)
{
    TreeNode* p = parent ? parent : &m_root;
    const size_t wanted = size_t(std::max(count, 0));
    // Both lists grow together, so m_shown's capacity stands for both.
    if (wanted <= p->m_shown.capacity())
        return;
    // A million rows grown one by one fault in twice their memory a page at a time.
    p->m_children.reserve(wanted);
    p->m_shown.reserve(wanted);
    PrefaultMemory(p->m_children.data(), wanted * sizeof(p->m_children[0]));
    PrefaultMemory(p->m_shown.data(), wanted * sizeof(p->m_shown[0]));
}

TJEXObject* ObjectTreeModel::rowObject(const TreeNode* parent, int row) const
{
    const TreeNode* p = parent ? parent : &m_root;
    if (row < 0 || row >= p->childCount())
        return nullptr;
    // A made row is read through its node, which may settle it now.
    if (const TreeNode* node = p->m_children[size_t(row)].get())
        return GetNodeObject(node);
    TJEXObject* o = p->m_shown[size_t(row)];
    // An unmade row's address is handed out only when isListed vouches the object is still held.
    return o && isListed(p, row, o) ? o : nullptr;
}

std::vector<TreeNode*> ObjectTreeModel::syncRows(TreeNode* parent, int first, int oldCount,
                                                 const std::vector<TJEXObject*>& wanted,
                                                 const std::function<void(TreeNode*)>& fill, int keptHead)
{
    TreeNode* p = parent ? parent : &m_root;
    // The views hear of the edit as of rows they know.
    tell(p, p->childCount());
    first = std::clamp(first, 0, p->childCount());
    // For example, first 10 and oldCount 50 on a list of 40 rows leaves oldCount 30.
    oldCount = std::clamp(oldCount, 0, p->childCount() - first);
    const int newCount = int(wanted.size());
    // A made row shows what its node reads; a row not made yet is known by its object's address.
    const auto shows = [this, p](int row, const TJEXObject* o) {
        const TreeNode* node = p->m_children[size_t(row)].get();
        return node ? GetNodeObject(node) == o : p->m_shown[size_t(row)] == o;
    };
    int head = std::clamp(keptHead, 0, std::min(oldCount, newCount));
    Q_ASSERT(std::all_of(wanted.begin(), wanted.begin() + head,
                         [&, k = 0](TJEXObject* o) mutable { return shows(first + k++, o); }));
    // With old rows A B C D and wanted A X D, head becomes 1, tail 1, two rows (B, C) go and one
    // (X) comes at first + 1.
    while (head < oldCount && head < newCount && shows(first + head, wanted[size_t(head)]))
        ++head;
    int tail = 0;
    // Tail is bounded by what head left, so no row counts as both kept at the head and kept at the
    // tail.
    while (tail < oldCount - head && tail < newCount - head
           && shows(first + oldCount - 1 - tail, wanted[size_t(newCount - 1 - tail)]))
        ++tail;
    const QModelIndex parentIndex = indexFromNode(p);
    const int at = first + head;
    const int gone = oldCount - head - tail;
    if (gone > 0) {
        beginRemoveRows(parentIndex, at, at + gone - 1);
        for (int i = at; i < at + gone; ++i) {
            TreeNode* node = p->m_children[size_t(i)].get();
            if (!node)
                continue;
            // Only a link to this very node is cleared; an object shown elsewhere keeps its other
            // node.
            if (TJEXObject* o = GetNodeObject(node); o && o->Node == node)
                o->Node = nullptr;
            unlinkObjects(node);
        }
        p->m_children.erase(p->m_children.begin() + at, p->m_children.begin() + at + gone);
        p->m_shown.erase(p->m_shown.begin() + at, p->m_shown.begin() + at + gone);
        // Rows after the gap move up; their numbers must be right before the views ask parent() of
        // their children.
        renumberFrom(p, at);
        endRemoveRows();
    }
    std::vector<TreeNode*> came;
    const int coming = newCount - head - tail;
    if (coming > 0) {
        beginInsertRows(parentIndex, at, at + coming - 1);
        // m_syncing lets fill call AddChild on the new nodes while the insertion is open.
        m_syncing = true;
        std::vector<std::unique_ptr<TreeNode>> fresh(static_cast<size_t>(coming));
        for (auto& node : fresh) {
            node = std::make_unique<TreeNode>();
            node->m_parent = p;
            node->m_model = this;
            node->m_level = p->m_level + 1;
            came.push_back(node.get());
        }
        // The new nodes go in with one insert, which moves the following rows once rather than
        // once per row.
        p->m_children.insert(p->m_children.begin() + at, std::make_move_iterator(fresh.begin()),
                             std::make_move_iterator(fresh.end()));
        // m_shown takes the same objects, so both lists have the same length before renumbering.
        p->m_shown.insert(p->m_shown.begin() + at, wanted.begin() + head, wanted.begin() + head + coming);
        renumberFrom(p, at);
        for (int i = 0; i < coming; ++i) {
            SetNodeObject(came[size_t(i)], wanted[size_t(head + i)]);
            // fill runs before endInsertRows, so views see each new row with its children already
            // in place.
            if (fill)
                fill(came[size_t(i)]);
        }
        m_syncing = false;
        endInsertRows();
    }
    return came;
}

void ObjectTreeModel::refreshRows(const TreeNode* parent, int first, int last)
{
    const TreeNode* p = parent ? parent : &m_root;
    // Rows the views do not know of yet are read when told.
    if (p != &m_root && !isTold(p->m_parent, p->m_row))
        return;
    first = std::max(first, 0);
    // Only told rows are signalled: first 0 and last 99 with 40 told gives rows 0 to 39.
    last = std::min(last, told(p) - 1);
    if (first > last || columnCount() == 0)
        return;
    emit dataChanged(rowIndex(p, first, 0), rowIndex(p, last, columnCount() - 1));
}

void ObjectTreeModel::renumberFrom(TreeNode* parent, int first)
{
    // Unmade rows have no node to renumber: their place is their slot.
    for (int i = first; i < parent->childCount(); ++i)
        if (TreeNode* node = parent->m_children[size_t(i)].get())
            node->m_row = i;
}

void ObjectTreeModel::SetNodeObject(TreeNode* node, TJEXObject* object)
{
    if (!node)
        return;
    node->m_object = object;
    node->m_unsure = false;
    // The parent's record follows the node, so unmade-row lookups and syncRows compare the same
    // address; the root has no parent and no record.
    if (TreeNode* p = node->m_parent)
        p->m_shown[size_t(node->m_row)] = object;
}

void ObjectTreeModel::SetNodeWindow(TreeNode* node, QObject* window)
{
    if (node)
        node->m_window = window;
}

TJEXObject* ObjectTreeModel::GetNodeObject(const TreeNode* node) const
{
    if (!node)
        return nullptr;
    // An unsure node tries to settle at each read until its object is listed.
    if (node->m_unsure)
        settle(node);
    return node->m_object.get();
}

QObject* ObjectTreeModel::GetNodeWindow(const TreeNode* node) const
{
    return node ? node->m_window.data() : nullptr;
}

bool ObjectTreeModel::owns(const TreeNode* node) const
{
    if (!node || node == &m_root)
        return false;
    const TreeNode* p = node;
    // A node of another model ends at that model's root, not this one.
    while (p->parent())
        p = p->parent();
    return p == &m_root;
}

TreeNode* ObjectTreeModel::nodeFromIndex(const QModelIndex& index) const
{
    const TreeNode* p = parentOf(index);
    // A row beyond the parent's list gives none; otherwise child makes the node if needed.
    if (!p || index.row() >= p->childCount())
        return nullptr;
    return p->child(index.row());
}

QModelIndex ObjectTreeModel::indexFromNode(const TreeNode* node, int column) const
{
    if (!node || node == &m_root)
        return {};
    // The row is told first, so the index names a row the views know.
    reveal(node->parent(), node->row());
    // The internal pointer is the parent node, which parentOf reads back.
    return createIndex(node->row(), column, node->parent());
}

QModelIndex ObjectTreeModel::rowIndex(const TreeNode* parent, int row, int column) const
{
    const TreeNode* p = parent ? parent : &m_root;
    if (row < 0 || row >= p->childCount())
        return {};
    reveal(p, row);
    return createIndex(row, column, p);
}

std::vector<TreeNode*> ObjectTreeModel::allNodes() const
{
    std::vector<TreeNode*> result;
    std::vector<const TreeNode*> stack{&m_root};
    while (!stack.empty()) {
        const TreeNode* n = stack.back();
        stack.pop_back();
        if (n != &m_root)
            result.push_back(const_cast<TreeNode*>(n));
        // Children are pushed last-first so they pop in order; child makes each node, so every row
        // costs a node.
        for (int i = n->childCount() - 1; i >= 0; --i)
            stack.push_back(n->child(i));
    }
    return result;
}

template <class F>
void ObjectTreeModel::walkRows(F&& visit) const
{
    // Rows in tree order, parents before their rows; only made nodes have rows below them.
    std::vector<std::pair<const TreeNode*, int>> stack{{&m_root, 0}};
    while (!stack.empty()) {
        // This reference into the stack is used only before emplace_back, which may move the
        // stack's storage.
        auto& [p, row] = stack.back();
        if (row >= p->childCount()) {
            stack.pop_back();
            continue;
        }
        const TreeNode* parent = p;
        // The row is advanced and the parent copied before the visit and the push, since the push
        // may leave the reference dangling.
        const int at = row++;
        if (visit(parent, at))
            return;
        // An unmade row has no rows below, so the walk does not go down.
        if (const TreeNode* node = parent->m_children[size_t(at)].get(); node && node->childCount() > 0)
            stack.emplace_back(node, 0);
    }
}

void ObjectTreeModel::forEachRow(const std::function<void(const TreeNode*, int, TJEXObject*)>& visit) const
{
    walkRows([&](const TreeNode* parent, int at) {
        // The root is shown to callers as none, as elsewhere in the model's interface.
        visit(parent == &m_root ? nullptr : parent, at, rowObject(parent, at));
        return false;
    });
}

TreeNode* ObjectTreeModel::findNode(const TJEXObject* object) const
{
    if (!object)
        return nullptr;
    TreeNode* found = nullptr;
    walkRows([&](const TreeNode* parent, int at) {
        if (TreeNode* node = parent->m_children[size_t(at)].get()) {
            if (GetNodeObject(node) == object)
                found = node;
        } else if (parent->m_shown[size_t(at)] == object && isListed(parent, at, object)) {
            found = parent->child(at);
        }
        // Returning true ends the walk at the first match, in tree order.
        return found != nullptr;
    });
    return found;
}

void ObjectTreeModel::refreshNode(const TreeNode* node)
{
    if (!node || node == &m_root || columnCount() == 0 || !isTold(node->parent(), node->row()))
        return;
    emit dataChanged(indexFromNode(node, 0), indexFromNode(node, columnCount() - 1));
    // Rows below are refreshed with one layout change rather than a signal per row.
    if (node->childCount() > 0)
        refreshRowsBelow();
}

void ObjectTreeModel::refreshAll()
{
    if (m_root.childCount() == 0 || columnCount() == 0)
        return;
    refreshRowsBelow();
}

void ObjectTreeModel::refreshRowsBelow()
{
    // A tree view answers each row's change with a walk over all rows it shows: one signal per
    // row made a path of many points cost the square of their number. One layout change has the
    // view lay out what it shows once; rows, expansion and selection stay as they are.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

QModelIndex ObjectTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount(parent))
        return {};
    const TreeNode* p = parent.isValid() ? nodeFromIndex(parent) : &m_root;
    // Rows past the told part do not exist for the views yet.
    if (!p || row >= told(p))
        return {};
    // The index carries the parent node, not the row's node, so no node is made for it.
    return createIndex(row, column, p);
}

QModelIndex ObjectTreeModel::parent(const QModelIndex& child) const
{
    const TreeNode* p = parentOf(child);
    if (!p || p == &m_root)
        return {};
    // The parent's index is built from the grandparent and the parent's row, which renumberFrom
    // keeps current.
    return createIndex(p->row(), 0, p->parent());
}

int ObjectTreeModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 carries rows below.
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return told(&m_root);
    // A row whose node was never made has no rows below: rows come to a node only once it is made.
    const TreeNode* p = parentOf(parent);
    if (!p || parent.row() >= p->childCount())
        return 0;
    const TreeNode* node = p->m_children[size_t(parent.row())].get();
    return node ? told(node) : 0;
}

bool ObjectTreeModel::hasChildren(const QModelIndex& parent) const
{
    // The view asks it of every row it lays out; the default would ask the flags first.
    return rowCount(parent) > 0;
}

void ObjectTreeModel::unlinkObjects(TreeNode* node)
{
    for (const auto& child : node->m_children) {
        if (!child)
            continue;
        // GetNodeObject may settle an unsure child first, so its link is found even when the node
        // never read its object.
        if (TJEXObject* o = GetNodeObject(child.get()); o && o->Node == child.get())
            o->Node = nullptr;
        unlinkObjects(child.get());
    }
}
