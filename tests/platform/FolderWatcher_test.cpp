// Folder changes at the owner's pace, on a real temporary folder.
#include "platform/FolderWatcher.h"

#include "support/FakeRaxo.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testhelpers::settle;
using testhelpers::waitFor;

// The file is opened for appending, which creates it if it is missing. With no bytes, the call
// only creates or touches the file. A failed ASSERT returns only from this helper.
void writeFile(const QString& name, const QByteArray& bytes = {})
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write(bytes);
}

// A change wakes the owner once; what follows is gathered quietly until the owner wakes the
// watcher again, when what came meanwhile wakes it at once.
TEST(FolderWatcher, WakesOnceAndGathersUntilWoken)
{
    // One watcher covers two folders. The first change emits changed once, and everything after it
    // is only gathered.
    QTemporaryDir dir, other;
    FolderWatcher watcher(FolderWatcher::Entries);
    ASSERT_TRUE(watcher.addPath(dir.path()));
    ASSERT_TRUE(watcher.addPath(other.path()));
    QSignalSpy woke(&watcher, &FolderWatcher::changed);

    writeFile(dir.filePath(QStringLiteral("a.jpg")));
    ASSERT_TRUE(waitFor([&] { return woke.count() == 1; }));
    for (int i = 0; i < 50; ++i)
        writeFile(dir.filePath(QStringLiteral("more%1.jpg").arg(i)));
    writeFile(other.filePath(QStringLiteral("b.jpg")));
    settle(200);
    EXPECT_EQ(woke.count(), 1) << "quiet until woken";
    // takeChanged returns each changed folder once and clears the list, so the second call is
    // empty. The order is not fixed, which is why both lists are sorted.
    QStringList changed = watcher.takeChanged();
    changed.sort();
    QStringList both{dir.path(), other.path()};
    both.sort();
    EXPECT_EQ(changed, both);
    EXPECT_TRUE(watcher.takeChanged().isEmpty());

    // Taking the changes does not re-arm the signal. Only wake() does, and it emits at once if
    // something came in the meantime.
    writeFile(dir.filePath(QStringLiteral("while-quiet.jpg")));
    settle(100);
    EXPECT_EQ(woke.count(), 1);
    watcher.wake();
    ASSERT_TRUE(waitFor([&] { return woke.count() == 2; })) << "what came meanwhile wakes it at once";
    EXPECT_EQ(watcher.takeChanged(), QStringList{dir.path()});
}

// Watching entries only, a write into a file that is there already is no change; watching their
// contents too, it is.
TEST(FolderWatcher, EntriesOrTheirContentsToo)
{
    // An Entries watcher ignores a write into a file that already exists; an EntriesAndContents
    // watcher reports it. Creating a subfolder changes the entries, so both kinds wake for that.
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("scan.jpg")));
    FolderWatcher entries(FolderWatcher::Entries), contents(FolderWatcher::EntriesAndContents);
    ASSERT_TRUE(entries.addPath(dir.path()));
    ASSERT_TRUE(contents.addPath(dir.path()));
    QSignalSpy entriesWoke(&entries, &FolderWatcher::changed), contentsWoke(&contents, &FolderWatcher::changed);

    writeFile(dir.filePath(QStringLiteral("scan.jpg")), "more pixels");
    ASSERT_TRUE(waitFor([&] { return contentsWoke.count() == 1; }));
    EXPECT_EQ(contents.takeChanged(), QStringList{dir.path()});
    settle(100);
    EXPECT_EQ(entriesWoke.count(), 0);
    EXPECT_TRUE(entries.takeChanged().isEmpty());

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    ASSERT_TRUE(waitFor([&] { return entriesWoke.count() == 1; }));
    EXPECT_EQ(entries.takeChanged(), QStringList{dir.path()});
}

// addPath refuses a missing path and a plain file. A folder that is removed or renamed is reported
// under its old path and then dropped, so folders() ends up empty.
TEST(FolderWatcher, AFolderThatGoesIsChangedAndNoLongerWatched)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("scans"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inner")));
    FolderWatcher watcher(FolderWatcher::Entries);
    EXPECT_FALSE(watcher.addPath(dir.filePath(QStringLiteral("missing"))));
    writeFile(dir.filePath(QStringLiteral("file.jpg")));
    EXPECT_FALSE(watcher.addPath(dir.filePath(QStringLiteral("file.jpg")))) << "no folder";
    ASSERT_TRUE(watcher.addPath(folder));
    ASSERT_TRUE(watcher.addPath(folder + QStringLiteral("/inner")));
    QSignalSpy woke(&watcher, &FolderWatcher::changed);

    ASSERT_TRUE(QDir(folder).rmdir(QStringLiteral("inner")));
    ASSERT_TRUE(QDir(dir.path()).rename(QStringLiteral("scans"), QStringLiteral("moved")));
    // Removing the inner folder and renaming the outer one together give a single wake.
    ASSERT_TRUE(waitFor([&] { return woke.count() == 1; }));
    QStringList changed = watcher.takeChanged();
    changed.sort();
    EXPECT_EQ(changed, (QStringList{folder, folder + QStringLiteral("/inner")}));
    EXPECT_FALSE(watcher.watches(folder)) << "its name leads elsewhere now";
    EXPECT_FALSE(watcher.watches(folder + QStringLiteral("/inner")));
    EXPECT_TRUE(watcher.folders().isEmpty());
}

} // namespace
