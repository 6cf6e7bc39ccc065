// Project files read into an image window: the view it shows, the window's progress box and
// Cancel, the window closed mid-read, its questions about missing images and the tree it fills.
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
#include "support/ProjectSamples.h"
#include "support/QStringPrinter.h"
#include "support/TestHelpers.h"
#include "workspace/ImageTreeModel.h"
#include "workspace/TF_Measurements.h"
#include "workspace/TF_SMDI.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

using testhelpers::fillPattern;
using testhelpers::jpegBase64;

FakeDialogs& fakeProjectXML()
{
    return static_cast<FakeDialogs&>(dialogs());
}

// ---- .jex4 --------------------------------------------------------------------------------------

class ProjectXMLWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        InitSettingVariables();
        ErrorLog::ClearLog();
    }
    void TearDown() override
    {
        InitSettingVariables();
        ErrorLog::ClearLog();
        delete F_Progress.data();
    }

    QString file(const QString& name) const { return dir.filePath(name); }

    // A window as a user leaves it: without the empty path every new window starts with.
    std::unique_ptr<TF_SMDI> newWindow()
    {
        auto w = std::make_unique<TF_SMDI>();
        w->ClearData(true, true);
        return w;
    }

    // The project to read is written from a bare document: no window needed to make it.
    std::unique_ptr<ProjectDocument> fullProject() const { return testhelpers::fullProject(dir.path()); }

    QTemporaryDir dir;
    ProjectIOHooks plain;
};

// ---- the view ------------------------------------------------------------------------------------

// The document keeps the view the file gave; the window shows it once its canvas has the size to,
// and the draw objects read belong to the window.
TEST_F(ProjectXMLWindowTest, ReadIntoAWindowTakesTheViewAndOwnsTheDrawObjects)
{
    auto source = fullProject();
    const QString name = file(QStringLiteral("view.jex4"));
    ASSERT_EQ(SaveProjectXML(*source, name, plain), 0);

    auto w = newWindow();
    QStringList notes;
    ASSERT_EQ(LoadProjectXML(w.get(), name, &notes), ProjectRead) << notes.join('\n').toStdString();
    EXPECT_EQ(w->zoom(), 20);
    EXPECT_EQ(w->SB_V->value(), 300);
    ASSERT_EQ(w->DrawList.size(), 3u);
    for (const auto& object : w->DrawList)
        EXPECT_EQ(object->MDIForm.data(), w.get()) << object->Name.toStdString();
}

// ---- cancel and closing during a read -----------------------------------------------------------

TEST_F(ProjectXMLWindowTest, CancelInTheProgressBoxStopsAtTheNextStep)
{
    SettingEmbedImages = true;
    auto source = fullProject();
    const QString name = file(QStringLiteral("three.jex4"));
    auto third = std::make_unique<TStitchObject>();
    fillPattern(*third->FD, 8, 8);
    third->Loaded = true;
    source->StitchList.push_back(std::move(third));
    ASSERT_EQ(SaveProjectXML(*source, name, plain), 0);

    F_Progress = new TF_Progress;
    QObject::connect(F_Progress->PB, &QProgressBar::valueChanged, [](int value) {
        if (value == 2)
            F_Progress->Tag = TF_Progress::TagCancelled; // pressed while the second image loads
    });
    auto w = newWindow();
    EXPECT_EQ(LoadProjectXML(w.get(), name), ProjectCancelled);
    EXPECT_EQ(w->StitchList.size(), 1u);
    EXPECT_TRUE(w->PathList.empty());
    EXPECT_TRUE(fakeProjectXML().shown().isEmpty());
    EXPECT_EQ(F_Progress->L_1->text(), QStringLiteral("Loading project ") + ShortenText(name, 50));
}

TEST_F(ProjectXMLWindowTest, WindowClosedWhileReadingEndsTheReadSafely)
{
    SettingEmbedImages = true;
    auto source = fullProject();
    const QString name = file(QStringLiteral("closing.jex4"));
    ASSERT_EQ(SaveProjectXML(*source, name, plain), 0);

    F_Progress = new TF_Progress;
    auto* w = newWindow().release();
    QPointer<TF_SMDI> watch(w);
    QObject::connect(F_Progress->PB, &QProgressBar::valueChanged, w, [w](int value) {
        if (value == 1)
            delete w;
    });
    EXPECT_EQ(LoadProjectXML(w, name), ProjectCancelled);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(ProjectXMLWindowTest, ManyImagesRefillTheTreeAtEachDoublingAndAtTheEnd)
{
    // 300 embedded pictures: every one of the first 64 shows in the tree as it is read, then the
    // tree follows 128 and 256 images, and the end. Refilled after every image, as it was, the
    // reading grew with the square of the images.
    auto source = std::make_unique<ProjectDocument>();
    for (int i = 0; i < 300; ++i) {
        auto so = std::make_unique<TStitchObject>();
        so->x = i * 4;
        fillPattern(*so->FD, 4, 4);
        so->Width = so->Height = 4;
        so->Loaded = true;
        so->Embedded = true;
        source->StitchList.push_back(std::move(so));
    }
    const QString name = file(QStringLiteral("many.jex4"));
    ASSERT_EQ(SaveProjectXML(*source, name, plain), 0);

    auto tool = std::make_unique<TF_Measurements>();
    F_Measurements = tool.get();
    struct Unbind {
        ~Unbind() { F_Measurements = nullptr; }
    } unbind;
    auto read = newWindow();
    QSignalSpy refills(tool->imageModel(), &QAbstractItemModel::modelReset);
    ASSERT_EQ(LoadProjectXML(read.get(), name), ProjectRead);
    EXPECT_EQ(refills.count(), 64 + 2 + 1);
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
        return QStringLiteral("<JEX4><Image Embedded=\"%1\" FileName=\"/old/place/a.png\">%2</Image>"
                              "<Image FileName=\"/old/place/b.png\"/><Path Name=\"kept\"><Index XPOS=\"4\"/></Path></JEX4>")
            .arg(firstEmbedded ? QStringLiteral("true") : QStringLiteral("false"),
                 firstEmbedded ? QStringLiteral("<![CDATA[") + QString::fromLatin1(jpegBase64(4, 4)) + QStringLiteral("]]>") : QString())
            .toUtf8();
    }
    const QString prompt = QStringLiteral("Can\u00B4t locate image \r\n/old/place/%1\r\n\r\nDo you want to search for the image now?");
};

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
    EXPECT_TRUE(w->Project->Changed);
}

TEST_F(MissingImageTest, EmbeddedImageNeedsNoFileAndCancelKeepsWhatWasRead)
{
    fakeProjectXML().answerMessage(mrCancel); // at the second, file-referenced image
    auto w = newWindow();
    EXPECT_EQ(LoadProjectXMLData(w.get(), document(true), file(QStringLiteral("p.jex4"))), ProjectCancelled);
    EXPECT_EQ(fakeProjectXML().shownTexts(), QStringList{prompt.arg(QStringLiteral("b.png"))});
    ASSERT_EQ(w->StitchList.size(), 1u);
    EXPECT_EQ(w->StitchList[0]->Width, 4);
    EXPECT_TRUE(w->PathList.empty()) << "reading stopped at the cancel";
}

} // namespace
