// The file list of one folder without a window: the file manager's filter by extension, the order
// of a listing, and listings that their model overtakes or outlives.
#include "workspace/FileListModel.h"

#include "project/Settings.h"
#include "support/FakeRaxo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>

namespace {

using testhelpers::waitFor;

TEST(FileManagerListsFile, ExtensionsAnywhereInTheNameLetterCaseIgnored)
{
    const QStringList jpg = {QStringLiteral("jpg")};
    const QStringList jex = {QStringLiteral("jex")};
    const QStringList tarGz = {QStringLiteral("tar.gz")};
    const struct {
        const char* name;
        const QStringList* extensions;
        bool everything;
        bool listed;
    } rows[] = {
        {"photo.jpg", &jpg, false, true},     {"photo.JPG", &jpg, false, true},
        {"photo.jpg.txt", &jpg, false, true}, {"photo.jpeg", &jpg, false, false},
        {"photojpg", &jpg, false, false},     {"core.jex", &jex, false, true},
        {"core.jex4", &jex, false, true},     {"notes.txt", &jpg, true, true},
        {"caf\xe9.Jpg", &jpg, false, true},   {"caf\xe9.jpeg", &jpg, false, false},
        {"a.b.TAR.GZ", &tarGz, false, true},  {"a.tar.g", &tarGz, false, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(FileManagerListsFile(QString::fromLatin1(r.name), r.everything, *r.extensions), r.listed) << r.name;
}

// The quick sort of a listing folds ASCII letter case by hand; among names of every kind its order
// is FileListLess's to the last place.
TEST(SortFileList, OrdersAsFileListLess)
{
    const char16_t* names[] = {
        u"b.JPG", u"B.jpg", u"a.jpg", u"A.JPG", u"a.jpg.txt", u"a.Jpg", u"core.jex4", u"core.JEX", u"noext",
        u"NoExt", u".hidden", u".Hidden.png", u"x.", u"x..png", u"_x.png", u"[x].png", u"Z.png", u"z.png",
        u"\u00c4rger.jpg", u"\u00e4rger.JPG", u"arger.jpg", u"Stra\u00dfe.png", u"strasse.PNG", u"photo.j\u00c9p",
        u"photo.jep", u"photo.JEP", u"\u0130.png", u"i.png", u"I.png", u"a.jp", u"a.jpgx", u"a.jpg0",
    };
    QVector<FileListEntry> entries;
    for (const char16_t* n : names)
        entries.push_back({QString::fromUtf16(n), 0, QDateTime()});
    QVector<FileListEntry> expected = entries;
    std::sort(expected.begin(), expected.end(), FileListLess);
    auto namesOf = [](const QVector<FileListEntry>& list) {
        QStringList out;
        for (const FileListEntry& e : list)
            out << e.name;
        return out;
    };
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        QVector<FileListEntry> shuffled = entries;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
        SortFileList(shuffled);
        EXPECT_EQ(namesOf(shuffled), namesOf(expected)) << "seed " << seed;
    }
}

// A listing still being read when its model moves on or goes is dropped: the rows are the second
// folder's alone, and a model destroyed meanwhile is never called.
TEST(FileListModel, AListingOvertakenOrOrphanedIsDropped)
{
    QTemporaryDir first, second;
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(QFile(first.filePath(QStringLiteral("a_%1.jpg").arg(i))).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile(second.filePath(QStringLiteral("b.jpg"))).open(QIODevice::WriteOnly));
    const bool everything = std::exchange(SettingFileManagerDisplayEverything, true);

    FileListModel model;
    int listings = 0;
    QObject::connect(&model, &FileListModel::listed, [&listings] { ++listings; });
    model.setFolder(first.path());
    model.setFolder(second.path());
    auto orphan = std::make_unique<FileListModel>();
    orphan->setFolder(first.path());
    orphan.reset();
    ASSERT_TRUE(waitFor([&] { return !model.isListing(); }));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(listings, 1);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.filePath(0), second.filePath(QStringLiteral("b.jpg")));
    SettingFileManagerDisplayEverything = everything;
}

} // namespace
