#include "platform/AtomicFile.h"

#include "support/PermissionsBind.h"
#include "support/QStringPrinter.h"
#include "support/SmallDisk.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using testhelpers::fileBytes;
using testhelpers::SmallDisk;
using testhelpers::writeFileBytes;

QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 23);
    return bytes;
}

TEST(AtomicFile, ReplacesTheWholeContentAndLeavesNoTemporary)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("a.bin");
    writeFileBytes(name, pattern(100000));
    ASSERT_EQ(writeFileAtomically(name, QByteArray("short")), 0);
    EXPECT_EQ(fileBytes(name), QByteArray("short"));
    ASSERT_EQ(writeFileAtomically(name, [](QFileDevice& d, QString&) { return d.write("streamed") == 8; }), 0);
    EXPECT_EQ(fileBytes(name), QByteArray("streamed"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.bin"});
}

// A writer that gives up, throws or cannot even start leaves the old file byte for byte.
TEST(AtomicFile, FailedWriterKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("keep.bin");
    const QByteArray old = pattern(3000);
    struct Row { const char* what; QString target; AtomicFill fill; const char* reason; };
    const Row rows[] = {
        {"gives up with a reason", name,
         [](QFileDevice& d, QString& why) { d.write(pattern(50000)); why = "encoder failed"; return false; },
         "encoder failed"},
        {"gives up silently", name, [](QFileDevice& d, QString&) { d.write("x"); return false; }, nullptr},
        {"folder missing", dir.filePath("no/such/folder/f.bin"), [](QFileDevice&, QString&) { return true; },
         "No such file or directory"},
    };
    for (const Row& r : rows) {
        writeFileBytes(name, old);
        QString error;
        EXPECT_EQ(writeFileAtomically(r.target, r.fill, &error), -1) << r.what;
        EXPECT_FALSE(error.isEmpty()) << r.what;
        if (r.reason) {
            EXPECT_EQ(error, QLatin1String(r.reason)) << r.what;
        }
        EXPECT_EQ(fileBytes(name), old) << r.what;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.bin"}) << r.what;
    }

    writeFileBytes(name, old);
    EXPECT_THROW(writeFileAtomically(name,
                                     [](QFileDevice& d, QString&) -> bool {
                                         d.write(pattern(70000));
                                         throw std::runtime_error("window closed");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(fileBytes(name), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.bin"});
}

// The disk fills while writing: small contents sit in the file buffer until the end, large ones
// run out part-way, in the buffer's flush or in a write past the buffer, and a write may be cut
// short rather than refused. Either way the write is reported with the disk's reason and the old
// file stays.
TEST(AtomicFile, FullDiskKeepsTheOldFileAndReportsIt)
{
    SmallDisk disk;
    SKIP_WITHOUT_SMALL_DISK(disk);
    struct Row { qint64 size; qint64 freeBytes; qint64 piece; }; // piece 0: the whole bytes at once
    const Row rows[] = {
        {10, 0, 0},           {5000, 0, 0},          {15000, 4096, 0},       {300000, 65536, 0},
        {5000, 0, 1000},      {300000, 65536, 1000}, {300000, 40960, 1000},  {300000, 65536, 300000},
        {300000, 40960, 50000},
    };
    const QString name = disk.path("target.bin");
    const QByteArray old = pattern(20000);
    for (const Row& r : rows) {
        const std::string what = std::to_string(r.size) + " with " + std::to_string(r.freeBytes) + " free, "
            + (r.piece ? "in pieces of " + std::to_string(r.piece) : std::string("whole"));
        disk.empty();
        writeFileBytes(name, old);
        ASSERT_TRUE(disk.fillLeaving(r.freeBytes)) << what;
        const QByteArray content = pattern(r.size);
        QString error;
        const int rc = r.piece ? writeFileAtomically(
                                     name,
                                     [&content, &r](QFileDevice& d, QString&) {
                                         // Pieces as an encoder hands them over; results unchecked,
                                         // as image writers do.
                                         for (qint64 at = 0; at < content.size(); at += r.piece)
                                             d.write(content.constData() + at, qMin(r.piece, content.size() - at));
                                         return true;
                                     },
                                     &error)
                               : writeFileAtomically(name, content, &error);
        EXPECT_EQ(rc, -1) << what;
        // Says that the disk is full and which file, with the disk's own reason.
        EXPECT_EQ(error, QStringLiteral("The disk is full: ") + name + QStringLiteral(" could not be written (No space left on device).")) << what;
        EXPECT_EQ(fileBytes(name), old) << what;
        EXPECT_EQ(disk.entries(), QStringList{"target.bin"}) << what;
    }

    // A writer that gives up by throwing once the disk is full: the disk is the cause.
    disk.empty();
    writeFileBytes(name, old);
    ASSERT_TRUE(disk.fillLeaving(4096));
    QString error;
    EXPECT_EQ(writeFileAtomically(name,
                                  [](QFileDevice& d, QString&) -> bool {
                                      if (d.write(pattern(300000)) != 300000 || !d.flush())
                                          throw std::runtime_error("picture could not be embedded");
                                      return true;
                                  },
                                  &error),
              -1);
    EXPECT_TRUE(error.startsWith(QStringLiteral("The disk is full"))) << error.toStdString();
    EXPECT_EQ(fileBytes(name), old);
    EXPECT_EQ(disk.entries(), QStringList{"target.bin"});
    // With room again the same write goes through.
    disk.empty();
    ASSERT_EQ(writeFileAtomically(name, pattern(300000)), 0);
    EXPECT_EQ(fileBytes(name), pattern(300000));
}

// A small disk with room left: free space is counted in bytes, so a writer that gives up there
// keeps its own reason, and its exception, rather than being told of a full disk.
TEST(AtomicFile, AWriterGivingUpOnASmallDiskWithRoomKeepsItsOwnReason)
{
    SmallDisk disk; // far fewer blocks than the bytes a nearly full disk has left
    SKIP_WITHOUT_SMALL_DISK(disk);
    const QString name = disk.path("target.bin");
    const QByteArray old = pattern(20000);
    for (const qint64 freeBytes : {qint64(1) << 20, qint64(256) << 10}) {
        SCOPED_TRACE(freeBytes);
        disk.empty();
        writeFileBytes(name, old);
        ASSERT_TRUE(disk.fillLeaving(freeBytes));
        QString error;
        EXPECT_EQ(writeFileAtomically(name,
                                      [](QFileDevice& d, QString& why) {
                                          d.write(pattern(5000));
                                          why = "encoder failed";
                                          return false;
                                      },
                                      &error),
                  -1);
        EXPECT_EQ(error, QStringLiteral("encoder failed"));
        EXPECT_THROW(writeFileAtomically(name,
                                         [](QFileDevice& d, QString&) -> bool {
                                             d.write(pattern(5000));
                                             throw std::runtime_error("window closed");
                                         }),
                     std::runtime_error);
        EXPECT_EQ(fileBytes(name), old);
        EXPECT_EQ(disk.entries(), QStringList{"target.bin"});
    }
}

// Saving replaces the file by a new one made beside it: a folder that takes no new file stops the
// save of a file that may itself be written, and the reason names the folder.
TEST(AtomicFile, AReadOnlyFolderIsNamed)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString name = folder + QStringLiteral("/keep.bin");
    const QByteArray old = pattern(3000);
    writeFileBytes(name, old);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QString error;
    int rc = 0;
    {
        testhelpers::PermissionsBind bind; // as root too
        ASSERT_TRUE(bind.active());
        ASSERT_TRUE(QFileInfo(name).isWritable());
        rc = writeFileAtomically(name, pattern(100), &error);
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(error.startsWith(QStringLiteral("The folder ") + folder + QStringLiteral(" is not writable"))) << error.toStdString();
    EXPECT_EQ(fileBytes(name), old);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.bin"});
}

// A copy is the source's bytes, larger ones than one piece of the copy too; a file copied onto
// itself stays; a source that cannot be read is named, and the old target stays with no temporary.
TEST(AtomicFile, CopiesByteForByteOrKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("copy.bin");
    const QByteArray old = pattern(3000);
    ASSERT_TRUE(QDir(dir.path()).mkdir("in"));
    struct Row {
        const char* what;
        QString source;
        QByteArray content; // of the source; empty: none is made
        bool copied;
    };
    const Row rows[] = {
        {"small", dir.filePath("in/small.bin"), pattern(10), true},
        {"several pieces", dir.filePath("in/large.bin"), pattern((qint64(5) << 20) / 2 + 17), true},
        {"empty", dir.filePath("in/empty.bin"), QByteArray(), true},
        {"missing source", dir.filePath("in/missing.bin"), QByteArray(), false},
        {"a folder as source", dir.filePath("in"), QByteArray(), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        writeFileBytes(target, old);
        if (r.copied)
            writeFileBytes(r.source, r.content);
        QString error;
        EXPECT_EQ(copyFileAtomically(r.source, target, &error), r.copied ? 0 : -1);
        EXPECT_EQ(fileBytes(target), r.copied ? r.content : old);
        if (!r.copied) {
            EXPECT_TRUE(error.contains(QDir::toNativeSeparators(r.source))) << error.toStdString();
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"copy.bin"}) << "no temporary is left";
    }

    writeFileBytes(target, old);
    EXPECT_EQ(copyFileAtomically(target, target), 0);
    EXPECT_EQ(fileBytes(target), old);
    EXPECT_EQ(copyFileAtomically(dir.filePath("./copy.bin"), target), 0) << "the same file by another name";
    EXPECT_EQ(fileBytes(target), old);
}

// On a disk that fills while the copy is written, the old target stays and the disk is named.
TEST(AtomicFile, ACopyOnAFullDiskKeepsTheOldFile)
{
    SmallDisk disk;
    SKIP_WITHOUT_SMALL_DISK(disk);
    QTemporaryDir dir;
    const QString source = dir.filePath("source.bin");
    writeFileBytes(source, pattern(300000));
    const QString target = disk.path("target.bin");
    writeFileBytes(target, pattern(2000));
    ASSERT_TRUE(disk.fillLeaving(65536));
    QString error;
    EXPECT_EQ(copyFileAtomically(source, target, &error), -1);
    EXPECT_TRUE(error.startsWith(QStringLiteral("The disk is full: ") + target)) << error.toStdString();
    EXPECT_EQ(fileBytes(target), pattern(2000));
    EXPECT_EQ(disk.entries(), QStringList{"target.bin"});
    disk.empty();
    EXPECT_EQ(copyFileAtomically(source, target), 0);
    EXPECT_EQ(fileBytes(target), pattern(300000));
}

} // namespace
