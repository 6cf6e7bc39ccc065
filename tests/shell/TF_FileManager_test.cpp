// File manager over a real folder: the listing of the chosen extensions, a large folder reaching
// the view in slices, browsing (also to what is missing), opening on a double-click, the preview on
// a plain left press, and its place in the main window (F4, the first showing, drops and loaded
// projects browse to their file).
#include "shell/TF_FileManager.h"

#include "platform/FakeDialogs.h"
#include "platform/Registry.h"
#include "project/ProjectXML.h"
#include "project/Settings.h"
#include "project/TJEXProject.h"
#include "project/TStitchObject.h"
#include "shell/RecentFiles.h"
#include "shell/SettingsStore.h"
#include "shell/TF_Main.h"
#include "support/FakeRaxo.h"
#include "support/ImageWindowTest.h"
#include "support/JEX3Records.h"
#include "support/MainWindowTest.h"
#include "support/PermissionsBind.h"
#include "workspace/FileListModel.h"
#include "workspace/ProjectWindowIO.h"
#include "workspace/TF_Measurements.h"
#include "workspace/TF_Preview.h"
#include "workspace/TF_SMDI.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QImage>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QLabel>
#include <QLocale>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>


namespace {

using testhelpers::waitFor;

TEST(FolderProblem, NamesWhatCannotBeListed)
{
    QTemporaryDir dir;
    EXPECT_EQ(FolderProblem(dir.path()), QString());
    EXPECT_TRUE(FolderProblem(dir.filePath(QStringLiteral("gone"))).contains(QStringLiteral("does not exist")));
    const QString closed = dir.filePath(QStringLiteral("closed"));
    ASSERT_TRUE(QDir().mkdir(closed));
    QFile::setPermissions(closed, QFileDevice::WriteOwner);
    {
        testhelpers::PermissionsBind bind; // as root too
        ASSERT_TRUE(bind.active());
        EXPECT_TRUE(FolderProblem(closed).contains(QStringLiteral("cannot be read")));
    }
    QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

class FileManager : public testhelpers::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        WindowValues() = StoredWindowValues();
        ProjectLoading = false;
        SettingFileManagerDisplayEverything = false;
        SettingFileManagerDisplayExtensions = {QStringLiteral("jpg"), QStringLiteral("jex4"), QStringLiteral("png")};
        for (const char* name : {"photo.jpg", "photo.JPG", "photo.jpg.txt", "photo.jpeg", "b.png", "a.png", "z.jex4"})
            touch(QString::fromLatin1(name));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        createMain();
        F_Measurements = new TF_Measurements(main.get());
        F_FileManager = new TF_FileManager(main.get());
        fm = F_FileManager;
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        WindowValues() = StoredWindowValues();
        SettingFileManagerDisplayExtensions.clear();
    }

    void touch(const QString& name)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    // Browses and waits until the file list holds the folder's listed files.
    bool browse(const QString& path)
    {
        const bool ok = fm->BrowseTo(path);
        EXPECT_TRUE(waitFor([this] { return !fm->Files->isListing(); }));
        return ok;
    }

    // The names the file list shows, in its order.
    QStringList listed() const
    {
        QStringList names;
        for (int r = 0; r < fm->Files->rowCount(); ++r)
            names << fm->Files->index(r, 0).data().toString();
        return names;
    }

    QPoint centreOf(const QString& path)
    {
        const QModelIndex index = fm->Files->index(fm->Files->rowOf(QFileInfo(path).fileName()), 0);
        return fm->FileList->visualRect(index).center();
    }

    TF_FileManager* fm = nullptr;
};

TEST_F(FileManager, ListsFoldersAndTheChosenExtensionsSortedByExtension)
{
    QAbstractItemModelTester tester(fm->Files, QAbstractItemModelTester::FailureReportingMode::Warning);
    browse(dir.path());
    EXPECT_EQ(fm->SelectedPath(), dir.path());
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("z.jex4"), QStringLiteral("photo.JPG"),
                                     QStringLiteral("photo.jpg"), QStringLiteral("a.png"), QStringLiteral("b.png"),
                                     QStringLiteral("photo.jpg.txt")}));

    SettingFileManagerDisplayEverything = true;
    fm->RefreshFilter();
    ASSERT_TRUE(waitFor([this] { return !fm->Files->isListing(); }));
    EXPECT_EQ(listed().size(), 7);
    EXPECT_TRUE(listed().contains(QStringLiteral("photo.jpeg")));

    // A file that comes later shows without browsing again.
    touch(QStringLiteral("late.jpg"));
    EXPECT_TRUE(waitFor([this] { return listed().contains(QStringLiteral("late.jpg")); }));
}

// Hundreds of changes in a burst, some while a listing is on its way: the list ends with what the
// folder holds last.
TEST_F(FileManager, AfterABurstOfChangesTheListHoldsTheFoldersLastState)
{
    browse(dir.path());
    QStringList expected = listed();
    int relists = 0;
    QObject::connect(fm->Files, &FileListModel::listed, fm, [&relists] { ++relists; });
    QElapsedTimer since;
    since.start();
    for (int i = 0; i < 300; ++i) {
        const QString name = QStringLiteral("burst_%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        touch(name);
        if (i % 3 == 0)
            ASSERT_TRUE(QFile::remove(dir.filePath(name)));
        else
            expected << name;
        if (i % 50 == 0)
            QCoreApplication::processEvents(); // the watcher reports part of the burst on the way
    }
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("a.png"))));
    expected.removeOne(QStringLiteral("a.png"));
    ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("b.png")), dir.filePath(QStringLiteral("c.png"))));
    expected.replaceInStrings(QStringLiteral("b.png"), QStringLiteral("c.png"));

    auto sameNames = [&] {
        QStringList got = listed(), want = expected;
        got.sort();
        want.sort();
        return got == want;
    };
    EXPECT_TRUE(waitFor([&] { return !fm->Files->isListing() && sameNames(); }));
    // Each reading waits RelistDelayMs from the change that asked for it (a coarse timer may end
    // 5 % early), and changes meanwhile ask for none: however long the burst took, that bounds them.
    const qint64 took = since.elapsed();
    EXPECT_GE(relists, 1);
    EXPECT_LE(relists, took / (TF_FileManager::RelistDelayMs * 19 / 20))
        << relists << " readings in " << took << " ms: the changes were not gathered";
}

// The folder read again after a change keeps the rows it still holds: the view keeps its selection
// and no reset empties it, while a new file comes, a gone one goes and a changed one shows its size.
// The watch resumes after each reading, so a second change is seen too.
TEST_F(FileManager, ChangesUpdateTheListInPlace)
{
    QAbstractItemModelTester tester(fm->Files, QAbstractItemModelTester::FailureReportingMode::Warning);
    browse(dir.filePath(QStringLiteral("b.png")));
    ASSERT_EQ(fm->SelectedPath(), dir.filePath(QStringLiteral("b.png")));
    int resets = 0;
    QObject::connect(fm->Files, &QAbstractItemModel::modelReset, fm, [&resets] { ++resets; });
    auto sizeOf = [this](const char* name) {
        const int row = fm->Files->rowOf(QString::fromLatin1(name));
        return row < 0 ? QString() : fm->Files->index(row, FileListModel::ColSize).data().toString();
    };
    const QString emptySize = sizeOf("a.png");

    touch(QStringLiteral("new.jpg"));
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("z.jex4"))));
    {
        QFile f(dir.filePath(QStringLiteral("a.png")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, 'x'));
    }
    EXPECT_TRUE(waitFor([&] {
        return !fm->Files->isListing() && listed().contains(QStringLiteral("new.jpg"))
            && !listed().contains(QStringLiteral("z.jex4")) && sizeOf("a.png") != emptySize;
    }));
    EXPECT_EQ(fm->SelectedPath(), dir.filePath(QStringLiteral("b.png")));

    touch(QStringLiteral("second.png"));
    EXPECT_TRUE(waitFor([&] { return listed().contains(QStringLiteral("second.png")); }));
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("new.jpg"), QStringLiteral("photo.JPG"),
                                     QStringLiteral("photo.jpg"), QStringLiteral("a.png"), QStringLiteral("b.png"),
                                     QStringLiteral("second.png"), QStringLiteral("photo.jpg.txt")}));

    // Rewritten at the same size: the new time shows. The listing that brings `third.png`, made
    // after the rewrite, has read it.
    auto modifiedOf = [this](const char* name) {
        const int row = fm->Files->rowOf(QString::fromLatin1(name));
        return row < 0 ? QString() : fm->Files->index(row, FileListModel::ColModified).data().toString();
    };
    const QString sameSize = sizeOf("a.png");
    const QDateTime rewritten(QDate(2003, 4, 5), QTime(6, 7));
    {
        QFile f(dir.filePath(QStringLiteral("a.png")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, 'y'));
        ASSERT_TRUE(f.flush());
        ASSERT_TRUE(f.setFileTime(rewritten, QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(QFileInfo(dir.filePath(QStringLiteral("a.png"))).lastModified(), rewritten);
    touch(QStringLiteral("third.png"));
    EXPECT_TRUE(waitFor([&] { return !fm->Files->isListing() && listed().contains(QStringLiteral("third.png")); }));
    EXPECT_EQ(sizeOf("a.png"), sameSize);
    EXPECT_EQ(modifiedOf("a.png"), QLocale().toString(rewritten, QLocale::ShortFormat));
    EXPECT_EQ(resets, 0);
}

// The tree follows the folders it shows open: a folder made there comes in, in its place among the
// others, and a removed one goes; one made inside a closed folder waits until that opens.
TEST_F(FileManager, TheTreeFollowsTheSubfoldersOfItsOpenFolders)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("gone")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub/inner")));
    browse(dir.filePath(QStringLiteral("sub/inner"))); // opens the folders down to sub
    const QModelIndex folder = fm->Model->index(dir.path());
    ASSERT_TRUE(fm->VET->isExpanded(folder));
    auto shown = [this, &folder] {
        QStringList names;
        for (int r = 0; r < fm->Model->rowCount(folder); ++r)
            names << fm->Model->fileName(fm->Model->index(r, 0, folder));
        return names;
    };
    ASSERT_TRUE(waitFor([&] { return shown() == QStringList({QStringLiteral("gone"), QStringLiteral("sub")}); }))
        << shown().join(QLatin1Char(' ')).toStdString();

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("new")));
    ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("gone")));
    EXPECT_TRUE(waitFor([&] { return shown() == QStringList({QStringLiteral("new"), QStringLiteral("sub")}); }))
        << shown().join(QLatin1Char(' ')).toStdString();

    // Closed, "sub" is not followed: what changes in it shows once it is open again.
    fm->VET->collapse(fm->Model->index(dir.filePath(QStringLiteral("sub"))));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub/later")));
    const QModelIndex sub = fm->Model->index(dir.filePath(QStringLiteral("sub")));
    fm->VET->expand(sub);
    EXPECT_TRUE(waitFor([&] { return fm->Model->index(dir.filePath(QStringLiteral("sub/later"))).isValid()
                                  && fm->Model->rowCount(sub) == 2; }));
}

// Files coming and going in an open folder of the tree leave its subfolders as they are: the tree
// does not read the folder again for them (the toolkit's model read it whole, on two threads,
// at every change).
TEST_F(FileManager, FilesChangingInAnOpenFolderAreNotReadForTheTree)
{
    QStringList read;
    QObject::connect(fm->Model, &QFileSystemModel::directoryLoaded, fm, [&read](const QString& path) { read << path; });
    browse(dir.filePath(QStringLiteral("sub")));
    ASSERT_TRUE(fm->VET->isExpanded(fm->Model->index(dir.path())));
    ASSERT_TRUE(waitFor([&] { return read.contains(dir.path()); })) << "opened, the folder is read once";
    read.clear();
    int checks = 0;
    QObject::connect(fm, &TF_FileManager::foldersChecked, fm, [&checks] { ++checks; });
    for (int round = 0; round < 3; ++round) {
        const int before = checks;
        for (int i = 0; i < 20; ++i) {
            touch(QStringLiteral("churn_%1.tmp").arg(i));
            ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("churn_%1.tmp").arg(i))));
        }
        ASSERT_TRUE(waitFor([&] { return checks > before; })) << "round " << round;
    }
    EXPECT_FALSE(read.contains(dir.path())) << read.join(QLatin1Char(' ')).toStdString();
}

TEST_F(FileManager, ManyFilesReachTheViewInSlices)
{
    QTemporaryDir many;
    for (int i = 0; i < 2500; ++i) {
        QFile f(many.filePath(QStringLiteral("core_%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    int largest = 0;
    QObject::connect(fm->Files, &QAbstractItemModel::rowsInserted, fm,
                     [&largest](const QModelIndex&, int first, int last) { largest = qMax(largest, last - first + 1); });
    fm->BrowseTo(many.filePath(QStringLiteral("core_2499.jpg")));
    ASSERT_TRUE(waitFor([this] { return !fm->Files->isListing(); }));
    EXPECT_EQ(fm->Files->rowCount(), 2500);
    EXPECT_EQ(largest, FileListModel::SliceRows);
    EXPECT_EQ(fm->SelectedPath(), many.filePath(QStringLiteral("core_2499.jpg"))) << "selected once its row came";
}

TEST_F(FileManager, BrowsingSelectsTheTargetAndReportsWhatIsMissing)
{
    const QString file = dir.filePath(QStringLiteral("a.png"));
    EXPECT_TRUE(browse(file));
    EXPECT_EQ(fm->SelectedPath(), file);
    EXPECT_EQ(WindowValues().FileManager.SelectedPath, file) << "kept for the next start";
    EXPECT_TRUE(fm->L_Error->isHidden());

    const QString gone = dir.filePath(QStringLiteral("gone/x.jex4"));
    EXPECT_FALSE(fm->BrowseTo(gone));
    EXPECT_FALSE(fm->L_Error->isHidden());
    EXPECT_TRUE(fm->L_Error->text().contains(QStringLiteral("does not exist")));
    EXPECT_EQ(fm->SelectedPath(), file) << "the selection stays";

    // A file the settings do not list: its folder is selected instead.
    EXPECT_TRUE(browse(dir.filePath(QStringLiteral("photo.jpeg"))));
    EXPECT_EQ(fm->SelectedPath(), dir.path());
    EXPECT_TRUE(fm->L_Error->isHidden());
}

TEST_F(FileManager, DoubleClickOpensImagesAndProjectsAndNothingElse)
{
    ASSERT_TRUE(testhelpers::patterned(30, 20).save(dir.filePath(QStringLiteral("scan.png"))));
    touch(QStringLiteral("scan.tiff"));
    SettingFileManagerDisplayEverything = true;
    fm->RefreshFilter();

    browse(dir.filePath(QStringLiteral("scan.tiff")));
    ASSERT_EQ(fm->SelectedPath(), dir.filePath(QStringLiteral("scan.tiff")));
    fm->VETDblClick();
    EXPECT_TRUE(main->MDIChildren().isEmpty());

    ProjectLoading = true;
    browse(dir.filePath(QStringLiteral("scan.png")));
    fm->VETDblClick();
    EXPECT_TRUE(main->MDIChildren().isEmpty()) << "ignored while a project loads";
    ProjectLoading = false;

    fm->VETDblClick();
    ASSERT_EQ(main->MDIChildren().size(), 1);
    EXPECT_EQ(main->MDIChildren()[0]->StitchList.size(), 1u);
    EXPECT_TRUE(main->HL->entryCount() > 0);

    // A project: its window comes, and the file manager shows it.
    TF_SMDI* w = main->MDIChildren()[0];
    const QString project = dir.filePath(QStringLiteral("saved.jex4"));
    ASSERT_EQ(SaveProjectXML(w, project, false), 0);
    w->Project->Changed = false;
    w->mdiFrame()->close();
    QCoreApplication::processEvents();
    browse(dir.path());
    main->OpenFile(project);
    ASSERT_EQ(main->MDIChildren().size(), 1);
    EXPECT_TRUE(waitFor([&] { return fm->SelectedPath() == project; }));
}

// The wheel zooms an image window only while the mouse is over one: moving over the file list or
// the folder tree ends that.
TEST_F(FileManager, MouseOverItsListsGivesTheWheelBack)
{
    for (QWidget* view : {fm->FileList->viewport(), fm->VET->viewport()}) {
        main->MouseOverImage = true;
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
        EXPECT_FALSE(main->MouseOverImage);
    }
}

TEST_F(FileManager, PlainLeftPressStartsThePreviewAndReleaseClosesIt)
{
    F_Preview = new TF_Preview(main.get());
    fm->resize(600, 400);
    fm->show();
    const QString file = dir.filePath(QStringLiteral("a.png"));
    browse(file);
    QCoreApplication::processEvents();
    const QPoint at = centreOf(file);

    QTest::mousePress(fm->FileList->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    EXPECT_FALSE(F_Preview->Timer1->isActive()) << "a press with Ctrl selects, no preview";
    QTest::mouseRelease(fm->FileList->viewport(), Qt::LeftButton, Qt::ControlModifier, at);

    QTest::mousePress(fm->FileList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(F_Preview->Timer1->isActive());
    ASSERT_TRUE(F_Preview->SelectedFile);
    EXPECT_EQ(F_Preview->SelectedFile(), file);
    QTest::mouseRelease(fm->FileList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_FALSE(F_Preview->isVisible());
    EXPECT_FALSE(F_Preview->Timer1->isActive());
    delete F_Preview.data();
}

TEST_F(FileManager, FirstShowingDocksItAboveTheProjectWindowAndF4TogglesIt)
{
    {
        // Where the tree was when the program last closed, as the settings store has it.
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
        reg.WriteString(QStringLiteral("FileManagerForm_SelectedPath"), dir.filePath(QStringLiteral("a.png")));
        reg.CloseKey();
    }
    fake->answerMessage(mrNo); // the file association question
    main->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(fm->isVisible());
    EXPECT_TRUE(main->IsDocked(fm));
    const QList<QWidget*> docked = main->P_Dock->clients();
    ASSERT_GE(docked.size(), 2);
    EXPECT_EQ(docked[0], fm);
    EXPECT_TRUE(waitFor([&] { return fm->SelectedPath() == dir.filePath(QStringLiteral("a.png")); }));

    main->AMUpdate();
    EXPECT_TRUE(main->A_WindowFiles->isChecked());
    main->A_WindowFiles->trigger();
    EXPECT_FALSE(fm->isVisible());
    main->AMUpdate();
    EXPECT_FALSE(main->A_WindowFiles->isChecked());
    main->A_WindowFiles->trigger();
    EXPECT_TRUE(fm->isVisible());
}

TEST_F(FileManager, DroppedFilesAreBrowsedTo)
{
    const QString file = dir.filePath(QStringLiteral("photo.jpg.txt")); // listed, opens nothing
    main->AcceptFiles({file});
    EXPECT_TRUE(waitFor([&] { return fm->SelectedPath() == file; }));
    EXPECT_TRUE(main->MDIChildren().isEmpty());
}

// Files dragged from the file list land in the image tree's window.
TEST_F(FileManager, FilesDraggedFromTheListGoIntoTheImageTreesWindow)
{
    fake->answerMessage(mrNo); // the file association question
    main->show();
    QCoreApplication::processEvents();
    QImage picture(60, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("a.png")), "PNG"));
    main->A_NewProject->trigger();
    QCoreApplication::processEvents();
    TF_SMDI* w = main->ActiveMDIChild();
    ASSERT_NE(w, nullptr);
    F_Measurements->FillMeasurements(w, false);

    browse(dir.filePath(QStringLiteral("a.png")));
    const int row = fm->Files->rowOf(QStringLiteral("a.png"));
    ASSERT_GE(row, 0);
    fm->FileList->selectionModel()->select(fm->FileList->model()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_TRUE(F_Measurements->VST_SODragOver(fm->FileList));
    F_Measurements->VST_SODragDrop(fm->FileList);
    QCoreApplication::processEvents();
    ASSERT_EQ(w->StitchList.size(), 1u);
    EXPECT_EQ(w->StitchList[0]->filename, dir.filePath(QStringLiteral("a.png")));
    w->Project->Changed = false;
    for (TF_SMDI* other : main->MDIChildren())
        other->Project->Changed = false;
}

// Whichever road opens a file, the file manager shows it.
TEST_F(FileManager, EveryRoadThatOpensAFileBrowsesToIt)
{
    const QString older = dir.filePath(QStringLiteral("older.jex"));
    {
        QFile f(older);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(testhelpers::jex3ImageRecord("C:\\cores\\older.jpg") + testhelpers::jex3ResolutionRecord(1200)
                + testhelpers::jex3PointRecord(0, 10, 10, 1) + testhelpers::jex3PointRecord(1, 40, 10, 1));
    }
    QImage picture(60, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("older.jpg")), "JPG"));
    const QString image = dir.filePath(QStringLiteral("b.png"));
    ASSERT_TRUE(picture.save(image, "PNG"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("other")));
    const QString elsewhere = dir.filePath(QStringLiteral("other"));
    const QString started = dir.filePath(QStringLiteral("other/started.jex"));
    ASSERT_TRUE(QFile::copy(older, started));
    ASSERT_TRUE(QFile::copy(dir.filePath(QStringLiteral("older.jpg")), dir.filePath(QStringLiteral("other/started.jpg"))));

    // The command line's file wins over the place the manager was left at.
    WindowValues().FileManager.SelectedPath = dir.filePath(QStringLiteral("a.png"));
    main->setCommandLineArguments({started});
    fake->answerMessage(mrNo); // the file association question
    main->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(main->MDIChildren().size(), 1) << fake->shownTexts().join('\n').toStdString();
    EXPECT_TRUE(waitFor([&] { return fm->SelectedPath() == started; })) << fm->SelectedPath().toStdString();

    struct Road {
        const char* what;
        QString file;
        std::function<void()> open;
    } roads[] = {
        {"Load Project with the older-project filter", older,
         [&] {
             fake->answerFile(older, 2);
             main->A_LoadProject->trigger();
         }},
        {"recent-file entry", image,
         [&] {
             QAction entry(image);
             entry.setData(image);
             main->DynamicMenuExecute(&entry);
         }},
        {"hand-over", started, [&] { main->OneInstanceNewInstanceLoad({started}); }},
    };
    for (const Road& road : roads) {
        browse(elsewhere);
        ASSERT_EQ(fm->SelectedPath(), elsewhere);
        road.open();
        QCoreApplication::processEvents();
        EXPECT_TRUE(waitFor([&] { return fm->SelectedPath() == road.file; })) << road.what;
    }
    for (TF_SMDI* w : main->MDIChildren())
        w->Project->Changed = false;
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

} // namespace
