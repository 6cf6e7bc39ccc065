// Which commands mark a project changed: every command of the measurement tree, the image window,
// the image tree, the draw-object editor, the notes and the resolution that changes what the project
// file stores marks it (the caption and the project row show it, closing offers to save, and the
// edit survives a save and a reopening); what the file does not keep (the anchor line, drawn objects
// without a path), selecting, activating a path, zooming, scrolling and commands that end without a
// change mark nothing. Every road that adds an image marks the project, and a project that no file
// holds is never called saved once it has an image or a point.
#include "project/ProjectXML.h"
#include "workspace/ProjectWindowIO.h"
#include "project/TJEXProject.h"
#include "project/TStitchObject.h"
#include "samples/SampleCore.h"
#include "shell/TF_AdjustDPI.h"
#include "shell/TF_CloseManager.h"
#include "controls/TF_Progress.h"
#include "controls/TFloatEdit.h"
#include "workspace/ImageTreeModel.h"
#include "workspace/MeasurementTreeModel.h"
#include "workspace/TF_EditBrushName.h"
#include "workspace/TF_EditDrawObject.h"
#include "workspace/TF_EditPathProps.h"
#include "workspace/TF_Notes.h"
#include "workspace/TF_SMDI.h"
#include "workspace/TRichTextEditor.h"

#include "support/MainWindowTest.h"
#include "image/TFastDIB.h"
#include "support/ImageWindowTest.h"
#include "support/TestHelpers.h"
#include "support/ModalDialogs.h"
#include "support/QStringPrinter.h"
#include "support/ProjectObjects.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>

namespace {

using testhelpers::addIndex;
using testhelpers::addMeasurement;
using testhelpers::whenShown;

// Linear search of the window's paths by Name; returns the first match, or nullptr when no path
// has that name. The tests use it to reach a path they are about to change, and also to check
// after a reopening that an old name is gone or a new one is present.
TPath* pathNamed(TF_SMDI* w, const QString& name)
{
    for (const auto& p : w->PathList)
        if (p->Name == name)
            return p.get();
    return nullptr;
}

// A null path gives -1 rather than a crash, so a lookup that found nothing fails the count
// expectation instead of ending the whole run.
int indexCount(const TPath* path)
{
    return path ? int(path->ObjectList.size()) : -1;
}

// Adds up the measurements under every index point of the path. In the project from writeProject,
// path "A" has two index points of three measurements each, so the count starts at 6; a null path
// counts 0.
int measurementCount(const TPath* path)
{
    int n = 0;
    if (path)
        for (const auto& i : path->ObjectList)
            n += int(i->ObjectList.size());
    return n;
}

// No bounds are checked: index and m are positions within the first path only. With the layout
// from writeProject, (0,0) sits at (60,20), (0,1) at (100,20), (1,0) at (260,20) and (1,2) at
// (340,20). An index point i lies at x = 20 + 200·i and its m-th measurement 40·m to its right.
TMeasurement* measurementAt(TF_SMDI* w, int index, int m)
{
    return w->PathList.front()->ObjectList[size_t(index)]->ObjectList[size_t(m)].get();
}

// Each test builds its projects through the real main window and its commands. It then reads the
// change mark in four places: the document flag, the window's modified caption, the first
// image-tree row's icon and the text of the close-project dialog.
class ProjectChanges : public testhelpers::ShownMainWindowTest {
protected:
    // These forms are made with the main window as parent, so commands that reach for the progress
    // box, the close dialog, the notes or the dpi adjuster find one.
    void addWindows() override
    {
        F_Progress = new TF_Progress(main.get());
        F_CloseManager = new TF_CloseManager(main.get());
        F_Notes = new TF_Notes(main.get());
        F_AdjustDPI = new TF_AdjustDPI(main.get());
    }
    // The draw-object editor is deleted before the base teardown runs.
    void TearDown() override
    {
        delete F_EditDrawObject.data();
        ShownMainWindowTest::TearDown();
    }

    // A saved project: two pictures side by side; path "A" with two index points of three
    // measurements each and a rectangle; an empty path "B"; notes; 1200 dpi.
    QString writeProject(const QString& name)
    {
        // Both pictures are 240 by 40 pixels, so placing the second at x = 240 lays them edge to
        // edge.
        samples::CoreRecipe recipe;
        recipe.width = 240;
        recipe.height = 40;
        const QString left = path(QStringLiteral("left.png"));
        const QString right = path(QStringLiteral("right.png"));
        EXPECT_TRUE(samples::makeCore(recipe).save(left, "PNG"));
        EXPECT_TRUE(samples::makeCore(recipe).save(right, "PNG"));
        // The processEvents call lets the new project window become the active child before it is
        // fetched.
        main->A_NewProject->trigger();
        QCoreApplication::processEvents();
        TF_SMDI* w = main->ActiveMDIChild();
        // LoadImage returns 0 on success; a failure here leaves the pristine project short of a
        // picture, and every later row would start wrong.
        EXPECT_EQ(w->LoadImage(left, true), 0);
        EXPECT_EQ(w->LoadImage(right, true), 0);
        w->StitchList[1]->x = 240;
        // UpdateArea runs after the second picture is moved by hand, so the window's area covers
        // both pictures.
        w->UpdateArea();
        // This 1200 dpi is the value that the dpi rows compare against after a cancelled or failed
        // answer.
        w->document().setStartResolution(1200);
        TPath* a = w->PathList.front().get();
        a->Name = QStringLiteral("A");
        // Index points go at (20,20) and (220,20). The measurements go 40, 80 and 120 pixels to
        // the right of each.
        for (int i = 0; i < 2; ++i) {
            TIndex* index = addIndex(*a, QPoint(20 + 200 * i, 20));
            for (int m = 1; m <= 3; ++m)
                addMeasurement(*index, QPoint(20 + 200 * i + 40 * m, 20));
        }
        // Path "B" stays empty; rows delete, rename, hide and activate it without touching the
        // measurements in "A".
        w->document().newPath(QStringLiteral("B"));
        // The rectangle is tied to path "A". Only a drawn object with a path is kept by the
        // project file, which the pathless rectangle row below relies on.
        auto rect = std::make_unique<TRectangle>();
        rect->Name = QStringLiteral("Rectangle");
        rect->Path = a;
        rect->MDIForm = w;
        rect->PWidth = 3;
        rect->x1 = QPoint(10, 5);
        rect->x2 = QPoint(60, 30);
        w->document().DrawList.push_back(std::move(rect));
        // The notes are stored as RTF text. The notes row appends to this text and looks for its
        // own words after reopening.
        w->Project->Notes = QStringLiteral("{\\rtf1\\ansi Cores of oak 7.\\par}");
        const QString file = path(name);
        // The save is done directly, without the save command. The flag is then cleared by hand,
        // so the close that follows reports a saved project.
        EXPECT_EQ(SaveProjectXML(w, file, false), 0);
        w->Project->Changed = false;
        closeWindow(w, true);
        return file;
    }

    // Closes through the close-project dialog and returns what it said of the project; with
    // `keep` the dialog is cancelled and the window stays.
    QString closeWindow(TF_SMDI* w, bool close)
    {
        // The handler is registered before the close command is triggered, because the dialog is
        // modal. It reads the state label, then clicks Ok to close or Cancel to keep the window.
        QString said;
        whenShown<TF_CloseManager>([&said, close](TF_CloseManager* d) {
            said = d->L_Projectstate->text();
            (close ? d->B_Ok : d->B_Cancel)->click();
        });
        // The window is activated first because CloseMDI acts on the active child.
        main->ActivateMDIChild(w);
        main->CloseMDI->trigger();
        settle();
        return said;
    }

    // processEvents does not deliver deleteLater deletions on its own. Sending the posted
    // DeferredDelete events makes closed windows really go away before MDIChildren() or
    // ActiveMDIChild() is checked.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The canvas point's place on the window's paint box.
    static QPoint onScreen(TF_SMDI* w, QPoint canvas) { return w->ToScreen(canvas); }
    // A move to the point reaches the window before the click, as a real pointer would give, so
    // the hover state matches where the press lands.
    static void click(TF_SMDI* w, QPoint canvas, Qt::KeyboardModifiers keys = {})
    {
        const QPoint p = onScreen(w, canvas);
        w->PBMouseMove(Qt::NoButton, keys, p.x(), p.y());
        QTest::mouseClick(w->PB, Qt::LeftButton, keys, p);
    }
    // The drag is a press at `from`, one move to `to` with the button held, and a release at `to`.
    static void dragWith(TF_SMDI* w, QPoint from, QPoint to, Qt::KeyboardModifiers keys,
                         Qt::MouseButton button = Qt::LeftButton)
    {
        const QPoint a = onScreen(w, from);
        const QPoint b = onScreen(w, to);
        QTest::mousePress(w->PB, button, keys, a);
        w->PBMouseMove(button, keys, b.x(), b.y());
        // The keys are let go with the button, or the next commands would still see them held.
        QTest::mouseRelease(w->PB, button, {}, b);
    }

    // After selecting, the tree's action update runs, as the idle program would, so the command
    // triggered next works on this selection.
    static void selectInTree(TJEXObject* o)
    {
        F_Measurements->SelectOnly(o);
        F_Measurements->AM_MeasurementsUpdate();
    }
    // ClearAndSelect with Rows leaves exactly this image's row selected in the image tree before
    // its actions are updated.
    static void selectImage(TStitchObject* so)
    {
        QItemSelectionModel* sel = F_Measurements->VST_SO->selectionModel();
        ImageTreeModel* model = F_Measurements->imageModel();
        sel->select(model->indexFromNode(model->findNode(so)), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        F_Measurements->AM_MeasurementsUpdate();
    }
    // Checks that the first image-tree row belongs to this window, then compares its icon slot
    // with 8.
    static bool projectRowShowsChanged(TF_SMDI* w)
    {
        ImageTreeModel* images = F_Measurements->imageModel();
        const TreeNode* row = images->nodeFromIndex(images->index(0, 0));
        EXPECT_EQ(images->GetNodeWindow(row), w);
        return images->IconSlot(row) == 8;
    }
};

// One row of the table: a command run on a freshly loaded copy of the pristine project, and what
// must hold once that copy is saved and reopened.
struct Edit {
    const char* name;
    std::function<void(TF_SMDI*)> run;
    // What the reopened project must show. Unset: the command changes nothing the file stores.
    std::function<void(TF_SMDI*)> kept;
    bool marks = true; // false: nothing stored changes, so nothing may be marked
};

// Each row gets its own copy of one saved project, so no command sees what an earlier row did.
TEST_F(ProjectChanges, EveryEditMarksTheProjectAndSurvivesASaveAndNothingElseMarks)
{
    const QString pristine = writeProject(QStringLiteral("pristine.jex4"));
    // Anything that `fake` recorded as an error while building the project stops the test before
    // the table runs.
    ASSERT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();

    const Edit edits[] = {
        // ---- the measurement tree ----
        {"tree: New Path",
         [](TF_SMDI*) {
             // The name dialog is answered through a handler registered before the command that
             // opens it.
             whenShown<TF_EditBrushName>([](TF_EditBrushName* d) {
                 d->E_BrushName->setText(QStringLiteral("C"));
                 d->B_Ok->click();
             });
             F_Measurements->A_NewPath->trigger();
         },
         [](TF_SMDI* r) { EXPECT_NE(pathNamed(r, QStringLiteral("C")), nullptr); }},
        {"tree: Delete Path",
         [this](TF_SMDI* w) {
             selectInTree(pathNamed(w, QStringLiteral("B")));
             // The answer is queued before the command that asks the question. Yes lets the delete
             // go ahead; the "answered No" rows below use the same command to show that nothing is
             // marked.
             fake->answerMessage(mrYes);
             F_Measurements->A_DeletePath->trigger();
         },
         [](TF_SMDI* r) {
             EXPECT_EQ(pathNamed(r, QStringLiteral("B")), nullptr);
             EXPECT_EQ(r->PathList.size(), 1u);
         }},
        {"tree: path properties",
         [](TF_SMDI* w) {
             selectInTree(pathNamed(w, QStringLiteral("A")));
             whenShown<TF_EditPathProps>([](TF_EditPathProps* d) {
                 d->LE_Name->setText(QStringLiteral("Oak 7 north"));
                 d->B_Ok->click();
             });
             F_Measurements->A_PathProperties->trigger();
         },
         [](TF_SMDI* r) { EXPECT_NE(pathNamed(r, QStringLiteral("Oak 7 north")), nullptr); }},
        {"tree: pith",
         [](TF_SMDI* w) {
             selectInTree(pathNamed(w, QStringLiteral("A")));
             F_Measurements->PM_Pith->trigger();
         },
         [](TF_SMDI* r) { EXPECT_TRUE(pathNamed(r, QStringLiteral("A"))->Pith); }},
        {"tree: sapwood",
         [](TF_SMDI* w) {
             // The sapwood row uses the second measurement of the second index point.
             selectInTree(measurementAt(w, 1, 1));
             F_Measurements->A_Sapwood->trigger();
         },
         [](TF_SMDI* r) { EXPECT_TRUE(measurementAt(r, 1, 1)->SapWood); }},
        {"tree: Insert Index",
         [](TF_SMDI* w) {
             // Inserting an index point at a measurement adds an index but no measurement: the
             // reopened path has 3 index points and still 6 measurements.
             selectInTree(measurementAt(w, 0, 1));
             F_Measurements->A_InsertIndex->trigger();
         },
         [](TF_SMDI* r) {
             EXPECT_EQ(indexCount(r->PathList.front().get()), 3);
             EXPECT_EQ(measurementCount(r->PathList.front().get()), 6);
         }},
        {"tree: Insert Measurement",
         [](TF_SMDI* w) {
             selectInTree(measurementAt(w, 0, 1));
             // The same selection with Insert Measurement takes the count from 6 to 7.
             F_Measurements->PM_InsertMeasurement->trigger();
         },
         [](TF_SMDI* r) { EXPECT_EQ(measurementCount(r->PathList.front().get()), 7); }},
        {"tree: delete an index point",
         [this](TF_SMDI* w) {
             // Deleting the first index point takes its three measurements with it, leaving 1
             // index point and 3 measurements.
             selectInTree(w->PathList.front()->ObjectList[0].get());
             fake->answerMessage(mrYes);
             F_Measurements->PM_DeleteIndex->trigger();
         },
         [](TF_SMDI* r) {
             EXPECT_EQ(indexCount(r->PathList.front().get()), 1);
             EXPECT_EQ(measurementCount(r->PathList.front().get()), 3);
         }},
        {"tree: delete a measurement",
         [this](TF_SMDI* w) {
             selectInTree(measurementAt(w, 0, 2));
             fake->answerMessage(mrYes);
             F_Measurements->PM_DeleteMeasurements->trigger();
         },
         [](TF_SMDI* r) { EXPECT_EQ(measurementCount(r->PathList.front().get()), 5); }},
        {"tree: Delete key on a measurement",
         [this](TF_SMDI* w) {
             // The Delete key on the tree goes through the same confirmation as the menu command.
             // One of the six measurements goes, leaving 5.
             selectInTree(measurementAt(w, 1, 0));
             fake->answerMessage(mrYes);
             QTest::keyClick(F_Measurements->VST, Qt::Key_Delete);
         },
         [](TF_SMDI* r) { EXPECT_EQ(measurementCount(r->PathList.front().get()), 5); }},
        {"tree: comment by the I key",
         [this](TF_SMDI* w) {
             selectInTree(measurementAt(w, 0, 0));
             fake->answerInput(QStringLiteral("frost ring"));
             QTest::keyClick(F_Measurements->VST, Qt::Key_I);
         },
         [](TF_SMDI* r) { EXPECT_EQ(measurementAt(r, 0, 0)->Comment, QStringLiteral("frost ring")); }},
        {"tree: path renamed in place",
         [](TF_SMDI* w) {
             // Writing through the model with setData stands for an edit typed into the tree cell.
             // ASSERT_TRUE stops the row if the model refuses it.
             MeasurementTreeModel* model = F_Measurements->measurementModel();
             const QModelIndex cell = model->indexFromNode(model->findNode(pathNamed(w, QStringLiteral("B"))));
             ASSERT_TRUE(model->setData(cell, QStringLiteral("Beech"), Qt::EditRole));
         },
         [](TF_SMDI* r) { EXPECT_NE(pathNamed(r, QStringLiteral("Beech")), nullptr); }},
        {"tree: comment typed in place",
         [](TF_SMDI* w) {
             MeasurementTreeModel* model = F_Measurements->measurementModel();
             // Column 1 of a measurement's row holds its comment.
             const QModelIndex cell = model->indexFromNode(model->findNode(measurementAt(w, 0, 1)), 1);
             ASSERT_TRUE(model->setData(cell, QStringLiteral("crack"), Qt::EditRole));
         },
         [](TF_SMDI* r) { EXPECT_EQ(measurementAt(r, 0, 1)->Comment, QStringLiteral("crack")); }},
        {"tree: path hidden by its tick",
         [](TF_SMDI* w) {
             MeasurementTreeModel* model = F_Measurements->measurementModel();
             const QModelIndex cell = model->indexFromNode(model->findNode(pathNamed(w, QStringLiteral("B"))));
             // Unticking a path's box hides the path, and the file keeps that: the reopened "B" is
             // not visible.
             ASSERT_TRUE(model->setData(cell, int(Qt::Unchecked), Qt::CheckStateRole));
         },
         [](TF_SMDI* r) { EXPECT_FALSE(pathNamed(r, QStringLiteral("B"))->visible); }},
        {"tree: delete a draw object",
         [this](TF_SMDI* w) {
             selectInTree(w->DrawList.front().get());
             fake->answerMessage(mrYes);
             F_Measurements->A_DeleteDO->trigger();
         },
         [](TF_SMDI* r) { EXPECT_TRUE(r->DrawList.empty()); }},

        // ---- the image window ----
        {"image window: a measuring click",
         [](TF_SMDI* w) {
             // The current index is the second index point, so the click at (400,25) becomes its
             // fourth measurement, measurementAt(r, 1, 3), and the total goes from 6 to 7.
             w->document().setCurrentIndex(w->PathList.front()->ObjectList.back().get());
             w->A_NewMeasurements->trigger();
             click(w, QPoint(400, 25));
         },
         [](TF_SMDI* r) {
             EXPECT_EQ(measurementCount(r->PathList.front().get()), 7);
             EXPECT_EQ(measurementAt(r, 1, 3)->Pos, QPoint(400, 25));
         }},
        {"image window: a new index point",
         [](TF_SMDI* w) {
             // With the path current, the click adds a third index point at the end of the path's
             // list.
             w->document().setCurrentPath(w->PathList.front().get());
             w->A_NewIndex->trigger();
             click(w, QPoint(450, 30));
         },
         [](TF_SMDI* r) {
             EXPECT_EQ(indexCount(r->PathList.front().get()), 3);
             EXPECT_EQ(r->PathList.front()->ObjectList.back()->Pos, QPoint(450, 30));
         }},
        {"image window: Delete selected point(s)",
         [this](TF_SMDI* w) {
             // The window's own Delete acts on the tree's selection after a Yes.
             selectInTree(measurementAt(w, 1, 2));
             fake->answerMessage(mrYes);
             w->A_Delete->trigger();
         },
         [](TF_SMDI* r) { EXPECT_EQ(measurementCount(r->PathList.front().get()), 5); }},
        {"image window: Insert Measurement",
         [](TF_SMDI* w) {
             // The insert commands of the image window act on the measurement selected in the
             // tree.
             selectInTree(measurementAt(w, 1, 0));
             w->A_InsertMeasurement->trigger();
         },
         [](TF_SMDI* r) { EXPECT_EQ(measurementCount(r->PathList.front().get()), 7); }},
        {"image window: Insert Index",
         [](TF_SMDI* w) {
             selectInTree(measurementAt(w, 1, 0));
             w->A_InsertIndex->trigger();
         },
         [](TF_SMDI* r) { EXPECT_EQ(indexCount(r->PathList.front().get()), 3); }},
        {"image window: Edit info",
         [this](TF_SMDI* w) {
             selectInTree(measurementAt(w, 1, 1));
             fake->answerInput(QStringLiteral("resin"));
             w->A_EditInfo->trigger();
         },
         [](TF_SMDI* r) { EXPECT_EQ(measurementAt(r, 1, 1)->Comment, QStringLiteral("resin")); }},
        {"image window: a point dragged with Alt",
         [](TF_SMDI* w) {
             // The drag starts on the selected point at (60,20) and ends at (66,22), where the
             // reopened point must be.
             selectInTree(measurementAt(w, 0, 0));
             dragWith(w, QPoint(60, 20), QPoint(66, 22), Qt::AltModifier);
         },
         [](TF_SMDI* r) { EXPECT_EQ(measurementAt(r, 0, 0)->Pos, QPoint(66, 22)); }},
        {"image window: a point dragged with the middle button",
         [](TF_SMDI* w) {
             // The middle button is pressed at (62,21), two pixels off the point at (60,20), and
             // moved by (6,2). The point ends at (66,22), so it moves by the drag's offset and
             // does not jump to the press.
             selectInTree(measurementAt(w, 0, 0));
             dragWith(w, QPoint(62, 21), QPoint(68, 23), {}, Qt::MiddleButton);
         },
         [](TF_SMDI* r) { EXPECT_EQ(measurementAt(r, 0, 0)->Pos, QPoint(66, 22)); }},
        {"image window: an image dragged with Alt",
         [](TF_SMDI* w) {
             // In align mode a click on (300,20) lands inside the second picture, which spans x
             // 240 to 480, and selects it before the Alt drag.
             w->A_Align->trigger();
             click(w, QPoint(300, 20));
             ASSERT_TRUE(w->StitchList[1]->Selected);
             dragWith(w, QPoint(300, 20), QPoint(310, 23), Qt::AltModifier);
         },
         [](TF_SMDI* r) {
             // The drag is (10,3), so the second picture ends 250 pixels right of the first and 3
             // lower.
             EXPECT_EQ(r->StitchList[1]->x - r->StitchList[0]->x, 250);
             EXPECT_EQ(r->StitchList[1]->y - r->StitchList[0]->y, 3);
         }},
        {"image window: Project > Add image",
         [this](TF_SMDI*) {
             // The chosen file is a picture already in the project; it is still added, making
             // three.
             fake->answerFile(QStringList{path(QStringLiteral("right.png"))});
             main->A_AddImage->trigger();
         },
         [](TF_SMDI* r) { EXPECT_EQ(r->StitchList.size(), 3u); }},
        {"image window: a picture dropped on it",
         [this](TF_SMDI* w) { w->AcceptFiles({path(QStringLiteral("left.png"))}); },
         [](TF_SMDI* r) { EXPECT_EQ(r->StitchList.size(), 3u); }},
        {"image window: an arrow drawn",
         [](TF_SMDI* w) {
             // An arrow takes two clicks, its two ends. The reopened list holds the rectangle and
             // then the arrow.
             w->A_Arrow->trigger();
             click(w, QPoint(100, 10));
             click(w, QPoint(150, 30));
         },
         [](TF_SMDI* r) {
             ASSERT_EQ(r->DrawList.size(), 2u);
             const auto* arrow = dynamic_cast<const TArrow*>(r->DrawList.back().get());
             ASSERT_NE(arrow, nullptr);
             EXPECT_EQ(arrow->x1, QPoint(100, 10));
             EXPECT_EQ(arrow->x2, QPoint(150, 30));
         }},

        // ---- the image tree ----
        {"image tree: Visible",
         [](TF_SMDI* w) {
             // Visible is toggled on the selected image, so the reopened second picture is hidden.
             selectImage(w->StitchList[1].get());
             F_Measurements->PM_SOVisible->trigger();
         },
         [](TF_SMDI* r) { EXPECT_FALSE(r->StitchList[1]->Visible); }},
        {"image tree: Move to front",
         [](TF_SMDI* w) {
             // After the first picture is moved to the front, left.png sits at index 1 of the
             // list.
             selectImage(w->StitchList[0].get());
             F_Measurements->PM_SOMoveToFront->trigger();
         },
         [this](TF_SMDI* r) { EXPECT_EQ(r->StitchList[1]->filename, path(QStringLiteral("left.png"))); }},
        {"image tree: Remove image",
         [this](TF_SMDI* w) {
             selectImage(w->StitchList[1].get());
             fake->answerMessage(mrYes);
             // With Yes, one of the two pictures goes, leaving one.
             F_Measurements->A_RemoveImage->trigger();
         },
         [](TF_SMDI* r) { EXPECT_EQ(r->StitchList.size(), 1u); }},

        // ---- the draw-object editor ----
        {"draw-object editor: line width",
         [](TF_SMDI* w) {
             // The editor is opened on the rectangle and its line width is set through the spin
             // box. Hiding the editor ends the edit.
             EditDrawObjectForm()->Edit(w->DrawList.front().get());
             EditDrawObjectForm()->SE_R_LineWidth->setValue(7);
             EditDrawObjectForm()->hide();
         },
         [](TF_SMDI* r) { EXPECT_EQ(dynamic_cast<const TRectangle*>(r->DrawList.front().get())->PWidth, 7); }},

        // ---- the anchor line ----
        // ---- not kept by the project file: the anchor line, drawn objects without a path ----
        {"anchor line: a point set",
         [](TF_SMDI* w) {
             // These rows check that the command did act, with ASSERTs inside the row, and then
             // expect no mark, because the file does not keep the anchor line.
             w->A_AnchorPoint->trigger();
             click(w, QPoint(30, 35));
             ASSERT_EQ(w->AnchorLine->Count(), 1);
         },
         {}, false},
        {"anchor line: Remove all anchor points",
         [this](TF_SMDI* w) {
             // The anchor point is added directly to the document. The tree's action update then
             // lets Remove all anchor points run, answered Yes.
             w->document().newAnchorPoint(5, 5);
             F_Measurements->AM_MeasurementsUpdate();
             fake->answerMessage(mrYes);
             F_Measurements->A_RemoveAllAnchorPoints->trigger();
             ASSERT_EQ(w->AnchorLine->Count(), 0);
         },
         {}, false},
        {"anchor line: an anchor point unticked",
         [](TF_SMDI* w) {
             // Two clicks in anchor mode give two points. The first is then unticked through the
             // tree model, the way a tree checkbox would do it.
             w->A_AnchorPoint->trigger();
             click(w, QPoint(30, 35));
             click(w, QPoint(200, 38));
             ASSERT_EQ(w->AnchorLine->Count(), 2);
             TAnchorPoint* first = w->AnchorLine->AnchorPoints.front().get();
             MeasurementTreeModel* model = F_Measurements->measurementModel();
             const QModelIndex cell = model->indexFromNode(model->findNode(first));
             ASSERT_TRUE(cell.isValid());
             ASSERT_TRUE(model->setData(cell, int(Qt::Unchecked), Qt::CheckStateRole));
             ASSERT_FALSE(first->Active);
         },
         {}, false},
        {"anchor line: an anchor point commented by the I key",
         [this](TF_SMDI* w) {
             TAnchorPoint* point = w->document().newAnchorPoint(30, 35);
             F_Measurements->FillMeasurements(w, false);
             selectInTree(point);
             fake->answerInput(QStringLiteral("bark"));
             QTest::keyClick(F_Measurements->VST, Qt::Key_I);
             ASSERT_EQ(point->Comment, QStringLiteral("bark"));
         },
         {}, false},
        {"anchor line: an anchor point dragged with Alt",
         [](TF_SMDI* w) {
             TAnchorPoint* point = w->document().newAnchorPoint(30, 35);
             F_Measurements->FillMeasurements(w, false);
             selectInTree(point);
             dragWith(w, QPoint(30, 35), QPoint(36, 37), Qt::AltModifier);
             ASSERT_EQ(point->Pos, QPoint(36, 37));
         },
         {}, false},
        {"draw-object editor: a rectangle without a path",
         [](TF_SMDI* w) {
             // As the reader takes a drawn object that comes before any path.
             auto rect = std::make_unique<TRectangle>();
             // The rectangle gets no Path, unlike the one in writeProject. Its line width changes
             // from 3 to 7, yet the project must stay unmarked.
             rect->MDIForm = w;
             rect->PWidth = 3;
             TRectangle* raw = rect.get();
             w->document().DrawList.push_back(std::move(rect));
             EditDrawObjectForm()->Edit(raw);
             EditDrawObjectForm()->SE_R_LineWidth->setValue(7);
             EditDrawObjectForm()->hide();
             ASSERT_EQ(raw->PWidth, 7);
         },
         {}, false},

        // ---- the notes ----
        {"notes: typing",
         [](TF_SMDI* w) {
             // The notes editor is pointed at this window, and the keys are typed at the end of
             // the existing text.
             F_Notes->setEditObject(w);
             QTextEdit* editor = F_Notes->RTFEditor->Editor;
             editor->moveCursor(QTextCursor::End);
             QTest::keyClicks(editor, QStringLiteral(" Bark edge."));
         },
         [](TF_SMDI* r) {
             // The check reads the reopened notes through the same editor, so it sees the text as
             // loaded from the file.
             F_Notes->setEditObject(r);
             EXPECT_TRUE(F_Notes->RTFEditor->Editor->toPlainText().contains(QStringLiteral("Bark edge.")));
         }},

        // ---- the resolution ----
        {"resolution: typed on the dpi button",
         [this](TF_SMDI*) {
             // The dpi is asked for through `fake` and answered "2400". The main window's action
             // update runs first so A_SetDPI is enabled.
             fake->answerInput(QStringLiteral("2400"));
             main->AMUpdate(); // as the idle program does
             main->A_SetDPI->trigger();
         },
         [](TF_SMDI* r) { EXPECT_EQ(r->DPI, 2400); }},
        {"resolution: calibrated",
         [this](TF_SMDI* w) {
             // The two clicks are 240 pixels apart. 10 mm is 10 / 25.4 = 0.3937 inch, and 240 /
             // 0.3937 ≈ 609.6, which the kept check expects as 610.
             main->AMUpdate();
             main->A_CalibrateDPI->trigger();
             click(w, QPoint(20, 20));
             click(w, QPoint(260, 20));
             F_AdjustDPI->CB_units->setCurrentIndex(1); // mm
             F_AdjustDPI->FE_Distance->setText(QStringLiteral("10"));
             F_AdjustDPI->B_Accept->click();
         },
         [](TF_SMDI* r) { EXPECT_EQ(r->DPI, 610); }}, // 240 px over 10 mm

        // ---- nothing stored changes ----
        {"a point selected in the tree", [](TF_SMDI* w) { selectInTree(measurementAt(w, 0, 1)); }, {}, false},
        {"a point clicked in selection mode",
         [](TF_SMDI* w) {
             // In selection mode a click at (100,20) hits measurementAt(0,1) and selects it.
             // Selecting is not stored, so nothing is marked.
             w->document().setCurrentPath(w->PathList.front().get());
             w->A_SelectionMode->trigger();
             click(w, QPoint(100, 20));
             ASSERT_TRUE(measurementAt(w, 0, 1)->selected);
         },
         {}, false},
        {"a path activated",
         [](TF_SMDI* w) {
             // Activating "B" makes it the current path, but the file does not keep that choice.
             selectInTree(pathNamed(w, QStringLiteral("B")));
             F_Measurements->A_ActivatePath->trigger();
             ASSERT_EQ(w->CurrentPath.get(), pathNamed(w, QStringLiteral("B")));
         },
         {}, false},
        {"zoomed",
         [](TF_SMDI* w) {
             // Size1 and then zoom 12 change only how the pictures are shown.
             w->SB_Size1Click();
             w->setZoom(12);
         },
         {}, false},
        {"scrolled",
         [](TF_SMDI* w) {
             // The view is zoomed to 5 first; then only the horizontal scroll bar moves, to its
             // maximum.
             w->setZoom(5);
             w->SB_H->setValue(w->SB_H->maximum());
         },
         {}, false},
        {"the mouse moved while measuring",
         [](TF_SMDI* w) {
             // In measuring mode, a move with no button pressed adds nothing.
             w->document().setCurrentIndex(w->PathList.front()->ObjectList.back().get());
             w->A_NewMeasurements->trigger();
             const QPoint p = onScreen(w, QPoint(300, 25));
             w->PBMouseMove(Qt::NoButton, {}, p.x(), p.y());
         },
         {}, false},
        {"Delete Path answered No",
         [this](TF_SMDI* w) {
             // The same delete as above, answered No, must leave the project unmarked.
             selectInTree(pathNamed(w, QStringLiteral("B")));
             fake->answerMessage(mrNo);
             F_Measurements->A_DeletePath->trigger();
         },
         {}, false},
        {"Remove image answered No",
         [this](TF_SMDI* w) {
             selectImage(w->StitchList[1].get());
             fake->answerMessage(mrNo);
             F_Measurements->A_RemoveImage->trigger();
         },
         {}, false},
        {"the dpi question cancelled",
         [this](TF_SMDI*) {
             // Cancelling the dpi question leaves the resolution as loaded.
             fake->cancelInput();
             main->AMUpdate();
             main->A_SetDPI->trigger();
         },
         {}, false},
        {"a right press on the dpi button answered with no number",
         [this](TF_SMDI* w) {
             // A right press on the dpi box asks for a value. "none" is not a number, so the last
             // shown text is the question and the dpi stays 1200.
             fake->answerInput(QStringLiteral("none"));
             QTest::mousePress(w->SB_DPI, Qt::RightButton);
             QTest::mouseRelease(w->SB_DPI, Qt::RightButton);
             ASSERT_EQ(fake->shownTexts().last(), QStringLiteral("Enter DPI value:"));
             ASSERT_EQ(w->DPI, 1200);
         },
         {}, false},
        {"presses of a calibration, and Yes to interrupting it",
         [this](TF_SMDI* w) {
             // After the first calibration click the window waits for the second point. A press on
             // the dpi box then asks whether to interrupt; Yes starts again from the first point,
             // and the dpi stays 1200.
             main->AMUpdate();
             main->A_CalibrateDPI->trigger();
             click(w, QPoint(20, 20));
             ASSERT_EQ(w->ScreenMode(), mmDPIPoint2);
             fake->answerMessage(mrYes);
             QTest::mousePress(w->SB_DPI, Qt::LeftButton);
             QTest::mouseRelease(w->SB_DPI, Qt::LeftButton);
             ASSERT_EQ(fake->shownTexts().last(),
                       QStringLiteral("This will interrupt the current resolution adaption!\r\nContinue?"));
             ASSERT_EQ(w->ScreenMode(), mmDPIPoint1) << "started afresh";
             ASSERT_EQ(w->DPI, 1200);
         },
         {}, false},
        {"a picture that cannot be read, dropped on the window",
         [this](TF_SMDI* w) {
             // The file holds text, not a picture. The load's error box is answered Ok, and the
             // image count must be as before.
             QFile broken(path(QStringLiteral("broken.png")));
             ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
             broken.write("not a picture");
             broken.close();
             const size_t images = w->StitchList.size();
             fake->answerMessage(mrOk); // the load's error box
             w->AcceptFiles({broken.fileName()});
             ASSERT_EQ(w->StitchList.size(), images) << "the picture is taken back";
         },
         {}, false},
        {"a press while aligning images",
         [](TF_SMDI* w) {
             // A single press in align mode selects the picture without moving it.
             w->A_Align->trigger();
             click(w, QPoint(300, 20));
             ASSERT_TRUE(w->StitchList[1]->Selected);
             ASSERT_EQ(w->ScreenMode(), mmAlignImages);
         },
         {}, false},
        {"a wheel pressed away from the selected point, and dragged",
         [](TF_SMDI* w) {
             // The wheel is pressed at (300,30), far from the selected point at (60,20). The point
             // stays at (60,20) and stays selected, so nothing stored changes.
             selectInTree(measurementAt(w, 0, 0));
             dragWith(w, QPoint(300, 30), QPoint(302, 32), {}, Qt::MiddleButton);
             ASSERT_EQ(measurementAt(w, 0, 0)->Pos, QPoint(60, 20));
             ASSERT_TRUE(measurementAt(w, 0, 0)->selected);
         },
         {}, false},
    };

    // row numbers the copies, so each row writes its own file and a reopened file holds only that
    // row's edit.
    int row = 0;
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        const QString file = path(QStringLiteral("row%1.jex4").arg(++row));
        ASSERT_TRUE(QFile::copy(pristine, file));
        TF_SMDI* w = main->ProcessLoadProject(file);
        ASSERT_NE(w, nullptr);
        // A freshly loaded copy must start unmarked, or the checks after the command could not
        // tell what the command did.
        ASSERT_FALSE(w->document().isChanged());
        ASSERT_FALSE(w->isWindowModified());

        // An ASSERT inside a row's lambda only returns from the lambda. HasFatalFailure below
        // stops the row there.
        e.run(w);
        settle();
        ASSERT_FALSE(HasFatalFailure());
        // The command must not have opened or switched to another window, since the checks and the
        // close act on w.
        ASSERT_EQ(main->ActiveMDIChild(), w);
        // The document flag, the caption and the project row must all agree with `marks`. A row
        // with marks false demands that none of them shows a change.
        EXPECT_EQ(w->document().isChanged(), e.marks);
        EXPECT_EQ(w->isWindowModified(), e.marks) << "the caption shows an unsaved project";
        EXPECT_EQ(projectRowShowsChanged(w), e.marks);
        // The first close is cancelled so the dialog's text can be read and the window used again.
        EXPECT_EQ(closeWindow(w, false), e.marks ? QStringLiteral("The project is NOT saved!")
                                                 : QStringLiteral("The project is saved!"));
        ASSERT_EQ(main->ActiveMDIChild(), w) << "cancelled: the window stays";

        // Only marked rows are saved; the save goes to the row's own file, which `fake` gives as
        // the answer to the file question, and it must clear every mark.
        if (e.marks) {
            fake->answerFile(file);
            main->A_SaveProject->trigger();
            settle();
            EXPECT_FALSE(w->document().isChanged());
            EXPECT_FALSE(w->isWindowModified());
        }
        // After a save, or with no change at all, closing must now report a saved project.
        EXPECT_EQ(closeWindow(w, true), QStringLiteral("The project is saved!"));
        ASSERT_TRUE(main->MDIChildren().isEmpty());
        // Rows without kept are not reopened; for marked rows, the reopened file must show the
        // edit.
        if (e.kept) {
            TF_SMDI* reopened = main->ProcessLoadProject(file);
            ASSERT_NE(reopened, nullptr);
            e.kept(reopened);
            closeWindow(reopened, true);
        }
        EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
    }
}

// A picture brought into an open project, or a new project made of one, is work that no file holds
// yet: the project is marked, the caption shows it, and closing says it is not saved.
TEST_F(ProjectChanges, EveryRoadThatBringsInAnImageMarksItsProject)
{
    // Each road starts from a fresh copy of the saved project with its two pictures.
    const QString pristine = writeProject(QStringLiteral("pristine.jex4"));
    const QString picture = path(QStringLiteral("right.png"));
    // An 80 by 30 bitmap serves as both the clipboard picture and the scanned picture.
    QImage bitmap(80, 30, QImage::Format_RGB32);
    bitmap.fill(qRgb(120, 90, 40));

    struct Road {
        const char* name;
        // Brings the picture in, with the saved project open; returns the window that holds it.
        std::function<TF_SMDI*(TF_SMDI* open)> run;
    };
    // Roads into the open project return that window. Roads that make a new project return the new
    // active child, or what LoadImageFiles returns.
    const Road roads[] = {
        // ---- into the open project ----
        {"Project > Add image",
         [&](TF_SMDI* w) {
             fake->answerFile(QStringList{picture});
             main->A_AddImage->trigger();
             return w;
         }},
        {"a picture dropped on the window", [&](TF_SMDI* w) {
             w->AcceptFiles({picture});
             return w;
         }},
        {"Edit > Merge image into project",
         [&](TF_SMDI* w) {
             // The clipboard is filled, and the main window's actions are updated before Merge
             // image is triggered.
             QGuiApplication::clipboard()->setImage(bitmap);
             main->AMUpdate(); // as the idle program does
             main->A_MergeImage->trigger();
             return w;
         }},
        {"Scan to current project",
         [&](TF_SMDI* w) {
             // ScanToCurrentProject decides whether the acquired bitmap goes into the open project
             // or into a new one; the new-project scan sets it false.
             main->ScanToCurrentProject = true;
             fake->answerMessage(mrNo); // save the scan now?
             bool cancel = false;
             main->TWAINTwainAcquire(nullptr, 0, bitmap, cancel);
             return w;
         }},
        // ---- as a new project ----
        {"a picture file opened",
         [&](TF_SMDI*) {
             main->OpenFile(picture);
             return main->ActiveMDIChild();
         }},
        {"Edit > Paste to new project",
         [&](TF_SMDI*) {
             QGuiApplication::clipboard()->setImage(bitmap);
             main->AMUpdate();
             main->A_PasteImage->trigger();
             return main->ActiveMDIChild();
         }},
        {"Scan to new project",
         [&](TF_SMDI*) {
             main->ScanToCurrentProject = false;
             fake->answerMessage(mrNo); // save the scan now?
             bool cancel = false;
             main->TWAINTwainAcquire(nullptr, 0, bitmap, cancel);
             return main->ActiveMDIChild();
         }},
        {"Extract Image to new project",
         [&](TF_SMDI* w) {
             // The second picture of the open project is extracted into a new project window.
             selectImage(w->StitchList[1].get());
             F_Measurements->PM_ExtractImageClick();
             return main->ActiveMDIChild();
         }},
        {"pictures dropped from the file manager with no project bound",
         [&](TF_SMDI*) { return LoadImageFiles(nullptr, {picture}); }},
    };

    // road numbers the copies, so every road starts from an unmarked file of its own.
    int row = 0;
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const QString file = path(QStringLiteral("road%1.jex4").arg(++row));
        ASSERT_TRUE(QFile::copy(pristine, file));
        TF_SMDI* open = main->ProcessLoadProject(file);
        ASSERT_NE(open, nullptr);
        ASSERT_FALSE(open->document().isChanged());
        const size_t images = open->StitchList.size();

        TF_SMDI* holder = road.run(open);
        settle();
        ASSERT_NE(holder, nullptr);
        // A road into the open project adds one to its two pictures, making 3. A new project holds
        // just the one picture.
        ASSERT_EQ(holder->StitchList.size(), holder == open ? images + 1 : 1u);
        EXPECT_TRUE(holder->document().isChanged());
        EXPECT_TRUE(holder->isWindowModified()) << "the caption shows an unsaved project";
        // The close is cancelled, and the holder must still be open, so the mark is checked
        // without losing the window.
        EXPECT_EQ(closeWindow(holder, false), QStringLiteral("The project is NOT saved!"));
        ASSERT_TRUE(main->MDIChildren().contains(holder)) << "cancelled: the window stays";

        // Closing with Ok until no child is left covers roads that leave both the loaded project
        // and a new one open.
        while (!main->MDIChildren().isEmpty())
            closeWindow(main->MDIChildren().front(), true);
        EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
    }
    // The clipboard is cleared so the test's bitmap does not stay on it after the test.
    QGuiApplication::clipboard()->clear();
}

// Whatever became of its mark, a project that no file holds is not saved once it has a picture
// or a point; a fresh one with neither has nothing to lose.
TEST_F(ProjectChanges, AProjectWithoutAFileIsNeverCalledSavedOnceItHoldsWork)
{
    // A 60 by 20 picture is all the "a picture" case needs.
    samples::CoreRecipe recipe;
    recipe.width = 60;
    recipe.height = 20;
    const QString picture = path(QStringLiteral("core.png"));
    ASSERT_TRUE(samples::makeCore(recipe).save(picture, "PNG"));

    struct Case {
        const char* name;
        std::function<void(TF_SMDI*)> fill;
        const char* said;
    } cases[] = {
        {"a picture", [&](TF_SMDI* w) { ASSERT_EQ(w->LoadImage(picture, true), 0); }, "The project is NOT saved!"},
        {"an index point", [](TF_SMDI* w) { addIndex(*w->PathList.front(), QPoint(5, 5)); }, "The project is NOT saved!"},
        {"nothing", [](TF_SMDI*) {}, "The project is saved!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new project, which no file holds.
        main->A_NewProject->trigger();
        settle();
        TF_SMDI* w = main->ActiveMDIChild();
        ASSERT_NE(w, nullptr);
        c.fill(w);
        // The mark is cleared by hand, so the dialog's answer depends only on what the project
        // holds: a picture or an index point gives "NOT saved", an empty project gives "saved".
        w->document().setChanged(false);
        EXPECT_EQ(closeWindow(w, true), QLatin1String(c.said));
        // Closing with Ok must leave no child, so the next case starts clean.
        ASSERT_TRUE(main->MDIChildren().isEmpty());
    }
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

// A picture written from what the window shows, over its own file or under a new name, is read
// back whole: the border the project dropped of its old file is dropped no more, and that change of
// the project marks it, so saving it keeps the picture where the points are.
TEST_F(ProjectChanges, APictureSavedAsShownComesBackAsShown)
{
    // The project is cut down to its first picture alone, with a border of 3 dropped.
    const QString pristine = writeProject(QStringLiteral("pristine.jex4"));
    // The project holds its first picture alone and drops three pixels of every side of its file.
    QByteArray xml = testhelpers::fileBytes(pristine);
    // The search starts one byte past the first "<Image " so it finds the second, and the assert
    // stops the test if there is none.
    const qsizetype second = xml.indexOf("<Image ", xml.indexOf("<Image ") + 1);
    ASSERT_GE(second, 0);
    // The removal runs from the second "<Image " to the end of its "/>", 2 bytes being the length
    // of "/>".
    xml.remove(second, xml.indexOf("/>", second) + 2 - second);
    const qsizetype at = xml.indexOf("DropBorder=\"0\"");
    ASSERT_GE(at, 0);
    // 14 is the length of DropBorder="0", so the replacement swaps only that attribute's value for
    // 3.
    xml.replace(at, 14, "DropBorder=\"3\"");

    struct Road {
        const char* name;
        std::function<void(TF_SMDI*)> save;
    };
    const Road roads[] = {
        {"closing: Save selected images over their own files",
         [this](TF_SMDI* w) {
             // On close the dialog's Save images button writes the pictures over their own files.
             // The state is read after that save, and the dialog is cancelled so the window stays
             // for the project save below.
             QString said;
             whenShown<TF_CloseManager>([&said](TF_CloseManager* d) {
                 d->BB_SaveImages->click();
                 said = d->L_Projectstate->text();
                 d->B_Cancel->click();
             });
             main->ActivateMDIChild(w);
             main->CloseMDI->trigger();
             settle();
             EXPECT_EQ(said, QStringLiteral("The project is NOT saved!"));
         }},
        {"image tree: Save image as",
         [this](TF_SMDI* w) {
             // The selected first picture is saved under a new name, which `fake` gives as the
             // file answer.
             selectImage(w->StitchList[0].get());
             fake->answerFile(path(QStringLiteral("saved.png")), 3);
             F_Measurements->A_SaveImageAs->trigger();
         }},
    };
    int row = 0;
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // row makes both the project file and its picture file distinct for each road.
        const QString file = path(QStringLiteral("border%1.jex4").arg(++row));
        // A picture file of its own: the road writes over it.
        const QString picture = path(QStringLiteral("left%1.png").arg(row));
        // Each road writes over its own copy of left.png, so the shared left.png is never changed.
        ASSERT_TRUE(QFile::copy(path(QStringLiteral("left.png")), picture));
        QByteArray own = xml;
        // The project's reference to left.png is rewritten to point at that copy.
        own.replace(path(QStringLiteral("left.png")).toUtf8(), picture.toUtf8());
        ASSERT_NO_FATAL_FAILURE(testhelpers::writeFileBytes(file, own));
        TF_SMDI* w = main->ProcessLoadProject(file);
        ASSERT_NE(w, nullptr);
        // The main window's actions are updated first so Invert is enabled, and Invert changes the
        // shown picture.
        main->AMUpdate(); // as the idle program does
        main->Invert->trigger();
        settle();
        TStitchObject* so = w->StitchList[0].get();
        ASSERT_EQ(so->DropBorder, 3);
        // The loaded picture drops 3 pixels on every side and is marked as changed by the Invert.
        ASSERT_TRUE(so->ImageChanged);
        TFastDIB shown;
        // A copy of what the window shows is taken before saving, to compare with what comes back.
        shown.MakeCopy(*so->FD, true);
        // The shown picture is 240 − 6 by 40 − 6, that is 234 by 34, after 3 pixels go from each
        // side.
        ASSERT_EQ(QSize(so->Width, so->Height), QSize(240 - 6, 40 - 6));

        road.save(w);
        ASSERT_FALSE(HasFatalFailure());
        // Once the picture is written as shown, no border is dropped from its file any more, and
        // that change marks the project.
        EXPECT_EQ(so->DropBorder, 0);
        EXPECT_TRUE(w->document().isChanged());
        // The project is saved to its own file, so the reopened project reads the DropBorder of 0.
        fake->answerFile(file);
        main->A_SaveProject->trigger();
        settle();
        closeWindow(w, true);

        // The reopened picture must have the shown size and match the saved copy pixel by pixel.
        TF_SMDI* reopened = main->ProcessLoadProject(file);
        ASSERT_NE(reopened, nullptr);
        const TFastDIB& back = *reopened->StitchList[0]->FD;
        ASSERT_EQ(back.Info.Header.Width, shown.Info.Header.Width);
        ASSERT_EQ(back.AbsHeight, shown.AbsHeight);
        // Differing pixels are counted rather than stopping at the first one, so a failure reports
        // how many differ.
        int differing = 0;
        for (int y = 0; y < back.AbsHeight; ++y)
            for (int x = 0; x < back.Info.Header.Width; ++x)
                differing += testhelpers::fdPixel(back, x, y) != testhelpers::fdPixel(shown, x, y);
        EXPECT_EQ(differing, 0);
        closeWindow(reopened, true);
        EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
    }
}

} // namespace
