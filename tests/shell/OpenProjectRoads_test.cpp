// Every road that opens a project file (the Load Project command with either filter, a recent-file
// entry, the command line, the file manager, a drop, a second start's hand-over and RAXO's OPEN)
// reads it away from the window's thread: the window's thread runs its timers while the read is
// held on its worker, every point arrives, and Cancel in the progress box leaves the windows as they
// were and opens nothing.
#include "shell/TF_Main.h"

#include "controls/TF_Progress.h"
#include "project/PictureDecode.h"
#include "project/ProjectDocument.h"
#include "project/ProjectIO.h"
#include "project/ProjectXML.h"
#include "project/Settings.h"
#include "project/TJEXProject.h"
#include "project/TStitchObject.h"
#include "samples/SampleCore.h"
#include "shell/RAXOLink.h"
#include "shell/TF_ErrorLog.h"
#include "shell/TF_FileManager.h"
#include "support/FakeRaxo.h"
#include "support/HeldDecode.h"
#include "support/JEX3Records.h"
#include "support/MainWindowTest.h"
#include "support/ProjectObjects.h"
#include "workspace/FileListModel.h"
#include "workspace/MeasurementTreeModel.h"
#include "workspace/TF_Measurements.h"
#include "workspace/TF_SMDI.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

using testhelpers::waitFor;

// Each index point gets one measurement point, so the long path holds 2 * Points = 4000 points,
// which is the count the first test checks against.
constexpr int Points = 2000; // index points, each with a measurement point

class OpenRoads : public testhelpers::ShownMainWindowTest {
protected:
    // The file manager and progress box are made as children of the main window, and the global
    // ProjectLoading flag is cleared so a read left by an earlier test cannot hold up this one.
    void addWindows() override
    {
        F_FileManager = new TF_FileManager(main.get());
        F_Progress = new TF_Progress(main.get());
        ProjectLoading = false;
    }

    // Every open project is marked unchanged before the base teardown closes the main window.
    // ProjectLoading is cleared again afterwards so the next test starts with no read in progress.
    void TearDown() override
    {
        for (TF_SMDI* w : main->MDIChildren())
            w->Project->Changed = false;
        ShownMainWindowTest::TearDown();
        ProjectLoading = false;
    }

    // The sample core as a picture beside the project.
    void writePicture(const QString& name)
    {
        // A 200 by 40 pixel sample core is saved as JPG at path(name). The ASSERT ends only this
        // helper, not the calling test.
        samples::CoreRecipe recipe;
        recipe.width = 200;
        recipe.height = 40;
        ASSERT_TRUE(samples::makeCore(recipe).save(path(name), "JPG"));
    }

    // A project file of one picture and a path of `Points` index points with a measurement each.
    QString writeProject(const QString& name)
    {
        writePicture(name + QStringLiteral(".jpg"));
        // One picture with no drop border, then path "long". Index x runs over 10..159 as i goes
        // from 0 to Points - 1, and each measurement sits two pixels to its right. For example, i
        // = 151 gives an index at (11, 20) and a measurement at (13, 20).
        ProjectDocument doc;
        auto image = std::make_unique<TStitchObject>();
        image->filename = path(name + QStringLiteral(".jpg"));
        image->DropBorder = 0;
        doc.StitchList.push_back(std::move(image));
        TPath* p = testhelpers::addPath(doc, QStringLiteral("long"), QStringLiteral("{L}"));
        for (int i = 0; i < Points; ++i)
            testhelpers::addMeasurement(*testhelpers::addIndex(*p, QPoint(10 + i % 150, 20)), QPoint(12 + i % 150, 20));
        ProjectIOHooks plain;
        // SaveProjectXML returns 0 when the save succeeds.
        EXPECT_EQ(SaveProjectXML(doc, path(name), plain), 0);
        return path(name);
    }

    // An older project file of the same points, with its picture beside it.
    QString writeOlder(const QString& name)
    {
        const QString file = path(name);
        // The picture takes the file's name with ".jex" changed to ".jpg", so "road2.jex" gets
        // "road2.jpg" beside it.
        writePicture(QString(name).replace(QStringLiteral(".jex"), QStringLiteral(".jpg")));
        QByteArray records = testhelpers::jex3ImageRecord("C:\\cores\\core.jpg") + testhelpers::jex3ResolutionRecord(1200);
        // Each pair of records is kind 0 and then kind 1, and both records of a pair carry the
        // number i + 1. These are the same positions that writeProject uses.
        for (int i = 0; i < Points; ++i)
            records += testhelpers::jex3PointRecord(0, 10 + i % 150, 20, i + 1) + testhelpers::jex3PointRecord(1, 12 + i % 150, 20, i + 1);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(records);
        return file;
    }

    // A road is one way of opening a file. `older` picks which writer makes the file for it.
    struct Road {
        const char* what;
        bool older; // opens an older project file
        std::function<void(const QString&)> open;
    };

    std::vector<Road> roads()
    {
        return {
            {"Load Project", false,
             [this](const QString& file) {
                 // The second argument picks the filter the fake file dialog answers with: 1 for
                 // the current format and 2 for the older one, as the two road names say.
                 fake->answerFile(file, 1);
                 main->A_LoadProject->trigger();
             }},
            {"Load Project with the older filter", true,
             [this](const QString& file) {
                 fake->answerFile(file, 2);
                 main->A_LoadProject->trigger();
             }},
            {"recent-file entry", false, [this](const QString& file) { openRecent(file); }},
            {"recent-file entry of an older project", true, [this](const QString& file) { openRecent(file); }},
            {"command line", false,
             [this](const QString& file) {
                 // The arguments are set first because OpenCommandLineFile opens from whatever was
                 // set.
                 main->setCommandLineArguments({file});
                 main->OpenCommandLineFile();
             }},
            {"file manager", false, [this](const QString& file) { openInFileManager(file); }},
            {"file manager, older project", true, [this](const QString& file) { openInFileManager(file); }},
            {"drop", false, [this](const QString& file) { main->AcceptFiles({file}); }},
            {"drop of an older project", true, [this](const QString& file) { main->AcceptFiles({file}); }},
            {"hand-over", false, [this](const QString& file) { main->OneInstanceNewInstanceLoad({file}); }},
            {"link", false, [this](const QString& file) { main->Link->DoOpen(file, QStringLiteral("{none}")); }},
            {"link, older project", true, [this](const QString& file) { main->Link->DoOpen(file, QStringLiteral("{none}")); }},
        };
    }

    void openRecent(const QString& file)
    {
        // The action carries the file name in its data, the same as the File menu's recent
        // entries; the last test also finds those entries by their non-empty data.
        QAction entry(file);
        entry.setData(file);
        main->DynamicMenuExecute(&entry);
    }

    void openInFileManager(const QString& file)
    {
        F_FileManager->BrowseTo(file);
        // BrowseTo lists the folder asynchronously. The double click acts on the selected path, so
        // it must wait until listing has ended and the file is selected.
        ASSERT_TRUE(waitFor([&file] { return !F_FileManager->Files->isListing() && F_FileManager->SelectedPath() == file; }));
        F_FileManager->VETDblClick();
    }

    TF_SMDI* windowOf(const QString& file) const
    {
        // A window matches by its project's Filename or its Name. The result is nullptr when none
        // match, so waitFor can poll this until the window opens.
        for (TF_SMDI* w : main->MDIChildren())
            if (w->Project->Filename == file || w->Project->Name == file)
                return w;
        return nullptr;
    }

    QString logText() const
    {
        // The error log's messages are joined into one text, both for failure output and for the
        // cancel test's checks.
        QStringList texts;
        for (const auto& e : TF_ErrorLog::Entries())
            texts << e->AMessage;
        return texts.join('\n');
    }
};

TEST_F(OpenRoads, EveryRoadReadsTheFileOnAWorkerWhileTheWindowAnswers)
{
    // The counter is atomic because the hold's callback reads it on the worker thread, while the
    // timer below raises it on the window's thread every 10 ms.
    std::atomic<int> ticks{0};
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();
    int n = 0;
    for (const Road& road : roads()) {
        SCOPED_TRACE(road.what);
        const QString name = QStringLiteral("road%1").arg(++n);
        const QString file = road.older ? writeOlder(name + QStringLiteral(".jex")) : writeProject(name + QStringLiteral(".jex4"));
        // The read goes on only once the window's thread has run its timer a few times after it
        // began to wait.
        std::atomic<int> heldAt{-1};
        // The first call stores the current tick count in heldAt; later calls keep it. The read is
        // released once three more ticks have passed. For example, a first call at tick 40
        // releases at tick 43, which can only happen if the window's thread runs timers while the
        // worker waits.
        testhelpers::HeldDecode hold(
            [&](const PictureDecodeControl&) {
                int unset = -1;
                heldAt.compare_exchange_strong(unset, ticks.load());
                return ticks >= heldAt + 3;
            },
            [&file](const PictureDecodeControl& control) { return control.name() == file; });
        road.open(file);
        // The log text is attached so a failed open shows why.
        ASSERT_TRUE(waitFor([&] { return windowOf(file) != nullptr; })) << logText().toStdString();
        EXPECT_TRUE(hold.held());
        // `released` can only be true if the timer ran during the read, since the condition
        // depends on ticks moving.
        EXPECT_TRUE(hold.released()) << "the window's thread ran no timer while the file was read";
        TF_SMDI* w = windowOf(file);
        ASSERT_EQ(w->PathList.size(), 1u);
        EXPECT_EQ(ProjectDocument::pointCount(w->PathList[0].get()), 2 * Points) << "every point arrives";
        ASSERT_EQ(w->StitchList.size(), 1u);
        EXPECT_GT(w->StitchList[0]->Width, 0);
        EXPECT_EQ(main->ActiveMDIChild(), w);
        EXPECT_EQ(F_Measurements->MDIForm(), w);
        EXPECT_FALSE(ProjectLoading);
        EXPECT_FALSE(F_Progress->isVisible());
    }
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

// The read waits on its worker until the Cancel pressed in the box has reached it.
TEST_F(OpenRoads, CancelOnEveryRoadOpensNothingAndLeavesTheWindowsAsTheyWere)
{
    // A new project gives a window that must survive every cancelled road unchanged. Its Changed
    // flag is cleared so the later check can see whether a cancel set it.
    main->A_NewProject->trigger();
    QCoreApplication::processEvents();
    TF_SMDI* before = main->ActiveMDIChild();
    ASSERT_NE(before, nullptr);
    const QString beforeName = before->Project->Name;
    before->Project->Changed = false;
    // Dialogs shown up to here are left out of the final check, which only looks at those shown by
    // the roads.
    const qsizetype shownBefore = fake->shown().size(); // the first showing's question
    int n = 0;
    for (const Road& road : roads()) {
        SCOPED_TRACE(road.what);
        const QString name = QStringLiteral("cancelled%1").arg(++n);
        const QString file = road.older ? writeOlder(name + QStringLiteral(".jex")) : writeProject(name + QStringLiteral(".jex4"));
        // The log is cleared for each road so its checks see only that road's messages.
        TF_ErrorLog::ClearLog();
        // The read is released only once a stop has been requested, so the worker waits until the
        // Cancel press reaches it. If Cancel never arrives, waitFor below times out.
        testhelpers::HeldDecode hold([](const PictureDecodeControl& control) { return control.stopRequested(); },
                                     [&file](const PictureDecodeControl& control) { return control.name() == file; });
        bool pressed = false;
        QString title;
        QTimer user;
        user.setInterval(10);
        // Pressed while the read waits on its worker, once the box shows.
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (!pressed && hold.held() && F_Progress->isVisible()) {
                pressed = true;
                title = F_Progress->L_1->text();
                F_Progress->B_Cancel->click();
            }
        });
        user.start();
        road.open(file);
        // Both conditions are needed. `released` alone could be seen before the window's thread
        // has cleared the loading flag.
        ASSERT_TRUE(waitFor([&] { return hold.released() && !ProjectLoading; }))
            << "pressed " << pressed << ", held " << hold.held() << ", loading " << ProjectLoading << ", windows "
            << main->MDIChildren().size() << ", box " << F_Progress->isVisible() << " " << F_Progress->Tag;
        user.stop();
        // Pending events are run so that cleanup queued by the cancelled read takes effect before
        // the windows are checked.
        QCoreApplication::processEvents();
        EXPECT_TRUE(pressed);
        EXPECT_TRUE(title.startsWith(road.older ? QStringLiteral("Importing JEX3 project") : QStringLiteral("Loading project")))
            << title.toStdString();
        EXPECT_EQ(main->MDIChildren(), QList<TF_SMDI*>{before}) << "nothing opened";
        EXPECT_EQ(main->ActiveMDIChild(), before);
        EXPECT_EQ(F_Measurements->MDIForm(), before);
        EXPECT_EQ(before->Project->Name, beforeName);
        EXPECT_FALSE(before->Project->Changed);
        EXPECT_FALSE(F_Progress->isVisible());
        const QString log = logText();
        // A cancelled read must log the format's error message naming the file, and no success
        // message.
        EXPECT_TRUE(log.contains((road.older ? QStringLiteral("Error importing JEX3 project ") : QStringLiteral("Error loading JEX4 project "))
                                 + file))
            << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("successfully"))) << log.toStdString();
    }
    for (const FakeDialogs::Shown& shown : fake->shown().mid(shownBefore))
        EXPECT_EQ(shown.kind, FakeDialogs::Kind::OpenFile) << "no box but the file dialog: " << shown.text.toStdString();
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

// Opening a project builds its measurement tree with the project's points once: each such build
// of a large path costs as long as the others together.
TEST_F(OpenRoads, OpeningAProjectBuildsItsTreeOnce)
{
    const QString file = writeProject(QStringLiteral("tree.jex4"));
    MeasurementTreeModel* tree = F_Measurements->measurementModel();
    int builds = 0;
    // Each reset sums the children of the top rows. Only a reset with all Points index points
    // under the path counts as a build, so a reset of an empty or partial tree does not count.
    QObject::connect(tree, &QAbstractItemModel::modelReset, [tree, &builds] {
        int points = 0;
        for (int row = 0; row < tree->rowCount(); ++row)
            points += tree->rowCount(tree->index(row, 0));
        builds += points == Points ? 1 : 0; // the anchor line and the path, its index points
    });
    // ProcessLoadProject returns the window once the read has finished, so the tree has been built
    // by the time the events below are run.
    TF_SMDI* w = main->ProcessLoadProject(file);
    ASSERT_NE(w, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(F_Measurements->MDIForm(), w);
}

// While a project is read, the commands that would open another are off; a road that asks
// anyway, or a second start, waits for the read and opens after it, in the order they came.
TEST_F(OpenRoads, WhileAProjectIsReadOtherProjectsWaitTheirTurn)
{
    const QString first = writeProject(QStringLiteral("first.jex4"));
    const QString second = writeProject(QStringLiteral("second.jex4"));
    const QString third = writeProject(QStringLiteral("third.jex4"));
    // The third file is put in the recent list so the File menu has an entry whose enabled state
    // can be checked during the read.
    main->AddRecentFile(third);
    auto recentEntries = [this] {
        QList<QAction*> entries;
        for (QAction* a : main->M_File->actions())
            if (!a->data().toString().isEmpty())
                entries << a;
        return entries;
    };
    ASSERT_FALSE(recentEntries().isEmpty());

    std::atomic<bool> acted{false};
    // The first file's read is held until the simulated user has acted, so everything in the timer
    // runs while the read is in progress.
    testhelpers::HeldDecode hold([&acted](const PictureDecodeControl&) { return acted.load(); },
                                 [&first](const PictureDecodeControl& control) { return control.name() == first; });
    bool openersOff = true;
    // This starts as a non-null value that no call returns, so the later check proves
    // ProcessLoadProject really gave back nullptr.
    TF_SMDI* secondAtOnce = reinterpret_cast<TF_SMDI*>(1);
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] {
        // The user acts once, and only after the hold has the first read.
        if (acted || !hold.held())
            return;
        openersOff = !main->A_LoadProject->isEnabled() && !main->A_ConvertJEX->isEnabled();
        for (QAction* entry : recentEntries())
            openersOff = openersOff && !entry->isEnabled();
        // These two calls ask for the second and third projects while the first is being read. The
        // test then expects them to open afterwards, in this order.
        secondAtOnce = main->ProcessLoadProject(second);
        main->OneInstanceNewInstanceLoad({third});
        acted = true;
    });
    user.start();
    TF_SMDI* w = main->ProcessLoadProject(first);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(acted);
    EXPECT_TRUE(openersOff);
    EXPECT_EQ(secondAtOnce, nullptr) << "no window while the first is read";
    ASSERT_TRUE(waitFor([&] { return windowOf(second) && windowOf(third); }));
    // The window order proves the queued requests opened after the first, in the order they were
    // made.
    EXPECT_EQ(main->MDIChildren(), (QList<TF_SMDI*>{w, windowOf(second), windowOf(third)}));
    EXPECT_TRUE(main->A_LoadProject->isEnabled());
    EXPECT_TRUE(main->A_ConvertJEX->isEnabled());
    for (QAction* entry : recentEntries())
        EXPECT_TRUE(entry->isEnabled());
}

// The program closes while a project is read: the read stops, and no window opens for it.
TEST_F(OpenRoads, ClosingTheProgramWhileAProjectIsReadStopsTheRead)
{
    const QString file = writeProject(QStringLiteral("closing.jex4"));
    // Release comes only from a stop request, so the read cannot end on its own before the close
    // reaches it.
    testhelpers::HeldDecode hold([](const PictureDecodeControl& control) { return control.stopRequested(); },
                                 [&file](const PictureDecodeControl& control) { return control.name() == file; });
    bool closed = false;
    QTimer user;
    user.setInterval(10);
    // The main window is closed once, while the read is held.
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!closed && hold.held()) {
            closed = true;
            main->close();
        }
    });
    user.start();
    // A read stopped by closing gives no window. Closing must be set, and the loading flag must be
    // cleared.
    EXPECT_EQ(main->ProcessLoadProject(file), nullptr);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(hold.released()) << "the read saw the program close";
    EXPECT_TRUE(main->Closing);
    EXPECT_TRUE(main->MDIChildren().isEmpty());
    EXPECT_FALSE(ProjectLoading);
}

} // namespace
