// Cells of the measurement tree.
#include "workspace/MeasurementTreeModel.h"

#include "platform/Delphi.h"
#include "platform/ShownText.h"
#include "project/PathDistances.h"
#include "project/Settings.h"
#include "project/TJEXObject.h"
#include "workspace/TF_SMDI.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {

// The path a row belongs to, for its text colour; none for anchor and draw-object rows.
const TPath* owningPath(const TJEXObject* o)
{
    if (auto* p = dynamic_cast<const TPath*>(o))
        return p;
    if (auto* i = dynamic_cast<const TIndex*>(o))
        return i->Path.get();
    if (auto* m = dynamic_cast<const TMeasurement*>(o))
        return m->Path.get();
    return nullptr;
}

} // namespace

MeasurementTreeModel::MeasurementTreeModel(QObject* parent)
    : ObjectTreeModel(parent)
{
}

// ---- following the document --------------------------------------------------------------------

namespace {

template <class T>
std::vector<TJEXObject*> objectsOf(const std::vector<std::unique_ptr<T>>& list)
{
    std::vector<TJEXObject*> objects;
    objects.reserve(list.size());
    for (const auto& o : list)
        objects.push_back(o.get());
    return objects;
}

void append(std::vector<TreeNode*>& to, const std::vector<TreeNode*>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

} // namespace

TreeNode* MeasurementTreeModel::anchorLineNode() const
{
    const TreeNode* top = root();
    if (top->childCount() > 0 && GetNodeObjectAs<TAnchorLine>(top->child(0)))
        return top->child(0);
    return nullptr;
}

TreeNode* MeasurementTreeModel::pathNode(const TPath* path) const
{
    if (!path)
        return nullptr;
    if (path->Node && owns(path->Node) && !path->Node->parent()->parent() && GetNodeObject(path->Node) == path)
        return path->Node;
    const TreeNode* top = root();
    for (int i = 0; i < top->childCount(); ++i)
        if (GetNodeObject(top->child(i)) == path)
            return top->child(i);
    return nullptr;
}

int MeasurementTreeModel::drawRows(const TreeNode* pathNode, bool freedToo) const
{
    int n = 0;
    while (n < pathNode->childCount()
           && (GetNodeObjectAs<TDrawObject>(pathNode->child(n)) || (freedToo && !GetNodeObject(pathNode->child(n)))))
        ++n;
    return n;
}

bool MeasurementTreeModel::isListed(const TreeNode* parent, int row, const TJEXObject* object) const
{
    // Rows are left unmade only for the points of a path and of an index point, the lists of
    // millions. A path's drawn objects lead its rows, each with its node.
    // Between an edit and the rows following it the object sits as many places away as points came
    // or went: looked for outwards, it is found in a few steps after the usual edit.
    const auto holds = [&](const auto& list, int first) {
        const int at = row - first;
        const int size = int(list.size());
        const auto is = [&](int k) { return k >= 0 && k < size && list[size_t(k)].get() == object; };
        for (int d = 0; d <= 64; ++d)
            if (is(at + d) || is(at - d))
                return true;
        return false;
    };
    const TJEXObject* owner = GetNodeObject(parent);
    if (auto* index = dynamic_cast<const TIndex*>(owner))
        return holds(index->ObjectList, 0);
    if (auto* path = dynamic_cast<const TPath*>(owner)) {
        int draws = 0;
        while (draws < row && isMade(parent, draws) && GetNodeObjectAs<TDrawObject>(parent->child(draws)))
            ++draws;
        return holds(path->ObjectList, draws);
    }
    return false;
}

void MeasurementTreeModel::nodeMade(TreeNode* node)
{
    if (TJEXObject* o = GetNodeObject(node))
        o->Node = node;
}

void MeasurementTreeModel::fillIndex(TreeNode* node)
{
    auto* index = GetNodeObjectAs<TIndex>(node);
    if (!index)
        return;
    index->Node = node;
    for (const auto& m : index->ObjectList)
        AddRow(node, m.get());
}

void MeasurementTreeModel::fillPath(TreeNode* node)
{
    auto* path = GetNodeObjectAs<TPath>(node);
    if (!path)
        return;
    path->Node = node;
    if (const TF_SMDI* w = window())
        for (const auto& d : w->DrawList)
            if (d->Path.get() == path)
                SetNodeObject(AddChild(node), d.get());
    for (const auto& index : path->ObjectList) {
        if (index->ObjectList.empty()) {
            AddRow(node, index.get());
            continue;
        }
        TreeNode* indexNode = AddChild(node);
        SetNodeObject(indexNode, index.get());
        fillIndex(indexNode);
    }
}

std::vector<TreeNode*> MeasurementTreeModel::syncPaths()
{
    const TF_SMDI* w = window();
    if (!w)
        return {};
    const int first = anchorLineNode() ? 1 : 0;
    return syncRows(nullptr, first, root()->childCount() - first, objectsOf(w->PathList),
                    [this](TreeNode* n) { fillPath(n); });
}

std::vector<TreeNode*> MeasurementTreeModel::syncIndex(TreeNode* indexNode, int keptHead)
{
    auto* index = GetNodeObjectAs<TIndex>(indexNode);
    if (!index)
        return {};
    std::vector<TreeNode*> came =
        syncRows(indexNode, 0, indexNode->childCount(), objectsOf(index->ObjectList), {}, keptHead);
    for (TreeNode* n : came)
        if (TJEXObject* o = GetNodeObject(n))
            o->Node = n;
    return came;
}

std::vector<TreeNode*> MeasurementTreeModel::syncPoints(TPath* path, int first, int last)
{
    TreeNode* node = pathNode(path);
    if (!node)
        return syncPaths();
    const int draws = drawRows(node);
    std::vector<TreeNode*> came = syncRows(node, draws, node->childCount() - draws, objectsOf(path->ObjectList),
                                           [this](TreeNode* n) { fillIndex(n); });
    // The index points that hold the places around the edit may have gained or lost measurement
    // points; the others are as they were, and so are the points before the edit's first place.
    int place = 0;
    int row = draws;
    for (const auto& index : path->ObjectList) {
        const int end = place + int(index->ObjectList.size());
        if (end >= first - 1 && place <= last + 1) {
            // A row never made had no rows below: made now, it gains them as rows that came.
            TreeNode* indexNode = node->child(row);
            const bool fresh = std::find(came.begin(), came.end(), indexNode) != came.end();
            if (!fresh && GetNodeObject(indexNode) == index.get())
                append(came, syncIndex(indexNode, first - place - 1));
        }
        if (place > last + 1)
            break;
        place = end + 1;
        ++row;
    }
    return came;
}

void MeasurementTreeModel::refreshPoints(TPath* path, int first, int last)
{
    TreeNode* node = pathNode(path);
    if (!node)
        return;
    int place = 0;
    int row = drawRows(node);
    for (const auto& index : path->ObjectList) {
        const int size = int(index->ObjectList.size());
        if (place > last)
            break;
        if (place + size >= first && rowObject(node, row) == index.get()) {
            if (place >= first)
                refreshRows(node, row, row);
            if (isMade(node, row))
                refreshRows(node->child(row), std::max(first - place - 1, 0), std::min(last - place - 1, size - 1));
        }
        place += 1 + size;
        ++row;
    }
}

std::vector<TreeNode*> MeasurementTreeModel::syncDrawings()
{
    const TF_SMDI* w = window();
    if (!w)
        return {};
    std::vector<TreeNode*> came;
    const TreeNode* top = root();
    for (int i = 0; i < top->childCount(); ++i) {
        TreeNode* node = top->child(i);
        const TPath* path = GetNodeObjectAs<TPath>(node);
        if (!path)
            continue;
        std::vector<TJEXObject*> drawn;
        for (const auto& d : w->DrawList)
            if (d->Path.get() == path)
                drawn.push_back(d.get());
        // Only a drawn object has gone since the rows were last made: an empty row among them was one.
        append(came, syncRows(node, 0, drawRows(node, true), drawn));
        refreshRows(node, 0, int(drawn.size()) - 1);
    }
    return came;
}

std::vector<TreeNode*> MeasurementTreeModel::syncAnchorLine()
{
    TreeNode* line = anchorLineNode();
    const TF_SMDI* w = window();
    if (!line || !w || !w->AnchorLine)
        return {};
    std::vector<TreeNode*> came = syncRows(line, 0, line->childCount(), objectsOf(w->AnchorLine->AnchorPoints));
    // The line's row counts its points and each point's row is named by its place.
    refreshRows(nullptr, 0, 0);
    refreshRows(line, 0, line->childCount() - 1);
    return came;
}

void MeasurementTreeModel::refreshPaths()
{
    refreshRows(nullptr, 0, root()->childCount() - 1);
}

QIcon MeasurementTreeModel::IL(int slot)
{
    static const std::array<QIcon, 14> icons = [] {
        std::array<QIcon, 14> a;
        a[0] = TreeIcon('l', QColor(0, 0, 160));
        a[1] = TreeIcon('f', QColor(0, 0, 255));
        a[2] = TreeIcon('s', QColor(255, 0, 0));
        a[3] = TreeIcon('l', QColor(0, 160, 0));
        a[4] = TreeIcon('x', QColor(160, 0, 0));
        a[5] = TreeIcon('d', QColor(64, 64, 64));
        a[6] = TreeIcon('f', QColor(0, 0, 160));
        a[7] = TreeIcon('r', QColor(200, 160, 0));
        a[8] = TreeIcon('a', QColor(200, 160, 0));
        a[10] = TreeIcon('d', QColor(0, 96, 160));
        a[11] = TreeIcon('l', QColor(128, 0, 128));
        a[12] = TreeIcon('x', QColor(128, 0, 128));
        a[13] = TreeIcon('o', QColor(0, 96, 160));
        return a;
    }();
    return slot >= 0 && slot < int(icons.size()) ? icons[size_t(slot)] : QIcon();
}

int MeasurementTreeModel::IconSlot(const TreeNode* node) const
{
    const TJEXObject* o = GetNodeObject(node);
    if (auto* p = dynamic_cast<const TPath*>(o)) {
        const TF_SMDI* w = window();
        return w && w->CurrentPath.get() == p ? 3 : 0;
    }
    if (dynamic_cast<const TIndex*>(o))
        return 1;
    if (dynamic_cast<const TMeasurement*>(o))
        return 2;
    if (dynamic_cast<const TArrow*>(o))
        return 8;
    if (dynamic_cast<const TRectangle*>(o))
        return 7;
    if (dynamic_cast<const TAnchorLine*>(o))
        return 11;
    if (dynamic_cast<const TAnchorPoint*>(o))
        return 12;
    return -1;
}

int MeasurementTreeModel::columnCount(const QModelIndex& parent) const
{
    return parent.column() > 0 ? 0 : ColumnCount;
}

QString MeasurementTreeModel::cellText(const TreeNode* node, int column) const
{
    const TJEXObject* o = GetNodeObject(node);
    if (!o)
        return {};
    switch (column) {
    case ColName:
        if (auto* line = dynamic_cast<const TAnchorLine*>(o))
            return ShownText(line->Name) + QStringLiteral(" [") + QString::number(line->Count()) + QStringLiteral("]");
        if (dynamic_cast<const TAnchorPoint*>(o))
            return QStringLiteral("Point ") + QString::number(node->row() + 1);
        return ShownText(o->Name);
    case ColComment:
        return ShownText(o->Comment);
    case ColDistance: {
        if (!dynamic_cast<const TMeasurement*>(o))
            return {};
        const TF_SMDI* w = window();
        const double value = w ? PixelsToUnit(o->distance, SettingUnits, w->DPI) : 0.0;
        if (value == 0.0)
            return {};
        return FloatToStrF(value, ffFixed, 4, SettingDigits);
    }
    case ColCoordinates:
        return QString::number(o->Pos.x()) + QStringLiteral("/") + QString::number(o->Pos.y());
    default:
        return {};
    }
}

QVariant MeasurementTreeModel::data(const QModelIndex& index, int role) const
{
    const TreeNode* node = nodeFromIndex(index);
    const TJEXObject* o = GetNodeObject(node);
    if (!o)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(node, index.column());
    case Qt::EditRole:
        // The editor gets what the cell shows; a text too long to show stays whole unless edited.
        return ShownText(index.column() == ColComment ? o->Comment : o->Name);
    case Qt::DecorationRole:
        if (index.column() == ColName) {
            const QIcon icon = IL(IconSlot(node));
            if (!icon.isNull())
                return icon;
        }
        return {};
    case Qt::ForegroundRole: {
        const TPath* path = owningPath(o);
        if (path && !path->visible)
            return QColor(192, 192, 192);
        return QColor(Qt::black);
    }
    case Qt::CheckStateRole:
        if (index.column() != ColName)
            return {};
        if (auto* p = dynamic_cast<const TPath*>(o))
            return p->visible ? Qt::Checked : Qt::Unchecked;
        if (auto* a = dynamic_cast<const TAnchorPoint*>(o))
            return a->Active ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

bool MeasurementTreeModel::isEditable(const TJEXObject* o, int column) const
{
    if (!window())
        return false;
    if (column == ColName)
        return dynamic_cast<const TPath*>(o) != nullptr;
    // Anchor points and draw objects take their comments through the comment box only.
    if (column == ColComment)
        return dynamic_cast<const TPath*>(o) || dynamic_cast<const TIndex*>(o) || dynamic_cast<const TMeasurement*>(o);
    return false;
}

Qt::ItemFlags MeasurementTreeModel::flags(const QModelIndex& index) const
{
    const TreeNode* parent = parentOf(index);
    const int row = index.row();
    if (!parent || row >= parent->childCount())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const TreeNode* node = isMade(parent, row) ? parent->child(row) : nullptr;
    // Below the top level a row without rows below says so, made or not: the view asks each row
    // it lays out for rows below unless told, a million times for a long path. An index point
    // gains rows only through a node made first, and says so again then.
    if (parent != root() && (!node || node->childCount() == 0))
        f |= Qt::ItemNeverHasChildren;
    // Measurement points, the only rows two levels down, and the rows not made yet, the many
    // index points below a path, answer without looking at their object; the made ones are
    // known by one look at it.
    if (parent->level() + 1 == 2 || !node) {
        if (index.column() == ColComment && isEditable(rowObject(parent, row), ColComment))
            f |= Qt::ItemIsEditable;
        return f;
    }
    const TJEXObject* o = GetNodeObject(node);
    if (dynamic_cast<const TIndex*>(o)) {
        if (index.column() == ColComment && isEditable(o, ColComment))
            f |= Qt::ItemIsEditable;
        return f;
    }
    if (index.column() == ColName && (dynamic_cast<const TPath*>(o) || dynamic_cast<const TAnchorPoint*>(o)))
        f |= Qt::ItemIsUserCheckable;
    if (isEditable(o, index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool MeasurementTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TreeNode* node = nodeFromIndex(index);
    TJEXObject* o = GetNodeObject(node);
    if (!o)
        return false;
    TF_SMDI* w = m_window;
    if (!w)
        return false;
    ProjectDocument& doc = w->document();
    if (role == Qt::CheckStateRole && index.column() == ColName) {
        const bool ticked = value.toInt() == Qt::Checked;
        if (auto* p = dynamic_cast<TPath*>(o))
            doc.setPathVisible(p, ticked);
        else if (auto* a = dynamic_cast<TAnchorPoint*>(o))
            doc.setAnchorPointActive(a, ticked);
        else
            return false;
        refreshNode(node); // the path's rows change colour with it
        if (onChecked)
            onChecked(o);
        return true;
    }
    if (role == Qt::EditRole && isEditable(o, index.column())) {
        const QString text = value.toString();
        const QString& old = index.column() == ColName ? o->Name : o->Comment;
        if (text == ShownText(old))
            return true; // given back as shown: no edit
        if (index.column() == ColName)
            doc.setName(o, text);
        else
            doc.setComment(o, text);
        emit dataChanged(index, index);
        if (onEdited)
            onEdited(o, index.column());
        return true;
    }
    return false;
}

QVariant MeasurementTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const headers[ColumnCount] = {"Measurement", "Comment", "Distance", "Coordinates"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(headers[section]) : QVariant();
}
