// The image-series window on saved pictures: naming, adding, the list, deleting and renumbering
// without ever touching files of other folders unasked or writing over a file, cropping to the
// frame, the hand-over as a project in list order, the close question and the disabled source
// controls.
#include "acquisition/TF_CreateSeries.h"

#include "acquisition/TF_SelectCamera.h"

#include "image/FastJPG.h"
#include "image/TFastDIB.h"
#include "image/ToolkitBitmap.h"
#include "platform/FakeDialogs.h"
#include "project/Settings.h"
#include "project/TJEXProject.h"
#include "project/TStitchObject.h"
#include "shell/SettingsStore.h"
#include "controls/TColorPickerButton.h"
#include "shell/TF_ErrorLog.h"
#include "shell/TF_Main.h"
#include "controls/TPageControlEx.h"
#include "workspace/TF_Measurements.h"
#include "workspace/TF_SMDI.h"
#include "workspace/TF_SelectOrientation.h"

#include "support/ImageWindowTest.h"
#include "support/ModalDialogs.h"
#include "support/TestHelpers.h"

#include "AcquisitionTest.h"
#include "EventLoopWait.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

using testhelpers::fileBytes;
using testhelpers::patterned;
using testhelpers::whenShown;

// The dialogs of these tests are given five seconds to show, more than the usual three.
constexpr int DialogWaitMs = acquisitiontest::FuseMs;

// Fixture for the series window over a temporary root with two folders: "series", where the window
// names, renames and deletes its own files, and "elsewhere", which stands for every other folder a
// picture may come from. The prefix is set to "A_", so each expected file name is seriesName(n),
// the folder plus A_n.jpg.
class Series : public acquisitiontest::AcquisitionTest {
protected:
    void SetUp() override
    {
        AcquisitionTest::SetUp();
        // Stops here if the base setup failed fatally, so no window is built without the
        // environment it depends on.
        if (HasFatalFailure())
            return;
        folder = root.path() + QStringLiteral("/series");
        other = root.path() + QStringLiteral("/elsewhere");
        // Both folders must exist before the window shows, because the window takes the series
        // folder from the stored settings at that moment.
        QDir().mkpath(folder);
        QDir().mkpath(other);
        // The window takes its folder from the stored value when it shows.
        CreateSeriesValues values;
        values.LastPath = folder;
        SaveCreateSeriesSettings(values);
        // Built only after the settings are saved, since the window reads them when it shows.
        w = new TF_CreateSeries;
        w->show();
        QCoreApplication::processEvents();
        w->E_Fileprefix->setText(QStringLiteral("A_"));
    }
    void TearDown() override
    {
        // The base teardown runs first; then the window, every project window a test created and
        // the orientation dialog are deleted. Flushing the deferred deletes makes objects queued
        // with deleteLater die here and not in the next test.
        AcquisitionTest::TearDown();
        // A QPointer gives null once the object is gone, so this is harmless when a test has
        // already destroyed the window.
        delete w.data();
        for (TF_SMDI* win : ImageWindows())
            delete win;
        delete F_SelectOrientation.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A JPEG written by the program's own encoder.
    QString writeJpeg(const QString& file, const QImage& picture)
    {
        TFastDIB dib;
        // The picture is converted to RGB888 before it goes into the DIB, and failures are only
        // EXPECTs, so a broken write is reported and the test carries on.
        EXPECT_TRUE(BitmapToDIB(picture.convertToFormat(QImage::Format_RGB888), dib));
        TFastJPG jpg;
        jpg.AttachImage(&dib);
        // Quality 95 keeps the patterned pixels close to the source; the tests compare files byte
        // for byte, never a decoded picture against the pattern.
        jpg.Props.Quality = 95;
        EXPECT_EQ(jpg.SaveFile(file), 0) << file.toStdString();
        // The path is returned so a call can be nested where a file name is needed.
        return file;
    }
    // The seed changes the pattern, so files with different seeds have different bytes and a test
    // can tell which content ended up under which name after a rename.
    QString inSeries(const QString& name, int w = 40, int h = 20, int seed = 0)
    {
        return writeJpeg(folder + QLatin1Char('/') + name, patterned(w, h, seed));
    }
    QString inOther(const QString& name, int w = 40, int h = 20, int seed = 0)
    {
        return writeJpeg(other + QLatin1Char('/') + name, patterned(w, h, seed));
    }

    void add(const QStringList& files)
    {
        // The file list is queued as the answer to the next file dialog, so Add receives it
        // without any user input.
        fake->answerFile(files);
        w->BB_AddImageClick();
    }
    QStringList names() const
    {
        QStringList result;
        for (const auto& e : w->Series)
            result << e->FileName;
        return result;
    }
    // Column 1 holds the shown name without its folder, e.g. "c.jpg" for other/c.jpg.
    QStringList listTexts() const
    {
        QStringList result;
        for (int i = 0; i < w->VST->topLevelItemCount(); ++i)
            result << w->VST->topLevelItem(i)->text(1);
        return result;
    }
    void select(std::initializer_list<int> rows)
    {
        // The selection is cleared first, so only the given rows end up selected.
        w->VST->clearSelection();
        for (int r : rows)
            w->VST->topLevelItem(r)->setSelected(true);
    }
    QString seriesName(int n) const { return SeriesFileName(folder, QStringLiteral("A_"), n); }

    QString folder, other;
    QPointer<TF_CreateSeries> w;
};

} // namespace

// The folder and prefix are joined with the number and ".jpg". A trailing slash on the folder is
// not doubled, an empty prefix leaves only the number, and the root folder gives "/x2.jpg".
TEST(SeriesNaming, FileNameOfPosition)
{
    const struct {
        const char* folder;
        const char* prefix;
        int n;
        const char* expected;
    } rows[] = {
        {"/data/cores", "A12_", 1, "/data/cores/A12_1.jpg"},
        {"/data/cores/", "A12_", 1, "/data/cores/A12_1.jpg"},
        {"/data/cores", "oak", 10, "/data/cores/oak10.jpg"},
        {"/data/cores", "", 3, "/data/cores/3.jpg"},
        {"/", "x", 2, "/x2.jpg"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(SeriesFileName(QString::fromUtf8(r.folder), QString::fromUtf8(r.prefix), r.n), QString::fromUtf8(r.expected))
            << r.folder << " " << r.prefix << " " << r.n;
}

TEST(SeriesNaming, PrefixMayNotLeaveTheFolder)
{
    EXPECT_TRUE(IsSafeSeriesPrefix(QStringLiteral("A12_")));
    // ".." alone is allowed because with a number appended it stays a plain name in the folder,
    // e.g. "..1.jpg"; only separators and NUL are refused.
    EXPECT_TRUE(IsSafeSeriesPrefix(QStringLiteral("..")));
    EXPECT_FALSE(IsSafeSeriesPrefix(QStringLiteral("../A")));
    EXPECT_FALSE(IsSafeSeriesPrefix(QStringLiteral("sub\\A")));
    EXPECT_FALSE(IsSafeSeriesPrefix(QString(QChar(0))));
}

// The frame is given in live-view coordinates and scaled by picture size over view size. Example:
// the view is 100 wide and the picture 400, a factor of 4, so (10,5,50,20) becomes (40,20,200,80).
// A backwards frame is normalised to the same area first. With the factor 2.5, x = 1 gives 2.5,
// which rounds to 2, and x = 3 gives 7.5, which rounds to 8. A frame at x 80 and width 40 becomes
// 320 and 160, and is then clipped to the 80 pixels left.
TEST(SeriesCrop, RectangleScaledFromTheLiveView)
{
    const struct {
        QRect frame; // x, y = Left, Top; x + width, y + height = Right, Bottom
        QSize view, picture;
        QRect expected;
    } rows[] = {
        {QRect(0, 0, 100, 50), QSize(100, 50), QSize(400, 200), QRect(0, 0, 400, 200)},     // whole view
        {QRect(10, 5, 50, 20), QSize(100, 50), QSize(400, 200), QRect(40, 20, 200, 80)},    // scaled by 4
        {QRect(60, 25, -50, -20), QSize(100, 50), QSize(400, 200), QRect(40, 20, 200, 80)}, // drawn backwards
        {QRect(1, 1, 1, 1), QSize(4, 4), QSize(10, 10), QRect(2, 2, 2, 2)},                 // 2.5 rounds to 2 (even)
        {QRect(3, 3, 1, 1), QSize(4, 4), QSize(10, 10), QRect(8, 8, 2, 2)},                 // 7.5 rounds to 8
        {QRect(80, 40, 40, 20), QSize(100, 50), QSize(400, 200), QRect(320, 160, 80, 40)},  // clipped at the edge
        {QRect(200, 0, 10, 10), QSize(100, 50), QSize(400, 200), QRect()},                  // outside
        {QRect(0, 0, 10, 10), QSize(0, 50), QSize(400, 200), QRect()},                      // no view
    };
    for (const auto& r : rows) {
        const QRect got = SeriesCropRect(r.frame, r.view, r.picture);
        // A null expected rectangle accepts any empty result, since the exact shape of an empty
        // rectangle does not matter.
        if (r.expected.isNull())
            EXPECT_TRUE(got.isEmpty()) << "frame " << r.frame.x() << "," << r.frame.y();
        else
            EXPECT_EQ(got, r.expected) << "frame " << r.frame.x() << "," << r.frame.y() << " " << r.frame.width()
                                       << "x" << r.frame.height();
    }
}

TEST(SeriesCrop, PictureCutPixelForPixel)
{
    const QImage picture = patterned(30, 20, 7);
    TFastDIB dib;
    ASSERT_TRUE(BitmapToDIB(picture.convertToFormat(QImage::Format_RGB888), dib));
    const QRect rect(5, 3, 12, 9);
    std::unique_ptr<TFastDIB> crop = CropPicture(dib, rect);
    ASSERT_NE(crop, nullptr);
    ASSERT_EQ(crop->Info.Header.Width, 12);
    ASSERT_EQ(crop->AbsHeight, 9);
    // Every pixel is checked, so an offset of one row or column shows up at its first difference.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x) {
            // DIB rows are stored bottom-up and GetPixel takes the row first, so image row y is
            // DIB row AbsHeight - 1 - y.
            const TFColor c = crop->GetPixel(crop->AbsHeight - 1 - y, x);
            const QRgb want = picture.pixel(x + rect.x(), y + rect.y());
            // Alpha is forced on the expected value so that only the colour is compared.
            ASSERT_EQ(qRgb(c.r, c.g, c.b), want | 0xFF000000u) << "first difference at (" << x << ", " << y << ")";
        }
    // An empty rectangle yields no picture at all.
    EXPECT_EQ(CropPicture(dib, QRect()), nullptr);
}

// The thumbnail is always 160 wide and keeps the proportions: 320x240 gives 120, 100x100 gives 160
// and 2000x125 gives 10. For 1000x2 the height would be 0.32, yet the result is 1; the height
// never drops below one pixel.
TEST(SeriesThumbnail, Is160WideWithTheProportions)
{
    const struct {
        QSize picture;
        int height;
    } rows[] = {{{320, 240}, 120}, {{100, 100}, 160}, {{1000, 2}, 1}, {{2000, 125}, 10}, {{300, 1}, 1}};
    for (const auto& r : rows) {
        const QImage thumb = SeriesThumbnail(QImage(r.picture, QImage::Format_RGB32));
        EXPECT_EQ(thumb.size(), QSize(160, r.height)) << r.picture.width() << "x" << r.picture.height();
    }
}

TEST_F(Series, GrabFollowsThePrefixAndTakesNothingWithoutASource)
{
    // With no prefix, Grab is disabled and F1 grabs nothing.
    w->E_Fileprefix->clear();
    EXPECT_FALSE(w->BB_Grab->isEnabled());
    QTest::keyClick(w, Qt::Key_F1);
    // Typed characters pass through the edit's check, which drops the slash from "B/7".
    QTest::keyClicks(w->E_Fileprefix, QStringLiteral("B/7"));
    EXPECT_EQ(w->E_Fileprefix->text(), QStringLiteral("B7")) << "a separator cannot be typed";
    EXPECT_TRUE(w->BB_Grab->isEnabled());
    QTest::keyClick(w, Qt::Key_F1);
    // Even with a prefix, Grab takes nothing without a source, and ProjectSaved stays true because
    // there is nothing to lose.
    w->BB_Grab->click();
    EXPECT_TRUE(w->Series.empty());
    EXPECT_TRUE(w->ProjectSaved);
}

TEST_F(Series, SourceControlsArePresentButDisabled)
{
    // The four source pages exist but their tabs are hidden, and the page for no source is the
    // current one.
    EXPECT_EQ(w->PCE->count(), 4);
    EXPECT_EQ(w->PCE->currentWidget(), w->TS_NoActive);
    for (int i = 0; i < w->PCE->count(); ++i)
        EXPECT_FALSE(w->PCE->isTabVisible(i));
    EXPECT_EQ(w->L_CameraActive->text(), QStringLiteral("not connected"));
    EXPECT_TRUE(w->M_NoCam->toPlainText().startsWith(QStringLiteral("No Video Source selected!")));
    // What has no work behind it yet is disabled, never enabled and silent.
    // Without the camera wizard there is nothing to change to.
    for (QWidget* c : std::initializer_list<QWidget*>{w->BB_ChangeCamera, w->BB_VFWImageSettings, w->BB_VWFStreamSettings})
        EXPECT_FALSE(c->isEnabled()) << c->metaObject()->className();
    for (QWidget* c : std::initializer_list<QWidget*>{w->CB_Crosshairs, w->CPB_Crosshairs, w->CB_Frame,
                                                      w->CB_EOSViewFinder, w->B_EOSCameraSettings})
        EXPECT_TRUE(c->isEnabled()) << c->metaObject()->className();
    EXPECT_FALSE(w->P_VFWSettings->isVisible());
    EXPECT_FALSE(w->P_EOSSettings->isVisible());
    // The series side works.
    EXPECT_TRUE(w->BB_AddImage->isEnabled());
    EXPECT_TRUE(w->BB_SetPath->isEnabled());
    EXPECT_FALSE(w->BB_CreateJEX->isEnabled());
    EXPECT_EQ(w->SB_Panel0->text(), QStringLiteral("0 Images grabbed"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Create image series"));
}

// The number starts one past the length of the list and skips over files that exist. With an empty
// list, A_1 and A_2 present give A_3. With one entry and both files removed, position 2 is free,
// so the result is A_2. After the list is cleared, the count starts at 1 again.
TEST_F(Series, NextNameNeverNamesAnExistingFile)
{
    EXPECT_EQ(w->NextFileName(), seriesName(1));
    inSeries(QStringLiteral("A_1.jpg"));
    inSeries(QStringLiteral("A_2.jpg"));
    EXPECT_EQ(w->NextFileName(), seriesName(3)) << "files of an earlier series stay untouched";
    add({inOther(QStringLiteral("x.jpg"))});
    EXPECT_EQ(w->NextFileName(), seriesName(3));
    QFile::remove(seriesName(1));
    QFile::remove(seriesName(2));
    EXPECT_EQ(w->NextFileName(), seriesName(2));
    // Clearing the list asks a question first; Yes is queued so the list is cleared.
    fake->answerMessage(mrYes);
    w->M_ClearListClick();
    EXPECT_EQ(w->NextFileName(), seriesName(1)) << "an empty list starts at 1 again";
}

TEST_F(Series, AddedPicturesKeepTheirPathsAndOrder)
{
    const QString a = inOther(QStringLiteral("a.jpg"), 320, 240);
    const QString b = inSeries(QStringLiteral("b.jpg"), 100, 300);
    // The thumbnail heights follow the proportions: 2000x100 gives 8, 320x240 gives 120 and
    // 100x300 gives 480.
    const QString c = inOther(QStringLiteral("c.jpg"), 2000, 100); // read at a reduced size
    add({c, a, b});
    ASSERT_EQ(names(), (QStringList{c, a, b}));
    EXPECT_EQ(listTexts(), (QStringList{QStringLiteral("c.jpg"), QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
    EXPECT_EQ(w->Series[0]->Thumbnail.size(), QSize(160, 8));
    EXPECT_EQ(w->Series[1]->Thumbnail.size(), QSize(160, 120));
    EXPECT_EQ(w->Series[2]->Thumbnail.size(), QSize(160, 480));
    EXPECT_EQ(w->SB_Panel0->text(), QStringLiteral("3 images grabbed"));
    EXPECT_FALSE(w->ProjectSaved);
    EXPECT_TRUE(w->BB_CreateJEX->isEnabled());
    // The one dialog shown is the file dialog itself, with its title and filter checked.
    ASSERT_EQ(fake->shown().size(), 1);
    EXPECT_EQ(fake->shown()[0].kind, FakeDialogs::Kind::OpenFiles);
    EXPECT_EQ(fake->shown()[0].text, QStringLiteral("Add JPEG images"));
    EXPECT_EQ(fake->shown()[0].request.filter, QStringLiteral("JPEG files|*.jpg"));
    EXPECT_TRUE(QFile::exists(a) && QFile::exists(c)) << "added files are neither copied nor moved";
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("b.jpg")});

    // Adding a path that is already in the list adds nothing.
    add({a}); // the same file again would be deleted or moved under the other entry's feet
    EXPECT_EQ(names().size(), 3);
}

// Files are read in the given order, and the first file that cannot be read stops the adding.
// Files before it stay in the list, files after it are not added, and the bad file is left on
// disk.
TEST_F(Series, AddingStopsAtAnUnreadableFile)
{
    const QString good = inOther(QStringLiteral("good.jpg"));
    const QString bad = other + QStringLiteral("/bad.jpg");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    const QString after = inOther(QStringLiteral("after.jpg"));
    fake->answerMessage(mrOk);
    add({good, bad, after});
    EXPECT_EQ(names(), QStringList{good});
    // Two dialogs are shown: the file dialog, then the error that names the bad file.
    ASSERT_EQ(fake->shown().size(), 2);
    EXPECT_EQ(fake->shown()[1].type, mtError);
    EXPECT_TRUE(fake->shown()[1].text.contains(bad));
    EXPECT_TRUE(QFile::exists(bad));
}

// A folder and a FIFO both carry a .jpg name; each must be refused by its kind before anything
// opens it. If the pipe were opened, this test would hang.
TEST_F(Series, AFolderOrPipeIsRefusedWithoutBlocking)
{
    // Reading a pipe would wait for a writer that never comes.
    const QString folderNamed = other + QStringLiteral("/folder.jpg");
    ASSERT_TRUE(QDir().mkpath(folderNamed));
    const QString pipe = other + QStringLiteral("/pipe.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString& file : {folderNamed, pipe}) {
        // Each refusal shows one error, so one OK is queued per pass.
        fake->answerMessage(mrOk);
        add({file});
        EXPECT_TRUE(names().isEmpty());
        EXPECT_EQ(fake->shown().last().type, mtError);
        EXPECT_TRUE(fake->shown().last().text.contains(file));
    }
}

// Deleting A_2 from A_1, A_2, A_3 deletes its file and renames A_3 to A_2 with its bytes intact,
// so the numbers stay without gaps.
TEST_F(Series, DeletingTheSecondOfThreeMovesTheThirdIntoItsPlace)
{
    const QString one = inSeries(QStringLiteral("A_1.jpg"), 40, 20, 1);
    const QString two = inSeries(QStringLiteral("A_2.jpg"), 40, 20, 2);
    const QString three = inSeries(QStringLiteral("A_3.jpg"), 40, 20, 3);
    const QByteArray oneBytes = fileBytes(one), threeBytes = fileBytes(three);
    add({one, two, three});
    select({1});
    // Opening the popup updates the menu items from the selection; the action is triggered only
    // after that.
    w->PM_VSTPopup();
    EXPECT_TRUE(w->M_DeleteImage->isEnabled());
    fake->answerMessage(mrYes);
    w->M_DeleteImage->trigger();
    EXPECT_EQ(fake->shownTexts().last(), QStringLiteral("Delete selected images?"));
    EXPECT_EQ(names(), (QStringList{seriesName(1), seriesName(2)}));
    EXPECT_EQ(fileBytes(seriesName(1)), oneBytes);
    EXPECT_EQ(fileBytes(seriesName(2)), threeBytes);
    EXPECT_FALSE(QFile::exists(three));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(w->SB_Panel0->text(), QStringLiteral("2 images grabbed"));
}

// The No answer leaves the files and the list as they were, yet ProjectSaved is still cleared.
TEST_F(Series, DeleteAnsweredNoKeepsFilesAndList)
{
    const QString one = inSeries(QStringLiteral("A_1.jpg"));
    const QString two = inSeries(QStringLiteral("A_2.jpg"));
    add({one, two});
    w->ProjectSaved = true;
    select({0});
    fake->answerMessage(mrNo);
    w->M_DeleteImageClick();
    EXPECT_EQ(names(), (QStringList{one, two}));
    EXPECT_TRUE(QFile::exists(one));
    EXPECT_FALSE(w->ProjectSaved) << "every use of the command counts as a change";

    w->VST->clearSelection();
    // With nothing selected, the popup disables Delete, and calling the handler directly shows no
    // question: two dialogs remain, the file dialog and the earlier question.
    w->PM_VSTPopup();
    EXPECT_FALSE(w->M_DeleteImage->isEnabled());
    w->M_DeleteImageClick(); // nothing selected: no question
    EXPECT_EQ(fake->shown().size(), 2);
}

// Two answers are queued: Yes to the general delete question, then the answer to the second
// question, which names only the file outside the series folder. Either way both entries leave the
// list. Each pass starts with an empty list and recreates both files.
TEST_F(Series, FilesOfOtherFoldersAreDeletedOnlyAfterAYes)
{
    const struct {
        int foreignAnswer;
        bool fileStays;
    } rows[] = {{mrNo, true}, {mrYes, false}};
    for (const auto& r : rows) {
        const QString own = inSeries(QStringLiteral("A_1.jpg"));
        const QString foreign = inOther(QStringLiteral("f.jpg"));
        add({own, foreign});
        select({0, 1});
        fake->answerMessage(mrYes);
        fake->answerMessage(r.foreignAnswer);
        w->M_DeleteImageClick();
        const QString question = fake->shownTexts().last();
        EXPECT_TRUE(question.contains(foreign)) << question.toStdString();
        EXPECT_FALSE(question.contains(own));
        EXPECT_TRUE(names().isEmpty()) << "both leave the list";
        EXPECT_FALSE(QFile::exists(own));
        EXPECT_EQ(QFile::exists(foreign), r.fileStays) << "answer " << r.foreignAnswer;
    }
}

// Deleting the first entry would rename the foreign file into the series folder as A_1, so the
// window asks first. No keeps its path; Yes moves it with its bytes. In both cases A_3 becomes
// A_2.
TEST_F(Series, RenumberingAsksBeforeMovingFilesOfOtherFolders)
{
    const struct {
        int answer;
        bool moved;
    } rows[] = {{mrNo, false}, {mrYes, true}};
    for (const auto& r : rows) {
        const QString first = inSeries(QStringLiteral("A_1.jpg"), 40, 20, 1);
        const QString foreign = inOther(QStringLiteral("f.jpg"), 40, 20, 2);
        const QString third = inSeries(QStringLiteral("A_3.jpg"), 40, 20, 3);
        const QByteArray foreignBytes = fileBytes(foreign), thirdBytes = fileBytes(third);
        add({first, foreign, third});
        select({0});
        fake->answerMessage(mrYes);
        fake->answerMessage(r.answer);
        w->M_DeleteImageClick();
        ASSERT_TRUE(fake->shownTexts().last().contains(foreign));
        const QString foreignNow = r.moved ? seriesName(1) : foreign;
        EXPECT_EQ(names(), (QStringList{foreignNow, seriesName(2)}));
        EXPECT_EQ(fileBytes(foreignNow), foreignBytes);
        EXPECT_EQ(fileBytes(seriesName(2)), thirdBytes);
        EXPECT_EQ(QFile::exists(foreign), !r.moved);
        fake->answerMessage(mrYes);
        // The list is cleared and the folder emptied, so the second row starts from the same names
        // as the first.
        w->M_ClearListClick();
        for (const QString& f : QDir(folder).entryList(QDir::Files))
            QFile::remove(folder + QLatin1Char('/') + f);
    }
}

// Gone.jpg is deleted. Two and one swap to A_1 and A_2, so one rename has to wait for the other.
// Oak would become A_3, which is taken by a file outside the list, so it keeps its name and is
// reported. The two answers are Yes to the delete and OK to that report.
TEST_F(Series, RenumberingSwapsNamesAndNeverWritesOverAFile)
{
    // The list holds A_2 before A_1: renumbering swaps them. A file outside the list holds the
    // name the third entry would get; it is not written over and the entry keeps its own name.
    const QString two = inSeries(QStringLiteral("A_2.jpg"), 40, 20, 2);
    const QString one = inSeries(QStringLiteral("A_1.jpg"), 40, 20, 1);
    const QString oak = inSeries(QStringLiteral("oak.jpg"), 40, 20, 5);
    const QString gone = inSeries(QStringLiteral("gone.jpg"), 40, 20, 6);
    const QString outsider = inSeries(QStringLiteral("A_3.jpg"), 40, 20, 9);
    const QByteArray twoBytes = fileBytes(two), oneBytes = fileBytes(one), oakBytes = fileBytes(oak),
                     outsiderBytes = fileBytes(outsider);
    add({two, one, oak, gone});
    select({3});
    fake->answerMessage(mrYes);
    fake->answerMessage(mrOk); // the report of the entry that kept its name
    w->M_DeleteImageClick();
    EXPECT_EQ(fake->shown().last().type, mtError);
    EXPECT_TRUE(fake->shown().last().text.contains(oak));
    EXPECT_EQ(names(), (QStringList{seriesName(1), seriesName(2), oak}));
    EXPECT_EQ(fileBytes(seriesName(1)), twoBytes);
    EXPECT_EQ(fileBytes(seriesName(2)), oneBytes);
    EXPECT_EQ(fileBytes(oak), oakBytes);
    EXPECT_EQ(fileBytes(outsider), outsiderBytes);
    // Four files remain: A_1, A_2, oak.jpg and the outsider A_3.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 4) << "no temporary file is left";
}

TEST_F(Series, RenumberingNeverLeavesTheFolderThroughThePrefix)
{
    const QString one = inSeries(QStringLiteral("A_1.jpg"));
    const QString two = inSeries(QStringLiteral("A_2.jpg"));
    add({one, two});
    // The prefix set here has a separator in it, so renumbering is refused with an error. The
    // deleted entry is gone, but A_2 keeps its path and nothing named escaped_* appears in the
    // root.
    w->E_Fileprefix->setText(QStringLiteral("../escaped_")); // set by code, past the edit's check
    select({0});
    fake->answerMessage(mrYes);
    fake->answerMessage(mrOk);
    w->M_DeleteImageClick();
    EXPECT_EQ(fake->shown().last().type, mtError);
    EXPECT_EQ(names(), QStringList{two});
    EXPECT_TRUE(QFile::exists(two));
    EXPECT_TRUE(QDir(root.path()).entryList({QStringLiteral("escaped_*")}).isEmpty());
}

TEST_F(Series, DeleteAllAsksForOtherFoldersAndClearListKeepsEverything)
{
    const QString own1 = inSeries(QStringLiteral("A_1.jpg"));
    const QString own2 = inSeries(QStringLiteral("A_2.jpg"));
    const QString foreign = inOther(QStringLiteral("f.jpg"));
    add({own1, foreign, own2});

    // Clear list only empties the list: No keeps it, Yes empties it and leaves every file on disk.
    fake->answerMessage(mrNo);
    w->M_ClearListClick();
    EXPECT_EQ(fake->shownTexts().last(), QStringLiteral("Clear series and keep images on disk?"));
    EXPECT_EQ(names().size(), 3);
    fake->answerMessage(mrYes);
    w->M_ClearListClick();
    EXPECT_TRUE(names().isEmpty());
    EXPECT_TRUE(QFile::exists(own1) && QFile::exists(own2) && QFile::exists(foreign));
    EXPECT_FALSE(w->BB_CreateJEX->isEnabled());
    EXPECT_EQ(w->SB_Panel0->text(), QStringLiteral("0 images grabbed")) << "the count follows every change";
    // With an empty list, the popup disables both clearing commands.
    w->PM_VSTPopup();
    EXPECT_FALSE(w->M_DeleteAll->isEnabled());
    EXPECT_FALSE(w->M_ClearList->isEnabled());

    add({own1, foreign, own2});
    // Delete all is answered Yes to its question and No to the question about the foreign file.
    // Its question is second to last because the foreign question follows it. Own files are
    // deleted and the foreign file stays.
    fake->answerMessage(mrYes);
    fake->answerMessage(mrNo);
    w->M_DeleteAllClick();
    EXPECT_EQ(fake->shownTexts()[fake->shownTexts().size() - 2], QStringLiteral("Clear series and delete images on disk?"));
    EXPECT_TRUE(names().isEmpty());
    EXPECT_FALSE(QFile::exists(own1));
    EXPECT_FALSE(QFile::exists(own2));
    EXPECT_TRUE(QFile::exists(foreign));
}

TEST_F(Series, CreatesAProjectInListOrderAndClosesWithoutAsking)
{
    const QString a = inSeries(QStringLiteral("A_1.jpg"), 30, 20);
    const QString b = inOther(QStringLiteral("wide.jpg"), 50, 20);
    const QString c = inSeries(QStringLiteral("A_3.jpg"), 40, 20);
    add({c, a, b});
    // The orientation dialog is answered with its first option, then OK.
    whenShown<TF_SelectOrientation>([](TF_SelectOrientation* d) {
        QTest::mouseClick(d->RadioButton1, Qt::LeftButton);
        QTest::mouseClick(d->B_Ok, Qt::LeftButton);
    }, DialogWaitMs);
    const int before = fake->callCount();
    w->BB_CreateJEX->click();
    const QList<TF_SMDI*> windows = ImageWindows();
    ASSERT_EQ(windows.size(), 1);
    TF_SMDI* project = windows.first();
    ASSERT_EQ(project->StitchList.size(), 3u);
    EXPECT_EQ(project->StitchList[0]->filename, c);
    EXPECT_EQ(project->StitchList[1]->filename, a);
    EXPECT_EQ(project->StitchList[2]->filename, b);
    // The pictures are placed side by side in list order, going by their widths: c is 40 wide, so
    // a starts at 40; a is 30 wide, so b starts at 70.
    EXPECT_EQ(project->StitchList[1]->x, 40) << "placed one after the other in list order";
    EXPECT_EQ(project->StitchList[2]->x, 70);
    // After the hand-over the window is marked saved, hides without asking anything, empties its
    // list and keeps every file.
    EXPECT_TRUE(w->ProjectSaved);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(fake->callCount(), before) << "closing after the hand-over asks nothing";
    EXPECT_TRUE(w->Series.empty());
    EXPECT_TRUE(QFile::exists(a) && QFile::exists(b) && QFile::exists(c));
}

// A file removed after adding stops the project: the error names it, no window is created and the
// list and unsaved state remain.
TEST_F(Series, AMissingPictureCreatesNoProjectAndKeepsTheList)
{
    const QString a = inSeries(QStringLiteral("A_1.jpg"));
    const QString b = inSeries(QStringLiteral("A_2.jpg"));
    add({a, b});
    QFile::remove(b);
    fake->answerMessage(mrOk);
    w->BB_CreateJEXClick();
    EXPECT_TRUE(fake->shown().last().text.contains(b));
    EXPECT_TRUE(ImageWindows().isEmpty());
    EXPECT_EQ(names(), (QStringList{a, b}));
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->ProjectSaved);
    // The list is still unsaved, so the close question needs Yes.
    fake->answerMessage(mrYes);
    w->close();
}

// Closing with entries but no project asks a Yes/Cancel question. Cancel keeps the window and the
// list; Yes clears the list but leaves the file on disk.
TEST_F(Series, ClosingWithoutAProjectAsksAndCancelKeepsTheList)
{
    const QString a = inSeries(QStringLiteral("A_1.jpg"));
    add({a});
    fake->answerMessage(mrCancel);
    w->close();
    EXPECT_EQ(fake->shownTexts().last(),
              QStringLiteral("There was no JEX project created yet!\r\nContinue without creating a project?"));
    EXPECT_EQ(fake->shown().last().buttons, (TMsgDlgButtons{mbYes, mbCancel}));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(names(), QStringList{a});

    fake->answerMessage(mrYes);
    // Escape closes the window the same way and asks the same question.
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->Series.empty());
    EXPECT_TRUE(QFile::exists(a));
}

TEST_F(Series, FolderChoiceIsStoredOnClose)
{
    const QString chosen = root.path() + QStringLiteral("/chosen");
    QDir().mkpath(chosen);
    // The folder dialog starts at the current folder. An empty answer counts as cancel and keeps
    // the choice, and the choice is stored when the window closes.
    fake->answerDirectory(chosen);
    w->BB_SetPathClick();
    EXPECT_EQ(fake->shown().last().text, QStringLiteral("Select folder"));
    EXPECT_EQ(fake->shown().last().detail, folder);
    EXPECT_EQ(w->E_ImagePath->text(), chosen);
    fake->answerDirectory(QString()); // cancelled
    w->BB_SetPathClick();
    EXPECT_EQ(w->E_ImagePath->text(), chosen);
    w->close();
    CreateSeriesValues values;
    LoadCreateSeriesSettings(values);
    EXPECT_EQ(values.LastPath, chosen);
}

// The view is 100x50 and the picture 400x200, a factor of 4, so the frame (25,10,50,25) becomes
// (100,40,200,100). The saved file is 200x100 and its thumbnail 160x80.
TEST_F(Series, CameraPictureCroppedToTheFrame)
{
    // A live view of 100 x 50 showing a 400 x 200 picture; the frame covers its middle.
    const QString downloaded = writeJpeg(other + QStringLiteral("/download.jpg"), patterned(400, 200));
    w->EOSViewSize = QSize(100, 50);
    w->Frame = QRect(25, 10, 50, 25);
    const QString target = w->NextFileName();
    ASSERT_EQ(w->EOS_SaveCropped(downloaded, target), 0);
    TFastDIB saved;
    TFastJPG jpg;
    jpg.AttachImage(&saved);
    ASSERT_EQ(jpg.LoadFile(target), 0);
    EXPECT_EQ(saved.Info.Header.Width, 200);
    EXPECT_EQ(saved.AbsHeight, 100);
    EXPECT_EQ(SeriesThumbnailOfFile(target).size(), QSize(160, 80));

    // When the frame falls outside the picture or the source is missing, -1 is returned and the
    // target keeps its earlier bytes.
    w->Frame = QRect(500, 500, 10, 10); // outside the picture: nothing written
    const QByteArray before = fileBytes(target);
    EXPECT_EQ(w->EOS_SaveCropped(downloaded, target), -1);
    EXPECT_EQ(fileBytes(target), before);
    EXPECT_EQ(w->EOS_SaveCropped(other + QStringLiteral("/missing.jpg"), target), -1);
}

TEST_F(Series, VideoFrameWholeWithoutFrameAndCutWithIt)
{
    TFastDIB frame;
    ASSERT_TRUE(BitmapToDIB(patterned(64, 48).convertToFormat(QImage::Format_RGB888), frame));
    w->Frame = QRect(8, 4, 16, 12);
    // With the box unchecked the whole 64x48 frame comes back; checking it sets UseFrame, and the
    // cut then has the frame's 16x12 size.
    w->CB_Frame->setChecked(false);
    std::unique_ptr<TFastDIB> whole = w->VFW_CropImage(frame);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(QSize(whole->Info.Header.Width, whole->AbsHeight), QSize(64, 48));
    w->CB_Frame->setChecked(true); // UseFrame follows the check box
    EXPECT_TRUE(w->UseFrame);
    std::unique_ptr<TFastDIB> cut = w->VFW_CropImage(frame);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(QSize(cut->Info.Header.Width, cut->AbsHeight), QSize(16, 12));
}

TEST_F(Series, ProjectLandsInTheMainWindow)
{
    // With a main window present, the new project becomes one of its MDI children. Its first
    // picture is A_1, and it is marked changed because it is still to be saved.
    InitSettingVariables();
    auto main = std::make_unique<TF_Main>();
    F_Main = main.get();
    fake->answerMessage(mrNo); // the file association question of the first showing
    main->show();
    add({inSeries(QStringLiteral("A_1.jpg"), 30, 20), inSeries(QStringLiteral("A_2.jpg"), 20, 20)});
    whenShown<TF_SelectOrientation>([](TF_SelectOrientation* d) { QTest::mouseClick(d->B_Ok, Qt::LeftButton); },
                                    DialogWaitMs);
    w->BB_CreateJEXClick();
    const QList<TF_SMDI*> children = main->MDIChildren();
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children.first()->StitchList.size(), 2u);
    EXPECT_EQ(children.first()->StitchList[0]->filename, seriesName(1));
    EXPECT_TRUE(children.first()->Project->Changed) << "the new project is still to be saved";
    // The main window is destroyed before the global pointer is cleared, so no later test sees a
    // dangling F_Main.
    main.reset();
    F_Main = nullptr;
}

// No fixture is used here, so the fake dialogs are fetched directly. The command stays disabled
// until RegisterImageSeriesCommand is called. It then opens the camera wizard on its first page
// with Tag 1, and closing the wizard leaves the series window created but hidden, parented to the
// wizard.
TEST(SeriesCommand, MainWindowAsksForTheSourceFirstAndCancelShowsNoSeries)
{
    auto* fake = dynamic_cast<FakeDialogs*>(&dialogs());
    ASSERT_NE(fake, nullptr);
    InitSettingVariables();
    TF_Main::ImageSeriesCommand = nullptr;
    auto main = std::make_unique<TF_Main>();
    F_Main = main.get();
    ASSERT_NE(main->A_CreateSeries, nullptr);
    main->AMUpdate();
    EXPECT_FALSE(main->A_CreateSeries->isEnabled()) << "nothing to run until the series part registered";
    RegisterImageSeriesCommand();
    main->AMUpdate();
    ASSERT_TRUE(main->A_CreateSeries->isEnabled());
    bool shown = false;
    whenShown<TF_SelectCamera>([&shown](TF_SelectCamera* d) {
        shown = true;
        EXPECT_EQ(d->PCE->currentWidget(), d->TS_1);
        EXPECT_EQ(d->Tag, 1) << "the next Continue on the camera choice scans again";
        d->close(); // the title bar: Cancel
    }, DialogWaitMs);
    main->A_CreateSeries->trigger();
    EXPECT_TRUE(shown);
    ASSERT_FALSE(F_CreateSeries.isNull());
    EXPECT_FALSE(F_CreateSeries->isVisible()) << "Cancel in the wizard shows no series window";
    EXPECT_EQ(F_CreateSeries->parent(), F_SelectCamera.data());
    // Destroying the main window also destroys the wizard and the series window, so both QPointers
    // become null and nothing is logged as an error.
    main.reset();
    F_Main = nullptr;
    EXPECT_TRUE(F_CreateSeries.isNull());
    EXPECT_TRUE(F_SelectCamera.isNull());
    EXPECT_TRUE(fake->errors().isEmpty());
}
