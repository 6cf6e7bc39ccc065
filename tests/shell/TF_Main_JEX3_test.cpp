// The roads of the main window that meet an older .jex project: Load Project with the JEX3
// filter, recent files, the command line and drops import it; Save Project with the JEX3 filter
// writes it when the project fits and refuses otherwise.
#include "shell/TF_Main.h"

#include "platform/FakeDialogs.h"
#include "project/JEX3Project.h"
#include "project/JEX4_Objects.h"
#include "shell/RecentFiles.h"
#include "shell/TF_ConvertJEX3.h"
#include "shell/TF_ErrorLog.h"
#include "controls/TF_Progress.h"
#include "controls/TPageControlEx.h"
#include "support/JEX3Records.h"
#include "support/MainWindowTest.h"
#include "support/TestHelpers.h"
#include "workspace/TF_Measurements.h"
#include "workspace/TF_Notes.h"
#include "workspace/TF_SMDI.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>

namespace {

using testhelpers::fileBytes;
using testhelpers::jex3ImageRecord;
using testhelpers::jex3PointRecord;
using testhelpers::jex3ResolutionRecord;
using testhelpers::writeFileBytes;

// Fixture for the older-project tests on a main window the base class has already shown; it
// records how many dialogs were shown during set-up so that newTexts reports only the boxes a test
// itself causes.
class OlderProjects : public testhelpers::ShownMainWindowTest {
protected:
    void SetUp() override
    {
        ShownMainWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // Whatever the base set-up showed is left out of every later newTexts call, so a test can
        // expect an exact list of boxes.
        asked = fake->shown().size();
    }

    // Returns the full path so callers can compare it directly with a project's Filename or a
    // recent-file entry.
    QString write(const QString& name, const QByteArray& bytes) const
    {
        writeFileBytes(path(name), bytes);
        return path(name);
    }

    // An older project "<base>.jex" with its picture "<base>.jpg" beside it: two index points with
    // two and one measurement points.
    QString olderProject(const QString& base)
    {
        // The width of 200 leaves every point below, up to x = 130, on the picture.
        QImage picture(200, 40, QImage::Format_RGB32);
        picture.fill(QColor(150, 110, 60));
        EXPECT_TRUE(picture.save(path(base + QStringLiteral(".jpg")), "JPG"));
        // The image record names a path outside the test folder, and the picture actually loaded
        // is the .jpg beside the .jex, as the save test's expected bytes show; by the counts
        // above, a first argument of 0 starts an index point and 1 adds a measurement to it, five
        // points in all.
        return write(base + QStringLiteral(".jex"),
                     jex3ImageRecord("C:\\Kerne\\core.jpg") + jex3ResolutionRecord(2400) + jex3PointRecord(0, 10, 20, 1)
                         + jex3PointRecord(1, 40, 20, 1) + jex3PointRecord(1, 70, 20, 1) + jex3PointRecord(0, 100, 20, 2)
                         + jex3PointRecord(1, 130, 20, 2));
    }

    // Counts each index point of the first path plus its measurements, so the first path must
    // exist; for olderProject this is 1 + 2 + 1 + 1 = 5.
    static int pointCount(const TF_SMDI* w)
    {
        int n = 0;
        for (const auto& i : w->PathList.front()->ObjectList)
            n += 1 + int(i->ObjectList.size());
        return n;
    }
    // The texts of the boxes shown since the set-up, file dialogs left out.
    QStringList newTexts() const
    {
        QStringList texts;
        // Skips the dialogs counted in SetUp and keeps only message boxes, so file dialogs
        // answered by the fake never appear in the result.
        for (const auto& shown : fake->shown().mid(asked))
            if (shown.kind == FakeDialogs::Kind::MessageDlg || shown.kind == FakeDialogs::Kind::ShowMessage)
                texts << shown.text;
        return texts;
    }
    // Matches the whole message, not a part of it, so the file name inside it must be exactly the
    // one expected.
    bool logged(const QString& text) const
    {
        for (const auto& e : TF_ErrorLog::Entries())
            if (e->AMessage == text)
                return true;
        return false;
    }
    // Plain event processing does not run deferred deletes, so windows closed with deleteLater
    // would otherwise still be counted by MDIChildren.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    qsizetype asked = 0;
};

} // namespace

TEST_F(OlderProjects, EveryOpeningRoadImportsTheFileIntoOneWindow)
{
    // Each road once, on a fresh file; the window shows the file's points under its name, and the
    // file heads the recent files.
    struct Road {
        const char* what;
        // Opens the given file by this road; the checks afterwards are the same for every road.
        std::function<void(const QString&)> open;
    } roads[] = {
        {"Load Project with the JEX3 filter",
         [&](const QString& file) {
             // Index 2 is the JEX3 filter; the fake answers the open dialog with this file and
             // filter.
             fake->answerFile(file, 2);
             main->A_LoadProject->trigger();
         }},
        {"recent-file entry",
         [&](const QString& file) {
             // The action's text is the file name, as in a recent-file menu entry.
             QAction entry(file);
             main->DynamicMenuExecute(&entry);
         }},
        {"command line",
         [&](const QString& file) {
             // The name contains a space ("Eiche 1"), so it arrives as two arguments and the
             // window must join them back into one path.
             main->setCommandLineArguments(file.split(QLatin1Char(' ')));
             main->OpenCommandLineFile();
         }},
        {"drop",
         [&](const QString& file) {
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(file)});
             const QPoint at = main->mdiArea()->geometry().center();
             // The enter event comes before the drop, as in a real drag, and both arrive at the
             // centre of the MDI area.
             QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(main.get(), &enter);
             QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(main.get(), &drop);
         }},
    };
    // n counts windows: each road adds one for its file and one blank project; for the first road
    // n is 1 after opening and 2 after the reopen, so the files are Eiche 1, 3, 5 and 7.
    int n = 0;
    for (const Road& road : roads) {
        const QString file = olderProject(QStringLiteral("Eiche %1").arg(++n));
        road.open(file);
        settle();
        ASSERT_EQ(main->MDIChildren().size(), n) << road.what;
        TF_SMDI* w = main->ActiveMDIChild();
        ASSERT_NE(w, nullptr) << road.what;
        EXPECT_EQ(w->Project->Filename, file) << road.what;
        EXPECT_EQ(w->DPI, 2400) << road.what;
        EXPECT_EQ(w->StitchList.size(), 1u) << road.what;
        EXPECT_EQ(pointCount(w), 5) << road.what;
        // Entry 0 is the most recent file.
        EXPECT_EQ(main->HL->entryFile(0), file) << road.what;
        EXPECT_TRUE(logged(QStringLiteral("JEX3 project ") + file + QStringLiteral(" imported successfully!")))
            << road.what;

        // Opened again by the same road, the window comes back instead of a second one.
        main->A_NewProject->trigger();
        settle();
        road.open(file);
        settle();
        EXPECT_EQ(main->ActiveMDIChild(), w) << road.what;
        // Only the blank project was added; the file did not get a second window.
        EXPECT_EQ(main->MDIChildren().size(), n + 1) << road.what;
        ++n;
    }
    // None of the four roads may show a box, across both the first opening and the reopen.
    EXPECT_TRUE(newTexts().isEmpty()) << newTexts().join('\n').toStdString();
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

TEST_F(OlderProjects, ADamagedFileLeavesNoWindowInItsNameAndStaysOffTheRecentFiles)
{
    // A good entry heads the recent files first, so each failure below can be checked for not
    // displacing it.
    const QString good = olderProject(QStringLiteral("good"));
    QAction entry(good);
    main->DynamicMenuExecute(&entry);
    settle();
    ASSERT_EQ(main->HL->entryFile(0), good);

    // Nothing readable: no window at all.
    const QString nothing = write(QStringLiteral("nothing.jex"), "no older project");
    fake->answerFile(nothing, 2);
    main->A_LoadProject->trigger();
    settle();
    // Still only the good file's window.
    EXPECT_EQ(main->MDIChildren().size(), 1);
    EXPECT_EQ(main->HL->entryFile(0), good);
    EXPECT_TRUE(logged(QStringLiteral("Error importing JEX3 project ") + nothing));

    // Cut short after two points: those points stay in a new project, marked changed.
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("good.jpg")), path(QStringLiteral("cut.jpg"))));
    // Taking each record as 296 bytes, as mid(296) elsewhere does, this keeps image, resolution
    // and two point records whole plus 10 bytes of the third point.
    const QString cut = write(QStringLiteral("cut.jex"), fileBytes(good).left(296 * 4 + 10));
    fake->answerFile(cut, 2);
    main->A_LoadProject->trigger();
    settle();
    ASSERT_EQ(main->MDIChildren().size(), 2);
    TF_SMDI* w = main->ActiveMDIChild();
    EXPECT_EQ(pointCount(w), 2);
    // The partial project is not tied to the damaged file's name.
    EXPECT_NE(w->Project->Filename, cut);
    EXPECT_TRUE(w->Project->Changed);
    EXPECT_EQ(main->HL->entryFile(0), good);

    // The chosen filter decides: a current project file chosen with the JEX3 filter goes to the import.
    const QString current = write(QStringLiteral("current.jex4"), "<?xml version=\"1.0\"?><JEX4Project/>");
    fake->answerFile(current, 2);
    main->A_LoadProject->trigger();
    settle();
    EXPECT_EQ(main->MDIChildren().size(), 2);

    // The cut file also gets the damaged box, even though its window stays open.
    const QStringList expected = {
        QStringLiteral("The file ") + nothing + QStringLiteral(" is damaged!"),
        QStringLiteral("The file ") + cut + QStringLiteral(" is damaged!"),
        QStringLiteral("The file ") + current + QStringLiteral(" is damaged!"),
    };
    EXPECT_EQ(newTexts(), expected);
}

TEST_F(OlderProjects, TheNotesFollowTheImportedWindow)
{
    // While the file is read no text moves; after it the notes edit the new project, not the one
    // that was in front before.
    F_Notes = new TF_Notes(main.get());
    main->A_NewProject->trigger();
    settle();
    TF_SMDI* before = main->ActiveMDIChild();
    ASSERT_EQ(F_Notes->EditObject(), before);
    // Imports directly, without a dialog or a recent-file entry.
    TF_SMDI* w = main->ImportOlderProject(olderProject(QStringLiteral("noted")));
    ASSERT_NE(w, nullptr);
    settle();
    EXPECT_EQ(F_Notes->EditObject(), main->ActiveMDIChild());
    EXPECT_EQ(F_Notes->EditObject(), w);
    // Marks both projects unchanged, so neither counts as changed when the windows close.
    for (TF_SMDI* window : {before, w})
        window->Project->Changed = false;
}

TEST_F(OlderProjects, SaveWithTheJEX3FilterWritesProjectsThatFitAndRefusesTheRest)
{
    const QString source = olderProject(QStringLiteral("source"));
    TF_SMDI* w = main->ImportOlderProject(source);
    ASSERT_NE(w, nullptr);
    const QString target = path(QStringLiteral("copy.jex"));
    fake->answerFile(target, 2);
    main->A_SaveProject->trigger();
    settle();
    EXPECT_TRUE(newTexts().isEmpty()) << newTexts().join('\n').toStdString();
    // The save dialog was asked with the JEX3 filter preselected, because the project came from a
    // .jex file.
    EXPECT_EQ(fake->shown().last().request.filterIndex, 2);
    // The same records as the source but for the image record, which names the picture loaded.
    const QByteArray expected = jex3ImageRecord(path(QStringLiteral("source.jpg")).toLocal8Bit()) + fileBytes(source).mid(296);
    EXPECT_EQ(fileBytes(target), expected);
    EXPECT_EQ(w->Project->Filename, target);
    EXPECT_EQ(main->HL->entryFile(0), target);

    // Projects the format cannot hold are refused with the box, nothing written, the name kept.
    struct Case {
        const char* what;
        std::function<void(TF_SMDI*)> change;
    } cases[] = {
        {"no image", [](TF_SMDI* p) { while (!p->StitchList.empty()) p->document().takeBackImage(p->StitchList.back().get()); }},
        {"two paths", [](TF_SMDI* p) { p->document().PathList.push_back(std::make_unique<TPath>()); }},
    };
    for (const Case& c : cases) {
        TF_SMDI* p = main->ImportOlderProject(source);
        ASSERT_NE(p, nullptr) << c.what;
        ASSERT_NE(p, w) << c.what;
        c.change(p);
        const QString refused = path(QStringLiteral("refused.jex"));
        const qsizetype before = fake->shown().size();
        fake->answerFile(refused, 2);
        main->A_SaveProject->trigger();
        settle();
        // Two dialogs: the save-file dialog and the refusal box.
        ASSERT_EQ(fake->shown().size(), before + 2) << c.what;
        EXPECT_EQ(fake->shown().last().text, JEX3RefusalText) << c.what;
        EXPECT_FALSE(QFile::exists(refused)) << c.what;
        EXPECT_EQ(p->Project->Filename, source) << c.what;
        EXPECT_TRUE(logged(QStringLiteral("Error saving project to ") + refused)) << c.what;
        p->fImageLoadError = true;
        main->CloseMDI->trigger();
        settle();
    }
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

// The name's extension says the format whichever filter was left selected (the older one is
// preselected for a project read from a .jex file); only a bare name takes the filter's, and its
// extension.
TEST_F(OlderProjects, SaveProjectWritesTheFormatTheNameSays)
{
    const QString source = olderProject(QStringLiteral("source"));
    struct Row {
        int filter;
        const char* typed;
        const char* written;
        bool xml;
    } rows[] = {
        {1, "name.jex4", "name.jex4", true}, {1, "name.jex", "name.jex", false}, {1, "name", "name.jex4", true},
        {2, "name.jex4", "name.jex4", true}, {2, "name.jex", "name.jex", false}, {2, "name", "name.jex", false},
    };
    // Each row types a name under a filter; the extension the name has decides the format, and a
    // bare name gets the filter's extension, so for example filter 2 with "name" writes name.jex
    // in JEX3 records.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.filter) + " " + row.typed);
        TF_SMDI* w = main->ImportOlderProject(source);
        ASSERT_NE(w, nullptr);
        const QString typed = path(QLatin1String(row.typed));
        const QString written = path(QLatin1String(row.written));
        // Clears any file left from an earlier row so that the checks below see only this row's
        // output.
        QFile::remove(written);
        fake->answerFile(typed, row.filter);
        main->A_SaveProject->trigger();
        settle();
        // The request always preselects filter 2, whichever filter the fake answers with.
        EXPECT_EQ(fake->shown().last().request.filterIndex, 2) << "the older format is preselected";
        const QByteArray bytes = fileBytes(written);
        if (row.xml) {
            EXPECT_TRUE(bytes.startsWith("<?xml")) << bytes.left(40).toHex().toStdString();
        } else {
            EXPECT_EQ(bytes, jex3ImageRecord(path(QStringLiteral("source.jpg")).toLocal8Bit()) + fileBytes(source).mid(296));
        }
        EXPECT_EQ(w->Project->Filename, written);
        // Exactly one name* file exists, so a bare name never leaves a file without an extension
        // beside the written one.
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("name*")}, QDir::Files), QStringList{QLatin1String(row.written)});
        QFile::remove(written);
        // Unchanged, so the close below does not stop to ask about saving.
        w->document().setChanged(false);
        main->CloseMDI->trigger();
        settle();
    }
    EXPECT_TRUE(newTexts().isEmpty()) << newTexts().join('\n').toStdString();
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

TEST_F(OlderProjects, BatchConvertOpensTheConverterOverTheMainWindowAndLendsItTheProgressBox)
{
    // The progress box starts out as a child of the main window, and the last check expects it
    // back there.
    F_Progress = new TF_Progress(main.get());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("batch")));
    olderProject(QStringLiteral("batch/core"));
    // Refreshes the actions' enabled state, which the trigger below needs.
    main->AMUpdate();
    ASSERT_TRUE(main->A_ConvertJEX->isEnabled());
    main->A_ConvertJEX->trigger();
    QPointer<TF_ConvertJEX3> converter = main->findChild<TF_ConvertJEX3*>();
    ASSERT_NE(converter, nullptr);
    EXPECT_TRUE(converter->isVisible());
    EXPECT_EQ(converter->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(converter->windowTitle(), QStringLiteral("Convert JEX3 projects"));
    EXPECT_EQ(converter->PCE->currentWidget(), converter->TS_1);

    converter->SelectFolder(path(QStringLiteral("batch")));
    // Moves on from the folder page, which lists the .jex files found in the folder.
    converter->B_Cont1->click();
    ASSERT_EQ(converter->LB_Files->count(), 1);
    // The main window is blocked by the converter: the box is the converter's while it works.
    QWidget* lentTo = nullptr;
    const QWidget* borrower = converter.data();
    // Records the box's parent at the moment Cancel is pressed, that is, while the conversion
    // runs.
    QObject::connect(F_Progress->B_Cancel, &QPushButton::pressed, [&lentTo] { lentTo = F_Progress->parentWidget(); });
    // Queued, so the click happens inside the event processing that runs during the conversion,
    // not before it starts.
    QMetaObject::invokeMethod(
        qApp, [] { QTest::mouseClick(F_Progress->B_Cancel, Qt::LeftButton); }, Qt::QueuedConnection);
    // Answers "Cancel conversion?" with No, so the conversion goes on and finishes the one file.
    fake->answerMessage(mrNo);
    converter->B_Convert->click();
    settle();
    EXPECT_EQ(lentTo, borrower);
    EXPECT_EQ(newTexts(), (QStringList{QStringLiteral("Cancel conversion?"), QStringLiteral("1 files converted!")}));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("batch/core.jex4"))));
    // The QPointer turns null once the converter has been deleted.
    EXPECT_EQ(converter, nullptr) << "the converter closes and goes";
    EXPECT_EQ(F_Progress->parentWidget(), main.get());
    EXPECT_TRUE(main->MDIChildren().isEmpty());
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}
