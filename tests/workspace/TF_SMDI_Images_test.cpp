// Images entering an image window: single files of every format, lists stitched in four
// directions, drops, scanner bitmaps, failed decodes, saving, the image-list queries, the
// orientation dialog and the clipboard.
#include "workspace/TF_SMDI.h"

#include "image/TFastDIB.h"
#include "platform/FakeDialogs.h"
#include "project/Helpers.h"
#include "project/JEX4_Objects.h"
#include "samples/SampleCore.h"
#include "shell/TF_ErrorLog.h"
#include "controls/TF_Progress.h"
#include "workspace/TF_Measurements.h"
#include "workspace/TF_SelectOrientation.h"

#include "support/HeldDecode.h"
#include "support/ImageWindowTest.h"
#include "support/ModalDialogs.h"
#include "support/SmallDisk.h"
#include "support/TestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using testhelpers::fdPixel;
using testhelpers::fileBytes;
using testhelpers::patterned;
using testhelpers::whenShown;
using testhelpers::writeFileBytes;

// FD equals `img` from (ox, oy) on, pixel for pixel; the first difference is named.
::testing::AssertionResult showsPicture(const TFastDIB& fd, const QImage& img, int ox = 0, int oy = 0)
{
    // Requires a 24-bit bitmap, then compares every bitmap pixel with img shifted by (ox, oy),
    // stopping at the first difference; the loop runs over the bitmap's size, so img must reach
    // that far past the offset, and its pixels are made opaque so images with alpha compare by
    // colour.
    if (fd.Info.Header.BitCount != 24)
        return ::testing::AssertionFailure() << "depth " << fd.Info.Header.BitCount;
    for (int y = 0; y < fd.AbsHeight; ++y)
        for (int x = 0; x < fd.Info.Header.Width; ++x) {
            const QRgb got = fdPixel(fd, x, y), want = img.pixel(x + ox, y + oy) | 0xFF000000u;
            if (got != want)
                return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << "): got " << std::hex
                                                     << got << ", expected " << want;
        }
    return ::testing::AssertionSuccess();
}

// Takes a pointer to one of the dialog's four radio buttons; when the orientation dialog shows, it
// clicks that button and then OK, so it must be called before the call that opens the dialog.
void chooseOrientation(QRadioButton* TF_SelectOrientation::*button)
{
    whenShown<TF_SelectOrientation>([button](TF_SelectOrientation* d) {
        QTest::mouseClick(d->*button, Qt::LeftButton);
        QTest::mouseClick(d->B_Ok, Qt::LeftButton);
    });
}

void flushDeletes()
{
    // Runs pending deferred deletions and then other queued events, so a window that is to go is
    // destroyed before a QPointer to it is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The shown window with a progress box as well; windows the test opened and the orientation
// dialog go at the end, and the clipboard is emptied.
class Images : public testhelpers::ImageWindowTest {
protected:
    // Creates a progress box and makes it the global F_Progress before the base fixture's SetUp
    // runs.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        progress = new TF_Progress;
        F_Progress = progress;
        ImageWindowTest::SetUp();
    }
    void TearDown() override
    {
        // QPointer::data() gives null for an object already destroyed, and deleting null does
        // nothing, so each delete is harmless when the window code has already removed the object.
        delete w.data();
        for (TF_SMDI* other : ImageWindows())
            delete other;
        delete F_SelectOrientation.data();
        delete progress.data();
        ImageWindowTest::TearDown();
        QGuiApplication::clipboard()->clear();
    }

    // Collects the progress box's second line each time the bar moves on from zero.
    void recordProgressLines(QStringList& lines)
    {
        // The progress box is the connection's context, so the connection ends with the box;
        // values of 0 are skipped, so only steps past the start add a line.
        QObject::connect(progress->PB, &QProgressBar::valueChanged, progress, [this, &lines](int value) {
            if (value > 0)
                lines << progress->L_2->text();
        });
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // A null format lets QImage choose by the file's suffix; a failed save is reported under the
    // file's name, and the path is returned either way.
    QString save(const QString& name, const QImage& img, const char* format = nullptr, int quality = -1)
    {
        const QString p = path(name);
        EXPECT_TRUE(img.save(p, format, quality)) << name.toStdString();
        return p;
    }

    // Raw bytes, used for files that are not valid pictures.
    QString writeBytes(const QString& name, const QByteArray& bytes)
    {
        writeFileBytes(path(name), bytes);
        return path(name);
    }

    // An image of the window with pixels, as if read from `file`.
    TStitchObject* addImage(TF_SMDI& win, const QImage& img, int x, int y, const QString& file = QString())
    {
        auto so = std::make_unique<TStitchObject>();
        so->FD->LoadFromHandle(img.convertToFormat(QImage::Format_RGB888));
        so->x = x;
        so->y = y;
        so->Width = img.width();
        so->Height = img.height();
        so->filename = file;
        TStitchObject* raw = so.get();
        win.document().addImage(std::move(so), false);
        win.UpdateArea();
        return raw;
    }

    TIndex* addIndexPoint(TF_SMDI& win, QPoint pos)
    {
        auto index = std::make_unique<TIndex>();
        index->Pos = pos;
        index->Path = win.PathList.front().get();
        win.PathList.front()->ObjectList.push_back(std::move(index));
        return win.PathList.front()->ObjectList.back().get();
    }

    // One string per log entry, its type number then the message, e.g. "3 Reading the image ...
    // was cancelled".
    QStringList logTexts() const
    {
        QStringList texts;
        for (const auto& e : TF_ErrorLog::Entries())
            texts << QString::number(e->AType) + QStringLiteral(" ") + e->AMessage;
        return texts;
    }

    // The temporary folder is removed with the fixture; progress is a QPointer so TearDown can
    // tell whether the box still exists.
    QTemporaryDir dir;
    QPointer<TF_Progress> progress;
};

// The box over a file that did not load: the reader's own reason follows the fixed text.
QString loadErrorText(const QString& file)
{
    // The file is decoded here directly so the reader's own message can follow the fixed text; the
    // expectation fails if the file decodes without error, since then there is no reason to show.
    QString reason;
    try {
        TFastDIB dib;
        LoadPictureToDIB(dib, file);
    } catch (const EInvalidGraphic& e) {
        reason = e.message();
    }
    EXPECT_FALSE(reason.isEmpty()) << file.toStdString() << " reads";
    return QStringLiteral("Error loading image ") + file
        + QStringLiteral("!\r\n\r\nThe file is corrupted or the image size is too big!\r\n\r\n") + reason;
}

} // namespace

// ---- single files ----

TEST_F(Images, LoadImageReadsEveryFormat)
{
    // Each case saves a picture under a name with mixed case or a space in one format; the JPEG
    // case uses a sample core image instead of the pattern.
    const QImage picture = patterned(23, 17);
    samples::CoreRecipe recipe;
    recipe.width = 400;
    recipe.height = 60;
    recipe.firstBorder = 20;
    struct Row {
        QString name;
        QImage image;
        const char* format;
    };
    const Row rows[] = {
        {QStringLiteral("Scan_One.BMP"), picture, "BMP"},
        {QStringLiteral("scan two.png"), picture, "PNG"},
        {QStringLiteral("Scan.Tif"), picture, "TIFF"},
        {QStringLiteral("Core.JPG"), samples::makeCore(recipe), "JPEG"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name.toStdString());
        // A fresh window per case, so the file is its first image and lands at the origin.
        TF_SMDI win;
        win.show();
        // Quality 95 only changes pixels for JPEG; the other formats keep the exact pattern.
        const QString file = save(r.name, r.image, r.format, 95);
        ASSERT_EQ(win.LoadImage(file, true), 0);
        ASSERT_EQ(win.StitchList.size(), 1u);
        TStitchObject& so = *win.StitchList.front();
        EXPECT_EQ(so.filename, file) << "the name keeps its case";
        EXPECT_EQ(QPoint(so.x, so.y), QPoint(0, 0));
        EXPECT_EQ(so.Width, r.image.width());
        EXPECT_EQ(so.Height, r.image.height());
        EXPECT_TRUE(so.Loaded);
        EXPECT_FALSE(win.fImageLoadError);
        // Decoded independently: what the file holds, lossy or not.
        EXPECT_TRUE(showsPicture(*so.FD, QImage(file).convertToFormat(QImage::Format_RGB32)));
        EXPECT_TRUE(showsPicture(*so.FT, QImage(file).convertToFormat(QImage::Format_RGB32))) << "tracker copy";
        // Loading a single image leaves an unnamed new project, whose name the caption shows.
        EXPECT_TRUE(win.Project->Name.startsWith(QStringLiteral("New Project ")));
        EXPECT_TRUE(win.Project->Filename.isEmpty());
        EXPECT_EQ(testhelpers::captionText(win), win.Project->Name);
    }
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

TEST_F(Images, LoadImageOfMissingFileDoesNothing)
{
    // A missing file is no load failure: 0 is returned, nothing is added and neither a box nor a
    // log entry appears, whereas a file that fails to decode returns -1.
    EXPECT_EQ(w->LoadImage(path(QStringLiteral("absent.jpg")), true), 0);
    EXPECT_TRUE(w->StitchList.empty());
    EXPECT_TRUE(dialogs->shown().isEmpty());
    EXPECT_TRUE(TF_ErrorLog::Entries().empty());
}

TEST_F(Images, SecondImageGoesRightOfTheCanvas)
{
    ASSERT_EQ(w->LoadImage(save(QStringLiteral("a.png"), patterned(30, 20)), true), 0);
    ASSERT_EQ(w->LoadImage(save(QStringLiteral("b.png"), patterned(10, 40)), true), 0);
    ASSERT_EQ(w->StitchList.size(), 2u);
    // The second image starts at the first one's width, 30, on the top edge; the canvas becomes 30
    // + 10 = 40 wide and as tall as the taller image, 40.
    EXPECT_EQ(QPoint(w->StitchList[1]->x, w->StitchList[1]->y), QPoint(30, 0));
    EXPECT_EQ(w->Area->width(), 40);
    EXPECT_EQ(w->Area->height(), 40);
}

// Scans are often far wider than 32767 pixels.
TEST_F(Images, WideImagesLoadAndStitch)
{
    const QString wide = save(QStringLiteral("wide.png"), patterned(40000, 3));
    ASSERT_EQ(w->LoadImage(wide, true), 0);
    ASSERT_EQ(w->StitchList.size(), 1u);
    EXPECT_EQ(w->StitchList[0]->Width, 40000);
    EXPECT_TRUE(showsPicture(*w->StitchList[0]->FD, patterned(40000, 3)));
    // A one-file list asks no orientation and places the image at x = 40000, making the canvas
    // 40005 wide.
    LoadImageFiles(w, {save(QStringLiteral("next.png"), patterned(5, 3))});
    ASSERT_EQ(w->StitchList.size(), 2u);
    EXPECT_EQ(w->StitchList[1]->x, 40000);
    EXPECT_EQ(w->Area->width(), 40005);
}

TEST_F(Images, DropBorderIsTakenFromEverySideAndClamped)
{
    const QImage picture = patterned(10, 6);
    const QString file = save(QStringLiteral("border.bmp"), picture);
    struct Row {
        int dropBorder;
        int border; // what is taken
    };
    // With a 10 x 6 picture anything above 2 is cut back to 2, leaving 6 x 2, and a negative value
    // takes nothing; each side loses the same, so each size drops by twice the border.
    const Row rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {100, 2}, {-5, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.dropBorder);
        // A stand-alone image object: ReloadImage reads its pixels from the file name and trims
        // DropBorder from each side.
        TStitchObject so;
        so.filename = file;
        so.DropBorder = r.dropBorder;
        w->ReloadImage(&so);
        EXPECT_EQ(so.Width, 10 - 2 * r.border);
        EXPECT_EQ(so.Height, 6 - 2 * r.border);
        // The offset (border, border) compares the trimmed bitmap with the inside of the saved
        // picture.
        EXPECT_TRUE(showsPicture(*so.FD, picture, r.border, r.border));
    }
}

// ---- failed decodes ----

struct BadFile {
    const char* name;
    std::function<QByteArray(const QByteArray& goodPng)> bytes;
};

// Text under a JPEG name, an empty file, the first 60 bytes of a good PNG, and a bare BMP header.
const BadFile badFiles[] = {
    {"text.jpg", [](const QByteArray&) { return QByteArray("this is not a picture\r\n"); }},
    {"empty.bmp", [](const QByteArray&) { return QByteArray(); }},
    {"truncated.png", [](const QByteArray& png) { return png.left(60); }},
    {"header only.bmp", [](const QByteArray&) { return QByteArray("BM\x36\x00\x00\x00", 6); }},
};

TEST_F(Images, FailedDecodeKeepsWindowThatHoldsData)
{
    const QString goodPng = save(QStringLiteral("good.png"), patterned(12, 9));
    for (const BadFile& bad : badFiles) {
        SCOPED_TRACE(bad.name);
        TF_ErrorLog::ClearLog();
        // A fresh dialog recorder per case; setDialogs takes ownership, so fake is only used to
        // read what was shown.
        auto* fake = new FakeDialogs;
        setDialogs(std::unique_ptr<Dialogs>(fake));
        QPointer<TF_SMDI> win = new TF_SMDI;
        win->show();
        // The window first gets a good image and a point, so it holds data when the bad file
        // fails.
        ASSERT_EQ(win->LoadImage(goodPng, true), 0);
        TIndex* point = addIndexPoint(*win, {4, 5});
        win->Project->Changed = false;
        const QString name = win->Project->Name;
        const QString file = writeBytes(QString::fromLatin1(bad.name), bad.bytes(fileBytes(goodPng)));

        EXPECT_EQ(win->LoadImage(file, true), -1);
        flushDeletes();
        ASSERT_TRUE(win) << "a window with data must stay open";
        EXPECT_FALSE(win->fImageLoadError) << "closing must still ask";
        ASSERT_EQ(win->StitchList.size(), 1u);
        EXPECT_TRUE(showsPicture(*win->StitchList[0]->FD, patterned(12, 9)));
        EXPECT_EQ(point->Pos, QPoint(4, 5));
        EXPECT_EQ(win->Area->width(), 12);
        EXPECT_EQ(win->Project->Name, name);
        EXPECT_FALSE(win->Project->Changed);
        // Exactly one box, the fixed text followed by the reader's reason, and one log entry of
        // type 0.
        EXPECT_EQ(fake->shownTexts(), QStringList{loadErrorText(file)});
        EXPECT_EQ(logTexts(), QStringList{QStringLiteral("0 File too large! Error loading image ") + file + "!"});
        win->Project->Changed = false;
        delete win.data();
    }
}

TEST_F(Images, CancelledDecodeAddsNothingAndAsksNothing)
{
    const QString goodPng = save(QStringLiteral("good.png"), patterned(12, 9));
    ASSERT_EQ(w->LoadImage(goodPng, true), 0);
    w->Project->Changed = false;
    const QString added = save(QStringLiteral("added.png"), patterned(64, 48));
    // The decode waits at its first step until the Cancel reaches it; the user presses Cancel as
    // soon as the box shows the picture.
    testhelpers::HeldDecode hold([](const PictureDecodeControl& control) { return control.stopRequested(); });
    // Plays the user: every 10 ms it looks for the visible box with the reading line and clicks
    // Cancel once; pressed keeps it from clicking again.
    QTimer user;
    user.setInterval(10);
    bool pressed = false;
    QObject::connect(&user, &QTimer::timeout, [this, &pressed] {
        if (!pressed && progress->isVisible() && progress->L_2->text().startsWith(QStringLiteral("Reading image"))) {
            pressed = true;
            progress->B_Cancel->click();
        }
    });
    user.start();
    TF_ErrorLog::ClearLog();

    // A cancelled decode also returns -1 and leaves the window's existing image.
    EXPECT_EQ(w->LoadImage(added, true), -1);
    flushDeletes();
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(hold.released());
    ASSERT_TRUE(w) << "a window with data stays open";
    ASSERT_EQ(w->StitchList.size(), 1u);
    EXPECT_TRUE(showsPicture(*w->StitchList[0]->FD, patterned(12, 9)));
    EXPECT_TRUE(dialogs->shownTexts().isEmpty()) << "the user asked for it: no error box";
    // The cancel is logged with type 3 instead of the type 0 used for a failed decode.
    EXPECT_EQ(logTexts(), QStringList{QStringLiteral("3 Reading the image ") + added + QStringLiteral(" was cancelled")});
    EXPECT_FALSE(progress->isVisible());
}

TEST_F(Images, FailedDecodeClosesEmptyWindow)
{
    // The bytes start like a PNG, but the rest is no image data.
    const QString file = writeBytes(QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\n garbage", 17));
    EXPECT_EQ(w->LoadImage(file, true), -1);
    flushDeletes();
    // A window without data is gone once deferred deletions have run; the error box is shown all
    // the same.
    EXPECT_TRUE(w.isNull()) << "the empty window closes without asking";
    EXPECT_EQ(dialogs->shownTexts(), QStringList{loadErrorText(file)});
}

TEST_F(Images, ReloadImageOfUndecodableFileRaisesAndKeepsPixels)
{
    // The image holds good pixels, but its file name leads to bytes that are no JPEG.
    TStitchObject* so = addImage(*w, patterned(6, 4), 0, 0, writeBytes(QStringLiteral("bad.jpg"), "not a jpeg"));
    // The decode error reaches the caller, and the image keeps its loaded flag, size and pixels.
    EXPECT_THROW(w->ReloadImage(so), EInvalidGraphic);
    EXPECT_TRUE(so->Loaded);
    EXPECT_EQ(so->Width, 6);
    EXPECT_TRUE(showsPicture(*so->FD, patterned(6, 4)));
}

TEST_F(Images, FailedFileEndsListAndLeavesWindowAsItWas)
{
    const QString first = save(QStringLiteral("first.png"), patterned(8, 5));
    const QString bad = writeBytes(QStringLiteral("bad.bmp"), "BMx");
    const QString last = save(QStringLiteral("last.png"), patterned(4, 5));
    // An existing 10 x 5 image, so the window holds data before the list starts.
    addImage(*w, patterned(10, 5, 9), 0, 0, QStringLiteral("old.png"));
    chooseOrientation(&TF_SelectOrientation::RadioButton1);
    // The window comes back although a file failed: it holds the old image and the first file, the
    // last file is never read and one box names the bad file.
    EXPECT_EQ(LoadImageFiles(w, {first, bad, last}), w.data());
    ASSERT_EQ(w->StitchList.size(), 2u) << "the list ends at the failed file";
    EXPECT_EQ(w->StitchList[1]->filename, first);
    EXPECT_EQ(dialogs->shownTexts(), QStringList{loadErrorText(bad)});
    EXPECT_FALSE(progress->isVisible());
}

TEST_F(Images, FailedFirstFileOfNewWindowOpensNothing)
{
    // The number of image windows must be the same after the failed list.
    const int before = int(ImageWindows().size());
    const QString bad = writeBytes(QStringLiteral("bad.png"), "no");
    const QString good = save(QStringLiteral("good.png"), patterned(4, 4));
    chooseOrientation(&TF_SelectOrientation::RadioButton1);
    // Without a window, a failing first file ends the list before the good file, and nullptr comes
    // back.
    EXPECT_EQ(LoadImageFiles(nullptr, {bad, good}), nullptr);
    flushDeletes();
    EXPECT_EQ(int(ImageWindows().size()), before);
    EXPECT_EQ(dialogs->shownTexts(), QStringList{loadErrorText(bad)});
}

// ---- lists ----

TEST_F(Images, ListsStitchInEveryDirection)
{
    // Three sizes, each picture made with its own pattern seed so they can be told apart.
    const QSize sizes[] = {{30, 20}, {40, 10}, {20, 25}};
    QStringList files;
    for (int i = 0; i < 3; ++i)
        files << save(QStringLiteral("img%1.png").arg(i), patterned(sizes[i].width(), sizes[i].height(), i));
    struct Row {
        QRadioButton* TF_SelectOrientation::*button;
        const char* name;
        QPoint pos[3];
        QSize area;
        QPoint pointMove; // the canvas moves right or down whenever an image goes left or above
    };
    // Left to right gives x = 0, 30, 70 for widths 30, 40, 20 and a 90 x 25 canvas; top to bottom
    // gives y = 0, 20, 30 for heights 20, 10, 25 and 40 x 55; the reverse orders put the last file
    // at 0 and push the existing point by the full 90 or 55.
    const Row rows[] = {
        {&TF_SelectOrientation::RadioButton1, "left to right", {{0, 0}, {30, 0}, {70, 0}}, {90, 25}, {0, 0}},
        {&TF_SelectOrientation::RadioButton2, "right to left", {{60, 0}, {20, 0}, {0, 0}}, {90, 25}, {90, 0}},
        {&TF_SelectOrientation::RadioButton3, "top to bottom", {{0, 0}, {0, 20}, {0, 30}}, {40, 55}, {0, 0}},
        {&TF_SelectOrientation::RadioButton4, "bottom to top", {{0, 35}, {0, 25}, {0, 0}}, {40, 55}, {0, 55}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TF_SMDI win;
        win.show();
        // Placed before loading, so its shift shows how far the existing content moved.
        TIndex* point = addIndexPoint(win, {3, 3});
        chooseOrientation(r.button);
        EXPECT_EQ(LoadImageFiles(&win, files), &win);
        ASSERT_EQ(win.StitchList.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const TStitchObject& so = *win.StitchList[size_t(i)];
            EXPECT_EQ(so.filename, files[i]);
            EXPECT_EQ(QPoint(so.x, so.y), r.pos[i]) << "image " << i;
            EXPECT_TRUE(showsPicture(*so.FD, patterned(sizes[i].width(), sizes[i].height(), i)));
        }
        EXPECT_EQ(QSize(win.Area->width(), win.Area->height()), r.area);
        EXPECT_EQ(point->Pos, QPoint(3, 3) + r.pointMove);
        EXPECT_TRUE(win.Project->Changed);
    }
}

TEST_F(Images, OneFileAsksNoOrientationAndGoesRight)
{
    // An earlier right-to-left choice stays in the dialog, so the test checks that a single file
    // ignores it.
    F_SelectOrientation = new TF_SelectOrientation;
    F_SelectOrientation->RadioButton2->setChecked(true); // right to left from an earlier list
    addImage(*w, patterned(10, 10), 0, 0);
    bool asked = false;
    QTimer watch;
    // Accepts any orientation dialog that becomes modal and records that it was asked; with a zero
    // interval the check runs on every event-loop pass.
    QObject::connect(&watch, &QTimer::timeout, [&asked] {
        if (auto* d = qobject_cast<TF_SelectOrientation*>(QApplication::activeModalWidget())) {
            asked = true;
            d->accept();
        }
    });
    watch.start(0);
    LoadImageFiles(w, {save(QStringLiteral("one.png"), patterned(5, 5))});
    watch.stop();
    EXPECT_FALSE(asked);
    ASSERT_EQ(w->StitchList.size(), 2u);
    // The image lands right of the existing 10 x 10 image, the left-to-right place.
    EXPECT_EQ(QPoint(w->StitchList[1]->x, w->StitchList[1]->y), QPoint(10, 0));
}

TEST_F(Images, ListSkipsFilesThatAreNoImagesAndStepsProgress)
{
    const QString text = writeBytes(QStringLiteral("notes.txt"), "rings");
    const QString a = save(QStringLiteral("a_rather_long_file_name_for_the_progress_line.jpg"), patterned(6, 4), "JPEG");
    const QString b = save(QStringLiteral("b.jpg"), patterned(5, 4), "JPEG");
    QStringList shownLines;
    recordProgressLines(shownLines);
    chooseOrientation(&TF_SelectOrientation::RadioButton1);
    // The text file takes a progress step but adds no image.
    LoadImageFiles(w, {text, a, b});
    ASSERT_EQ(w->StitchList.size(), 2u);
    EXPECT_EQ(w->StitchList[0]->filename, a);
    EXPECT_EQ(w->StitchList[1]->filename, b);
    // The bar counts all three files, the skipped text file included.
    EXPECT_EQ(progress->PB->maximum(), 3);
    EXPECT_EQ(progress->PB->value(), 3);
    EXPECT_EQ(progress->L_1->text(), QStringLiteral("Loading..."));
    // One line per step; the first belongs to the text file, so a's line has index 1.
    ASSERT_EQ(shownLines.size(), 3);
    // 50 characters at most: the first 21, "..." and the last 26.
    EXPECT_EQ(shownLines[1], QStringLiteral("Loading image ") + a.left(21) + QStringLiteral("...") + a.right(26));
    EXPECT_FALSE(progress->isVisible());
}

TEST_F(Images, ListWithoutWindowOpensOne)
{
    const QString a = save(QStringLiteral("a.bmp"), patterned(7, 3));
    const QString b = save(QStringLiteral("b.bmp"), patterned(4, 3, 1));
    QStringList lines;
    recordProgressLines(lines);
    chooseOrientation(&TF_SelectOrientation::RadioButton1);
    // With no window given, a new one is made and registered; the images go left to right, the
    // second at a's width, 7.
    QPointer<TF_SMDI> made = LoadImageFiles(nullptr, {a, b});
    ASSERT_TRUE(made);
    EXPECT_NE(made.data(), w.data());
    EXPECT_TRUE(ImageWindows().contains(made.data()));
    ASSERT_EQ(made->StitchList.size(), 2u);
    EXPECT_EQ(QPoint(made->StitchList[1]->x, made->StitchList[1]->y), QPoint(7, 0));
    EXPECT_TRUE(made->Project->Changed);
    // 20 characters at most: the first 6, "..." and the last 11.
    EXPECT_EQ(lines.first(), QStringLiteral("Loading image ") + a.left(6) + QStringLiteral("...") + a.right(11));
    made->Project->Changed = false;
    for (auto& so : made->StitchList)
        so->ImageChanged = false;
}

TEST_F(Images, DroppedFilesLoadAndFitTheWindow)
{
    const QString big = save(QStringLiteral("big.png"), patterned(3000, 200));
    const QString text = writeBytes(QStringLiteral("readme.txt"), "x");
    chooseOrientation(&TF_SelectOrientation::RadioButton1);
    // The text file is ignored and only the picture is loaded.
    w->AcceptFiles({text, big});
    ASSERT_EQ(w->StitchList.size(), 1u);
    EXPECT_EQ(w->StitchList[0]->filename, big);
    EXPECT_GT(w->zoom(), 10) << "a 3000-pixel canvas is reduced to fit";
}

// ---- bitmaps ----

TEST_F(Images, ScannedBitmapGoesBelowAndRightOfTheCanvas)
{
    addImage(*w, patterned(10, 8), 0, 0);
    QImage scan = patterned(5, 4);
    // Converted to a format with alpha; showsPicture makes the expected pixels opaque, so only
    // colour is compared.
    scan = scan.convertToFormat(QImage::Format_ARGB32);
    // Returns 2, here the image count after adding the scan, and 2 again below for an empty
    // bitmap, which adds nothing.
    EXPECT_EQ(w->LoadImageFromHandle(scan), 2);
    const TStitchObject& so = *w->StitchList[1];
    EXPECT_EQ(so.filename, QStringLiteral("Not saved"));
    EXPECT_TRUE(so.ImageChanged);
    // The scan goes to the canvas's bottom-right corner, (10, 8), below and right of the 10 x 8
    // image, and the canvas grows to 15 wide.
    EXPECT_EQ(QPoint(so.x, so.y), QPoint(10, 8));
    EXPECT_EQ(QSize(so.Width, so.Height), QSize(5, 4));
    EXPECT_TRUE(showsPicture(*so.FD, patterned(5, 4)));
    EXPECT_EQ(w->Area->width(), 15);

    EXPECT_EQ(w->LoadImageFromHandle(QImage()), 2) << "nothing added: the scan command reports it";
}

// ---- saving ----

TEST_F(Images, SaveImageWritesByExtension)
{
    // Smooth, so the lossy rows can be held to a tight bound.
    QImage smooth(19, 11, QImage::Format_RGB32);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 19; ++x)
            smooth.setPixel(x, y, qRgb(x * 12, y * 20, (x + y) * 6));
    TStitchObject* so = addImage(*w, smooth, 0, 0);
    struct Row {
        const char* name;
        QByteArray format; // as the content says
        bool exact;
    };
    // The written format must follow the extension in upper or lower case; lossless formats must
    // read back exactly, JPEG within a bound.
    const Row rows[] = {
        {"out.bmp", "bmp", true},   {"out.png", "png", true},   {"out.jpg", "jpeg", false},
        {"OUT.JPG", "jpeg", false}, {"out.tif", "tiff", true}, {"OUT.TIFF", "tiff", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString file = path(QString::fromLatin1(r.name));
        ASSERT_EQ(w->SaveImage(so, file), 0);
        QImageReader reader(file);
        // The format is taken from the content, not the suffix, so it shows what was really
        // written.
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), r.format);
        const QImage back = reader.read().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(back.size(), QSize(19, 11));
        if (r.exact) {
            EXPECT_TRUE(showsPicture(*so->FD, back));
        } else {
            // The largest difference over every pixel and each of the blue, green and red bytes of
            // the QRgb value, at shifts 0, 8 and 16.
            int worst = 0;
            for (int y = 0; y < 11; ++y)
                for (int x = 0; x < 19; ++x)
                    for (int shift : {0, 8, 16})
                        worst = qMax(worst, qAbs(int((back.pixel(x, y) >> shift) & 255)
                                                 - int((fdPixel(*so->FD, x, y) >> shift) & 255)));
            EXPECT_LE(worst, 12) << "quality 95 stays close";
        }
        // Loading what was written gives the image back.
        TF_SMDI again;
        ASSERT_EQ(again.LoadImage(file, true), 0);
        EXPECT_EQ(again.StitchList[0]->Width, 19);
    }
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

TEST_F(Images, SaveImageFailuresAreReportedAndKeepTheOldFile)
{
    TStitchObject* so = addImage(*w, patterned(4, 4), 0, 0);
    // An image made from an empty QImage, with no pixels to write.
    TStitchObject* empty = addImage(*w, QImage(), 0, 0);
    struct Row {
        const char* name;
        bool existing;
        TStitchObject* image;
    };
    // Every case must fail: the .jpeg and .gif suffixes, no suffix, a folder that doesn't exist,
    // and an empty image; some cases start with an existing file.
    const Row rows[] = {
        {"out.jpeg", true, so}, {"out.gif", true, so}, {"out", false, so},
        {"missing folder/out.png", false, so}, {"old.png", true, empty}, {"old.bmp", true, empty},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh recorder per case, so exactly one box from this call is counted.
        auto* fake = new FakeDialogs;
        setDialogs(std::unique_ptr<Dialogs>(fake));
        const QString file = path(QString::fromLatin1(r.name));
        if (r.existing)
            writeBytes(QString::fromLatin1(r.name), "old content");
        EXPECT_EQ(w->SaveImage(r.image, file), -1);
        ASSERT_EQ(fake->shown().size(), 1);
        EXPECT_EQ(fake->shown()[0].type, mtError);
        EXPECT_TRUE(fake->shownTexts()[0].startsWith(QStringLiteral("Error saving image ") + file + "!"));
        // An existing file keeps its old bytes, and where there was none, none is left behind.
        if (r.existing)
            EXPECT_EQ(fileBytes(file), QByteArray("old content"));
        else
            EXPECT_FALSE(QFile::exists(file));
    }
}

// On a full disk the box says which file could not be written and why, whatever the kind, and
// the old file stays. (PNG is left out: the toolkit's encoder leaks when its write fails.)
TEST_F(Images, SaveImageOnAFullDiskSaysWhatCouldNotBeWrittenAndWhy)
{
    // An 8 MiB disk (8 << 20 bytes); the test is skipped where such a disk can't be set up.
    testhelpers::SmallDisk disk(qint64(8) << 20);
    SKIP_WITHOUT_SMALL_DISK(disk);
    TStitchObject* so = addImage(*w, patterned(600, 400), 0, 0);
    for (const char* name : {"out.bmp", "out.jpg", "out.tif"}) {
        SCOPED_TRACE(name);
        auto* fake = new FakeDialogs;
        setDialogs(std::unique_ptr<Dialogs>(fake));
        const QString file = disk.path(QString::fromLatin1(name));
        // Each case empties the disk, replaces the file with the old content, then fills the disk
        // to the last byte before saving.
        disk.empty();
        QFile::remove(file);
        ASSERT_NO_FATAL_FAILURE(writeFileBytes(file, "old content"));
        ASSERT_TRUE(disk.fillLeaving(0));
        EXPECT_EQ(w->SaveImage(so, file), -1);
        ASSERT_EQ(fake->shown().size(), 1);
        const QString said = fake->shownTexts()[0];
        EXPECT_TRUE(said.startsWith(QStringLiteral("Error saving image ") + file + QStringLiteral("!\r\n\r\n")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("The disk is full: ") + file + QStringLiteral(" could not be written")))
            << said.toStdString();
        EXPECT_EQ(fileBytes(file), QByteArray("old content"));
        // Emptied again, so the next case can write its old content.
        disk.empty();
    }
}

// ---- queries ----

TEST_F(Images, ImageListQueries)
{
    // Only Real.png exists on disk; the other names are just strings on the images.
    const QString real = save(QStringLiteral("Real.png"), patterned(2, 2));
    TStitchObject* upper = addImage(*w, patterned(2, 2), 0, 0, QStringLiteral("/data/A.jpg"));
    TStitchObject* lower = addImage(*w, patterned(2, 2), 2, 0, QStringLiteral("/data/a.jpg"));
    TStitchObject* other = addImage(*w, patterned(2, 2), 4, 0, QStringLiteral("/data/b.jpg"));
    // Two names differ only in case, so an exact match must win over one that ignores case.
    EXPECT_EQ(w->GetStitchObjectByFilename(QStringLiteral("/data/a.jpg")), lower) << "exact match first";
    EXPECT_EQ(w->GetStitchObjectByFilename(QStringLiteral("/data/A.jpg")), upper);
    EXPECT_EQ(w->GetStitchObjectByFilename(QStringLiteral("/DATA/B.JPG")), other) << "else without regard to case";
    EXPECT_EQ(w->GetStitchObjectByFilename(QStringLiteral("/data/c.jpg")), nullptr);

    other->Selected = true;
    upper->Selected = true;
    // Selected images come back in list order, not in the order they were selected.
    EXPECT_EQ(w->GetSelectedStitchObject(), (QList<TStitchObject*>{upper, other}));

    TF_SMDI fresh;
    // An empty window and one whose image has a file name count as saved; an image without a file
    // name makes the answer false.
    EXPECT_TRUE(fresh.ImagesAreSave());
    addImage(fresh, patterned(2, 2), 0, 0, real);
    EXPECT_TRUE(fresh.ImagesAreSave());
    addImage(fresh, patterned(2, 2), 0, 0, QString());
    EXPECT_FALSE(fresh.ImagesAreSave());
}

TEST_F(Images, HasMeasurementsLooksAtTheFirstPathOnly)
{
    EXPECT_FALSE(w->HasMeasurements());
    // A second path holding an index point, while the first path is empty.
    auto second = std::make_unique<TPath>();
    auto index = std::make_unique<TIndex>();
    second->ObjectList.push_back(std::move(index));
    w->document().PathList.push_back(std::move(second));
    EXPECT_FALSE(w->HasMeasurements()) << "only the second path has points";
    addIndexPoint(*w, {1, 1});
    EXPECT_TRUE(w->HasMeasurements());
    tool->ClearAll(); // the tree lets go of the points first
    // With no paths at all the answer is false.
    w->document().PathList.clear();
    EXPECT_FALSE(w->HasMeasurements());
}

// ---- orientation dialog ----

TEST_F(Images, OrientationDialogShowsTheChosenArrangementAndKeepsIt)
{
    TF_SelectOrientation d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Select Orientation"));
    // The default is left to right, with its picture shown.
    EXPECT_TRUE(d.RadioButton1->isChecked());
    d.show();
    EXPECT_TRUE(d.I_LR->isVisibleTo(&d));
    QRadioButton* buttons[] = {d.RadioButton1, d.RadioButton2, d.RadioButton3, d.RadioButton4};
    QLabel* pictures[] = {d.I_LR, d.I_RL, d.I_TB, d.I_BT};
    // Clicks in a mixed order, ending on the fourth button; after each click exactly the matching
    // picture is visible in the dialog.
    for (int i : {2, 1, 3, 0, 3}) {
        QTest::mouseClick(buttons[i], Qt::LeftButton);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(pictures[k]->isVisibleTo(&d), k == i) << "button " << i << ", picture " << k;
    }
    QTest::mouseClick(d.B_Ok, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    d.show(); // a second use shows the last choice
    EXPECT_TRUE(d.RadioButton4->isChecked());
    EXPECT_TRUE(d.I_BT->isVisibleTo(&d));
    EXPECT_FALSE(d.I_LR->isVisibleTo(&d));
}

// ---- clipboard ----

TEST_F(Images, CopyTakesTheRegionOrTheWholeCanvas)
{
    // Two pictures with different seeds; the second, at (3, 2), overlaps the first, making the
    // canvas 3 + 5 = 8 wide and 2 + 5 = 7 high.
    const QImage a = patterned(6, 4, 1), b = patterned(5, 5, 2);
    addImage(*w, a, 0, 0);
    TStitchObject* hidden = addImage(*w, b, 3, 2);
    hidden->Visible = false; // copied all the same
    // The canvas by hand: later images over earlier ones, black where there is none.
    auto canvas = [&](int x, int y) -> QRgb {
        // The later image is checked first, so it wins where the two overlap.
        if (x >= 3 && x < 8 && y >= 2 && y < 7)
            return b.pixel(x - 3, y - 2) | 0xFF000000u;
        if (x < 6 && y < 4)
            return a.pixel(x, y) | 0xFF000000u;
        return qRgb(0, 0, 0);
    };
    struct Row {
        bool region;
        QPoint p1, p2;
        QRect expected;
    };
    // The whole canvas, then a region dragged from (7, 5) back to (2, 1), giving the 5 x 4
    // rectangle at (2, 1), and one dragged from (1, 1) to (4, 3), giving 3 x 2; the larger corner
    // lies outside the copied area.
    const Row rows[] = {
        {false, {}, {}, QRect(0, 0, 8, 7)},
        {true, {7, 5}, {2, 1}, QRect(2, 1, 5, 4)}, // dragged up and left
        {true, {1, 1}, {4, 3}, QRect(1, 1, 3, 2)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.expected.x() << ", " << r.expected.y());
        // Cleared per case, so a failed copy can't pass on the previous image.
        QGuiApplication::clipboard()->clear();
        w->CopyRect = r.region;
        w->ClipbrdPT1 = r.p1;
        w->ClipbrdPT2 = r.p2;
        w->CopyToClipBoard();
        // Converted to RGB32 so pixels compare with opaque qRgb values.
        const QImage got = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(got.size(), r.expected.size());
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x)
                ASSERT_EQ(got.pixel(x, y), canvas(x + r.expected.x(), y + r.expected.y())) << x << ", " << y;
    }
}

TEST_F(Images, PasteTakesTheClipboardBitmapAsNewImage)
{
    const QImage picture = patterned(300, 200);
    QGuiApplication::clipboard()->setImage(picture);
    w->PasteFromClipBoard();
    // The pasted bitmap becomes one new image at the origin, with no file name, marked changed in
    // a changed project.
    ASSERT_EQ(w->StitchList.size(), 1u);
    const TStitchObject& so = *w->StitchList[0];
    EXPECT_EQ(QPoint(so.x, so.y), QPoint(0, 0));
    EXPECT_EQ(QSize(so.Width, so.Height), QSize(300, 200));
    EXPECT_TRUE(so.filename.isEmpty());
    EXPECT_TRUE(so.ImageChanged);
    EXPECT_TRUE(w->Project->Changed);
    EXPECT_FALSE(w->Drawing);
    EXPECT_TRUE(showsPicture(*so.FD, picture));
    EXPECT_TRUE(showsPicture(*so.FT, picture));
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull()) << "kept unless the setting says otherwise";
}

TEST_F(Images, ClipboardWithoutBitmapChangesNothing)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("rings"));
    // Neither call finds a bitmap, so nothing is added, the project stays unchanged and the
    // clipboard keeps its text.
    w->PasteFromClipBoard();
    w->MergeFromClipBoard();
    EXPECT_TRUE(w->StitchList.empty());
    EXPECT_FALSE(w->Project->Changed);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("rings"));
}

TEST_F(Images, MergeStartsImageAlignment)
{
    addImage(*w, patterned(20, 10), 0, 0);
    const QImage picture = patterned(7, 6, 3);
    QGuiApplication::clipboard()->setImage(picture);
    // The merged image lands at the origin over the existing one and is the only selected image.
    w->MergeFromClipBoard();
    ASSERT_EQ(w->StitchList.size(), 2u);
    const TStitchObject& so = *w->StitchList[1];
    EXPECT_TRUE(so.Selected);
    EXPECT_FALSE(w->StitchList[0]->Selected);
    EXPECT_EQ(QPoint(so.x, so.y), QPoint(0, 0));
    EXPECT_TRUE(showsPicture(*so.FD, picture));
    EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull()) << "merging always empties the clipboard";
    EXPECT_EQ(w->ScreenMode(), mmAlignImages);
    EXPECT_TRUE(w->A_Align->isChecked());
    EXPECT_TRUE(w->Project->Changed) << "an image came into the project";
}

TEST_F(Images, CopyFromOneWindowPastesIntoAnother)
{
    addImage(*w, patterned(9, 5, 4), 0, 0);
    // The second image sits right of the first and is taller, so the canvas is 9 + 4 = 13 by 7,
    // with an empty strip under the first image.
    addImage(*w, patterned(4, 7, 5), 9, 0);
    w->CopyRect = false;
    w->CopyToClipBoard();
    TF_SMDI other;
    other.show();
    other.PasteFromClipBoard();
    ASSERT_EQ(other.StitchList.size(), 1u);
    const TFastDIB& fd = *other.StitchList[0]->FD;
    // The whole canvas arrives as one 13 x 7 image in the other window.
    ASSERT_EQ(QSize(fd.Info.Header.Width, fd.AbsHeight), QSize(13, 7));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) {
            // From x = 9 on the second picture; left of it the first down to row 4, black below.
            const QRgb want = x >= 9 ? patterned(4, 7, 5).pixel(x - 9, y) | 0xFF000000u
                : y < 5            ? patterned(9, 5, 4).pixel(x, y) | 0xFF000000u
                                   : qRgb(0, 0, 0);
            ASSERT_EQ(fdPixel(fd, x, y), want) << x << ", " << y;
        }
    other.Project->Changed = false;
    other.StitchList[0]->ImageChanged = false;
}
