// Lookups across the open image windows and their paths, the export records of a path, an outside
// program's output appended to a memo while events flow, and the object each tree node carries.
#include "project/Helpers.h"

#include "project/JEX4_Objects.h"
#include "project/Settings.h"
#include "shell/TF_Main.h"
#include "workspace/HelpersWidgets.h"
#include "workspace/HelpersWindows.h"
#include "workspace/TF_SMDI.h"

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Builds a bare path with only its name and GUID set, which is all the lookups below match on. The
// caller pushes it into a document's PathList, and the unique_ptr hands ownership over to that
// list.
std::unique_ptr<TPath> makePath(const char* name, const char* guid)
{
    auto path = std::make_unique<TPath>();
    path->Name = QString::fromLatin1(name);
    path->GUID = QString::fromLatin1(guid);
    return path;
}

// A main window with image windows; the last one added is the active one.
class ImageWindowsTest : public testing::Test {
protected:
    // The helpers under test reach the open image windows through the global F_Main, so it points
    // at this fixture's main window for the length of each test.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        main = std::make_unique<TF_Main>();
        F_Main = main.get();
    }
    // F_Main is cleared before the main window is destroyed, so the global never points at a freed
    // window. FindWithoutMainWindow asserts that it is null again.
    void TearDown() override
    {
        F_Main = nullptr;
        main.reset();
    }

    // Puts a fresh image window into a sub-window of the main area and activates it, so each call
    // makes the newest window the active one. An empty fileName stands for an unsaved project.
    // addSubWindow reparents the window into the returned sub-window.
    TF_SMDI* addWindow(const QString& fileName)
    {
        auto* window = new TF_SMDI;
        window->Project->Filename = fileName;
        QMdiSubWindow* sub = main->mdiArea()->addSubWindow(window);
        sub->show();
        main->mdiArea()->setActiveSubWindow(sub);
        return window;
    }
    // Creates an empty file in the temporary folder and returns its full path. The rows that reach
    // a file through a link or through sub/.. only resolve to it because the file exists.
    QString file(const char* name) const
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        return path;
    }

    // The temporary folder holding each test's files; SetUp stops the test if it could not be
    // made.
    QTemporaryDir dir;
    std::unique_ptr<TF_Main> main;
};

// The match ignores letter case but is otherwise exact: a trailing space or an empty name matches
// nothing, and a null window answers false.
TEST_F(ImageWindowsTest, PathNameExistsIgnoresLetterCase)
{
    TF_SMDI* window = addWindow(QString());
    window->document().PathList.push_back(makePath("Path 1", "{A}"));
    window->document().PathList.push_back(makePath("Oak North", "{B}"));
    const struct {
        const char* name;
        bool exists;
    } rows[] = {{"Path 1", true}, {"path 1", true}, {"OAK NORTH", true}, {"Path 2", false}, {"Path 1 ", false}, {"", false}};
    for (const auto& r : rows)
        EXPECT_EQ(PathNameExists(window, QString::fromLatin1(r.name)), r.exists) << r.name;
    EXPECT_FALSE(PathNameExists(nullptr, QStringLiteral("Path 1")));
}

// Files are matched by what they are, not by how their names are spelled. A path through sub/..
// and a symbolic link both find the window of the file they lead to. A.JEX4 finds nothing because
// letter case makes it another file on this system.
TEST_F(ImageWindowsTest, FindProjectWindowMatchesTheSameFile)
{
    const QString a = file("a.jex4");
    const QString b = file("b.jex4");
    QFile::link(b, dir.filePath(QStringLiteral("link.jex4")));
    TF_SMDI* first = addWindow(a);
    TF_SMDI* second = addWindow(b);
    // A window without a file name shows that the empty name in the last row matches no unsaved
    // project.
    TF_SMDI* unsaved = addWindow(QString());
    Q_UNUSED(unsaved);

    const struct {
        QString name;
        TF_SMDI* window;
    } rows[] = {
        {a, first},
        {b, second},
        {dir.filePath(QStringLiteral("sub/../a.jex4")), first},
        {dir.filePath(QStringLiteral("link.jex4")), second},
        {dir.filePath(QStringLiteral("A.JEX4")), nullptr}, // another file on this system
        {dir.filePath(QStringLiteral("c.jex4")), nullptr},
        {QString(), nullptr}, // unsaved projects have no file to match
    };
    // The sub folder is made before the lookups, so that sub/../a.jex4 passes through a folder
    // that exists.
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    for (const auto& r : rows)
        EXPECT_EQ(FindProjectWindow(r.name), r.window) << r.name.toStdString();
}

// Two windows hold the same file, and the active one is found whichever of them was added first.
TEST_F(ImageWindowsTest, TheActiveWindowIsSearchedFirst)
{
    const QString a = file("same.jex4");
    TF_SMDI* older = addWindow(a);
    TF_SMDI* newer = addWindow(a);
    EXPECT_EQ(FindProjectWindow(a), newer);
    // addWindow made the sub-window the window's parent, so activating that parent makes the older
    // window the active one and the one found.
    main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(older->parentWidget()));
    EXPECT_EQ(FindProjectWindow(a), older);
}

// A GUID must match to the letter. Other letter case or missing braces find nothing, and the path
// with an empty GUID is not found by an empty search string.
TEST_F(ImageWindowsTest, FindPathByGUIDIsExact)
{
    TF_SMDI* first = addWindow(QString());
    first->document().PathList.push_back(makePath("p1", "{11111111-AAAA-BBBB-CCCC-000000000001}"));
    // first->PathList holds what document().PathList received, so this raw pointer is the one the
    // lookup should hand back.
    TPath* p1 = first->PathList.back().get();
    first->document().PathList.push_back(makePath("no id", ""));
    TF_SMDI* second = addWindow(QString());
    second->document().PathList.push_back(makePath("p2", "{11111111-AAAA-BBBB-CCCC-000000000002}"));
    TPath* p2 = second->PathList.back().get();

    const struct {
        const char* guid;
        TF_SMDI* window;
        TPath* path;
    } rows[] = {
        {"{11111111-AAAA-BBBB-CCCC-000000000001}", first, p1},
        {"{11111111-AAAA-BBBB-CCCC-000000000002}", second, p2},
        {"{11111111-aaaa-bbbb-cccc-000000000002}", nullptr, nullptr}, // case differs
        {"11111111-AAAA-BBBB-CCCC-000000000002", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& r : rows) {
        // Both outputs start at a non-null sentinel. The checks therefore prove that a failed
        // lookup writes nullptr into them rather than leaving them as they were.
        TF_SMDI* window = reinterpret_cast<TF_SMDI*>(1);
        TPath* path = reinterpret_cast<TPath*>(1);
        EXPECT_EQ(FindPathByGUID(QString::fromLatin1(r.guid), window, path), r.window != nullptr) << r.guid;
        EXPECT_EQ(window, r.window) << r.guid;
        EXPECT_EQ(path, r.path) << r.guid;
    }
}

// A path whose measurement points lie `widths` pixels apart along x.
std::unique_ptr<TPath> pathWithWidths(std::initializer_list<double> widths)
{
    // All measurements hang under one index point, and only their distance is set, since that is
    // the value CollectMeasurementData converts into units.
    auto path = std::make_unique<TPath>();
    auto index = std::make_unique<TIndex>();
    for (double w : widths) {
        auto m = std::make_unique<TMeasurement>();
        m->distance = w;
        index->ObjectList.push_back(std::move(m));
    }
    path->ObjectList.push_back(std::move(index));
    return path;
}

// The same 120 px gives 508 units at 600 dpi and 127 at 2400 dpi: 120 / 600 * 25.4 = 5.08 mm, and
// 120 / 2400 * 25.4 = 1.27 mm. The coarse window is not the active one, because fine was added
// last, so the resolution comes from the window that holds the path.
TEST_F(ImageWindowsTest, UnitsFollowTheResolutionOfTheWindowHoldingThePath)
{
    // The global unit setting is saved here and put back at the end, since other tests read it.
    const int units = SettingUnits;
    SettingUnits = 3; // 1/100 mm
    TF_SMDI* coarse = addWindow(QString());
    coarse->document().setStartResolution(600);
    coarse->document().PathList.push_back(pathWithWidths({120, 60}));
    TF_SMDI* fine = addWindow(QString());
    fine->document().setStartResolution(2400);
    fine->document().PathList.push_back(pathWithWidths({120}));

    std::vector<std::unique_ptr<TMeasurementData>> list;
    ASSERT_EQ(CollectMeasurementData(*coarse->PathList.back(), list), 2);
    EXPECT_EQ(list[0]->UnitDistance, 508); // 120 px at 600 dpi = 5.08 mm
    EXPECT_EQ(list[1]->UnitDistance, 254);
    list.clear();
    ASSERT_EQ(CollectMeasurementData(*fine->PathList.back(), list), 1);
    EXPECT_EQ(list[0]->UnitDistance, 127); // 120 px at 2400 dpi = 1.27 mm
    EXPECT_EQ(list[0]->Distance, 120);
    SettingUnits = units;
}

// Without a main window there are no image windows to search, so neither lookup finds anything.
TEST(FindWithoutMainWindow, FindsNothing)
{
    ASSERT_EQ(F_Main, nullptr);
    TF_SMDI* window = nullptr;
    TPath* path = nullptr;
    EXPECT_EQ(FindProjectWindow(QStringLiteral("/data/a.jex4")), nullptr);
    EXPECT_FALSE(FindPathByGUID(QStringLiteral("{X}"), window, path));
}

// Each measurement point under every index point yields one record, in path order. Index points
// yield none, and records already in the list stay in front of the new ones.
TEST(CollectMeasurementData, OneRecordPerMeasurementPointInPathOrder)
{
    TPath path;
    const struct {
        double distance;
        const char* comment;
    } points[2][3] = {{{10.4, "a"}, {2.5, ""}, {3.5, "c"}}, {{0.0, "d"}, {7.6, "sap"}, {-1, nullptr}}};
    for (const auto& segment : points) {
        auto index = std::make_unique<TIndex>();
        index->distance = 99; // index points give no record
        for (const auto& p : segment) {
            if (!p.comment)
                break;
            auto m = std::make_unique<TMeasurement>();
            m->distance = p.distance;
            m->Comment = QString::fromLatin1(p.comment);
            index->ObjectList.push_back(std::move(m));
        }
        path.ObjectList.push_back(std::move(index));
    }
    path.ObjectList.push_back(std::make_unique<TIndex>()); // an index point without measurements

    std::vector<std::unique_ptr<TMeasurementData>> list;
    list.push_back(std::make_unique<TMeasurementData>()); // records already there stay
    // 1200 dpi in 1/100 mm: pixels * 25.4 / 1200 * 100.
    const auto toUnit = [](double pixels) { return pixels * 2540.0 / 1200.0; };
    // 6 is the list's whole size afterwards: the one record that was there before plus five new
    // ones.
    ASSERT_EQ(CollectMeasurementData(path, list, toUnit), 6);

    const struct {
        int distance, unitDistance;
        const char* info;
    } expected[] = {{10, 22, "a"}, {2, 5, ""}, {4, 7, "c"}, {0, 0, "d"}, {8, 16, "sap"}};
    // 2.5 -> 2 and 3.5 -> 4: halves go to the even neighbour. 10.4 px = 22.01, 2.5 px = 5.29,
    // 3.5 px = 7.41, 7.6 px = 16.09 units.
    for (size_t i = 0; i < std::size(expected); ++i) {
        // i + 1 skips the record that was in the list before the call.
        const TMeasurementData& r = *list[i + 1];
        EXPECT_EQ(r.Distance, expected[i].distance) << i;
        EXPECT_EQ(r.UnitDistance, expected[i].unitDistance) << i;
        EXPECT_EQ(r.Info, QString::fromLatin1(expected[i].info)) << i;
    }
}

// The queued call is posted before the run, so posted turning true shows that events were handled
// while the child process ran. The memo's earlier text is kept, and the output is appended with no
// line break added.
TEST(RunAndCapture, AppendsToAMemoAndKeepsEventsFlowing)
{
    QPlainTextEdit memo;
    memo.setPlainText(QStringLiteral("pto_gen:\n"));
    bool posted = false;
    QMetaObject::invokeMethod(&memo, [&posted] { posted = true; }, Qt::QueuedConnection);
    const int rc = RunAndCapture(QStringLiteral("/bin/sh -c \"sleep 0.3; printf 'found 2 images'\""), &memo);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("pto_gen:\nfound 2 images"));
    EXPECT_TRUE(posted) << "events must be processed while the tool runs";
}

TEST(RunAndCapture, AMemoClosedMeanwhileIsLeftAlone)
{
    // The memo deletes itself through deleteLater on its first change. That deferred delete runs
    // while RunAndCapture is still turning events, so the late output must find the memo gone.
    auto* memo = new QPlainTextEdit;
    // Closed as soon as the first words are in, while the tool still runs.
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo] { memo->deleteLater(); });
    const QPointer<QPlainTextEdit> closed(memo);
    const int rc = RunAndCapture(QStringLiteral("/bin/sh -c \"printf early; sleep 0.4; printf late\""), memo);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(closed.isNull()) << "the memo went while the tool ran";
    // delete on a null pointer does nothing; this frees the memo only if it outlived the run.
    delete closed.data();
}

// Each node holds one pointer. Setting it again replaces the old one, setting nullptr clears it,
// and both a node never set and a null node read as nullptr.
TEST(NodeObjects, EachNodeCarriesOnePointer)
{
    QTreeWidget tree;
    int a = 1, b = 2;
    auto* first = new QTreeWidgetItem(&tree);
    auto* second = new QTreeWidgetItem(&tree);
    auto* bare = new QTreeWidgetItem(&tree);
    SetNodeObject(&tree, first, &a);
    SetNodeObject(&tree, second, &b);
    EXPECT_EQ(GetNodeObject<int>(&tree, first), &a);
    EXPECT_EQ(GetNodeObject<int>(&tree, second), &b);
    EXPECT_EQ(GetNodeObject(&tree, bare), nullptr);
    EXPECT_EQ(GetNodeObject(&tree, nullptr), nullptr);
    SetNodeObject(&tree, first, &b);
    EXPECT_EQ(GetNodeObject<int>(&tree, first), &b);
    SetNodeObject(&tree, first, nullptr);
    EXPECT_EQ(GetNodeObject(&tree, first), nullptr);
}

} // namespace
