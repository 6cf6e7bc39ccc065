// Node bookkeeping of the object trees.
#include "workspace/ObjectTreeModel.h"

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
}

ObjectTreeModel::~ObjectTreeModel()
{
    unlinkObjects(&m_root);
}

void ObjectTreeModel::beginRebuild()
{
    Q_ASSERT(!m_rebuilding);
    beginResetModel();
    m_rebuilding = true;
    unlinkObjects(&m_root);
    m_root.m_children.clear();
}

void ObjectTreeModel::endRebuild()
{
    Q_ASSERT(m_rebuilding);
    m_rebuilding = false;
    endResetModel();
}

TreeNode* ObjectTreeModel::AddChild(TreeNode* parent)
{
    Q_ASSERT(m_rebuilding || m_syncing);
    TreeNode* p = parent ? parent : &m_root;
    auto node = std::make_unique<TreeNode>();
    node->m_parent = p;
    node->m_level = p->m_level + 1;
    node->m_row = p->childCount();
    p->m_children.push_back(std::move(node));
    return p->m_children.back().get();
}

std::vector<TreeNode*> ObjectTreeModel::syncRows(TreeNode* parent, int first, int oldCount,
                                                 const std::vector<TJEXObject*>& wanted,
                                                 const std::function<void(TreeNode*)>& fill, int keptHead)
{
    TreeNode* p = parent ? parent : &m_root;
    first = std::clamp(first, 0, p->childCount());
    oldCount = std::clamp(oldCount, 0, p->childCount() - first);
    const int newCount = int(wanted.size());
    int head = std::clamp(keptHead, 0, std::min(oldCount, newCount));
    Q_ASSERT(std::equal(wanted.begin(), wanted.begin() + head, p->m_children.begin() + first,
                        [this](TJEXObject* o, const auto& node) { return GetNodeObject(node.get()) == o; }));
    while (head < oldCount && head < newCount && GetNodeObject(p->child(first + head)) == wanted[size_t(head)])
        ++head;
    int tail = 0;
    while (tail < oldCount - head && tail < newCount - head
           && GetNodeObject(p->child(first + oldCount - 1 - tail)) == wanted[size_t(newCount - 1 - tail)])
        ++tail;
    const QModelIndex parentIndex = indexFromNode(p);
    const int at = first + head;
    const int gone = oldCount - head - tail;
    if (gone > 0) {
        beginRemoveRows(parentIndex, at, at + gone - 1);
        for (int i = at; i < at + gone; ++i) {
            TreeNode* node = p->child(i);
            if (TJEXObject* o = GetNodeObject(node); o && o->Node == node)
                o->Node = nullptr;
            unlinkObjects(node);
        }
        p->m_children.erase(p->m_children.begin() + at, p->m_children.begin() + at + gone);
        renumberFrom(p, at);
        endRemoveRows();
    }
    std::vector<TreeNode*> came;
    const int coming = newCount - head - tail;
    if (coming > 0) {
        beginInsertRows(parentIndex, at, at + coming - 1);
        m_syncing = true;
        for (int i = 0; i < coming; ++i) {
            auto node = std::make_unique<TreeNode>();
            node->m_parent = p;
            node->m_level = p->m_level + 1;
            came.push_back(node.get());
            p->m_children.insert(p->m_children.begin() + at + i, std::move(node));
        }
        renumberFrom(p, at);
        for (int i = 0; i < coming; ++i) {
            SetNodeObject(came[size_t(i)], wanted[size_t(head + i)]);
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
    first = std::max(first, 0);
    last = std::min(last, p->childCount() - 1);
    if (first > last || columnCount() == 0)
        return;
    emit dataChanged(indexFromNode(p->child(first), 0), indexFromNode(p->child(last), columnCount() - 1));
}

void ObjectTreeModel::renumberFrom(TreeNode* parent, int first)
{
    for (int i = first; i < parent->childCount(); ++i)
        parent->m_children[size_t(i)]->m_row = i;
}

void ObjectTreeModel::SetNodeObject(TreeNode* node, TJEXObject* object)
{
    if (!node)
        return;
    node->m_object = object;
}

void ObjectTreeModel::SetNodeWindow(TreeNode* node, QObject* window)
{
    if (node)
        node->m_window = window;
}

TJEXObject* ObjectTreeModel::GetNodeObject(const TreeNode* node) const
{
    return node ? node->m_object.get() : nullptr;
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
    while (p->parent())
        p = p->parent();
    return p == &m_root;
}

TreeNode* ObjectTreeModel::nodeFromIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<TreeNode*>(index.internalPointer());
}

QModelIndex ObjectTreeModel::indexFromNode(const TreeNode* node, int column) const
{
    if (!node || node == &m_root)
        return {};
    return createIndex(node->row(), column, const_cast<TreeNode*>(node));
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
        for (int i = n->childCount() - 1; i >= 0; --i)
            stack.push_back(n->child(i));
    }
    return result;
}

TreeNode* ObjectTreeModel::findNode(const TJEXObject* object) const
{
    if (!object)
        return nullptr;
    for (TreeNode* n : allNodes())
        if (GetNodeObject(n) == object)
            return n;
    return nullptr;
}

void ObjectTreeModel::refreshNode(const TreeNode* node)
{
    if (!node || node == &m_root || columnCount() == 0)
        return;
    emit dataChanged(indexFromNode(node, 0), indexFromNode(node, columnCount() - 1));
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
    if (!p || row >= p->childCount())
        return {};
    return createIndex(row, column, p->child(row));
}

QModelIndex ObjectTreeModel::parent(const QModelIndex& child) const
{
    const TreeNode* n = nodeFromIndex(child);
    if (!n || !n->parent() || n->parent() == &m_root)
        return {};
    return createIndex(n->parent()->row(), 0, n->parent());
}

int ObjectTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const TreeNode* p = parent.isValid() ? nodeFromIndex(parent) : &m_root;
    return p ? p->childCount() : 0;
}

void ObjectTreeModel::unlinkObjects(TreeNode* node)
{
    for (const auto& child : node->m_children) {
        if (TJEXObject* o = GetNodeObject(child.get()); o && o->Node == child.get())
            o->Node = nullptr;
        unlinkObjects(child.get());
    }
}
