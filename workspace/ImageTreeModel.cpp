// Cells of the image tree.
#include "workspace/ImageTreeModel.h"

#include "image/TFastDIB.h"
#include "platform/Delphi.h"
#include "platform/ShownText.h"
#include "project/TJEXProject.h"
#include "project/TStitchObject.h"
#include "workspace/TF_SMDI.h"

#include <QFileInfo>

#include <array>
#include <cstdlib>

ImageTreeModel::ImageTreeModel(QObject* parent)
    : ObjectTreeModel(parent)
{
}

// The icons are built once, on the first call, and every caller then shares them. Slot 3 is never
// filled, so it yields a null icon, just like any slot outside 0 to 13.
QIcon ImageTreeModel::IL_SO(int slot)
{
    static const std::array<QIcon, 14> icons = [] {
        std::array<QIcon, 14> a;
        a[0] = TreeIcon('d', QColor(0, 96, 160));   // image file present
        a[1] = TreeIcon('d', QColor(220, 0, 0));    // image file missing
        a[2] = TreeIcon('d', QColor(0, 128, 0));    // save image as
        a[4] = TreeIcon('f', QColor(0, 160, 0));    // pixels loaded
        a[5] = TreeIcon('o', QColor(0, 0, 220));    // displayed
        a[6] = TreeIcon('r', QColor(128, 0, 128));  // embedded
        a[7] = TreeIcon('x', QColor(220, 120, 0));  // changed
        a[8] = TreeIcon('f', QColor(220, 0, 0));    // project changed
        a[9] = TreeIcon('s', QColor(0, 96, 160));   // project saved
        a[10] = TreeIcon('x', QColor(160, 0, 0));   // remove
        a[11] = TreeIcon('o', QColor(0, 96, 160));  // revert
        a[12] = TreeIcon('l', QColor(0, 0, 160));   // to front
        a[13] = TreeIcon('l', QColor(96, 96, 96));  // to back
        return a;
    }();
    // A slot of -1 or any other out-of-range value returns a null QIcon, which data() turns into
    // no decoration at all.
    return slot >= 0 && slot < int(icons.size()) ? icons[size_t(slot)] : QIcon();
}

TF_SMDI* ImageTreeModel::windowOf(const TreeNode* node) const
{
    return qobject_cast<TF_SMDI*>(GetNodeWindow(node));
}

TStitchObject* ImageTreeModel::imageOf(const TreeNode* node) const
{
    return GetNodeObjectAs<TStitchObject>(node);
}

int ImageTreeModel::IconSlot(const TreeNode* node) const
{
    // A window row shows 8 while its project has unsaved changes and 9 otherwise, including when
    // it has no project.
    if (const TF_SMDI* w = windowOf(node))
        return w->Project && w->Project->Changed ? 8 : 9;
    const TStitchObject* so = imageOf(node);
    if (!so)
        return -1;
    // The checks run in priority order. A changed image shows 7 even when it is embedded, and a
    // file-backed image shows 0 or 1 only when it is neither changed nor embedded.
    if (so->ImageChanged)
        return 7;
    if (so->Embedded)
        return 6;
    // This looks at the disk on every call, so each repaint of the cell checks the file again.
    return QFileInfo::exists(so->filename) ? 0 : 1;
}

int ImageTreeModel::StateIconSlot(const TreeNode* node) const
{
    const TStitchObject* so = imageOf(node);
    if (!so)
        return -1;
    if (so->Displayed)
        return 5;
    // A displayed image shows 5 even when it is also loaded. An image that is neither gets -1 and
    // no state icon.
    return so->Loaded ? 4 : -1;
}

QString ImageTreeModel::Hint(const TreeNode* node) const
{
    if (const TF_SMDI* w = windowOf(node))
        return w->Project ? ShownText(w->Project->Caption()) : QString();
    const TStitchObject* so = imageOf(node);
    if (!so)
        return {};
    // Without pixel data both sizes read 0, so the hint reads "0 x 0 x 24" and 0 MB.
    const qint64 w = so->FD ? so->FD->Info.Header.Width : 0;
    // The absolute value is taken because a DIB header's height is negative when its rows are
    // stored top-down.
    const qint64 h = so->FD ? std::llabs(so->FD->Info.Header.Height) : 0;
    // Memory is counted at 3 bytes a pixel. For example, 2000 x 1500 pixels give 9,000,000 bytes,
    // and dividing by 1048576 gives about 8.583 MB, shown with 4 significant digits.
    const double mb = double(w) * double(h) * 3.0 / 1048576.0;
    return ShownText(so->filename) + QStringLiteral("\n") + QString::number(w) + QStringLiteral(" x ") + QString::number(h)
        + QStringLiteral(" x 24\n") + FloatToStrF(mb, ffGeneral, 4, 0) + QStringLiteral(" MB");
}

TreeNode* ImageTreeModel::windowNode(const TF_SMDI* window) const
{
    const TreeNode* top = root();
    // Only the first top-level row can be the window row. Any other window, or a null one, gets
    // nullptr.
    if (!window || top->childCount() == 0 || windowOf(top->child(0)) != window)
        return nullptr;
    return top->child(0);
}

std::vector<TreeNode*> ImageTreeModel::syncImages(const TF_SMDI* window)
{
    TreeNode* windowRow = windowNode(window);
    if (!windowRow)
        return {};
    std::vector<TJEXObject*> images;
    images.reserve(window->StitchList.size());
    for (const auto& so : window->StitchList)
        images.push_back(so.get());
    // Every image row currently under the window row is matched against the StitchList order, and
    // the returned nodes are the rows newly made.
    std::vector<TreeNode*> came = syncRows(windowRow, 0, windowRow->childCount(), images);
    // All image rows are repainted, not only the new ones, because kept rows may now sit at other
    // places.
    refreshRows(windowRow, 0, windowRow->childCount() - 1);
    return came;
}

void ImageTreeModel::refreshImage(const TStitchObject* image)
{
    const TreeNode* top = root();
    // The window row is taken as root's child 0 without checking which window it shows. The first
    // row holding the image is repainted and the search stops there.
    if (!image || top->childCount() == 0)
        return;
    const TreeNode* windowRow = top->child(0);
    for (int i = 0; i < windowRow->childCount(); ++i)
        if (imageOf(windowRow->child(i)) == image) {
            refreshRows(windowRow, i, i);
            return;
        }
}

int ImageTreeModel::columnCount(const QModelIndex& parent) const
{
    return parent.column() > 0 ? 0 : ColumnCount;
}

QVariant ImageTreeModel::data(const QModelIndex& index, int role) const
{
    const TreeNode* node = nodeFromIndex(index);
    if (!node)
        return {};
    const TF_SMDI* w = windowOf(node);
    const TStitchObject* so = imageOf(node);
    if (!w && !so)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == ColName) {
            if (w)
                return w->Project ? ShownText(w->Project->Caption()) : QString();
            // An embedded image shows its whole stored name, while a file-backed image shows only
            // the file name part of its path.
            return ShownText(so->Embedded ? so->filename : ExtractFileName(so->filename));
        }
        // The window row leaves the size column empty.
        if (index.column() == ColSize && so)
            return QString::number(so->Width) + QStringLiteral("x") + QString::number(so->Height);
        return {};
    case Qt::DecorationRole: {
        // Column 0 gets the kind or file icon, column 2 the pixel-state icon, and column 1 none.
        const int slot = index.column() == ColName ? IconSlot(node) : index.column() == ColState ? StateIconSlot(node) : -1;
        const QIcon icon = IL_SO(slot);
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case Qt::ToolTipRole:
        return Hint(node);
    default:
        return {};
    }
}

Qt::ItemFlags ImageTreeModel::flags(const QModelIndex& index) const
{
    // Any existing row is enabled and selectable, and no row is editable or checkable.
    return nodeFromIndex(index) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant ImageTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return section == ColName ? QStringLiteral("Project") : QString();
    // The state column's header shows the "pixels loaded" picture from slot 4 instead of text.
    if (role == Qt::DecorationRole && section == ColState)
        return IL_SO(4);
    return {};
}
