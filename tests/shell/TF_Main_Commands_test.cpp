// Main window commands: new project, loading through ProcessLoadProject (open windows found by
// canonical path, damaged files leave nothing), saving with and without images, the dialogs'
// type changes, adding images, recent-file entries, closing and the clipboard.
#include "shell/TF_Main.h"

#include "image/TFastDIB.h"
#include "platform/FakeDialogs.h"
#include "platform/PathKind.h"
#include "project/Helpers.h"
#include "project/JEX3Project.h"
#include "project/JEX4_Objects.h"
#include "project/ProjectXML.h"
#include "workspace/ProjectWindowIO.h"
#include "project/Settings.h"
#include "samples/SampleCore.h"
#include "support/ImageWindowTest.h"
#include "support/MainWindowTest.h"
#include "workspace/ActiveImageWindow.h"
#include "workspace/ImageTreeModel.h"
#include "workspace/TF_Measurements.h"
#include "shell/RAXOLink.h"
#include "shell/TF_AdjustDPI.h"
#include "controls/TThinTrackBar.h"
#include "workspace/TF_AddBorder.h"
#include "workspace/TF_Contrast.h"
#include "workspace/TF_Grayscale.h"
#include "workspace/TF_Resample.h"
#include "workspace/TF_Rotate.h"
#include "workspace/TF_SelectAmount.h"
#include "shell/RecentFiles.h"
#include "shell/TF_ErrorLog.h"
#include "controls/TF_Progress.h"
#include "shell/TF_Splash.h"
#include "support/ModalDialogs.h"
#include "support/PictureFiles.h"
#include "support/ProjectObjects.h"
#include "support/SmallDisk.h"
#include "support/TestHelpers.h"
#include "workspace/TF_SMDI.h"
#include "workspace/ToolWindows.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QComboBox>
#include <QCryptographicHash>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QRadioButton>
#include <QCheckBox>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Each test uses a main window from the base fixture (main, the recorded dialogs in fake, the
// temporary folder dir and path()) and these helpers. They write picture and project files, open
// projects the way the File menu does, and close windows without the closing question. Window and
// file checks come after settle(), so windows that were deleted later are really gone.
class Commands : public testhelpers::ShownMainWindowTest {
protected:
    // A picture file of the sample core.
    QString writeImage(const QString& name, int width = 240)
    {
        // The recipe's width comes from the caller and its height is fixed at 40, so the default
        // picture is 240 x 40. The image-menu tests work out their expected sizes from that, e.g.
        // a 3-pixel border on every side gives 246 x 46.
        samples::CoreRecipe recipe;
        recipe.width = width;
        recipe.height = 40;
        const QString file = path(name);
        // Creates any subfolder in the name, so names such as "a/core.png" or "in/core.bmp" can be
        // written into folders that do not exist yet.
        QDir().mkpath(QFileInfo(file).path());
        // The save format is the upper-case suffix: "core.png" gives "PNG" and "a.tif" gives
        // "TIF". A name without a suffix gives an empty format, which QImage::save then has to
        // work out on its own.
        const QByteArray format = QFileInfo(file).suffix().toUpper().toLatin1();
        // EXPECT rather than ASSERT, because a fatal assertion cannot return a value from a
        // helper. A failed write is reported with its path and the name is still returned.
        EXPECT_TRUE(samples::makeCore(recipe).save(file, format.constData())) << file.toStdString();
        return file;
    }

    TF_SMDI* newProject()
    {
        // The new window only becomes the active MDI child once the queued events have run. That
        // is why the events are processed before ActiveMDIChild is read, and callers rely on the
        // returned window being active.
        main->A_NewProject->trigger();
        QCoreApplication::processEvents();
        return main->ActiveMDIChild();
    }

    // A project file with one image and one index point, written by the program's own writer.
    QString writeProject(const QString& name)
    {
        // The image gets the project's name plus ".png", e.g. "Oak.jex4" is paired with
        // "Oak.jex4.png". AMissingImageIsAskedAboveTheProgressBox deletes exactly that file.
        const QString image = writeImage(name + QStringLiteral(".png"));
        TF_SMDI* w = newProject();
        EXPECT_EQ(w->LoadImage(image, true), 0);
        // One index point at (30, 20). Its Path points back at the window's first path, and
        // ownership moves into that path's ObjectList. LoadingAProjectFillsAWindowAndLogsIt
        // expects exactly this one object after reloading.
        auto index = std::make_unique<TIndex>();
        index->Pos = QPoint(30, 20);
        index->Path = w->PathList.front().get();
        w->PathList.front()->ObjectList.push_back(std::move(index));
        const QString file = path(name);
        // Writes the file with the program's XML writer. A return of 0 counts as success here, as
        // it does in every other call to it in these tests.
        EXPECT_EQ(SaveProjectXML(w, file, false), 0);
        // The writing window is closed again, so a later ProcessLoadProject of the file builds a
        // fresh window and does not find this one still open.
        discard(w);
        return file;
    }

    void discard(TF_SMDI* w)
    {
        // Clears the project's and every image's changed flag first.
        // CloseProjectAsksForAChangedProject shows that a changed project makes CloseMDI ask a
        // question, and no answer is armed here.
        w->Project->Changed = false;
        for (const auto& so : w->StitchList)
            so->ImageChanged = false;
        // The window is made active first because CloseMDI is triggered with no argument, so the
        // target must be the active child.
        main->ActivateMDIChild(w);
        main->CloseMDI->trigger();
        settle();
    }

    static void settle()
    {
        // The second call sends the DeferredDelete events that processEvents alone leaves queued.
        // Without it, closed windows would still be listed by MDIChildren() and subWindowList()
        // when the tests check for an empty workspace.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QStringList logTexts() const
    {
        // Messages of the error log in the order they were added. Tests clear the log first and
        // then read last() to get the message of the call under test.
        QStringList texts;
        for (const auto& e : TF_ErrorLog::Entries())
            texts << e->AMessage;
        return texts;
    }
};

// ---- new project ----

TEST_F(Commands, NewProjectCreatesANamedChangedWindow)
{
    TF_SMDI* w = newProject();
    ASSERT_NE(w, nullptr);
    // Projects are numbered as they are created: the first is "New Project 1" and the next "New
    // Project 2". A new project starts out changed, so closing it would ask a question.
    EXPECT_EQ(w->Project->Name, QStringLiteral("New Project 1"));
    EXPECT_TRUE(w->Project->Changed);
    ASSERT_NE(w->mdiFrame(), nullptr);
    EXPECT_EQ(w->mdiFrame()->size(), QSize(640, 480));
    // The measurements window is switched to the new project as soon as it is created.
    EXPECT_EQ(F_Measurements->MDIForm(), w);
    TF_SMDI* second = newProject();
    EXPECT_EQ(second->Project->Name, QStringLiteral("New Project 2"));
    // MDIChildren lists windows in the order they were made.
    EXPECT_EQ(main->MDIChildren(), (QList<TF_SMDI*>{w, second}));
    int entries = 0;
    // The Projects menu holds one entry per open window, plus separators, which are not counted.
    // Two windows give 2.
    for (QAction* a : main->M_Projects->actions())
        entries += a->isSeparator() ? 0 : 1;
    EXPECT_EQ(entries, 2);
}

// ---- loading ----

TEST_F(Commands, LoadingAProjectFillsAWindowAndLogsIt)
{
    const QString file = writeProject(QStringLiteral("Oak.jex4"));
    // The log is cleared after writeProject, so the last entry can only come from this load.
    TF_ErrorLog::ClearLog();
    TF_SMDI* w = main->ProcessLoadProject(file);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Project->Filename, file);
    // A project that was just loaded starts out unchanged, unlike a new one. The image and the
    // index point written by writeProject are both back.
    EXPECT_FALSE(w->Project->Changed);
    ASSERT_EQ(w->StitchList.size(), 1u);
    ASSERT_FALSE(w->PathList.empty());
    EXPECT_EQ(w->PathList.front()->ObjectList.size(), 1u);
    // ProjectLoading is a global flag that must be false again once the load returns.
    EXPECT_FALSE(ProjectLoading);
    EXPECT_EQ(main->ActiveMDIChild(), w);
    EXPECT_EQ(F_Measurements->MDIForm(), w);
    EXPECT_EQ(logTexts().last(), QStringLiteral("JEX4 project ") + file + QStringLiteral(" loaded successfully!"));
}

TEST_F(Commands, LoadingAnOpenProjectBringsItsWindowBack)
{
    const QString file = writeProject(QStringLiteral("Oak.jex4"));
    TF_SMDI* loaded = main->ProcessLoadProject(file);
    ASSERT_NE(loaded, nullptr);
    // Marks the open window changed. If a later call reread the file, this mark would be lost, so
    // the check after the loop proves the window was reused.
    loaded->Project->Changed = true;
    TF_SMDI* other = newProject();
    ASSERT_EQ(main->ActiveMDIChild(), other);
    // The log is cleared here so the check after the loop can show that bringing a window back
    // logs nothing.
    TF_ErrorLog::ClearLog();

    // The same file under other spellings of its path.
    ASSERT_TRUE(QFile::link(file, path(QStringLiteral("link.jex4"))));
    // Three spellings of one file: the exact path, one with "./" and "sub/../" in it, and a
    // symbolic link made in the folder. Each of them must lead back to the same window.
    const QString spellings[] = {file, dir.path() + QStringLiteral("/./sub/../Oak.jex4"), path(QStringLiteral("link.jex4"))};
    for (const QString& name : spellings) {
        SCOPED_TRACE(name.toStdString());
        // Another window is made active before each call, so the check that follows proves
        // ProcessLoadProject brought the loaded window forward.
        main->ActivateMDIChild(other);
        EXPECT_EQ(main->ProcessLoadProject(name), loaded);
        QCoreApplication::processEvents();
        EXPECT_EQ(main->ActiveMDIChild(), loaded);
        // Still two windows: no spelling opened a second copy.
        EXPECT_EQ(main->MDIChildren().size(), 2);
    }
    EXPECT_TRUE(loaded->Project->Changed);
    EXPECT_TRUE(TF_ErrorLog::Entries().empty());
    EXPECT_FALSE(ProjectLoading);

    // Another letter case names another file: it opens in a window of its own.
    const QString upper = path(QStringLiteral("OAK.jex4"));
    // A copy whose name differs only in letter case. It is compared as another file, so loading it
    // makes a third window that holds the new name.
    ASSERT_TRUE(QFile::copy(file, upper));
    TF_SMDI* third = main->ProcessLoadProject(upper);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third, loaded);
    EXPECT_EQ(third->Project->Filename, upper);
    EXPECT_EQ(main->MDIChildren().size(), 3);
}

TEST_F(Commands, AFileThatCannotBeReadLeavesNoWindow)
{
    // One row per unreadable file. exists false means nothing is written, so the file is missing.
    // The other rows write their content: an empty file, bytes that are no project at all, and XML
    // cut off inside an attribute value.
    struct Row {
        const char* name;
        QByteArray content; // empty name with null content: the file is missing
        bool exists;
    };
    const Row rows[] = {
        {"missing.jex4", QByteArray(), false},
        {"empty.jex4", QByteArray(""), true},
        {"garbage.jex4", QByteArray("\x89PNG\r\n\x1a\n not a project at all"), true},
        {"truncated.jex4", QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><JEX4><ProjectData Name=\"x\" DPI=\"12"), true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString file = path(QString::fromLatin1(r.name));
        if (r.exists) {
            // The QFile closes and flushes when the if block ends, so the load below reads the
            // full content.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(r.content);
        }
        TF_ErrorLog::ClearLog();
        // Every kind of failure returns nullptr and leaves nothing behind: no MDI child, no
        // sub-window, no image window, and ProjectLoading cleared.
        EXPECT_EQ(main->ProcessLoadProject(file), nullptr);
        settle();
        EXPECT_TRUE(main->MDIChildren().isEmpty());
        EXPECT_TRUE(main->mdiArea()->subWindowList().isEmpty());
        EXPECT_TRUE(ImageWindows().isEmpty());
        EXPECT_FALSE(ProjectLoading);
        const QStringList log = logTexts();
        ASSERT_FALSE(log.isEmpty());
        // The last log entry names the file, its AType is 0, and no entry in the whole log claims
        // a successful load.
        EXPECT_EQ(log.last(), QStringLiteral("Error loading JEX4 project ") + file);
        EXPECT_EQ(TF_ErrorLog::Entries().back()->AType, 0);
        for (const QString& line : log)
            EXPECT_FALSE(line.contains(QStringLiteral("loaded successfully")));
        // The measurements window is left pointing at no window.
        EXPECT_EQ(F_Measurements->MDIForm(), nullptr);
    }
}

// The question about a missing image comes while the progress box of the load is up: the box
// stays on screen but no longer on top, and the question belongs to the main window.
TEST_F(Commands, AMissingImageIsAskedAboveTheProgressBox)
{
    // The progress box is created as a child of the main window and stored in the global
    // F_Progress before the load, so the load has a box to show.
    F_Progress = new TF_Progress(main.get());
    const QString file = writeProject(QStringLiteral("Oak.jex4"));
    // Deleting the image written beside the project means the project names a file that is no
    // longer there.
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("Oak.jex4.png"))));
    // Real widget dialogs replace the recorded ones here, so the question becomes a QMessageBox
    // that whenShown can catch while it is on screen.
    setDialogs(std::make_unique<WidgetDialogs>());
    bool asked = false;
    // The callback runs while the box is open inside the load. It checks the progress box's state
    // at that moment and then clicks "&No", which declines to find the image elsewhere.
    testhelpers::whenShown<QMessageBox>([&](QMessageBox* box) {
        asked = true;
        EXPECT_TRUE(box->text().startsWith(QStringLiteral("Can\u00b4t locate image")));
        EXPECT_TRUE(F_Progress->isVisible());
        EXPECT_FALSE(F_Progress->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(box->parentWidget() ? box->parentWidget()->window() : nullptr, main.get());
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("&No"))
                b->click();
    });
    TF_SMDI* w = main->ProcessLoadProject(file);
    EXPECT_TRUE(asked);
    ASSERT_NE(w, nullptr);
    // Answering No still opens the project, but without the image it could not find.
    EXPECT_TRUE(w->StitchList.empty());
    // Once the load is over, the progress box stays on top again.
    EXPECT_TRUE(F_Progress->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(Commands, LoadProjectCommandOpensTheChosenFile)
{
    const QString file = writeProject(QStringLiteral("Beech.jex4"));
    // A cancelled file dialog opens nothing.
    fake->cancelFile();
    main->A_LoadProject->trigger();
    EXPECT_TRUE(main->MDIChildren().isEmpty());
    // The second trigger is answered with the project file and filter 1. The third recorded dialog
    // is that file dialog, and its filter string lists description and pattern pairs separated by
    // "|".
    fake->answerFile(file, 1);
    main->A_LoadProject->trigger();
    settle();
    ASSERT_EQ(main->MDIChildren().size(), 1);
    EXPECT_EQ(main->MDIChildren()[0]->Project->Filename, file);
    ASSERT_EQ(fake->shown().size(), 3);
    EXPECT_EQ(fake->shown()[2].request.filter, QStringLiteral("JEX4 project files|*.jex4|JEX3.x measurement files|*.jex"));
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

// ---- dialogs ----

TEST_F(Commands, SaveDialogsFollowTheChosenFilter)
{
    // filter is the index picked in the dialog, and name is what was typed. project and image are
    // the names the type-change handlers return. An empty expectation means the handler returns an
    // empty string for that row.
    struct Row {
        int filter;
        QString name;
        QString project; // SD_ProjectTypeChange
        QString image;   // SD_ImageTypeChange
    };
    // Rows, worked through: filter 1 makes a project ".jex4" and an image ".bmp", and filter 2
    // makes ".jex" and ".jpg". Filter 3 keeps the project name, returning empty, and gives
    // "Core.Scan.png" because only the last suffix changes. A name without a suffix just gets one
    // added. Filter 4 returns empty for both. The image handler keeps only the file name and drops
    // the folder.
    const Row rows[] = {
        {1, QStringLiteral("/data/core.jex"), QStringLiteral("/data/core.jex4"), QStringLiteral("core.bmp")},
        {2, QStringLiteral("/data/core.jex4"), QStringLiteral("/data/core.jex"), QStringLiteral("core.jpg")},
        {3, QStringLiteral("/data/Core.Scan.PNG"), QString(), QStringLiteral("Core.Scan.png")},
        {1, QStringLiteral("noext"), QStringLiteral("noext.jex4"), QStringLiteral("noext.bmp")},
        {4, QStringLiteral("core.bmp"), QString(), QString()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name.toStdString());
        EXPECT_EQ(TF_Main::SD_ProjectTypeChange(r.filter, r.name), r.project);
        EXPECT_EQ(TF_Main::SD_ImageTypeChange(r.filter, r.name), r.image);
    }
    // A folder typed into the image dialog stays as it is.
    EXPECT_EQ(TF_Main::SD_ImageTypeChange(2, dir.path()), QString());
    // Both save dialogs of the main window have their type-change handlers set.
    EXPECT_TRUE(main->SD_Image.onTypeChange);
    EXPECT_TRUE(main->SD_Project.onTypeChange);
}

// ---- save project ----

TEST_F(Commands, TheImageListsSaveProjectIsTheMainWindowsSaveProject)
{
    TF_SMDI* w = newProject();
    ASSERT_EQ(w->LoadImage(writeImage(QStringLiteral("core.png")), true), 0);
    // The measurements window must be filled for the project and its actions updated before its
    // Save Project action is enabled.
    F_Measurements->FillMeasurements(w, false);
    F_Measurements->AM_MeasurementsUpdate();
    ASSERT_TRUE(F_Measurements->A_SaveProject->isEnabled());
    const QString file = path(QStringLiteral("FromTree.jex4"));
    fake->answerFile(file, 1);
    // The action in the image tree saves through the main window's command, so the file is written
    // and the window takes the name.
    F_Measurements->A_SaveProject->trigger();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(w->Project->Filename, file);
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

TEST_F(Commands, SaveProjectWithoutImagesWritesTheFile)
{
    TF_SMDI* w = newProject();
    const QString file = path(QStringLiteral("Empty.jex4"));
    fake->answerFile(file, 1);
    main->A_SaveProject->trigger();
    // The second recorded dialog is the save dialog. A project never saved starts in the data
    // folder, with its project name and filter 1.
    ASSERT_EQ(fake->shown().size(), 2);
    const FileDialogRequest& request = fake->shown()[1].request;
    EXPECT_EQ(request.fileName, QStringLiteral("New Project 1"));
    EXPECT_EQ(request.filterIndex, 1);
    EXPECT_EQ(request.initialDir, GetDataFolder());
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(w->Project->Filename, file);
    EXPECT_FALSE(w->Project->Changed);
    // A successful save clears Changed and logs a line that names the file.
    EXPECT_EQ(logTexts().last(), QStringLiteral("Project ") + file + QStringLiteral(" saved successfully!"));

    // The next save starts in the project's folder with its name and format.
    w->Project->Filename = path(QStringLiteral("Older.jex"));
    fake->cancelFile();
    main->A_SaveProject->trigger();
    ASSERT_EQ(fake->shown().size(), 3);
    EXPECT_EQ(fake->shown()[2].request.initialDir, dir.path());
    EXPECT_EQ(fake->shown()[2].request.fileName, QStringLiteral("Older.jex"));
    EXPECT_EQ(fake->shown()[2].request.filterIndex, 2);
}

// However a project is saved, the project row of the image tree is told at once and shows it saved,
// and the window's caption is set anew; a save that fails leaves both showing the changes.
TEST_F(Commands, EverySaveRoadShowsTheProjectSavedInTheRowAndTheCaption)
{
    TF_SMDI* w = newProject();
    // JPEG is used because the older format holds it; OlderFormatIsRefusedForPngImages shows a PNG
    // image is refused there.
    ASSERT_EQ(w->LoadImage(writeImage(QStringLiteral("oak.jpg")), true), 0); // the older format holds it
    F_Measurements->FillMeasurements(w, false);
    ImageTreeModel* images = F_Measurements->imageModel();
    // The project is the top-level row 0 of the image tree, and the assertion checks it maps back
    // to this window.
    const QModelIndex projectRow = images->index(0, 0);
    ASSERT_EQ(images->GetNodeWindow(images->nodeFromIndex(projectRow)), w);
    const QString jex4 = path(QStringLiteral("Oak.jex4"));
    const QString jex = path(QStringLiteral("Oak.jex"));
    // file is the caption a successful road must leave. saves false marks the road that is
    // expected to fail.
    struct Road {
        const char* name;
        QString file;
        std::function<void()> take;
        bool saves = true;
    };
    const Road roads[] = {
        {"File > Save Project", jex4, [&] {
             fake->answerFile(jex4, 1);
             main->A_SaveProject->trigger();
         }},
        {"File > Save Project with the older format", jex, [&] {
             fake->answerFile(jex, 2);
             main->A_SaveProject->trigger();
         }},
        {"reload button of a project file", jex4, [&] {
             w->Project->Filename = jex4;
             w->SB_UpdateRAXOClick();
         }},
        {"reload button of an older project file", jex, [&] {
             w->Project->Filename = jex;
             w->SB_UpdateRAXOClick();
         }},
        {"reload button where nothing can be written", path(QStringLiteral("no such folder/Oak.jex4")), [&] {
             w->Project->Filename = path(QStringLiteral("no such folder/Oak.jex4"));
             fake->answerMessage(mrOk);
             w->SB_UpdateRAXOClick();
         }, false},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // Every road starts from a changed project whose row shows icon slot 8. The "stale"
        // caption makes any rewrite of the caption visible.
        w->document().setChanged(true);
        ASSERT_EQ(images->IconSlot(images->nodeFromIndex(projectRow)), 8);
        w->setWindowTitle(QStringLiteral("stale"));
        // Records every dataChanged of the tree model made while the road runs.
        QSignalSpy told(images, &QAbstractItemModel::dataChanged);
        road.take();
        settle();
        // A road that saves clears Changed and moves the row to slot 9. A failed road leaves slot
        // 8 and the project changed.
        EXPECT_EQ(w->Project->Changed, !road.saves);
        EXPECT_EQ(images->IconSlot(images->nodeFromIndex(projectRow)), road.saves ? 9 : 8);
        bool rowTold = false;
        // The project row counts as told when a recorded signal's first index is row 0 with no
        // valid parent, i.e. the top-level project row.
        for (const QList<QVariant>& signal : told)
            rowTold = rowTold || (signal[0].toModelIndex().row() == projectRow.row() && !signal[0].toModelIndex().parent().isValid());
        EXPECT_EQ(rowTold, road.saves) << "the project row is repainted at once";
        // The caption is rewritten to the file's name only when the save succeeds; after a failure
        // it still reads "stale", and the window stays marked modified.
        EXPECT_EQ(testhelpers::captionText(*w), road.saves ? road.file : QStringLiteral("stale"));
        EXPECT_EQ(w->isWindowModified(), !road.saves);
    }
    discard(w);
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

TEST_F(Commands, OlderFormatIsRefusedForPngImages)
{
    TF_SMDI* w = newProject();
    const QString image = writeImage(QStringLiteral("scan.png"));
    ASSERT_EQ(w->LoadImage(image, true), 0);
    const QString before = w->Project->Filename;
    const QString target = path(QStringLiteral("scan.jex"));
    // Filter 2 asks for the older format while the project holds a PNG image.
    fake->answerFile(target, 2);
    main->A_SaveProject->trigger();
    // The third recorded dialog is a ShowMessage box with the refusal text, not a second file
    // dialog.
    ASSERT_EQ(fake->shown().size(), 3);
    EXPECT_EQ(fake->shown()[2].kind, FakeDialogs::Kind::ShowMessage);
    EXPECT_TRUE(fake->shown()[2].text.startsWith(QStringLiteral("Can\u00b4t save this project to the selected file format!\r\n")));
    // The refusal leaves the old file name, creates no file at the target, and logs the save
    // error.
    EXPECT_EQ(w->Project->Filename, before);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(logTexts().last(), QStringLiteral("Error saving project to ") + target);
}

TEST_F(Commands, UnsavedImagesOfferToSaveEverythingIntoOneFolder)
{
    TF_SMDI* w = newProject();
    auto so = std::make_unique<TStitchObject>();
    // An image that only exists in memory: 20 x 10 at 24 bits, named "Not saved", so no file on
    // disk backs it.
    so->FD->SetSize(20, 10, 24);
    so->filename = QStringLiteral("Not saved");
    w->document().addImage(std::move(so), false);

    // A Cancel answer to the unsaved-images question ends the save. The second recorded dialog is
    // that question.
    fake->answerMessage(mrCancel);
    main->A_SaveProject->trigger();
    ASSERT_EQ(fake->shown().size(), 2);
    EXPECT_EQ(fake->shown()[1].text, QStringLiteral("The images contained in this project were not yet saved!\r\n"
                                                    "Save images and project into one folder?"));

    // A Yes answer goes on to the "Save project to..." file dialog, which is cancelled here. Four
    // dialogs are recorded in all.
    fake->answerMessage(mrYes);
    fake->cancelFile();
    main->A_SaveProject->trigger();
    ASSERT_EQ(fake->shown().size(), 4);
    EXPECT_EQ(fake->shown()[3].kind, FakeDialogs::Kind::SaveFile);
    EXPECT_EQ(fake->shown()[3].request.title, QStringLiteral("Save project to..."));
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

// ---- save project and images to ----

TEST_F(Commands, SaveToGivesEveryImageAFileOfItsOwn)
{
    TF_SMDI* w = newProject();
    // Two images share the name core.png in different folders, and x.bmp sits beside the first.
    // Each width differs so every written file can be matched to its image.
    const QString a = writeImage(QStringLiteral("a/core.png"), 100);
    const QString b = writeImage(QStringLiteral("b/core.png"), 120);
    const QString x = writeImage(QStringLiteral("a/x.bmp"), 140);
    ASSERT_EQ(w->LoadImage(a, true), 0);
    // A pasted image with no file, 60 x 30 and marked changed. It is the second image in the list.
    auto pasted = std::make_unique<TStitchObject>();
    pasted->FD->SetSize(60, 30, 24);
    pasted->filename = QStringLiteral("Not saved");
    pasted->ImageChanged = true;
    w->document().addImage(std::move(pasted), false);
    ASSERT_EQ(w->LoadImage(b, true), 0);
    ASSERT_EQ(w->LoadImage(x, true), 0);
    ASSERT_EQ(w->StitchList.size(), 4u);

    QDir().mkpath(path(QStringLiteral("out")));
    const QString target = path(QStringLiteral("out/C.jex4"));
    fake->answerFile(target, 1);
    main->A_SaveProjectTo->trigger();

    // Worked out per index: image 0 keeps "core.png". Image 1 has no file and becomes C_2.jpg, the
    // project's name plus its 1-based position. Image 2's name core.png is already taken in out,
    // so it becomes C_3.png and keeps its kind. Image 3 keeps "x.bmp".
    const QString expected[] = {path(QStringLiteral("out/core.png")), path(QStringLiteral("out/C_2.jpg")),
                                path(QStringLiteral("out/C_3.png")), path(QStringLiteral("out/x.bmp"))};
    const int widths[] = {100, 60, 120, 140};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w->StitchList[size_t(i)]->filename, expected[i]);
        // Each image's new file name is stored on it, and reading the file back gives that image's
        // width.
        QImage written(expected[i]);
        EXPECT_EQ(written.width(), widths[i]);
    }
    // The pasted image is no longer changed once it has been written.
    EXPECT_FALSE(w->StitchList[1]->ImageChanged);
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_EQ(w->Project->Filename, target);
    // The sources stay where they were.
    EXPECT_EQ(QImage(a).width(), 100);
    EXPECT_EQ(QImage(b).width(), 120);
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

TEST_F(Commands, SaveToWithEmbeddedImagesAnsweredNoWritesOnlyTheProject)
{
    // SettingEmbedImages is a global setting. When it is on, Save To asks whether to write the
    // images anyway.
    SettingEmbedImages = true;
    TF_SMDI* w = newProject();
    const QString a = writeImage(QStringLiteral("in/core.png"));
    ASSERT_EQ(w->LoadImage(a, true), 0);
    QDir().mkpath(path(QStringLiteral("out")));
    const QString target = path(QStringLiteral("out/P.jex4"));
    fake->answerFile(target, 1);
    // A No answer means only the project file is written. The image keeps its old file name, while
    // the project takes the new one.
    fake->answerMessage(mrNo);
    main->A_SaveProjectTo->trigger();
    EXPECT_EQ(fake->shown().last().text, QStringLiteral("You have selected to embed images into JEX project files.\r\n"
                                                        "Save images anyway?"));
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_EQ(QDir(path(QStringLiteral("out"))).entryList(QDir::Files), QStringList{QStringLiteral("P.jex4")});
    EXPECT_EQ(w->StitchList[0]->filename, a);
    EXPECT_EQ(w->Project->Filename, target);
}

TEST_F(Commands, SaveToOverAnExistingFileAsksAndCancelKeepsIt)
{
    TF_SMDI* w = newProject();
    const QString target = path(QStringLiteral("Kept.jex4"));
    {
        // The file holds "old", so the check after Cancel can prove it was not rewritten.
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    const QString before = w->Project->Filename;
    fake->answerFile(target, 1);
    fake->answerMessage(mrCancel);
    main->A_SaveProjectTo->trigger();
    // Replacing a file asks with Yes and Cancel only. Cancel keeps the file's bytes and the
    // project's old name.
    EXPECT_EQ(fake->shown().last().text, target + QStringLiteral("\r\nalready exists!\r\nReplace file and attached images?"));
    EXPECT_EQ(fake->shown().last().buttons, (TMsgDlgButtons{mbYes, mbCancel}));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    EXPECT_EQ(w->Project->Filename, before);
}

// Save Project and images to keeps every picture as it is: an unchanged one whose file exists is
// copied byte for byte, whatever its kind; a changed one is written in its own file's kind, with
// the project's resolution, lossless where that kind is; one without a file becomes B_i.jpg. The
// project reopened from the new folder shows every picture as the window did: a picture written
// as shown drops no border of its file any more, a copied one still does.
TEST_F(Commands, SaveToKeepsEachPictureAsItIsAndWritesTheChangedOnesInTheirOwnKind)
{
    // Unchanged keeps the loaded pixels. Changed inverts them and marks the image changed. NoFile
    // does the same and also names the image "Not saved".
    enum class State { Unchanged, Changed, NoFile };
    struct Row {
        const char* ext;
        const char* kind; // as the content says
        State state;
    };
    // Four file kinds times three states gives 12 rows, and two ".jpeg" rows make 14. kind is the
    // name QImageReader gives from the content: "jpeg" for jpg and "tiff" for tif.
    std::vector<Row> rows;
    for (const char* ext : {"jpg", "png", "bmp", "tif"})
        for (State state : {State::Unchanged, State::Changed, State::NoFile})
            rows.push_back({ext, ext == QLatin1String("jpg") ? "jpeg" : ext == QLatin1String("tif") ? "tiff" : ext, state});
    // A JPEG named ".jpeg" is copied under its name; changed, it is written as the ".jpg" SaveImage writes.
    rows.push_back({"jpeg", "jpeg", State::Unchanged});
    rows.push_back({"jpeg", "jpeg", State::Changed});
    const char* stateNames[] = {"unchanged", "changed", "no file"};

    TF_SMDI* w = newProject();
    // Every picture that is written must carry this resolution, which is checked per row below.
    w->document().setStartResolution(2400);
    QList<QByteArray> sourceBytes;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        // The source is "in/<row>_<state>.<ext>", e.g. row 4 (png, changed) is "in/4_1.png". Its
        // width is 90 + row, 94 here, so every picture has its own size.
        const QString source = writeImage(QStringLiteral("in/%1_%2.%3").arg(i).arg(int(r.state)).arg(QLatin1String(r.ext)), 90 + int(i));
        // The source bytes are kept to compare the unchanged copies byte for byte.
        sourceBytes << testhelpers::fileBytes(source);
        ASSERT_EQ(w->LoadImage(source, true), 0) << source.toStdString();
        TStitchObject* so = w->StitchList.back().get();
        // A border to drop is set and the image is loaded again. The shown pictures, and the sizes
        // checked after reopening, are the pictures as this setting gives them.
        so->DropBorder = 2;
        w->ReloadImage(so);
        if (r.state != State::Unchanged) {
            // Inverted pixels: far from what the file holds.
            TFastDIB& fd = *so->FD;
            // Each row of the 24-bit picture is walked as 3 bytes per pixel, so 3 * Width bytes
            // are inverted per row.
            for (int y = 0; y < fd.AbsHeight; ++y) {
                auto* row = static_cast<quint8*>(fd.Scanlines[y]);
                for (int x = 0; x < 3 * fd.Info.Header.Width; ++x)
                    row[x] = quint8(255 - row[x]);
            }
            so->ImageChanged = true;
        }
        if (r.state == State::NoFile)
            so->filename = QStringLiteral("Not saved");
    }
    // The pictures as the window shows them, before the save.
    std::vector<TFastDIB> shown(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        shown[i].MakeCopy(*w->StitchList[i]->FD, true);

    QDir().mkpath(path(QStringLiteral("out")));
    const QString target = path(QStringLiteral("out/B.jex4"));
    fake->answerFile(target, 1);
    main->A_SaveProjectTo->trigger();
    settle();
    // No answer is left over: the file dialog was the only thing asked.
    EXPECT_EQ(fake->unusedAnswers(), 0);
    EXPECT_FALSE(w->Project->Changed);
    EXPECT_EQ(w->Project->Filename, target);

    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(std::string(r.ext) + ", " + stateNames[int(r.state)]);
        const TStitchObject& so = *w->StitchList[i];
        // NoFile rows become B_<row+1>.jpg, e.g. row 2 (jpg, no file) gives B_3.jpg. Other rows
        // keep their base name in out. A changed ".jpeg" is written as ".jpg", so row 13 gives
        // "out/13_1.jpg".
        const QString expected = r.state == State::NoFile
            ? path(QStringLiteral("out/B_%1.jpg").arg(i + 1))
            : path(QStringLiteral("out/%1_%2.%3")
                       .arg(i)
                       .arg(int(r.state))
                       .arg(r.state == State::Changed && QLatin1String(r.ext) == QLatin1String("jpeg")
                                ? QStringLiteral("jpg")
                                : QLatin1String(r.ext)));
        EXPECT_EQ(so.filename, expected);
        EXPECT_FALSE(so.ImageChanged);
        const QByteArray written = testhelpers::fileBytes(expected);
        // The table of what went where, for whoever reads the run.
        const auto sum = [](const QByteArray& bytes) {
            return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16).toStdString();
        };
        std::printf("| %-4s | %-9s | %8lld | %s | %-8s | %8lld | %s |\n", r.ext, stateNames[int(r.state)],
                    qint64(sourceBytes[qsizetype(i)].size()), sum(sourceBytes[qsizetype(i)]).c_str(),
                    qPrintable(QFileInfo(expected).fileName()), qint64(written.size()), sum(written).c_str());
        // Unchanged rows are copies, so their bytes must equal the source's and nothing more is
        // checked.
        if (r.state == State::Unchanged) {
            EXPECT_EQ(written, sourceBytes[qsizetype(i)]) << "copied byte for byte";
            continue;
        }
        QImageReader reader(expected);
        // The format is read from the content, not the suffix. A picture without a file must be a
        // real JPEG whatever the source kind was.
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), QByteArray(r.state == State::NoFile ? "jpeg" : r.kind));
        const QImage read = reader.read();
        // The dots per metre are turned into dots per inch (1 inch = 0.0254 m) and rounded: 2400
        // dpi is about 94488 per metre.
        EXPECT_EQ(qRound(read.dotsPerMeterX() * 0.0254), 2400) << "the project's resolution";
        TFastDIB back;
        ASSERT_EQ(LoadPictureToDIB(back, expected), 0);
        ASSERT_EQ(back.Info.Header.Width, shown[i].Info.Header.Width);
        ASSERT_EQ(back.AbsHeight, shown[i].AbsHeight);
        // Only changed pictures of a kind other than JPEG must match exactly. JPEG output,
        // including every no-file picture, only has to stay close.
        const bool lossless = r.state == State::Changed && QLatin1String(r.kind) != QLatin1String("jpeg");
        qint64 total = 0;
        int firstX = -1, firstY = -1;
        for (int y = 0; y < back.AbsHeight; ++y)
            for (int x = 0; x < back.Info.Header.Width; ++x) {
                const QRgb a = testhelpers::fdPixel(back, x, y), b = testhelpers::fdPixel(shown[i], x, y);
                // d is the sum of the three channel differences of one pixel. The first pixel that
                // differs is kept for the failure message.
                const int d = qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
                total += d;
                if (d && firstX < 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        if (lossless)
            EXPECT_EQ(firstX, -1) << "first difference at (" << firstX << ", " << firstY << ")";
        else
            EXPECT_LT(double(total) / (3.0 * back.Info.Header.Width * back.AbsHeight), 4.0) << "quality 95 stays close";
    }

    // Reopened from the new folder: every picture at its size, nothing missing, nothing asked.
    const qsizetype asked = fake->shown().size();
    discard(w);
    TF_SMDI* reopened = main->ProcessLoadProject(target);
    ASSERT_NE(reopened, nullptr);
    ASSERT_EQ(reopened->StitchList.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // Every reopened picture has the size the window showed before the save.
        EXPECT_EQ(reopened->StitchList[i]->Width, shown[i].Info.Header.Width) << i;
        EXPECT_EQ(reopened->StitchList[i]->Height, shown[i].AbsHeight) << i;
    }
    EXPECT_FALSE(reopened->Project->Changed);
    EXPECT_EQ(fake->shown().size(), asked);
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

// The older format's refusal comes before any picture is written beside the project.
TEST_F(Commands, SaveToTheOlderFormatRefusesAProjectItCannotHoldBeforeWritingAnything)
{
    const QString image = writeImage(QStringLiteral("in/core.jpg"));
    QDir().mkpath(path(QStringLiteral("out")));
    TF_SMDI* w = newProject();
    ASSERT_EQ(w->LoadImage(image, true), 0);
    // The same JPEG is loaded twice, so the project has two images, which the older format cannot
    // hold.
    ASSERT_EQ(w->LoadImage(image, true), 0);
    const qsizetype shown = fake->shown().size();
    fake->answerFile(path(QStringLiteral("out/Oak.jex")), 1);
    main->A_SaveProjectTo->trigger();
    settle();
    // Exactly two new dialogs: the file dialog and the refusal box with JEX3RefusalText.
    ASSERT_EQ(fake->shown().size(), shown + 2);
    EXPECT_EQ(fake->shown().last().text, JEX3RefusalText);
    // The refusal comes first, so out stays empty. The image keeps its source name, and the
    // project stays changed and unnamed.
    EXPECT_TRUE(QDir(path(QStringLiteral("out"))).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(w->StitchList[0]->filename, image);
    EXPECT_TRUE(w->Project->Filename.isEmpty());
    EXPECT_TRUE(w->Project->Changed);
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
    discard(w);
}

// On a full disk the save to a new place says so once, keeps the old project and image files byte
// for byte and leaves the project as it was: not saved, under its own name, the new one not listed
// as recent. An image that cannot go there stops the save before the project file is touched.
TEST_F(Commands, SaveToOnAFullDiskKeepsTheOldFilesAndTheProjectUnsaved)
{
    // A small disk that can be filled. The test is skipped where none can be made.
    testhelpers::SmallDisk disk;
    SKIP_WITHOUT_SMALL_DISK(disk);
    // BMP: the image's copy is as large as its pixels, far more than the project file. PNG is left
    // out: the toolkit's encoder leaks when its write fails, and this file runs with the leak check.
    const QString source = writeImage(QStringLiteral("in/core.bmp"), 600);
    // embed true answers No to writing images, so only the project file can fail. Otherwise the
    // image copy fails first. The third row leaves 16 KiB free, room for the project file but not
    // for the image.
    const struct {
        const char* what;
        bool embed;        // images embedded and not saved beside the project: the project alone is written
        qint64 freeBytes;  // left on the disk
        bool imageFails;   // else the project file fails
    } rows[] = {
        {"embedded image, the project file alone", true, 0, false},
        {"nothing fits", false, 0, true},
        {"room for the project file only", false, 16 * 1024, true},
    };
    const QString target = disk.path(QStringLiteral("P.jex4"));
    const QString copy = disk.path(QStringLiteral("core.bmp"));
    // Both target files are set to these 3000 bytes before each row, so any overwrite shows.
    const QByteArray old(3000, 'o');
    // Lists the recent-file entries in menu order, so the test can check a failed save adds none.
    auto recent = [this] {
        QStringList files;
        for (int i = 0; i < main->HL->entryCount(); ++i)
            files << main->HL->entryFile(i);
        return files;
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        SettingEmbedImages = r.embed;
        // The disk is emptied and the old files written again, so every row starts from the same
        // two files.
        disk.empty();
        QFile::remove(target);
        QFile::remove(copy);
        ASSERT_NO_FATAL_FAILURE(testhelpers::writeFileBytes(target, old));
        ASSERT_NO_FATAL_FAILURE(testhelpers::writeFileBytes(copy, old));
        TF_SMDI* w = newProject();
        ASSERT_EQ(w->LoadImage(source, true), 0);
        TStitchObject* so = w->StitchList.front().get();
        w->Project->Changed = true;
        const QString before = w->Project->Filename;
        const QStringList recentBefore = recent();
        // Arms the file dialog, the Yes to replacing the old file, and, only when images are
        // embedded, the No to writing images anyway. The same answers are used for the failing
        // attempt and the retry.
        auto saveTo = [&] {
            fake->answerFile(target, 1);
            fake->answerMessage(mrYes); // replace the old file and images
            if (r.embed)
                fake->answerMessage(mrNo); // no images beside the project
            main->A_SaveProjectTo->trigger();
        };

        // Fills the disk until only freeBytes remain, before the save runs.
        ASSERT_TRUE(disk.fillLeaving(r.freeBytes));
        const qsizetype shown = fake->shown().size();
        saveTo();
        QStringList errors;
        // Only error boxes shown by this attempt are collected. There must be exactly one, naming
        // the file that failed and saying the disk is full.
        for (qsizetype i = shown; i < fake->shown().size(); ++i)
            if (fake->shown()[i].type == mtError)
                errors << fake->shown()[i].text;
        ASSERT_FALSE(errors.isEmpty()) << "the failure is told";
        EXPECT_EQ(errors.size(), 1) << "and told once: " << errors.join('\n').toStdString();
        EXPECT_TRUE(errors.first().contains(r.imageFails ? copy : target)) << errors.first().toStdString();
        EXPECT_TRUE(errors.first().contains(QStringLiteral("The disk is full"))) << "and why: " << errors.first().toStdString();
        EXPECT_EQ(testhelpers::fileBytes(target), old);
        EXPECT_EQ(testhelpers::fileBytes(copy), old);
        // Only the two old files remain on the disk, and both keep their bytes.
        EXPECT_EQ(disk.entries(), (QStringList{QStringLiteral("P.jex4"), QStringLiteral("core.bmp")}))
            << "no temporary is left";
        // The project stays changed under its old name, the recent list is unchanged, and the
        // image keeps its source file name.
        EXPECT_TRUE(w->Project->Changed);
        EXPECT_EQ(w->Project->Filename, before);
        EXPECT_EQ(recent(), recentBefore);
        EXPECT_EQ(so->filename, source);

        // With room again the same command goes through: the failure was the disk's alone.
        disk.empty();
        saveTo();
        EXPECT_NE(testhelpers::fileBytes(target), old);
        // On the retry the project file is new. The image copy is rewritten unless the images are
        // embedded, and the target becomes the first recent entry.
        EXPECT_EQ(testhelpers::fileBytes(copy) == old, r.embed) << "the image is copied unless embedded";
        EXPECT_FALSE(w->Project->Changed);
        EXPECT_EQ(w->Project->Filename, target);
        EXPECT_EQ(recent().value(0), target);
        EXPECT_EQ(so->filename, r.embed ? source : copy);
        EXPECT_EQ(fake->unusedAnswers(), 0);
        discard(w);
    }
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

// A plain save that the disk refuses leaves the project under its own name, unsaved and not listed
// as recent, and the old file as it was.
TEST_F(Commands, SaveOnAFullDiskKeepsTheProjectUnderItsOwnName)
{
    testhelpers::SmallDisk disk;
    SKIP_WITHOUT_SMALL_DISK(disk);
    // Embedded images, so the plain save writes the project file alone.
    SettingEmbedImages = true;
    const QString target = disk.path(QStringLiteral("P.jex4"));
    const QByteArray old(3000, 'o');
    ASSERT_NO_FATAL_FAILURE(testhelpers::writeFileBytes(target, old));
    TF_SMDI* w = newProject();
    ASSERT_EQ(w->LoadImage(writeImage(QStringLiteral("in/core.bmp"), 600), true), 0);
    w->Project->Changed = true;
    const QString before = w->Project->Filename;
    const int recentBefore = main->HL->entryCount();

    // No room at all, so writing the project file must fail.
    ASSERT_TRUE(disk.fillLeaving(0));
    const qsizetype shown = fake->shown().size();
    fake->answerFile(target, 1);
    main->A_SaveProject->trigger();
    int told = 0;
    for (qsizetype i = shown; i < fake->shown().size(); ++i)
        told += fake->shown()[i].type == mtError && fake->shown()[i].text.contains(target);
    EXPECT_EQ(told, 1) << "the failure is told once";
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The old bytes are still in the file, the project stays changed under its old name, and no
    // recent entry is added.
    EXPECT_EQ(f.readAll(), old);
    EXPECT_TRUE(w->Project->Changed);
    EXPECT_EQ(w->Project->Filename, before);
    EXPECT_EQ(main->HL->entryCount(), recentBefore);
    EXPECT_EQ(fake->unusedAnswers(), 0);
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
    discard(w);
}

// ---- images ----

TEST_F(Commands, AddImageLoadsEveryChosenFileInOrder)
{
    TF_SMDI* w = newProject();
    const QString a = writeImage(QStringLiteral("one.png"), 100);
    const QString b = writeImage(QStringLiteral("two.bmp"), 150);
    // Both files are answered in one dialog. They are loaded in the order given, so the PNG comes
    // first and the BMP second.
    fake->answerFile(QStringList{a, b});
    main->A_AddImage->trigger();
    ASSERT_EQ(w->StitchList.size(), 2u);
    EXPECT_EQ(w->StitchList[0]->filename, a);
    EXPECT_EQ(w->StitchList[1]->filename, b);
    EXPECT_EQ(fake->shown().last().request.title, QStringLiteral("Locate image"));
}

// The dialog lists every picture the image road opens, and nothing it refuses.
TEST_F(Commands, AddImageOffersEveryPictureTheImageRoadOpens)
{
    TF_SMDI* w = newProject();
    // The dialog is cancelled; only the filter it was given is used below.
    fake->cancelFile();
    main->A_AddImage->trigger();
    const QString filter = fake->shown().last().request.filter;
    // The filter has exactly one description and one pattern list, and the patterns are separated
    // by ";".
    const QStringList parts = filter.split(QLatin1Char('|'));
    ASSERT_EQ(parts.size(), 2) << filter.toStdString();
    EXPECT_EQ(parts[0], QStringLiteral("Supported image files"));
    const QStringList patterns = parts[1].split(QLatin1Char(';'));

    // Every kind the image loader reads must match a pattern. The loader's success is asserted
    // first, so a pattern is only required for pictures that really open.
    for (const char* name : {"a.jpg", "a.jpeg", "a.bmp", "a.png", "a.tif", "a.tiff"}) {
        const QString file = writeImage(QString::fromLatin1(name));
        TFastDIB picture;
        ASSERT_EQ(LoadPictureToDIB(picture, file), 0) << name;
        EXPECT_TRUE(QDir::match(patterns, QFileInfo(file).fileName())) << name << " is not offered";
    }
    // Kinds that are not offered: text, project files and TGA.
    for (const char* name : {"a.txt", "a.jex4", "a.tga"})
        EXPECT_FALSE(QDir::match(patterns, QString::fromLatin1(name))) << name;
    // The new window is left unchanged, so nothing asks to save it.
    w->Project->Changed = false;
}

TEST_F(Commands, RecentFileEntriesOpenExistingFilesOnly)
{
    // A single "&" is removed and "&&" becomes "&". "&&&x" reads as "&&", giving "&", then "&x",
    // giving "x", so the result is "&x".
    EXPECT_EQ(TF_Main::StripAccessKeys(QStringLiteral("/d/&Oak && Ash.png")), QStringLiteral("/d/Oak & Ash.png"));
    EXPECT_EQ(TF_Main::StripAccessKeys(QStringLiteral("&&&x")), QStringLiteral("&x"));

    const QString image = writeImage(QStringLiteral("Oak & Ash.png"));
    // A menu caption doubles every "&" in the path, so the entry must turn it back into the real
    // file name.
    QString caption = image;
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // An entry for a file that does not exist opens no window.
    QAction gone(QStringLiteral("&") + path(QStringLiteral("gone.png")));
    main->DynamicMenuExecute(&gone);
    settle();
    EXPECT_TRUE(main->MDIChildren().isEmpty());

    // An image entry makes a new window holding that image.
    QAction entry(caption);
    main->DynamicMenuExecute(&entry);
    settle();
    ASSERT_EQ(main->MDIChildren().size(), 1);
    ASSERT_EQ(main->MDIChildren()[0]->StitchList.size(), 1u);
    EXPECT_EQ(main->MDIChildren()[0]->StitchList[0]->filename, image);

    const QString project = writeProject(QStringLiteral("Recent.jex4"));
    // A project entry opens the project as a second window and makes it active.
    QAction projectEntry(project);
    main->DynamicMenuExecute(&projectEntry);
    settle();
    ASSERT_EQ(main->MDIChildren().size(), 2);
    EXPECT_EQ(main->ActiveMDIChild()->Project->Filename, project);
}

// ---- closing and the clipboard ----

TEST_F(Commands, CloseProjectAsksForAChangedProject)
{
    TF_SMDI* w = newProject();
    ASSERT_TRUE(w->Project->Changed);
    // No keeps the changed project open. Yes closes it and removes its sub-window.
    fake->answerMessage(mrNo);
    main->CloseMDI->trigger();
    settle();
    EXPECT_EQ(main->MDIChildren(), QList<TF_SMDI*>{w});
    fake->answerMessage(mrYes);
    main->CloseMDI->trigger();
    settle();
    EXPECT_TRUE(main->MDIChildren().isEmpty());
    EXPECT_TRUE(main->mdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

TEST_F(Commands, PasteMakesANewProjectOfTheClipboardPicture)
{
    QImage picture(64, 32, QImage::Format_RGB32);
    // A solid 64 x 32 picture is put on the clipboard, and events are processed so the change
    // reaches the application before AMUpdate checks whether Paste is enabled.
    picture.fill(QColor(10, 200, 30));
    QGuiApplication::clipboard()->setImage(picture);
    QCoreApplication::processEvents();
    main->AMUpdate();
    ASSERT_TRUE(main->A_PasteImage->isEnabled());
    main->A_PasteImage->trigger();
    settle();
    ASSERT_EQ(main->MDIChildren().size(), 1);
    TF_SMDI* w = main->MDIChildren()[0];
    // Paste makes one new, visible project window holding one image of the clipboard picture's
    // size.
    ASSERT_EQ(w->StitchList.size(), 1u);
    EXPECT_EQ(w->StitchList[0]->FD->Info.Header.Width, 64);
    EXPECT_EQ(w->StitchList[0]->FD->AbsHeight, 32);
    EXPECT_TRUE(w->isVisible());
    // The clipboard is emptied so later tests do not see the picture.
    QGuiApplication::clipboard()->clear();
}

// ---- older projects ----

// Every road to a .jex file goes through the one import or the one export: a file that cannot be
// read or written is told in a box, and no window, recent-file entry, caption or file takes the name.
// A picture too large to read is refused on every road that opens a picture file, and what the
// user is shown says how large it is, not only that the file could not be read.
TEST_F(Commands, EveryRoadToAPictureTooLargeToReadSaysItsSize)
{
    // Each file claims the size in its header that the shown message must quote. The bytes come
    // from helpers that build such headers.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* size;
    } pictures[] = {
        {"huge.jpg", testhelpers::jpegClaiming(65000, 65000), "65000 x 65000"},
        {"huge.png", testhelpers::pngClaiming(200000, 200000), "200000 x 200000"},
        // Beyond what the toolkit's own reader takes, and run-length data can claim any size.
        {"huge.bmp", testhelpers::runLengthBmp(50000, 50000, 8, QByteArray("\0\1", 2)), "50000 x 50000"},
    };
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.name);
        const QString file = path(QString::fromLatin1(picture.name));
        testhelpers::writeFileBytes(file, picture.bytes);
        // A saved project whose one image becomes the huge picture after it was saved.
        const QString projectImage = writeImage(QStringLiteral("project-") + QString::fromLatin1(picture.name));
        TF_SMDI* saved = newProject();
        ASSERT_EQ(saved->LoadImage(projectImage, true), 0);
        const QString project = projectImage + QStringLiteral(".jex4");
        ASSERT_EQ(SaveProjectXML(saved, project, false), 0);
        discard(saved);
        struct Road {
            const char* name;
            std::function<void()> take;
        };
        // Every way a picture file can be opened. Each road ends in a box whose text must quote
        // the claimed size.
        const Road roads[] = {
            {"Add image", [&] {
                 newProject();
                 fake->answerFile(QStringList{file});
                 main->A_AddImage->trigger();
             }},
            {"Open", [&] { main->OpenFile(file); }},
            {"recent-file entry", [&] {
                 QAction entry(file);
                 main->DynamicMenuExecute(&entry);
             }},
            {"file drop on the main window", [&] { main->AcceptFiles({file}); }},
            {"file manager", [&] { emit ActiveImageWindow::instance().openRequested(file); }},
            {"file drop on an image window", [&] {
                 // The holder keeps a small image, so the drop goes to a window that already has
                 // one.
                 TF_SMDI* holder = newProject(); // it holds an image: it stays
                 ASSERT_EQ(holder->LoadImage(writeImage(QStringLiteral("small.png")), true), 0);
                 holder->AcceptFiles({file});
             }},
            {"a project's image", [&] {
                 // The project file is unchanged, but its image is now the huge file, so loading
                 // the project reaches it.
                 testhelpers::writeFileBytes(projectImage, picture.bytes);
                 main->ProcessLoadProject(project);
             }},
        };
        for (const Road& road : roads) {
            SCOPED_TRACE(road.name);
            const qsizetype before = fake->shown().size();
            road.take();
            settle();
            // Some box must appear, and the last one shown must name the size. All windows are
            // then closed before the next road.
            ASSERT_GT(fake->shown().size(), before) << "nothing was shown";
            const QString shown = fake->shown().last().text;
            EXPECT_TRUE(shown.contains(QLatin1String(picture.size))) << shown.toStdString();
            for (TF_SMDI* w : main->MDIChildren())
                discard(w);
        }
    }
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

TEST_F(Commands, EveryRoadToAnOlderProjectThatFailsSaysSoAndChangesNothing)
{
    const QString older = path(QStringLiteral("Oak 1987.jex"));
    {
        QFile f(older);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is only zero bytes, so every opening road must call it damaged.
        f.write(QByteArray(296 * 3, '\0'));
    }
    struct Road {
        const char* name;
        std::function<void()> take;
    };
    // Every way a .jex file can be opened: the Load dialog with filter 2, a recent entry, a drop,
    // the command line and the link's import.
    const Road opening[] = {
        {"Load Project with the JEX3 filter", [&] {
             fake->answerFile(older, 2);
             main->A_LoadProject->trigger();
         }},
        {"recent-file entry", [&] {
             QAction entry(older);
             main->DynamicMenuExecute(&entry);
         }},
        {"file drop", [&] { main->AcceptFiles({older}); }},
        {"command line", [&] {
             // The path contains a space, so it reaches the command line as several arguments, and
             // the message must still name the whole path.
             main->setCommandLineArguments(older.split(QLatin1Char(' ')));
             main->OpenCommandLineFile();
         }},
        {"RAXO OPEN", [&] { main->Link->ImportProject(older); }},
    };
    for (const Road& road : opening) {
        SCOPED_TRACE(road.name);
        const qsizetype asked = fake->shown().size();
        road.take();
        settle();
        ASSERT_GT(fake->shown().size(), asked);
        // Records of zeros: no image record first, so nothing of it is read.
        EXPECT_EQ(fake->shown().last().text, QStringLiteral("The file ") + older + QStringLiteral(" is damaged!"));
        EXPECT_TRUE(main->MDIChildren().isEmpty());
        // After a failure there is no window, no recent entry, and the main title is still the
        // bare version title.
        EXPECT_EQ(main->HL->entryCount(), 0);
        EXPECT_EQ(main->windowTitle(), QStringLiteral("JEX %1.%2").arg(VersionMajor).arg(VersionMinor));
    }

    // A project that the older format could hold: one JPEG image, one path.
    TF_SMDI* w = newProject();
    ASSERT_EQ(w->LoadImage(writeImage(QStringLiteral("oak.jpg")), true), 0);
    const QString own = path(QStringLiteral("Oak.jex4"));
    // The window gets a name and caption of its own, which must survive both failing writes.
    w->Project->Filename = own;
    w->SetCaption();
    // The folder does not exist, so writing there fails.
    const QString target = path(QStringLiteral("no such folder/Oak written.jex"));
    const Road writing[] = {
        {"Save Project with the JEX3 filter", [&] {
             fake->answerFile(target, 2);
             main->A_SaveProject->trigger();
         }},
        {"reload button", [&] {
             w->Project->Filename = target;
             w->SB_UpdateRAXOClick();
             w->Project->Filename = own;
         }},
    };
    for (const Road& road : writing) {
        SCOPED_TRACE(road.name);
        // mrOk answers the error box of each road. The box's text starts with the target, and no
        // file, name, caption or recent entry is taken.
        fake->answerMessage(mrOk);
        road.take();
        settle();
        EXPECT_TRUE(fake->shown().last().text.startsWith(QStringLiteral("An error occured while saving to ") + target))
            << fake->shown().last().text.toStdString();
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_EQ(w->Project->Filename, own);
        EXPECT_EQ(testhelpers::captionText(*w), own);
        EXPECT_EQ(main->HL->entryCount(), 0);
    }
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
    EXPECT_EQ(fake->unusedAnswers(), 0);
}

// A name whose bytes are no UTF-8 reaches the program with U+FFFD in their place, and no call gets
// the file back by it: every road says that the name cannot be used, none that the file is missing.
TEST_F(Commands, EveryRoadToAFileWhoseNameIsNoUtf8SaysTheNameCannotBeUsed)
{
    // Raw file names are built from bytes, because the name contains a byte that is no UTF-8 and
    // cannot be written as a QString.
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray rawProject = folder + "/Eiche \xE9.jex4";
    const QByteArray rawFolder = folder + "/Kerne \xE9";
    struct RemoveRaw { // the toolkit cannot remove what it cannot name
        QByteArray file, folder;
        // Removes both raw names with POSIX calls when the test leaves, even after a failed
        // ASSERT.
        ~RemoveRaw()
        {
            ::unlink(file.constData());
            ::rmdir(folder.constData());
        }
    } removeRaw{rawProject, rawFolder};
    ASSERT_EQ(::mkdir(rawFolder.constData(), 0700), 0);
    // O_EXCL makes creation fail if the name already exists. The file holds the smallest JEX4
    // document with one path.
    const int fd = ::open(rawProject.constData(), O_CREAT | O_WRONLY | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    const QByteArray content = R"(<JEX4><Path Name="p"/></JEX4>)";
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
    // Decoding puts U+FFFD where the bad byte was, so this QString names no file on disk.
    const QString project = QFile::decodeName(rawProject);
    const QString unusable = unusableFileNameText();

    struct Road {
        const char* name;
        std::function<void()> take;
    };
    // Every opening road must say the name cannot be used and must not say the file does not
    // exist. No window opens.
    const Road opening[] = {
        {"Load Project", [&] {
             fake->answerFile(project, 1);
             main->A_LoadProject->trigger();
         }},
        {"file drop", [&] { main->AcceptFiles({project}); }},
        {"command line", [&] {
             main->setCommandLineArguments({project});
             main->OpenCommandLineFile();
         }},
        {"second start", [&] { main->OneInstanceNewInstanceLoad({project}); }},
    };
    for (const Road& road : opening) {
        SCOPED_TRACE(road.name);
        const qsizetype asked = fake->shown().size();
        road.take();
        settle();
        ASSERT_GT(fake->shown().size(), asked);
        const QString text = fake->shown().last().text;
        EXPECT_TRUE(text.contains(project) && text.contains(unusable)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("does not exist"))) << text.toStdString();
        EXPECT_TRUE(main->MDIChildren().isEmpty());
    }

    // Saving into the folder of such a name.
    TF_SMDI* w = newProject();
    // A project saved into the raw folder, by its decoded name.
    const QString target = QFile::decodeName(rawFolder) + QStringLiteral("/core.jex4");
    // mrOk answers the error box. The message names the target, adds the unusable-name text and
    // asks for another name or folder.
    fake->answerMessage(mrOk);
    fake->answerFile(target, 1);
    main->A_SaveProject->trigger();
    settle();
    EXPECT_EQ(fake->shown().last().text, QStringLiteral("An error occured while saving to ") + target + QStringLiteral("\r\n\r\n")
                                             + unusable + QStringLiteral(" Please choose another name or folder."));
    EXPECT_NE(w->Project->Filename, target);
    // The project is left unchanged.
    w->document().setChanged(false);
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

// ---- image, window and help commands ----

TEST_F(Commands, ImageCommandsChangeTheActiveWindowsPixelsAndRepaint)
{
    struct Row {
        const char* name;
        QAction* TF_Main::*command;
        std::function<QRgb(const QImage&, int, int)> expected; // from the file's picture
    };
    // Each row names a main-window action by member pointer and gives the expected pixel at (x,
    // y), worked out from the file's picture. "Mirror horizontally" reads row height-1-y, so on
    // 240 x 40 the point (7, 3) expects the file's (7, 36). "Mirror vertically" reads column
    // width-1-x. Both set alpha to full to compare with fdPixel.
    const Row rows[] = {
        {"Invert", &TF_Main::Invert, [](const QImage& p, int x, int y) {
             const QRgb c = p.pixel(x, y);
             return qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c));
         }},
        {"Mirror horizontally", &TF_Main::MirrorH,
         [](const QImage& p, int x, int y) { return p.pixel(x, p.height() - 1 - y) | 0xFF000000u; }},
        {"Mirror vertically", &TF_Main::MirrorV,
         [](const QImage& p, int x, int y) { return p.pixel(p.width() - 1 - x, y) | 0xFF000000u; }},
    };
    const QString file = writeImage(QStringLiteral("core.png"));
    // The file's picture in RGB32, read once and shared by every row.
    const QImage picture = QImage(file).convertToFormat(QImage::Format_RGB32);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TF_SMDI* w = newProject();
        ASSERT_EQ(w->LoadImage(file, true), 0);
        // Draws the window before the command, so the copy can show the background changed after
        // it.
        w->SmoothDraw(true);
        const QImage before = w->B_Background.copy();
        // The actions are enabled by AMUpdate, which needs a window holding one image.
        main->AMUpdate();
        QAction* command = main.get()->*r.command;
        ASSERT_TRUE(command->isEnabled());
        command->trigger();
        const TFastDIB& fd = *w->StitchList[0]->FD;
        // Sample points: both corners, one near the start and one in the middle, (120, 21) of the
        // 240 x 40 picture.
        for (QPoint p : {QPoint(0, 0), QPoint(7, 3), QPoint(picture.width() - 1, picture.height() - 1), QPoint(120, 21)})
            EXPECT_EQ(testhelpers::fdPixel(fd, p.x(), p.y()), r.expected(picture, p.x(), p.y()))
                << "at " << p.x() << ", " << p.y();
        EXPECT_TRUE(w->StitchList[0]->ImageChanged);
        EXPECT_NE(w->B_Background, before) << "the window shows the new pixels";
        discard(w);
    }
}

TEST_F(Commands, ImageMenuOpensTheWindowsDialogsAndRunsTheirOperation)
{
    // answer arms the dialog's reply before the trigger, because the dialog is shown inside the
    // trigger. size is the image afterwards, worked from 240 x 40.
    struct Row {
        const char* name;
        QAction* TF_Main::*command;
        std::function<void()> answer; // arms the dialog's answer before the command runs
        QSize size;                   // of the image afterwards, from 240 x 40
    };
    // Add Border with symmetric sides and 3 on the left gives 246 x 46. Resample to pixels without
    // keeping the ratio gives 120 x 20. Rotate by 90 swaps the sides to 40 x 240. Sharpen and
    // Soften keep the size.
    const Row rows[] = {
        {"Sharpen", &TF_Main::Sharpen,
         [] { testhelpers::whenShown<TF_SelectAmount>([](TF_SelectAmount* d) { d->TB_Amount->setValue(2); d->accept(); }); },
         {240, 40}},
        {"Soften", &TF_Main::Soften,
         [] { testhelpers::whenShown<TF_SelectAmount>([](TF_SelectAmount* d) { d->accept(); }); }, {240, 40}},
        {"Add Border", &TF_Main::AddBorder, [] {
             testhelpers::whenShown<TF_AddBorder>([](TF_AddBorder* d) {
                 d->CB_Symmetric->setChecked(true);
                 d->SE_Left->setValue(3);
                 d->B_Ok->click();
             });
         }, {246, 46}},
        {"Resample", &TF_Main::A_Resample, [] {
             testhelpers::whenShown<TF_Resample>([](TF_Resample* d) {
                 d->RB_Pixel->click();
                 d->CB_Keep->setChecked(false);
                 d->SE_PixelWidth->setValue(120);
                 d->SE_PixelHeight->setValue(20);
                 d->B_Ok->click();
             });
         }, {120, 20}},
        {"Rotate", &TF_Main::A_Rotate,
         [] { testhelpers::whenShown<TF_Rotate>([](TF_Rotate* d) { d->RB_90->setChecked(true); d->accept(); }); },
         {40, 240}},
    };
    const QString file = writeImage(QStringLiteral("core.png"));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TF_SMDI* w = newProject();
        ASSERT_EQ(w->LoadImage(file, true), 0);
        main->AMUpdate();
        QAction* command = main.get()->*r.command;
        ASSERT_TRUE(command->isEnabled());
        r.answer();
        command->trigger();
        const TStitchObject& so = *w->StitchList[0];
        EXPECT_TRUE(so.ImageChanged);
        EXPECT_EQ(QSize(so.Width, so.Height), r.size);
        discard(w);
    }

    // The gates of the first-image commands answer before any dialog (the menu items themselves
    // are disabled then).
    TF_SMDI* w = newProject();
    ASSERT_EQ(w->LoadImage(file, true), 0);
    ASSERT_EQ(w->LoadImage(writeImage(QStringLiteral("second.png")), true), 0);
    // With two images the menu items are disabled, so the Execute methods are called directly.
    // Each shows the single-image message and changes no pixel.
    for (void (TF_Main::*command)() : {&TF_Main::AddBorderExecute, &TF_Main::A_ResampleExecute, &TF_Main::A_RotateExecute}) {
        (main.get()->*command)();
        EXPECT_EQ(fake->shown().last().text, QStringLiteral("This operation can only be performed on single images!"));
    }
    EXPECT_FALSE(w->StitchList[0]->ImageChanged);
    discard(w);
}

// Adjust and Grayscale open their dialogs on the active window; OK changes the chosen image.
TEST_F(Commands, AdjustAndGrayscaleOpenTheirDialogsOnTheActiveWindow)
{
    const QString file = writeImage(QStringLiteral("core.png"));
    TF_SMDI* w = newProject();
    ASSERT_EQ(w->LoadImage(file, true), 0);
    main->AMUpdate();
    ASSERT_TRUE(main->Brightness->isEnabled());
    ASSERT_TRUE(main->Grayscale->isEnabled());
    // The dialog is tied to the active window. OK with lightness 50 marks the image changed.
    testhelpers::whenShown<TF_Contrast>([w](TF_Contrast* d) {
        EXPECT_EQ(d->MDI, w);
        d->SB_Lightness->setValue(50);
        d->B_Ok->click();
    });
    main->Brightness->trigger();
    EXPECT_TRUE(w->StitchList[0]->ImageChanged);
    // The changed flag is reset so the Grayscale check can show Cancel changes nothing.
    w->StitchList[0]->ImageChanged = false;
    testhelpers::whenShown<TF_Grayscale>([w](TF_Grayscale* d) {
        EXPECT_EQ(d->MDI, w);
        d->B_Cancel->click();
    });
    main->Grayscale->trigger();
    EXPECT_FALSE(w->StitchList[0]->ImageChanged);
    discard(w);
}

TEST_F(Commands, MirroringSeveralImagesIsRefusedWithTheSingleImageMessage)
{
    TF_SMDI* w = newProject();
    ASSERT_EQ(w->LoadImage(writeImage(QStringLiteral("a.png")), true), 0);
    ASSERT_EQ(w->LoadImage(writeImage(QStringLiteral("b.png")), true), 0);
    // With two images both mirror actions are disabled. Calling their Execute methods directly
    // shows the single-image message and leaves the corner pixel and the changed flag as they
    // were.
    main->AMUpdate();
    EXPECT_FALSE(main->MirrorH->isEnabled());
    EXPECT_FALSE(main->MirrorV->isEnabled());
    const QRgb corner = testhelpers::fdPixel(*w->StitchList[0]->FD, 0, 0);
    for (void (TF_Main::*mirror)() : {&TF_Main::MirrorHExecute, &TF_Main::MirrorVExecute}) {
        (main.get()->*mirror)();
        EXPECT_EQ(fake->shown().last().text, QStringLiteral("This operation can only be performed on single images!"));
    }
    EXPECT_EQ(testhelpers::fdPixel(*w->StitchList[0]->FD, 0, 0), corner);
    EXPECT_FALSE(w->StitchList[0]->ImageChanged);
}

TEST_F(Commands, SetImageResolutionAsksForTheDPIAsTheButtonsRightClickDoes)
{
    TF_SMDI* w = newProject();
    main->AMUpdate();
    // An empty window has no resolution to set, so the action stays disabled until an image is
    // loaded.
    EXPECT_FALSE(main->A_SetDPI->isEnabled()) << "a window without images has no resolution to set";
    ASSERT_EQ(w->LoadImage(writeImage(QStringLiteral("core.png")), true), 0);
    main->AMUpdate();
    ASSERT_TRUE(main->A_SetDPI->isEnabled());
    // The input box is answered "2400". The window's DPI and its DPI button text follow. The
    // prompt is the second-to-last dialog and the confirmation the last.
    fake->answerInput(QStringLiteral("2400"));
    main->A_SetDPI->trigger();
    EXPECT_EQ(w->DPI, 2400);
    EXPECT_EQ(w->SB_DPI->text(), QStringLiteral("2400"));
    ASSERT_GE(fake->shown().size(), 2);
    EXPECT_EQ(fake->shown()[fake->shown().size() - 2].text, QStringLiteral("Enter DPI value:"));
    EXPECT_EQ(fake->shown().last().text, QStringLiteral("The DPI resolution was changed to 2400 dpi."));
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

TEST_F(Commands, CalibrateImageResolutionStartsTheWizardOnTheActiveWindow)
{
    TF_SMDI* w = newProject();
    ASSERT_EQ(w->LoadImage(writeImage(QStringLiteral("core.png")), true), 0);
    main->AMUpdate();
    // The action is disabled while F_AdjustDPI is not set, and enabled once the wizard exists.
    EXPECT_FALSE(main->A_CalibrateDPI->isEnabled()) << "no wizard, no calibration";
    F_AdjustDPI = new TF_AdjustDPI(main.get());
    main->AMUpdate();
    ASSERT_TRUE(main->A_CalibrateDPI->isEnabled());
    // The wizard is shown for the active window, which waits for its first DPI point. Cancel puts
    // the window back in select mode.
    main->A_CalibrateDPI->trigger();
    EXPECT_EQ(w->ScreenMode(), mmDPIPoint1);
    EXPECT_TRUE(F_AdjustDPI->isVisible());
    EXPECT_EQ(F_AdjustDPI->MDIForm, w);
    F_AdjustDPI->B_CancelClick();
    EXPECT_EQ(w->ScreenMode(), mmSelect);
    delete F_AdjustDPI.data();
}

TEST_F(Commands, WindowCommandsBringBackWhatTheUserClosed)
{
    // The error log window must exist before its action can show or hide it.
    F_ErrorLog = new TF_ErrorLog(main.get());
    struct Row {
        const char* name;
        QAction* action;
        QWidget* form;
    };
    const Row rows[] = {
        {"Project Manager", main->A_WindowMeasurements, F_Measurements},
        {"System Messages", main->A_SystemLog, F_ErrorLog},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The form is shown, then closed as a user would: through its dock widget when it has one,
        // else directly. The action must then be unchecked but still enabled.
        ShowToolWindow(r.form, true);
        // Closed by the user, with its title bar's close box or its dock widget's.
        if (QDockWidget* dock = CarrierOf(r.form))
            dock->close();
        else
            r.form->close();
        settle();
        main->AMUpdate();
        ASSERT_FALSE(r.form->isVisible());
        EXPECT_FALSE(r.action->isChecked());
        ASSERT_TRUE(r.action->isEnabled());
        // The first trigger shows the form and AMUpdate checks the action again. The second
        // trigger hides it.
        r.action->trigger();
        settle();
        EXPECT_TRUE(r.form->isVisible());
        main->AMUpdate();
        EXPECT_TRUE(r.action->isChecked());
        r.action->trigger();
        settle();
        EXPECT_FALSE(r.form->isVisible());
    }
}

TEST_F(Commands, TileGivesEveryWindowTheFirstOnesZoom)
{
    TF_SMDI* first = newProject();
    TF_SMDI* second = newProject();
    // Different zooms, so Tile can be seen giving the second window the first one's zoom of 12,
    // shown as "1:3" in its zoom box.
    first->setZoom(12);
    second->setZoom(15);
    main->AMUpdate();
    ASSERT_TRUE(main->A_Tile->isEnabled());
    main->A_Tile->trigger();
    settle();
    EXPECT_EQ(second->zoom(), 12);
    EXPECT_EQ(second->CB_Zoom->currentText(), QStringLiteral("1:3"));
    // Side by side, not on top of each other.
    EXPECT_FALSE(first->mdiFrame()->geometry().intersects(second->mdiFrame()->geometry()));
}

TEST_F(Commands, DisplayTogglesSetTheirSettingsAndRepaintTheOverlays)
{
    TF_SMDI* w = newProject();
    ASSERT_EQ(w->LoadImage(writeImage(QStringLiteral("core.png")), true), 0);
    // An index point and one measurement with a comment, so every overlay toggle has something to
    // draw.
    TIndex* index = testhelpers::addIndex(*w->CurrentPath, QPoint(20, 20));
    testhelpers::addMeasurement(*index, QPoint(90, 20))->Comment = QStringLiteral("frost ring");
    F_Measurements->FillMeasurements(w, false);
    struct Row {
        const char* name;
        // Each toggle is a main-window action, given by member pointer, and the global setting it
        // flips.
        QAction* TF_Main::*toggle;
        bool* setting;
    };
    const Row rows[] = {
        {"objects", &TF_Main::A_ObjectToggle, &SettingOVisible},
        {"lengths", &TF_Main::A_LengthToggle, &SettingLVisible},
        {"texts", &TF_Main::A_TextToggle, &SettingTVisible},
        {"right-angle lines", &TF_Main::A_RALToggle, &SettingRALVisible},
        {"crosshair cursor", &TF_Main::A_CADCursor, &SettingCADCursor},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QAction* toggle = main.get()->*r.toggle;
        // The check state is first made to match the setting. Each trigger then flips both, and
        // two rounds leave the setting as it was.
        for (int round = 0; round < 2; ++round) {
            const bool before = *r.setting;
            toggle->setChecked(before);
            toggle->trigger();
            EXPECT_EQ(toggle->isChecked(), !before);
            EXPECT_EQ(*r.setting, !before);
        }
    }
    // What the overlay shows follows at once.
    SettingOVisible = true;
    w->SmoothDraw(true);
    const QImage shown = w->B_Foreground.copy();
    main->A_ObjectToggle->setChecked(true);
    main->A_ObjectToggle->trigger();
    EXPECT_FALSE(SettingOVisible);
    EXPECT_NE(w->B_Foreground, shown);
    main->A_ObjectToggle->trigger();
    EXPECT_EQ(w->B_Foreground, shown);
}

TEST_F(Commands, AboutShowsTheSplashWithItsButton)
{
    // The splash form must exist before About is enabled. Shown by About, it has a visible OK
    // button and Tag 1, and reject closes it.
    F_Splash = new TF_Splash;
    main->AMUpdate();
    ASSERT_TRUE(main->A_About->isEnabled());
    bool sawButton = false;
    testhelpers::whenShown<TF_Splash>([&](TF_Splash* about) {
        sawButton = about->B_Ok->isVisible();
        EXPECT_EQ(about->Tag, 1);
        about->reject();
    });
    main->A_About->trigger();
    EXPECT_TRUE(sawButton);
    delete F_Splash.data();
}

} // namespace
