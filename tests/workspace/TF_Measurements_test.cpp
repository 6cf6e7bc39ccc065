// Project tool window: tree contents after each operation, numbering, units, nearest point,
// selection both ways, check boxes and editing, the commands with their confirmations, keys and
// the dialogs, and the image window's state after deletions while measuring.
#include "workspace/TF_Measurements.h"

#include "platform/Delphi.h"
#include "platform/FakeDialogs.h"
#include "platform/ShownText.h"
#include "project/JEX4_Objects.h"
#include "project/PathDistances.h"
#include "image/TFastDIB.h"
#include "project/Settings.h"
#include "workspace/ActiveImageWindow.h"
#include "workspace/ImageTreeModel.h"
#include "workspace/MeasurementTreeModel.h"
#include "workspace/TF_EditBrushName.h"
#include "workspace/TF_EditPathProps.h"
#include "controls/TPageControlEx.h"
#include "workspace/TF_SMDI.h"

#include "support/ModalDialogs.h"
#include "support/ProjectObjects.h"
#include "support/QStringPrinter.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileSystemModel>
#include <QStandardItemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <functional>
#include <memory>

// Readable failure output for texts and lists of texts.
namespace {

using testhelpers::addIndex;
using testhelpers::addMeasurement;
using testhelpers::whenShown;

// Appends a named path with no index points to the window's document and returns a pointer to it;
// the document's list owns the path, so the pointer is good only while the path stays in that
// list.
TPath* addPath(TF_SMDI& w, const QString& name)
{
    auto p = std::make_unique<TPath>();
    p->Name = name;
    w.document().PathList.push_back(std::move(p));
    // After the move `p` is empty, so the new path is read back from the end of the window's
    // PathList, the same list the document was just given.
    return w.PathList.back().get();
}

// Collects what a widget paints from its creation on.
class PaintedRegion : public QObject {
public:
    // Installing the filter at construction means only paints delivered after this object exists
    // are counted, so a scoped instance measures one stretch of the event loop and nothing before
    // it.
    explicit PaintedRegion(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Each paint's region is united into `region`, so overlapping repaints count once and the
        // result is the area painted at least once since construction.
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        // Returning false lets the widget paint as usual; the filter only watches and never
        // swallows an event.
        return false;
    }
    QRegion region;
};

// Turns the event loop until the widget has nothing left to paint.
void paintsSettle(QWidget* widget)
{
    // At most ten turns, so a widget that keeps asking for repaints cannot hang the run; it is
    // then simply left unsettled.
    for (int pass = 0; pass < 10; ++pass) {
        // A new collector every pass: a pass in which nothing at all is painted means the widget
        // has settled, and what earlier passes painted does not count against it.
        PaintedRegion idle(widget);
        QCoreApplication::processEvents();
        if (idle.region.isEmpty())
            break;
    }
}

// Turns the event loop until what `painted` collects grows no more.
void paintingDone(const PaintedRegion& painted)
{
    // Bounded at ten turns as well; the caller's collector keeps growing across all of them.
    for (int pass = 0; pass < 10; ++pass) {
        const QRegion before = painted.region;
        QCoreApplication::processEvents();
        // The first turn never ends the loop, so at least two turns run even when the first one
        // paints nothing yet; after that, a turn that adds nothing to the region means painting
        // has stopped.
        if (pass > 0 && painted.region == before)
            break;
    }
}

// An arrow named "Arrow" drawn along `path`.
std::unique_ptr<TArrow> arrowOn(TPath* path)
{
    // The caller takes ownership, either pushing the arrow into DrawList directly or handing it to
    // addDrawObject so the tree is told.
    auto arrow = std::make_unique<TArrow>();
    arrow->Name = QStringLiteral("Arrow");
    arrow->Path = path;
    return arrow;
}

// Each test starts with a fresh tool window, an image window at 1200 dpi without paths, fake
// dialogs that record what they show and answer from a queue, and item-model testers on both
// trees. The fields a, b, i1, i2 and m are set only by layOutTwoPaths and stay null otherwise.
class Measurements : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The unit and digit settings are globals read by the tool; they are saved here and put
        // back in TearDown so no test leaks its choice into the next.
        savedUnits = SettingUnits;
        savedDigits = SettingDigits;
        // Every expected width text in the file assumes unit 3 with two decimals: one pixel at
        // 1200 dpi is 2540 / 1200 ≈ 2.117 in it, so the usual 10 pixel step shows as "21.17" and
        // 20 pixels as "42.33".
        SettingUnits = 3;
        SettingDigits = 2;
        // The fake goes to setDialogs by move, so only a raw pointer is kept here to queue answers
        // and read back the texts shown.
        auto fake = std::make_unique<FakeDialogs>();
        dialogs = fake.get();
        setDialogs(std::move(fake));
        tool = std::make_unique<TF_Measurements>();
        F_Measurements = tool.get();
        // Fatal reporting turns any broken model rule, during a fill or an edit, into an immediate
        // failure instead of a logged warning.
        tester = std::make_unique<QAbstractItemModelTester>(tool->measurementModel(),
                                                             QAbstractItemModelTester::FailureReportingMode::Fatal);
        soTester = std::make_unique<QAbstractItemModelTester>(tool->imageModel(),
                                                               QAbstractItemModelTester::FailureReportingMode::Fatal);
        freshWindow();
        // Pixels become widths only through this resolution, so every width text depends on it
        // being 1200.
        w->document().setStartResolution(1200);
    }
    // The tool window on screen at `size`; false when it never showed.
    bool shown(QSize size)
    {
        tool->resize(size);
        tool->show();
        // Waits up to 30 seconds for the window to be exposed; cases that read visual rectangles
        // or collect painted regions need it really on screen and fail early when it never shows.
        return QTest::qWaitForWindowExposed(tool.get(), 30000);
    }
    void TearDown() override
    {
        // The window is freed before the tool, and deferred deletes are flushed, so objects queued
        // by deleteLater are gone before the models they may touch go away.
        delete w.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The testers watch the tool's models, so they are dropped before the tool itself.
        tester.reset();
        soTester.reset();
        tool.reset();
        F_Measurements = nullptr;
        // Global state goes back as SetUp found it: no dialogs installed and the saved units and
        // digits.
        setDialogs(nullptr);
        SettingUnits = savedUnits;
        SettingDigits = savedDigits;
    }

    MeasurementTreeModel* model() const { return tool->measurementModel(); }

    // A new image window in place of the last, without paths: each test lays out its own.
    void freshWindow()
    {
        // Deleting through the QPointer: before the first window it is null and deleting null does
        // nothing; afterwards it also tracks a window freed elsewhere.
        delete w.data();
        w = new TF_SMDI;
        // With delete-on-close off, a close during a case does not free the window; freeing stays
        // with the fixture.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->document().PathList.clear();
    }

    // The tree as text: one line per row, two blanks per level, column 0 and, when present, the
    // distance.
    QStringList dump() const
    {
        QStringList lines;
        // A std::function lets the lambda call itself once per level; the walk is depth first, so
        // rows print in the order the tree shows them when fully open.
        std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
            for (int r = 0; r < model()->rowCount(parent); ++r) {
                const QModelIndex idx = model()->index(r, 0, parent);
                // Two blanks per depth level before column 0, the row's name.
                QString line = QString(depth * 2, QLatin1Char(' ')) + idx.data().toString();
                const QString d = model()->index(r, MeasurementTreeModel::ColDistance, parent).data().toString();
                // An empty distance cell adds nothing, so index rows and zero widths print as the
                // bare name: "  Index 2" next to "    M 4 | 21.17".
                if (!d.isEmpty())
                    line += QStringLiteral(" | ") + d;
                lines << line;
                walk(idx, depth + 1);
            }
        };
        walk({}, 0);
        return lines;
    }

    // Maps an object to its column-0 row through the node the tool keeps for it; the result is
    // meant to be taken after the last fill, as a refill replaces the nodes.
    QModelIndex indexOf(const TJEXObject* o) const { return model()->indexFromNode(tool->GetNodeByObject(o)); }

    void selectOnly(const TJEXObject* o)
    {
        const QModelIndex idx = indexOf(o);
        // A failed ASSERT leaves only this helper; the case goes on, but the failure is recorded
        // and the selection is not changed.
        ASSERT_TRUE(idx.isValid());
        // ClearAndSelect with Rows replaces any earlier selection by the whole row, every column
        // of it.
        tool->VST->selectionModel()->select(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // Path A: Index 1 with three measurements, Index 2 with two. Path B: one index, one measurement.
    void layOutTwoPaths()
    {
        // Coordinates in pixels, all on y 100: Index 1 at x 100 with points at 110, 120 and 130;
        // Index 2 at x 200 with points at 210 and 220. Each measurement is thus 10 pixels from the
        // point before it.
        a = addPath(*w, QStringLiteral("A"));
        i1 = addIndex(*a, {100, 100});
        for (int k = 1; k <= 3; ++k)
            m[k - 1] = addMeasurement(*i1, {100 + 10 * k, 100});
        i2 = addIndex(*a, {200, 100});
        for (int k = 1; k <= 2; ++k)
            m[2 + k] = addMeasurement(*i2, {200 + 10 * k, 100});
        // Path B's only measurement is 20 pixels below its index point, which shows as 42.33.
        b = addPath(*w, QStringLiteral("B"));
        addMeasurement(*addIndex(*b, {0, 500}), {0, 520});
        // Points added through the helpers get no widths; both paths need this before the tree
        // reads a width.
        RecomputeDistances(a);
        RecomputeDistances(b);
        // A current with Index 2 as the current index point: the delete, insert and activate cases
        // depend on which index point is current when they start.
        w->document().setCurrentPath(a);
        w->document().setCurrentIndex(i2);
    }

    // Filled by SetUp with the global unit and digit settings, restored by TearDown.
    int savedUnits = 0, savedDigits = 0;
    FakeDialogs* dialogs = nullptr;
    std::unique_ptr<TF_Measurements> tool;
    std::unique_ptr<QAbstractItemModelTester> tester, soTester;
    QPointer<TF_SMDI> w;
    TPath* a = nullptr;
    TPath* b = nullptr;
    TIndex* i1 = nullptr;
    TIndex* i2 = nullptr;
    // The five measurements of path A in order: m[0] to m[2] under Index 1, m[3] and m[4] under
    // Index 2.
    TMeasurement* m[5] = {};
};

// ---- building the tree -------------------------------------------------------------------------

TEST_F(Measurements, TreeNumbersPointsThroughEachPathAndShowsDrawObjectsFirst)
{
    layOutTwoPaths();
    // Pushed straight into DrawList without a notification, which is fine here because the full
    // fill below reads everything anew.
    w->document().DrawList.push_back(arrowOn(a));
    tool->NewAnchorPoint(w, 5, 5);
    tool->NewAnchorPoint(w, 50, 5);

    // Measurements are numbered through the whole path, not per index point, so Index 2's points
    // are M 4 and M 5; index rows show no width even though Index 2 lies 70 pixels past M 3.
    tool->FillMeasurements(w, true);

    // 10 px at 1200 dpi in 1/100 mm: 21.17 (4 significant digits, 2 decimals).
    const QStringList expected = {
        "Anchor points [2]", "  Point 1", "  Point 2",
        "A", "  Arrow",
        "  Index 1", "    M 1 | 21.17", "    M 2 | 21.17", "    M 3 | 21.17",
        "  Index 2", "    M 4 | 21.17", "    M 5 | 21.17",
        "B", "  Index 1", "    M 1 | 42.33",
    };
    EXPECT_EQ(dump(), expected);
    // The fill binds the tool to the window it was given.
    EXPECT_EQ(tool->MDIForm(), w.data());
    EXPECT_EQ(model()->GetNodeObject(a->Node), a);
    EXPECT_EQ(model()->GetNodeObject(tool->GetNodeByObject(m[4])), m[4]);
    // Coordinates read "x/y": row 0 under the anchor line is its first point, set at 5, 5.
    EXPECT_EQ(model()->index(0, MeasurementTreeModel::ColCoordinates, indexOf(w->AnchorLine.get())).data().toString(),
              QStringLiteral("5/5"));
    // m[3], the first point of Index 2, was placed at 210, 100.
    EXPECT_EQ(indexOf(m[3]).siblingAtColumn(MeasurementTreeModel::ColCoordinates).data().toString(),
              QStringLiteral("210/100"));
    // Icons: current path, other path, index, measurement, arrow, anchor line and point.
    EXPECT_EQ(model()->IconSlot(a->Node), 3);
    EXPECT_EQ(model()->IconSlot(b->Node), 0);
    EXPECT_EQ(model()->IconSlot(i1->Node), 1);
    EXPECT_EQ(model()->IconSlot(tool->GetNodeByObject(m[0])), 2);
    EXPECT_EQ(model()->IconSlot(tool->GetNodeByObject(w->DrawList[0].get())), 8);
    EXPECT_EQ(model()->IconSlot(w->AnchorLine->Node), 11);
    EXPECT_EQ(model()->IconSlot(tool->GetNodeByObject(w->AnchorLine->AnchorPoints[0].get())), 12);
}

TEST_F(Measurements, ZeroDistanceAndIndexPointsShowNoWidth)
{
    TPath* p = addPath(*w, QStringLiteral("P"));
    TIndex* i = addIndex(*p, {0, 0});
    // The point sits on its index point, so its width is zero and, like an index row, shows no
    // text at all.
    addMeasurement(*i, {0, 0});
    tool->FillMeasurements(w, false);
    // Even an anchor line without points has its row, with its count of 0 in the name.
    EXPECT_EQ(dump(), (QStringList{"Anchor points [0]", "P", "  Index 1", "    M 1"}));
}

TEST_F(Measurements, ImageTreeShowsTheWindowAndItsImages)
{
    auto so = std::make_unique<TStitchObject>();
    // A path that does not exist, so the image is listed but its file icon is the missing one.
    so->filename = QStringLiteral("/nowhere/core.jpg");
    so->Width = 300;
    so->Height = 200;
    so->Selected = true;
    so->Loaded = true;
    w->document().addImage(std::move(so), false);
    tool->FillMeasurements(w, true);

    ImageTreeModel* images = tool->imageModel();
    // One row at the top for the window, its images below it.
    ASSERT_EQ(images->rowCount(), 1);
    const QModelIndex root = images->index(0, 0);
    ASSERT_EQ(images->rowCount(root), 1);
    const QModelIndex row = images->index(0, ImageTreeModel::ColName, root);
    EXPECT_EQ(row.data().toString(), QStringLiteral("core.jpg"));
    EXPECT_EQ(row.siblingAtColumn(ImageTreeModel::ColSize).data().toString(), QStringLiteral("300x200"));
    EXPECT_EQ(images->IconSlot(images->nodeFromIndex(row)), 1); // file missing
    EXPECT_EQ(images->StateIconSlot(images->nodeFromIndex(row)), 4);
    EXPECT_TRUE(tool->IsSOSelected(w->StitchList[0].get()));
    // The popup is chosen by row kind: the window row, an image row and no row at all give three
    // different answers.
    EXPECT_EQ(tool->VST_SOGetPopupMenu(images->nodeFromIndex(root)), tool->PAB_Project);
    EXPECT_EQ(tool->VST_SOGetPopupMenu(images->nodeFromIndex(row)), tool->PAB_SO);
    EXPECT_EQ(tool->VST_SOGetPopupMenu(nullptr), nullptr);

    // Hint: file, full size with depth, memory in MB with at most 4 significant digits.
    w->StitchList[0]->FD->SetSize(1000, 700, 24);
    EXPECT_EQ(row.data(Qt::ToolTipRole).toString(), QStringLiteral("/nowhere/core.jpg\n1000 x 700 x 24\n2.003 MB"));

    // Files are taken only from a view over the file system.
    QTreeView fileTree, otherTree;
    QFileSystemModel files;
    QStandardItemModel items;
    fileTree.setModel(&files);
    otherTree.setModel(&items);
    // Only the type of the source view's model decides: a view over a QFileSystemModel is
    // accepted, one over a QStandardItemModel or no view at all is refused.
    EXPECT_TRUE(tool->VST_SODragOver(&fileTree));
    EXPECT_FALSE(tool->VST_SODragOver(&otherTree));
    EXPECT_FALSE(tool->VST_SODragOver(nullptr));

    // Unselecting the row in the tree reaches the image.
    tool->VST_SO->selectionModel()->clearSelection();
    EXPECT_FALSE(w->StitchList[0]->Selected);
}

TEST_F(Measurements, ClearAllAndAClosedWindowLeaveBothTreesEmpty)
{
    layOutTwoPaths();
    tool->FillMeasurements(w, true);
    // Spying starts after the fill, so only the unbinding by ClearAll is counted.
    QSignalSpy bound(tool.get(), &TF_Measurements::boundWindowChanged);
    tool->ClearAll();
    EXPECT_EQ(tool->MDIForm(), nullptr);
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_EQ(tool->imageModel()->rowCount(), 0);
    // Clearing detaches objects from their nodes as well as removing rows, so no object is left
    // pointing at a freed node.
    EXPECT_EQ(a->Node, nullptr); // no object keeps a node that is gone
    ASSERT_EQ(bound.count(), 1);

    tool->FillMeasurements(w, true);
    ASSERT_GT(model()->rowCount(), 0);
    // No ClearAll here: deleting the window alone must unbind the tool and empty both trees.
    delete w.data();
    EXPECT_EQ(tool->MDIForm(), nullptr);
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_EQ(tool->imageModel()->rowCount(), 0);
}

TEST_F(Measurements, CollapsedPathStaysCollapsedAcrossARebindAndSelectionIsKept)
{
    layOutTwoPaths();
    tool->FillMeasurements(w, true);
    ASSERT_TRUE(tool->VST->isExpanded(indexOf(a)));
    tool->VST->collapse(indexOf(a));
    selectOnly(b);
    // SaveVSTState writes the view's open and selected rows back into the window's objects;
    // ClearAll then drops the rows, and the next fill reads that state back, which the checks
    // below rely on.
    tool->SaveVSTState(w);
    tool->ClearAll();
    tool->FillMeasurements(w, true);
    EXPECT_FALSE(tool->VST->isExpanded(indexOf(a)));
    EXPECT_TRUE(tool->VST->isExpanded(indexOf(b)));
    EXPECT_TRUE(tool->VST->selectionModel()->isSelected(indexOf(b)));
    EXPECT_FALSE(tool->VST->selectionModel()->isSelected(indexOf(a)));
}

// ---- numbering and names -----------------------------------------------------------------------

TEST_F(Measurements, UniquePathNamesCountLetterCaseButNewPathRefusesAnyCase)
{
    // Numbers 1 and 3 are taken, so the lowest free number, 2, is proposed.
    addPath(*w, QStringLiteral("Path 1"));
    addPath(*w, QStringLiteral("Path 3"));
    EXPECT_EQ(TF_Measurements::GetUniquePathName(w, QStringLiteral("Path")), QStringLiteral("Path 2"));
    w->document().PathList.clear();
    // The proposal compares case-sensitively: "path 1" does not take number 1.
    addPath(*w, QStringLiteral("path 1"));
    EXPECT_EQ(TF_Measurements::GetUniquePathName(w, QStringLiteral("Path")), QStringLiteral("Path 1"));

    tool->FillMeasurements(w, true);
    // The name dialog opens with the proposed name, and the callback answers with a name that
    // differs from "path 1" only in letter case.
    whenShown<TF_EditBrushName>([](TF_EditBrushName* d) {
        EXPECT_EQ(d->Label1->text(), QStringLiteral("Enter new path name:"));
        EXPECT_EQ(d->E_BrushName->text(), QStringLiteral("Path 1"));
        d->E_BrushName->setText(QStringLiteral("PATH 1"));
        d->B_Ok->click();
    });
    tool->A_NewPath->trigger();
    // The new-path command compares names without regard to case, so "PATH 1" clashes, no path is
    // added and the refusal is the only text shown.
    EXPECT_EQ(w->PathList.size(), 1u);
    EXPECT_EQ(dialogs->shownTexts(),
              QStringList{QStringLiteral("A path with this name already exists!\r\nPlease choose another name!")});
}

TEST_F(Measurements, NewPathDialogMakesTheNewPathCurrentAndLeavesMeasuring)
{
    layOutTwoPaths();
    tool->FillMeasurements(w, true);
    // Measuring mode on, to see that making a path switches it back to selecting.
    w->ApplyScreenMode(mmNewMeasurement);
    whenShown<TF_EditBrushName>([](TF_EditBrushName* d) {
        d->E_BrushName->setText(QStringLiteral("Core north"));
        d->B_Ok->click();
    });
    tool->A_NewPath->trigger();
    ASSERT_EQ(w->PathList.size(), 3u);
    TPath* p = w->PathList.back().get();
    EXPECT_EQ(p->Name, QStringLiteral("Core north"));
    EXPECT_EQ(w->CurrentPath.get(), p);
    EXPECT_EQ(w->CurrentIndex.get(), nullptr);
    EXPECT_EQ(w->ScreenMode(), mmSelect);
    // A new path starts visible, open and not marked as pith.
    EXPECT_TRUE(p->visible && p->expanded && !p->Pith);
    // 38 characters is the length of a UUID written with braces and hyphens.
    EXPECT_EQ(p->GUID.size(), 38);
    // A new path is appended, so its row is the last in the tree.
    EXPECT_EQ(dump().last(), QStringLiteral("Core north"));

    // Cancel creates nothing.
    whenShown<TF_EditBrushName>([](TF_EditBrushName* d) { d->B_Cancel->click(); });
    tool->A_NewPath->trigger();
    EXPECT_EQ(w->PathList.size(), 3u);
}

TEST_F(Measurements, NameDialogCannotBeConfirmedEmpty)
{
    TF_EditBrushName d;
    d.E_BrushName->setText(QStringLiteral("x"));
    // OK follows the text: enabled while the line edit holds anything, disabled once it is empty.
    EXPECT_TRUE(d.B_Ok->isEnabled());
    d.E_BrushName->clear();
    EXPECT_FALSE(d.B_Ok->isEnabled());
}

TEST_F(Measurements, NewMeasurementRenumbersThePathAndComputesItsWidth)
{
    // An empty name gets the default, "Path 1" being the first free number in a window without
    // paths.
    TPath* p = tool->NewPath(w, QString());
    EXPECT_EQ(p->Name, QStringLiteral("Path 1"));
    // Coordinates are x, y; all points here lie on x 0, so widths are differences in y.
    TIndex* i = tool->NewIndex(w, p, 0, 0);
    TMeasurement* first = tool->NewMeasurement(w, p, i, 0, 30);
    TIndex* j = tool->NewIndex(w, p, 0, 70);
    TMeasurement* second = tool->NewMeasurement(w, p, j, 0, 75);
    EXPECT_EQ(i->Name, QStringLiteral("Index 1"));
    EXPECT_EQ(j->Name, QStringLiteral("Index 2"));
    EXPECT_EQ(first->Name, QStringLiteral("M 1"));
    EXPECT_EQ(second->Name, QStringLiteral("M 2"));
    // Widths are straight distances in pixels from the point before in the path, index points
    // included: M 1 at y 30 is 30 from Index 1 at 0, Index 2 at 70 is 40 from M 1, and M 2 at 75
    // is 5 from Index 2.
    EXPECT_DOUBLE_EQ(first->distance, 30);
    EXPECT_DOUBLE_EQ(j->distance, 40);
    EXPECT_DOUBLE_EQ(second->distance, 5);
    // Without an index point there is nothing to hang the point on: no point is made, and the
    // count below stays 2.
    EXPECT_EQ(tool->NewMeasurement(w, p, nullptr, 1, 1), nullptr);
    EXPECT_EQ(TF_Measurements::CountMeasurements(w, p), 2);
}

// The cells read widths live, so what the user sees of a change is the repaint of its rows: a row
// left unpainted keeps showing the old width.
TEST_F(Measurements, ShownWidthsFollowAMovedPointAndANewResolution)
{
    struct Case {
        const char* name;
        std::function<void()> change;
        int row;            // of m[], whose width is read
        const char* before; // in 1/100 mm
        const char* after;
    };
    // Both cases double m[1]'s width: dragged from x 120 to 130 it is 20 pixels from M 1 at 110,
    // and 10 pixels at 600 dpi equal 20 at 1200; either way 20 × 2540 / 1200 ≈ 42.33.
    const Case cases[] = {
        // Moved 10 pixels further from the point before it: 20 pixels at 1200 dpi.
        {"point dragged", [this] { w->document().movePoint(m[1], QPoint(130, 100), false); },
         1, "21.17", "42.33"},
        {"dpi typed on the dpi button",
         [this] {
             // The queued answer is what the resolution prompt opened by the right click on the
             // dpi button will return.
             dialogs->answerInput(QStringLiteral("600"));
             QTest::mousePress(w->SB_DPI, Qt::RightButton);
             QTest::mouseRelease(w->SB_DPI, Qt::RightButton);
         },
         1, "21.17", "42.33"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own window, and a new window does not carry the resolution set in
        // SetUp, so it is set again.
        freshWindow();
        w->document().setStartResolution(1200);
        layOutTwoPaths();
        // Path A and Index 1 open, so m[1]'s row is laid out and its width cell has a rectangle in
        // the viewport.
        a->expanded = i1->expanded = true;
        ASSERT_TRUE(shown({700, 500}));
        tool->FillMeasurements(w, true);
        const QModelIndex cell = indexOf(m[c.row]).siblingAtColumn(MeasurementTreeModel::ColDistance);
        ASSERT_EQ(cell.data().toString(), QString::fromLatin1(c.before));
        // From here `shown` names the cell's rectangle, hiding the fixture's shown() for the rest
        // of the loop body.
        const QRect shown = tool->VST->visualRect(cell);
        // The cell must lie inside the viewport, or a repaint left out could not be detected at
        // all.
        ASSERT_TRUE(tool->VST->viewport()->rect().contains(shown));
        // Delivers the paints the fill caused, so the collector made next starts after them and
        // sees only the change's repaint.
        QCoreApplication::processEvents();

        PaintedRegion painted(tool->VST->viewport());
        c.change();
        // The repaint a change asks for is posted; delivering what is posted paints it.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(cell.data().toString(), QString::fromLatin1(c.after));
        // A cell outside the painted region would keep the old width on screen even though the
        // model already gives the new one.
        EXPECT_TRUE(painted.region.contains(shown)) << "the row with the new width was not painted again";
    }
}

// A row shows what its object holds when it is painted, and is painted again only when the model
// says it changed: a row left out keeps the old coordinates, width or count on screen. Each edit
// names every cell whose text it changed, the edited point's own row included.
TEST_F(Measurements, EachEditNamesEveryCellWhoseTextItChanged)
{
    // The anchor line has neither width nor coordinates; its point count is part of its name, so
    // column 0 is the cell that changes for it.
    const int count = MeasurementTreeModel::ColName, width = MeasurementTreeModel::ColDistance,
              place = MeasurementTreeModel::ColCoordinates;
    struct Cell {
        const char* object; // "i1", "i2", "m0" to "m4" of path A, or "line" for the anchor line
        int column;
    };
    struct Case {
        const char* name;
        std::function<void(ProjectDocument&)> edit;
        std::vector<Cell> cells;
    };
    // Expected cells, traced on the layout: Index 2 moved alone changes its coordinates and M 4's
    // width, M 4 being measured from it; moved with its points, all their coordinates change but
    // no distance between them does; M 2 moved changes its place and width and M 3's width,
    // measured from M 2.
    const Case cases[] = {
        {"an index point moved alone", [this](ProjectDocument& d) { d.movePoint(i2, QPoint(205, 95), false); },
         {{"i2", place}, {"m3", width}}},
        {"the first index point moved", [this](ProjectDocument& d) { d.movePoint(i1, QPoint(95, 100), false); },
         {{"i1", place}, {"m0", width}}},
        {"an index point moved with its points", [this](ProjectDocument& d) { d.movePoint(i2, QPoint(180, 80), true); },
         {{"i2", place}, {"m3", place}, {"m4", place}}},
        {"a measurement point moved", [this](ProjectDocument& d) { d.movePoint(m[1], QPoint(135, 90), false); },
         {{"m1", place}, {"m1", width}, {"m2", width}}},
        {"an anchor point set", [](ProjectDocument& d) { d.newAnchorPoint(7, 7); }, {{"line", count}}},
        {"the anchor line cleared", [](ProjectDocument& d) { d.clearAnchorLine(); }, {{"line", count}}},
    };
    // Keys name the objects of layOutTwoPaths; an "m" key indexes m[], so "m3" is M 4.
    const auto objectOf = [this](const QByteArray& key) -> const TJEXObject* {
        if (key == "line")
            return w->AnchorLine.get();
        if (key.startsWith('i'))
            return key == "i1" ? i1 : i2;
        return m[key.mid(1).toInt()];
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshWindow();
        layOutTwoPaths();
        // One anchor point before the fill, so clearing the line has something to remove and the
        // count in the name changes.
        w->document().newAnchorPoint(1, 1);
        tool->FillMeasurements(w, true);
        // The spy starts after the fill, so only signals sent by the edit are checked.
        QSignalSpy changed(model(), &QAbstractItemModel::dataChanged);
        c.edit(w->document());
        for (const Cell& cell : c.cells) {
            const QModelIndex shown = indexOf(objectOf(cell.object)).siblingAtColumn(cell.column);
            ASSERT_TRUE(shown.isValid()) << cell.object;
            bool told = false;
            // A cell counts as told when some dataChanged range under the same parent covers both
            // its row and column; a single wide signal may cover several expected cells.
            for (const QList<QVariant>& signal : changed) {
                const auto from = signal.at(0).value<QModelIndex>();
                const auto to = signal.at(1).value<QModelIndex>();
                told = told
                    || (from.parent() == shown.parent() && from.row() <= shown.row() && shown.row() <= to.row()
                        && from.column() <= shown.column() && shown.column() <= to.column());
            }
            EXPECT_TRUE(told) << cell.object << " column " << cell.column << " (now \""
                              << shown.data().toString().toStdString() << "\") is not painted again";
        }
    }
}

// ---- following the document row by row -------------------------------------------------------

// The rows a tree view shows as text, one line per row with its place in the tree, whether it is
// open (+) and selected (*), and its cells.
QStringList rowsOf(const QTreeView* view)
{
    const QAbstractItemModel* model = view->model();
    QStringList lines;
    std::function<void(const QModelIndex&, const QString&)> walk = [&](const QModelIndex& parent, const QString& at) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            QStringList cells;
            // With what the row allows: a row that never has rows below, a cell that can be edited.
            for (int c = 0; c < model->columnCount(parent); ++c)
                cells << model->index(r, c, parent).data().toString()
                        + QStringLiteral(" {%1}").arg(int(model->index(r, c, parent).flags()), 0, 16);
            const QModelIndex row = model->index(r, 0, parent);
            // A place reads like "3.0+*": row numbers from the top joined by dots, + when the row
            // is open and has rows below, * when selected; a closed row, or an open one without
            // rows, shows no +.
            const QString place = at + QString::number(r)
                + (model->rowCount(row) > 0 && view->isExpanded(row) ? QStringLiteral("+") : QString())
                + (view->selectionModel()->isSelected(row) ? QStringLiteral("*") : QString());
            lines << place + QStringLiteral(": ") + cells.join(QStringLiteral(" | "));
            // Children are listed whether or not the row is open, so rows hidden under a closed
            // parent are compared too.
            walk(model->index(r, 0, parent), place + QLatin1Char('.'));
        }
    };
    walk({}, {});
    return lines;
}

// Every edit of the document changes the rows it concerns and no others: the trees end as a
// rebuild would show them, rows opened and selected alike, without a reset, and the rows the user left selected, opened, closed or
// scrolled to stay so. Both models run under the item model tester meanwhile.
TEST_F(Measurements, TreesFollowEachEditRowByRowAsARebuildWouldShowThem)
{
    struct Edit {
        const char* name;
        std::function<void(ProjectDocument&)> edit;
        bool keepsB; // path B is still there afterwards
    };
    // Each edit goes through the document's own calls, which notify the trees, unlike pushing into
    // the lists directly as the setup does.
    const Edit edits[] = {
        {"measurement at the end", [this](ProjectDocument& d) { d.newMeasurement(a, i2, 240, 100); }, true},
        {"measurement on an earlier index point", [this](ProjectDocument& d) { d.newMeasurement(a, i1, 140, 100); }, true},
        {"index point at the end", [this](ProjectDocument& d) { d.newIndex(a, 300, 100); }, true},
        {"index point inserted, taking over points", [this](ProjectDocument& d) { d.insertIndex(m[0]); }, true},
        {"index point inserted first", [this](ProjectDocument& d) { d.insertIndex(a); }, true},
        {"measurement inserted", [this](ProjectDocument& d) { d.insertMeasurement(m[1]); }, true},
        {"measurement inserted first", [this](ProjectDocument& d) { d.insertMeasurement(i2); }, true},
        {"first measurement deleted", [this](ProjectDocument& d) { d.deleteMeasurement(m[0]); }, true},
        {"last measurement deleted", [this](ProjectDocument& d) { d.deleteMeasurement(m[4]); }, true},
        {"index point deleted", [this](ProjectDocument& d) { d.deleteIndex(i1); }, true},
        {"point moved", [this](ProjectDocument& d) { d.movePoint(m[1], QPoint(135, 90), false); }, true},
        {"index point moved with its points", [this](ProjectDocument& d) { d.movePoint(i2, QPoint(180, 80), true); }, true},
        {"comment", [this](ProjectDocument& d) { d.setComment(m[2], QStringLiteral("knot")); }, true},
        {"sapwood", [this](ProjectDocument& d) { d.setSapwood(m[2], true); }, true},
        {"path hidden", [this](ProjectDocument& d) { d.setPathVisible(a, false); }, true},
        {"path added", [](ProjectDocument& d) { d.newPath(QStringLiteral("C")); }, true},
        {"path deleted", [this](ProjectDocument& d) { d.deletePath(b); }, false},
        {"first path deleted", [this](ProjectDocument& d) { d.deletePath(a); }, true},
        {"arrow drawn on a path",
         [this](ProjectDocument& d) {
             d.addDrawObject(arrowOn(a));
         },
         true},
        {"arrows drawn and one deleted",
         [this](ProjectDocument& d) {
             for (const char* name : {"first", "second"}) {
                 auto arrow = std::make_unique<TArrow>();
                 arrow->Name = QString::fromLatin1(name);
                 arrow->Path = a;
                 d.addDrawObject(std::move(arrow));
             }
             // The arrow drawn first goes, then Index 1, so rows leave from two places in one
             // edit.
             d.deleteDrawObject(d.DrawList.front().get());
             d.deleteIndex(i1);
         },
         true},
        {"anchor points set and cleared",
         [](ProjectDocument& d) {
             d.newAnchorPoint(1, 1);
             d.newAnchorPoint(5, 5);
             // Unchecking the first anchor point changes its check state and active flag without
             // removing its row.
             d.setAnchorPointActive(d.AnchorLine->AnchorPoints.front().get(), false);
         },
         true},
        {"anchor line cleared",
         [](ProjectDocument& d) {
             d.newAnchorPoint(1, 1);
             d.clearAnchorLine();
         },
         true},
        {"images added, swapped and removed",
         [](ProjectDocument& d) {
             for (int k = 0; k < 3; ++k) {
                 auto so = std::make_unique<TStitchObject>();
                 so->filename = QStringLiteral("core%1.jpg").arg(k);
                 so->Width = 10 + k;
                 d.addImage(std::move(so));
             }
             // First and last swapped, then the middle one removed, so the image rows move as well
             // as come and go.
             d.swapImages(0, 2);
             d.removeImages({d.StitchList[1].get()});
         },
         true},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        freshWindow();
        layOutTwoPaths();
        // Forty more points under a second index point of B make the tree taller than the 300
        // pixel view, so it can be scrolled and stay scrolled after an edit.
        TIndex* long_ = addIndex(*b, {0, 600});
        for (int k = 0; k < 40; ++k)
            addMeasurement(*long_, {k, 610});
        RecomputeDistances(b);
        // These rows open in the objects' state, so the fill shows them open and edits under them
        // change rows the view lays out.
        for (TJEXObject* o : std::initializer_list<TJEXObject*>{a, i1, i2, b, b->ObjectList.front().get(), long_})
            o->expanded = true;
        ASSERT_TRUE(shown({600, 300}));
        tool->FillMeasurements(w, true);
        // The user's view: the anchor line's row selected, B's first index point closed, scrolled down.
        selectOnly(w->AnchorLine.get());
        const QModelIndex bIndex = indexOf(b->ObjectList.front().get());
        tool->VST->collapse(bIndex);
        QCoreApplication::processEvents();
        tool->VST->verticalScrollBar()->setValue(3);
        QCoreApplication::processEvents();
        // A persistent index follows B's first index point across rows inserted or removed above
        // it, where the plain index could point at another row afterwards.
        const QPersistentModelIndex bIndexRow(bIndex);

        // A reset would rebuild the view and drop the user's selection, open rows and scroll, so
        // edits must arrive as row insertions, removals and data changes.
        QSignalSpy resets(model(), &QAbstractItemModel::modelReset);
        QSignalSpy imageResets(tool->imageModel(), &QAbstractItemModel::modelReset);
        e.edit(w->document());
        // Queued work from the edit is delivered before the view is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(resets.count(), 0) << "the tree was rebuilt";
        EXPECT_EQ(imageResets.count(), 0) << "the image tree was rebuilt";
        const QStringList followed = rowsOf(tool->VST);
        const QStringList followedImages = rowsOf(tool->VST_SO);
        EXPECT_TRUE(tool->VST->selectionModel()->isSelected(indexOf(w->AnchorLine.get())));
        EXPECT_EQ(tool->VST->selectionModel()->selectedRows().size(), 1);
        if (e.keepsB) { // without B the rows no longer fill the view
            EXPECT_EQ(tool->VST->verticalScrollBar()->value(), 3);
            EXPECT_FALSE(tool->VST->isExpanded(bIndexRow));
            EXPECT_TRUE(tool->VST->isExpanded(indexOf(b)));
        }

        // The rebuild is the reference: it takes open and selected state from the objects, so the
        // rows as followed must match it in text, flags and marks alike.
        tool->FillMeasurements(w, true);
        const QChar lf = QLatin1Char('\n');
        // Compared as std::string so a mismatch prints both listings whole.
        EXPECT_EQ(followed.join(lf).toStdString(), rowsOf(tool->VST).join(lf).toStdString());
        EXPECT_EQ(followedImages.join(lf).toStdString(), rowsOf(tool->VST_SO).join(lf).toStdString());
    }
}

// ---- rows made when asked for -------------------------------------------------------------------

// A long path: Index 1 with `count` measurement points, then `count` index points without any.
// Its rows below the path and below Index 1 get their nodes only when something asks for them.
struct LongPath {
    TPath* path = nullptr;
    TIndex* first = nullptr;
    // The measurement points under `first`, in order.
    std::vector<TMeasurement*> points;
    // The index points after `first`, each without points.
    std::vector<TIndex*> bare;
};

// Points run along y 10: first at x 10, its points at x 20 to 19 + count, then the bare index
// points. The path's rows are Index 1, then the bare point k named Index k + 2.
LongPath layOutLongPath(TF_SMDI& w, int count)
{
    LongPath l;
    l.path = addPath(w, QStringLiteral("L"));
    l.first = addIndex(*l.path, {10, 10});
    for (int k = 0; k < count; ++k)
        l.points.push_back(addMeasurement(*l.first, {20 + k, 10}));
    for (int k = 0; k < count; ++k)
        l.bare.push_back(addIndex(*l.path, {20 + count + k, 10}));
    RecomputeDistances(l.path);
    // Current, so edits that act on the current path accept this one.
    w.document().setCurrentPath(l.path);
    return l;
}

TEST_F(Measurements, RowsOfALongPathComeWhenAskedForEachWithItsPointInOrder)
{
    const int count = 300;
    const LongPath l = layOutLongPath(*w, count);
    tool->FillMeasurements(w, true);
    const TreeNode* pathNode = tool->GetNodeByObject(l.path);
    const TreeNode* firstNode = tool->GetNodeByObject(l.first);
    ASSERT_TRUE(pathNode && firstNode);
    // Under the path, Index 1 plus one row per bare point; under Index 1, one row per measurement
    // point.
    ASSERT_EQ(pathNode->childCount(), 1 + count);
    ASSERT_EQ(firstNode->childCount(), count);
    // After a fill, rows far down have no node yet: the tree keeps the row counts and makes nodes
    // on demand.
    EXPECT_FALSE(model()->isMade(firstNode, count - 1));
    EXPECT_FALSE(model()->isMade(pathNode, count));

    // Each row reads its own point, asked by place, through the view's index and as a node.
    struct Rows {
        const char* name;
        const TreeNode* parent;
        int first; // the row of the first point
        std::vector<TJEXObject*> objects;
        const char* text; // the name of the first point, counted on from there
        int number;
    };
    // Measurement points start at row 0 under Index 1 and are named from M 1; bare points start at
    // row 1 under the path, after Index 1, and are named from Index 2.
    const Rows lists[] = {
        {"measurement points", firstNode, 0, {l.points.begin(), l.points.end()}, "M %1", 1},
        {"index points without points", pathNode, 1, {l.bare.begin(), l.bare.end()}, "Index %1", 2},
    };
    for (const Rows& list : lists) {
        SCOPED_TRACE(list.name);
        for (int k = 0; k < count; ++k) {
            const int row = list.first + k;
            TJEXObject* o = list.objects[size_t(k)];
            ASSERT_EQ(model()->rowObject(list.parent, row), o) << "row " << row;
            const QModelIndex idx = model()->index(row, 0, model()->indexFromNode(list.parent));
            EXPECT_EQ(idx.data().toString(), QString::fromLatin1(list.text).arg(list.number + k)) << "row " << row;
            // None of these rows has rows below: bare points hold no points, and measurement
            // points never do.
            EXPECT_FALSE(model()->hasChildren(idx)) << "row " << row;
            const TreeNode* node = model()->nodeFromIndex(idx);
            ASSERT_TRUE(node);
            EXPECT_EQ(model()->GetNodeObject(node), o) << "row " << row;
            EXPECT_EQ(node->row(), row);
            EXPECT_EQ(node->parent(), list.parent);
            // Once made, the node is remembered on the point, so later lookups by object find it
            // directly.
            EXPECT_EQ(o->Node, node) << "a point remembers its node once made";
            EXPECT_EQ(model()->indexFromNode(node), idx);
        }
    }
}

TEST_F(Measurements, EditsOnRowsNotMadeYetShowAsARebuildWould)
{
    struct Edit {
        const char* name;
        std::function<void(ProjectDocument&, const LongPath&)> edit;
    };
    const Edit edits[] = {
        {"measurement appended to the long index point",
         [](ProjectDocument& d, const LongPath& l) { d.newMeasurement(l.path, l.first, 900, 10); }},
        {"first measurement on an index point that had none",
         [](ProjectDocument& d, const LongPath& l) { d.newMeasurement(l.path, l.bare[40], 900, 10); }},
        {"measurement inserted in the middle",
         [](ProjectDocument& d, const LongPath& l) { d.insertMeasurement(l.points[70]); }},
        {"measurement deleted in the middle",
         [](ProjectDocument& d, const LongPath& l) { d.deleteMeasurement(l.points[70]); }},
        {"last measurement deleted", [](ProjectDocument& d, const LongPath& l) { d.deleteMeasurement(l.points.back()); }},
        {"index point deleted in the middle", [](ProjectDocument& d, const LongPath& l) { d.deleteIndex(l.bare[50]); }},
        {"index point inserted, taking over points and renumbering",
         [](ProjectDocument& d, const LongPath& l) { d.insertIndex(l.points[100]); }},
        {"index point appended", [](ProjectDocument& d, const LongPath& l) { d.newIndex(l.path, 900, 10); }},
        {"several points deleted",
         [](ProjectDocument& d, const LongPath& l) {
             for (int k : {10, 11, 12, 190})
                 d.deleteMeasurement(l.points[size_t(k)]);
         }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        freshWindow();
        // 200 points: enough that row 150 under Index 1 is still unmade after the fill.
        const LongPath l = layOutLongPath(*w, 200);
        l.path->expanded = true;
        l.first->expanded = true;
        tool->FillMeasurements(w, true);
        const TreeNode* firstNode = tool->GetNodeByObject(l.first);
        ASSERT_TRUE(firstNode);
        ASSERT_FALSE(model()->isMade(firstNode, 150));

        e.edit(w->document(), l);
        QCoreApplication::processEvents();
        // dump reads every row and so makes all nodes, but it runs only after the edit, so the
        // edit itself met rows that were still unmade.
        const QStringList followed = dump();
        tool->FillMeasurements(w, true);
        const QChar lf = QLatin1Char('\n');
        EXPECT_EQ(followed.join(lf).toStdString(), dump().join(lf).toStdString());
    }
}

TEST_F(Measurements, ARowNotMadeYetReadsEmptyOnceItsPointIsFreed)
{
    const LongPath l = layOutLongPath(*w, 100);
    tool->FillMeasurements(w, true);
    const TreeNode* firstNode = tool->GetNodeByObject(l.first);
    const TreeNode* pathNode = tool->GetNodeByObject(l.path);
    ASSERT_TRUE(firstNode && pathNode);
    ASSERT_FALSE(model()->isMade(firstNode, 30));
    ASSERT_FALSE(model()->isMade(pathNode, 61));

    // Freed behind the tree's back: no signal tells the rows.
    l.first->ObjectList.erase(l.first->ObjectList.begin() + 30);
    l.path->ObjectList.erase(l.path->ObjectList.begin() + 61); // the row below the path's first

    struct Row {
        const char* name;
        const TreeNode* parent;
        int row;
        TJEXObject* after; // the point of the row below, still there
    };
    // points[31] and bare[61] are the points the rows below held before the erase: rows keep the
    // points they had rather than reading the list by position, which has shifted by one.
    const Row rows[] = {
        {"measurement point", firstNode, 30, l.points[31]},
        {"index point", pathNode, 61, l.bare[61]},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A row whose point was freed reads no object and no data, rather than whatever point now
        // sits at its position in the list.
        EXPECT_EQ(model()->rowObject(r.parent, r.row), nullptr);
        const QModelIndex idx = model()->rowIndex(r.parent, r.row);
        EXPECT_FALSE(idx.data().isValid());
        EXPECT_EQ(model()->GetNodeObject(model()->nodeFromIndex(idx)), nullptr);
        EXPECT_EQ(model()->GetNodeObject(model()->nodeFromIndex(model()->rowIndex(r.parent, r.row + 1))), r.after);
    }
}

TEST_F(Measurements, SelectionAndLookUpReachRowsNotMadeYet)
{
    const LongPath l = layOutLongPath(*w, 300);
    l.path->expanded = true;
    l.first->expanded = true;
    // Set before the fill, so the tree has to find a selected point whose row it has not made.
    l.points[250]->selected = true; // selected when the tree is filled
    tool->FillMeasurements(w, true);
    const TreeNode* firstNode = tool->GetNodeByObject(l.first);
    ASSERT_TRUE(firstNode);
    ASSERT_EQ(tool->SelectedCount(), 1);
    EXPECT_EQ(tool->FirstSelectedObject(), l.points[250]);

    // Looking a point up makes its node at its true row, 120 under Index 1.
    TreeNode* found = tool->GetNodeByObject(l.points[120]);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->row(), 120);
    EXPECT_EQ(model()->GetNodeObject(found), l.points[120]);
    // bare[7] sits at row 8 under the path, after Index 1.
    EXPECT_EQ(model()->findNode(l.bare[7]), model()->nodeFromIndex(model()->rowIndex(tool->GetNodeByObject(l.path), 8)));

    // Selected in the tree, the point knows it, and no other row was made on the way.
    ASSERT_FALSE(model()->isMade(firstNode, 10));
    ASSERT_FALSE(model()->isMade(firstNode, 299));
    // Selecting row 10 through the selection model writes back to the points, clearing
    // points[250]'s flag, without making nodes on the way to the end of the list.
    tool->VST->selectionModel()->select(model()->rowIndex(firstNode, 10),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_TRUE(l.points[10]->selected);
    EXPECT_FALSE(l.points[250]->selected);
    EXPECT_FALSE(model()->isMade(firstNode, 299));

    // The image window's roads: one point selected alone, another toggled on.
    tool->SelectOnly(l.points[200]);
    EXPECT_EQ(tool->FirstSelectedObject(), l.points[200]);
    // The signal the image window sends for a toggle click, here adding points[280] to the
    // selection already holding points[200].
    emit ActiveImageWindow::instance().selectionToggled(w, l.points[280], false);
    EXPECT_TRUE(tool->VST->selectionModel()->isSelected(model()->rowIndex(firstNode, 280)));
    EXPECT_TRUE(l.points[280]->selected);
    EXPECT_EQ(tool->SelectedCount(), 2);
}

// A tree view asks every row it lays out whether it has rows below, unless the row says it never
// has. Each kind of row answers as its rows below stand, made or not, and keeps what else it allows.
TEST_F(Measurements, RowsBelowTheTopSayTheyHaveNoRowsBelowWhileTheyHaveNone)
{
    layOutTwoPaths();
    w->document().DrawList.push_back(arrowOn(a));
    tool->NewAnchorPoint(w, 5, 5);
    // Two bare index points at the end of A: the first stays unmade, the second is made by looking
    // it up.
    addIndex(*a, {300, 100});
    TIndex* bareMade = addIndex(*a, {310, 100});
    tool->FillMeasurements(w, true);
    const TreeNode* pathNode = tool->GetNodeByObject(a);
    ASSERT_TRUE(pathNode);
    // childCount - 2 is the first of the two new index points, childCount - 1 the second.
    ASSERT_FALSE(model()->isMade(pathNode, pathNode->childCount() - 2));
    ASSERT_TRUE(tool->GetNodeByObject(bareMade)); // made now
    ASSERT_TRUE(model()->isMade(pathNode, pathNode->childCount() - 1));

    struct Row {
        const char* name;
        const TJEXObject* object; // none: the bare index point whose row is not made
        bool never;
        bool checkable;
        bool commentEditable;
    };
    // never is ItemNeverHasChildren on every column, checkable the row's check box,
    // commentEditable the comment column's edit flag; an index point without points says never
    // whether its row is made or not, one with points does not.
    const Row rows[] = {
        {"anchor line", w->AnchorLine.get(), false, false, false},
        {"anchor point", w->AnchorLine->AnchorPoints[0].get(), true, true, false},
        {"path", a, false, true, true},
        {"draw object", w->DrawList[0].get(), true, false, false},
        {"index point with points", i1, false, false, true},
        {"index point without points, not made", nullptr, true, false, true},
        {"index point without points, made", bareMade, true, false, true},
        {"measurement point", m[3], true, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The unmade bare point has no node to find by object, so its row is reached by place.
        const QModelIndex row = r.object ? indexOf(r.object) : model()->rowIndex(pathNode, pathNode->childCount() - 2);
        ASSERT_TRUE(row.isValid());
        for (int c = 0; c < MeasurementTreeModel::ColumnCount; ++c)
            EXPECT_EQ(bool(row.siblingAtColumn(c).flags() & Qt::ItemNeverHasChildren), r.never) << "column " << c;
        EXPECT_EQ(bool(row.flags() & Qt::ItemIsUserCheckable), r.checkable);
        EXPECT_EQ(bool(row.siblingAtColumn(MeasurementTreeModel::ColComment).flags() & Qt::ItemIsEditable),
                  r.commentEditable);
    }
    // Reading the flags must answer from the point itself, without making its row.
    EXPECT_FALSE(model()->isMade(pathNode, pathNode->childCount() - 2)) << "the flags made the row";

    // Every row alike: the flag and the rows below never disagree.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < model()->rowCount(parent); ++r) {
            const QModelIndex row = model()->index(r, 0, parent);
            // Top-level rows may be empty and not say so; below, a row says so exactly when it is.
            const bool never = row.flags() & Qt::ItemNeverHasChildren;
            if (never || parent.isValid()) {
                // Below the top, the flag and hasChildren must always be opposite.
                EXPECT_NE(never, model()->hasChildren(row)) << row.data().toString().toStdString();
            }
            walk(row);
        }
    };
    walk({});
}

// An index point without points says it has no rows below; once it has some it opens and closes
// as any other, and says so again when they are gone.
TEST_F(Measurements, AnIndexPointOpensOnceItHasPointsAndClosesAgain)
{
    const LongPath l = layOutLongPath(*w, 50);
    l.path->expanded = true;
    l.first->expanded = true;
    ASSERT_TRUE(shown({600, 400}));
    tool->FillMeasurements(w, true);
    QTreeView* view = tool->VST;
    TIndex* bare = l.bare[3];
    const TreeNode* pathNode = tool->GetNodeByObject(l.path);
    ASSERT_TRUE(pathNode);
    // Row 4 under the path is bare[3]: row 0 is Index 1 and bare[k] is row 1 + k.
    const auto rowOf = [&] { return model()->rowIndex(pathNode, 1 + 3); }; // below Index 1
    ASSERT_TRUE(rowOf().flags() & Qt::ItemNeverHasChildren);
    // Scrolled to the top so the point added under this row falls in sight once the row is opened.
    view->scrollTo(rowOf(), QAbstractItemView::PositionAtTop);
    // visualRect is valid only once the view has laid the row out, which may take turns of the
    // event loop, hence the wait.
    const auto laidOut = [view](const QModelIndex& row) {
        return QTest::qWaitFor([&] { return view->visualRect(row).isValid(); }, 30000);
    };

    // Added through the document, which tells the tree the row now has a row below it.
    TMeasurement* point = w->document().newMeasurement(l.path, bare, 900, 10);
    ASSERT_TRUE(point);
    EXPECT_FALSE(rowOf().flags() & Qt::ItemNeverHasChildren);
    EXPECT_TRUE(model()->hasChildren(rowOf()));
    view->expand(rowOf());
    EXPECT_TRUE(view->isExpanded(rowOf()));
    EXPECT_TRUE(laidOut(indexOf(point)));
    view->collapse(rowOf());
    EXPECT_FALSE(view->isExpanded(rowOf()));
    // Closed again, the point's row must stop having a rectangle.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->visualRect(indexOf(point)).isValid(); }, 30000));
    view->expand(rowOf());
    EXPECT_TRUE(laidOut(indexOf(point)));

    // The index point that had its points from the start opens and closes too.
    const QModelIndex first = indexOf(l.first);
    ASSERT_TRUE(view->isExpanded(first));
    view->collapse(first);
    EXPECT_FALSE(view->isExpanded(first));
    view->expand(first);
    EXPECT_TRUE(view->isExpanded(first));
    view->scrollTo(first, QAbstractItemView::PositionAtTop);
    EXPECT_TRUE(laidOut(indexOf(l.points[0])));

    // With its only point removed the row says again that it never has rows below.
    w->document().deleteMeasurement(point);
    EXPECT_TRUE(rowOf().flags() & Qt::ItemNeverHasChildren);
    EXPECT_FALSE(model()->hasChildren(rowOf()));
}

// Laying out a long path asks each row nothing that makes it: only the rows painted or asked for
// get their nodes, and the last row is reached as any other.
TEST_F(Measurements, ALaidOutLongPathLeavesItsRowsUnmadeAndEndReachesTheLast)
{
    // Three thousand bare points, so a view that asked each row something that builds its node
    // would make thousands of them.
    const int count = 3000;
    const LongPath l = layOutLongPath(*w, count);
    l.path->expanded = true;
    ASSERT_TRUE(shown({600, 400}));
    tool->FillMeasurements(w, true);
    QTreeView* view = tool->VST;
    const TreeNode* pathNode = tool->GetNodeByObject(l.path);
    ASSERT_TRUE(pathNode);
    const QModelIndex last = model()->rowIndex(pathNode, count);
    // A scroll bar maximum above 1500 shows the view has laid out at least that many rows, yet the
    // middle and last rows stay unmade.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->verticalScrollBar()->maximum() > count / 2; }, 30000));
    EXPECT_FALSE(model()->isMade(pathNode, count / 2));
    EXPECT_FALSE(model()->isMade(pathNode, count));

    view->setFocus();
    view->setCurrentIndex(model()->rowIndex(pathNode, 1));
    // End must go to the last row under the open path without making the rows between.
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_EQ(view->currentIndex(), last);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->viewport()->rect().contains(view->visualRect(last)); }, 30000));
    EXPECT_EQ(view->indexAt(view->visualRect(last).center()), last);
    // The last bare point is named Index 3001: Index 1 plus 3000 bare points named from Index 2.
    EXPECT_EQ(last.data().toString(), QStringLiteral("Index %1").arg(count + 1));
    EXPECT_FALSE(model()->isMade(pathNode, count / 2));
}

// ---- rows of a long path told in parts ------------------------------------------------------------

// The insertions under one row, as the views hear them.
struct Insertions {
    Insertions(QAbstractItemModel* model, const QModelIndex& under)
    {
        // `guard` is the connection's context, so the lambda stops being called once the struct
        // goes and never writes into a freed `parts`.
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &guard,
                         [this, under](const QModelIndex& parent, int first, int last) {
                             // Insertions under any other parent are ignored; only the watched
                             // row's own rows count.
                             if (parent == under)
                                 parts.emplace_back(first, last);
                         });
    }
    QObject guard;
    std::vector<std::pair<int, int>> parts;
};

// A long path's rows come to the view a part a turn after the first, each part where the last
// ended, until the view knows every row; the rows that came late open and are selected as their
// points say, as a rebuild of a short path would have them.
TEST_F(Measurements, RowsOfALongPathComeInPartsAndEndOpenAndSelectedAsTheirPointsSay)
{
    const LongPath l = layOutLongPath(*w, 100);
    // A measurement under bare[60], placed beyond the first part, with that index point open and
    // both it and bare[80] selected: their rows arrive late, yet must end open and selected.
    TMeasurement* late = addMeasurement(*l.bare[60], {500, 20});
    RecomputeDistances(l.path);
    l.path->expanded = true;
    l.bare[60]->expanded = true;
    l.bare[80]->selected = true;
    late->selected = true;
    const int rows = 1 + 100; // Index 1, with its points below it, and the bare index points
    // With 10 and 25 the first hand-out is at least 10 rows and each later part at most 25, which
    // is what the checks below hold it to.
    model()->setHandOutParts(10, 25);
    tool->FillMeasurements(w, true);
    const TreeNode* pathNode = tool->GetNodeByObject(l.path);
    ASSERT_TRUE(pathNode);
    const QModelIndex pathRow = model()->rowIndex(nullptr, pathNode->row());
    const int first = model()->rowCount(pathRow);
    ASSERT_GE(first, 10);
    // Fewer than 61 rows told after the fill means bare[60]'s row has not come yet.
    ASSERT_LT(first, 61) << "the rows came at once";
    EXPECT_FALSE(model()->isTold(pathNode, 61));
    EXPECT_FALSE(model()->allTold());

    // Connected only now, so only the parts after the first are recorded.
    Insertions came(model(), pathRow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->allTold(); }, 30000));
    EXPECT_EQ(model()->rowCount(pathRow), rows);
    ASSERT_FALSE(came.parts.empty());
    // Each part must start where the last ended: after a first hand-out of 10 rows, parts such as
    // 10–34 and 35–59 follow on until row 100.
    int next = first;
    for (const auto& [from, to] : came.parts) {
        EXPECT_EQ(from, next);
        EXPECT_LE(to - from + 1, 25);
        next = to + 1;
    }
    // The parts end at 101 rows: Index 1 and the hundred bare points.
    EXPECT_EQ(next, rows);
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ(model()->rowObject(pathNode, 1 + k), l.bare[size_t(k)]) << "row " << 1 + k;

    QTreeView* view = tool->VST;
    EXPECT_TRUE(view->isExpanded(indexOf(l.path)));
    EXPECT_TRUE(view->isExpanded(indexOf(l.bare[60])));
    // bare[59] was never marked open, so only the path and bare[60] are open.
    EXPECT_FALSE(view->isExpanded(indexOf(l.bare[59])));
    const QModelIndexList selected = view->selectionModel()->selectedRows();
    EXPECT_EQ(selected.size(), 2);
    EXPECT_TRUE(selected.contains(indexOf(l.bare[80])));
    EXPECT_TRUE(selected.contains(indexOf(late)));
    // Selecting late rows must not clear the flags of points selected before, as an intermediate
    // selection change would.
    EXPECT_TRUE(l.bare[80]->selected && late->selected) << "the selection on the way was not the user's";
}

// Whatever reaches a row the view does not know of yet, an edit, a look-up, a selection or the
// End key, tells the view every row first: nothing is done to rows it has not heard of, and the
// rows end as a rebuild of the edited path shows them.
TEST_F(Measurements, WhatReachesARowNotToldYetTellsEveryRowFirst)
{
    using Act = std::function<void(TF_Measurements&, ProjectDocument&, const LongPath&)>;
    struct Case {
        const char* name;
        Act act;
        bool tellsAll;
        std::function<void(TF_Measurements&, const LongPath&)> check;
    };
    // tellsAll is whether the act itself must leave every row told; `check` runs right after the
    // act for whatever else it must leave.
    const Case cases[] = {
        {"a point appended", [](TF_Measurements&, ProjectDocument& d, const LongPath& l) { d.newIndex(l.path, 900, 10); }, true, {}},
        {"a point told deleted", [](TF_Measurements&, ProjectDocument& d, const LongPath& l) { d.deleteIndex(l.bare[0]); }, true, {}},
        {"a point not told deleted", [](TF_Measurements&, ProjectDocument& d, const LongPath& l) { d.deleteIndex(l.bare[90]); },
         true, {}},
        {"a measurement added to a point not told",
         [](TF_Measurements&, ProjectDocument& d, const LongPath& l) { d.newMeasurement(l.path, l.bare[90], 900, 10); }, true, {}},
        {"a point not told selected alone from the image window",
         [](TF_Measurements& t, ProjectDocument&, const LongPath& l) { t.SelectOnly(l.bare[90]); }, true,
         [](TF_Measurements& t, const LongPath& l) {
             EXPECT_EQ(t.FirstSelectedObject(), l.bare[90]);
             EXPECT_EQ(t.VST->selectionModel()->selectedRows().size(), 1);
             // Selecting another point alone clears bare[95]'s flag, though bare[95]'s row had not
             // been told yet.
             EXPECT_FALSE(l.bare[95]->selected);
         }},
        {"a row not told asked for by its place",
         [](TF_Measurements& t, ProjectDocument&, const LongPath& l) {
             const QModelIndex row = t.measurementModel()->rowIndex(t.GetNodeByObject(l.path), 1 + 95);
             EXPECT_EQ(row.model()->rowCount(row.parent()), 1 + 100);
             // Row 96 is bare[95], named Index 97.
             EXPECT_EQ(row.data().toString(), QStringLiteral("Index 97"));
         },
         true, {}},
        {"End pressed",
         [](TF_Measurements& t, ProjectDocument&, const LongPath&) {
             t.VST->setFocus();
             QTest::keyClick(t.VST, Qt::Key_End);
         },
         true,
         [](TF_Measurements& t, const LongPath& l) {
             // End lands on the very last bare point, which the view knows of only once every row
             // is told.
             EXPECT_EQ(t.measurementModel()->nodeFromIndex(t.VST->currentIndex()), t.GetNodeByObject(l.bare.back()));
         }},
        // None needs the rows: they come in their parts, showing what their points say then.
        {"points told and not told moved",
         [](TF_Measurements&, ProjectDocument& d, const LongPath& l) {
             d.movePoint(l.bare[5], {700, 40}, false);
             d.movePoint(l.bare[90], {800, 40}, false);
         },
         false, {}},
        {"the tree filled again", [](TF_Measurements& t, ProjectDocument&, const LongPath&) { t.FillMeasurements(t.MDIForm(), true); },
         false, {}},
        {"the tree's state kept as the window is left",
         [](TF_Measurements& t, ProjectDocument&, const LongPath&) { t.SaveVSTState(t.MDIForm()); }, false,
         [](TF_Measurements& t, const LongPath& l) {
             // Saving the view's state must not clear flags of rows the view has not heard of:
             // bare[95] stays selected and open.
             EXPECT_TRUE(l.bare[95]->selected);
             EXPECT_TRUE(l.bare[95]->expanded);
         }},
    };
    ASSERT_TRUE(shown({600, 400}));
    // Parts set once for all cases; every fill below uses them.
    model()->setHandOutParts(10, 25);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshWindow();
        const LongPath l = layOutLongPath(*w, 100);
        l.path->expanded = true;
        l.bare[95]->selected = true;
        l.bare[95]->expanded = true;
        tool->VST->verticalScrollBar()->setValue(0); // the tree keeps its offset into the next window
        tool->FillMeasurements(w, true);
        const TreeNode* pathNode = tool->GetNodeByObject(l.path);
        ASSERT_TRUE(pathNode);
        // Row 91 is bare[90], and 96 bare[95]: the points the cases reach lie beyond what has been
        // told.
        ASSERT_FALSE(model()->isTold(pathNode, 91));

        c.act(*tool, w->document(), l);
        EXPECT_EQ(model()->allTold(), c.tellsAll);
        if (c.check)
            c.check(*tool, l);
        // Parts the act left to come arrive as the event loop turns; the dump waits for all of
        // them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model()->allTold(); }, 30000));
        const QStringList followed = dump();
        tool->FillMeasurements(w, true);
        // The reference rebuild also comes in parts, so it too is waited for before comparing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model()->allTold(); }, 30000));
        const QChar lf = QLatin1Char('\n');
        EXPECT_EQ(followed.join(lf).toStdString(), dump().join(lf).toStdString());
    }
}

TEST_F(Measurements, ARebuildKeepsTheOffsetThoughItsRowsAreLaidOutLater)
{
    ASSERT_TRUE(shown({600, 300}));
    // Rows told at once, and told in parts far smaller than the offset.
    for (const auto& [first, next] : {std::pair{0, 1}, std::pair{10, 25}}) {
        SCOPED_TRACE(first);
        model()->setHandOutParts(first, next);
        freshWindow();
        const LongPath l = layOutLongPath(*w, 300);
        l.path->expanded = true;
        l.first->expanded = false; // the offset falls among the path's own rows
        tool->FillMeasurements(w, true);
        QScrollBar* bar = tool->VST->verticalScrollBar();
        // The bar's range grows as rows come in; an offset of 120 can be set only once the maximum
        // exceeds it.
        ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->maximum() > 200; }, 30000));
        bar->setValue(120);
        // The text of the row at the view's top, kept to compare after the rebuild.
        const QString top = tool->VST->indexAt(QPoint(5, 2)).data().toString();
        ASSERT_TRUE(top.startsWith(QStringLiteral("Index "))) << top.toStdString();

        // Asked before the rows are laid out again, the offset is the one they will show.
        tool->FillMeasurements(w, true);
        tool->SaveVSTState(w);
        // The saved offset is the one scrolled to, though the refilled view has not laid its rows
        // out again.
        EXPECT_EQ(w->VSTOffset, 120);
        tool->FillMeasurements(w, true);
        ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->maximum() > 200; }, 30000));
        // Restored once the rows are laid out, with the same row at the top.
        EXPECT_EQ(bar->value(), 120);
        EXPECT_EQ(tool->VST->indexAt(QPoint(5, 2)).data().toString(), top);
    }
}

// ---- units -------------------------------------------------------------------------------------

TEST_F(Measurements, OnePixelInEveryUnitAsTheTreeShowsIt)
{
    TPath* p = addPath(*w, QStringLiteral("P"));
    // One pixel from its index point, so its width text is one pixel in the chosen unit.
    TMeasurement* one = addMeasurement(*addIndex(*p, {0, 0}), {1, 0});
    RecomputeDistances(p);
    tool->FillMeasurements(w, true);
    struct Row {
        int units;
        double value;
        const char* text;
    };
    // Each value is one pixel at 1200 dpi times the unit's amount per inch, such as 2.54, 25.4 or
    // 2540; unit 7 is the pixel itself and needs no resolution. At two decimals 1/1200 inch shows
    // as 0.00.
    const Row rows[] = {
        {0, 2.54 / 1200, "0.00"}, {1, 25.4 / 1200, "0.02"}, {2, 254.0 / 1200, "0.21"},
        {3, 2540.0 / 1200, "2.12"}, {4, 1.0 / 1200, "0.00"}, {5, 10.0 / 1200, "0.01"},
        {6, 100.0 / 1200, "0.08"}, {7, 1.0, "1.00"},
    };
    for (const Row& r : rows) {
        // Changing the combo writes the global setting, and the next read of the cell uses it
        // without a refill.
        tool->CB_Units->setCurrentIndex(r.units); // the combo sets the unit
        EXPECT_EQ(SettingUnits, r.units);
        EXPECT_DOUBLE_EQ(tool->GetDistance(1.0), r.value) << "units " << r.units;
        EXPECT_EQ(indexOf(one).siblingAtColumn(MeasurementTreeModel::ColDistance).data().toString(),
                  QString::fromLatin1(r.text))
            << "units " << r.units;
    }
    SettingUnits = 3;
    // 12 pixels at 1200 dpi are 1/100 inch: 12 × 2540 / 1200 = 25.4 in unit 3.
    EXPECT_DOUBLE_EQ(tool->GetDistance(12), 25.4);
    SettingUnits = 7;
    EXPECT_DOUBLE_EQ(tool->GetDistance(12), 12);
}

TEST_F(Measurements, NoResolutionNeverDivides)
{
    TPath* p = addPath(*w, QStringLiteral("P"));
    TMeasurement* ring = addMeasurement(*addIndex(*p, {0, 0}), {12, 0});
    RecomputeDistances(p);
    tool->FillMeasurements(w, true);
    // Zero and negative resolutions both give 0 and an empty cell, never a division by zero or a
    // negative width.
    for (int dpi : {0, -300}) {
        w->document().setStartResolution(dpi);
        const double v = tool->GetDistance(12);
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_EQ(v, 0.0);
        EXPECT_EQ(indexOf(ring).siblingAtColumn(MeasurementTreeModel::ColDistance).data().toString(), QString());
    }
    // Without a window bound there is no resolution to read.
    EXPECT_EQ(TF_Measurements::GetDistance(12, nullptr), 0.0); // no window bound
    SettingUnits = 7;
    // The loop left the resolution at -300, yet pixels need none, so unit 7 still gives the raw
    // 12.
    EXPECT_EQ(tool->GetDistance(12), 12.0);
}

// ---- nearest point -----------------------------------------------------------------------------

TEST_F(Measurements, FindNearestWithinThirtyPixelsEarliestWinsTies)
{
    TPath* p = addPath(*w, QStringLiteral("P"));
    TIndex* i = addIndex(*p, {100, 100});
    TMeasurement* right = addMeasurement(*i, {160, 100});
    TMeasurement* twin = addMeasurement(*i, {160, 100}); // same place, later in the path
    struct Row {
        QPoint click;
        TJEXObject* expected;
    };
    // Traced: (130,100) is 30 from the index point at (100,100) and 30 from `right` at (160,100),
    // and the earlier point in the path wins; (100,131) and (191,100) are 31 from their nearest.
    // The limit of 30 is inclusive.
    const Row rows[] = {
        {{130, 100}, i},       // 30 from both: the index point comes first
        {{100, 130}, i},       // exactly 30
        {{100, 131}, nullptr}, // 31
        {{160, 125}, right},   // the twin is never reached
        {{175, 100}, right},
        {{191, 100}, nullptr},
    };
    // No window is passed; the search works from the path alone.
    for (const Row& r : rows)
        EXPECT_EQ(TF_Measurements::FindNearest(nullptr, p, r.click.x(), r.click.y()), r.expected)
            << r.click.x() << "/" << r.click.y();
    EXPECT_NE(twin, nullptr);
    // No path, no point.
    EXPECT_EQ(TF_Measurements::FindNearest(nullptr, nullptr, 100, 100), nullptr);
}

// ---- inserting ---------------------------------------------------------------------------------

TEST_F(Measurements, InsertIndexOnTheThirdOfFiveMeasurementsMovesTheLastTwo)
{
    TPath* p = addPath(*w, QStringLiteral("P"));
    TIndex* i = addIndex(*p, {0, 0});
    TMeasurement* five[5];
    // Points at x 10 to 50 on y 0; five[2] sits at 30.
    for (int k = 0; k < 5; ++k)
        five[k] = addMeasurement(*i, {10 * (k + 1), 0});
    TIndex* last = addIndex(*p, {100, 0});
    addMeasurement(*last, {110, 0});
    w->document().setCurrentPath(p);
    w->document().setCurrentIndex(i);
    // Measuring mode with `i` current, which decides where the current index point goes when `i`
    // is split.
    w->ApplyScreenMode(mmNewMeasurement);
    tool->FillMeasurements(w, true);
    // The images page is put in front, to see the command bring the measurements page back.
    tool->ShowImagesPage();
    selectOnly(five[2]);

    tool->A_InsertIndex->trigger();

    ASSERT_EQ(p->ObjectList.size(), 3u);
    TIndex* n = p->ObjectList[1].get();
    // The new index point goes 20 right of and 20 below the selected point, (30, 0) + (20, 20) =
    // (50, 20), and takes over the points after it.
    EXPECT_EQ(n->Pos, QPoint(50, 20));
    ASSERT_EQ(i->ObjectList.size(), 3u);
    ASSERT_EQ(n->ObjectList.size(), 2u);
    EXPECT_EQ(n->ObjectList[0].get(), five[3]);
    EXPECT_EQ(five[3]->Index.get(), n);
    EXPECT_EQ(five[4]->Index.get(), n);
    EXPECT_EQ(w->CurrentIndex.get(), n); // the current index point was split: measuring goes on after it
    EXPECT_TRUE(n->selected);
    EXPECT_FALSE(five[2]->selected);
    EXPECT_EQ(tool->PCE->currentWidget(), tool->TS_Measurements);
    // M 4 now measures from the new index point: hypot(10, 20) ≈ 22.36 pixels, × 2540 / 1200 ≈
    // 47.33; names are renumbered through the path.
    const QStringList expected = {
        "Anchor points [0]", "P",
        "  Index 1", "    M 1 | 21.17", "    M 2 | 21.17", "    M 3 | 21.17",
        "  Index 2", "    M 4 | 47.33", "    M 5 | 21.17",
        "  Index 3", "    M 6 | 21.17",
    };
    EXPECT_EQ(dump(), expected);
    // Widths follow the new layout: the new index point measures from M 3, M 4 from it.
    EXPECT_DOUBLE_EQ(n->distance, std::hypot(50 - 30, 20 - 0));
    EXPECT_DOUBLE_EQ(five[3]->distance, std::hypot(40 - 50, 0 - 20));
    EXPECT_DOUBLE_EQ(last->distance, std::hypot(100 - 50, 0));
}

TEST_F(Measurements, InsertIndexOnAnIndexPointOrAPath)
{
    layOutTwoPaths(); // A is current, Index 2 the current index point
    tool->FillMeasurements(w, true);

    selectOnly(i2);
    tool->InsertIndex();
    ASSERT_EQ(a->ObjectList.size(), 3u);
    TIndex* afterI2 = a->ObjectList[2].get();
    // The selected Index 2 at (200,100) gets a new index point 20 right and down, right after it,
    // which takes over all its points.
    EXPECT_EQ(afterI2->Pos, QPoint(220, 120));
    EXPECT_TRUE(i2->ObjectList.empty());
    EXPECT_EQ(afterI2->ObjectList.size(), 2u);
    // Index 2 was current, so the index point now holding its points becomes current.
    EXPECT_EQ(w->CurrentIndex.get(), afterI2);

    // At the front of the current path, 10 up and left of its first point, and current.
    selectOnly(a);
    tool->InsertIndex();
    TIndex* front = a->ObjectList.front().get();
    // 10 up and left of the first point at (100,100); the names shift by one.
    EXPECT_EQ(front->Pos, QPoint(90, 90));
    EXPECT_EQ(w->CurrentIndex.get(), front);
    EXPECT_EQ(front->Name, QStringLiteral("Index 1"));
    EXPECT_EQ(i1->Name, QStringLiteral("Index 2"));

    // Another path gets its index point, clamped at 0, but the current index stays in the
    // current path.
    b->ObjectList.front()->Pos = QPoint(4, 500);
    selectOnly(b);
    tool->InsertIndex();
    // 4 - 10 would be -6, so x is clamped to 0 while y goes to 490.
    EXPECT_EQ(b->ObjectList.front()->Pos, QPoint(0, 490));
    EXPECT_EQ(w->CurrentIndex.get(), front);

    // Nothing for an anchor point or with nothing selected.
    tool->NewAnchorPoint(w, 1, 1);
    tool->FillMeasurements(w, true);
    const QStringList before = dump();
    selectOnly(w->AnchorLine->AnchorPoints[0].get());
    tool->InsertIndex();
    tool->VST->selectionModel()->clearSelection();
    tool->InsertIndex();
    // Equal dumps: neither the anchor point nor an empty selection changed anything.
    EXPECT_EQ(dump(), before);
}

TEST_F(Measurements, InsertMeasurementAfterAPointOrFirstOnAnIndexPoint)
{
    layOutTwoPaths();
    tool->FillMeasurements(w, true);
    selectOnly(m[0]);
    tool->PM_InsertMeasurement->trigger();
    ASSERT_EQ(i1->ObjectList.size(), 4u);
    TMeasurement* n = i1->ObjectList[1].get();
    // After M 1 at (110,100) the new point goes 20 right and down, at (130,120), and every point
    // after it is renamed one higher.
    EXPECT_EQ(n->Pos, QPoint(130, 120));
    EXPECT_EQ(n->Path.get(), a);
    EXPECT_EQ(n->Index.get(), i1);
    EXPECT_EQ(n->Name, QStringLiteral("M 2"));
    EXPECT_EQ(m[4]->Name, QStringLiteral("M 6"));
    // The old M 2 at (120,100) now measures from the new point.
    EXPECT_DOUBLE_EQ(m[1]->distance, std::hypot(120 - 130, 100 - 120));

    selectOnly(i2);
    tool->InsertMeasurement();
    // On an index point the new point goes first under it, 20 right and down from Index 2 at
    // (200,100), and becomes the selection.
    EXPECT_EQ(i2->ObjectList.front()->Pos, QPoint(220, 120));
    EXPECT_TRUE(i2->ObjectList.front()->selected);
    EXPECT_FALSE(n->selected);

    // A path is not a place for a measurement point.
    selectOnly(a);
    tool->InsertMeasurement();
    // Still 4 + 3 = 7 points: with a path selected no point is added.
    EXPECT_EQ(i1->ObjectList.size() + i2->ObjectList.size(), 7u);
}

// ---- deleting ----------------------------------------------------------------------------------

TEST_F(Measurements, DeletingTheCurrentIndexWhileMeasuringMovesOrClearsIt)
{
    layOutTwoPaths();
    tool->FillMeasurements(w, true);
    w->ApplyScreenMode(mmNewMeasurement);

    selectOnly(i2);
    // The answer is queued before the command asks its question.
    dialogs->answerMessage(mrYes);
    tool->PM_DeleteIndex->trigger();
    EXPECT_EQ(dialogs->shownTexts().last(), QStringLiteral("Delete Index 2 and all contained measurements?"));
    // The index point before the deleted one becomes current, and measuring goes on.
    EXPECT_EQ(w->CurrentIndex.get(), i1);
    EXPECT_EQ(w->ScreenMode(), mmNewMeasurement);
    EXPECT_EQ(dump().mid(1, 5),
              (QStringList{"A", "  Index 1", "    M 1 | 21.17", "    M 2 | 21.17", "    M 3 | 21.17"}));

    // The last index point goes: nothing to measure after, so the window asks for a new one.
    selectOnly(i1);
    dialogs->answerMessage(mrYes);
    // The key is passed as a variable because the handler zeroes it when it handles the key.
    int key = Qt::Key_Delete;
    tool->FormKeyDown(key, Qt::NoModifier);
    EXPECT_TRUE(a->ObjectList.empty());
    EXPECT_EQ(w->CurrentIndex.get(), nullptr);
    EXPECT_EQ(w->ScreenMode(), mmNewIndex);
}

TEST_F(Measurements, DeleteIndexAnsweredNoOrCancelKeepsEverything)
{
    layOutTwoPaths();
    tool->FillMeasurements(w, true);
    // Both answers other than yes leave the path as it was and Index 2 current.
    for (int answer : {mrNo, mrCancel}) {
        selectOnly(i1);
        dialogs->answerMessage(answer);
        tool->PM_DeleteIndexClick();
        EXPECT_EQ(a->ObjectList.size(), 2u);
        EXPECT_EQ(w->CurrentIndex.get(), i2);
    }
    // The question offers yes, no and cancel.
    EXPECT_EQ(dialogs->shown().last().buttons, mbYesNoCancel);
}

TEST_F(Measurements, DeleteSelectedMeasurementsAfterConfirmation)
{
    layOutTwoPaths();
    tool->FillMeasurements(w, true);
    selectOnly(m[1]);
    // Added to the selection: M 4, under another index point.
    tool->VST->selectionModel()->select(indexOf(m[3]), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    dialogs->answerMessage(mrNo);
    tool->PM_DeleteMeasurements->trigger();
    EXPECT_EQ(dialogs->shownTexts().last(), QStringLiteral("Delete 2 measurements?"));
    EXPECT_EQ(i1->ObjectList.size() + i2->ObjectList.size(), 5u);

    dialogs->answerMessage(mrYes);
    tool->PM_DeleteMeasurements->trigger();
    EXPECT_EQ(i1->ObjectList.size(), 2u);
    EXPECT_EQ(i2->ObjectList.size(), 1u);
    // M 1 at 110 and M 3 at 130 are now neighbours, 20 pixels apart; M 5, renumbered M 3, is 20
    // from Index 2 at 200. 20 pixels show as 42.33.
    const QStringList expected = {"A", "  Index 1", "    M 1 | 21.17", "    M 2 | 42.33", "  Index 2",
                                  "    M 3 | 42.33"};
    EXPECT_EQ(dump().mid(1, 6), expected);
}

TEST_F(Measurements, DeletingTheOnlyPathLeavesAFreshCurrentPath)
{
    TPath* only = addPath(*w, QStringLiteral("Path 2"));
    addPath(*w, QStringLiteral("Path 1"))->Name = QStringLiteral("Path 1");
    // After the pop only "Path 2" remains, so number 1 is free for a new path.
    w->document().PathList.pop_back(); // a single path named "Path 2": "Path 1" is free again
    TIndex* i = addIndex(*only, {5, 5});
    auto arrow = std::make_unique<TArrow>();
    arrow->Path = only;
    // The arrow on this path is also the window's current draw object.
    w->DrawObject = arrow.get();
    w->document().DrawList.push_back(std::move(arrow));
    w->document().setCurrentPath(only);
    w->document().setCurrentIndex(i);
    w->ApplyScreenMode(mmNewMeasurement);
    tool->FillMeasurements(w, true);
    selectOnly(only);

    dialogs->answerMessage(mrYes);
    tool->A_DeletePath->trigger();
    EXPECT_EQ(dialogs->shownTexts().last(), QStringLiteral("Delete Path Path 2 and all contained objects?"));
    ASSERT_EQ(w->PathList.size(), 1u);
    // A path is made so the window keeps one, named with the lowest free number, Path 1.
    EXPECT_EQ(w->PathList[0]->Name, QStringLiteral("Path 1"));
    EXPECT_EQ(w->CurrentPath.get(), w->PathList[0].get());
    EXPECT_EQ(w->CurrentIndex.get(), nullptr);
    // Draw objects on the deleted path go with it, and the window's pointer to the current one is
    // cleared.
    EXPECT_TRUE(w->DrawList.empty());
    EXPECT_EQ(w->DrawObject, nullptr);
    EXPECT_EQ(w->ScreenMode(), mmSelect); // the path being measured is gone
    EXPECT_EQ(dump().last(), QStringLiteral("Path 1"));
}

TEST_F(Measurements, DeletingAPathMakesThePreviousOneCurrent)
{
    layOutTwoPaths();
    TPath* c = addPath(*w, QStringLiteral("C"));
    tool->FillMeasurements(w, true);
    selectOnly(c);
    // A no keeps all three paths.
    dialogs->answerMessage(mrNo);
    tool->A_DeletePathExecute();
    EXPECT_EQ(w->PathList.size(), 3u);

    dialogs->answerMessage(mrYes);
    tool->A_DeletePathExecute();
    EXPECT_EQ(w->PathList.size(), 2u);
    // C was last, so the path before it, B, becomes current, with its last index point current.
    EXPECT_EQ(w->CurrentPath.get(), b);
    EXPECT_EQ(w->CurrentIndex.get(), b->ObjectList.back().get());

    selectOnly(a); // position 0: the first remaining path becomes current
    dialogs->answerMessage(mrYes);
    tool->A_DeletePathExecute();
    EXPECT_EQ(w->CurrentPath.get(), b);
    EXPECT_EQ(dump(), (QStringList{"Anchor points [0]", "B", "  Index 1", "    M 1 | 42.33"}));
}

// ---- selection ---------------------------------------------------------------------------------

TEST_F(Measurements, ClickingAPointRowSelectsItAndCentresTheImageWindow)
{
    auto so = std::make_unique<TStitchObject>();
    // A large image, so the window has room to scroll to the point.
    so->Width = 8000;
    so->Height = 8000;
    w->document().addImage(std::move(so), false);
    w->UpdateArea();
    layOutTwoPaths();
    m[3]->Pos = QPoint(5000, 4000);
    // GotoScreenPos yields the scroll values a click on the row should reach; the bars are then
    // reset to 0 so the click has something to change.
    w->GotoScreenPos(5000, 4000);
    const int expectedH = w->SB_H->value();
    const int expectedV = w->SB_V->value();
    ASSERT_GT(expectedH, 0);
    w->SB_H->setValue(0);
    w->SB_V->setValue(0);

    tool->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tool.get(), 30000));
    tool->FillMeasurements(w, true);
    const QRect r = tool->VST->visualRect(indexOf(m[3]));
    ASSERT_TRUE(r.isValid());
    QTest::mouseClick(tool->VST->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());

    EXPECT_TRUE(m[3]->selected);
    EXPECT_EQ(tool->GetSelectedMeasurement(), m[3]);
    EXPECT_EQ(w->SB_H->value(), expectedH);
    EXPECT_EQ(w->SB_V->value(), expectedV);
    // Clicked is clear again once the click has been handled.
    EXPECT_FALSE(tool->Clicked);
    // The caption counts the measurement points of the selected point's path: A has 5.
    EXPECT_EQ(tool->windowTitle(), QStringLiteral("Project [A - 5 Rings]"));

    // A selection made by code does not move the image.
    w->SB_H->setValue(0);
    selectOnly(m[0]);
    EXPECT_TRUE(m[0]->selected);
    EXPECT_FALSE(m[3]->selected);
    EXPECT_EQ(w->SB_H->value(), 0);

    // Nothing selected: the current path's points are unselected.
    tool->VST->selectionModel()->clearSelection();
    EXPECT_FALSE(m[0]->selected);
}

TEST_F(Measurements, SelectingAPointOfALongPathRefreshesItsRowsInOneGoAndKeepsTheView)
{
    // The caption update after a selection renames the path's points. One change signal per row
    // made a tree view walk all its rows for each of them: opening 40,000 points took seconds.
    layOutTwoPaths();
    // 300 more points under Index 2, 305 in A in all.
    for (int k = 0; k < 300; ++k)
        addMeasurement(*i2, {300 + k, 100});
    RecomputeDistances(a);
    tool->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tool.get(), 30000));
    tool->FillMeasurements(w, true);
    // B closed and A scrolled to its last point: the view the user left, to be kept through the
    // refresh.
    tool->VST->collapse(indexOf(b));
    const QModelIndex lastRow = indexOf(a->ObjectList.back()->ObjectList.back().get());
    tool->VST->scrollTo(lastRow);
    QCoreApplication::processEvents();
    const int scrolled = tool->VST->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    QSignalSpy changed(model(), &QAbstractItemModel::dataChanged);
    QSignalSpy laidOut(model(), &QAbstractItemModel::layoutChanged);
    // A point renamed behind the tree's back, as the numbering does: the refresh must show it.
    m[4]->Name = QStringLiteral("renamed");
    selectOnly(m[4]);
    QCoreApplication::processEvents();
    EXPECT_EQ(tool->windowTitle(), QStringLiteral("Project [A - 305 Rings]"));
    // More than three signals would mean rows were announced one by one.
    EXPECT_LE(changed.count() + laidOut.count(), 3) << "one signal per row";

    // The names are the numbering's again, and the view is as the user left it.
    EXPECT_EQ(indexOf(m[4]).data().toString(), QStringLiteral("M 5"));
    EXPECT_TRUE(tool->VST->isExpanded(indexOf(a)));
    EXPECT_TRUE(tool->VST->isExpanded(indexOf(i2)));
    EXPECT_FALSE(tool->VST->isExpanded(indexOf(b)));
    EXPECT_TRUE(tool->VST->selectionModel()->isSelected(indexOf(m[4])));
    EXPECT_EQ(tool->VST->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(tool->VST->verticalScrollBar()->value(), scrolled);
    const QRect shown = tool->VST->visualRect(indexOf(a->ObjectList.back()->ObjectList.back().get()));
    EXPECT_TRUE(tool->VST->viewport()->rect().contains(shown.center()));
    EXPECT_EQ(tool->VST->indexAt(shown.center()), lastRow);
}

TEST_F(Measurements, ARowComingUnderAnOpenIndexPointRepaintsFromItsPlaceDownAndKeepsTheView)
{
    // A measuring click on a long path must cost the rows it changes: the tree view would lay out
    // and repaint every row in sight for one new row.
    struct Edit {
        const char* name;
        std::function<TMeasurement*(ProjectDocument&)> edit;
    };
    const Edit edits[] = {
        {"at the end of the last index point", [this](ProjectDocument& d) { return d.newMeasurement(a, i2, 240, 100); }},
        {"at the end of the earlier index point", [this](ProjectDocument& d) { return d.newMeasurement(a, i1, 150, 100); }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        freshWindow();
        layOutTwoPaths();
        // Forty points under B's index point make the rows fill past the 400 pixel view.
        for (int k = 0; k < 40; ++k)
            addMeasurement(*b->ObjectList.front(), {k, 530});
        RecomputeDistances(b);
        for (TJEXObject* o : std::initializer_list<TJEXObject*>{a, i1, i2, b, b->ObjectList.front().get()})
            o->expanded = true;
        ASSERT_TRUE(shown({600, 400}));
        tool->FillMeasurements(w, true);
        selectOnly(m[2]);
        tool->VST->verticalScrollBar()->setValue(2); // the anchor line's and the path's rows above the view
        QCoreApplication::processEvents();
        const QRect firstShown = tool->VST->visualRect(indexOf(i1));
        // Index 1 must be the top row for the row-by-row walk below to start from it.
        ASSERT_EQ(firstShown.top(), 0);
        // The view is painted whole once more after the scroll: that repaint is not the edit's.
        paintsSettle(tool->VST->viewport());

        PaintedRegion painted(tool->VST->viewport());
        TMeasurement* made = e.edit(w->document());
        ASSERT_TRUE(made);
        paintingDone(painted);

        // The rows above the new one were left as they were painted.
        const QRect madeRow = tool->VST->visualRect(indexOf(made));
        // One row's height of slack above the new row: the rows right above it may repaint,
        // anything higher must not.
        EXPECT_FALSE(painted.region.intersects(QRect(0, 0, tool->VST->viewport()->width(), madeRow.top() - madeRow.height())))
            << "painted from y = " << painted.region.boundingRect().top() << ", the new row at y = " << madeRow.top();
        EXPECT_TRUE(painted.region.contains(madeRow.center()));
        // Row by row, the view shows what the model holds, open and selected as before.
        EXPECT_EQ(tool->VST->verticalScrollBar()->value(), 2);
        EXPECT_TRUE(tool->VST->isExpanded(indexOf(i1)));
        EXPECT_TRUE(tool->VST->isExpanded(indexOf(i2)));
        EXPECT_TRUE(tool->VST->selectionModel()->isSelected(indexOf(m[2])));
        QModelIndex shown = tool->VST->indexAt(firstShown.center());
        ASSERT_EQ(shown, indexOf(i1));
        // Steps one row down and checks it is the next object in tree order, and, when it is in
        // sight, that the view places it where the model says.
        auto follows = [&](const TJEXObject* o) {
            shown = tool->VST->indexBelow(shown);
            EXPECT_EQ(shown, indexOf(o)) << ShownText(o->Name).toStdString();
            const QRect r = tool->VST->visualRect(shown);
            if (tool->VST->viewport()->rect().contains(r.center())) {
                EXPECT_EQ(tool->VST->indexAt(r.center()), shown) << ShownText(o->Name).toStdString();
            }
        };
        for (const auto& point : i1->ObjectList)
            follows(point.get());
        follows(i2);
        for (const auto& point : i2->ObjectList)
            follows(point.get());
        // B's row follows the last point of A's Index 2.
        follows(b);
    }
}

// Measuring on at the end of a long path, the tree scrolled to its end: each new row comes in at
// the bottom. Laying out only the rows of its index point must not take the scroll bar away and
// back meanwhile, or every row in sight is laid out narrower, wider again and painted anew.
TEST_F(Measurements, MeasuringOnAtTheBottomOfTheTreeRepaintsTheLastRowsOnly)
{
    TPath* core = addPath(*w, QStringLiteral("Core"));
    TIndex* index = addIndex(*core, {0, 100});
    // 200 points 6 pixels apart along y 100.
    for (int k = 1; k <= 200; ++k)
        addMeasurement(*index, {6 * k, 100});
    RecomputeDistances(core);
    w->document().setCurrentPath(core);
    w->document().setCurrentIndex(index);
    core->expanded = index->expanded = true;
    ASSERT_TRUE(shown({600, 400}));
    tool->FillMeasurements(w, true);
    QScrollBar* bar = tool->VST->verticalScrollBar();
    // The rows are laid out, and the bar shown, once the event loop turns.
    ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->isVisible(); }, 30000));
    // Scrolled to the very end, so each new row comes in at the bottom.
    bar->setValue(bar->maximum());
    QWidget* port = tool->VST->viewport();
    paintsSettle(port);
    ASSERT_TRUE(bar->isVisible());
    // The viewport narrows when the vertical bar shows, so its width tells whether the bar went
    // away meanwhile.
    const int width = port->width();

    for (int click = 1; click <= 3; ++click) {
        SCOPED_TRACE(click);
        PaintedRegion painted(port);
        TMeasurement* made = w->document().newMeasurement(core, index, 6 * (200 + click), 100);
        ASSERT_TRUE(made);
        // Flag set and objectShown sent, as a measuring click leaves them.
        made->selected = true; // as the measuring click leaves it
        emit ActiveImageWindow::instance().objectShown(w, made);
        paintingDone(painted);
        const QRect madeRow = tool->VST->visualRect(indexOf(made));
        EXPECT_TRUE(port->rect().contains(madeRow)) << "the new row is not in sight";
        EXPECT_TRUE(tool->VST->selectionModel()->isSelected(indexOf(made)));
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(port->width(), width);
        EXPECT_TRUE(painted.region.contains(madeRow.center()));
        // At most four rows' height: the new row and a few around it, not the whole view.
        EXPECT_LE(painted.region.boundingRect().height(), 4 * madeRow.height())
            << "painted from y = " << painted.region.boundingRect().top() << " of " << port->height();
    }
}

TEST_F(Measurements, ImageWindowSelectsPointsInTheTree)
{
    layOutTwoPaths();
    tool->FillMeasurements(w, true);
    selectOnly(a);

    // MarkNode selects the given node alone, replacing the path row selected before.
    tool->MarkNode(w, tool->GetNodeByObject(m[1]));
    EXPECT_FALSE(tool->VST->selectionModel()->isSelected(indexOf(a)));
    EXPECT_TRUE(tool->VST->selectionModel()->isSelected(indexOf(m[1])));
    EXPECT_TRUE(m[1]->selected);

    // With false the point is added to the selection; with true it is taken off again, in the tree
    // as well.
    tool->ToggleSelection(tool->GetNodeByObject(m[2]), false);
    EXPECT_TRUE(m[2]->selected);
    tool->ToggleSelection(tool->GetNodeByObject(m[2]), true);
    EXPECT_FALSE(m[2]->selected);
    EXPECT_FALSE(tool->VST->selectionModel()->isSelected(indexOf(m[2])));
    // Null nodes are ignored by both calls.
    tool->MarkNode(w, nullptr);
    tool->ToggleSelection(nullptr, false);

    tool->UnselectMeasurements(w, a);
    EXPECT_FALSE(m[1]->selected);
    EXPECT_EQ(tool->SelectedCount(), 0);

    // Selecting by number counts measurement points through the path.
    a->ObjectList.front()->ObjectList.clear();
    tool->FillMeasurements(w, true);
    // Numbers count the path's measurement points from 0: with Index 1 empty, 0 is m[3].
    tool->SelectMeasurement(w, a, 0);
    EXPECT_TRUE(m[3]->selected);
    EXPECT_TRUE(tool->VST->selectionModel()->isSelected(indexOf(m[3])));
    // Only 0 and 1 exist, so 2 leaves the selection as it was.
    tool->SelectMeasurement(w, a, 2); // beyond the last
    EXPECT_TRUE(m[3]->selected);
}

TEST_F(Measurements, UserSelectionStaysOnOneLevel)
{
    layOutTwoPaths();
    tool->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tool.get(), 30000));
    tool->FillMeasurements(w, true);
    auto click = [&](const TJEXObject* o, Qt::KeyboardModifiers mods) {
        QTest::mouseClick(tool->VST->viewport(), Qt::LeftButton, mods, tool->VST->visualRect(indexOf(o)).center());
    };
    click(m[0], Qt::NoModifier);
    click(m[1], Qt::ControlModifier);
    EXPECT_TRUE(m[0]->selected && m[1]->selected);
    // A control-click on another level starts a new selection there rather than mixing an index
    // point with measurement points.
    click(i2, Qt::ControlModifier);
    EXPECT_TRUE(i2->selected);
    EXPECT_FALSE(m[0]->selected || m[1]->selected);
    EXPECT_EQ(tool->SelectedCount(), 1);

    // The image window's selection clicks are not restricted by a selected path row.
    selectOnly(a);
    tool->ToggleSelection(tool->GetNodeByObject(m[4]), false);
    EXPECT_TRUE(m[4]->selected);
}

// ---- check boxes, editing, popups --------------------------------------------------------------

TEST_F(Measurements, UncheckingAPathHidesItAndGreysItsRows)
{
    layOutTwoPaths();
    tool->FillMeasurements(w, true);
    const QModelIndex pathRow = indexOf(a);
    EXPECT_EQ(pathRow.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(model()->flags(pathRow) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model()->flags(indexOf(i1)) & Qt::ItemIsUserCheckable);

    QSignalSpy changed(model(), &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(model()->setData(pathRow, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(a->visible);
    EXPECT_GE(changed.count(), 1);
    // Rows of the hidden path, down to its points, turn grey; B's stay black.
    for (const TJEXObject* o : {static_cast<TJEXObject*>(a), static_cast<TJEXObject*>(i1), static_cast<TJEXObject*>(m[4])})
        EXPECT_EQ(indexOf(o).data(Qt::ForegroundRole).value<QColor>(), QColor(192, 192, 192));
    EXPECT_EQ(indexOf(b).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));

    TAnchorPoint* ap = tool->NewAnchorPoint(w, 3, 3);
    tool->FillMeasurements(w, true);
    // An anchor point's check box drives its Active flag.
    model()->setData(indexOf(ap), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(ap->Active);
}

TEST_F(Measurements, InPlaceEditingRenamesPathsAndCommentsPoints)
{
    layOutTwoPaths();
    tool->FillMeasurements(w, true);
    const int name = MeasurementTreeModel::ColName, comment = MeasurementTreeModel::ColComment;
    struct Row {
        TJEXObject* object;
        int column;
        bool editable;
    };
    // Names edit only on paths, comments on paths, index and measurement points; the width column
    // and the anchor line take no edit.
    const Row rows[] = {
        {a, name, true}, {a, comment, true}, {i1, name, false}, {i1, comment, true},
        {m[0], comment, true}, {m[0], MeasurementTreeModel::ColDistance, false},
        {w->AnchorLine.get(), comment, false}, {w->AnchorLine.get(), name, false},
    };
    for (const Row& r : rows) {
        const QModelIndex cell = indexOf(r.object).siblingAtColumn(r.column);
        EXPECT_EQ(bool(model()->flags(cell) & Qt::ItemIsEditable), r.editable) << r.object->Name.toStdString();
        // setData refuses exactly where the flags say no, so only editable cells end with "new".
        EXPECT_EQ(model()->setData(cell, QStringLiteral("new"), Qt::EditRole), r.editable);
    }
    EXPECT_EQ(a->Name, QStringLiteral("new"));
    EXPECT_EQ(a->Comment, QStringLiteral("new"));
    EXPECT_EQ(i1->Comment, QStringLiteral("new"));
    EXPECT_EQ(i1->Name, QStringLiteral("Index 1"));
    EXPECT_EQ(w->AnchorLine->Comment, QString());

    // Unbound, nothing is editable.
    tool->ClearAll();
    EXPECT_EQ(model()->rowCount(), 0);
    // Built by hand with B as its only row, this model has no window behind it.
    MeasurementTreeModel detached;
    detached.beginRebuild();
    detached.SetNodeObject(detached.AddChild(nullptr), b);
    detached.endRebuild();
    EXPECT_FALSE(detached.flags(detached.index(0, 0)) & Qt::ItemIsEditable);
}

// A comment or name too long to show reaches its editor shortened, as the tree shows it; given
// back unchanged it stays whole and marks nothing, edited it is replaced.
TEST_F(Measurements, TextsTooLongToShowStayWholeUnlessEdited)
{
    layOutTwoPaths();
    tool->FillMeasurements(w, true);
    // 50,003 characters, a marker after the filler.
    const QString huge = QString(50000, QLatin1Char('n')) + QStringLiteral("end");
    struct Row {
        const char* name;
        std::function<void(TJEXObject*, const QString& answer)> edit; // gives `answer` back, or the shown text
    };
    const int comment = MeasurementTreeModel::ColComment;
    const Row rows[] = {
        {"in place",
         [&](TJEXObject* o, const QString& answer) {
             const QModelIndex cell = indexOf(o).siblingAtColumn(comment);
             const QString shown = cell.data(Qt::EditRole).toString();
             EXPECT_LT(shown.size(), 1000);
             EXPECT_TRUE(model()->setData(cell, answer.isNull() ? shown : answer, Qt::EditRole));
         }},
        {"Edit info (I)",
         [&](TJEXObject* o, const QString& answer) {
             tool->SelectOnly(o);
             // ShownText(huge) is what the dialog showed, so this answer gives the text back
             // unchanged.
             dialogs->answerInput(answer.isNull() ? ShownText(huge) : answer);
             int key = Qt::Key_I;
             tool->FormKeyDown(key, Qt::NoModifier);
             // The prompt's preset text is the shortened form as well.
             EXPECT_LT(dialogs->shown().last().detail.size(), 1000);
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        m[0]->Comment = huge;
        // Cleared before each edit, so a change flag raised by an unchanged answer would show.
        w->Project->Changed = false;
        r.edit(m[0], QString());
        EXPECT_EQ(m[0]->Comment, huge);
        // The shortened text given back unchanged keeps the whole comment and marks no change.
        EXPECT_FALSE(w->Project->Changed);
        r.edit(m[0], QStringLiteral("short"));
        EXPECT_EQ(m[0]->Comment, QStringLiteral("short"));
        EXPECT_TRUE(w->Project->Changed);
    }
    EXPECT_TRUE(dialogs->errors().isEmpty()) << dialogs->errors().join('\n').toStdString();
}

TEST_F(Measurements, PopupPerNodeKindWithItsItemsEnabledForTheCurrentPath)
{
    layOutTwoPaths();
    auto rect = std::make_unique<TRectangle>();
    rect->Path = b;
    w->document().DrawList.push_back(std::move(rect));
    tool->NewAnchorPoint(w, 1, 1);
    tool->FillMeasurements(w, true);
    auto texts = [](QMenu* menu) {
        QStringList t;
        for (QAction* act : menu->actions())
            t << (act->isSeparator() ? QStringLiteral("-") : act->text());
        return t;
    };

    EXPECT_EQ(tool->VSTGetPopupMenu(nullptr), tool->PAB_Empty);
    EXPECT_EQ(texts(tool->PAB_Empty), QStringList{"New Path"});
    EXPECT_EQ(tool->VSTGetPopupMenu(w->AnchorLine->Node), tool->PAB_AnchorLine);
    EXPECT_EQ(tool->VSTGetPopupMenu(tool->GetNodeByObject(w->AnchorLine->AnchorPoints[0].get())), tool->PAB_AnchorPoint);
    // Anchor points get a menu with no items.
    EXPECT_TRUE(tool->PAB_AnchorPoint->actions().isEmpty());
    EXPECT_EQ(tool->VSTGetPopupMenu(tool->GetNodeByObject(w->DrawList[0].get())), tool->PAB);
    EXPECT_EQ(tool->PAB->defaultAction(), tool->A_EditDO);

    a->Pith = true;
    ASSERT_EQ(tool->VSTGetPopupMenu(a->Node), tool->PAB_Path);
    EXPECT_TRUE(tool->PM_Pith->isChecked());
    EXPECT_EQ(texts(tool->PAB_Path), (QStringList{"Activate Path", "New Path", "Delete Path", "-", "Pith", "-",
                                                   "Path info", "Edit properties"}));

    ASSERT_EQ(tool->VSTGetPopupMenu(i1->Node), tool->PAB_Index);
    // Delete and sapwood on an index point are enabled for the current path A only; B's index
    // point disables both.
    EXPECT_TRUE(tool->PM_DeleteIndex->isEnabled());
    EXPECT_TRUE(tool->A_Sapwood->isEnabled());
    tool->VSTGetPopupMenu(b->ObjectList[0]->Node);
    EXPECT_FALSE(tool->PM_DeleteIndex->isEnabled());
    EXPECT_FALSE(tool->A_Sapwood->isEnabled());

    ASSERT_EQ(tool->VSTGetPopupMenu(tool->GetNodeByObject(m[0])), tool->PAB_Measurement);
    EXPECT_TRUE(tool->PM_DeleteMeasurements->isEnabled());
    EXPECT_EQ(texts(tool->PAB_Measurement),
              (QStringList{"Insert Index", "-", "Insert Measurement", "Delete Measurements", "Edit info",
                           "Create new path from here", "-", "Set/Clear Sapwood border", "-", "New Path"}));
    tool->VSTGetPopupMenu(tool->GetNodeByObject(b->ObjectList[0]->ObjectList[0].get()));
    EXPECT_FALSE(tool->PM_DeleteMeasurements->isEnabled());

    // Path actions follow the first selected node.
    selectOnly(a);
    // Path actions are enabled from the first selected node, not from the last popup.
    EXPECT_TRUE(tool->A_DeletePath->isEnabled());
    EXPECT_FALSE(tool->A_ActivatePath->isEnabled()); // already current
    selectOnly(b);
    EXPECT_TRUE(tool->A_ActivatePath->isEnabled());
    tool->A_ActivatePath->trigger();
    EXPECT_EQ(w->CurrentPath.get(), b);
    EXPECT_EQ(w->CurrentIndex.get(), b->ObjectList.back().get());
    // Activating B swaps the current-path icon slots.
    EXPECT_EQ(model()->IconSlot(b->Node), 3);
    EXPECT_EQ(model()->IconSlot(a->Node), 0);
    selectOnly(m[0]);
    EXPECT_FALSE(tool->A_DeletePath->isEnabled());
}

TEST_F(Measurements, HeaderPopupShowsAndHidesColumns)
{
    // Opening the popup ticks each item as its column is shown or hidden.
    tool->PM_HeaderPopup();
    EXPECT_TRUE(tool->PM_HeaderDistance->isChecked());
    tool->PM_HeaderDistance->trigger(); // unticks itself
    EXPECT_TRUE(tool->VST->isColumnHidden(MeasurementTreeModel::ColDistance));
    EXPECT_FALSE(tool->VST->isColumnHidden(MeasurementTreeModel::ColComment));
    tool->PM_HeaderPopup();
    EXPECT_FALSE(tool->PM_HeaderDistance->isChecked());
    EXPECT_TRUE(tool->PM_HeaderCoordinates->isChecked());
}

// ---- sapwood, comments, keys, properties -------------------------------------------------------

TEST_F(Measurements, OneSapwoodBorderPerWindow)
{
    layOutTwoPaths();
    TMeasurement* other = b->ObjectList[0]->ObjectList[0].get();
    other->SapWood = true;
    tool->FillMeasurements(w, true);
    selectOnly(m[2]);
    // The border moves: set on m[2], it is cleared from the point in path B.
    tool->A_Sapwood->trigger();
    EXPECT_TRUE(m[2]->SapWood);
    EXPECT_FALSE(other->SapWood);
    tool->A_Sapwood->trigger(); // on the point that carries it: cleared
    EXPECT_FALSE(m[2]->SapWood);

    // A path is not a point, so the flag stays off.
    TF_Measurements::SetSapwoodFlag(a); // not a point
    EXPECT_FALSE(a->SapWood);
}

TEST_F(Measurements, KeysInsertPointsAndAskForComments)
{
    layOutTwoPaths();
    tool->FillMeasurements(w, true);
    selectOnly(m[0]);

    int key = Qt::Key_Insert;
    tool->FormKeyDown(key, Qt::NoModifier);
    // A handled key is set to 0 so it goes no further; an unknown key is left as it was.
    EXPECT_EQ(key, 0);
    EXPECT_EQ(i1->ObjectList.size(), 4u);

    selectOnly(m[0]);
    key = Qt::Key_Insert;
    // Control with Insert adds an index point rather than a measurement point.
    tool->FormKeyDown(key, Qt::ControlModifier);
    EXPECT_EQ(a->ObjectList.size(), 3u);

    selectOnly(i2);
    dialogs->answerInput(QStringLiteral("bark"));
    // Sent as a real key press to the tree, it reaches the same handler.
    QTest::keyClick(tool->VST, Qt::Key_I);
    EXPECT_EQ(i2->Comment, QStringLiteral("bark"));
    ASSERT_FALSE(dialogs->shown().isEmpty());
    EXPECT_EQ(dialogs->shown().last().caption, QStringLiteral("JEX4"));
    EXPECT_EQ(dialogs->shown().last().text, QStringLiteral("Comment:"));
    EXPECT_EQ(indexOf(i2).siblingAtColumn(MeasurementTreeModel::ColComment).data().toString(), QStringLiteral("bark"));

    key = Qt::Key_A;
    tool->FormKeyDown(key, Qt::NoModifier);
    EXPECT_EQ(key, Qt::Key_A); // not ours
    EXPECT_TRUE(dialogs->errors().isEmpty()) << dialogs->errors().join('\n').toStdString();
}

TEST_F(Measurements, EditInfosSetsTheCommentOfEverySelectedPoint)
{
    layOutTwoPaths();
    m[1]->Comment = QStringLiteral("old");
    tool->FillMeasurements(w, true);
    selectOnly(m[1]);
    dialogs->answerInput(QStringLiteral("single"));
    tool->EditInfos();
    // With one point selected the prompt starts from its comment.
    EXPECT_EQ(dialogs->shown().last().detail, QStringLiteral("old"));
    EXPECT_EQ(m[1]->Comment, QStringLiteral("single"));

    tool->VST->selectionModel()->select(indexOf(m[2]), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    dialogs->answerInput(QStringLiteral("both"));
    tool->EditInfos();
    // With several selected, the prompt starts blank and the answer goes to every selected point.
    EXPECT_EQ(dialogs->shown().last().text, QStringLiteral("Enter info:"));
    EXPECT_EQ(dialogs->shown().last().detail, QString());
    EXPECT_EQ(m[1]->Comment, QStringLiteral("both"));
    EXPECT_EQ(m[2]->Comment, QStringLiteral("both"));

    // Cancel leaves every comment alone.
    dialogs->cancelInput();
    tool->EditInfos();
    EXPECT_EQ(m[2]->Comment, QStringLiteral("both"));
}

TEST_F(Measurements, PathPropertiesDialogWritesBackOnOkOnly)
{
    layOutTwoPaths();
    tool->FillMeasurements(w, true);
    selectOnly(b);
    whenShown<TF_EditPathProps>([](TF_EditPathProps* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Edit Path Properties"));
        EXPECT_EQ(d->LE_Name->text(), QStringLiteral("B"));
        EXPECT_TRUE(d->CB_Visible->isChecked());
        d->LE_Name->setText(QStringLiteral("A")); // a repeated name is accepted here
        d->CB_Visible->setChecked(false);
        d->M_Comment->setPlainText(QStringLiteral("second core"));
        d->CB_Pith->setChecked(true);
        d->B_Ok->click();
    });
    tool->A_PathProperties->trigger();
    EXPECT_EQ(b->Name, QStringLiteral("A"));
    EXPECT_FALSE(b->visible);
    EXPECT_EQ(b->Comment, QStringLiteral("second core"));
    EXPECT_TRUE(b->Pith);
    // The tree shows the new name without a refill.
    EXPECT_EQ(indexOf(b).data().toString(), QStringLiteral("A"));

    whenShown<TF_EditPathProps>([](TF_EditPathProps* d) {
        d->LE_Name->setText(QStringLiteral("ignored"));
        d->B_Cancel->click();
    });
    tool->A_PathProperties->trigger();
    EXPECT_EQ(b->Name, QStringLiteral("A"));
}

TEST_F(Measurements, RemoveAllAnchorPointsAndDeleteADrawObject)
{
    tool->NewAnchorPoint(w, 1, 1);
    tool->NewAnchorPoint(w, 9, 9);
    TPath* p = addPath(*w, QStringLiteral("P"));
    auto arrow = std::make_unique<TArrow>();
    arrow->Name = QStringLiteral("Arrow");
    arrow->Path = p;
    arrow->MDIForm = w.data();
    w->document().DrawList.push_back(std::move(arrow));
    tool->FillMeasurements(w, true);
    EXPECT_TRUE(tool->A_RemoveAllAnchorPoints->isEnabled());
    // Made checkable and checked, so its unticking can be seen.
    w->SB_AnchorStrict->setCheckable(true);
    w->SB_AnchorStrict->setChecked(true);

    dialogs->answerMessage(mrYes);
    tool->A_RemoveAllAnchorPoints->trigger();
    EXPECT_EQ(w->AnchorLine->Count(), 0);
    EXPECT_FALSE(w->SB_AnchorStrict->isChecked());
    EXPECT_FALSE(tool->A_RemoveAllAnchorPoints->isEnabled());

    selectOnly(w->DrawList[0].get());
    dialogs->answerMessage(mrNo);
    tool->A_DeleteDO->trigger();
    EXPECT_EQ(w->DrawList.size(), 1u);
    dialogs->answerMessage(mrYes);
    tool->A_DeleteDO->trigger();
    EXPECT_TRUE(w->DrawList.empty());
    // Every confirmation in order: each command asked before acting, the refused delete included.
    EXPECT_EQ(dialogs->shownTexts(), (QStringList{"Remove all anchor points?", "Delete object?", "Delete object?"}));
    EXPECT_EQ(dump(), (QStringList{"Anchor points [0]", "P"}));
}

} // namespace
