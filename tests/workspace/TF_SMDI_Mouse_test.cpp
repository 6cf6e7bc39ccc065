// Mouse modes of the image window: mode changes by presses, measuring clicks on a sample core,
// snapping to the anchor line, selection and dragging, panning, edge scrolling, inertia, regions,
// arrows and rectangles, the resolution and strict-alignment buttons, keys and popups.
#include "workspace/TF_SMDI.h"

#include "image/DepthConversion.h"
#include "image/TFastDIB.h"
#include "image/ToolkitBitmap.h"
#include "platform/FakeDialogs.h"
#include "project/JEX4_Objects.h"
#include "project/PathDistances.h"
#include "project/Settings.h"
#include "samples/SampleCore.h"
#include "workspace/ForwardedCommand.h"
#include "workspace/ImageTreeModel.h"
#include "workspace/MeasurementTreeModel.h"
#include "workspace/TF_Measurements.h"

#include "support/ImageWindowTest.h"
#include "support/ProjectObjects.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testhelpers::addImage;
using testhelpers::addIndex;
using testhelpers::addMeasurement;

// A clock the test sets by hand, so press durations are exact.
class ManualClock : public StopwatchClock {
public:
    // Every reading comes from ms. The date is a fixed start plus ms, and the tick count and
    // performance counter are ms itself. A frequency of 1000 makes each counter unit one
    // millisecond, so adding 250 to ms reads as a 250 ms press.
    QDateTime now() const override { return m_start.addMSecs(ms); }
    quint32 tickCount() const override { return quint32(ms); }
    qint64 performanceCounter() const override { return ms; }
    qint64 performanceFrequency() const override { return 1000; }
    // Starts at zero for each fixture and only grows: tests add to it between a press and its
    // release.
    qint64 ms = 0;

private:
    // A fixed start, so now() depends on ms alone.
    QDateTime m_start = QDateTime(QDate(2024, 1, 1), QTime(12, 0));
};

// Shared by SetUp and the ring-border test, so the borders that ringBorders reports are the ones
// makeCore draws, at the resolution SetUp sets from its dpi.
const samples::CoreRecipe coreSpec{1500, 600, 2400, 150, 1, 6};

// The sample core as the window's only image, read into FD at 24 bits.
TStitchObject* addCore(TF_SMDI& w)
{
    // The image sits at the canvas origin, so canvas pixels of the core equal its own pixels in
    // every test that clicks on it.
    TStitchObject* so = addImage(w, 0, 0, coreSpec.width, coreSpec.height);
    BitmapToDIB(samples::makeCore(coreSpec), *so->FD);
    SetPixelDepth(*so->FD, 24);
    // The pixels are already in FD, so the image is marked as loaded.
    so->Loaded = true;
    return so;
}

// Appends a point owned by the line and returns a plain pointer to it, which stays usable while
// the line keeps the point. The back link to the line is set here, because the snapping code walks
// from points to their line.
TAnchorPoint* addAnchor(TAnchorLine& line, QPoint pos, bool active = true)
{
    auto ap = std::make_unique<TAnchorPoint>();
    ap->Pos = pos;
    ap->Active = active;
    ap->AnchorLine = &line;
    TAnchorPoint* raw = ap.get();
    line.AnchorPoints.push_back(std::move(ap));
    return raw;
}

// A shown image window holding the sample core, with the project tool window, scripted dialogs
// and a stopwatch on a hand-set clock.
class Mouse : public testhelpers::ImageWindowTest {
protected:
    Mouse()
        : ImageWindowTest({669, 500}, QPoint(40, 30))
    {
    }

    // The settings are reset before anything reads them. The stopwatch is built on the hand-set
    // clock before the base SetUp creates the window, so press timings read clock.ms.
    void SetUp() override
    {
        InitSettingVariables();
        Stopwatch = std::make_unique<TStopUhr>(clock);
        ImageWindowTest::SetUp();
        // The start resolution is set before the core is added, so measurements convert at the
        // recipe's dpi.
        w->document().setStartResolution(coreSpec.dpi);
        core = addCore(*w);
        // The area is recomputed after the image is added so the scroll bars span the core. Both
        // bars then go to zero, which makes paint-box pixels equal canvas pixels at the starting
        // zoom; tests that click at a point's Pos rely on this.
        w->UpdateArea();
        w->SB_H->setValue(0);
        w->SB_V->setValue(0);
        // Adding the core may mark the project, so it is cleared and each test sees only the marks
        // its own input makes.
        w->Project->Changed = false;
    }

    // Tests can leave either popup open, so both are hidden before the window goes.
    void TearDown() override
    {
        for (QMenu* menu : {w->PAB_MDI, w->PAB_Selected})
            menu->hide();
        // The tool window goes before the window here.
        delete tool.data();
        // The global pointer is cleared so that nothing reaches the deleted tool window through
        // it.
        F_Measurements = nullptr;
        ImageWindowTest::TearDown();
        // Tests change globals such as SettingEnableAutoScroll, so the settings are reset again
        // for the next test.
        InitSettingVariables();
    }

    // Presses go to the paint box PB, where the window's mouse handling lives. The button defaults
    // to left.
    void press(QPoint p, Qt::KeyboardModifiers keys = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(w->PB, button, keys, p);
    }
    void release(QPoint p, Qt::MouseButton button = Qt::LeftButton) { QTest::mouseRelease(w->PB, button, {}, p); }
    void click(QPoint p, Qt::KeyboardModifiers keys = {}) { QTest::mouseClick(w->PB, Qt::LeftButton, keys, p); }
    // A move with the left button held and the given keys.
    void drag(QPoint p, Qt::KeyboardModifiers keys = {}) { w->PBMouseMove(Qt::LeftButton, keys, p.x(), p.y()); }
    // Panel 3 shows the mouse's canvas position. Panel 4 shows the region being spanned, or the
    // displacement of dragged images.
    QString panel(int i) const { return w->SB_MDIPanels[i]->text(); }

    // Lives as long as the fixture; SetUp builds the global Stopwatch on it for each test.
    ManualClock clock;
    TStitchObject* core = nullptr;
};

// ---- snapping -----------------------------------------------------------------------------------

TEST(AnchorSnap, StepWalkAlongTheLine)
{
    // One anchor point of a row: its canvas position, and whether it is active.
    struct Anchor {
        QPoint pos;
        bool active;
    };
    struct Row {
        const char* what;
        std::vector<Anchor> line;
        QPoint mouse;
        // steps is what GetAnchorPos returns: the distance walked along the line's leading axis up
        // to the snapped point.
        int steps; // -1: no segment holds the point
        QPoint snapped;
    };
    // Worked rows. On the flat line from (0, 100) to (200, 110), x = 50 gives y = 100 + 10 * 50 /
    // 200 = 102.5, rounded to 103, with 50 steps. Walked leftward, x = 160 is 40 steps from 200,
    // and y = 110 - 10 * 40 / 200 = 108. On the steep line, y = 20 gives x = 10 + 4 * 20 / 40 =
    // 12. In "steps run on", the first segment adds its 100 steps and the steep one 50 more, with
    // x = 100 + 10 * 50 / 100 = 105. A segment whose start is inactive adds no steps, so 150
    // counts 50.
    const Row rows[] = {
        {"no line", {}, {50, 400}, -1, {50, 400}},
        {"one point", {{{0, 100}, true}}, {50, 400}, -1, {50, 400}},
        {"flat: straight above the mouse", {{{0, 100}, true}, {{200, 110}, true}}, {50, 400}, 50, {50, 103}},
        {"flat: beyond its end", {{{0, 100}, true}, {{200, 110}, true}}, {300, 400}, -1, {300, 400}},
        {"flat: at its start", {{{0, 100}, true}, {{200, 110}, true}}, {0, 7}, 0, {0, 100}},
        {"flat: at its end", {{{0, 100}, true}, {{200, 110}, true}}, {200, 7}, 200, {200, 110}},
        {"flat, walked leftward", {{{200, 110}, true}, {{0, 100}, true}}, {160, 0}, 40, {160, 108}},
        {"steep: straight beside the mouse", {{{10, 0}, true}, {{14, 40}, true}}, {99, 20}, 20, {12, 20}},
        {"steep, walked upward", {{{14, 40}, true}, {{10, 0}, true}}, {-5, 30}, 10, {13, 30}},
        {"inactive start skips its segment", {{{0, 0}, false}, {{100, 0}, true}, {{200, 0}, true}}, {50, 9}, -1, {50, 9}},
        {"inactive start: next segment answers", {{{0, 0}, false}, {{100, 0}, true}, {{200, 0}, true}}, {150, 9}, 50, {150, 0}},
        {"steps run on over walked segments",
         {{{0, 0}, true}, {{100, 0}, true}, {{110, 100}, true}},
         {500, 50},
         150,
         {105, 50}},
        {"first suitable segment wins", {{{0, 0}, true}, {{100, 0}, true}, {{0, 50}, true}}, {40, 30}, 40, {40, 0}},
        {"equal points hold nothing", {{{5, 5}, true}, {{5, 5}, true}}, {9, 9}, -1, {9, 9}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh window for each row, so no anchor points carry over from the row before.
        TF_SMDI w;
        for (const Anchor& a : r.line)
            addAnchor(*w.AnchorLine, a.pos, a.active);
        // GetAnchorPos takes x and y by reference. It rewrites them with the snapped point, and
        // leaves them as they are when it returns -1.
        int x = r.mouse.x(), y = r.mouse.y();
        EXPECT_EQ(w.GetAnchorPos(x, y), r.steps);
        EXPECT_EQ(QPoint(x, y), r.snapped);
    }
}

// Every snapped point lies on the ideal line within half a pixel, whatever the slope.
TEST(AnchorSnap, SnappedPointsFollowTheLine)
{
    TF_SMDI w;
    // A falling slope of 323 over 1000 pixels, flat enough that the steps follow x.
    const QPoint a(30, 700), b(1030, 377);
    addAnchor(*w.AnchorLine, a);
    addAnchor(*w.AnchorLine, b);
    // Steps of 7 from 30 reach x = 1024, short of the end at 1030. Both ends are checked in the
    // table test.
    for (int x = a.x(); x <= b.x(); x += 7) {
        // cy starts at 0 because on a flat segment only x picks the place. The snap replaces y
        // completely.
        int cx = x, cy = 0;
        ASSERT_EQ(w.GetAnchorPos(cx, cy), x - a.x());
        // For example, x = 530 gives 700 - 323 * 500 / 1000 = 538.5, so the snapped y must be 538
        // or 539.
        const double ideal = a.y() + double(b.y() - a.y()) * (x - a.x()) / (b.x() - a.x());
        EXPECT_LE(std::abs(cy - ideal), 0.5) << "x " << x;
    }
}

// ---- modes ------------------------------------------------------------------------------------

TEST_F(Mouse, PressesMoveTheModes)
{
    // From a mode, one press and release with the given button and keys should lead to the mode in
    // to.
    struct Row {
        int from;
        Qt::MouseButton button;
        Qt::KeyboardModifiers keys;
        int to;
    };
    // Shift keeps region selection waiting for its first corner, and Ctrl keeps the arrow waiting
    // for its start, since a Ctrl press pans. The second calibration point ends in mmDPIDone,
    // which then stays put. A right press opens the popup and leaves the mode alone.
    const Row rows[] = {
        {mmSelectRegion, Qt::LeftButton, {}, mmRegionDrag},
        {mmSelectRegion, Qt::LeftButton, Qt::ShiftModifier, mmSelectRegion},
        {mmRegionDrag, Qt::LeftButton, {}, mmSelect},
        {mmDPIPoint1, Qt::LeftButton, {}, mmDPIPoint2},
        {mmDPIPoint2, Qt::LeftButton, {}, mmDPIDone},
        {mmDPIDone, Qt::LeftButton, {}, mmDPIDone},
        {mmArrowStart, Qt::LeftButton, {}, mmArrowEnd},
        {mmArrowStart, Qt::LeftButton, Qt::ControlModifier, mmArrowStart},
        {mmArrowEnd, Qt::LeftButton, {}, mmSelect},
        {mmRectangleStart, Qt::LeftButton, {}, mmRectangleEnd},
        {mmRectangleEnd, Qt::LeftButton, {}, mmSelect},
        {mmAlignImages, Qt::LeftButton, {}, mmAlignImages},
        {mmAnchorLine, Qt::MiddleButton, {}, mmAnchorLine},
        {mmSelect, Qt::LeftButton, {}, mmSelect},
        {mmSelectRegion, Qt::RightButton, {}, mmSelectRegion},
        {mmArrowStart, Qt::RightButton, {}, mmArrowStart},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "from " << r.from << " button " << r.button << " keys " << r.keys);
        // Arrow and rectangle modes need an object being placed. Without one a press falls back to
        // mmSelect, as DeletedDrawObjectIsNotTouched shows, so A_ArrowExecute creates one first.
        if (r.from >= mmArrowStart && r.from <= mmRectangleEnd)
            w->A_ArrowExecute();
        w->ApplyScreenMode(r.from);
        press({120, 90}, r.keys, r.button);
        release({120, 90}, r.button);
        EXPECT_EQ(w->ScreenMode(), r.to);
        // A right press opens the main popup, which is hidden so the next row starts with no menu
        // shown.
        w->PAB_MDI->hide();
        // Back to mmSelect, so each row starts from its own mode only.
        w->ApplyScreenMode(mmSelect);
    }
}

TEST_F(Mouse, PressWithoutImagesDoesNothing)
{
    while (!w->StitchList.empty()) w->document().takeBackImage(w->StitchList.back().get());
    w->UpdateArea();
    w->ApplyScreenMode(mmSelectRegion);
    click({50, 60});
    EXPECT_EQ(w->ScreenMode(), mmSelectRegion);
    // With no images, a press in region mode starts no region.
    EXPECT_FALSE(w->CopyRect);
    EXPECT_FALSE(w->Project->Changed);
}

// A press marks nothing by itself, in a mode above 1 too: only what it changes marks.
TEST_F(Mouse, PressesThatChangeNothingMarkNothingInAnyMode)
{
    // A middle press in each of these modes changes nothing, and so must not mark the project.
    for (int mode : {mmSelect, mmDPIPoint1, mmDPIDone, mmNewIndex, mmAlignImages, mmAnchorLine}) {
        SCOPED_TRACE(mode);
        w->ApplyScreenMode(mode);
        // Cleared after the mode is applied, so only the press and release are judged.
        w->Project->Changed = false;
        press({50, 60}, {}, Qt::MiddleButton);
        release({50, 60}, Qt::MiddleButton);
        EXPECT_FALSE(w->Project->Changed);
    }
}

// Measuring clicks mark the project through its document, announced once however many points
// follow; the image tree's project row shows the changed icon, and the saved one again when the
// document is marked saved, told by the document alone.
TEST_F(Mouse, MeasuringMarksTheProjectThroughItsDocument)
{
    // The tool window's image tree. Its row 0 belongs to this window's project.
    ImageTreeModel* images = tool->imageModel();
    ASSERT_GE(images->rowCount(), 1);
    // Asked afresh each time: a click refills the tree, and an older index would point at a freed node.
    auto projectRow = [images] { return images->index(0, 0); };
    // Checks that row 0 really stands for this window before its icon is read.
    ASSERT_EQ(images->GetNodeWindow(images->nodeFromIndex(projectRow())), w.data());
    auto rowIcon = [&] { return images->IconSlot(images->nodeFromIndex(projectRow())); };
    EXPECT_EQ(rowIcon(), 9);

    // Counts every change of the document's modified flag.
    QSignalSpy flips(&w->document(), &ProjectDocument::modificationChanged);
    // In index mode the first click places the index point and the second a measurement. Both
    // change the project, but the flag turns only once.
    w->A_NewIndexExecute();
    click({50, 60});
    click({90, 60});
    ASSERT_NE(w->CurrentPath.get(), nullptr);
    ASSERT_EQ(w->CurrentPath->ObjectList.size(), 1u);
    EXPECT_EQ(w->CurrentPath->ObjectList[0]->ObjectList.size(), 1u);
    EXPECT_TRUE(w->Project->Changed);
    ASSERT_EQ(flips.count(), 1);
    EXPECT_TRUE(flips[0][0].toBool());
    EXPECT_EQ(rowIcon(), 8);

    // Made after the measuring, so it counts only the row updates caused by marking the document
    // saved.
    QSignalSpy rows(images, &QAbstractItemModel::dataChanged);
    w->document().setChanged(false);
    ASSERT_EQ(flips.count(), 2);
    // Marking it saved updates exactly one row, the project's, and its icon goes back.
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows[0][0].value<QModelIndex>(), projectRow());
    EXPECT_EQ(rowIcon(), 9);
}

// ---- measuring clicks ---------------------------------------------------------------------------

// Clicks at the ring borders of the sample core at 3:1, scrolled to each border in turn, make an
// index point and one measurement point per ring with the ring's width.
TEST_F(Mouse, MeasuringClicksAtRingBorders)
{
    // Canvas x positions of the ring borders. Five are needed: one for the index point and four
    // for the measurements.
    const QVector<int> borders = samples::ringBorders(coreSpec);
    ASSERT_GE(borders.size(), 5);
    w->ApplyZoom(8); // 3:1: every screen pixel of a canvas pixel maps to it
    TPath* path = w->CurrentPath;
    ASSERT_NE(path, nullptr);
    w->A_NewIndexExecute();
    ASSERT_EQ(w->ScreenMode(), mmNewIndex);

    const int y = 100;
    for (int i = 0; i < 5; ++i) {
        // Scrolls so the border lies 50 canvas pixels from the left edge. At 3:1 that is paint-box
        // x 150 to 152, so the click at 151 maps to the border. Paint-box y 302 maps to 302 / 3 =
        // 100, since the vertical bar is at zero.
        w->SB_H->setValue(borders[i] - 50);
        // Checks that the bar was not clamped at its maximum, which would move the border away
        // from the click.
        ASSERT_EQ(w->SB_H->value(), borders[i] - 50);
        click({50 * 3 + 1, y * 3 + 2}); // inside the magnified pixel of canvas (border, y)
        // Only the first click makes the index point. From then on the mode is measuring, so each
        // later click adds a measurement.
        if (i == 0) {
            EXPECT_EQ(w->ScreenMode(), mmNewMeasurement) << "one index point, no measurement, then measuring";
        }
    }

    ASSERT_EQ(path->ObjectList.size(), 1u);
    TIndex* index = path->ObjectList[0].get();
    EXPECT_EQ(index->Pos, QPoint(borders[0], y));
    EXPECT_EQ(static_cast<TIndex*>(w->CurrentIndex), index);
    ASSERT_EQ(index->ObjectList.size(), 4u);
    for (int i = 1; i < 5; ++i) {
        SCOPED_TRACE(i);
        const TMeasurement* m = index->ObjectList[size_t(i - 1)].get();
        EXPECT_EQ(m->Pos, QPoint(borders[i], y));
        // Every point lies on y = 100, so a ring's width is the gap to the previous border.
        EXPECT_DOUBLE_EQ(m->distance, borders[i] - borders[i - 1]);
        EXPECT_EQ(m->Name, QStringLiteral("M %1").arg(i));
        // 2400 dpi in 1/100 mm.
        EXPECT_NEAR(TF_Measurements::GetDistance(m->distance, w), (borders[i] - borders[i - 1]) / 2400.0 * 2540.0, 1e-9);
    }
    // Only the point placed last stays selected.
    EXPECT_TRUE(index->ObjectList.back()->selected);
    EXPECT_FALSE(index->ObjectList.front()->selected);
    EXPECT_TRUE(w->Project->Changed);
    // The project window shows the last point as the only one selected and counts the rings.
    const QModelIndexList selected = tool->VST->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    const MeasurementTreeModel* rows = tool->measurementModel();
    EXPECT_EQ(rows->GetNodeObject(rows->nodeFromIndex(selected.front())), index->ObjectList.back().get());
    EXPECT_EQ(tool->windowTitle(), QStringLiteral("Project [%1 - 4 Rings]").arg(path->Name));
}

TEST_F(Mouse, MeasuringWithoutIndexAsksForOne)
{
    // Measuring mode with no current index.
    w->ApplyScreenMode(mmNewMeasurement);
    ASSERT_EQ(static_cast<TIndex*>(w->CurrentIndex), nullptr);
    click({100, 100});
    EXPECT_EQ(dialogs->shownTexts(), QStringList{QStringLiteral("You must create an Index first!")});
    EXPECT_EQ(w->ScreenMode(), mmNewIndex);
    // The click only asks for an index and switches to index mode. It does not place a point in
    // the same press.
    EXPECT_TRUE(w->CurrentPath->ObjectList.empty()) << "the click must not also place an index point";
}

// One active anchor point at (0, 100) and one at (200, 110): with strict alignment a click with the
// mouse over x = 50 lands on the line, one beyond its end stays at the mouse.
TEST_F(Mouse, StrictAlignmentPlacesPointsOnTheAnchorLine)
{
    // The same two points as the flat rows of the snapping table.
    addAnchor(*w->AnchorLine, {0, 100});
    addAnchor(*w->AnchorLine, {200, 110});
    TIndex* index = addIndex(*w->CurrentPath, {0, 50});
    // Measurements need a current index, so the test sets one.
    w->document().setCurrentIndex(index);
    w->SB_AnchorStrict->setChecked(true);
    w->ApplyScreenMode(mmNewMeasurement);

    // The move sets Anchor to the snapped point, as in the table: x = 50 gives 102.5, rounded to
    // 103. The click then places the point at Anchor.
    w->PBMouseMove(Qt::NoButton, {}, 50, 400); // Anchor follows the mouse
    EXPECT_EQ(w->Anchor, QPoint(50, 103));
    click({50, 400});
    // x = 300 lies beyond the line's end at 200, so no segment holds it and the point stays at the
    // mouse.
    w->PBMouseMove(Qt::NoButton, {}, 300, 150);
    EXPECT_EQ(w->Anchor, QPoint(300, 150));
    click({300, 150});

    ASSERT_EQ(index->ObjectList.size(), 2u);
    EXPECT_EQ(index->ObjectList[0]->Pos, QPoint(50, 103));
    EXPECT_EQ(index->ObjectList[1]->Pos, QPoint(300, 150));
}

TEST_F(Mouse, AnchorModeAppendsSelectedAnchorPoints)
{
    // Each click in anchor mode appends a new active point. The newest is the only one selected,
    // and the mode stays.
    w->ApplyScreenMode(mmAnchorLine);
    click({30, 40});
    click({90, 45});
    ASSERT_EQ(w->AnchorLine->Count(), 2);
    EXPECT_EQ(w->AnchorLine->AnchorPoints[1]->Pos, QPoint(90, 45));
    EXPECT_TRUE(w->AnchorLine->AnchorPoints[1]->Active);
    EXPECT_FALSE(w->AnchorLine->AnchorPoints[0]->selected);
    EXPECT_TRUE(w->AnchorLine->AnchorPoints[1]->selected);
    EXPECT_EQ(w->ScreenMode(), mmAnchorLine);
}

// ---- selecting and dragging points --------------------------------------------------------------

class SelectPoints : public Mouse {
protected:
    void SetUp() override
    {
        // The index point at (100, 100) with measurements at (200, 100) and (300, 100) on the
        // window's current path.
        Mouse::SetUp();
        path = w->CurrentPath;
        index = addIndex(*path, {100, 100});
        m1 = addMeasurement(*index, {200, 100});
        m2 = addMeasurement(*index, {300, 100});
        // Fills the tool window's measurement tree. Selecting by click, and finding the last
        // selected point, both go through that tree.
        tool->FillMeasurements(w, false);
    }
    TPath* path = nullptr;
    TIndex* index = nullptr;
    TMeasurement* m1 = nullptr;
    TMeasurement* m2 = nullptr;
};

TEST_F(SelectPoints, ClicksSelectTheNearestPoint)
{
    // A point 30 pixels from the click is still picked, while the click at 31 pixels below picks
    // nothing, so the reach is 30 pixels.
    click({200, 130}); // 30 pixels away
    EXPECT_TRUE(m1->selected);
    click({300, 100}, Qt::ShiftModifier);
    EXPECT_TRUE(m1->selected) << "Shift keeps the others";
    EXPECT_TRUE(m2->selected);
    // A plain click on a point that is already selected clears the selection instead of keeping
    // that point.
    click({300, 100});
    EXPECT_FALSE(m1->selected);
    EXPECT_FALSE(m2->selected) << "a plain click on a selected point leaves nothing selected";
    click({100, 131}); // 31 pixels away
    EXPECT_FALSE(index->selected);
}

// The two ways to drag a selection: Alt with the left button, and the middle button, which the
// window managers that take Alt with the left button for moving windows leave to the program.
struct DragWay {
    // Used as the name suffix of the parameterised tests.
    const char* name;
    Qt::MouseButton button;
    Qt::KeyboardModifiers keys;
};
// Index 0 is Alt with the left button, index 1 the middle button; altLeft and middle below rely on
// this order.
const DragWay dragWays[] = {{"Alt", Qt::LeftButton, Qt::AltModifier}, {"MiddleButton", Qt::MiddleButton, Qt::NoModifier}};

// Gives each instance the way's name, for example DragPoints.MovesTheSelectedPointAndItsWidth/Alt.
std::string dragWayName(const testing::TestParamInfo<DragWay>& info)
{
    return info.param.name;
}

// Lets gtest print a failing parameter by its name instead of its raw bytes.
void PrintTo(const DragWay& way, std::ostream* os)
{
    *os << way.name;
}

class DragPoints : public SelectPoints, public testing::WithParamInterface<DragWay> {
protected:
    // The way's keys are combined with extra ones, so Shift can be added to either way.
    void pressWith(QPoint p, Qt::KeyboardModifiers extra = {}) { press(p, GetParam().keys | extra, GetParam().button); }
    void dragWith(QPoint p, Qt::KeyboardModifiers extra = {})
    {
        // Calls the move handler directly with the way's button held, so the middle-button way is
        // seen as a drag too.
        w->PBMouseMove(GetParam().button, GetParam().keys | extra, p.x(), p.y());
    }
    void releaseWith(QPoint p) { release(p, GetParam().button); }
};

// The press on m1 sits exactly on it, so both ways end with m1 under the cursor.
TEST_P(DragPoints, MovesTheSelectedPointAndItsWidth)
{
    click({200, 100});
    ASSERT_TRUE(m1->selected);
    pressWith({200, 100});
    EXPECT_TRUE(m1->selected) << "the press selects nothing: it grabs what is selected";
    dragWith({230, 140});
    EXPECT_EQ(m1->Pos, QPoint(230, 140));
    // Each width is the distance to the point before. m1 at (230, 140) is (130, 40) from the index
    // point at (100, 100), and m2 at (300, 100) is (70, 40) from m1.
    EXPECT_DOUBLE_EQ(m1->distance, std::hypot(130.0, 40.0));
    EXPECT_DOUBLE_EQ(m2->distance, std::hypot(70.0, 40.0));
    EXPECT_TRUE(w->Project->Changed);
    releaseWith({230, 140});
    EXPECT_EQ(w->ScreenMode(), mmSelect);
    EXPECT_EQ(w->SB_H->value(), 0) << "a drag of the selection is no panning";
}

// With Shift the index point's measurements move by the same offset as the index point, here (10,
// -5).
TEST_P(DragPoints, WithShiftCarriesTheIndexPointsMeasurements)
{
    click({100, 100});
    ASSERT_TRUE(index->selected);
    pressWith({100, 100}, Qt::ShiftModifier);
    dragWith({110, 95}, Qt::ShiftModifier);
    EXPECT_EQ(index->Pos, QPoint(110, 95));
    EXPECT_EQ(m1->Pos, QPoint(210, 95));
    EXPECT_EQ(m2->Pos, QPoint(310, 95));
    releaseWith({110, 95});
}

// Of several selected points, the drag moves the one selected last, as the tree reports it.
TEST_P(DragPoints, WithSeveralSelectedMovesTheLastSelected)
{
    click({200, 100});
    click({300, 100}, Qt::ShiftModifier);
    ASSERT_TRUE(m1->selected && m2->selected);
    // The tree reports m2 as the selected measurement because it was selected last, and that is
    // the point the drag moves.
    ASSERT_EQ(tool->GetSelectedMeasurement(), m2);
    pressWith({300, 100});
    dragWith({320, 130});
    EXPECT_EQ(m2->Pos, QPoint(320, 130));
    EXPECT_EQ(m1->Pos, QPoint(200, 100));
    releaseWith({320, 130});
}

INSTANTIATE_TEST_SUITE_P(BothWays, DragPoints, testing::ValuesIn(dragWays), dragWayName);

// Where the press of a drag lands. Alt with the left button drags the selection from anywhere: the
// point to the cursor, images by the displacement. The middle button drags only from the selected
// point (where a click would pick it) or from a selected image, by the displacement since the
// press, so a wheel pressed by mistake elsewhere moves, selects and marks nothing.
enum class Dragged { Point, IndexWithShift, Image };

// One press of a drag. The rows are read as listed in the comment above this table.
struct PressRow {
    const char* name;
    DragWay way;
    Dragged what;
    // Paint-box and canvas pixels are equal here, because the fixture keeps the bars at zero and
    // the zoom at its start.
    QPoint press, to; // paint-box pixels, canvas pixels at this zoom
    // After the drag; before it the index point is at (100, 100), its measurements at (200, 100)
    // and (300, 100), each 100 px wide, and the small picture at (100, 200).
    QPoint index, m1, m2, picture;
    double width1, width2;
    bool marks;
};

const DragWay altLeft = dragWays[0];
const DragWay middle = dragWays[1];
const QPoint at100(100, 100), at200(200, 100), at300(300, 100), pictureAt(100, 200);

// Alt puts the grabbed point at the cursor. From press (205, 103) to (235, 143), m1 ends at (235,
// 143), 135 by 43 from the index point. The middle button adds the displacement (30, 40) to m1's
// (200, 100), giving (230, 140). With Shift the index point's measurements keep their offsets, so
// their widths stay 100. Images move by the displacement, here (10, 5). The middle rows that start
// away from the selection move and mark nothing.
const PressRow pressRows[] = {
    {"AltOnThePoint", altLeft, Dragged::Point, {205, 103}, {235, 143},
     at100, {235, 143}, at300, pictureAt, std::hypot(135.0, 43.0), std::hypot(65.0, 43.0), true},
    {"MiddleOnThePoint", middle, Dragged::Point, {205, 103}, {235, 143},
     at100, {230, 140}, at300, pictureAt, std::hypot(130.0, 40.0), std::hypot(70.0, 40.0), true},
    {"AltElsewhereThanThePoint", altLeft, Dragged::Point, {500, 400}, {502, 402},
     at100, {502, 402}, at300, pictureAt, std::hypot(402.0, 302.0), std::hypot(202.0, 302.0), true},
    {"MiddleElsewhereThanThePoint", middle, Dragged::Point, {500, 400}, {502, 402},
     at100, at200, at300, pictureAt, 100, 100, false},
    {"AltOnAnotherPoint", altLeft, Dragged::Point, {300, 100}, {302, 102},
     at100, {302, 102}, at300, pictureAt, std::hypot(202.0, 2.0), std::hypot(2.0, 2.0), true},
    {"MiddleOnAnotherPoint", middle, Dragged::Point, {300, 100}, {302, 102},
     at100, at200, at300, pictureAt, 100, 100, false},
    {"AltShiftOnTheIndexPoint", altLeft, Dragged::IndexWithShift, {103, 98}, {113, 93},
     {113, 93}, {213, 93}, {313, 93}, pictureAt, 100, 100, true},
    {"MiddleShiftOnTheIndexPoint", middle, Dragged::IndexWithShift, {103, 98}, {113, 93},
     {110, 95}, {210, 95}, {310, 95}, pictureAt, 100, 100, true},
    {"AltShiftElsewhereThanTheIndexPoint", altLeft, Dragged::IndexWithShift, {500, 400}, {502, 402},
     {502, 402}, {602, 402}, {702, 402}, pictureAt, 100, 100, true},
    {"MiddleShiftElsewhereThanTheIndexPoint", middle, Dragged::IndexWithShift, {500, 400}, {502, 402},
     at100, at200, at300, pictureAt, 100, 100, false},
    {"AltOnTheSelectedImage", altLeft, Dragged::Image, {150, 250}, {160, 255},
     at100, at200, at300, {110, 205}, 100, 100, true},
    {"MiddleOnTheSelectedImage", middle, Dragged::Image, {150, 250}, {160, 255},
     at100, at200, at300, {110, 205}, 100, 100, true},
    {"AltOnAnUnselectedImage", altLeft, Dragged::Image, {500, 400}, {510, 405},
     at100, at200, at300, {110, 205}, 100, 100, true},
    {"MiddleOnAnUnselectedImage", middle, Dragged::Image, {500, 400}, {510, 405},
     at100, at200, at300, pictureAt, 100, 100, false},
};

void PrintTo(const PressRow& row, std::ostream* os)
{
    *os << row.name;
}

class DragFromThePress : public SelectPoints, public testing::WithParamInterface<PressRow> {};

TEST_P(DragFromThePress, MovesOnlyWhatTheWayMayDrag)
{
    const PressRow& r = GetParam();
    // A small picture on the core, the only one selected when images are dragged.
    TStitchObject* picture = addImage(*w, pictureAt.x(), pictureAt.y(), 200, 150);
    w->UpdateArea();
    // Recomputes the widths so that both start at 100, the value the rows expect when nothing
    // moves.
    RecomputeDistances(path);
    ASSERT_EQ(m1->distance, 100);
    TJEXObject* grabbed = nullptr;
    Qt::KeyboardModifiers keys = r.way.keys;
    if (r.what == Dragged::Image) {
        picture->Selected = true;
        w->ApplyScreenMode(mmAlignImages);
    } else {
        // Clicking at the object's Pos selects it, since paint-box and canvas pixels agree here.
        grabbed = r.what == Dragged::Point ? static_cast<TJEXObject*>(m1) : index;
        click(grabbed->Pos);
        ASSERT_TRUE(grabbed->selected);
        if (r.what == Dragged::IndexWithShift)
            keys |= Qt::ShiftModifier;
    }
    // The selecting click must not mark, so any mark seen afterwards comes from the drag.
    ASSERT_FALSE(w->Project->Changed);
    // The bars are recorded so the rows that move nothing can check that no panning happened
    // instead.
    const int h = w->SB_H->value(), v = w->SB_V->value();

    press(r.press, keys, r.way.button);
    // One move from the press to the target, so the displacement is to minus press.
    w->PBMouseMove(r.way.button, keys, r.to.x(), r.to.y());
    release(r.to, r.way.button);

    EXPECT_EQ(index->Pos, r.index);
    EXPECT_EQ(m1->Pos, r.m1);
    EXPECT_EQ(m2->Pos, r.m2);
    EXPECT_EQ(QPoint(picture->x, picture->y), r.picture);
    // The unselected core never moves, whatever the way.
    EXPECT_EQ(QPoint(core->x, core->y), QPoint(0, 0));
    EXPECT_DOUBLE_EQ(m1->distance, r.width1);
    EXPECT_DOUBLE_EQ(m2->distance, r.width2);
    EXPECT_EQ(w->Project->Changed, r.marks);
    if (grabbed)
        EXPECT_TRUE(grabbed->selected) << "a drag keeps the selection";
    else
        EXPECT_TRUE(picture->Selected && !core->Selected) << "a drag keeps the selection";
    if (!r.marks) {
        EXPECT_EQ(QPoint(w->SB_H->value(), w->SB_V->value()), QPoint(h, v)) << "the view stays";
        // TDelta is the coasting speed left by a drag. It must stay at zero when the press did
        // nothing.
        EXPECT_EQ(QPoint(w->TDelta_X, w->TDelta_Y), QPoint(0, 0)) << "and does not coast";
    }
}

// Names each instance by its row, for example
// PressPlaces/DragFromThePress.MovesOnlyWhatTheWayMayDrag/MiddleOnThePoint.
INSTANTIATE_TEST_SUITE_P(PressPlaces, DragFromThePress, testing::ValuesIn(pressRows),
                         [](const testing::TestParamInfo<PressRow>& info) { return std::string(info.param.name); });

// The project window may still show another window's selection when the middle button is pressed
// here: the press grabs only this window's selected point.
TEST_F(SelectPoints, MiddleButtonGrabsOnlyThisWindowsSelectedPoint)
{
    // m1 is selected in this window first, then the tree is switched to the other window.
    click(m1->Pos);
    ASSERT_TRUE(m1->selected);
    auto other = std::make_unique<TF_SMDI>();
    addImage(*other, 0, 0, 600, 400);
    TIndex* otherIndex = addIndex(*other->CurrentPath, {380, 300});
    TMeasurement* otherPoint = addMeasurement(*otherIndex, {400, 300});
    other->Project->Changed = false;
    // The tree now shows the other window's points, with otherPoint selected at (400, 300).
    tool->FillMeasurements(other.get(), false);
    tool->SelectOnly(otherPoint);
    ASSERT_EQ(tool->GetSelectedMeasurement(), otherPoint);

    // The press lands where the other window's selected point would be, but that point is not in
    // this window. This window's own m1 is away from the press, so nothing moves.
    press({400, 300}, {}, Qt::MiddleButton);
    w->PBMouseMove(Qt::MiddleButton, {}, 420, 330);
    release({420, 330}, Qt::MiddleButton);
    EXPECT_EQ(m1->Pos, QPoint(200, 100));
    EXPECT_EQ(otherPoint->Pos, QPoint(400, 300));
    EXPECT_FALSE(w->Project->Changed);
    EXPECT_FALSE(other->Project->Changed);
    tool->FillMeasurements(w, false); // the tool window lets go of the other window before it goes
}

// Up and Down in the image window walk the measurement tree, as they would in the tree itself.
TEST_F(SelectPoints, UpAndDownKeysWalkTheMeasurementTree)
{
    // m1 is selected by clicking, then Down moves the tree selection to m2. Up twice goes back
    // through m1 to the index point above it.
    click({200, 100});
    ASSERT_EQ(tool->FirstSelectedObject(), m1);
    QTest::keyClick(w, Qt::Key_Down);
    EXPECT_EQ(tool->FirstSelectedObject(), m2);
    QTest::keyClick(w, Qt::Key_Up);
    QTest::keyClick(w, Qt::Key_Up);
    EXPECT_EQ(tool->FirstSelectedObject(), index);
}

// Delete in the image window acts on the tree's selection, as the tree's own key would.
TEST_F(SelectPoints, DeleteKeyReachesTheMeasurementTree)
{
    click({300, 100});
    ASSERT_TRUE(m2->selected);
    // The yes answer is queued before the key, so the confirmation that Delete shows goes ahead.
    dialogs->answerMessage(mrYes);
    QTest::keyClick(w, Qt::Key_Delete);
    EXPECT_EQ(dialogs->shownTexts(), QStringList{QStringLiteral("Delete 1 measurements?")});
    ASSERT_EQ(index->ObjectList.size(), 1u);
    EXPECT_EQ(index->ObjectList[0].get(), m1);
}

// ---- panning, edge scrolling, inertia -----------------------------------------------------------

TEST_F(Mouse, PanningKeepsTheGrabbedPointUnderTheMouse)
{
    // With the bars at (300, 100) and the starting zoom, paint-box (200, 150) is canvas (500,
    // 250). That is the point held under the mouse.
    w->SB_H->setValue(300);
    w->SB_V->setValue(100);
    ASSERT_EQ(w->SB_V->value(), 100);
    press({200, 150});
    EXPECT_TRUE(ImagePanning);
    const QPoint grabbed = w->MouseDown;
    // Moving 50 left and 30 up scrolls the bars 50 right and 30 down, to (350, 130). ToReal(150,
    // 120) is then (500, 250) again.
    QTest::mouseMove(w->PB, {150, 120});
    EXPECT_EQ(w->SB_H->value(), 350);
    EXPECT_EQ(w->SB_V->value(), 130);
    EXPECT_EQ(w->ToReal(150, 120), grabbed);
    release({150, 120});
    EXPECT_FALSE(ImagePanning);

    // Ctrl pans in any mode.
    w->ApplyScreenMode(mmNewIndex);
    press({100, 100}, Qt::ControlModifier);
    drag({90, 100}, Qt::ControlModifier);
    release({90, 100});
    EXPECT_EQ(w->SB_H->value(), 360);
    EXPECT_TRUE(w->CurrentPath->ObjectList.empty()) << "a Ctrl press places no point";
}

TEST_F(Mouse, EdgeScrolling)
{
    // Speed 5 scrolls five screen pixels per move when the mouse is within the edge band.
    SettingEnableAutoScroll = true;
    SettingAutoScrollSpeed = 5;
    // 5 pixels inside the right and bottom edges of the paint box, like x = 5 and y = 5 on the
    // other sides.
    const int right = w->PB->width() - 5;
    const int bottom = w->PB->height() - 5;
    struct Row {
        int zoom;
        int mode;
        Qt::KeyboardModifiers keys;
        QPoint mouse;
        int h, v;       // bar positions before
        int dh, dv;     // and their change
    };
    // A bar at 5 does not move, while one at 6 goes to 1, so a step that would land on the minimum
    // is not taken. At 1:3 each of the 5 steps is 3 canvas pixels, giving -15. In align mode,
    // holding Alt stops the scrolling.
    const Row rows[] = {
        {10, mmSelect, {}, {5, 100}, 100, 20, -5, 0},
        {10, mmSelect, {}, {right, 100}, 100, 20, 5, 0},
        {10, mmSelect, {}, {100, bottom}, 100, 20, 0, 5},
        {10, mmSelect, {}, {100, 5}, 100, 20, 0, -5},
        {10, mmSelect, {}, {5, 5}, 100, 20, -5, -5},
        {10, mmSelect, {}, {5, 100}, 5, 20, 0, 0},      // would reach the minimum
        {10, mmSelect, {}, {5, 100}, 6, 20, -5, 0},
        {10, mmSelect, {}, {100, 100}, 100, 20, 0, 0},  // away from the edges
        {12, mmSelect, {}, {5, 100}, 100, 20, -15, 0},  // 1:3 scrolls 3 canvas pixels per step
        {10, mmAlignImages, Qt::AltModifier, {5, 100}, 100, 20, 0, 0},
        {10, mmAlignImages, {}, {5, 100}, 100, 20, -5, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "zoom " << r.zoom << " mouse (" << r.mouse.x() << ", " << r.mouse.y() << ")");
        w->ApplyZoom(r.zoom);
        w->ApplyScreenMode(r.mode);
        // A wide range, and enabled bars, so each row has room to scroll both ways at any zoom.
        for (QScrollBar* bar : {w->SB_H, w->SB_V}) {
            bar->setRange(0, 5000);
            bar->setEnabled(true);
        }
        w->SB_H->setValue(r.h);
        w->SB_V->setValue(r.v);
        w->PBMouseMove(Qt::NoButton, r.keys, r.mouse.x(), r.mouse.y());
        EXPECT_EQ(w->SB_H->value() - r.h, r.dh);
        EXPECT_EQ(w->SB_V->value() - r.v, r.dv);
    }
    // With the setting off, the same move at the left edge leaves the bar alone.
    SettingEnableAutoScroll = false;
    w->SB_H->setValue(100);
    w->PBMouseMove(Qt::NoButton, {}, 5, 100);
    EXPECT_EQ(w->SB_H->value(), 100);
}

TEST_F(Mouse, QuickDragLeavesInertia)
{
    // A press and release dx pixels apart, ms milliseconds apart, at a zoom. speed is the TDelta_X
    // it leaves, and inertiaTime the measured press length.
    struct Row {
        int dx;
        int ms;
        int zoom;
        int speed;
        qint64 inertiaTime;
        int firstTick; // change of the bar position at the first tick
    };
    // 100 pixels in 250 ms gives 200. A press of 100 ms counts as 200 ms and gives 250, and the
    // opposite direction flips the sign. 999 ms still gives 50, while 1000 ms or longer leaves no
    // speed.
    const Row rows[] = {
        {100, 250, 10, 200, 250, -3},
        {100, 100, 10, 250, 200, -4}, // short presses count as 200 ms
        {-100, 250, 10, -200, 250, 3},
        {100, 999, 10, 50, 999, 0},
        {100, 1000, 10, 0, 1000, 0},
        {100, 5000, 10, 0, 5000, 0},
        {30, 400, 12, 45, 400, 0},
    };
    SettingGestureScrolling = true;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.dx << " px in " << r.ms << " ms at zoom " << r.zoom);
        w->ApplyZoom(r.zoom);
        w->ApplyScreenMode(mmNewIndex); // no panning: only the timing counts
        // Down and up are called directly with no move in between, so the bars stay put. Only the
        // clock advance between the two calls sets the speed.
        w->PBMouseDown(Qt::LeftButton, Qt::ControlModifier, 300, 100);
        clock.ms += r.ms;
        w->PBMouseUp(Qt::LeftButton, {}, 300 + r.dx, 100);
        EXPECT_EQ(w->GestureInertiaTime, r.inertiaTime);
        ASSERT_EQ(w->TDelta_X, r.speed);
        EXPECT_EQ(w->TDelta_Y, 0);

        // The view keeps moving against the speed, slowing by 3 per tick until it rests.
        w->SB_H->setValue(700);
        int speed = r.speed, expected = 700, ticks = 0;
        do {
            w->T_GestureTimer();
            if (speed != 0) {
                // Each tick takes 3 off the speed towards zero, and the bar moves back by speed /
                // 50, truncated. Speed 200 becomes 197, and 197 / 50 = 3, so the first tick gives
                // -3. 247 gives -4, -197 gives +3, and 47 gives 0.
                speed = speed > 0 ? std::max(speed - 3, 0) : std::min(speed + 3, 0);
                expected -= speed / 50;
            }
            ASSERT_EQ(w->TDelta_X, speed);
            ASSERT_EQ(w->SB_H->value(), expected) << "tick " << ticks;
            if (ticks == 0) {
                EXPECT_EQ(w->SB_H->value() - 700, r.firstTick);
            }
        } while (speed != 0 && ++ticks < 1000);
    }
}

// The gesture ticks run while the view coasts, while Alt or Ctrl is held (Alt's release gets a
// second tick to clear the change) and after any input; settled, the window does not wake.
TEST_F(Mouse, GestureTicksRunOnlyWhileSomethingIsUnderWay)
{
    SettingGestureScrolling = true;
    // A tick with nothing held and nothing moving stops the timer.
    w->T_GestureTimer();
    EXPECT_FALSE(w->T_Gesture->isActive()) << "nothing held, nothing moving";

    w->ApplyScreenMode(mmNewIndex);
    w->PBMouseDown(Qt::LeftButton, Qt::ControlModifier, 300, 100);
    clock.ms += 250;
    // 100 pixels in 250 ms, as in the first inertia row, leaves speed 200 and starts the ticks.
    w->PBMouseUp(Qt::LeftButton, {}, 400, 100);
    ASSERT_EQ(w->TDelta_X, 200);
    EXPECT_TRUE(w->T_Gesture->isActive()) << "a quick drag leaves the view coasting";
    int ticks = 0;
    while (w->TDelta_X != 0 && ticks++ < 1000) {
        ASSERT_TRUE(w->T_Gesture->isActive()) << "tick " << ticks;
        w->T_GestureTimer();
    }
    EXPECT_EQ(w->TDelta_X, 0);
    EXPECT_FALSE(w->T_Gesture->isActive()) << "the view came to rest";

    // Any mouse input restarts the timer, and a tick with nothing under way stops it again.
    QTest::mouseMove(w->PB, {120, 80});
    EXPECT_TRUE(w->T_Gesture->isActive()) << "input wakes the ticks";
    w->T_GestureTimer();
    EXPECT_FALSE(w->T_Gesture->isActive());

    struct Row {
        Qt::Key key;
        Qt::KeyboardModifier modifier;
        int ticksAfterRelease;
    };
    // After the release, Alt needs two ticks before the timer stops, while Ctrl needs one.
    for (const Row& r : {Row{Qt::Key_Alt, Qt::AltModifier, 2}, Row{Qt::Key_Control, Qt::ControlModifier, 1}}) {
        SCOPED_TRACE(r.key);
        QTest::keyPress(w, r.key, r.modifier);
        EXPECT_TRUE(w->T_Gesture->isActive());
        for (int i = 0; i < 3; ++i) {
            w->T_GestureTimer();
            EXPECT_TRUE(w->T_Gesture->isActive()) << "held through tick " << i;
        }
        QTest::keyRelease(w, r.key, Qt::NoModifier);
        for (int i = 1; i < r.ticksAfterRelease; ++i) {
            w->T_GestureTimer();
            EXPECT_TRUE(w->T_Gesture->isActive()) << "tick " << i << " after the release";
        }
        w->T_GestureTimer();
        EXPECT_FALSE(w->T_Gesture->isActive());
        // The flag that Alt's release sets is cleared by the time the timer stops.
        EXPECT_FALSE(w->ALTChanged);
    }

    // Without gesture scrolling a drag's speed is kept, but does not keep the ticks going.
    SettingGestureScrolling = false;
    w->PBMouseDown(Qt::LeftButton, Qt::ControlModifier, 300, 100);
    clock.ms += 250;
    w->PBMouseUp(Qt::LeftButton, {}, 400, 100);
    w->T_GestureTimer();
    EXPECT_EQ(w->TDelta_X, 200);
    EXPECT_FALSE(w->T_Gesture->isActive());
}

TEST_F(Mouse, InertiaNeedsGestureScrolling)
{
    // Gesture scrolling is left as InitSettingVariables set it, so the tick below must neither
    // scroll nor slow the view.
    w->PBMouseDown(Qt::LeftButton, Qt::ControlModifier, 300, 100);
    clock.ms += 250;
    w->PBMouseUp(Qt::LeftButton, {}, 400, 100);
    ASSERT_EQ(w->TDelta_X, 200);
    w->SB_H->setValue(700);
    w->T_GestureTimer();
    EXPECT_EQ(w->SB_H->value(), 700);
    EXPECT_EQ(w->TDelta_X, 200);
    // A new press stops the view.
    w->PBMouseDown(Qt::LeftButton, Qt::ControlModifier, 300, 100);
    EXPECT_EQ(w->TDelta_X, 0);
}

// ---- regions, arrows, rectangles ----------------------------------------------------------------

TEST_F(Mouse, RegionSelection)
{
    w->SB_H->setValue(0);
    w->SB_V->setValue(0);
    // Entering region mode puts the first corner at the bars' position, here (0, 0).
    w->A_SelectRegion->trigger();
    EXPECT_EQ(w->ScreenMode(), mmSelectRegion);
    EXPECT_EQ(w->ClipbrdPT1, QPoint(0, 0));
    // The first click fixes the first corner at the click and switches to spanning the region.
    click({100, 100});
    EXPECT_EQ(w->ScreenMode(), mmRegionDrag);
    EXPECT_TRUE(w->CopyRect);
    EXPECT_EQ(w->ClipbrdPT1, QPoint(100, 100));
    w->PBMouseMove(Qt::NoButton, {}, 40, 60);
    EXPECT_EQ(w->ClipbrdPT2, QPoint(40, 60));
    // Panel 4 shows first corner -> second corner = width/height: 100 - 40 = 60 and 100 - 60 = 40.
    EXPECT_EQ(panel(4), QStringLiteral("100/100 -> 40/60 = 60/40"));
    EXPECT_EQ(panel(3), QStringLiteral("40/60"));
    // The second click ends the spanning, but the region stays shown.
    click({40, 60});
    EXPECT_EQ(w->ScreenMode(), mmSelect);
    EXPECT_TRUE(w->CopyRect) << "the region stays shown until Esc";

    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_FALSE(w->CopyRect);
    EXPECT_EQ(panel(4), QString());
}

// The ants' timer runs exactly while a region's outline is shown, and each tick moves the dashes.
TEST_F(Mouse, AntsMarchOnlyWhileARegionIsShown)
{
    // Turns on drawing into the buffers, so B_Foreground can be compared between ticks.
    w->SmoothDraw(true);
    EXPECT_FALSE(w->T_AntRect->isActive());

    w->A_SelectRegion->trigger();
    click({100, 100});
    // The outline runs from (41, 60) to (100, 100), that is 59 by 40, so its length is 2 * (59 +
    // 40) = 198.
    w->PBMouseMove(Qt::NoButton, {}, 41, 60); // an outline of 198 pixels: not a whole number of dashes
    ASSERT_TRUE(w->CopyRect);
    EXPECT_TRUE(w->T_AntRect->isActive());
    const QImage before = w->B_Foreground.copy();
    w->T_AntRectTimer();
    EXPECT_NE(w->B_Foreground, before) << "a tick moves the dashes on";
    EXPECT_TRUE(w->T_AntRect->isActive());

    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_FALSE(w->CopyRect);
    EXPECT_FALSE(w->T_AntRect->isActive());

    // A region dropped without a repaint stops the timer at its next tick, which draws nothing.
    w->A_SelectRegion->trigger();
    click({100, 100});
    w->PBMouseMove(Qt::NoButton, {}, 41, 60);
    ASSERT_TRUE(w->T_AntRect->isActive());
    // CopyRect is dropped directly, with no Esc and no repaint, so only the next tick can notice.
    w->CopyRect = false;
    const QImage shown = w->B_Foreground.copy();
    w->T_AntRectTimer();
    EXPECT_FALSE(w->T_AntRect->isActive());
    EXPECT_EQ(w->B_Foreground, shown);
}

TEST_F(Mouse, RegionCornersFollowScrollAndZoom)
{
    // At 1:3 each screen pixel is three canvas pixels, and the bars count canvas pixels.
    w->ApplyZoom(12); // 1:3
    w->SB_H->setValue(90);
    w->SB_V->setValue(30);
    w->A_SelectRegionExecute();
    EXPECT_EQ(w->ClipbrdPT1, QPoint(90, 30));
    // (10, 20) maps to (90 + 10 * 3, 30 + 20 * 3) = (120, 90). The move to (50, 40) maps to (240,
    // 150), so the region is 120 by 60.
    click({10, 20});
    w->PBMouseMove(Qt::NoButton, {}, 50, 40);
    EXPECT_EQ(w->ClipbrdPT1, QPoint(120, 90));
    EXPECT_EQ(w->ClipbrdPT2, QPoint(240, 150));
    EXPECT_EQ(panel(4), QStringLiteral("120/90 -> 240/150 = 120/60"));
}

TEST_F(Mouse, EscLeavesRegionModesAndUnselects)
{
    // A selected index point and a selected path, which every Esc below must unselect.
    TIndex* index = addIndex(*w->CurrentPath, {10, 10});
    index->selected = true;
    w->CurrentPath->selected = true;
    for (int mode : {mmSelectRegion, mmRegionDrag, mmNewIndex}) {
        SCOPED_TRACE(mode);
        w->ApplyScreenMode(mode);
        w->CopyRect = true;
        int key = Qt::Key_Escape;
        // FormKeyDown is called directly, and takes the key by reference. Esc leaves both region
        // modes for mmSelect but keeps mmNewIndex, and clears the region and the selection in
        // every case.
        w->FormKeyDown(key, {});
        EXPECT_EQ(w->ScreenMode(), mode == mmNewIndex ? mmNewIndex : mmSelect);
        EXPECT_FALSE(w->CopyRect);
        EXPECT_FALSE(index->selected);
        EXPECT_FALSE(w->CurrentPath->selected);
    }
}

TEST_F(Mouse, ArrowIsPlacedByTwoPresses)
{
    // The command makes an arrow in DrawList with the defaults checked below, makes it the object
    // being placed, and opens the current path in the tree.
    w->A_Arrow->trigger();
    ASSERT_EQ(w->DrawList.size(), 1u);
    auto* arrow = dynamic_cast<TArrow*>(w->DrawList[0].get());
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(w->DrawObject, arrow);
    EXPECT_EQ(w->ScreenMode(), mmArrowStart);
    EXPECT_EQ(arrow->Name, QStringLiteral("Arrow"));
    EXPECT_EQ(arrow->Color, 0x00FFFF);
    EXPECT_EQ(arrow->Width, 3);
    EXPECT_EQ(arrow->BaseType, 0);
    EXPECT_EQ(arrow->TipType, 3);
    EXPECT_EQ(arrow->BaseWidth, 10);
    EXPECT_EQ(arrow->TipWidth, 10);
    EXPECT_EQ(arrow->MDIForm.data(), static_cast<QObject*>(w.data()));
    EXPECT_EQ(static_cast<TPath*>(arrow->Path), static_cast<TPath*>(w->CurrentPath));
    EXPECT_TRUE(w->CurrentPath->expanded);

    // With the horizontal bar at 10, the points lie 10 canvas pixels right of the clicks: (20, 30)
    // becomes (30, 30).
    w->SB_H->setValue(10);
    click({20, 30});
    EXPECT_EQ(arrow->x1, QPoint(30, 30));
    EXPECT_EQ(w->ScreenMode(), mmArrowEnd);
    // Between the two presses, the end follows the mouse: (70, 80) gives (80, 80).
    w->PBMouseMove(Qt::NoButton, {}, 70, 80);
    EXPECT_EQ(arrow->x2, QPoint(80, 80));
    click({90, 100});
    EXPECT_EQ(arrow->x2, QPoint(100, 100));
    EXPECT_EQ(w->ScreenMode(), mmSelect);
}

TEST_F(Mouse, RectangleIsPlacedByTwoPresses)
{
    w->A_Rectangle->trigger();
    ASSERT_EQ(w->DrawList.size(), 1u);
    auto* rect = dynamic_cast<TRectangle*>(w->DrawList[0].get());
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(w->ScreenMode(), mmRectangleStart);
    EXPECT_EQ(rect->Name, QStringLiteral("Rectangle"));
    EXPECT_TRUE(rect->Transparent);
    EXPECT_EQ(rect->PColor, 0x00FFFF);
    EXPECT_EQ(rect->PWidth, 3);
    EXPECT_EQ(rect->BColor, 0);
    // The first press fixes x1. The corners are kept as placed, even when x2 ends up above and to
    // the left of x1.
    click({40, 50});
    w->PBMouseMove(Qt::NoButton, {}, 10, 20);
    EXPECT_EQ(rect->x2, QPoint(10, 20));
    click({15, 25});
    EXPECT_EQ(rect->x1, QPoint(40, 50));
    EXPECT_EQ(rect->x2, QPoint(15, 25));
    EXPECT_EQ(w->ScreenMode(), mmSelect);
}

TEST_F(Mouse, DrawCommandsNeedACurrentPath)
{
    // With no current path, neither command creates an object or changes the mode.
    w->document().setCurrentPath(nullptr);
    w->A_ArrowExecute();
    w->A_RectangleExecute();
    EXPECT_TRUE(w->DrawList.empty());
    EXPECT_EQ(w->ScreenMode(), mmSelect);
}

// The tree may delete the object while it is being placed; the presses must not reach it.
TEST_F(Mouse, DeletedDrawObjectIsNotTouched)
{
    w->A_ArrowExecute();
    // The arrow is gone from the list while the window still waits for its start. The move and the
    // click then leave the mode for mmSelect and clear DrawObject.
    w->document().DrawList.clear();
    w->PBMouseMove(Qt::NoButton, {}, 30, 30);
    click({30, 30});
    EXPECT_EQ(w->ScreenMode(), mmSelect);
    EXPECT_EQ(w->DrawObject, nullptr);

    w->A_RectangleExecute();
    click({30, 30});
    // This time the rectangle loses its object after the first press, while it waits for the
    // second.
    ASSERT_EQ(w->ScreenMode(), mmRectangleEnd);
    w->document().DrawList.clear();
    w->PBMouseMove(Qt::NoButton, {}, 50, 50);
    click({50, 50});
    EXPECT_EQ(w->ScreenMode(), mmSelect);
}

// ---- image alignment ----------------------------------------------------------------------------

TEST_F(Mouse, AlignmentPressesSelectImages)
{
    // A second image at canvas x 1600, reached below by scrolling to the bar's maximum.
    TStitchObject* second = addImage(*w, 1600, 0, 300, 200);
    w->UpdateArea();
    w->SB_H->setValue(0);
    w->ApplyScreenMode(mmAlignImages);
    click({100, 100});
    EXPECT_TRUE(core->Selected);
    w->SB_H->setValue(w->SB_H->maximum());
    // The canvas x 1650 is turned into a paint-box x by subtracting the bar. The assertion checks
    // that this lands on the second image.
    const QPoint onSecond(1650 - w->SB_H->value(), 50);
    ASSERT_EQ(w->GetStitchObjectAt(w->ToReal(onSecond.x(), onSecond.y())), second);
    click(onSecond, Qt::ShiftModifier);
    EXPECT_TRUE(core->Selected) << "Shift adds";
    EXPECT_TRUE(second->Selected);
    click(onSecond);
    EXPECT_FALSE(core->Selected) << "a plain press selects only the image under it";
    EXPECT_TRUE(second->Selected);
}

// The alignment popup's image items need an image selected in the image tree, and are never more
// enabled than the image-tree command each passes on to.
TEST_F(Mouse, AlignmentPopupItemsFollowTheImageTreeSelection)
{
    const QList<QAction*> items = {w->M_RemoveImage, w->M_SaveImage, w->M_BringToFront,
                                   w->M_SendToBack, w->M_OneUp, w->M_OneDown};
    QList<QAction*> commands;
    for (QAction* item : items) {
        // ForwardedCommand gives the image-tree command that each popup item passes on to.
        commands << ForwardedCommand(item);
        ASSERT_NE(commands.back(), nullptr) << item->text().toStdString();
    }
    // Fills the image tree, so the core has a row that can be selected.
    tool->FillProject(w);
    const QModelIndex image = tool->imageModel()->indexFromNode(tool->imageModel()->findNode(core));
    ASSERT_TRUE(image.isValid());
    struct Row {
        const char* what;
        bool selected;
        bool commandsEnabled;
    } rows[] = {
        {"nothing selected", false, true},
        {"image selected", true, true},
        {"image selected, commands disabled", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.selected)
            tool->VST_SO->selectionModel()->select(image, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else
            tool->VST_SO->selectionModel()->clearSelection();
        // Sets the commands after the selection, to check that the popup reads their state.
        for (QAction* command : commands)
            command->setEnabled(row.commandsEnabled);
        // Opening the popup recomputes each item's enabled state.
        w->PAB_SelectedPopup();
        for (QAction* item : items)
            EXPECT_EQ(item->isEnabled(), row.selected && row.commandsEnabled) << item->text().toStdString();
    }
}

class DragImages : public Mouse, public testing::WithParamInterface<DragWay> {};

TEST_P(DragImages, MovesTheSelectedImages)
{
    const DragWay& way = GetParam();
    TStitchObject* second = addImage(*w, 1600, 0, 300, 200);
    core->Selected = true;
    second->Selected = true;
    w->UpdateArea();
    w->ApplyScreenMode(mmAlignImages);
    // Both selected images move together by the displacement since the press.
    press({200, 100}, way.keys, way.button);
    w->PBMouseMove(way.button, way.keys, 205, 102);
    w->PBMouseMove(way.button, way.keys, 210, 105);
    // After moves to (205, 102) and then (210, 105), the images are 10 by 5 from where they
    // started. That equals the last position minus the press, not the 15 by 7 that adding both
    // moves would give.
    EXPECT_EQ(QPoint(core->x, core->y), QPoint(10, 5));
    EXPECT_EQ(QPoint(second->x, second->y), QPoint(1610, 5));
    EXPECT_EQ(panel(4), QStringLiteral("10  -5"));
    EXPECT_TRUE(w->Project->Changed);
    EXPECT_TRUE(core->Selected && second->Selected) << "the press keeps the selection";
    release({210, 105}, way.button);

    // A new press starts a new displacement.
    press({200, 100}, way.keys, way.button);
    w->PBMouseMove(way.button, way.keys, 199, 100);
    EXPECT_EQ(panel(4), QStringLiteral("-1  0"));
    release({199, 100}, way.button);

    // No edge scrolling while images are dragged.
    SettingEnableAutoScroll = true;
    for (QScrollBar* bar : {w->SB_H, w->SB_V}) {
        bar->setRange(0, 5000);
        bar->setEnabled(true);
    }
    w->SB_H->setValue(100);
    press({200, 100}, way.keys, way.button);
    // (5, 100) lies in the edge band, where a move with no button would scroll the bar by 5, as
    // EdgeScrolling shows.
    w->PBMouseMove(way.button, way.keys, 5, 100);
    EXPECT_EQ(w->SB_H->value(), 100);
    release({5, 100}, way.button);
    SettingEnableAutoScroll = false;
}

INSTANTIATE_TEST_SUITE_P(BothWays, DragImages, testing::ValuesIn(dragWays), dragWayName);

// While the middle button drags images, they show see-through as they do while Alt is held, so
// the picture below can be matched; let go, they are whole again.
TEST_F(Mouse, ImagesDraggedWithTheMiddleButtonShowSeeThrough)
{
    // The moving-transparency setting is on, at value 0, so see-through pixels differ from whole
    // ones.
    SettingUseMovingTransparency = true;
    SettingMovingTransparency = 0;
    core->Selected = true;
    w->ApplyScreenMode(mmAlignImages);
    w->SmoothDraw(true);
    const QPoint at(100, 100);
    // Checks that the sampled pixel lies inside the core, whose pixel the background shows.
    ASSERT_TRUE(w->ToReal(at.x(), at.y()).x() < core->Width && w->ToReal(at.x(), at.y()).y() < core->Height);
    // The background pixel before any press, with the image drawn whole.
    const QRgb whole = w->B_Background.pixel(at);

    press({200, 100}, {}, Qt::MiddleButton);
    EXPECT_NE(w->B_Background.pixel(at), whole) << "see-through from the press on";
    // A move to the same place keeps the see-through look while the button is held.
    w->PBMouseMove(Qt::MiddleButton, {}, 200, 100);
    EXPECT_NE(w->B_Background.pixel(at), whole);
    release({200, 100}, Qt::MiddleButton);
    EXPECT_EQ(w->B_Background.pixel(at), whole) << "whole again once let go";
}

// ---- buttons, keys, popups ----------------------------------------------------------------------

TEST_F(Mouse, StrictAlignmentNeedsAnAnchorLine)
{
    // With no anchor points the button does not stay checked, and the one dialog shown is an
    // error.
    QTest::mouseClick(w->SB_AnchorStrict, Qt::LeftButton);
    EXPECT_FALSE(w->SB_AnchorStrict->isChecked());
    EXPECT_EQ(dialogs->shownTexts(),
              QStringList{QStringLiteral("You must set an Anchor line before switching to strict point alignment mode!")});
    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->shown()[0].type, mtError);

    // A single anchor point is enough for the button to stay checked, with no further dialog.
    addAnchor(*w->AnchorLine, {10, 10});
    QTest::mouseClick(w->SB_AnchorStrict, Qt::LeftButton);
    EXPECT_TRUE(w->SB_AnchorStrict->isChecked());
    EXPECT_EQ(dialogs->callCount(), 1);
}

TEST_F(Mouse, ResolutionTypedOnTheDPIButton)
{
    struct Row {
        const char* answer; // nullptr: Cancel
        int dpi;
        QStringList messages;
    };
    // A leading space is accepted. Text that is not a number, -1, and Cancel leave the value with
    // no message. 0 and -300 show an error.
    const Row rows[] = {
        {"1800", 1800, {QStringLiteral("The DPI resolution was changed to 1800 dpi.")}},
        {" 600", 600, {QStringLiteral("The DPI resolution was changed to 600 dpi.")}},
        {"abc", 2400, {}},
        {"-1", 2400, {}},
        {nullptr, 2400, {}},
        {"0", 2400, {QStringLiteral("The DPI value must be greater than 0!")}},
        {"-300", 2400, {QStringLiteral("The DPI value must be greater than 0!")}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.answer ? r.answer : "cancel");
        // Each row starts from 2400 with the caption redrawn and the project unmarked.
        w->document().setStartResolution(2400);
        w->SetCaption();
        w->Project->Changed = false;
        // A fresh script for each row, so shown() lists only that row's dialogs.
        auto fake = std::make_unique<FakeDialogs>();
        FakeDialogs* script = fake.get();
        setDialogs(std::move(fake));
        if (r.answer)
            script->answerInput(QString::fromLatin1(r.answer));
        else
            script->cancelInput();
        // A right press and release on the DPI button opens the input dialog. It always comes
        // first, with the current value as its default text.
        QTest::mousePress(w->SB_DPI, Qt::RightButton);
        QTest::mouseRelease(w->SB_DPI, Qt::RightButton);
        ASSERT_GE(script->shown().size(), 1);
        EXPECT_EQ(script->shown()[0].caption, QStringLiteral("JEX"));
        EXPECT_EQ(script->shown()[0].text, QStringLiteral("Enter DPI value:"));
        EXPECT_EQ(script->shown()[0].detail, QStringLiteral("2400"));
        // Any message after the input dialog must match the row.
        EXPECT_EQ(script->shownTexts().mid(1), r.messages);
        EXPECT_EQ(w->DPI, r.dpi);
        EXPECT_EQ(w->SB_DPI->text(), QString::number(r.dpi));
        EXPECT_EQ(w->Project->Changed, r.dpi != 2400) << "only a new resolution is a change";
        // The script reports its own errors, and none may remain.
        EXPECT_TRUE(script->errors().isEmpty()) << script->errors().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(Mouse, CalibrationPointsFollowTheMouse)
{
    // A left click on the DPI button starts calibration, waiting for its first point.
    QTest::mousePress(w->SB_DPI, Qt::LeftButton);
    QTest::mouseRelease(w->SB_DPI, Qt::LeftButton);
    ASSERT_EQ(w->ScreenMode(), mmDPIPoint1);
    w->PBMouseMove(Qt::NoButton, {}, 100, 50);
    // Before the first click, DPI1 follows the mouse. After it, DPI2 follows while DPI1 stays
    // where it was clicked.
    EXPECT_EQ(w->DPI1, QPoint(100, 50));
    click({100, 50});
    ASSERT_EQ(w->ScreenMode(), mmDPIPoint2);
    w->PBMouseMove(Qt::NoButton, {}, 354, 50);
    EXPECT_EQ(w->DPI1, QPoint(100, 50));
    EXPECT_EQ(w->DPI2, QPoint(354, 50));
    click({354, 50});
    EXPECT_EQ(w->ScreenMode(), mmDPIDone);
    w->PBMouseMove(Qt::NoButton, {}, 400, 60);
    EXPECT_EQ(w->DPI2, QPoint(354, 50)) << "both points are fixed";
}

TEST_F(Mouse, RightClickOpensThePopupAtTheComputedPlace)
{
    // The popup depends on the mode: align mode opens PAB_Selected, the others PAB_MDI.
    for (int mode : {mmSelect, mmAlignImages}) {
        SCOPED_TRACE(mode);
        w->ApplyScreenMode(mode);
        press({10, 12}, {}, Qt::RightButton);
        QMenu* open = mode == mmAlignImages ? w->PAB_Selected : w->PAB_MDI;
        QMenu* closed = mode == mmAlignImages ? w->PAB_MDI : w->PAB_Selected;
        ASSERT_TRUE(open->isVisible());
        EXPECT_FALSE(closed->isVisible());
        // The place is the press point plus the window's position plus a fixed 20 and 90. It is
        // not the press point mapped to the screen, as the next check confirms.
        EXPECT_EQ(open->pos(), QPoint(10 + w->x() + 20, 12 + w->y() + 90));
        EXPECT_NE(open->pos(), w->PB->mapToGlobal(QPoint(10, 12)));
        EXPECT_EQ(w->ScreenMode(), mode);
        release({10, 12}, Qt::RightButton);
        open->hide();
    }
}

TEST_F(Mouse, MainPopupFollowsTheWindowState)
{
    w->ApplyScreenMode(mmAlignImages);
    // Opening the main popup checks A_Align in align mode, and enables the Draw menu while there
    // is a current path.
    w->PAB_MDIPopup();
    EXPECT_TRUE(w->A_Align->isChecked());
    EXPECT_TRUE(w->M_Draw->menuAction()->isEnabled());
    w->ApplyScreenMode(mmSelect);
    w->document().setCurrentPath(nullptr);
    w->PAB_MDIPopup();
    EXPECT_FALSE(w->A_Align->isChecked());
    EXPECT_FALSE(w->M_Draw->menuAction()->isEnabled());
}

TEST_F(Mouse, MovesShowTheCanvasPosition)
{
    w->ApplyZoom(8); // 3:1
    w->SB_H->setValue(200);
    w->SB_V->setValue(40);
    // At 3:1 the mouse's canvas position is the bars plus the paint-box pixel divided by 3,
    // truncated: (200 + 31 / 3, 40 + 62 / 3) = (210, 60).
    w->PBMouseMove(Qt::NoButton, {}, 31, 62);
    EXPECT_EQ(w->Mouse, QPoint(31, 62));
    EXPECT_EQ(w->AbsMouse, QPoint(210, 60));
    EXPECT_EQ(panel(3), QStringLiteral("210/60"));
}

} // namespace
