// The measurement tree's rows: anchor line and anchor points, paths with their draw objects,
// index points and measurement points. Texts, icons, colours and check boxes are read live from
// the model objects; the image window it shows gives the current path and the resolution.
#pragma once

#include "workspace/ObjectTreeModel.h"

#include <QPointer>

#include <functional>
#include <vector>

class TF_SMDI;
class TPath;

class MeasurementTreeModel : public ObjectTreeModel {
public:
    enum Column { ColName = 0, ColComment = 1, ColDistance = 2, ColCoordinates = 3, ColumnCount = 4 };

    explicit MeasurementTreeModel(QObject* parent = nullptr);

    // The window whose objects are shown; none makes every cell read-only.
    void setWindow(TF_SMDI* window) { m_window = window; }
    TF_SMDI* window() const { return m_window.data(); }

    // Slot of the image list shown in column 0: 0 path, 3 the window's current path, 1 index point,
    // 2 measurement point, 8 arrow, 7 rectangle, 11 anchor line, 12 anchor point; -1 none.
    int IconSlot(const TreeNode* node) const;
    static QIcon IL(int slot);

    // A box was ticked or cleared (path visible, anchor point active).
    std::function<void(TJEXObject*)> onChecked;
    // A cell was edited in place and its text stored.
    std::function<void(TJEXObject*, int column)> onEdited;

    // ---- following the window's document, row by row ----
    // Each returns the rows that came, for the view to expand and select as their objects say.
    // Paths came or went.
    std::vector<TreeNode*> syncPaths();
    // Points of the path came or went at places `first` to `last` (see ProjectDocument::placeOf).
    std::vector<TreeNode*> syncPoints(TPath* path, int first, int last);
    // The rows of the points at places `first` to `last` are painted again.
    void refreshPoints(TPath* path, int first, int last);
    // Drawn objects came, went or changed; the anchor line's points came, went or changed.
    std::vector<TreeNode*> syncDrawings();
    std::vector<TreeNode*> syncAnchorLine();
    // The path's row, and the rows of all paths.
    TreeNode* pathNode(const TPath* path) const;
    void refreshPaths();

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    bool isListed(const TreeNode* parent, int row, const TJEXObject* object) const override;
    void nodeMade(TreeNode* node) override;

private:
    // Gives a new path row its drawn objects, index points and measurement points; a new index
    // point row its measurement points.
    void fillPath(TreeNode* node);
    void fillIndex(TreeNode* node);
    // The first `keptHead` measurement rows show their points already.
    std::vector<TreeNode*> syncIndex(TreeNode* indexNode, int keptHead);
    // The rows of drawn objects lead a path's rows; `freedToo` counts the rows of objects freed
    // since among them.
    int drawRows(const TreeNode* pathNode, bool freedToo = false) const;
    TreeNode* anchorLineNode() const;
    QString cellText(const TreeNode* node, int column) const;
    bool isEditable(const TJEXObject* o, int column) const;

    QPointer<TF_SMDI> m_window;
};
