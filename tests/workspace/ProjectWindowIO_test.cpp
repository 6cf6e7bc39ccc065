// Project files read into and written from an image window: the window's progress box and Cancel,
// the window closed mid-read, its questions about missing images, the tree it fills, and the older
// format's import, which makes a window of its own, keeps it or lets it go.
#include "workspace/ProjectWindowIO.h"

#include "controls/TF_Progress.h"
#include "image/TFastDIB.h"
#include "platform/FakeDialogs.h"
#include "project/ErrorLog.h"
#include "project/Helpers.h"
#include "project/JEX4_Objects.h"
#include "project/ProjectDocument.h"
#include "project/ProjectIO.h"
#include "project/Settings.h"
#include "project/TJEXProject.h"
#include "project/TStitchObject.h"
#include "support/FolderTest.h"
#include "support/HeldDecode.h"
#include "support/JEX3Records.h"
#include "support/ProjectSamples.h"
#include "support/QStringPrinter.h"
#include "support/TestHelpers.h"
#include "workspace/ImageTreeModel.h"
#include "workspace/TF_Measurements.h"
#include "workspace/TF_SMDI.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testhelpers::fileBytes;
using testhelpers::fillPattern;
using testhelpers::jex3ImageRecord;
using testhelpers::jex3PointRecord;
using testhelpers::jex3Record;
using testhelpers::jex3ResolutionRecord;
using testhelpers::jpegBase64;
using testhelpers::pointsOf;
using testhelpers::writeFileBytes;
using Point = testhelpers::JEX3Point;

// The dialogs in use are expected to be FakeDialogs, installed by the fixture or by setDialogs;
// static_cast does no runtime check of that.
FakeDialogs& fake()
{
    return static_cast<FakeDialogs&>(dialogs());
}

// The same fake as fake(), under the name the .jex4 tests use.
FakeDialogs& fakeProjectXML()
{
    return fake();
}

// ---- .jex4 --------------------------------------------------------------------------------------

class ProjectXMLWindowTest : public testhelpers::FreshSettingsTest {
protected:
    // Settings are restored first, then any progress box a test made is freed. Deleting through
    // the QPointer's data does nothing when no box was made or it is already gone.
    void TearDown() override
    {
        FreshSettingsTest::TearDown();
        delete F_Progress.data();
    }

    // A window as a user leaves it: without the empty path every new window starts with.
    std::unique_ptr<TF_SMDI> newWindow()
    {
        // ClearData(true, true) removes the empty path every new window is given, so a read that
        // brings one path leaves exactly one.
        auto w = std::make_unique<TF_SMDI>();
        w->ClearData(true, true);
        return w;
    }

    // The project to read is written from a bare document: no window needed to make it.
    std::unique_ptr<ProjectDocument> fullProject() const { return testhelpers::fullProject(dir.path()); }

    // Default hooks passed to SaveProjectXML when the source document is written.
    ProjectIOHooks plain;
};

// ---- the view ------------------------------------------------------------------------------------

// The document keeps the view the file gave; the window shows it once its canvas has the size to,
// and the draw objects read belong to the window.
TEST_F(ProjectXMLWindowTest, ReadIntoAWindowTakesTheViewAndOwnsTheDrawObjects)
{
    // The file is written from a bare document and then read into a window, so only the window's
    // side of the read is being checked.
    auto source = fullProject();
    const QString name = file(QStringLiteral("view.jex4"));
    ASSERT_EQ(SaveProjectXML(*source, name, plain), 0);

    auto w = newWindow();
    QStringList notes;
    ASSERT_EQ(LoadProjectXML(w.get(), name, &notes), ProjectRead) << notes.join('\n').toStdString();
    EXPECT_EQ(w->zoom(), 20);
    EXPECT_EQ(w->SB_V->value(), 300);
    ASSERT_EQ(w->DrawList.size(), 3u);
    // Each draw object read must point back to the reading window through MDIForm.
    for (const auto& object : w->DrawList)
        EXPECT_EQ(object->MDIForm.data(), w.get()) << object->Name.toStdString();
}

// The resolution comes from the file's project data; a file without any keeps the window's, as a
// read straight into the window always did.
TEST_F(ProjectXMLWindowTest, ResolutionComesFromTheProjectDataOrStaysTheWindows)
{
    struct Row {
        const char* what;
        QByteArray document;
        int dpi;
    };
    // The window starts at 2400 dpi. A ProjectData element with DPI 600 replaces that value, and a
    // document without one leaves 2400 in place.
    const Row rows[] = {
        {"project data", R"(<JEX4><ProjectData DPI="600"/><Path Name="p"/></JEX4>)", 600},
        {"no project data", R"(<JEX4><Path Name="p"/></JEX4>)", 2400},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto w = newWindow();
        w->document().setStartResolution(2400);
        ASSERT_EQ(LoadProjectXMLData(w.get(), r.document, file(QStringLiteral("dpi.jex4"))), ProjectRead);
        EXPECT_EQ(w->DPI, r.dpi);
        EXPECT_EQ(w->document().PathList.size(), 1u);
    }
}

// ---- cancel and closing during a read -----------------------------------------------------------

// The read runs on a worker: it waits at its first step of progress there until the Cancel pressed
// in the box (shown after a moment) has reached it, then stops; the window is as it was.
TEST_F(ProjectXMLWindowTest, CancelInTheProgressBoxStopsTheReadAndLeavesTheWindowAsItWas)
{
    // Embedding the images gives the read pictures to decode inside the project file. The
    // HeldDecode below holds the decode whose control is named after the project file, and lets it
    // go once that control reports a stop request.
    SettingEmbedImages = true;
    auto source = fullProject();
    const QString name = file(QStringLiteral("three.jex4"));
    ASSERT_EQ(SaveProjectXML(*source, name, plain), 0);

    // The box must exist for the read to show it and for the timer to press its Cancel.
    F_Progress = new TF_Progress;
    testhelpers::HeldDecode hold([](const PictureDecodeControl& control) { return control.stopRequested(); },
                                 [&name](const PictureDecodeControl& control) { return control.name() == name; });
    bool pressed = false;
    // The timer stands in for the user. Every 10 ms it checks, and it presses Cancel only once,
    // after the read is held and the box is visible, so the press is sure to arrive mid-read.
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&pressed, &hold] {
        if (!pressed && hold.held() && F_Progress->isVisible()) {
            pressed = true;
            F_Progress->B_Cancel->click();
        }
    });
    user.start();
    // Unlike newWindow, this window keeps the empty path it starts with. The checks below expect
    // that path still there and still empty after the cancel.
    auto w = std::make_unique<TF_SMDI>(); // with the empty path every new window starts with
    w->document().setStartResolution(600);
    // The caption is taken before the read, to show that the cancelled read left the project's
    // name as it was.
    const QString caption = w->Project->Caption();
    EXPECT_EQ(LoadProjectXML(w.get(), name), ProjectCancelled);
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(hold.held());
    EXPECT_TRUE(hold.released()) << "the read saw the Cancel on its worker";
    EXPECT_TRUE(w->StitchList.empty());
    ASSERT_EQ(w->PathList.size(), 1u);
    EXPECT_TRUE(w->PathList[0]->ObjectList.empty());
    EXPECT_EQ(w->DPI, 600);
    EXPECT_EQ(w->Project->Caption(), caption);
    // The cancel reached the read without any question being put to the user.
    EXPECT_TRUE(fakeProjectXML().shown().isEmpty());
    // The hidden box still shows the read's label: the project name passed through
    // ShortenText(name, 50).
    EXPECT_EQ(F_Progress->L_1->text(), QStringLiteral("Loading project ") + ShortenText(name, 50));
    EXPECT_FALSE(F_Progress->isVisible()) << "the box went with the read";
}

// A window that goes while its project is read: the read stops, and nothing is left to reach it.
TEST_F(ProjectXMLWindowTest, WindowClosedWhileReadingEndsTheReadSafely)
{
    SettingEmbedImages = true;
    auto source = fullProject();
    const QString name = file(QStringLiteral("closing.jex4"));
    ASSERT_EQ(SaveProjectXML(*source, name, plain), 0);

    F_Progress = new TF_Progress;
    testhelpers::HeldDecode hold([](const PictureDecodeControl& control) { return control.stopRequested(); },
                                 [&name](const PictureDecodeControl& control) { return control.name() == name; });
    // The window is released from its unique_ptr so the timer can delete it mid-read. The QPointer
    // turns null when the window goes, so later ticks delete nullptr, which does nothing.
    auto* w = newWindow().release();
    QPointer<TF_SMDI> watch(w);
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&hold, &watch] {
        if (hold.held())
            delete watch.data();
    });
    user.start();
    // The raw pointer goes in, and the window is deleted while this call is still running; the
    // read reports ProjectCancelled.
    EXPECT_EQ(LoadProjectXML(w, name), ProjectCancelled);
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(hold.released()) << "the read saw the window go";
}

// Two pictures named by a project, then a path; the first one's decode waits at its first step of
// progress until the user's action has stopped it.
class DecodeInterruptedTest : public ProjectXMLWindowTest {
protected:
    // Writes two 64 by 48 pictures and a project naming both by file, followed by a path with one
    // index point. The timer then calls the test's action once the box shows a picture being read.
    void SetUp() override
    {
        ProjectXMLWindowTest::SetUp();
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(200, 150, 100));
        ASSERT_TRUE(picture.save(file(QStringLiteral("a.png"))));
        ASSERT_TRUE(picture.save(file(QStringLiteral("b.png"))));
        document = QStringLiteral("<JEX4><Image FileName=\"%1\"/><Image FileName=\"%2\"/>"
                                  "<Path Name=\"kept\"><Index XPOS=\"4\"/></Path></JEX4>")
                       .arg(file(QStringLiteral("a.png")), file(QStringLiteral("b.png")))
                       .toUtf8();
        F_Progress = new TF_Progress;
        // The user acts once, when the box shows the picture's progress.
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [this] {
            // Waiting for a label that starts with Reading image makes the action land on a
            // picture's decode rather than on the project's own read.
            if (acted || !F_Progress || !F_Progress->isVisible()
                || !F_Progress->L_2->text().startsWith(QStringLiteral("Reading image")))
                return;
            acted = true;
            action();
        });
        user.start();
    }

    QByteArray document;
    QTimer user;
    bool acted = false;
    // Set by each test before the read; the acted flag lets the timer call it at most once.
    std::function<void()> action;
    // The pictures' decodes, not the project's read.
    testhelpers::HeldDecode hold{[](const PictureDecodeControl& control) { return control.stopRequested(); },
                                 [](const PictureDecodeControl& control) { return !control.name().endsWith(QStringLiteral(".jex4")); }};
};

// A Cancel during one picture's decode costs only that picture. It stays listed with an empty
// image and its file name, the read goes on to the next, and the project is marked changed. The
// cancel is logged once, and Tag is back at 0, so the rest of the load is not stopped.
TEST_F(DecodeInterruptedTest, CancelLeavesThePictureOutAsARepairAndReadsOn)
{
    action = [] { F_Progress->B_Cancel->click(); };
    auto w = newWindow();
    ASSERT_EQ(LoadProjectXMLData(w.get(), document, file(QStringLiteral("p.jex4"))), ProjectRead)
        << "a cancel is no damage of the file";
    EXPECT_TRUE(acted);
    EXPECT_TRUE(hold.released()) << "the decoder saw the Cancel";
    ASSERT_EQ(w->StitchList.size(), 2u);
    EXPECT_EQ(w->StitchList[0]->FD->Info.Header.Width, 0) << "the cancelled picture is left out";
    EXPECT_EQ(w->StitchList[0]->filename, file(QStringLiteral("a.png"))) << "and still named, so a save keeps it";
    // The second picture is 64 wide and loses a border of 5 on each side: 64 - 10 = 54.
    EXPECT_EQ(w->StitchList[1]->Width, 64 - 2 * 5) << "the read goes on after the cancelled picture (less its border)";
    EXPECT_EQ(w->PathList.size(), 1u);
    EXPECT_TRUE(w->Project->Changed) << "a repair is no saved project";
    int logged = 0;
    // Counts the log entries naming the cancelled picture; exactly one is expected.
    for (const auto& entry : ErrorLog::Entries())
        logged += entry->AMessage.contains(QStringLiteral("a.png was cancelled"));
    EXPECT_EQ(logged, 1);
    EXPECT_FALSE(w->Closing);
    EXPECT_TRUE(fakeProjectXML().shown().isEmpty());
    EXPECT_EQ(F_Progress->L_1->text(), QStringLiteral("Loading project ") + ShortenText(file(QStringLiteral("p.jex4")), 50))
        << "the box shows the load again";
    EXPECT_EQ(F_Progress->Tag, 0) << "the Cancel was used up by the picture";
}

TEST_F(DecodeInterruptedTest, CancelLeavesAnEmbeddedPictureOutAndSavesItBackAsItCame)
{
    // The first image element is replaced by an embedded 64 by 48 JPEG under a file name that does
    // not exist, so only the embedded bytes can supply the picture.
    document.replace("<Image FileName=\"" + file(QStringLiteral("a.png")).toUtf8() + "\"/>",
                     "<Image Embedded=\"true\" FileName=\"" + file(QStringLiteral("gone.jpg")).toUtf8() + "\"><![CDATA["
                         + jpegBase64(64, 48) + "]]></Image>");
    action = [] { F_Progress->B_Cancel->click(); };
    auto w = newWindow();
    ASSERT_EQ(LoadProjectXMLData(w.get(), document, file(QStringLiteral("p.jex4"))), ProjectRead);
    EXPECT_TRUE(acted);
    EXPECT_TRUE(hold.released()) << "the decoder saw the Cancel";
    ASSERT_EQ(w->StitchList.size(), 2u);
    EXPECT_EQ(w->StitchList[0]->FD->Info.Header.Width, 0) << "the cancelled picture is left out";
    EXPECT_GT(w->StitchList[1]->Width, 0) << "the read goes on after the cancelled picture";
    EXPECT_TRUE(w->Project->Changed);
    EXPECT_EQ(F_Progress->Tag, 0);

    // Nothing of the picture is lost: it is written back as it came and reads again.
    const QString saved = file(QStringLiteral("saved.jex4"));
    // Saving through the window and reading the result into a new window brings the cancelled
    // picture back 64 wide. Its embedded bytes were therefore kept though they were never decoded.
    ASSERT_EQ(SaveProjectXML(w.get(), saved, false), 0);
    auto again = newWindow();
    ASSERT_EQ(LoadProjectXML(again.get(), saved), ProjectRead);
    ASSERT_EQ(again->StitchList.size(), 2u);
    EXPECT_EQ(again->StitchList[0]->Width, 64);
}

// Nothing of the read is in the window yet: it closes at once, and the read and its picture's
// decode stop.
TEST_F(DecodeInterruptedTest, ClosingTheWindowStopsTheReadAndItsDecode)
{
    // Held in a QPointer because closing deletes the window. After the read the window is either
    // gone or marked Closing.
    QPointer<TF_SMDI> w = newWindow().release(); // deletes itself once closed
    action = [&w] { w->close(); };
    EXPECT_EQ(LoadProjectXMLData(w, document, file(QStringLiteral("p.jex4"))), ProjectCancelled);
    EXPECT_TRUE(acted);
    EXPECT_TRUE(hold.released()) << "the decoder saw the close";
    EXPECT_TRUE(!w || w->Closing) << "the window closed while its project was read";
    EXPECT_TRUE(fakeProjectXML().shown().isEmpty()) << "an empty window closes without a question";
    // Runs the pending deferred deletes so the window goes now; the delete that follows does
    // nothing when the QPointer is already null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete w.data();
}

TEST_F(ProjectXMLWindowTest, ManyImagesFillTheTreeOnceWhenTheWindowTakesTheProjectOver)
{
    // 300 embedded pictures, read while no window shows them: the tree is filled once, with all of
    // them. Refilled after every image, as it once was, the reading grew with the square of the
    // images.
    auto source = std::make_unique<ProjectDocument>();
    // 300 embedded images of 4 by 4 pixels, placed 4 px apart along x.
    for (int i = 0; i < 300; ++i) {
        auto so = std::make_unique<TStitchObject>();
        so->x = i * 4;
        fillPattern(*so->FD, 4, 4);
        so->Width = so->Height = 4;
        so->Loaded = true;
        so->Embedded = true;
        source->addImage(std::move(so), false);
    }
    const QString name = file(QStringLiteral("many.jex4"));
    ASSERT_EQ(SaveProjectXML(*source, name, plain), 0);

    // The measurements tool is made global so the read can reach its image tree. Unbind is
    // declared after tool and so is destroyed first, clearing the global on every exit, a failed
    // ASSERT included, before the tool is freed.
    auto tool = std::make_unique<TF_Measurements>();
    F_Measurements = tool.get();
    struct Unbind {
        ~Unbind() { F_Measurements = nullptr; }
    } unbind;
    auto read = newWindow();
    // The spy counts the image model's resets during the read; a count of exactly one means the
    // tree was filled once.
    QSignalSpy refills(tool->imageModel(), &QAbstractItemModel::modelReset);
    ASSERT_EQ(LoadProjectXML(read.get(), name), ProjectRead);
    EXPECT_EQ(refills.count(), 1);
    // One top-level row, holding all 300 images as its children.
    ASSERT_EQ(tool->imageModel()->rowCount(), 1);
    EXPECT_EQ(tool->imageModel()->rowCount(tool->imageModel()->index(0, 0)), 300) << "the tree ends with every image";
    EXPECT_EQ(read->StitchList.size(), 300u);
}


// ---- missing images -----------------------------------------------------------------------------

class MissingImageTest : public ProjectXMLWindowTest {
protected:
    // Two images named in a folder that no longer exists, then a path.
    QByteArray document(bool firstEmbedded) const
    {
        // firstEmbedded puts a 4 by 4 JPEG inside the first image, so that image needs no file.
        // The second image always names a file in a folder that does not exist, and the path
        // follows both.
        return QStringLiteral("<JEX4><Image Embedded=\"%1\" FileName=\"/old/place/a.png\">%2</Image>"
                              "<Image FileName=\"/old/place/b.png\"/><Path Name=\"kept\"><Index XPOS=\"4\"/></Path></JEX4>")
            .arg(firstEmbedded ? QStringLiteral("true") : QStringLiteral("false"),
                 firstEmbedded ? QStringLiteral("<![CDATA[") + QString::fromLatin1(jpegBase64(4, 4)) + QStringLiteral("]]>") : QString())
            .toUtf8();
    }
    // The expected question, with %1 standing for the image's file name; its lines break with CR
    // LF.
    const QString prompt = QStringLiteral("Can\u00B4t locate image \r\n/old/place/%1\r\n\r\nDo you want to search for the image now?");
};

// Two No answers, one for each missing image. Both images are skipped, the path and its index
// point remain, and the project is not marked changed.
TEST_F(MissingImageTest, NoSkipsTheImageAndKeepsThePoints)
{
    fakeProjectXML().answerMessage(mrNo);
    fakeProjectXML().answerMessage(mrNo);
    auto w = newWindow();
    ASSERT_EQ(LoadProjectXMLData(w.get(), document(false), file(QStringLiteral("p.jex4"))), ProjectRead);
    EXPECT_EQ(fakeProjectXML().shownTexts(), (QStringList{prompt.arg(QStringLiteral("a.png")), prompt.arg(QStringLiteral("b.png"))}));
    EXPECT_EQ(fakeProjectXML().shown()[0].buttons, mbYesNoCancel);
    EXPECT_TRUE(w->StitchList.empty());
    ASSERT_EQ(w->PathList.size(), 1u);
    EXPECT_EQ(w->PathList[0]->ObjectList.size(), 1u);
    EXPECT_FALSE(w->Project->Changed);
}

// One Yes and one chosen file are enough. The folder where a.png was located is tried for b.png,
// which loads without a second question. The file dialog opens in the project's folder, titled
// Locate image, with the missing name filled in.
TEST_F(MissingImageTest, LocatedFolderIsRememberedForTheNextImage)
{
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString moved = dir.filePath(QStringLiteral("moved"));
    ASSERT_TRUE(QDir().mkpath(moved));
    ASSERT_TRUE(picture.save(moved + QStringLiteral("/a.png")));
    ASSERT_TRUE(picture.save(moved + QStringLiteral("/b.png")));
    fakeProjectXML().answerMessage(mrYes);
    fakeProjectXML().answerFile(moved + QStringLiteral("/a.png"));
    auto w = newWindow();
    ASSERT_EQ(LoadProjectXMLData(w.get(), document(false), file(QStringLiteral("p.jex4"))), ProjectRead);

    ASSERT_EQ(fakeProjectXML().shown().size(), 2) << "one prompt and one file dialog";
    const FileDialogRequest& request = fakeProjectXML().shown()[1].request;
    EXPECT_EQ(request.title, QStringLiteral("Locate image"));
    EXPECT_EQ(request.fileName, QStringLiteral("a.png"));
    EXPECT_EQ(request.initialDir, dir.path());
    ASSERT_EQ(w->StitchList.size(), 2u);
    EXPECT_EQ(w->StitchList[0]->filename, moved + QStringLiteral("/a.png"));
    EXPECT_EQ(w->StitchList[1]->filename, moved + QStringLiteral("/b.png"));
    // Changed, because both image file names now differ from the ones the file recorded.
    EXPECT_TRUE(w->Project->Changed);
}

// The embedded first image loads without a question. Cancel at the second image drops the whole
// read: no images, no paths and no file name reach the window.
TEST_F(MissingImageTest, EmbeddedImageNeedsNoFileAndCancelLeavesTheWindowAsItWas)
{
    fakeProjectXML().answerMessage(mrCancel); // at the second, file-referenced image
    auto w = newWindow();
    EXPECT_EQ(LoadProjectXMLData(w.get(), document(true), file(QStringLiteral("p.jex4"))), ProjectCancelled);
    EXPECT_EQ(fakeProjectXML().shownTexts(), QStringList{prompt.arg(QStringLiteral("b.png"))});
    EXPECT_TRUE(w->StitchList.empty()) << "the image read before the cancel is not the window's";
    EXPECT_TRUE(w->PathList.empty());
    EXPECT_TRUE(w->Project->Filename.isEmpty());
}

// An image path that names a folder, a pipe, a device or a link to nowhere is no missing file: the
// question says what it is, nothing reads from it (a pipe would block the load), and an image left
// out is a repair, marked and logged.
TEST_F(MissingImageTest, PathsThatAreNoPictureFileSayWhatTheyAreAndLeavingOneOutIsARepair)
{
    const QString folder = file(QStringLiteral("folder.png"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = file(QStringLiteral("pipe.png"));
    // A named pipe at the picture's path; reading it without bytes and without a writer would
    // block.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Held open at both ends with bytes in it: opening it does not block the test, reading takes them.
    const int fifoEnds = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fifoEnds, 0);
    const QString loop = file(QStringLiteral("loop.png"));
    // A link that points to itself, so resolving it never reaches a file.
    ASSERT_EQ(::symlink("loop.png", QFile::encodeName(loop).constData()), 0);
    // Standard input a pipe with bytes in it, whatever ran the test.
    int stdinPipe[2];
    ASSERT_EQ(::pipe2(stdinPipe, O_NONBLOCK), 0);
    // Standard input is saved, then replaced by the read end of the new pipe. Once Restore exists,
    // leaving the scope puts standard input back and closes every descriptor opened here.
    const int savedStdin = ::dup(0);
    ASSERT_GE(savedStdin, 0);
    ::dup2(stdinPipe[0], 0);
    struct Restore {
        int fifo, saved, ends[2];
        ~Restore()
        {
            ::dup2(saved, 0);
            for (int fd : {fifo, saved, ends[0], ends[1]})
                ::close(fd);
        }
    } restore{fifoEnds, savedStdin, {stdinPipe[0], stdinPipe[1]}};
    const QByteArray held = "\x89PNG held";
    // The same bytes go into both pipes; the check after each row shows they are still there.
    ASSERT_EQ(::write(fifoEnds, held.constData(), size_t(held.size())), ssize_t(held.size()));
    ASSERT_EQ(::write(stdinPipe[1], held.constData(), size_t(held.size())), ssize_t(held.size()));
    // Each pipe is looked at once, by its row.
    const auto stillHeld = [&held](int fd) {
        // Reads one byte more than was written. Getting exactly held.size() bytes equal to held
        // means the load took nothing and nothing else was in the pipe.
        QByteArray bytes(held.size() + 1, '\0');
        const ssize_t n = ::read(fd, bytes.data(), size_t(bytes.size()));
        return n == held.size() && bytes.left(held.size()) == held;
    };

    struct Row {
        const char* what;
        QString path;
        const char* kind;
        int heldIn; // a pipe whose bytes must stay where they are, or -1
    } rows[] = {
        {"folder", folder, "a folder", -1},
        {"pipe", fifo, "a pipe", fifoEnds},
        {"device", QStringLiteral("/dev/zero"), "a device", -1},
        {"standard input", QStringLiteral("/dev/stdin"), "a pipe", stdinPipe[0]},
        {"link loop", loop, "a link that leads nowhere", -1},
    };
    // Each row gets a fresh log and fresh fakes holding one No answer, so the question and the log
    // line checked belong to that row alone.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ErrorLog::ClearLog();
        setDialogs(std::make_unique<FakeDialogs>());
        fakeProjectXML().answerMessage(mrNo);
        const QString name = file(QStringLiteral("p.jex4"));
        const QByteArray document = QStringLiteral("<JEX4><Image FileName=\"%1\"/><Path Name=\"kept\"><Index XPOS=\"4\"/></Path></JEX4>")
                                        .arg(row.path)
                                        .toUtf8();
        auto w = newWindow();
        ASSERT_EQ(LoadProjectXMLData(w.get(), document, name), ProjectRead);
        // The wording shared by the question and the log line.
        const QString what = QStringLiteral("is ") + QLatin1String(row.kind) + QStringLiteral(", not a picture file");
        EXPECT_EQ(fakeProjectXML().shownTexts(),
                  QStringList{QStringLiteral("The image \r\n") + row.path + QStringLiteral("\r\n") + what
                              + QStringLiteral(".\r\n\r\nDo you want to search for the image now?")});
        EXPECT_TRUE(w->StitchList.empty());
        EXPECT_EQ(w->PathList.size(), 1u) << "the rest of the project is read";
        EXPECT_TRUE(w->Project->Changed) << "leaving the image out is a repair";
        // The log names the project file, then the image by its place, 1, and its path.
        EXPECT_TRUE(ErrorLog::LogLines().join('\n').contains(QStringLiteral("Project file ") + name + QStringLiteral(": Image 1 (")
                                                             + row.path + QStringLiteral(") ") + what
                                                             + QStringLiteral("; the image was left out.")))
            << ErrorLog::LogLines().join('\n').toStdString();
        // Only the rows with a pipe check its bytes; stillHeld consumes them, so each pipe is
        // looked at only once.
        if (row.heldIn >= 0) {
            EXPECT_TRUE(stillHeld(row.heldIn)) << "nothing was read from the pipe";
        }
    }
}

// ---- .jex ---------------------------------------------------------------------------------------

class JEX3ImportWindowTest : public testhelpers::FolderTest {
protected:
    // Fresh settings and log, and a progress box for the import to use.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        InitSettingVariables();
        ErrorLog::ClearLog();
        F_Progress = new TF_Progress;
    }
    void TearDown() override
    {
        // Every window still open is closed. Closed windows delete themselves through deferred
        // deletion, which runs just after, so they are gone before the box is freed and the
        // settings are reset.
        for (TF_SMDI* w : ImageWindows()) {
            w->fImageLoadError = true; // nothing to ask about
            w->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete F_Progress.data();
        InitSettingVariables();
        ErrorLog::ClearLog();
    }

    // The one message, shown and logged, for a .jex that cannot be read as a whole.
    static QString damaged(const QString& path) { return QStringLiteral("The file ") + path + QStringLiteral(" is damaged!"); }

};

TEST_F(JEX3ImportWindowTest, ImportReadsImageResolutionAndPointsInPathOrder)
{
    // The picture is placed beside the .jex under the recorded image's name; the import finds it
    // there rather than at the recorded path.
    picture(QStringLiteral("Eiche 3.jpg"), 60, 40, "JPG");
    const QString jex = write(QStringLiteral("Eiche 3.jex"),
                              jex3ImageRecord("C:\\Kerne\\Eiche 3.jpg") + jex3ResolutionRecord(2400)
                                  + jex3PointRecord(1, 1, 1, 0, "before any index") // skipped
                                  + jex3PointRecord(0, 10, 20, 1, "Anfang \xE9") + jex3PointRecord(1, 40, 20, 1)
                                  + jex3PointRecord(7, 70, 20, 1, "any kind but 0") // a measurement point
                                  + jex3Record("ignored", 0, -9, -10, 0) + jex3Record("ignored", 1, -3, 5, 0)
                                  + jex3ImageRecord("C:\\other.jpg") // the window has its image
                                  + jex3PointRecord(0, 100, 20, std::numeric_limits<qint32>::max())
                                  + jex3PointRecord(1, 130, 20, -5, "Riss"));
    TF_SMDI* w = ImportJEX3Project(jex, true);
    ASSERT_NE(w, nullptr);

    EXPECT_FALSE(F_Progress->isVisible());
    EXPECT_TRUE(fake().shown().isEmpty()) << fake().shownTexts().join(QLatin1Char('\n')).toStdString();

    ASSERT_EQ(w->StitchList.size(), 1u);
    EXPECT_EQ(w->StitchList[0]->filename, file(QStringLiteral("Eiche 3.jpg")));
    EXPECT_TRUE(w->StitchList[0]->Loaded);
    EXPECT_EQ(w->StitchList[0]->FD->Info.Header.Width, 60);
    EXPECT_EQ(w->DPI, 2400);
    ASSERT_EQ(w->PathList.size(), 1u);
    const TPath& path = *w->PathList[0];
    const std::vector<Point> expected = {
        {true, {10, 20}, QStringLiteral("Anfang \u00e9")}, {false, {40, 20}, QString()},
        {false, {70, 20}, QStringLiteral("any kind but 0")}, {true, {100, 20}, QString()},
        {false, {130, 20}, QStringLiteral("Riss")},
    };
    EXPECT_EQ(pointsOf(path), expected);
    // Points before the first index point are dropped. Kind 0 starts an index point and any other
    // kind is a measurement, which leaves two index points, at x 10 and x 100.
    ASSERT_EQ(path.ObjectList.size(), 2u);
    const TIndex& second = *path.ObjectList[1];
    EXPECT_EQ(second.Name, QStringLiteral("Index 2"));
    EXPECT_EQ(second.ObjectList[0]->Name, QStringLiteral("M 3"));
    EXPECT_EQ(second.ObjectList[0]->Index.get(), &second);
    EXPECT_EQ(second.ObjectList[0]->Path.get(), &path);
    EXPECT_TRUE(second.FirstVisible);
    EXPECT_TRUE(second.ObjectList[0]->FirstVisible);
    // 30 = 100 - 70: the second index point's x minus the last measurement of the first index
    // point, at x 70. Its first measurement likewise gives 130 - 100 = 30.
    EXPECT_EQ(second.distance, 30.0);            // from the first index point's last measurement
    EXPECT_EQ(second.ObjectList[0]->distance, 30.0);
    EXPECT_EQ(w->CurrentPath.get(), &path);
    EXPECT_EQ(w->CurrentIndex.get(), &second);

    // A clean import takes the .jex path as file name, project name and caption, and is not marked
    // changed.
    EXPECT_EQ(w->Project->Filename, jex);
    EXPECT_EQ(w->Project->Name, jex);
    EXPECT_EQ(testhelpers::captionText(*w), jex);
    EXPECT_FALSE(w->Project->Changed);
}

TEST_F(JEX3ImportWindowTest, DamagedFilesAreReportedAndNeverPoseAsTheFile)
{
    const QByteArray header = jex3ImageRecord("core.jpg") + jex3ResolutionRecord(1200);
    const QByteArray points = jex3PointRecord(0, 10, 10, 1) + jex3PointRecord(1, 20, 10, 1) + jex3PointRecord(1, 30, 10, 1);
    // window tells whether a window remains with what could be read; points is how many index and
    // measurement points it keeps.
    struct Case {
        const char* what;
        QByteArray bytes;
        bool window;     // what could be read stays
        size_t points;   // index and measurement points kept
    } cases[] = {
        {"cut inside the last record", header + points + jex3PointRecord(1, 40, 10, 1).left(100), true, 3},
        {"cut inside a text", header + points.left(296 + 1 + 3), true, 1},
        {"cut inside the image record", header.left(295), false, 0},
        {"one byte", QByteArray(1, '\x05'), false, 0},
        {"empty", QByteArray(), false, 0},
        {"beginning with the resolution", jex3ResolutionRecord(1200) + header + points, false, 0},
        {"beginning with a point", points + header, false, 0},
        {"something else", QByteArray(296 * 3, '\xFF'), false, 0},
    };
    picture(QStringLiteral("core.jpg"), 30, 20, "JPG");
    for (const Case& c : cases) {
        setDialogs(std::make_unique<FakeDialogs>());
        ErrorLog::ClearLog();
        const QString jex = write(QStringLiteral("core.jex"), c.bytes);
        bool wasDamaged = false;
        // Deferred deletes run right after the import, so a window it gave up is gone before
        // ImageWindows is checked.
        TF_SMDI* w = ImportJEX3Project(jex, true, &wasDamaged);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        EXPECT_EQ(fake().shownTexts(), QStringList{damaged(jex)}) << c.what;
        EXPECT_TRUE(logged(damaged(jex))) << c.what;
        EXPECT_FALSE(F_Progress->isVisible()) << c.what;
        // No open window may carry the damaged file's name. The byte comparison below shows the
        // file itself stays exactly as written.
        for (TF_SMDI* open : ImageWindows())
            EXPECT_NE(open->Project->Filename, jex) << c.what;
        if (!c.window) {
            EXPECT_EQ(w, nullptr) << c.what;
            EXPECT_TRUE(ImageWindows().isEmpty()) << c.what;
            continue;
        }
        ASSERT_NE(w, nullptr) << c.what;
        EXPECT_TRUE(wasDamaged) << c.what;
        EXPECT_EQ(pointsOf(*w->PathList[0]).size(), c.points) << c.what;
        EXPECT_TRUE(w->Project->Changed) << c.what; // closing offers to save what was read
        // The partly read project has no file name and a new project's name, so it cannot be taken
        // for the damaged file.
        EXPECT_TRUE(w->Project->Filename.isEmpty()) << c.what;
        EXPECT_TRUE(w->Project->Name.startsWith(QStringLiteral("New Project"))) << c.what;
        EXPECT_EQ(fileBytes(jex), c.bytes) << c.what;
        // fImageLoadError is set so that closing puts no question; the window is then deleted
        // before the next case.
        w->fImageLoadError = true;
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The recorded image path names something that is no picture: the box says what it is, and nothing
// reads from it.
TEST_F(JEX3ImportWindowTest, RecordedImagePathThatIsNoPictureFileSaysWhatItIs)
{
    const QString folder = dir.filePath(QStringLiteral("folder.jpg"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = dir.filePath(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        const char* kind;
    } rows[] = {{folder, "a folder"}, {fifo, "a pipe"}, {QStringLiteral("/dev/zero"), "a device"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        setDialogs(std::make_unique<FakeDialogs>());
        // The image record takes the path in its local 8-bit encoding from QFile::encodeName.
        const QString jex = write(QStringLiteral("odd.jex"), jex3ImageRecord(QFile::encodeName(row.path)) + jex3ResolutionRecord(2400)
                                                                 + jex3PointRecord(0, 5, 5, 1));
        // None of these paths gives a window.
        EXPECT_EQ(ImportJEX3Project(jex, true), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(fake().shownTexts(), QStringList{QStringLiteral("The image ") + row.path + QStringLiteral(" is ")
                                                   + QLatin1String(row.kind) + QStringLiteral(", not a picture file!")});
        EXPECT_TRUE(ImageWindows().isEmpty());
    }
}

// An interactive import stops at a missing image with one message and no window, and the
// resolution it read does not reach SettingStandardDPI. Without interaction, the window is made
// with no image but with the resolution, the point and the file name.
TEST_F(JEX3ImportWindowTest, MissingRecordedImageStopsOnlyAnInteractiveImport)
{
    const QString jex = write(QStringLiteral("lost.jex"), jex3ImageRecord("C:\\Kerne\\gone.jpg") + jex3ResolutionRecord(2400)
                                                             + jex3PointRecord(0, 5, 5, 1));
    EXPECT_EQ(ImportJEX3Project(jex, true), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fake().shownTexts(), QStringList{QStringLiteral("Can\u00b4t find image file C:\\Kerne\\gone.jpg!")});
    EXPECT_TRUE(ImageWindows().isEmpty());
    EXPECT_NE(SettingStandardDPI, 2400); // the discarded window's resolution does not pass on

    setDialogs(std::make_unique<FakeDialogs>());
    TF_SMDI* w = ImportJEX3Project(jex, false);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(fake().shown().isEmpty());
    EXPECT_TRUE(w->StitchList.empty());
    EXPECT_EQ(w->DPI, 2400);
    EXPECT_EQ(pointsOf(*w->PathList[0]).size(), 1u);
    EXPECT_EQ(w->Project->Filename, jex);
}

// Pictures named like the .jex beside it are loaded, the JPEG before the BMP, placed left to right
// so the second starts at x 30, the first one's width. An upper-case name is found as well.
TEST_F(JEX3ImportWindowTest, ImagesBesideTheFileAreLoadedJpgFirstInAnyLetterCase)
{
    QDir().mkpath(file(QStringLiteral("both")));
    QDir().mkpath(file(QStringLiteral("upper")));
    picture(QStringLiteral("both/core.jpg"), 30, 20, "JPG");
    picture(QStringLiteral("both/core.bmp"), 50, 20, "BMP");
    picture(QStringLiteral("upper/CORE.JPG"), 30, 20, "JPG");
    const QByteArray bytes = jex3ImageRecord("C:\\missing.jpg") + jex3ResolutionRecord(1200);
    const QString both = write(QStringLiteral("both/core.jex"), bytes);
    const QString upper = write(QStringLiteral("upper/core.jex"), bytes);

    TF_SMDI* w = ImportJEX3Project(both, true);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->StitchList.size(), 2u);
    EXPECT_EQ(w->StitchList[0]->filename, file(QStringLiteral("both/core.jpg")));
    EXPECT_EQ(w->StitchList[1]->filename, file(QStringLiteral("both/core.bmp")));
    EXPECT_EQ(w->StitchList[1]->x, 30); // right of the first

    TF_SMDI* u = ImportJEX3Project(upper, true);
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->StitchList.size(), 1u);
    EXPECT_EQ(u->StitchList[0]->filename, file(QStringLiteral("upper/CORE.JPG")));

    // Without interaction the images are named, not read: the converter needs no pixels.
    TF_SMDI* quiet = ImportJEX3Project(both, false);
    ASSERT_NE(quiet, nullptr);
    ASSERT_EQ(quiet->StitchList.size(), 2u);
    EXPECT_FALSE(quiet->StitchList[0]->Loaded);
    EXPECT_TRUE(fake().shown().isEmpty());
}

// A picture beside the file that cannot be decoded: one message, answered OK, and no window
// remains.
TEST_F(JEX3ImportWindowTest, UnreadableImageBesideTheFileLeavesNoWindow)
{
    write(QStringLiteral("core.jpg"), QByteArray("not a picture"));
    const QString jex = write(QStringLiteral("core.jex"), jex3ImageRecord("core.jpg") + jex3ResolutionRecord(1200));
    fake().answerMessage(mrOk);
    EXPECT_EQ(ImportJEX3Project(jex, true), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ImageWindows().isEmpty());
    EXPECT_FALSE(F_Progress->isVisible());
    EXPECT_EQ(fake().shown().size(), 1);
}

// A .jex that does not exist gives no window, no box and no message.
TEST_F(JEX3ImportWindowTest, MissingFileGivesNoWindow)
{
    EXPECT_EQ(ImportJEX3Project(file(QStringLiteral("nothing.jex")), true), nullptr);
    EXPECT_TRUE(ImageWindows().isEmpty());
    EXPECT_FALSE(F_Progress->isVisible());
    EXPECT_TRUE(fake().shown().isEmpty());
}

} // namespace
