// Main window frame: cursors and hints of the screen modes, project list, caption, command
// enabling, closing, command line, wheel zoom, key preview, drops, docking and the exception log.
#include "shell/TF_Main.h"

#include "image/TFastDIB.h"
#include "platform/FakeDialogs.h"
#include "project/JEX4_Objects.h"
#include "project/Settings.h"
#include "samples/SampleCore.h"
#include "shell/TF_ErrorLog.h"
#include "support/MainWindowTest.h"
#include "support/ProjectObjects.h"
#include "workspace/TF_Measurements.h"
#include "workspace/TF_SMDI.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QSet>
#include <QTest>
#include <QToolBar>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A loaded 24-bit image of the given size at the window's origin, its pixels all black.
TStitchObject* addLoadedImage(TF_SMDI& w, int width = 200, int height = 100)
{
    // The helper only places the object, so the pixel buffer is sized here at 24 bits per pixel
    // and Loaded is set. The tests below count it as a loaded image, and that moves the command
    // table from one column to the next.
    TStitchObject* so = testhelpers::addImage(w, 0, 0, width, height);
    so->FD->SetSize(width, height, 24);
    so->Loaded = true;
    return so;
}

// A main window with the project tool window, as the program starts them.
class Frame : public testhelpers::MainWindowTest {
protected:
    // The base setup runs first. If it failed fatally, createMain is skipped, so no frame exists
    // for the rest of the test to use.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        createMain();
        // The main window is the parent, so its tear-down removes this tool window too. The first
        // showing of the frame docks this window, as the docking test shows.
        F_Measurements = new TF_Measurements(main.get());
    }
    void TearDown() override
    {
        MainWindowTest::TearDown(); // the main window takes the image and tool windows along
        // The screen cursor number is global and outlives the frame. A test that sets it, such as
        // the one that sets crXDoubleCross, would otherwise leave it for the next test.
        SetScreenCursorNumber(crDefault);
    }
    // Shows the frame; its first showing asks about the file association once.
    void showFrame()
    {
        // The answer is queued before show because the association question appears during the
        // first showing. mrNo declines the change, so every test starts with exactly one dialog
        // already used.
        fake->answerMessage(mrNo);
        main->show();
        // Lets the work that follows the showing run, such as docking and the start-up log, before
        // the test looks at the frame.
        QCoreApplication::processEvents();
    }
    TF_SMDI* newWindow()
    {
        // The new-project action is triggered and the pending events are processed, so that the
        // new sub window is the active one when ActiveMDIChild is read.
        main->A_NewProject->trigger();
        QCoreApplication::processEvents();
        return main->ActiveMDIChild();
    }
    QStringList logTexts() const
    {
        // Collects the message text of every error log entry in log order. Tests search this list
        // for whole lines.
        QStringList texts;
        for (const auto& e : TF_ErrorLog::Entries())
            texts << e->AMessage;
        return texts;
    }
};

// ---- cursors ----

TEST_F(Frame, TwelveProgramCursorsHaveTheirNamesAndPictures)
{
    // Names in the order of the numbers they belong to: -53 for XWhite down to -64 for
    // XDoubleCross.
    const char* names[] = {"XWhite", "XAnchor", "XBlackWhite1", "XScissors", "XRedPin", "XLupe",
                           "XHand", "XYellowPin", "XRed", "XBlack", "XMover", "XDoubleCross"};
    QSet<qint64> pictures;
    for (int i = 0; i < 12; ++i) {
        // The numbers run downwards. For example, i = 0 gives -53 and i = 11 gives -64.
        const int number = -53 - i;
        SCOPED_TRACE(number);
        EXPECT_EQ(ProgramCursorName(number), QString::fromLatin1(names[i]));
        const QCursor c = CursorByNumber(number);
        ASSERT_EQ(c.shape(), Qt::BitmapCursor);
        ASSERT_FALSE(c.pixmap().isNull());
        // The picture keys are collected so that the count of twelve at the end shows that no two
        // program cursors share a picture.
        pictures.insert(c.pixmap().toImage().cacheKey());
        // Registered once: every lookup gives the same picture.
        EXPECT_EQ(CursorByNumber(number).pixmap().cacheKey(), c.pixmap().cacheKey());
    }
    EXPECT_EQ(pictures.size(), 12);
    // -52 lies just above the range and has no name. -65 lies just below it and falls back to the
    // arrow shape instead of a bitmap.
    EXPECT_TRUE(ProgramCursorName(-52).isEmpty());
    EXPECT_EQ(CursorByNumber(-65).shape(), Qt::ArrowCursor);
}

// Every program cursor has the shape Qt::BitmapCursor, so the shape alone cannot tell them apart.
// For bitmap cursors the pixmap cache keys are compared as well. Other shapes match on the shape
// alone.
bool sameCursor(const QCursor& a, const QCursor& b)
{
    if (a.shape() != b.shape())
        return false;
    return a.shape() != Qt::BitmapCursor || a.pixmap().cacheKey() == b.pixmap().cacheKey();
}

TEST_F(Frame, ScreenModeGivesCursorAndHint)
{
    // Both ways to drag: Alt, and the middle button for desktops whose window manager takes Alt.
    const QString selectHint =
        QStringLiteral("Click to select object, hold ALT to drag selection (or the middle button).");
    const QString alignHint =
        QStringLiteral("(CTRL)+Click to select image(s), hold ALT to drag selection (or the middle button).");
    // Each row gives the mode, the three cursor settings, the crosshair and switch-off flags, then
    // the expected cursor number and the expected hint. An empty hint means the panel must be
    // cleared.
    struct Row {
        int mode;
        int mCursor, iCursor, sCursor;
        bool cad, switchOff;
        int expected;
        QString hint;
    };
    // mmArrowEnd, mmRectangleStart and mmRectangleEnd differ only in the first setting. Its values
    // 3, 4 and 5 give crXRed, crXRedPin and crXYellowPin. The last row's 99 ends at crXYellowPin
    // as well. mmArrowStart with 0 keeps crDefault.
    const Row rows[] = {
        {mmSelect, 1, 2, 3, false, false, crDefault, selectHint},
        {mmDPIPoint1, 1, 2, 3, false, false, crXRed, {}},
        {mmDPIPoint2, 1, 2, 4, false, false, crXRedPin, {}},
        {mmDPIDone, 1, 2, 3, false, false, crDefault, {}},
        {mmNewIndex, 1, 2, 3, false, false, crXWhite, {}},
        {mmAnchorLine, 1, 5, 3, false, false, crXYellowPin, {}},
        {mmNewMeasurement, 1, 2, 3, false, false, crXBlack, {}},
        {mmArrowStart, 0, 2, 3, false, false, crDefault, {}},
        {mmArrowEnd, 3, 2, 3, false, false, crXRed, {}},
        {mmRectangleStart, 4, 2, 3, false, false, crXRedPin, {}},
        {mmRectangleEnd, 5, 2, 3, false, false, crXYellowPin, {}},
        {mmAlignImages, 1, 2, 3, false, false, crXMover, alignHint},
        {mmSelectRegion, 1, 2, 3, false, false, crDefault, {}},
        // The crosshair drawn by the window replaces the cursor only with both settings.
        {mmNewMeasurement, 1, 2, 3, true, false, crXBlack, {}},
        {mmNewMeasurement, 1, 2, 3, true, true, crNone, {}},
        {mmAlignImages, 1, 2, 3, true, true, crNone, alignHint},
        // A setting out of range must not read past the table.
        {mmNewMeasurement, 99, 2, 3, false, false, crXYellowPin, {}},
    };
    showFrame();
    TF_SMDI* w = newWindow();
    ASSERT_NE(w, nullptr);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " cad " << r.cad << " off " << r.switchOff);
        SettingMCursor = r.mCursor;
        SettingICursor = r.iCursor;
        SettingSCursor = r.sCursor;
        SettingCADCursor = r.cad;
        SettingSwitchOffCursor = r.switchOff;
        // The panel is filled with "old" first. An empty expected hint then proves that the mode
        // cleared the panel, and not merely that it was never written.
        w->SB_MDIPanels[4]->setText(QStringLiteral("old"));
        w->ApplyScreenMode(r.mode);
        // The mode alone does not change the cursor. SetScreenCursor reads the window's mode and
        // the settings and puts the cursor on the window.
        main->SetScreenCursor();
        EXPECT_TRUE(sameCursor(w->cursor(), CursorByNumber(r.expected)))
            << "shape " << w->cursor().shape();
        EXPECT_EQ(w->SB_MDIPanels[4]->text(), r.hint);
        // The cursor goes on the image window, not into the global screen cursor. The global
        // cursor is used only by panning, as the next test shows.
        EXPECT_EQ(ScreenCursorNumber(), crDefault);
    }
}

// The hint panel takes the rest of the status bar: in a window wide enough the whole hint shows,
// and the panel grows and shrinks with the window.
TEST_F(Frame, ModeHintsGetTheRestOfTheStatusBar)
{
    showFrame();
    // Makes the frame wide enough for the image window's status bar to hold the longest hint in
    // full.
    main->resize(1600, 900);
    TF_SMDI* w = newWindow();
    ASSERT_NE(w, nullptr);
    QLabel* panel = w->SB_MDIPanels[4];
    // Two widths show that the panel follows the window and is not sized once for one width.
    for (int width : {1200, 1400}) {
        w->mdiFrame()->resize(width, 400);
        for (int mode : {mmSelect, mmAlignImages}) {
            SCOPED_TRACE(testing::Message() << "width " << width << " mode " << mode);
            w->ApplyScreenMode(mode);
            main->SetScreenCursor();
            QCoreApplication::processEvents();
            const QString hint = panel->text();
            ASSERT_FALSE(hint.isEmpty());
            // The panel's inner width is at least the text's advance in the panel's own font, so
            // no part of the hint is cut off.
            EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(hint));
            // The panel ends inside the status bar and within 20 pixels of its right end. In other
            // words, it takes what the earlier panels leave.
            EXPECT_LE(panel->geometry().right(), w->SB_MDI->contentsRect().right());
            // The rest of the bar, whatever the hint.
            EXPECT_GE(panel->geometry().right(), w->SB_MDI->contentsRect().right() - 20);
        }
    }
    // In a narrow window the panel still keeps a usable width of at least 60 pixels without
    // running past the bar.
    w->mdiFrame()->resize(500, 300);
    QCoreApplication::processEvents();
    EXPECT_GE(panel->width(), 60);
    EXPECT_LE(panel->geometry().right(), w->SB_MDI->contentsRect().right());
}

TEST_F(Frame, PanningSetsTheScreenCursorAndNoWindowClearsIt)
{
    showFrame();
    TF_SMDI* w = newWindow();
    ASSERT_NE(w, nullptr);
    // While panning is on, SetScreenCursor sets the global number crSizeAll and an
    // application-wide override cursor. It leaves the hint panel untouched, so "kept" survives.
    ImagePanning = true;
    w->SB_MDIPanels[4]->setText(QStringLiteral("kept"));
    main->SetScreenCursor();
    EXPECT_EQ(ScreenCursorNumber(), crSizeAll);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::SizeAllCursor);
    EXPECT_EQ(w->SB_MDIPanels[4]->text(), QStringLiteral("kept"));

    // With panning off and select mode, the global number goes back to crDefault and the override
    // cursor is removed completely, not just changed.
    ImagePanning = false;
    w->ApplyScreenMode(mmSelect);
    main->SetScreenCursor();
    EXPECT_EQ(ScreenCursorNumber(), crDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A non-default global cursor is set and then the only window is closed. With no window left,
    // SetScreenCursor must reset the number and drop any override.
    SetScreenCursorNumber(crXDoubleCross);
    // The project is marked unchanged so that closing asks no question, since no answer is queued
    // for one.
    w->Project->Changed = false;
    main->CloseMDI->trigger();
    // Runs the pending deferred deletions so the closed window is really gone before
    // SetScreenCursor looks for an active one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    main->SetScreenCursor();
    EXPECT_EQ(ScreenCursorNumber(), crDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// ---- project list and caption ----

TEST_F(Frame, ProjectListHoldsOneCheckedEntryPerWindow)
{
    showFrame();
    TF_SMDI* a = newWindow();
    TF_SMDI* b = newWindow();
    ASSERT_TRUE(a && b && a != b);
    // A file name with an ampersand tests the escaping in the menu. The other project has no file,
    // so it counts as not saved.
    b->Project->Filename = QStringLiteral("/data/Oak & Ash.jex4");
    a->Project->Filename.clear();
    main->UpdateProjectList();

    QList<QAction*> entries;
    // Separators are skipped. The remaining entries follow the order in which the windows were
    // created, so index 0 is a and index 1 is b.
    for (QAction* item : main->M_Projects->actions())
        if (!item->isSeparator())
            entries << item;
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), a->Project->Name + QStringLiteral(" [Not saved]"));
    // The ampersand of the name is shown, not taken as an access key.
    EXPECT_EQ(entries[1]->text(), QStringLiteral("/data/Oak && Ash.jex4 [/data/Oak && Ash.jex4]"));
    EXPECT_FALSE(entries[0]->isChecked());
    // b was created last, so it is the active window and its entry is the checked one.
    EXPECT_TRUE(entries[1]->isChecked());
    EXPECT_TRUE(main->M_Projects->actions().first()->isSeparator()); // the fixed first item stays

    // Triggering an entry activates its window. The next update must then move the check, leaving
    // exactly one checked action in the whole menu.
    entries[0]->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(main->ActiveMDIChild(), a);
    main->UpdateProjectList();
    int checked = 0;
    for (QAction* item : main->M_Projects->actions())
        checked += item->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);
}

// Among maximized image windows a new one comes maximized, filling the area, whichever road made
// it (a new project sizes only a window that is not maximized); among others it comes as it is.
TEST_F(Frame, ANewWindowFollowsTheMaximizedStateOfTheOthers)
{
    showFrame();
    main->resize(1000, 700);
    TF_SMDI* first = newWindow();
    ASSERT_NE(first, nullptr);
    // A new window in a frame without maximized windows gets the default size of 640 by 480.
    EXPECT_EQ(first->mdiFrame()->size(), QSize(640, 480));
    first->mdiFrame()->showMaximized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(first->mdiFrame()->isMaximized());

    const struct {
        const char* what;
        std::function<TF_SMDI*()> make;
    } roads[] = {
        {"new project", [this] { return newWindow(); }},
        {"made elsewhere", [] { return CreateImageWindow(); }},
        {"made while another program is in front", [this] {
             // The frame loses the activation, as when a hand-over opens a project.
             main->mdiArea()->setActiveSubWindow(nullptr);
             QWidget elsewhere;
             elsewhere.show();
             elsewhere.activateWindow();
             QCoreApplication::processEvents();
             return CreateImageWindow();
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        TF_SMDI* w = road.make();
        QCoreApplication::processEvents();
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w, first);
        QMdiSubWindow* sub = w->mdiFrame();
        ASSERT_NE(sub, nullptr);
        EXPECT_TRUE(sub->isMaximized());
        // Maximized must also mean sized. The sub window covers exactly the viewport of the area.
        EXPECT_EQ(sub->geometry(), main->mdiArea()->viewport()->rect()) << "it fills the area";
    }

    // Once every window is normal again, a new window stays normal and gets the default size once
    // more.
    for (QMdiSubWindow* sub : main->mdiArea()->subWindowList())
        sub->showNormal();
    QCoreApplication::processEvents();
    TF_SMDI* normal = newWindow();
    ASSERT_NE(normal, nullptr);
    EXPECT_FALSE(normal->mdiFrame()->isMaximized());
    EXPECT_EQ(normal->mdiFrame()->size(), QSize(640, 480));
}

// After a window closed, the next new one never takes a name another open window bears, and
// the menu tells the unsaved projects apart.
TEST_F(Frame, UnsavedProjectsHaveNamesOfTheirOwnInTheMenu)
{
    showFrame();
    TF_SMDI* first = newWindow();
    TF_SMDI* second = newWindow();
    ASSERT_TRUE(first && second);
    // Only first is closed, so second keeps its name. The two new windows must then avoid both the
    // name second bears and each other's names.
    first->Project->Changed = false;
    main->ActivateMDIChild(first);
    main->CloseMDI->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(main->MDIChildren().size(), 1);
    TF_SMDI* third = newWindow();
    TF_SMDI* fourth = newWindow();
    ASSERT_TRUE(third && fourth);

    QStringList names, texts;
    for (TF_SMDI* w : main->MDIChildren())
        names << w->Project->Name;
    for (QAction* item : main->M_Projects->actions())
        if (!item->isSeparator())
            texts << item->text();
    ASSERT_EQ(names.size(), 3);
    // Names and menu texts are checked as sets. A count of three means no duplicates among the
    // three open windows.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 3) << names.join(", ").toStdString();
    EXPECT_EQ(texts.size(), 3);
    EXPECT_EQ(QSet<QString>(texts.begin(), texts.end()).size(), 3) << texts.join(", ").toStdString();
    EXPECT_TRUE(texts.contains(second->Project->Name + QStringLiteral(" [Not saved]")));
    // All projects are marked unchanged so that closing the frame in tear-down finds nothing to
    // ask about.
    for (TF_SMDI* w : main->MDIChildren())
        w->Project->Changed = false;
}

TEST_F(Frame, CaptionShowsTheVersionUntilClosing)
{
    main->SetCaption();
    // The caption is "JEX" followed by the major and minor version joined by a dot.
    EXPECT_EQ(main->windowTitle(), QStringLiteral("JEX %1.%2").arg(VersionMajor).arg(VersionMinor));
    main->setWindowTitle(QStringLiteral("x"));
    // While Closing is set, SetCaption leaves the title alone. The title set just before, "x",
    // therefore survives.
    main->Closing = true;
    main->SetCaption();
    EXPECT_EQ(main->windowTitle(), QStringLiteral("x"));
    main->Closing = false;
}

TEST_F(Frame, HintShowsItsLongPartInPanelOne)
{
    // A status tip with a bar puts the part after the bar into panel one. A tip without a bar is
    // shown whole.
    QStatusTipEvent both(QStringLiteral("Short|Long text"));
    QApplication::sendEvent(main.get(), &both);
    EXPECT_EQ(main->SB_MainPanel1->text(), QStringLiteral("Long text"));
    QStatusTipEvent one(QStringLiteral("Only one"));
    QApplication::sendEvent(main.get(), &one);
    EXPECT_EQ(main->SB_MainPanel1->text(), QStringLiteral("Only one"));
}

// ---- command enabling ----

TEST_F(Frame, CommandsFollowTheActiveWindowAndItsImages)
{
    showFrame();
    // One row per action, giving whether it should be enabled with no window, then with a window
    // holding 0, 1 and 2 images.
    struct Expect {
        QAction* action;
        bool none, empty, one, two; // no window, 0, 1 and 2 images
    };
    // For example, MirrorH reads as disabled without a window or images, enabled with exactly one
    // image, and disabled again with two. A_MatchImages is the only action here that needs two
    // images.
    const QList<Expect> table = {
        {main->CloseMDI, false, true, true, true},
        {main->A_SaveProject, false, true, true, true},
        {main->A_SaveProjectTo, false, true, true, true},
        {main->A_AddImage, false, true, true, true},
        {main->A_Tile, false, true, true, true},
        {main->A_CopyImage, false, false, true, true},
        {main->Invert, false, false, true, true},
        {main->A_ExportData, false, false, true, true},
        {main->A_SetDPI, false, false, true, true},
        {main->MirrorH, false, false, true, false},
        {main->MirrorV, false, false, true, false},
        {main->Sharpen, false, false, true, true},
        {main->Soften, false, false, true, true},
        {main->Brightness, false, false, true, true},
        {main->Grayscale, false, false, true, true},
        {main->AddBorder, false, false, true, false},
        {main->A_Resample, false, false, true, false},
        {main->A_Rotate, false, false, true, false},
        {main->A_NewProject, true, true, true, true},
        {main->A_MatchImages, false, false, false, true},
        {main->SelectSource, true, true, true, true},
        {main->A_ScanNew, true, true, true, true},
        {main->A_ScanToCurrent, false, true, true, true},
    };
    // AMUpdate is called before each read, because enabling is recomputed only there. The column
    // number selects the field: 0 for none, 1 for empty, 2 for one, 3 for two.
    auto check = [&](int column) {
        main->AMUpdate();
        for (const Expect& e : table) {
            const bool want = column == 0 ? e.none : column == 1 ? e.empty : column == 2 ? e.one : e.two;
            EXPECT_EQ(e.action->isEnabled(), want) << e.action->text().toStdString() << " column " << column;
        }
    };
    check(0);
    TF_SMDI* w = newWindow();
    ASSERT_NE(w, nullptr);
    check(1);
    addLoadedImage(*w);
    check(2);
    addLoadedImage(*w);
    check(3);
}

TEST_F(Frame, PasteAndMergeFollowTheClipboard)
{
    showFrame();
    // The clipboard is cleared and its change delivered, so that paste starts from a known empty
    // state on any desktop.
    QGuiApplication::clipboard()->clear();
    QCoreApplication::processEvents();
    main->AMUpdate();
    EXPECT_FALSE(main->A_PasteImage->isEnabled());
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(picture);
    QCoreApplication::processEvents();
    main->AMUpdate();
    EXPECT_TRUE(main->A_PasteImage->isEnabled());
    // The clipboard holds an image, but merging needs a window to merge into. Paste can create its
    // own window.
    EXPECT_FALSE(main->A_MergeImage->isEnabled()); // no window to merge into
    newWindow();
    main->AMUpdate();
    EXPECT_TRUE(main->A_MergeImage->isEnabled());
    QGuiApplication::clipboard()->clear();
}

TEST_F(Frame, WindowCommandsAreCheckedByVisibility)
{
    showFrame();
    main->AMUpdate();
    // The first showing shows the measurements window, and AMUpdate turns that visibility into the
    // checked state.
    EXPECT_TRUE(main->A_WindowMeasurements->isChecked()); // shown by the first showing
    // Hiding the window through the dock site is enough to clear the check on the next update.
    main->P_Dock->showForm(F_Measurements, false);
    main->AMUpdate();
    EXPECT_FALSE(main->A_WindowMeasurements->isChecked());
}

// ---- docking ----

TEST_F(Frame, FirstShowingDocksTheProjectWindowOnTheLeft)
{
    EXPECT_FALSE(main->IsDocked(F_Measurements));
    showFrame();
    EXPECT_TRUE(main->IsDocked(F_Measurements));
    EXPECT_TRUE(F_Measurements->isVisible());
    const QRect pos = main->GetDockPos(F_Measurements);
    EXPECT_FALSE(pos.isEmpty());
    // The docked window's right edge lies left of the area, which places it on the left side of
    // the frame.
    EXPECT_LT(pos.right(), main->mdiArea()->geometry().left() + 1);
    EXPECT_GE(main->P_Dock->width(), 2);
    EXPECT_EQ(main->P_Dock->clients(), QList<QWidget*>{F_Measurements});

    QWidget loose;
    EXPECT_FALSE(main->IsDocked(&loose));
    // Both a widget that was never docked and one that was undocked report an all-zero rectangle,
    // not some stale position.
    EXPECT_EQ(main->GetDockPos(&loose), QRect(0, 0, 0, 0));
    EXPECT_FALSE(main->DP_Bottom->dock(&loose)); // the bottom site takes only the notes window

    main->P_Dock->undock(F_Measurements);
    EXPECT_FALSE(main->IsDocked(F_Measurements));
    EXPECT_EQ(main->GetDockPos(F_Measurements), QRect(0, 0, 0, 0));
}

TEST_F(Frame, FirstShowingLogsTheStartAndItsChecks)
{
    showFrame();
    const QStringList log = logTexts();
    EXPECT_TRUE(log.contains(QStringLiteral("JEX4 Version %1.%2.%3 started.").arg(VersionMajor).arg(VersionMinor).arg(VersionBuild)));
    EXPECT_TRUE(log.contains(QStringLiteral("Temp folder is writable!")));
    // Whether the panorama tools are installed depends on the machine; either way it is said.
    EXPECT_TRUE(log.contains(QFileInfo::exists(SettingPath_CPFind)
                                 ? QStringLiteral("Hugin cpfind found at ") + SettingPath_CPFind
                                 : QStringLiteral("Hugin cpfind not found/installed!")));
    // Names of this system's own files and tools, not of another one's.
    EXPECT_TRUE(log.contains(QStringLiteral("Help file qrc:/help/index.html loaded.")));
    // No logged line may name Windows executables or compiled help files.
    for (const QString& line : log) {
        EXPECT_FALSE(line.contains(QStringLiteral(".exe"), Qt::CaseInsensitive)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral(".chm"), Qt::CaseInsensitive)) << line.toStdString();
    }
    EXPECT_TRUE(QFileInfo(DataFolder).isDir());
    // The only dialog of the start is the association question.
    ASSERT_EQ(fake->shown().size(), 1);
    EXPECT_EQ(fake->shown()[0].text, QStringLiteral("Files with the extension .jex4 are currently not associated with "
                                                    "this version of JEX\r\nDo you want to change the file association now?"));
    // It runs once.
    main->hide();
    main->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(fake->shown().size(), 1);
    // The fake dialogs record unexpected calls as errors. An empty list means no dialog appeared
    // without a queued answer.
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

// ---- closing ----

TEST_F(Frame, ClosingAsksEveryChangedProjectAndCancelKeepsTheProgram)
{
    showFrame();
    TF_SMDI* a = newWindow();
    TF_SMDI* b = newWindow();
    ASSERT_TRUE(a && b);
    // Only b is changed, so one question is asked per close attempt.
    a->Project->Changed = false;
    b->Project->Changed = true;
    fake->answerMessage(mrNo); // keep the changed project
    // The refusal stops the whole close. The window stays visible, Closing stays false, and even
    // the unchanged project keeps its window.
    EXPECT_FALSE(main->close());
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(main->Closing);
    EXPECT_EQ(main->MDIChildren().size(), 2); // the unchanged one was not closed either
    main->setWindowTitle(QString());
    main->SetCaption();
    // The caption is not frozen after a refused close, because Closing was never set.
    EXPECT_FALSE(main->windowTitle().isEmpty()); // the caption keeps updating

    fake->answerMessage(mrYes);
    EXPECT_TRUE(main->close());
    EXPECT_TRUE(main->Closing);
    EXPECT_FALSE(main->isVisible());
    // Every queued answer was used: the association answer at showing and one per close attempt.
    EXPECT_EQ(fake->unusedAnswers(), 0);
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

// ---- command line ----

TEST_F(Frame, CommandLineArgumentsJoinIntoOneFile)
{
    // Arguments are joined with single spaces. An empty list gives an empty string, and an empty
    // last argument still adds a space, so "/x/" and "" give "/x/ ".
    struct Row {
        QStringList args;
        QString joined;
    };
    const Row rows[] = {
        {{}, {}},
        {{QStringLiteral("/a/b.jex4")}, QStringLiteral("/a/b.jex4")},
        {{QStringLiteral("/my"), QStringLiteral("oak"), QStringLiteral("core.jex4")}, QStringLiteral("/my oak core.jex4")},
        {{QStringLiteral("/x/"), QString()}, QStringLiteral("/x/ ")},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TF_Main::CommandLineFileName(r.args), r.joined);
}

TEST_F(Frame, CommandLineOpensAProjectNamedAcrossArgumentsAndIgnoresOtherFiles)
{
    // The upper-case extension checks that the project is recognised regardless of case. The text
    // file shares the first word, so the two names differ only after the split point.
    const QString project = dir.path() + QStringLiteral("/Oak Core.JEX4");
    const QString text = dir.path() + QStringLiteral("/Oak notes.txt");
    for (const QString& f : {project, text}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    showFrame();
    // A window that shows the project already: opening it brings that window back.
    TF_SMDI* holder = newWindow();
    TF_SMDI* other = newWindow();
    // holder already bears the project's file, while other stays the active window.
    holder->Project->Filename = project;
    ASSERT_EQ(main->ActiveMDIChild(), other);

    // The arguments join to "<dir>/Oak notes.txt", which is not a project. Nothing opens and the
    // active window stays as it was.
    main->setCommandLineArguments({dir.path() + QStringLiteral("/Oak"), QStringLiteral("notes.txt")});
    main->OpenCommandLineFile();
    EXPECT_EQ(main->ActiveMDIChild(), other);

    // The arguments join to "<dir>/Oak Core.JEX4", which holder bears. That window is activated
    // and no third window is made.
    main->setCommandLineArguments({dir.path() + QStringLiteral("/Oak"), QStringLiteral("Core.JEX4")});
    main->OpenCommandLineFile();
    QCoreApplication::processEvents();
    EXPECT_EQ(main->ActiveMDIChild(), holder);
    EXPECT_EQ(main->MDIChildren().size(), 2);
    // The name kept its case: the window still bears it as given.
    EXPECT_EQ(holder->Project->Filename, project);
}

// ---- wheel ----

TEST_F(Frame, WheelZoomsTheActiveWindowOnlyWhileTheMouseIsOverIt)
{
    showFrame();
    TF_SMDI* w = newWindow();
    ASSERT_NE(w, nullptr);
    // A large image leaves room for the zoom to move both ways from 10.
    addLoadedImage(*w, 2000, 1000);
    w->UpdateArea();
    w->setZoom(10);
    // Each call sends one notch of 120 straight to the image box at (20, 20).
    auto wheel = [&](int delta) {
        const QPointF at(20, 20);
        QWheelEvent e(at, w->PB->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w->PB, &e);
    };
    // The frame zooms only while it records the mouse over the image. Otherwise the wheel leaves
    // the zoom as it is.
    main->MouseOverImage = false;
    wheel(-120);
    EXPECT_EQ(w->zoom(), 10);

    main->MouseOverImage = true;
    // One notch per 120. A negative delta raises the zoom number by one and a positive delta
    // lowers it, so 10 goes to 11 and two positive notches then give 9.
    wheel(-120);
    EXPECT_EQ(w->zoom(), 11);
    wheel(120);
    wheel(120);
    EXPECT_EQ(w->zoom(), 9);
    EXPECT_FALSE(w->Drawing);

    // At zoom 999 a notch leaves the zoom unchanged and starts no drawing.
    w->setZoom(999);
    wheel(-120);
    EXPECT_EQ(w->zoom(), 999);
    EXPECT_FALSE(w->Drawing);

    // Over the docked project window the wheel scrolls that window, never the image.
    w->setZoom(10);
    // The event goes to the tool window, not the image box. The zoom must stay 10 even though
    // MouseOverImage is still true.
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(F_Measurements, &e);
    EXPECT_EQ(w->zoom(), 10);
}

TEST_F(Frame, WheelKeepsTheCanvasPointUnderTheMouse)
{
    showFrame();
    TF_SMDI* w = newWindow();
    ASSERT_NE(w, nullptr);
    if (QMdiSubWindow* sub = w->mdiFrame())
        sub->resize(500, 400);
    QCoreApplication::processEvents();
    // An image far larger than the 500 by 400 window makes both scroll bars active, so the scroll
    // offsets matter.
    addLoadedImage(*w, 4000, 3000);
    w->UpdateArea();
    w->setZoom(14); // 1:5
    w->SB_H->setValue(200);
    w->SB_V->setValue(100);
    const QPoint mouse(100, 80);
    // Mouse and AbsMouse are set as a mouse move would set them. The canvas point under (100, 80)
    // is recorded before zooming.
    w->Mouse = mouse;
    w->AbsMouse = w->ToReal(mouse.x(), mouse.y());
    const QPoint under = w->AbsMouse;
    main->MouseOverImage = true;
    QWheelEvent e(QPointF(mouse), w->PB->mapToGlobal(QPointF(mouse)), QPoint(), QPoint(0, 120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w->PB, &e);
    // A positive notch lowers the zoom number from 14 to 13.
    ASSERT_EQ(w->zoom(), 13);
    // The same window point must map to nearly the same canvas point, which means the scroll bars
    // were moved along with the zoom. The tolerance is 4 canvas pixels.
    const QPoint after = w->ToReal(mouse.x(), mouse.y());
    EXPECT_NEAR(after.x(), under.x(), 4);
    EXPECT_NEAR(after.y(), under.y(), 4);
}

// ---- keys ----

TEST_F(Frame, KeyPreviewNeverTakesKeysFromATextEditor)
{
    showFrame();
    TF_SMDI* w = newWindow();
    ASSERT_NE(w, nullptr);
    // A line editor placed in the frame's tool bar stands for any text field inside the frame.
    auto* edit = new QLineEdit(main.get());
    main->AMM2->addWidget(edit);
    F_Measurements->FillMeasurements(w, false);
    // Marks the node of the first path, so the measurement tree has a selected object for the key
    // to act on.
    F_Measurements->MarkNode(w, F_Measurements->GetNodeByObject(w->PathList.front().get()));
    ASSERT_NE(F_Measurements->FirstSelectedObject(), nullptr);
    // Focus changes take effect only in the active window.
    QApplication::setActiveWindow(main.get());

    // In the editor the key is text.
    edit->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    // With the editor focused, 'I' is ordinary text and opens no dialog.
    QTest::keyClick(edit, Qt::Key_I);
    EXPECT_EQ(edit->text(), QStringLiteral("i"));
    EXPECT_EQ(fake->shown().size(), 1); // only the start-up question

    // Anywhere else in the frame it goes to the measurement tree, which asks for a comment.
    fake->answerInput(QStringLiteral("pith offset"));
    w->PB->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), w->PB);
    // The same key pressed with the image box focused opens the comment query. The answer is
    // stored as the first path's comment.
    QTest::keyClick(w->PB, Qt::Key_I);
    ASSERT_EQ(fake->shown().size(), 2);
    EXPECT_EQ(fake->shown()[1].kind, FakeDialogs::Kind::InputQuery);
    EXPECT_EQ(w->PathList.front()->Comment, QStringLiteral("pith offset"));
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

// ---- drops ----

TEST_F(Frame, DroppedFilesOpenImagesAndIgnoreOthers)
{
    samples::CoreRecipe recipe;
    // A 300 by 60 core saved with an upper-case extension checks that the image is recognised
    // regardless of case.
    recipe.width = 300;
    recipe.height = 60;
    const QString image = dir.path() + QStringLiteral("/Core A.PNG");
    ASSERT_TRUE(samples::makeCore(recipe).save(image, "PNG"));
    const QString other = dir.path() + QStringLiteral("/readme.txt");
    QFile(other).open(QIODevice::WriteOnly);
    showFrame();

    QMimeData data;
    // The drop carries a text file, the image and a file that does not exist, in that order.
    data.setUrls({QUrl::fromLocalFile(other), QUrl::fromLocalFile(image), QUrl::fromLocalFile(dir.path() + "/gone.png")});
    const QPoint at = main->mdiArea()->geometry().center();
    // The enter event must be accepted, otherwise no drop would follow.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(main.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(main.get(), &drop);
    QCoreApplication::processEvents();

    const QList<TF_SMDI*> windows = main->MDIChildren();
    // Only the image was opened, into one new project. The text file and the missing file add
    // neither windows nor images.
    ASSERT_EQ(windows.size(), 1);
    ASSERT_EQ(windows[0]->StitchList.size(), 1u);
    EXPECT_EQ(windows[0]->StitchList[0]->filename, image);
    // The header width matches the saved picture, so the pixels were really read.
    EXPECT_EQ(windows[0]->StitchList[0]->FD->Info.Header.Width, 300);
    EXPECT_TRUE(logTexts().contains(QStringLiteral("Image ") + image + QStringLiteral(" loaded into new project")));
}

// ---- popup ----

TEST_F(Frame, RightClickOnTheEmptyAreaOnlyOpensTheFramePopup)
{
    showFrame();
    TF_SMDI* w = newWindow();
    ASSERT_NE(w, nullptr);
    if (QMdiSubWindow* sub = w->mdiFrame())
        sub->setGeometry(0, 0, 200, 150);
    QWidget* viewport = main->mdiArea()->viewport();
    const QPoint empty(viewport->width() - 5, viewport->height() - 5);
    ASSERT_EQ(viewport->childAt(empty), nullptr);
    // A right click over the image window must not open the frame popup.
    QContextMenuEvent overWindow(QContextMenuEvent::Mouse, QPoint(10, 10), viewport->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(viewport, &overWindow);
    EXPECT_FALSE(main->PAB_Main->isVisible());
    QContextMenuEvent overEmpty(QContextMenuEvent::Mouse, empty, viewport->mapToGlobal(empty));
    QApplication::sendEvent(viewport, &overEmpty);
    EXPECT_TRUE(main->PAB_Main->isVisible());
    // The popup is hidden so it does not stay open after the test.
    main->PAB_Main->hide();
}

// ---- exceptions ----

TEST_F(Frame, ExceptionsEndInTheLogAsFailuresWithoutABox)
{
    // The handler writes the text unchanged into the error log with type 0. It calls no dialog at
    // all, as the call count of zero shows.
    TF_Main::ApplicationEventsException(QStringLiteral("list index out of bounds (3)"));
    ASSERT_FALSE(TF_ErrorLog::Entries().empty());
    EXPECT_EQ(TF_ErrorLog::Entries().back()->AType, 0);
    EXPECT_EQ(TF_ErrorLog::Entries().back()->AMessage, QStringLiteral("list index out of bounds (3)"));
    EXPECT_EQ(fake->callCount(), 0);
}

} // namespace
