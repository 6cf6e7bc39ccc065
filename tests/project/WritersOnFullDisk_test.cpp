// The project's writers on a disk that fills while they write: the failure is told, the old file
// stays byte for byte, and the project is not marked saved.
#include "image/TFastDIB.h"
#include "platform/FakeDialogs.h"
#include "platform/TextFile.h"
#include "project/JEX3Project.h"
#include "project/ProjectDocument.h"
#include "project/ProjectIO.h"
#include "project/ProjectXML.h"
#include "project/Settings.h"
#include "project/TJEXProject.h"
#include "project/TStitchObject.h"
#include "project/ErrorLog.h"
#include "support/FolderTest.h"
#include "support/SmallDisk.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using testhelpers::fileBytes;
using testhelpers::SmallDisk;
using testhelpers::writeFileBytes;

// A project with one embedded picture of noise (JPEG cannot make it small) and a long note.
std::unique_ptr<ProjectDocument> projectDocument(int side)
{
    // The note is side × 10 characters of 'n' inside an RTF group, so its length grows with the
    // picture; the text writer below turns that length into lines, for example side 8 gives 7 + 80
    // + 1 = 88 characters and 88 / 10 = 8 lines of ten digits.
    auto w = std::make_unique<ProjectDocument>();
    w->Project->Notes = QStringLiteral("{\\rtf1 ") + QString(side * 10, QLatin1Char('n')) + QStringLiteral("}");
    auto so = std::make_unique<TStitchObject>();
    so->filename = QStringLiteral("gone.jpg");
    so->Embedded = true;
    so->Loaded = true;
    // Three bytes per pixel, so each scanline row below holds 3 × side bytes.
    so->FD->SetSize(side, side, 24);
    quint32 state = 7;
    for (int y = 0; y < side; ++y) {
        auto* row = static_cast<quint8*>(so->FD->Scanlines[y]);
        for (int x = 0; x < 3 * side; ++x) {
            // The 32-bit state wraps modulo 2^32 (unsigned arithmetic defines this), and only its
            // top byte is kept, because the low bits of such a recurrence repeat after a short
            // cycle; seeding with 7 gives the same picture on every run.
            state = state * 1103515245u + 12345u;
            row[x] = quint8(state >> 24);
        }
    }
    so->Width = side;
    so->Height = side;
    w->addImage(std::move(so), false);
    // The project starts as changed, so a failed write can be seen to leave it so and a good one
    // to clear it.
    w->Project->Changed = true;
    return w;
}

class ProjectWritersOnFullDisk : public testhelpers::FreshSettingsTest {
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        // fake() below casts dialogs() back to FakeDialogs, which holds only because this line
        // installs one before any test runs.
        setDialogs(std::make_unique<FakeDialogs>());
    }
    FakeDialogs& fake() { return static_cast<FakeDialogs&>(dialogs()); }
};

TEST_F(ProjectWritersOnFullDisk, FailKeepTheOldFileAndMarkNothingSaved)
{
    SmallDisk disk(qint64(8) << 20);
    SKIP_WITHOUT_SMALL_DISK(disk);
    using Writer = std::function<int(ProjectDocument*, const QString&)>;
    const Writer jex4 = [](ProjectDocument* w, const QString& name) {
        ProjectIOHooks hooks;
        return SaveProjectXML(*w, name, hooks);
    };
    const Writer jex3 = [](ProjectDocument* w, const QString& name) { return ExportJEX3Project(w, name); };
    const Writer text = [](ProjectDocument* w, const QString& name) {
        return writeTextFile(name, QStringList(w->Project->Notes.size() / 10, QStringLiteral("0123456789")));
    };
    struct Row { const char* what; Writer write; int side; qint64 freeBytes; bool marksSaved; };
    // freeBytes is the room left on the full disk when the writer starts: zero fails the first
    // write, while the large rows leave some room so the write gets partway before failing;
    // marksSaved also gates the checks on the told failure, which the text writer is not held to.
    const Row rows[] = {
        {"small project", jex4, 8, 0, true},     {"large project", jex4, 600, 256 * 1024, true},
        {"JEX3 export", jex3, 8, 0, true},       {"small text file", text, 8, 0, false},
        {"large text file", text, 3000, 8192, false},
    };
    const QString name = disk.path("target");
    const QByteArray old(3000, 'o');
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row starts on an empty disk with a fresh 3000-byte old file, so one row's leftovers
        // cannot hide another's.
        disk.empty();
        QFile::remove(name);
        ASSERT_NO_FATAL_FAILURE(writeFileBytes(name, old));
        auto w = projectDocument(r.side);
        ASSERT_TRUE(disk.fillLeaving(r.freeBytes));
        const qsizetype shownBefore = fake().shownTexts().size();
        EXPECT_EQ(r.write(w.get(), name), -1);
        EXPECT_EQ(fileBytes(name), old);
        // Only the target is left on the disk, so a failed write leaves no side file behind.
        EXPECT_EQ(disk.entries(), QStringList{"target"});
        if (r.marksSaved) {
            EXPECT_TRUE(w->Project->Changed) << "nothing marked saved";
            ASSERT_EQ(fake().shownTexts().size(), shownBefore + 1) << "the failure is told once";
            EXPECT_TRUE(fake().shownTexts().last().contains(name)) << fake().shownTexts().last().toStdString();
            EXPECT_TRUE(fake().shownTexts().last().contains(QStringLiteral("The disk is full")))
                << fake().shownTexts().last().toStdString();
        }

        // Freeing the disk and writing again shows the same document can still be written,
        // replacing the old bytes and, for project writers, clearing Changed.
        disk.empty();
        EXPECT_EQ(r.write(w.get(), name), 0);
        EXPECT_NE(fileBytes(name), old);
        if (r.marksSaved) {
            EXPECT_FALSE(w->Project->Changed);
        }
    }
}

} // namespace
