// The tool windows in the main window: their menu commands, tool-bar buttons and shortcuts, the
// checked states that follow them, docking into the left site, and their options and places kept
// across a restart by the settings store.
#include "shell/TF_Main.h"

#include "controls/TColorPickerButton.h"
#include "shell/TF_FileManager.h"
#include "shell/TF_Setup.h"

#include "image/TFastDIB.h"
#include "platform/FakeDialogs.h"
#include "platform/Registry.h"
#include "project/Settings.h"
#include "project/ProjectXML.h"
#include "workspace/ProjectWindowIO.h"
#include "project/TJEXProject.h"
#include "project/TArea.h"
#include "project/TStitchObject.h"
#include "shell/SettingsStore.h"
#include "shell/TF_ErrorLog.h"
#include "shell/TF_CloseManager.h"
#include "support/MainWindowTest.h"
#include "support/ModalDialogs.h"
#include "support/ProjectObjects.h"
#include "support/TestHelpers.h"
#include "workspace/TF_BirdView.h"
#include "workspace/ActiveImageWindow.h"
#include "workspace/TF_Grayscale.h"
#include "workspace/TF_Histogram.h"
#include "workspace/TF_Notes.h"
#include "workspace/TF_Measurements.h"
#include "workspace/MeasurementTreeModel.h"
#include "workspace/TF_SMDI.h"
#include "workspace/TF_Tracker.h"
#include "workspace/TF_Zoom.h"
#include "workspace/TRichTextEditor.h"
#include "workspace/ToolWindows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollBar>
#include <QHeaderView>
#include <QPushButton>
#include <QSlider>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class ToolWindows : public testhelpers::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ForgetSettingsStoreState();
        WindowValues() = StoredWindowValues();
        start();
    }
    void TearDown() override
    {
        stop();
        MainWindowTest::TearDown();
        ForgetSettingsStoreState();
    }
    // The main window and its tool windows, made and shown as the program does.
    void start()
    {
        createMain();
        for (const ToolWindowKind& k : ToolWindowKinds())
            k.Make(main.get());
        F_Setup = new TF_Setup(main.get());
        fake->answerMessage(mrNo); // the file association
        main->setCommandLineArguments(commandLine);
        main->show();
        QCoreApplication::processEvents();
    }
    // Closing writes the settings; the windows go with the main window.
    void stop()
    {
        if (!main)
            return;
        main->close();
        main.reset();
        F_Measurements = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void restart()
    {
        stop();
        WindowValues() = StoredWindowValues();
        ForgetSettingsStoreState();
        InitSettingVariables();
        start();
    }
    QAbstractButton* toolButton(QAction* action) const
    {
        return qobject_cast<QAbstractButton*>(main->AMM2->widgetForAction(action));
    }
    // A new project in front with one picture of the given size; none when no window came.
    TF_SMDI* newProjectWithImage(int width, int height)
    {
        main->A_NewProject->trigger();
        QCoreApplication::processEvents();
        TF_SMDI* w = main->ActiveMDIChild();
        if (!w)
            return nullptr;
        TStitchObject* so = testhelpers::addImage(*w, 0, 0, width, height);
        so->FD->SetSize(width, height, 24);
        w->UpdateArea();
        return w;
    }

    QStringList commandLine; // what the next start is given
};

TEST_F(ToolWindows, EachOpensAndClosesFromItsCommandButtonAndKey)
{
    struct Row {
        const char* name;
        QWidget* form;
        QAction* command;
        QAction* button; // the tool bar's action, none when the window has no button
        QKeySequence key;
        bool inMenu = true; // the tracker works through its key only
    };
    const Row rows[] = {
        {"bird view", F_BirdView, main->A_WindowBirdView, nullptr, QKeySequence(Qt::Key_F7)},
        {"magnifier", F_Zoom, main->A_WindowZoom, main->A_Zoom, QKeySequence(Qt::Key_F2)},
        {"histogram", F_Histogram, main->A_WindowHistogram, main->A_WindowHistogram, QKeySequence(Qt::SHIFT | Qt::Key_F6)},
        {"tracker", F_Tracker, main->A_WindowTRacker, nullptr, QKeySequence(Qt::SHIFT | Qt::Key_F5), false},
        {"notes", F_Notes, main->A_Notes, nullptr, QKeySequence(Qt::Key_F9)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_FALSE(r.form->isVisible());
        EXPECT_TRUE(r.command->isEnabled());
        EXPECT_EQ(r.command->shortcut(), r.key);
        EXPECT_EQ(main->M_Windows->actions().contains(r.command), r.inMenu) << "in the Windows menu";

        r.command->trigger();
        EXPECT_TRUE(r.form->isVisible()) << "the menu command shows it";
        main->AMUpdate();
        EXPECT_TRUE(r.command->isChecked());
        r.command->trigger();
        EXPECT_FALSE(r.form->isVisible()) << "and hides it";
        main->AMUpdate();
        EXPECT_FALSE(r.command->isChecked());

        if (r.button) {
            QAbstractButton* button = toolButton(r.button);
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_TRUE(r.form->isVisible()) << "the tool-bar button shows it";
            main->AMUpdate();
            EXPECT_TRUE(button->isChecked());
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_FALSE(r.form->isVisible());
        }

        QApplication::setActiveWindow(main.get());
        QTest::keySequence(main.get(), r.key);
        EXPECT_TRUE(r.form->isVisible()) << "the shortcut shows it";
        QTest::keySequence(main.get(), r.key);
        EXPECT_FALSE(r.form->isVisible());
    }
}

// Each row of the tool-window table is a working window of the main window: built, shown and
// hidden by its command, which is checked with it and stands in the Windows menu where its row
// says, and followed by its stored values.
TEST_F(ToolWindows, EveryRowOfTheTableIsAWorkingToolWindow)
{
    ASSERT_EQ(main->ToolWindowCommands.size(), ToolWindowKinds().size());
    for (qsizetype row = 0; row < ToolWindowKinds().size(); ++row) {
        const ToolWindowKind& k = ToolWindowKinds()[row];
        SCOPED_TRACE(k.Name.toStdString());
        QWidget* form = k.Live();
        ASSERT_NE(form, nullptr);
        QAction* command = main->ToolWindowCommands[row];
        ASSERT_NE(command, nullptr);
        if (k.Action) {
            EXPECT_EQ(main.get()->*k.Action, command) << "the named command is the row's";
        }
        EXPECT_EQ(main->M_Windows->actions().contains(command), k.MenuPlace > 0);
        EXPECT_EQ(command->shortcut(), k.Key);
        const bool shown = form->isVisible();
        for (int i = 0; i < 2; ++i) {
            command->trigger();
            testhelpers::turnEventLoop();
            main->AMUpdate();
            EXPECT_EQ(form->isVisible(), i == 0 ? !shown : shown);
            EXPECT_EQ(command->isChecked(), form->isVisible());
        }
    }
    main->writeSettings();
    for (const ToolWindowKind& k : ToolWindowKinds())
        EXPECT_EQ(k.Values(WindowValues())->Form.data(), k.Live()) << k.Name.toStdString();
}

// Shown the first time, each opens docked on the left, as wide as the dock, not as a small window
// of its own over the others; it can float and dock again.
TEST_F(ToolWindows, ToolWindowsOpenDockedOnTheLeftAtAUsableSizeAndFloatAgain)
{
    for (QWidget* form : std::initializer_list<QWidget*>{F_BirdView, F_Zoom, F_Histogram, F_Tracker}) {
        SCOPED_TRACE(form->objectName().toStdString());
        QDockWidget* carrier = CarrierOf(form);
        ASSERT_NE(carrier, nullptr) << "carried in a dock widget from the first showing on";
        EXPECT_FALSE(carrier->isFloating());
        EXPECT_FALSE(form->isVisible());

        ShowToolWindow(form, true);
        testhelpers::turnEventLoop();
        EXPECT_TRUE(main->IsDocked(form));
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(main->dockWidgetArea(carrier), Qt::LeftDockWidgetArea);
        EXPECT_GE(main->GetDockPos(form).width(), 150) << "as wide as the left dock";

        main->P_Dock->undock(form);
        EXPECT_FALSE(main->IsDocked(form));
        EXPECT_TRUE(carrier->isFloating());
        ASSERT_TRUE(main->P_Dock->dock(form));
        ShowToolWindow(form, false);
    }
}

TEST_F(ToolWindows, NotesDockAtTheBottomAndKeepTheirFontAndPlace)
{
    main->A_Notes->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(F_Notes->isVisible());
    EXPECT_TRUE(main->DP_Bottom->isDocked(F_Notes)) << "docked at the bottom";
    EXPECT_TRUE(F_Notes->Docked);
    EXPECT_EQ(main->dockWidgetArea(CarrierOf(F_Notes)), Qt::BottomDockWidgetArea);
    F_Notes->RTFEditor->SelectFont(QStringLiteral("DejaVu Sans Mono"), 14, 0x00102030);

    restart();
    EXPECT_TRUE(F_Notes->isVisible());
    EXPECT_TRUE(main->DP_Bottom->isDocked(F_Notes));
    EXPECT_TRUE(F_Notes->Docked);
    EXPECT_EQ(F_Notes->RTFEditor->FontName, QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(F_Notes->RTFEditor->FontSize, 14);
    EXPECT_EQ(F_Notes->RTFEditor->FontColor, 0x00102030);

    main->AMUpdate(); // as the idle loop does: the command shows the window's state
    EXPECT_TRUE(main->A_Notes->isChecked());
    main->A_Notes->trigger(); // off: floats where it stood, hidden
    EXPECT_FALSE(F_Notes->isVisible());
    EXPECT_FALSE(main->DP_Bottom->isDocked(F_Notes));
    EXPECT_FALSE(F_Notes->Docked);
}

TEST_F(ToolWindows, NotesTravelWithTheirProjectThroughSavingAndLoading)
{
    const QString file = dir.filePath(QStringLiteral("notes.jex4"));
    main->A_NewProject->trigger();
    QCoreApplication::processEvents();
    TF_SMDI* first = main->ActiveMDIChild();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(F_Notes->EditObject(), first) << "the new window's notes are edited";
    F_Notes->RTFEditor->Editor->insertPlainText(QStringLiteral("Core 12, frost ring"));
    EXPECT_TRUE(first->Project->Changed);
    ASSERT_EQ(SaveProjectXML(first, file, false), 0);
    first->Project->Changed = false;
    first->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(F_Notes->EditObject(), nullptr);

    TF_SMDI* loaded = main->ProcessLoadProject(file);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(F_Notes->EditObject(), loaded);
    EXPECT_EQ(F_Notes->RTFEditor->Editor->toPlainText(), QStringLiteral("Core 12, frost ring"));
    EXPECT_FALSE(loaded->Project->Changed) << "showing the notes changes nothing";

    // A file that cannot be read leaves the notes with the window in front.
    fake->answerMessage(mrOk); // the reader says the file is missing
    EXPECT_EQ(main->ProcessLoadProject(dir.filePath(QStringLiteral("missing.jex4"))), nullptr);
    EXPECT_EQ(fake->unusedAnswers(), 0);
    EXPECT_EQ(F_Notes->EditObject(), main->ActiveMDIChild());
    EXPECT_EQ(F_Notes->RTFEditor->Editor->toPlainText(), QStringLiteral("Core 12, frost ring"));
    loaded->Project->Changed = false;
}

// Tool windows docked on the left can share one place as tabs, and stay so across a restart.
TEST_F(ToolWindows, TabbedToolWindowsStayTabbedAcrossARestart)
{
    for (QWidget* form : std::initializer_list<QWidget*>{F_BirdView, F_Zoom}) {
        ShowToolWindow(form, true);
        ASSERT_TRUE(main->P_Dock->dock(form));
    }
    main->tabifyDockWidget(CarrierOf(F_BirdView), CarrierOf(F_Zoom));
    QCoreApplication::processEvents();
    ASSERT_TRUE(main->tabifiedDockWidgets(CarrierOf(F_BirdView)).contains(CarrierOf(F_Zoom)));

    restart();
    QCoreApplication::processEvents();
    ASSERT_NE(CarrierOf(F_BirdView), nullptr);
    EXPECT_TRUE(main->IsDocked(F_BirdView));
    EXPECT_TRUE(main->IsDocked(F_Zoom));
    EXPECT_TRUE(main->tabifiedDockWidgets(CarrierOf(F_BirdView)).contains(CarrierOf(F_Zoom)));
}

// One call lets a window dock: it floats in its dock widget where it stood, may go to the left
// site only (the bottom panel takes the notes alone), and docking or floating it resizes the left
// dock to what is docked there.
TEST_F(ToolWindows, ARegisteredWindowDocksOnTheLeftAndResizesIt)
{
    auto* form = new QWidget(main.get(), Qt::Tool);
    form->setWindowTitle(QStringLiteral("Another tool"));
    form->setMinimumWidth(430);
    form->setGeometry(200, 150, 430, 300);
    form->show();
    QDockWidget* dock = main->RegisterToolWindow(form);
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(main->RegisterToolWindow(form), dock) << "once";
    EXPECT_FALSE(dock->isFloating());
    EXPECT_TRUE(main->IsDocked(form));
    EXPECT_TRUE(form->isVisible());
    dock->setFloating(true);
    EXPECT_EQ(dock->allowedAreas(), Qt::DockWidgetAreas(Qt::LeftDockWidgetArea));
    EXPECT_FALSE(main->DP_Bottom->accepts(form));

    main->P_Dock->setWidth(2);
    dock->setFloating(false);
    EXPECT_TRUE(testhelpers::runUntil([&] { return main->IsDocked(form) && main->P_Dock->width() >= 430; }));
    EXPECT_TRUE(main->IsDocked(form));
    EXPECT_GE(main->P_Dock->width(), 430) << "the left dock widened to the docked window";
}

// The width the user gives the left dock stays while tool windows come and go there, whatever
// width each would take of its own, and comes back after a restart.
TEST_F(ToolWindows, TheLeftDockKeepsTheWidthTheUserGaveIt)
{
    main->resize(1200, 900);
    QCoreApplication::processEvents();
    QDockWidget* files = CarrierOf(F_FileManager);
    ASSERT_NE(files, nullptr);
    ASSERT_TRUE(main->IsDocked(F_FileManager));
    const int widths[] = {420, 260};
    for (int width : widths) {
        main->resizeDocks({files}, {width}, Qt::Horizontal);
        QCoreApplication::processEvents();
        ASSERT_EQ(files->width(), width);
        for (QWidget* form : std::initializer_list<QWidget*>{F_Histogram, F_Tracker, F_BirdView, F_Zoom}) {
            SCOPED_TRACE(form->objectName().toStdString() + " at " + std::to_string(width));
            ShowToolWindow(form, true);
            QCoreApplication::processEvents();
            ASSERT_TRUE(main->IsDocked(form));
            // No narrower than the window can be while it shows.
            const int least = qMax(width, CarrierOf(form)->minimumSizeHint().width());
            EXPECT_EQ(files->width(), least) << "shown";
            EXPECT_EQ(CarrierOf(form)->width(), least);
            ShowToolWindow(form, false);
            QCoreApplication::processEvents();
            EXPECT_EQ(files->width(), width) << "hidden again";
        }
    }

    restart();
    EXPECT_EQ(CarrierOf(F_FileManager)->width(), widths[1]) << "after a restart";
}

// A drag of the splitter right of the left dock by the user, through the window system: the
// mouse button is down while the dock changes width.
void dragLeftDockEdge(QMainWindow* frame, QWidget* docked, int dx)
{
    const QRect carrier = CarrierOf(docked)->geometry();
    const int extent = frame->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, frame);
    const QPoint grab(carrier.right() + 1 + extent / 2, carrier.center().y());
    QWindow* window = frame->windowHandle();
    QTest::mousePress(window, Qt::LeftButton, {}, grab);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(window, grab + QPoint(dx * step / 4, 0));
    QTest::mouseRelease(window, Qt::LeftButton, {}, grab + QPoint(dx, 0));
    QCoreApplication::processEvents();
}

// A layout left on a larger screen (or on a monitor that is gone) comes back inside the screen the
// program starts on: the main window and every floating tool window lie wholly in its available
// area, title bars included, the left dock is neither wider than half the frame nor too narrow to
// use, and a project given on the command line fits the work area beside it.
TEST_F(ToolWindows, ALayoutLeftOnALargerScreenComesBackInsideTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LT(screen.width(), 1900);
    // The windows are made anew at each start.
    struct Floating {
        const char* name;
        QWidget* (*form)();
        QRect at;
    };
    const Floating floating[] = {
        {"histogram", []() -> QWidget* { return F_Histogram; }, {screen.left() + 1500, screen.top() + 900, 400, 300}}, // right of and below the screen
        {"tracker", []() -> QWidget* { return F_Tracker; }, {screen.left() - 700, screen.top() - 400, 500, 300}}, // left of and above it
        {"magnifier", []() -> QWidget* { return F_Zoom; }, {screen.left() + 100, screen.top() + 100, 2500, 1500}}, // larger than it
    };
    const struct {
        const char* name;
        int dockWidth;
    } rows[] = {{"a wide left dock", 780}, {"a left dock dragged narrow", 60}};
    QTemporaryDir dir;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        main->setGeometry(screen.left() + 300, screen.top() + 200, 1900, 1000);
        testhelpers::turnEventLoop();
        dragLeftDockEdge(main.get(), F_FileManager, r.dockWidth - CarrierOf(F_FileManager)->width());
        ASSERT_EQ(main->P_Dock->width(), r.dockWidth);
        for (QAction* command : {main->A_Notes, main->A_WindowHistogram, main->A_WindowTRacker, main->A_WindowZoom,
                                 main->A_WindowBirdView})
            if (!command->isChecked())
                command->trigger();
        testhelpers::turnEventLoop();
        for (const Floating& f : floating) {
            QDockWidget* carrier = CarrierOf(f.form());
            ASSERT_NE(carrier, nullptr);
            carrier->setFloating(true);
            carrier->setGeometry(f.at);
        }
        testhelpers::turnEventLoop();
        ASSERT_FALSE(screen.contains(main->frameGeometry()));
        // The next start opens a project given on the command line.
        TF_SMDI* w = newProjectWithImage(3000, 400);
        ASSERT_NE(w, nullptr);
        commandLine = {dir.filePath(QStringLiteral("core.jex4"))};
        ASSERT_EQ(SaveProjectXML(w, commandLine.front(), false), 0);

        restart();
        testhelpers::turnEventLoop();
        auto inside = [&](const char* name, const QWidget* window) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(screen.contains(window->frameGeometry()))
                << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
                << window->frameGeometry().width() << "x" << window->frameGeometry().height();
        };
        inside("main window", main.get());
        for (const Floating& f : floating) {
            // Floating in its carrier, or a window of its own until it docks again.
            QDockWidget* carrier = CarrierOf(f.form());
            const QWidget* window = carrier ? static_cast<QWidget*>(carrier) : f.form();
            EXPECT_TRUE(window->isWindow()) << f.name;
            EXPECT_TRUE(window->isVisible()) << f.name;
            inside(f.name, window);
        }
        EXPECT_GE(main->P_Dock->width(), DockSite::UsableWidth);
        EXPECT_LE(main->P_Dock->width(), main->width() / 2) << "the image windows keep room beside the dock";
        ASSERT_EQ(main->MDIChildren().size(), 1);
        const QRect opened = main->MDIChildren().front()->mdiFrame()->geometry();
        EXPECT_TRUE(main->mdiArea()->viewport()->rect().contains(opened))
            << "the project from the command line fits the work area: " << opened.width() << "x" << opened.height()
            << " in " << main->mdiArea()->viewport()->width() << "x" << main->mdiArea()->viewport()->height();
        EXPECT_TRUE(F_BirdView->isVisible());
        EXPECT_TRUE(main->IsDocked(F_BirdView));
        EXPECT_TRUE(F_Notes->isVisible());
        EXPECT_TRUE(main->DP_Bottom->isDocked(F_Notes));
    }
}

// A tool window closed from elsewhere (the grayscale dialog closes the histogram as it goes) closes
// whole, carrier and all: a carrier left behind was a bare title bar that squeezed the left dock to
// its own width, could not be widened, and was gone after a restart. Typing notes leaves the dock
// alone too; the user's drag widens it, and what was open comes back after a restart.
TEST_F(ToolWindows, AToolWindowClosedFromElsewhereClosesWholeAndTheLeftDockKeepsItsWidth)
{
    main->resize(790, 560); // within the screen, so that a restart keeps it
    TF_SMDI* w = newProjectWithImage(600, 100);
    ASSERT_NE(w, nullptr);
    main->A_Notes->trigger();
    main->A_WindowZoom->trigger();
    testhelpers::turnEventLoop();
    main->resizeDocks({CarrierOf(F_FileManager)}, {200}, Qt::Horizontal);
    testhelpers::turnEventLoop();
    ASSERT_EQ(main->P_Dock->width(), 200);

    struct Road {
        const char* name;
        std::function<void()> close;
    };
    const Road roads[] = {
        {"the grayscale dialog closing", [&] {
             TF_Grayscale d;
             d.MDI = w;
             d.show();
             QCoreApplication::processEvents();
             d.reject();
         }},
        {"close()", [] { F_Histogram->close(); }},
        {"hide()", [] { F_Histogram->hide(); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        main->A_WindowHistogram->trigger();
        testhelpers::turnEventLoop();
        ASSERT_TRUE(F_Histogram->isVisible());
        ASSERT_TRUE(main->IsDocked(F_Histogram));
        road.close();
        testhelpers::turnEventLoop();
        EXPECT_FALSE(F_Histogram->isVisible());
        EXPECT_FALSE(CarrierOf(F_Histogram)->isVisible()) << "no title bar stays behind";
        main->AMUpdate();
        EXPECT_FALSE(main->A_WindowHistogram->isChecked());
        EXPECT_EQ(main->P_Dock->width(), 200);
        EXPECT_EQ(CarrierOf(F_Measurements)->width(), 200);
    }

    F_Notes->RTFEditor->Editor->setFocus();
    QTest::keyClicks(F_Notes->RTFEditor->Editor, QStringLiteral("Frost ring in 1816, a wide ring after it."));
    testhelpers::turnEventLoop();
    EXPECT_EQ(main->P_Dock->width(), 200) << "after typing notes";

    dragLeftDockEdge(main.get(), F_FileManager, 100);
    testhelpers::turnEventLoop();
    EXPECT_EQ(main->P_Dock->width(), 300) << "the user widened it";
    w->Project->Changed = false;

    restart();
    testhelpers::turnEventLoop();
    EXPECT_EQ(main->P_Dock->width(), 300);
    for (QWidget* open : std::initializer_list<QWidget*>{F_FileManager, F_Measurements, F_Zoom, F_Notes}) {
        SCOPED_TRACE(open->metaObject()->className());
        EXPECT_TRUE(open->isVisible()) << "open when the program ended, open again";
        EXPECT_TRUE(CarrierOf(open) && CarrierOf(open)->isVisible());
    }
    EXPECT_FALSE(F_Histogram->isVisible());
    EXPECT_FALSE(CarrierOf(F_Histogram) && CarrierOf(F_Histogram)->isVisible());
}

// A store written while tool windows stood hidden in shown carriers (its layout shows the
// carriers, the windows count as closed) opens with them closed, carriers and all, docked or
// floating, and the left dock at a usable width.
TEST_F(ToolWindows, StoredEmptyCarriersDoNotComeBack)
{
    main->A_WindowHistogram->trigger();
    main->A_WindowZoom->trigger();
    testhelpers::turnEventLoop();
    ASSERT_TRUE(main->IsDocked(F_Histogram));
    CarrierOf(F_Zoom)->setFloating(true);
    stop();
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(SettingsKey, false));
        reg.WriteBool(QStringLiteral("HistogramVisible"), false);
        reg.WriteBool(QStringLiteral("ZoomFormVisible"), false);
        ASSERT_TRUE(reg.CloseKey());
    }
    WindowValues() = StoredWindowValues();
    ForgetSettingsStoreState();
    InitSettingVariables();
    start();
    testhelpers::turnEventLoop();
    for (QWidget* form : std::initializer_list<QWidget*>{F_Histogram, F_Zoom}) {
        SCOPED_TRACE(form->metaObject()->className());
        EXPECT_FALSE(form->isVisible());
        ASSERT_NE(CarrierOf(form), nullptr);
        EXPECT_FALSE(CarrierOf(form)->isVisible());
    }
    EXPECT_GE(main->P_Dock->width(), DockSite::UsableWidth);
}

// The frame may squeeze the left dock while the window is small or windows come and go, but it
// never leaves it too narrow to use: the dock gets its width back. Only the user's drag may make
// it that narrow, and then it stays so.
TEST_F(ToolWindows, OnlyTheUsersDragLeavesTheLeftDockNarrowerThanUsable)
{
    main->resize(1600, 1000);
    testhelpers::turnEventLoop();
    QDockWidget* files = CarrierOf(F_FileManager);
    main->resizeDocks({files}, {300}, Qt::Horizontal);
    testhelpers::turnEventLoop();
    ASSERT_EQ(main->P_Dock->width(), 300);

    main->resizeDocks({files}, {60}, Qt::Horizontal);
    testhelpers::turnEventLoop();
    EXPECT_EQ(main->P_Dock->width(), 300) << "squeezed without the user: back to its width";

    dragLeftDockEdge(main.get(), F_FileManager, 100 - files->width());
    testhelpers::turnEventLoop();
    EXPECT_EQ(main->P_Dock->width(), 100) << "dragged there by the user";
    EXPECT_EQ(main->P_Dock->keptWidth(), 100);
    ShowToolWindow(F_Tracker, true);
    testhelpers::turnEventLoop();
    ShowToolWindow(F_Tracker, false);
    testhelpers::turnEventLoop();
    EXPECT_EQ(main->P_Dock->width(), qMax(100, files->minimumSizeHint().width())) << "and kept while windows come and go";
}

TEST_F(ToolWindows, OptionsPlacesAndVisibilitySurviveARestart)
{
    F_Zoom->crosshaircolor = 0x00123456;
    F_Zoom->drawcrosshairs = false;
    F_BirdView->Thumbnailcolor = 0x00654321;
    F_BirdView->BirdHighLight = false;
    F_Tracker->TB_Ver->setValue(321);
    F_Tracker->UD_Ordinate->setValue(200);
    F_Tracker->SB_Log->setChecked(false);
    F_Tracker->SB_DisplayCross->setChecked(false);
    F_Tracker->SE_Smooth->setValue(7);
    main->A_WindowZoom->trigger();
    CarrierOf(F_Zoom)->setFloating(true);
    CarrierOf(F_Zoom)->move(130, 140);
    ShowToolWindow(F_BirdView, true);
    ASSERT_TRUE(main->P_Dock->dock(F_BirdView));
    QCoreApplication::processEvents();

    restart();
    EXPECT_EQ(F_Zoom->crosshaircolor, 0x00123456);
    EXPECT_FALSE(F_Zoom->drawcrosshairs);
    EXPECT_EQ(F_BirdView->Thumbnailcolor, 0x00654321);
    EXPECT_FALSE(F_BirdView->BirdHighLight);
    EXPECT_EQ(F_Tracker->TB_Ver->value(), 321);
    EXPECT_EQ(F_Tracker->UD_Ordinate->value(), 200);
    EXPECT_FALSE(F_Tracker->SB_Log->isChecked());
    EXPECT_FALSE(F_Tracker->leftAxis().Logarithmic);
    EXPECT_FALSE(F_Tracker->SB_DisplayCross->isChecked());
    EXPECT_EQ(F_Tracker->SE_Smooth->value(), 7);
    EXPECT_TRUE(F_Zoom->isVisible());
    EXPECT_EQ(CarrierOf(F_Zoom)->pos(), QPoint(130, 140));
    EXPECT_TRUE(F_BirdView->isVisible());
    EXPECT_TRUE(main->IsDocked(F_BirdView)) << "docked it was, docked it comes back";
}

// The lines of the store file that differ from `before`, each with its old and new text.
std::string storeChangesSince(const QByteArray& before)
{
    const QList<QByteArray> was = before.split('\n');
    const QList<QByteArray> now = testhelpers::fileBytes(Registry::storeFileName()).split('\n');
    std::string changes;
    for (qsizetype i = 0; i < qMax(was.size(), now.size()); ++i) {
        const QByteArray a = was.value(i), b = now.value(i);
        if (a != b)
            changes += "\n  was " + a.toStdString() + "\n  now " + b.toStdString();
    }
    return changes;
}

// What a closing program wrote with every tool window shown, docked, tabbed and moved, the store
// reads and writes back to the byte: every key with its odd name ("_X" the top edge,
// "TrackerFormForm_Height"), and the values of windows that are not built, which only it holds.
TEST_F(ToolWindows, StoredSettingsGoBackByteForByteThroughARestart)
{
    for (QAction* command : {main->A_WindowZoom, main->A_WindowBirdView, main->A_WindowHistogram, main->A_WindowTRacker,
                             main->A_Notes})
        command->trigger();
    testhelpers::turnEventLoop();
    for (QWidget* form : std::initializer_list<QWidget*>{F_Zoom, F_BirdView, F_Histogram, F_Tracker, F_Notes})
        ASSERT_TRUE(form->isVisible()) << form->metaObject()->className();
    const QRect screen = main->screen()->availableGeometry();
    main->move(screen.left() + 31, screen.top() + 42);
    main->resize(screen.width() - 60, screen.height() - 80);
    main->tabifyDockWidget(CarrierOf(F_Histogram), CarrierOf(F_Tracker));
    CarrierOf(F_Zoom)->setFloating(true);
    CarrierOf(F_Zoom)->move(130, 140);
    F_Zoom->crosshaircolor = 0x00123456;
    F_Tracker->SE_Smooth->setValue(7);
    testhelpers::turnEventLoop();
    stop();
    const QByteArray written = testhelpers::fileBytes(Registry::storeFileName());
    for (const char* key : {"MainForm_X", "MainForm_DockLayout", "ZoomForm_Docked", "ZoomForm_D3", "BirdViewForm_Docked",
                            "BirdviewForm_D1", "MeasurementForm_Visible", "FileManagerForm_Docked", "TrackerFormForm_Height",
                            "TrackerFromSmooth", "Histogram_Width", "EditNotesX1", "EditNotesDocked", "StandardDPI"})
        EXPECT_TRUE(written.contains(key)) << key;

    // Read into the store and written back with no window built: all of it is kept as it was.
    WindowValues() = StoredWindowValues();
    ForgetSettingsStoreState();
    InitSettingVariables();
    LoadSettings();
    SaveSettings();
    EXPECT_EQ(storeChangesSince(written), "");
}

TEST_F(ToolWindows, SetupFromTheirPopupsOpensTheHelperPageAndChangesThem)
{
    struct Row {
        const char* name;
        QAction* setup;
    };
    for (const Row& r : {Row{"bird view", F_BirdView->PM_Setup}, Row{"magnifier", F_Zoom->PM_Setup}}) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(r.setup->isEnabled());
        int page = -1;
        testhelpers::whenShown<TF_Setup>([&page](TF_Setup* d) {
            page = d->TV_Select->indexOfTopLevelItem(d->TV_Select->currentItem());
            d->CB_ZoomDisplayCrosshairs->setChecked(!F_Zoom->drawcrosshairs);
            d->CPB_ZoomCrosshairsColor->setColor(0x00102030);
            d->CPB_BirdThumbnailcolor->setColor(0x00405060);
            d->CB_BirdHighlight->setChecked(!F_BirdView->BirdHighLight);
            d->B_Apply->click();
            d->B_Cancel->click();
        });
        const bool crosshairs = F_Zoom->drawcrosshairs, highlight = F_BirdView->BirdHighLight;
        r.setup->trigger();
        EXPECT_EQ(page, 3) << "\"Helper windows\"";
        EXPECT_EQ(F_Zoom->drawcrosshairs, !crosshairs);
        EXPECT_EQ(F_Zoom->crosshaircolor, 0x00102030);
        EXPECT_EQ(F_BirdView->Thumbnailcolor, 0x00405060);
        EXPECT_EQ(F_BirdView->BirdHighLight, !highlight);
    }
}

TEST_F(ToolWindows, BirdViewShowsTheActiveWindowWhenShown)
{
    TF_SMDI* w = newProjectWithImage(3000, 600);
    ASSERT_NE(w, nullptr);

    main->A_WindowBirdView->trigger();
    EXPECT_EQ(F_BirdView->MDIForm, w);
    EXPECT_EQ(F_BirdView->Zoom, w->BirdZoom(F_BirdView->width()));

    main->A_WindowBirdView->trigger();
    w->setZoom(w->zoom() + 3);
    F_BirdView->resize(F_BirdView->width() / 2, F_BirdView->height());
    main->A_WindowBirdView->trigger();
    EXPECT_EQ(F_BirdView->Zoom, w->BirdZoom(F_BirdView->width())) << "framed with the bird zoom of its width now";
    w->Project->Changed = false; // closes without asking
}

// A long core's overview is a strip a few pixels high: docked among the other windows, the bird
// view keeps a usable height and draws the overview at its top; floating, it is as high as the
// overview.
TEST_F(ToolWindows, DockedBirdViewOfALongCoreKeepsAUsableHeight)
{
    TF_SMDI* w = newProjectWithImage(6000, 800);
    ASSERT_NE(w, nullptr);

    main->A_WindowBirdView->trigger();
    QCoreApplication::processEvents();
    ASSERT_TRUE(main->IsDocked(F_BirdView));
    const int z = w->BirdZoom(F_BirdView->width());
    const int strip = w->ScaleBird(w->Area->height(), z);
    ASSERT_LT(strip, TF_BirdView::DockedHeight) << "the overview alone is a strip";
    EXPECT_GE(F_BirdView->height(), TF_BirdView::DockedHeight);
    EXPECT_EQ(F_BirdView->Zoom, z) << "the overview is scaled by the width alone";
    EXPECT_EQ(w->B_Bird.size(), F_BirdView->size());
    EXPECT_EQ(F_BirdView->view().size(), F_BirdView->size());

    main->P_Dock->undock(F_BirdView);
    w->UpdateBird(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(F_BirdView->height(), w->ScaleBird(w->Area->height(), w->BirdZoom(F_BirdView->width())))
        << "floating, as high as the overview";
    w->Project->Changed = false;
}

// Bringing another image window to the front is enough: no Refresh.
TEST_F(ToolWindows, HistogramAndTrackerFollowTheWindowInFront)
{
    QList<TF_SMDI*> windows;
    for (int i = 0; i < 2; ++i) {
        TF_SMDI* w = newProjectWithImage(300, 60);
        ASSERT_NE(w, nullptr);
        windows << w;
    }
    main->A_WindowHistogram->trigger();
    main->A_WindowTRacker->trigger();
    ASSERT_TRUE(F_Histogram->isVisible());
    ASSERT_TRUE(F_Tracker->isVisible());
    for (TF_SMDI* w : {windows[0], windows[1], windows[0]}) {
        main->ActivateMDIChild(w);
        QCoreApplication::processEvents();
        ASSERT_EQ(main->ActiveMDIChild(), w);
        EXPECT_EQ(F_Histogram->MDI, w);
        EXPECT_EQ(F_Tracker->MDI, w);
    }
    for (TF_SMDI* w : windows)
        w->Project->Changed = false;
}

// A small screen with five windows docked on the left (those that found the column full share a
// place as tabs): each, in front, keeps at least the height it needs to be of use, under a title bar as high as its text needs, none laid over another and none
// under the status bar. Crowded, the project window once lay over the histogram's title bar and
// the magnifier shrank to its own.
TEST_F(ToolWindows, CrowdedLeftDockLeavesEveryWindowUsableUnderAWholeTitleBar)
{
    main->resize(1024, 768);
    TF_SMDI* w = newProjectWithImage(6000, 800);
    ASSERT_NE(w, nullptr);
    for (QAction* command : {main->A_WindowBirdView, main->A_WindowZoom, main->A_WindowHistogram})
        command->trigger();
    testhelpers::turnEventLoop();
    ASSERT_EQ(main->size(), QSize(1024, 768));

    struct Row {
        QWidget* form;
        int height; // least height of its contents that is of use
        int width;
    };
    const Row rows[] = {
        {F_FileManager, 100, 50}, // both lists a few rows high
        {F_Measurements, 130, 20},
        {F_BirdView, TF_BirdView::DockedHeight, 50},
        {F_Zoom, TF_Zoom::DockedHeight, TF_Zoom::DockedHeight}, // at least that square
        {F_Histogram, 130, 180},
    };
    const int statusTop = main->statusBar()->geometry().top();
    for (const Row& r : rows) {
        ASSERT_NE(CarrierOf(r.form), nullptr);
        ASSERT_TRUE(main->IsDocked(r.form));
        ASSERT_TRUE(r.form->isVisible());
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.form->objectName().toStdString());
        QDockWidget* carrier = CarrierOf(r.form);
        // Opened where the column was full, it shares a place as a tab: it is looked at in front.
        if (!main->tabifiedDockWidgets(carrier).isEmpty()) {
            carrier->raise();
            testhelpers::turnEventLoop();
        }
        QList<QRect> carriers; // the ones laid out, none behind a tab
        for (const Row& o : rows)
            if (CarrierOf(o.form)->geometry().intersects(main->rect()))
                carriers << CarrierOf(o.form)->geometry();
        ASSERT_TRUE(carriers.contains(carrier->geometry()));
        // The contents as far as the carrier shows them; the other carriers lie clear of it.
        const QRect shown = QRect(r.form->mapTo(main.get(), QPoint(0, 0)), r.form->size()) & carrier->geometry();
        EXPECT_GE(shown.height(), r.height) << "carrier " << carrier->height() << ", contents " << r.form->height();
        EXPECT_GE(shown.width(), r.width);
        EXPECT_LE(carrier->geometry().bottom(), statusTop) << "above the status bar";
        for (const QRect& other : carriers)
            EXPECT_TRUE(other == carrier->geometry() || !carrier->geometry().intersects(other)) << "laid over another";
        // The title bar: the height the carrier asks for above the least contents, at least a line
        // of its font.
        const int title = carrier->minimumSizeHint().height() - r.form->minimumHeight();
        EXPECT_GE(title, carrier->fontMetrics().height());
        EXPECT_GE(r.form->y(), title) << "the title bar is whole";
    }
    w->Project->Changed = false;
}

// Floating, every tool window belongs to the main window as a tool window of it: the window
// manager keeps it above the main window, in its own order, when the main window comes to the
// front. The stacking itself shows only under a window manager; what asks for it shows here.
TEST_F(ToolWindows, FloatingToolWindowsStayToolWindowsOfTheMainWindow)
{
    main->A_Notes->trigger();
    for (QAction* command : {main->A_WindowBirdView, main->A_WindowZoom, main->A_WindowHistogram, main->A_WindowTRacker})
        command->trigger();
    const std::initializer_list<QWidget*> forms = {F_FileManager, F_Measurements, F_BirdView, F_Zoom,
                                                   F_Histogram,   F_Tracker,      F_Notes};
    for (QWidget* form : forms) {
        QDockWidget* carrier = CarrierOf(form);
        ASSERT_NE(carrier, nullptr) << form->objectName().toStdString();
        carrier->setFloating(true);
    }
    QApplication::setActiveWindow(main.get());
    main->activateWindow();
    main->raise();
    testhelpers::turnEventLoop();
    ASSERT_NE(main->windowHandle(), nullptr);
    for (QWidget* form : forms) {
        SCOPED_TRACE(form->objectName().toStdString());
        QDockWidget* carrier = CarrierOf(form);
        EXPECT_TRUE(carrier->isFloating());
        EXPECT_TRUE(carrier->isVisible()) << "still shown with the main window in front";
        EXPECT_TRUE(carrier->isWindow());
        EXPECT_EQ(carrier->windowType(), Qt::Tool);
        EXPECT_EQ(carrier->parentWidget(), main.get());
        ASSERT_NE(carrier->windowHandle(), nullptr);
        EXPECT_EQ(carrier->windowHandle()->transientParent(), main->windowHandle()) << "kept above the main window";
        EXPECT_FALSE(form->isWindow()) << "the form sits inside its carrier, not in a window of its own";
    }
}

} // namespace

// At the first start the project window docks at its first width: the widths of the measurement
// tree's Distance column show beside the names, not beyond the tree's right edge.
TEST_F(ToolWindows, AtTheFirstStartTheTreeShowsItsDistanceColumn)
{
    testhelpers::turnEventLoop();
    QTreeView* tree = F_Measurements->VST;
    ASSERT_TRUE(tree->isVisible());
    ASSERT_FALSE(tree->isColumnHidden(MeasurementTreeModel::ColDistance));
    // Once the tree is longer than its window, its scroll bar takes part of the width.
    const int bar = tree->verticalScrollBar()->isVisible() ? 0 : tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    QHeaderView* header = tree->header();
    const int right = header->sectionViewportPosition(MeasurementTreeModel::ColDistance)
        + header->sectionSize(MeasurementTreeModel::ColDistance);
    EXPECT_LE(right, tree->viewport()->width() - bar) << "tree " << tree->viewport()->width() << " wide";
}

// The rows of the measurement tree in view, by the height of its rows.
double treeRows()
{
    QTreeView* tree = F_Measurements->VST;
    const int row = tree->sizeHintForRow(0);
    EXPECT_GT(row, 0) << "the tree holds a row to measure";
    return row > 0 ? double(tree->viewport()->height()) / row : 0;
}

// At a first start the file manager and the tree share the left column: the tree keeps a dozen
// rows however the window system sizes the frame, until the user moves a border between docks.
TEST_F(ToolWindows, AtTheFirstStartTheTreeKeepsADozenRowsBesideTheFileManager)
{
    ASSERT_TRUE(WindowValues().DockLayout.isEmpty()) << "a first start";
    QDockWidget* tree = CarrierOf(F_Measurements);
    ASSERT_TRUE(F_FileManager->isVisible());
    TF_SMDI* w = newProjectWithImage(10000, 1200);
    ASSERT_NE(w, nullptr);
    w->Project->Changed = false; // closing asks nothing
    for (const QSize frame : {QSize(1366, 768), QSize(1366, 740), QSize(1280, 700), QSize(1366, 748)}) {
        SCOPED_TRACE(frame.height());
        main->resize(frame);
        testhelpers::turnEventLoop();
        EXPECT_GE(treeRows(), 12.0);
        EXPECT_GT(CarrierOf(F_FileManager)->height(), 0);
    }

    // A press on the border and a drag: the height the user gives stays when the frame changes.
    const int before = tree->height();
    const QRect files = CarrierOf(F_FileManager)->geometry();
    ASSERT_LT(files.bottom(), tree->geometry().top()) << "the file manager above the tree";
    const QPoint border(tree->geometry().center().x(), (files.bottom() + tree->geometry().top()) / 2);
    const QPoint to = border + QPoint(0, int(treeRows() - 8) * F_Measurements->VST->sizeHintForRow(0));
    QTest::mousePress(main.get(), Qt::LeftButton, Qt::NoModifier, border);
    QTest::mouseMove(main.get(), to);
    testhelpers::turnEventLoop(); // the layout follows the border on its next turn
    QTest::mouseRelease(main.get(), Qt::LeftButton, Qt::NoModifier, to);
    testhelpers::turnEventLoop();
    const int set = tree->height();
    ASSERT_LT(set, before) << "the border was dragged";
    ASSERT_LT(treeRows(), 12.0) << "the drag made the tree smaller";
    main->resize(1366, 760);
    testhelpers::turnEventLoop();
    EXPECT_NEAR(tree->height(), set, 12) << "only the frame's change is shared out";
    EXPECT_LT(treeRows(), 12.0);
}

// On a small screen every tool window opened from its command docks on the left without squeezing
// the tree, where the user reads the widths, below a dozen rows. The tree's height set by the user
// stays when the close dialog takes the activation from the image window (the self-sizing bird's-eye
// view and magnifier took it back then), and across a restart.
TEST_F(ToolWindows, OpeningTheToolWindowsLeavesTheTreeADozenRowsAndItsHeightStays)
{
    main->resize(1366, 768);
    testhelpers::turnEventLoop();
    TF_SMDI* w = newProjectWithImage(10000, 1200);
    ASSERT_NE(w, nullptr);
    QDockWidget* tree = CarrierOf(F_Measurements);
    for (QAction* command : {main->A_WindowZoom, main->A_WindowHistogram, main->A_WindowBirdView, main->A_WindowTRacker}) {
        SCOPED_TRACE(command->text().toStdString());
        command->trigger();
        testhelpers::turnEventLoop();
        QWidget* form = command == main->A_WindowZoom ? static_cast<QWidget*>(F_Zoom)
            : command == main->A_WindowHistogram      ? static_cast<QWidget*>(F_Histogram)
            : command == main->A_WindowBirdView       ? static_cast<QWidget*>(F_BirdView)
                                                      : static_cast<QWidget*>(F_Tracker);
        EXPECT_TRUE(main->IsDocked(form));
        EXPECT_TRUE(form->isVisible());
        EXPECT_GE(treeRows(), 12.0);
        EXPECT_LE(tree->geometry().bottom(), main->statusBar()->geometry().top()) << "above the status bar";
    }

    w->Project->Changed = false; // a failure below closes without asking
    // The splitter between the file manager and the tree moved down, as the user's drag does.
    QDockWidget* files = CarrierOf(F_FileManager);
    const int set = tree->height() - 40;
    main->resizeDocks({files, tree}, {files->height() + 40, set}, Qt::Vertical);
    testhelpers::turnEventLoop();
    ASSERT_EQ(tree->height(), set);
    F_CloseManager = new TF_CloseManager(main.get());
    int whileAsked = 0;
    testhelpers::whenShown<TF_CloseManager>([&](TF_CloseManager* d) {
        testhelpers::turnEventLoop();
        whileAsked = tree->height();
        d->B_Cancel->click();
    });
    w->Project->Changed = true;
    main->ActivateMDIChild(w);
    main->CloseMDI->trigger();
    testhelpers::turnEventLoop();
    EXPECT_EQ(whileAsked, set) << "while the close dialog shows";
    EXPECT_EQ(tree->height(), set) << "after it";
    w->Project->Changed = false;
    delete F_CloseManager.data(); // closing the program asks no more

    restart();
    testhelpers::turnEventLoop();
    ASSERT_EQ(main->height(), 768) << "brought inside the screen, narrower only";
    EXPECT_EQ(CarrierOf(F_Measurements)->height(), set) << "after a restart";
}
