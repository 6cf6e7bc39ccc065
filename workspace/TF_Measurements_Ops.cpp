// Measurement operations of the project tool window: creating, inserting, deleting, finding and
// numbering paths and points, sapwood, comments, keys and the unit conversion.
// Every change of points ends with the path's ring widths recomputed, so the tree, the statistics
// and the exports never read a width from before the change.
#include "workspace/TF_Measurements.h"

#include "platform/Dialogs.h"
#include "platform/ShownText.h"
#include "project/Helpers.h"
#include "project/PathDistances.h"
#include "project/Settings.h"
#include "project/TJEXObject.h"
#include "workspace/ActiveImageWindow.h"
#include "workspace/HelpersWindows.h"
#include "workspace/MeasurementTreeModel.h"
#include "workspace/TF_EditBrushName.h"
#include "workspace/TF_EditDrawObject.h"
#include "workspace/TF_EditPathProps.h"
#include "workspace/TF_PathInfo.h"
#include "workspace/TF_SMDI.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

namespace {

// The measuring modes need a current path (and mode 501 a current index point); after a deletion
// the window falls back to a mode it can serve instead of clicking into nothing.
void keepMeasuringModeValid(TF_SMDI* f)
{
    // Nothing is checked without a window; the caller may pass a window that is already gone.
    if (!f)
        return;
    const int mode = f->ScreenMode();
    // A missing path is tested first, so it wins: both measuring modes fall back to selecting.
    // With a path but no current index point, only the measurement mode falls back, to placing an
    // index point first.
    if (!f->CurrentPath && (mode == mmNewIndex || mode == mmNewMeasurement))
        f->ApplyScreenMode(mmSelect);
    else if (!f->CurrentIndex && mode == mmNewMeasurement)
        f->ApplyScreenMode(mmNewIndex);
}

// Index points and measurement points count as points on a path; paths and draw objects do not.
bool isPointObject(const TJEXObject* o)
{
    return dynamic_cast<const TIndex*>(o) || dynamic_cast<const TMeasurement*>(o);
}

TIndex* lastIndexOf(TPath* path)
{
    // Gives the index point at the end of the path's list, or null for a null or empty path.
    // Making a path current with this lets measuring go on where the path ends.
    return path && !path->ObjectList.empty() ? path->ObjectList.back().get() : nullptr;
}

} // namespace

// ---- creating and numbering --------------------------------------------------------------------

QString TF_Measurements::GetUniquePathName(const TF_SMDI* f, const QString& s)
{
    // Without a window there is no document to check names against, so the base name just gets "
    // 1" appended: "Path" becomes "Path 1".
    return f ? f->document().uniquePathName(s) : s + QStringLiteral(" 1");
}

TPath* TF_Measurements::NewPath(TF_SMDI* f, const QString& Name)
{
    // The New* helpers hand creation to the bound window's document and give null when there is no
    // window.
    return f ? f->document().newPath(Name) : nullptr;
}

TIndex* TF_Measurements::NewIndex(TF_SMDI* f, TPath* Path, int x, int y)
{
    return f ? f->document().newIndex(Path, x, y) : nullptr;
}

TMeasurement* TF_Measurements::NewMeasurement(TF_SMDI* f, TPath* Path, TIndex* Index, int x, int y)
{
    return f ? f->document().newMeasurement(Path, Index, x, y) : nullptr;
}

TAnchorPoint* TF_Measurements::NewAnchorPoint(TF_SMDI* f, int x, int y)
{
    return f ? f->document().newAnchorPoint(x, y) : nullptr;
}

int TF_Measurements::CountMeasurements(TF_SMDI* f, TPath* Path)
{
    // The count comes from the path alone; the window takes no part.
    Q_UNUSED(f);
    return ProjectDocument::countMeasurements(Path);
}

// ---- inserting ---------------------------------------------------------------------------------

void TF_Measurements::showInsertedPoint(TF_SMDI* f, TJEXObject* point)
{
    // Its row came with it; the point is selected alone in the current path.
    UnselectMeasurements(f, f->CurrentPath);
    // The point's own selected flag is set besides its tree row, because UnselectMeasurements has
    // just cleared those flags across the current path. f must be non-null here; both callers
    // check it.
    point->selected = true;
    m_filling = true;
    selectNode(GetNodeByObject(point), true);
    m_filling = false;
    // Once the new point is the only selection, the ring count and the measurement actions are
    // brought up to date.
    showRingCount();
    AM_MeasurementsUpdate();
}

void TF_Measurements::InsertIndex()
{
    TF_SMDI* f = MDIForm();
    TJEXObject* o = FirstSelectedObject();
    if (!f || !o)
        return;
    // An index point can only be inserted beside a path, index point or measurement. Any other
    // selection, such as a draw object, is ignored.
    const bool onPath = dynamic_cast<TPath*>(o) || dynamic_cast<TIndex*>(o) || dynamic_cast<TMeasurement*>(o);
    if (!onPath)
        return;
    // The measurements page is brought forward first, so the new row can be shown and selected.
    ShowMeasurementsPage();
    // The document decides where the point goes relative to o. Null means nothing was inserted,
    // and the tree keeps its selection.
    if (TIndex* n = f->document().insertIndex(o))
        showInsertedPoint(f, n);
}

void TF_Measurements::InsertMeasurement()
{
    TF_SMDI* f = MDIForm();
    TJEXObject* o = FirstSelectedObject();
    if (!f || !o)
        return;
    // Unlike InsertIndex there is no type check here: the document alone decides whether o can
    // take a measurement, and null leaves everything as it was.
    if (TMeasurement* n = f->document().insertMeasurement(o))
        showInsertedPoint(f, n);
}

// ---- deleting ----------------------------------------------------------------------------------

void TF_Measurements::DeleteMeasurement(TF_SMDI* f, TMeasurement* AMeasurement)
{
    // No mode check is needed, since the path and its index points outlive a deleted measurement.
    if (f)
        f->document().deleteMeasurement(AMeasurement);
}

void TF_Measurements::DeleteIndex(TF_SMDI* f, TIndex* AnIndex)
{
    if (!f)
        return;
    f->document().deleteIndex(AnIndex);
    // The deleted index point may have been the current one, so the measuring mode is checked
    // after it is gone.
    keepMeasuringModeValid(f);
}

void TF_Measurements::DeletePath(TF_SMDI* f, TJEXObject* APath)
{
    if (!f)
        return;
    f->document().deletePath(dynamic_cast<TPath*>(APath));
    // CurrentPath and CurrentIndex read as none once their objects are gone.
    keepMeasuringModeValid(f);
}

// ---- finding and converting --------------------------------------------------------------------

TJEXObject* TF_Measurements::FindNearest(TF_SMDI* f, TPath* Path, int x, int y)
{
    // The window is not used; the nearest object is looked up in the path alone.
    Q_UNUSED(f);
    return ProjectDocument::findNearest(Path, x, y);
}

double TF_Measurements::GetDistance(double APixelDistance) const
{
    return GetDistance(APixelDistance, MDIForm());
}

double TF_Measurements::GetDistance(double APixelDistance, const TF_SMDI* f)
{
    // Converts pixels to the unit chosen in SettingUnits at the window's DPI. Without a window, 0
    // is passed as DPI.
    return PixelsToUnit(APixelDistance, SettingUnits, f ? f->DPI : 0);
}

void TF_Measurements::SelectMeasurement(TF_SMDI* f, TPath* APath, int index)
{
    if (!f || !APath || index < 0)
        return;
    // index counts measurements across the whole path in index-point order. With index points
    // holding 3 and 2 measurements, index 4 is the second measurement of the second point.
    int count = 0;
    for (const auto& i : APath->ObjectList)
        for (const auto& m : i->ObjectList) {
            if (count++ != index)
                continue;
            // The old selection is cleared only once the target is found, so an index past the
            // total changes nothing.
            UnselectMeasurements(f, APath);
            m->selected = true;
            // The image scrolls to the measurement before its tree node is marked.
            f->GotoScreenPos(m->Pos.x(), m->Pos.y());
            MarkNode(f, GetNodeByObject(m.get()));
            return;
        }
}

// ---- sapwood, comments, keys -------------------------------------------------------------------

void TF_Measurements::SetSapwoodFlag(TJEXObject* obj)
{
    // Only sets the flag, and only on point objects; anything else is left untouched.
    if (dynamic_cast<TIndex*>(obj) || dynamic_cast<TMeasurement*>(obj))
        obj->SapWood = true;
}

void TF_Measurements::ClearSapwoodFlags()
{
    if (TF_SMDI* f = MDIForm())
        f->document().setSapwood(nullptr, false);
}

void TF_Measurements::EditInfo(TJEXObject* AnObject)
{
    if (!AnObject)
        return;
    // The modal box lets the object go away meanwhile. The guard is tested after it closes, so the
    // comment is stored only while the guard still holds the object.
    const ObjectRef<TJEXObject> guard(AnObject);
    // The box shows what the tree shows; a comment too long to show stays whole unless edited.
    const QString shown = ShownText(AnObject->Comment);
    QString value = shown;
    // Cancelling, or confirming the text unchanged, leaves the stored comment alone.
    if (InputQuery(QStringLiteral("JEX4"), QStringLiteral("Comment:"), value) && guard && value != shown)
        if (TF_SMDI* f = MDIForm())
            f->document().setComment(guard, value);
}

void TF_Measurements::EditInfos()
{
    // The window may close while the box is open, so the QPointer is tested again afterwards.
    const QPointer<TF_SMDI> f = MDIForm();
    if (!f || SelectedCount() < 1)
        return;
    // Targets are gathered before the box opens, as references that can lapse. Rows whose object
    // is deleted meanwhile are then skipped.
    std::vector<ObjectRef<TJEXObject>> targets;
    for (const QModelIndex& idx : VST->selectionModel()->selectedRows())
        if (TJEXObject* o = measurementModel()->GetNodeObject(measurementModel()->nodeFromIndex(idx)))
            targets.emplace_back(o);
    QString value;
    // The current comment is offered only for a single selected row. With several rows the box
    // starts empty, and whatever is confirmed, even nothing, replaces every target's comment.
    const bool one = targets.size() == 1 && SelectedCount() == 1;
    if (one)
        value = ShownText(targets.front()->Comment);
    const QString shown = value;
    if (!InputQuery(QStringLiteral("JEX4"), QStringLiteral("Enter info:"), value) || !f)
        return;
    if (one && value == shown)
        return; // a comment too long to show stays whole unless edited
    for (const auto& o : targets)
        if (o)
            f->document().setComment(o, value);
    // Several rows may have changed, so the whole tree is refreshed rather than one node.
    measurementModel()->refreshAll();
}

void TF_Measurements::FormKeyDown(int& Key, Qt::KeyboardModifiers Shift)
{
    switch (Key) {
    case Qt::Key_Insert:
        // Key is zeroed for each key handled here; every other key goes back unchanged.
        Key = 0;
        if (Shift & Qt::ControlModifier)
            InsertIndex();
        else
            InsertMeasurement();
        break;
    case Qt::Key_Delete: {
        // Delete is consumed even when the first selected object is none of the three kinds.
        Key = 0;
        const TJEXObject* o = FirstSelectedObject();
        if (dynamic_cast<const TPath*>(o))
            A_DeletePathExecute();
        else if (dynamic_cast<const TIndex*>(o))
            PM_DeleteIndexClick();
        else if (dynamic_cast<const TMeasurement*>(o))
            PM_DeleteMeasurementsClick();
        break;
    }
    case Qt::Key_I:
        // While a tree label is being edited, "I" is left to the editor as typed text.
        if (isEditing())
            break;
        Key = 0;
        EditInfo(FirstSelectedObject());
        break;
    default:
        break;
    }
}

// ---- commands ----------------------------------------------------------------------------------

void TF_Measurements::A_NewPathExecute()
{
    // The name box is modal, so the window is held by a QPointer and tested again after it closes.
    const QPointer<TF_SMDI> f = MDIForm();
    if (!f)
        return;
    TF_EditBrushName dialog(this);
    dialog.Label1->setText(QStringLiteral("Enter new path name:"));
    dialog.E_BrushName->setText(GetUniquePathName(f, QStringLiteral("Path")));
    if (dialog.exec() != QDialog::Accepted || !f)
        return;
    const QString name = dialog.E_BrushName->text();
    // The duplicate check comes before the empty check, so an empty name is dropped without a
    // message.
    if (PathNameExists(f, name)) {
        MessageDlg(QStringLiteral("A path with this name already exists!\r\nPlease choose another name!"), mtError,
                   TMsgDlgButtons{mbOK});
        return;
    }
    if (name.isEmpty())
        return;
    TPath* path = NewPath(f, name);
    // The new path becomes current with no current index point, so the next click places its first
    // index point.
    f->document().setCurrentPath(path);
    f->document().setCurrentIndex(nullptr);
    m_model->refreshPaths(); // the current path's icon moved
    showRingCount();
    AM_MeasurementsUpdate();
    MakeVisible(f, path);
    f->ApplyScreenMode(mmSelect);
    emit ActiveImageWindow::instance().screenModeChanged(f);
}

void TF_Measurements::A_DeletePathExecute()
{
    const QPointer<TF_SMDI> f = MDIForm();
    auto* selected = dynamic_cast<TPath*>(FirstSelectedObject());
    if (!f || !selected)
        return;
    const ObjectRef<TPath> path(selected);
    const auto place = std::find_if(f->PathList.begin(), f->PathList.end(), [selected](const auto& p) { return p.get() == selected; });
    // The position is taken before deleting, so a neighbour can be chosen afterwards.
    const int a = int(place - f->PathList.begin());
    if (MessageDlg(QStringLiteral("Delete Path ") + selected->Name + QStringLiteral(" and all contained objects?"),
                   mtConfirmation, mbYesNo)
            != mrYes
        || !f || !path)
        return;
    DeletePath(f, path);
    if (!f->PathList.empty()) {
        // The path before the deleted one becomes current. Deleting the third of A, B, C leaves B
        // current; deleting the first leaves the new first path current.
        TPath* next = f->PathList[size_t(std::max(a - 1, 0))].get();
        f->document().setCurrentPath(next);
        f->document().setCurrentIndex(lastIndexOf(next));
    } else {
        // When the last path is gone a fresh one is made, so the window keeps a current path.
        f->document().setCurrentPath(NewPath(f, GetUniquePathName(f, QStringLiteral("Path"))));
        f->document().setCurrentIndex(nullptr);
    }
    // Checked again here because the current path and index point were just replaced.
    keepMeasuringModeValid(f);
    m_model->refreshPaths(); // the current path's icon moved
    showRingCount();
    AM_MeasurementsUpdate();
}

void TF_Measurements::A_ActivatePathExecute()
{
    TF_SMDI* f = MDIForm();
    auto* path = dynamic_cast<TPath*>(FirstSelectedObject());
    if (!f || !path)
        return;
    f->document().setCurrentPath(path);
    // The path's last index point becomes current, so measuring continues at the path's end.
    f->document().setCurrentIndex(lastIndexOf(path));
    // A path without index points takes the measurement mode back to placing index points.
    keepMeasuringModeValid(f);
    f->SmoothDraw(true);
    VST->selectionModel()->clearSelection();
    selectNode(GetNodeByObject(path), true);
    measurementModel()->refreshAll();
    AM_MeasurementsUpdate();
}

void TF_Measurements::A_PathInfoExecute()
{
    TF_SMDI* f = MDIForm();
    if (!f || !dynamic_cast<TPath*>(FirstSelectedObject()) || !F_PathInfo)
        return;
    // A selected path is required, but the dialog is given the window's current path and DPI.
    F_PathInfo->Path = f->CurrentPath.get();
    F_PathInfo->DPI = f->DPI;
    F_PathInfo->exec();
}

void TF_Measurements::A_PathPropertiesExecute()
{
    const QPointer<TF_SMDI> f = MDIForm();
    auto* selected = dynamic_cast<TPath*>(FirstSelectedObject());
    if (!f || !selected)
        return;
    const ObjectRef<TPath> path(selected);
    TF_EditPathProps dialog(this);
    dialog.LoadFrom(*selected);
    // The path reference is checked because the path may be deleted while the dialog is open.
    if (dialog.exec() != QDialog::Accepted || !path)
        return;
    if (f)
        f->document().changePath(path, [&dialog](TPath& p) { dialog.StoreTo(p); });
}

void TF_Measurements::PM_PithClick()
{
    auto* path = dynamic_cast<TPath*>(FirstSelectedObject());
    TF_SMDI* f = MDIForm();
    if (!f || !path)
        return;
    // The pith flag follows the menu item's checked state.
    f->document().setPith(path, PM_Pith->isChecked());
}

void TF_Measurements::A_SapwoodExecute()
{
    TJEXObject* o = FirstSelectedObject();
    TF_SMDI* f = MDIForm();
    if (!f || !isPointObject(o))
        return;
    // Sapwood starts at one point: another point takes the mark, the marked one gives it up.
    f->document().setSapwood(o, !o->SapWood);
}

void TF_Measurements::A_InsertIndexExecute()
{
    InsertIndex();
}

void TF_Measurements::PM_InsertMeasurementClick()
{
    InsertMeasurement();
}

void TF_Measurements::PM_DeleteIndexClick()
{
    const QPointer<TF_SMDI> f = MDIForm();
    auto* selected = dynamic_cast<TIndex*>(FirstSelectedObject());
    if (!f || !selected)
        return;
    const ObjectRef<TIndex> index(selected);
    const int answer = MessageDlg(QStringLiteral("Delete ") + selected->Name
                                      + QStringLiteral(" and all contained measurements?"),
                                  mtConfirmation, mbYesNoCancel);
    // Cancel leaves at once. No keeps the index point but still refreshes the actions, like Yes.
    if (answer == mrCancel || !f)
        return;
    if (answer == mrYes && index)
        DeleteIndex(f, index);
    AM_MeasurementsUpdate();
}

void TF_Measurements::PM_DeleteMeasurementsClick()
{
    const QPointer<TF_SMDI> f = MDIForm();
    if (!f || !dynamic_cast<TMeasurement*>(FirstSelectedObject()))
        return;
    // Only the measurement rows among the selection are collected, as references that can lapse
    // during the confirmation box.
    std::vector<ObjectRef<TMeasurement>> targets;
    for (const QModelIndex& idx : VST->selectionModel()->selectedRows())
        if (auto* m = measurementModel()->GetNodeObjectAs<TMeasurement>(measurementModel()->nodeFromIndex(idx)))
            targets.emplace_back(m);
    if (MessageDlg(QStringLiteral("Delete ") + QString::number(SelectedCount()) + QStringLiteral(" measurements?"),
                   mtConfirmation, mbYesNo)
            != mrYes
        || !f)
        return;
    for (const auto& m : targets)
        if (m)
            DeleteMeasurement(f, m);
    AM_MeasurementsUpdate();
}

void TF_Measurements::A_CreateNewPathFromDataExecute()
{
    ShowMessage(QStringLiteral("Not yet implemented"));
}

void TF_Measurements::A_RemoveAllAnchorPointsExecute()
{
    const QPointer<TF_SMDI> f = MDIForm();
    // The command needs an anchor line to remove.
    if (!f || !f->AnchorLine)
        return;
    if (MessageDlg(QStringLiteral("Remove all anchor points?"), mtConfirmation, mbYesNo) != mrYes || !f)
        return;
    f->document().clearAnchorLine();
    // With its anchor points gone, the strict-anchoring button is unchecked.
    if (f->SB_AnchorStrict)
        f->SB_AnchorStrict->setChecked(false);
    AM_MeasurementsUpdate();
}

void TF_Measurements::A_DeleteDOExecute()
{
    auto* selected = dynamic_cast<TDrawObject*>(FirstSelectedObject());
    if (!selected)
        return;
    const ObjectRef<TDrawObject> object(selected);
    if (MessageDlg(QStringLiteral("Delete object?"), mtConfirmation, mbYesNo) != mrYes || !object)
        return;
    // The object belongs to the window that holds it, which need not be the bound one.
    TF_SMDI* owner = qobject_cast<TF_SMDI*>(object->MDIForm.data());
    if (!owner)
        owner = MDIForm();
    if (!owner)
        return;
    owner->document().deleteDrawObject(object);
    // When the object belonged to another window, that window's measurements are refilled.
    if (owner != MDIForm())
        FillMeasurements(owner, true);
    AM_MeasurementsUpdate();
}

void TF_Measurements::A_EditDOExecute()
{
    // Only a selected draw object is opened in the editor; other selections do nothing.
    if (auto* object = dynamic_cast<TDrawObject*>(FirstSelectedObject()))
        EditDrawObjectForm()->Edit(object);
}
