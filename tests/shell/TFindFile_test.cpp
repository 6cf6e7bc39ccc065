/*
 * Tests for TFindFile, which scans a start folder and collects the paths of entries that match a
 * name pattern and an attribute mask. Each case builds a small tree under a fresh temporary folder
 * with the fixture helpers. It then sets the directory, filter, attributes or recursion on a
 * TFindFile, runs Execute, and checks the collected Files, the totals and the order of the
 * BeforeExecute, OnNewPath and AfterExecute callbacks.
 */
#include "shell/TFindFile.h"

#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A tree of folders and files made for each case; names relative to its root.
class TFindFileTest : public testing::Test {
protected:
    // Every helper builds on the temporary folder's path, so a case cannot run without it.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The trailing '/' lets names such as "a/b" be appended directly and lets listed() strip
    // exactly root().size() characters.
    QString root() const { return dir.path() + QLatin1Char('/'); }
    void folder(const QString& name) { ASSERT_TRUE(QDir().mkpath(root() + name)); }
    // The file is filled with 'x' bytes so its size is known, which makes TotalSpace checkable:
    // 10+20+30+5 gives 65.
    void file(const QString& name, int bytes = 0) { testhelpers::writeFileBytes(root() + name, QByteArray(bytes, 'x')); }
    // Files listed, relative to the root.
    QStringList listed(const TFindFile& ff) const
    {
        QStringList names;
        for (const QString& path : ff.Files()) {
            // A path outside the root would make the mid() below cut off an unrelated prefix.
            EXPECT_TRUE(path.startsWith(root())) << qPrintable(path);
            names << path.mid(root().size());
        }
        return names;
    }
    // The folders the scan announced, relative to the root.
    QStringList entered(TFindFile& ff)
    {
        QStringList folders;
        // This replaces any OnNewPath handler and runs Execute itself, so callers must not call
        // Execute first; announced paths end with '/', as in "a/".
        ff.setOnNewPath([&](TFindFile*, const QString& path, bool&) { folders << path.mid(root().size()); });
        ff.Execute();
        return folders;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(TFindFileTest, CreatedWithEverythingPatternAndTheDefaultAttributes)
{
    TFindFile ff;
    EXPECT_EQ(ff.Filter(), QStringLiteral("*.*"));
    EXPECT_EQ(ff.Attributes(), ffReadOnly | ffHidden | ffSystem | ffArchive);
    EXPECT_TRUE(ff.Files().isEmpty());
    EXPECT_FALSE(ff.Recurse());
}

TEST_F(TFindFileTest, EmptyDirectoryListsNothingButStillNotifies)
{
    file(QStringLiteral("a.jex"));
    TFindFile ff;
    // A stale entry put in before the scan; the empty result shows that Execute starts from a
    // cleared list.
    ff.Files() << QStringLiteral("left over");
    QStringList calls;
    ff.setBeforeExecute([&](TFindFile* sender) { calls << QStringLiteral("before"); EXPECT_EQ(sender, &ff); });
    ff.setAfterExecute([&](TFindFile*) { calls << QStringLiteral("after"); });
    ff.setOnNewPath([&](TFindFile*, const QString&, bool&) { calls << QStringLiteral("path"); });
    ff.Execute();
    // With no directory set, OnNewPath never fires; only the before and after callbacks run, in
    // that order.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("before"), QStringLiteral("after")}));
    EXPECT_TRUE(ff.Files().isEmpty());
}

TEST_F(TFindFileTest, TreeIsEnteredBreadthFirstInNameOrder)
{
    for (const char* name : {"a/b/d", "a/c", "a/B2"})
        folder(QString::fromLatin1(name));
    TFindFile ff;
    ff.setDirectory(root() + QStringLiteral("a"));
    ff.setRecurse(true);
    // The start folder comes first, then its children, then the grandchildren. "b" before "B2"
    // before "c" shows that the name order ignores case.
    EXPECT_EQ(entered(ff), (QStringList{QStringLiteral("a/"), QStringLiteral("a/b/"), QStringLiteral("a/B2/"),
                                        QStringLiteral("a/c/"), QStringLiteral("a/b/d/")}));
}

TEST_F(TFindFileTest, ListsFilesOfTheWholeTreeButNotTheFoldersThemselves)
{
    folder(QStringLiteral("a/b"));
    folder(QStringLiteral("a/.hidden"));
    file(QStringLiteral("a/one.jex"), 10);
    file(QStringLiteral("a/b/two.JEX"), 20);
    file(QStringLiteral("a/.hidden/three.jex"), 30);
    file(QStringLiteral("a/b/noext"), 5);
    TFindFile ff;
    ff.setDirectory(root() + QStringLiteral("a"));
    ff.setRecurse(true);
    ff.Execute();
    // Hidden folders are entered too: ListSubFolders searches with every attribute.
    EXPECT_EQ(listed(ff), (QStringList{QStringLiteral("a/one.jex"), QStringLiteral("a/.hidden/three.jex"),
                                       QStringLiteral("a/b/noext"), QStringLiteral("a/b/two.JEX")}));
    // Four files: the folders are entered but not counted, because the default mask lacks
    // ffDirectory.
    EXPECT_EQ(ff.TotalFile(), 4);
    EXPECT_EQ(ff.TotalDir(), 0);
    EXPECT_EQ(ff.TotalSpace(), 65);
}

TEST_F(TFindFileTest, StartFolderWithAndWithoutTrailingDelimiterListTheSame)
{
    folder(QStringLiteral("a/b"));
    file(QStringLiteral("a/x.jex"));
    file(QStringLiteral("a/b/y.jex"));
    // Both the flat and the recursive scan must treat "a/" and "a" alike.
    for (bool recurse : {false, true}) {
        TFindFile with, without;
        with.setRecurse(recurse);
        without.setRecurse(recurse);
        with.setDirectory(root() + QStringLiteral("a/"));
        without.setDirectory(root() + QStringLiteral("a"));
        with.Execute();
        without.Execute();
        EXPECT_EQ(with.Files(), without.Files()) << "recurse " << recurse;
        EXPECT_FALSE(with.Files().isEmpty());
    }
}

TEST_F(TFindFileTest, AttributeMaskDecidesWhichSpecialEntriesAreListed)
{
    folder(QStringLiteral("sub"));
    folder(QStringLiteral(".hiddensub"));
    file(QStringLiteral("plain.jex"), 3);
    file(QStringLiteral(".hidden.jex"));
    file(QStringLiteral("locked.jex"));
    // Owner-read only, so the entry reports ffReadOnly.
    QFile::setPermissions(root() + QStringLiteral("locked.jex"), QFileDevice::ReadOwner);
    // A named pipe is neither a regular file nor a folder; only the ffSystem mask lists it.
    ASSERT_EQ(mkfifo(qPrintable(root() + QStringLiteral("pipe")), 0600), 0);

    struct Case {
        TAttrOptions mask;
        QStringList expected;
        int dirs;
    } cases[] = {
        {0, {QStringLiteral("locked.jex"), QStringLiteral("plain.jex")}, 0},
        {ffReadOnly | ffArchive, {QStringLiteral("locked.jex"), QStringLiteral("plain.jex")}, 0},
        {ffHidden, {QStringLiteral(".hidden.jex"), QStringLiteral("locked.jex"), QStringLiteral("plain.jex")}, 0},
        {ffSystem, {QStringLiteral("locked.jex"), QStringLiteral("pipe"), QStringLiteral("plain.jex")}, 0},
        {ffDirectory, {QStringLiteral("locked.jex"), QStringLiteral("plain.jex"), QStringLiteral("sub")}, 1},
        // A hidden folder is not exactly a folder: it counts among the files.
        {ffDirectory | ffHidden,
         {QStringLiteral(".hidden.jex"), QStringLiteral(".hiddensub"), QStringLiteral("locked.jex"),
          QStringLiteral("plain.jex"), QStringLiteral("sub")},
         1},
    };
    for (const Case& c : cases) {
        TFindFile ff;
        ff.setAttributes(c.mask);
        ff.setDirectory(root());
        ff.Execute();
        EXPECT_EQ(listed(ff), c.expected) << "mask " << c.mask;
        EXPECT_EQ(ff.TotalDir(), c.dirs) << "mask " << c.mask;
        // Files are whatever is listed minus folders: with ffDirectory|ffHidden, 5 listed minus 1
        // folder gives 4, ".hiddensub" among them.
        EXPECT_EQ(ff.TotalFile(), c.expected.size() - c.dirs) << "mask " << c.mask;
    }
    // A read-only regular file reports ffReadOnly together with ffArchive, while a plain folder
    // reports only ffDirectory.
    EXPECT_EQ(TFindFile::EntryAttributes(root() + QStringLiteral("locked.jex")), ffReadOnly | ffArchive);
    EXPECT_EQ(TFindFile::EntryAttributes(root() + QStringLiteral("sub")), ffDirectory);
}

TEST_F(TFindFileTest, PatternsMatchAsTheOlderSystemDid)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "core.jex", true},     {"*.*", "README", true},       {"*.*", ".profile", true},
        {"*.jex", "CORE.JEX", true},   {"*.jex", "core.jex4", false}, {"*.jex*", "core.jex4", true},
        {"c?re.*", "core.jex", true},  {"c?re.*", "core", true},      {"c?re.*", "cre.jex", false},
        {"*", "", true},               {"a*b*c", "aXbYbZc", true},    {"a*b*c", "aXbYcZ", false},
        {"\u00e9*.jex", "\u00c9t\u00e9.jex", true},
    };
    // The cases fix the rules: case is ignored, including for non-ASCII letters; "*.*" also
    // matches names without a dot; ".*" may match an empty extension, as "core" does; "?" needs
    // exactly one character; "*" may backtrack, as in "aXbYbZc".
    for (const Case& c : cases)
        EXPECT_EQ(TFindFile::MatchesPattern(QString::fromUtf8(c.pattern), QString::fromUtf8(c.name)), c.match)
            << c.pattern << " / " << c.name;

    folder(QStringLiteral("d"));
    file(QStringLiteral("d/a.jex"));
    file(QStringLiteral("d/b.JEX"));
    file(QStringLiteral("d/c.jex4"));
    TFindFile ff;
    ff.setFilter(QStringLiteral("*.jex"));
    ff.setDirectory(root() + QStringLiteral("d"));
    ff.Execute();
    // "c.jex4" is left out because "*.jex" must reach the end of the name.
    EXPECT_EQ(listed(ff), (QStringList{QStringLiteral("d/a.jex"), QStringLiteral("d/b.JEX")}));
}

TEST_F(TFindFileTest, AbortStopsTheScan)
{
    folder(QStringLiteral("a/b"));
    folder(QStringLiteral("a/c"));
    file(QStringLiteral("a/x.jex"));
    file(QStringLiteral("a/b/y.jex"));
    file(QStringLiteral("a/c/z.jex"));

    // Set in the first call: the start folder is not listed and nothing more is entered.
    TFindFile first;
    first.setDirectory(root() + QStringLiteral("a"));
    first.setRecurse(true);
    int calls = 0;
    first.setOnNewPath([&](TFindFile*, const QString&, bool& abort) {
        ++calls;
        abort = true;
    });
    // The abort flag is set in the first callback, for the start folder, before anything is
    // listed.
    first.Execute();
    EXPECT_TRUE(first.Files().isEmpty());
    EXPECT_EQ(calls, 1);
    // The flag stays set after Execute, so a reused object would need setAbort(false) before its
    // next scan.
    EXPECT_TRUE(first.Abort()); // Execute does not reset it

    // Set by the owner after the second folder was listed: the scan ends there.
    TFindFile later;
    later.setDirectory(root() + QStringLiteral("a"));
    later.setRecurse(true);
    QStringList folders;
    later.setOnNewPath([&](TFindFile* sender, const QString& path, bool&) {
        folders << path;
        // The third call announces "a/c/": aborting there leaves z.jex unlisted, while x.jex and
        // y.jex were already collected.
        if (folders.size() == 3)
            sender->setAbort(true);
    });
    later.Execute();
    EXPECT_EQ(folders.size(), 3);
    EXPECT_EQ(listed(later), (QStringList{QStringLiteral("a/x.jex"), QStringLiteral("a/b/y.jex")}));
}

TEST_F(TFindFileTest, LinkBackToAFolderAboveIsEnteredOnce)
{
    folder(QStringLiteral("a/b"));
    file(QStringLiteral("a/b/y.jex"));
    // "up" points back at "a", which a naive recursion would enter without end.
    ASSERT_TRUE(QFile::link(root() + QStringLiteral("a"), root() + QStringLiteral("a/b/up")));
    TFindFile ff;
    ff.setDirectory(root() + QStringLiteral("a"));
    ff.setRecurse(true);
    // "a" is entered once only, and the link itself is not listed as a file.
    EXPECT_EQ(entered(ff), (QStringList{QStringLiteral("a/"), QStringLiteral("a/b/")}));
    EXPECT_EQ(listed(ff), QStringList{QStringLiteral("a/b/y.jex")});
}

TEST_F(TFindFileTest, FolderScanWithoutRecurseStaysInTheFolder)
{
    folder(QStringLiteral("a/b"));
    file(QStringLiteral("a/x.jex"));
    file(QStringLiteral("a/b/y.jex"));
    TFindFile ff;
    ff.setDirectory(root() + QStringLiteral("a"));
    // Without recursion only the start folder is announced, and "b" is neither entered nor listed.
    EXPECT_EQ(entered(ff), QStringList{QStringLiteral("a/")});
    EXPECT_EQ(listed(ff), QStringList{QStringLiteral("a/x.jex")});
}
