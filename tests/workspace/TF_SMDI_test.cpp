// Image window life cycle and commands: creation defaults, clearing, closing, enabling, the
// measuring commands, dynamic images and the reload request.
#include "workspace/TF_SMDI.h"

#include "image/TFastDIB.h"
#include "platform/FakeDialogs.h"
#include "project/JEX4_Objects.h"
#include "project/Settings.h"
#include "shell/TF_ErrorLog.h"
#include "shell/TF_Main.h"
#include "workspace/TF_Measurements.h"

#include "support/TestHelpers.h"
#include "support/ProjectObjects.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

using testhelpers::addImage;
using testhelpers::addIndex;
using testhelpers::addMeasurement;

// Scripted dialogs for the test's duration; the real ones come back afterwards.
class Window : public ::testing::Test {
protected:
    // Each test starts from a standard resolution of 1200, because window creation both reads and
    // rewrites this global, so a value left by one test would otherwise decide the next one's
    // default DPI.
    void SetUp() override
    {
        SettingStandardDPI = 1200;
        // The raw pointer has to be taken before the move: after std::move the unique_ptr is
        // empty, and setDialogs keeps ownership of the fake.
        auto fake = std::make_unique<FakeDialogs>();
        dialogs = fake.get();
        setDialogs(std::move(fake));
    }
    // Windows are deleted through their QPointers, so a window that already destroyed itself on
    // close shows up as null, and deleting null does nothing. Deferred deletes are flushed while
    // the fake dialogs are still installed, and only then are they removed.
    void TearDown() override
    {
        for (const QPointer<TF_SMDI>& w : windows)
            delete w.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setDialogs(nullptr);
    }
    // Every window is recorded so that TearDown frees it even when the test never closes it.
    // QPointer lets the list outlive windows that delete themselves.
    TF_SMDI* make()
    {
        auto* w = new TF_SMDI;
        windows << w;
        return w;
    }

    // Two new windows shown in `area`, the first one active.
    std::pair<TF_SMDI*, TF_SMDI*> makeTwoIn(QMdiArea& area)
    {
        // The area is sized and shown first, so the sub-windows get real geometry and can become
        // active. w2 is added before w1, and w1 is then activated explicitly. processEvents lets
        // the activation handling run before the caller checks anything.
        area.resize(900, 700);
        area.show();
        TF_SMDI* w1 = make();
        TF_SMDI* w2 = make();
        area.addSubWindow(w2);
        w2->show();
        area.addSubWindow(w1);
        w1->show();
        area.setActiveSubWindow(w1->mdiFrame());
        QCoreApplication::processEvents();
        return {w1, w2};
    }

    // This points into the fake that setDialogs owns. Tests use it to queue answers and to count
    // or read what was shown.
    FakeDialogs* dialogs = nullptr;
    // Filled by make() and emptied in TearDown, or by a test that frees its windows early.
    QList<QPointer<TF_SMDI>> windows;
};

// sendPostedEvents with DeferredDelete runs pending deleteLater calls outside an event loop. The
// processEvents that follows then delivers whatever those deletions posted in turn.
void processDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

// Project numbers count up per new window. The "New Project 2" of the second window comes right
// after the first.
TEST_F(Window, NewWindowsAreNumberedAndStartWithOneEmptyPath)
{
    TF_SMDI* w1 = make();
    EXPECT_EQ(w1->Project->Name, QStringLiteral("New Project 1"));
    EXPECT_TRUE(w1->Project->Filename.isEmpty()) << "not saved: no file, least of all one named like the project";
    EXPECT_FALSE(w1->Project->Changed);
    EXPECT_EQ(testhelpers::captionText(*w1), QStringLiteral("New Project 1"));
    ASSERT_EQ(w1->PathList.size(), 1u);
    EXPECT_EQ(w1->PathList[0]->Name, QStringLiteral("Path 1"));
    EXPECT_TRUE(w1->PathList[0]->ObjectList.empty());
    // 38 characters is the braced form, as in "{0A1B2C3D-0000-1111-2222-333344445555}" at the end
    // of this file: 36 characters plus two braces.
    EXPECT_EQ(w1->PathList[0]->GUID.size(), 38);
    EXPECT_EQ(static_cast<TPath*>(w1->CurrentPath), w1->PathList[0].get());
    EXPECT_EQ(static_cast<TIndex*>(w1->CurrentIndex), nullptr);
    EXPECT_EQ(w1->zoom(), 10);
    EXPECT_EQ(w1->ScreenMode(), mmSelect);
    // Zoom 10 sits at list item 9. CaptionShowsFileResolutionAndZoom shows that item = zoom - 1
    // for zooms 1 to 108.
    EXPECT_EQ(w1->CB_Zoom->currentIndex(), 9);
    EXPECT_EQ(w1->SB_DPI->text(), QStringLiteral("1200"));
    EXPECT_TRUE(w1->StitchList.empty());
    EXPECT_EQ(w1->AnchorLine->Count(), 0);

    TF_SMDI* w2 = make();
    EXPECT_EQ(w2->Project->Name, QStringLiteral("New Project 2"));
    // ImageWindows lists the open image windows in creation order.
    EXPECT_EQ(ImageWindows(), (QList<TF_SMDI*>{w1, w2}));
}

TEST_F(Window, ResolutionOfANewWindow)
{
    struct Row {
        int standard, dpi;
    };
    const Row rows[] = {{1200, 1200}, {300, 300}, {0, 1200}, {-5, 1200}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.standard);
        SettingStandardDPI = r.standard;
        TF_SMDI* w = make();
        EXPECT_EQ(w->DPI, r.dpi);
        EXPECT_EQ(w->SB_DPI->text(), QString::number(r.dpi));
        EXPECT_EQ(SettingStandardDPI, r.dpi);
    }
}

TEST_F(Window, ClosingPassesTheResolutionToTheNextWindow)
{
    struct Row {
        int closedDpi, nextDpi;
    };
    // The rows run in order on the same global state. The 0 row follows the 450 row, so getting
    // 1200 there shows an invalid start resolution does not leave the earlier 450 in place.
    const Row rows[] = {{450, 450}, {0, 1200}, {-1, 1200}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.closedDpi);
        TF_SMDI* w = make();
        w->document().setStartResolution(r.closedDpi);
        // close() must report success here, because no fake answer is queued and the window has no
        // unsaved work.
        ASSERT_TRUE(w->close());
        processDeletes();
        EXPECT_EQ(make()->DPI, r.nextDpi);
    }
}

TEST_F(Window, ClearDataFreesWhatItIsAskedTo)
{
    struct Row {
        bool data, images;
    };
    // All four flag combinations are tried on a window holding one image, one index, one control
    // point, one drawn arrow and one anchor point.
    const Row rows[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "data " << r.data << " images " << r.images);
        TF_SMDI* w = make();
        addImage(*w);
        TIndex* index = addIndex(*w->CurrentPath, {1, 1});
        w->document().setCurrentIndex(index);
        w->document().CPList.push_back(std::make_unique<TControlPoint>());
        w->document().DrawList.push_back(std::make_unique<TArrow>());
        w->DrawObject = w->DrawList.back().get();
        auto anchor = std::make_unique<TAnchorPoint>();
        w->AnchorLine->AnchorPoints.push_back(std::move(anchor));

        w->ClearData(r.data, r.images);

        // Control points and drawings go whatever the flags say. The anchor line keeps its one
        // point in all four rows.
        EXPECT_TRUE(w->CPList.empty());
        EXPECT_TRUE(w->DrawList.empty());
        EXPECT_EQ(w->DrawObject, nullptr);
        EXPECT_EQ(w->AnchorLine->Count(), 1);
        // Images are freed only when the second flag is set, and paths only when the first one is.
        EXPECT_EQ(w->StitchList.empty(), r.images);
        EXPECT_EQ(w->PathList.empty(), r.data);
        // Nothing points at freed paths or points afterwards.
        EXPECT_EQ(w->CurrentPath == nullptr, r.data);
        EXPECT_EQ(w->CurrentIndex == nullptr, r.data);
    }
}

// The project file keeps the zoom and scroll position from the document: they follow the window,
// whether the user scrolls or zooms, or the program does.
TEST_F(Window, TheDocumentKeepsTheWindowsViewState)
{
    TF_SMDI* w = make();
    w->resize(300, 200);
    w->show();
    // A 2000 by 1500 image in a 300 by 200 window gives both bars a range. The ASSERTs make sure
    // 40 and 30 lie inside it, so setValue is not clamped.
    addImage(*w, 0, 0, 2000, 1500);
    w->UpdateArea();
    QCoreApplication::processEvents();
    ASSERT_GT(w->SB_H->maximum(), 40);
    ASSERT_GT(w->SB_V->maximum(), 30);
    const ProjectDocument& doc = w->document();

    w->SB_H->setValue(40);
    w->SB_V->setValue(30);
    EXPECT_EQ(doc.ScrollX, w->SB_H->value());
    EXPECT_EQ(doc.ScrollY, w->SB_V->value());
    w->SB_H->triggerAction(QAbstractSlider::SliderSingleStepAdd); // a user's step
    EXPECT_NE(w->SB_H->value(), 40);
    EXPECT_EQ(doc.ScrollX, w->SB_H->value());

    // Zooming rescales the bar positions. The document must take the new values, not keep 40 and
    // 30.
    w->setZoom(20);
    EXPECT_EQ(doc.Zoom, w->zoom());
    EXPECT_EQ(doc.ScrollX, w->SB_H->value()); // the bars follow a zoom: so does the document
    EXPECT_EQ(doc.ScrollY, w->SB_V->value());

    // What the window frees, its document announces.
    QSignalSpy images(&w->document(), &ProjectDocument::imagesChanged);
    // Only the images are freed here, and imagesChanged is emitted exactly once for it.
    w->ClearData(false, true);
    EXPECT_EQ(images.count(), 1);
}

TEST_F(Window, NewMeasurementsWithoutAnIndexLeadsToNewIndexMode)
{
    TF_SMDI* w = make();
    addImage(*w);
    w->AM_MDIUpdate();
    ASSERT_TRUE(w->A_NewMeasurements->isEnabled());

    // Without a current index, the command shows one message and switches to index creation
    // instead of measuring.
    w->A_NewMeasurements->trigger();
    EXPECT_EQ(dialogs->shownTexts(), QStringList{QStringLiteral("You must create an Index first!")});
    EXPECT_EQ(w->ScreenMode(), mmNewIndex);

    // Once an index exists, the same command enters measurement mode, and callCount stays at 1: no
    // second message.
    w->document().setCurrentIndex(addIndex(*w->CurrentPath, {5, 5}));
    w->A_NewMeasurements->trigger();
    EXPECT_EQ(w->ScreenMode(), mmNewMeasurement);
    EXPECT_EQ(dialogs->callCount(), 1);

    // The index point of a freed path does not count.
    w->document().PathList.clear();
    w->ApplyScreenMode(mmSelect);
    w->A_NewMeasurements->trigger();
    EXPECT_EQ(dialogs->callCount(), 2);
    EXPECT_EQ(w->ScreenMode(), mmNewIndex);
    EXPECT_TRUE(dialogs->errors().isEmpty()) << dialogs->errors().join('\n').toStdString();
}

TEST_F(Window, ModeCommands)
{
    TF_SMDI* w = make();
    addImage(*w);
    w->AM_MDIUpdate();
    struct Row {
        QAction* action;
        int mode;
    };
    // The rows run in this order, so after the loop the last command triggered is Selection Mode.
    // Only that one is checked for emptying the hint panel.
    const Row rows[] = {
        {w->A_NewIndex, mmNewIndex}, {w->A_AnchorPoint, mmAnchorLine}, {w->A_SelectionMode, mmSelect},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.action->text().toStdString());
        // Panel 4 gets a hint before each command, so each trigger starts from a non-empty panel.
        w->SB_MDIPanels[4]->setText(QStringLiteral("hint"));
        r.action->trigger();
        EXPECT_EQ(w->ScreenMode(), r.mode);
    }
    EXPECT_TRUE(w->SB_MDIPanels[4]->text().isEmpty()); // "Selection Mode" empties the hint
}

TEST_F(Window, CommandsAreEnabledByImagesPathAndMode)
{
    struct Row {
        int images;
        bool path;
        int mode;
        bool newIndex, selectRegion, arrow, align, anchor, doZoom;
    };
    // Traced by row. With 0 images everything that needs an image is off. With 1 image everything
    // but Align is on. Without a current path, the point commands are off but drawing, region
    // selection, the anchor line and zoom stay on. With 2 images Align comes on. In mmNewIndex,
    // Select region goes off.
    const Row rows[] = {
        {0, true, mmSelect, false, false, false, false, false, false},
        {1, true, mmSelect, true, true, true, false, true, true},
        {1, false, mmSelect, false, true, true, false, true, true},
        {2, true, mmSelect, true, true, true, true, true, true},
        {2, true, mmNewIndex, true, false, true, true, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.images << " images, path " << r.path << ", mode " << r.mode);
        TF_SMDI* w = make();
        for (int i = 0; i < r.images; ++i)
            addImage(*w, i * 100);
        if (!r.path)
            w->document().setCurrentPath(nullptr);
        w->ApplyScreenMode(r.mode);
        w->AM_MDIUpdate();
        EXPECT_TRUE(w->A_SelectionMode->isEnabled());
        EXPECT_TRUE(w->A_Setup->isEnabled());
        // These five point commands share one flag, newIndex, in every row.
        for (QAction* a : {w->A_NewIndex, w->A_NewMeasurements, w->A_InsertIndex, w->A_InsertMeasurement, w->A_EditInfo})
            EXPECT_EQ(a->isEnabled(), r.newIndex) << a->text().toStdString();
        EXPECT_EQ(w->A_SelectRegion->isEnabled(), r.selectRegion);
        EXPECT_EQ(w->A_Arrow->isEnabled(), r.arrow);
        EXPECT_EQ(w->A_Rectangle->isEnabled(), r.arrow);
        EXPECT_EQ(w->A_Align->isEnabled(), r.align);
        EXPECT_EQ(w->A_AnchorPoint->isEnabled(), r.anchor);
        EXPECT_EQ(w->A_DoZoom->isEnabled(), r.doZoom);
    }
}

TEST_F(Window, AlignImagesTogglesTheAlignmentMode)
{
    TF_SMDI* w = make();
    addImage(*w, 0);
    addImage(*w, 100);
    w->AM_MDIUpdate();

    // The command toggles. One trigger enters mmAlignImages and checks both the action and the
    // status bar button. A second trigger leaves the mode and unchecks both.
    w->A_Align->trigger();
    EXPECT_TRUE(w->A_Align->isChecked());
    EXPECT_EQ(w->ScreenMode(), mmAlignImages);
    EXPECT_TRUE(w->SB_Align->isChecked());

    w->A_Align->trigger();
    EXPECT_FALSE(w->A_Align->isChecked());
    EXPECT_EQ(w->ScreenMode(), mmSelect);
    EXPECT_FALSE(w->SB_Align->isChecked());

    // The button runs the command.
    QTest::mouseClick(w->SB_Align, Qt::LeftButton);
    EXPECT_TRUE(w->A_Align->isChecked());
    EXPECT_EQ(w->ScreenMode(), mmAlignImages);
    EXPECT_TRUE(w->SB_Align->isChecked());

    w->SB_MDIPanels[4]->setText(QStringLiteral("10  -5"));
    w->M_QuitMoving->trigger();
    EXPECT_FALSE(w->A_Align->isChecked());
    EXPECT_EQ(w->ScreenMode(), mmSelect);
    EXPECT_FALSE(w->SB_Align->isChecked());
    EXPECT_TRUE(w->SB_MDIPanels[4]->text().isEmpty());

    // With one image the command is off, and so is the button: it would do nothing.
    EXPECT_TRUE(w->SB_Align->isEnabled());
    // takeBackImage removes the last image, leaving one, so AM_MDIUpdate turns the command off.
    w->document().takeBackImage(w->StitchList.back().get());
    w->AM_MDIUpdate();
    EXPECT_FALSE(w->A_Align->isEnabled());
    EXPECT_FALSE(w->SB_Align->isEnabled());
    // A click on the disabled button changes neither the mode nor its checked state.
    QTest::mouseClick(w->SB_Align, Qt::LeftButton);
    EXPECT_EQ(w->ScreenMode(), mmSelect);
    EXPECT_FALSE(w->SB_Align->isChecked());

    // Aligning when an image goes: the button stays to leave the mode.
    addImage(*w, 100);
    w->AM_MDIUpdate();
    QTest::mouseClick(w->SB_Align, Qt::LeftButton);
    ASSERT_EQ(w->ScreenMode(), mmAlignImages);
    w->document().takeBackImage(w->StitchList.back().get());
    w->AM_MDIUpdate();
    EXPECT_TRUE(w->SB_Align->isEnabled());
    QTest::mouseClick(w->SB_Align, Qt::LeftButton);
    EXPECT_EQ(w->ScreenMode(), mmSelect);
    EXPECT_FALSE(w->A_Align->isChecked());
    EXPECT_FALSE(w->SB_Align->isChecked());
    EXPECT_FALSE(w->SB_Align->isEnabled());
}

// The status bar's buttons and the zoom list lie side by side, also once the window has its size:
// a click in the middle of each reaches it (a click on the zoom list must not toggle the strict
// alignment hidden over it).
TEST_F(Window, EachStatusBarControlTakesTheClicksInItsMiddle)
{
    QMdiArea area;
    auto [w, other] = makeTwoIn(area);
    (void)other;
    // The sizes grow and then shrink below the first one, so the layout is checked after both
    // directions of resize.
    for (const QSize size : {QSize(640, 400), QSize(880, 600), QSize(500, 300)}) {
        w->mdiFrame()->resize(size);
        QCoreApplication::processEvents();
        const QList<QWidget*> controls{w->SB_Size1, w->SB_SizeFit, w->SB_Align, w->SB_DPI, w->CB_Zoom, w->SB_AnchorStrict};
        for (qsizetype i = 0; i < controls.size(); ++i) {
            SCOPED_TRACE(i);
            // childAt may return an inner child of a control, so hitting a descendant counts as
            // reaching the control.
            QWidget* hit = w->SB_MDI->childAt(controls[i]->geometry().center());
            EXPECT_TRUE(hit == controls[i] || controls[i]->isAncestorOf(hit))
                << "the middle of control " << i << " at " << controls[i]->geometry().left() << ".."
                << controls[i]->geometry().right() << " is covered";
        }
    }
}

TEST_F(Window, PopupMenusHoldTheirItemsInOrder)
{
    TF_SMDI* w = make();
    QStringList mdi;
    for (QAction* a : w->PAB_MDI->actions())
        mdi << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // Only the first six and the last seven items are fixed. Items in between, such as those
    // another window adds (see NewWindowGetsItsPathFromTheToolWindow), are not constrained.
    EXPECT_EQ(mdi.mid(0, 6), (QStringList{"Selection Mode", "New Index", "New Measurements", "Delete selected point(s)",
                                         "Draw", "Select region"}));
    EXPECT_EQ(mdi.mid(mdi.size() - 7), (QStringList{"-", "Insert Index", "Insert Measurement", "Edit info", "-",
                                                   "Align images", "Setup"}));
    // Setup is the default action, which a menu renders in bold.
    EXPECT_EQ(w->PAB_MDI->defaultAction(), w->A_Setup);
    EXPECT_EQ(w->M_Draw->actions(), (QList<QAction*>{w->A_Arrow, w->A_Rectangle}));

    QStringList selected;
    for (QAction* a : w->PAB_Selected->actions())
        selected << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(selected, (QStringList{"Quit aligning images", "-", "Remove image from project", "Save image as...", "-",
                                     "Move to front", "Send to back", "One up", "One down"}));
}

TEST_F(Window, CaptionShowsFileResolutionAndZoom)
{
    TF_SMDI* w = make();
    w->Project->Filename = QStringLiteral("/data/oak 12.jex4");
    w->document().setStartResolution(2400);
    struct Row {
        int zoom, item;
    };
    // Zoom 1 maps to item 0, 12 to 11 and 108 to 107. At 109 and 999 there is no matching item, so
    // the list shows no selection (-1).
    const Row rows[] = {{1, 0}, {12, 11}, {108, 107}, {109, -1}, {999, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.zoom);
        w->ApplyZoom(r.zoom);
        w->SetCaption();
        EXPECT_EQ(w->CB_Zoom->currentIndex(), r.item);
    }
    // With a file name set, the caption shows that file name, not the project name.
    EXPECT_EQ(testhelpers::captionText(*w), QStringLiteral("/data/oak 12.jex4"));
    EXPECT_EQ(w->SB_DPI->text(), QStringLiteral("2400"));
}

TEST_F(Window, CloseQueryAsksOnlyAboutUnsavedWork)
{
    struct Row {
        bool loadError, projectChanged, imageChanged;
        int answer; // mrNone: no question expected
        bool closes;
    };
    // A change to the project or to an image makes the window ask. No keeps it open, Yes closes
    // it. A failed image load closes without asking, even with both kinds of change.
    const Row rows[] = {
        {false, false, false, mrNone, true},
        {false, true, false, mrNo, false},
        {false, true, false, mrYes, true},
        {false, false, true, mrNo, false},
        {true, true, true, mrNone, true}, // a failed load closes at once
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.loadError << r.projectChanged << r.imageChanged);
        const int before = dialogs->callCount();
        TF_SMDI* w = make();
        QPointer<TF_SMDI> guard(w);
        w->fImageLoadError = r.loadError;
        w->Project->Changed = r.projectChanged;
        addImage(*w)->ImageChanged = r.imageChanged;
        if (r.answer != mrNone)
            dialogs->answerMessage(r.answer);
        EXPECT_EQ(w->close(), r.closes);
        // Exactly one question is shown when an answer was queued, and none otherwise.
        EXPECT_EQ(dialogs->callCount() - before, r.answer == mrNone ? 0 : 1);
        processDeletes();
        EXPECT_EQ(guard.isNull(), r.closes);
        if (guard) {
            EXPECT_FALSE(guard->StitchList.empty()); // nothing was freed
        }
    }
    // Every queued answer was consumed, so each asking row asked exactly once.
    EXPECT_EQ(dialogs->unusedAnswers(), 0);
    EXPECT_TRUE(dialogs->errors().isEmpty()) << dialogs->errors().join('\n').toStdString();
}

// Both windows sit in an MDI area; closing the active one leaves the other bound and alive.
TEST_F(Window, ClosingOneOfTwoWindowsActivatesTheOther)
{
    // Both ways of closing are covered: through the MDI frame and through the image window itself.
    for (bool throughFrame : {true, false}) {
        SCOPED_TRACE(throughFrame ? "close the sub-window" : "close the image window");
        QMdiArea area;
        auto [w1, w2] = makeTwoIn(area);
        QPointer<TF_SMDI> gone(w1);
        QSignalSpy spy(w2, &TF_SMDI::activated);
        QSignalSpy closing(w1, &TF_SMDI::closing);

        ASSERT_TRUE(throughFrame ? w1->mdiFrame()->close() : w1->close());
        processDeletes();

        EXPECT_TRUE(gone.isNull());
        EXPECT_EQ(closing.count(), 1);
        ASSERT_GE(spy.count(), 1);
        // activated may fire more than once during the switch. The last emission must name the
        // remaining window.
        EXPECT_EQ(spy.last().at(0).value<TF_SMDI*>(), w2);
        EXPECT_EQ(area.subWindowList().size(), 1);
        EXPECT_EQ(ImageWindows(), QList<TF_SMDI*>{w2});
        // Two windows open, and "New Project 2" is still the other's: the next free number.
        EXPECT_EQ(make()->Project->Name, QStringLiteral("New Project 3"));
        // The windows are freed while this round's area still exists, and the list is cleared so
        // TearDown has nothing left from the round.
        for (const QPointer<TF_SMDI>& w : windows)
            delete w.data();
        windows.clear();
    }
}

TEST_F(Window, CreateImageWindowPlacesTheWindowInTheMainWindow)
{
    TF_Main main; // not shown: its first showing is the program's start-up
    // CreateImageWindow finds the main window through the global F_Main. The global is reset at
    // the end because main is destroyed when the test returns.
    F_Main = &main;
    TF_SMDI* w = CreateImageWindow();
    windows << w;
    QCoreApplication::processEvents();
    ASSERT_NE(w->mdiFrame(), nullptr);
    EXPECT_EQ(main.mdiArea()->subWindowList(), QList<QMdiSubWindow*>{w->mdiFrame()});
    EXPECT_FALSE(w->isHidden());
    EXPECT_EQ(ImageWindows(), QList<TF_SMDI*>{w});
    // Deleting the sub-window frame also deletes the image window inside it. The QPointer in
    // windows then turns null, so TearDown does not free it again.
    delete w->mdiFrame();
    F_Main = nullptr;
}

TEST_F(Window, DynamicImagesGiveBackOnlyPixelsThatCanBeReadAgain)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("core.bmp"));
    // A real 6 by 4 BMP on disk, so that freed pixels can be read again and the size checked.
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(file, "BMP"));
    struct Row {
        const char* what;
        bool displayed, changed, embedded;
        QString filename;
        bool freed;
    };
    // Only the first row is freed. That image is out of view, unchanged, not embedded, and has a
    // readable file. Each of the other rows breaks exactly one of those conditions and keeps its
    // pixels.
    const Row rows[] = {
        {"out of view", false, false, false, file, true},
        {"in view", true, false, false, file, false},
        {"changed", false, true, false, file, false},
        {"no file name", false, false, false, QString(), false},
        {"file gone", false, false, false, dir.filePath(QStringLiteral("gone.bmp")), false},
        {"embedded", false, false, true, file, false},
    };
    SettingDynamicImages = true;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TF_SMDI* w = make();
        TStitchObject* so = addImage(*w, 0, 0, 1, 1);
        so->FD->SetSize(6, 4, 24);
        so->Width = so->Height = 1; // stale until refreshed
        so->Loaded = true;
        so->Displayed = r.displayed;
        so->ImageChanged = r.changed;
        so->Embedded = r.embedded;
        so->filename = r.filename;

        w->UpdateDOState();

        EXPECT_EQ(so->FD->Bits == nullptr, r.freed);
        EXPECT_EQ(so->Loaded, !r.freed);
        // Embedded images are left out of the size check.
        if (!r.embedded) {
            EXPECT_EQ(QSize(so->Width, so->Height), QSize(6, 4));
        }
    }

    // Coming back into view: read again and shown, even if it had been hidden.
    TF_SMDI* w = make();
    // The image is in view but not loaded. UpdateDOState reads it from its file and also makes it
    // visible again.
    TStitchObject* so = addImage(*w);
    so->filename = file;
    so->Displayed = true;
    so->Visible = false;
    so->Loaded = false;
    w->UpdateDOState();
    EXPECT_TRUE(so->Loaded);
    EXPECT_TRUE(so->Visible);
    EXPECT_NE(so->FD->Bits, nullptr);
    EXPECT_EQ(QSize(so->Width, so->Height), QSize(6, 4));

    // An embedded image that is not loaded is read at once, wherever it lies.
    TStitchObject* embedded = addImage(*w);
    embedded->filename = file;
    embedded->Embedded = true;
    embedded->Displayed = false;
    embedded->Loaded = false;
    // The buffer is emptied first, so a non-null Bits afterwards shows the file was read even
    // though the image is out of view.
    embedded->FD->SetSize(0, 0, 24);
    w->UpdateDOState();
    EXPECT_TRUE(embedded->Loaded);
    EXPECT_NE(embedded->FD->Bits, nullptr);
    EXPECT_EQ(QSize(embedded->Width, embedded->Height), QSize(6, 4));

    // A file that no longer decodes is logged once; the next image still gets its turn.
    const QString broken = dir.filePath(QStringLiteral("broken.bmp"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file starts with "BM" but does not decode as a bitmap.
        f.write("BM not a bitmap");
    }
    TF_SMDI* w2 = make();
    TStitchObject* bad = addImage(*w2);
    bad->filename = broken;
    bad->Displayed = true;
    TStitchObject* good = addImage(*w2);
    good->filename = file;
    good->Displayed = true;
    const size_t logged = TF_ErrorLog::Entries().size();
    EXPECT_NO_THROW(w2->UpdateDOState());
    EXPECT_TRUE(bad->Loaded);
    EXPECT_EQ(TF_ErrorLog::Entries().size(), logged + 1);
    // The image after the broken one is still read in the same pass.
    EXPECT_NE(good->FD->Bits, nullptr);
    EXPECT_NO_THROW(w2->UpdateDOState());
    EXPECT_EQ(TF_ErrorLog::Entries().size(), logged + 1);

    // Switched off: nothing is touched.
    SettingDynamicImages = false;
    // With dynamic images off, an image that has pixels and a readable file keeps its pixels after
    // UpdateDOState.
    TStitchObject* kept = addImage(*w);
    kept->FD->SetSize(2, 2, 24);
    kept->Loaded = true;
    kept->filename = file;
    w->UpdateDOState();
    EXPECT_NE(kept->FD->Bits, nullptr);
}

// With the project tool window present: it makes the first path, follows the active window and
// carries out the window's point commands.
class WithToolWindow : public Window {
protected:
    // F_Measurements is a global that windows use to reach the tool window. It is set before any
    // window is made, so new windows get their first path from the tool.
    void SetUp() override
    {
        Window::SetUp();
        tool = std::make_unique<TF_Measurements>();
        F_Measurements = tool.get();
    }
    void TearDown() override
    {
        // Windows are destroyed first, while the tool still exists, since closing a window updates
        // the tool's bound window (see the next tests). Only then is the global cleared and the
        // tool freed.
        Window::TearDown();
        F_Measurements = nullptr;
        tool.reset();
    }
    std::unique_ptr<TF_Measurements> tool;
};

TEST_F(WithToolWindow, NewWindowGetsItsPathFromTheToolWindow)
{
    TF_SMDI* w = make();
    ASSERT_EQ(w->PathList.size(), 1u);
    EXPECT_EQ(w->PathList[0]->Name, QStringLiteral("Path 1"));
    EXPECT_EQ(static_cast<TPath*>(w->CurrentPath), w->PathList[0].get());
    ASSERT_NE(tool->A_Sapwood, nullptr);
    // The tool adds its own commands to each window's popup menu. A_Sapwood is one of them.
    EXPECT_TRUE(w->PAB_MDI->actions().contains(tool->A_Sapwood));
}

TEST_F(WithToolWindow, ClosingTheActiveWindowLeavesTheToolWindowBoundToAnother)
{
    QMdiArea area;
    auto [w1, w2] = makeTwoIn(area);
    // makeTwoIn activates w1 last, so the tool is bound to it.
    ASSERT_EQ(tool->MDIForm(), w1);

    w1->mdiFrame()->close();
    processDeletes();
    EXPECT_EQ(tool->MDIForm(), w2);

    w2->close();
    processDeletes();
    // With no image window left, the tool is bound to nothing.
    EXPECT_EQ(tool->MDIForm(), nullptr);
}

TEST_F(WithToolWindow, DeleteCommandNeedsASelectedPointAndDeletesIt)
{
    TF_SMDI* w = make();
    addImage(*w);
    TIndex* index = addIndex(*w->CurrentPath, {10, 10});
    TMeasurement* mRaw = addMeasurement(*index, {20, 10});
    // FillMeasurements loads the window's points into the tool, where they can be selected.
    tool->FillMeasurements(w, false);

    w->AM_MDIUpdate();
    // Without a selection in the tool, Delete stays off.
    EXPECT_FALSE(w->A_Delete->isEnabled());

    tool->SelectOnly(mRaw);
    w->AM_MDIUpdate();
    ASSERT_TRUE(w->A_Delete->isEnabled());
    // The delete asks for confirmation. unusedAnswers being 0 shows the question was asked and
    // answered Yes.
    dialogs->answerMessage(mrYes);
    w->A_Delete->trigger();
    EXPECT_TRUE(index->ObjectList.empty());
    EXPECT_EQ(dialogs->unusedAnswers(), 0);
}

// RAXO reloads what is on disk: the request goes out only after the project was written. The
// link is not connected here, so an attempted send shows as its log line.
TEST_F(Window, ReloadButtonAsksRAXOOnlyAfterASuccessfulSave)
{
    QTemporaryDir dir;
    // A send attempt is counted as each error log entry whose message contains "reload request".
    auto sendAttempts = [] {
        int n = 0;
        for (const auto& entry : TF_ErrorLog::Entries())
            n += entry->AMessage.contains(QStringLiteral("reload request"));
        return n;
    };
    TF_SMDI* w = make();
    w->Project->Changed = true;
    w->Project->Filename = dir.filePath(QStringLiteral("oak.jex4"));
    const int before = sendAttempts();
    // The click writes the project, clears Changed, and then makes one send attempt.
    w->SB_UpdateRAXO->click();
    EXPECT_TRUE(QFile::exists(w->Project->Filename));
    EXPECT_FALSE(w->Project->Changed);
    EXPECT_EQ(sendAttempts(), before + 1);

    // The folder does not exist, so the save fails. The queued Ok answers the message that
    // follows, and no request goes out.
    w->Project->Filename = dir.filePath(QStringLiteral("no such folder/oak.jex4"));
    dialogs->answerMessage(mrOk);
    w->SB_UpdateRAXOClick();
    EXPECT_FALSE(QFile::exists(w->Project->Filename));
    EXPECT_EQ(sendAttempts(), before + 1);
}

// Another program wrote the project after this window saved it: the reload button asks before it
// writes over that; No leaves the other's file, sends no request and keeps the project changed.
TEST_F(Window, ReloadButtonAsksBeforeItReplacesAnotherProgramsWork)
{
    QTemporaryDir dir;
    auto sendAttempts = [] {
        int n = 0;
        for (const auto& entry : TF_ErrorLog::Entries())
            n += entry->AMessage.contains(QStringLiteral("reload request"));
        return n;
    };
    TF_SMDI* w = make();
    const QString file = dir.filePath(QStringLiteral("oak.jex4"));
    w->Project->Changed = true;
    w->Project->Filename = file;
    // The first save is made by this window itself, so no question is asked. It is the baseline
    // for telling a later outside change apart.
    w->SB_UpdateRAXOClick();
    ASSERT_FALSE(w->Project->Changed);
    const int sent = sendAttempts();
    // Appending to the file stands for a write by another program after this window's save.
    QFile other(file);
    ASSERT_TRUE(other.open(QIODevice::Append));
    other.write("<!-- another program -->");
    other.close();
    const QByteArray theirs = testhelpers::fileBytes(file);
    // The expected question joins its two lines with \r\n.
    const QString question = QStringLiteral("The file ") + file
                             + QStringLiteral(" was changed by another program since it was opened.\r\nOverwrite it?");

    // The project is marked changed again, so the button has something to save.
    w->document().setChanged(true);
    dialogs->answerMessage(mrNo);
    w->SB_UpdateRAXOClick();
    // The last text shown must be exactly the overwrite question.
    EXPECT_EQ(dialogs->shownTexts().value(dialogs->shownTexts().size() - 1), question);
    // No leaves the other program's bytes untouched, keeps Changed set and makes no send attempt.
    EXPECT_EQ(testhelpers::fileBytes(file), theirs);
    EXPECT_TRUE(w->Project->Changed);
    EXPECT_EQ(sendAttempts(), sent);

    // Yes replaces the file, clears Changed and sends once. The question was shown once per click,
    // two in total.
    dialogs->answerMessage(mrYes);
    w->SB_UpdateRAXOClick();
    EXPECT_NE(testhelpers::fileBytes(file), theirs);
    EXPECT_FALSE(w->Project->Changed);
    EXPECT_EQ(sendAttempts(), sent + 1);
    EXPECT_EQ(dialogs->shownTexts().filter(QStringLiteral("changed by another program")).size(), 2);
}

TEST(TF_SMDI_Reload, RequestBytes)
{
    const QByteArray request = RAXOReloadRequest(QStringLiteral("C:\\cores\\Eiche 3 \u00e9.jex"),
                                                 QStringLiteral("{0A1B2C3D-0000-1111-2222-333344445555}"));
    // The request is "JEX", "RELOAD", the file name and the GUID, joined by \r\n with no trailing
    // line end. The é becomes the single byte 0xE9, as in Latin-1, where UTF-8 would take two
    // bytes.
    EXPECT_EQ(request, QByteArray("JEX\r\nRELOAD\r\nC:\\cores\\Eiche 3 \xe9.jex\r\n{0A1B2C3D-0000-1111-2222-333344445555}"));
}
