// Picture decodes on a worker as the waiting thread sees them: nothing shows before the quiet time
// has passed, and a Cancel counts wherever it lands (at the last step, or while a toolkit format's
// header is read). Time is the test's own clock, moved on by the test.
#include "project/PictureDecode.h"

#include "image/TFastDIB.h"
#include "project/Helpers.h"
#include "support/HeldDecode.h"
#include "support/PictureFiles.h"
#include "support/TestHelpers.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <png.h>

#include <atomic>
#include <functional>

namespace {

using testhelpers::HeldDecode;

// The waiting thread's clock, in the test's hands: `now` is read at each look.
class TestClock {
public:
    explicit TestClock(std::function<qint64(int look)> now)
    {
        SetPictureDecodeClock([this, now] { return now(++m_looks); });
    }
    ~TestClock() { SetPictureDecodeClock({}); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;
    int looks() const { return m_looks; }

private:
    std::atomic<int> m_looks{0};
};

// Records what the waiting thread shows; asks to stop where `stop` says.
class RecordingView : public PictureDecodeView {
public:
    explicit RecordingView(std::function<bool(int progress)> stop = {})
        : m_stop(std::move(stop))
    {
    }
    bool step(int progress) override
    {
        ++steps;
        return m_stop && m_stop(progress);
    }
    std::atomic<int> steps{0};

private:
    std::function<bool(int)> m_stop;
};

class PictureDecodeTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A picture whose every pixel differs, large enough for a few steps of progress.
    static QImage picture()
    {
        QImage image(96, 80, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(30 * x + 10, 40 * y + 20, (x * 13 + y * 29) % 256));
        return image;
    }

    // Files of every road: the row readers', the JPEG decoder's and the toolkit's.
    void writeFiles()
    {
        using testhelpers::TiffKind;
        ASSERT_TRUE(picture().save(path("rows.png")));
        ASSERT_TRUE(picture().save(path("rows.bmp")));
        QByteArray runs;
        for (int y = 0; y < 80; ++y)
            runs.append(char(96)).append(char(y % 16)).append(char(0)).append(char(0));
        testhelpers::writeFileBytes(path("run-length.bmp"), testhelpers::runLengthBmp(96, 80, 8, runs + QByteArray("\0\1", 2)));
        testhelpers::writeTiff(path("strips.tif"), 96, 80, {PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW, 0, 16});
        testhelpers::writeTiff(path("tiles.tif"), 96, 80, {PHOTOMETRIC_RGB, 8, 3, COMPRESSION_ADOBE_DEFLATE, 16, 0});
        testhelpers::writeTiff(path("planes.tif"), 96, 80,
                               {PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW, 0, 16, PLANARCONFIG_SEPARATE});
        testhelpers::writeFileBytes(path("baseline.jpg"), testhelpers::rawJpeg(96, 80, 3, false));
        testhelpers::writeFileBytes(path("progressive.jpg"), testhelpers::rawJpeg(96, 80, 3, true));
        testhelpers::writeFileBytes(path("gray.jpg"), testhelpers::rawJpeg(96, 80, 1, false));
        // Read through the toolkit.
        testhelpers::writeFileBytes(path("toolkit-16-bits.bmp"), testhelpers::bmpFile(96, 80, {16}));
        testhelpers::writeTiff(path("toolkit-gray4.tif"), 96, 80, {PHOTOMETRIC_MINISBLACK, 4, 1, COMPRESSION_NONE, 0, 8});
        testhelpers::writePng(path("toolkit-interlaced-alpha.png"), 96, 80, PNG_COLOR_TYPE_RGB_ALPHA, 8, true);
        // Small enough for their first reads, inside the header, to be steps of progress.
        testhelpers::writeFileBytes(path("small-16-bits.bmp"), testhelpers::bmpFile(20, 20, {16}));
        testhelpers::writeTiff(path("small-gray4.tif"), 20, 20, {PHOTOMETRIC_MINISBLACK, 4, 1, COMPRESSION_NONE, 0, 8});
        testhelpers::writePng(path("small-interlaced-alpha.png"), 20, 20, PNG_COLOR_TYPE_RGB_ALPHA, 8, true);
    }

    QTemporaryDir dir;
};

// A decode that ends within the quiet time shows nothing: a box would only flicker. One that runs
// longer is shown at the first look after the quiet time, and not before.
TEST_F(PictureDecodeTest, NothingShowsWithinTheQuietTime)
{
    ASSERT_TRUE(picture().save(path("p.png")));
    constexpr qint64 Start = 50'000, Quiet = 200;
    for (const bool runsLonger : {false, true}) {
        SCOPED_TRACE(runsLonger ? "runs past the quiet time" : "ends within it");
        // The clock stands a moment short of the quiet time for 40 looks of the waiting thread,
        // then, for the longer decode, at its end.
        std::atomic<qint64> now{0};
        TestClock clock([&](int look) {
            now = look == 1 ? Start : look <= 40 || !runsLonger ? Start + Quiet - 1 : Start + Quiet;
            return now.load();
        });
        std::atomic<qint64> shownAt{-1};
        RecordingView view([&](int) {
            if (shownAt < 0)
                shownAt = now.load();
            return false;
        });
        // The shorter decode goes on after those looks; the longer once the view has shown it.
        HeldDecode hold([&](const PictureDecodeControl&) { return runsLonger ? view.steps > 0 : clock.looks() > 40; });
        TFastDIB dib;
        ASSERT_EQ(LoadPictureToDIB(dib, path("p.png")), 0);
        EXPECT_TRUE(hold.released());
        EXPECT_GT(clock.looks(), 40);
        if (runsLonger) {
            EXPECT_EQ(shownAt, Start + Quiet) << "shown before the quiet time had passed, or never";
        } else {
            EXPECT_EQ(view.steps, 0) << "a decode within the quiet time showed a box";
        }
    }
}

// The user's Cancel lands while the decoder reports its last rows: the picture still does not
// open, whichever decoder read it.
TEST_F(PictureDecodeTest, ACancelAtTheLastStepStopsEveryFormat)
{
    ASSERT_NO_FATAL_FAILURE(writeFiles());
    const char* names[] = {"rows.png",     "rows.bmp",        "run-length.bmp", "strips.tif",
                           "tiles.tif",    "planes.tif",      "baseline.jpg",   "progressive.jpg",
                           "gray.jpg",     "toolkit-16-bits.bmp", "toolkit-gray4.tif", "toolkit-interlaced-alpha.png"};
    // Every look of the waiting thread is a second later: the view is asked at each.
    TestClock clock([](int look) { return qint64(look) * 1000; });
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const auto last = [](const PictureDecodeControl& control) {
            return control.progress() == PictureDecodeControl::Steps;
        };
        HeldDecode hold([](const PictureDecodeControl& control) { return control.stopRequested(); }, last);
        RecordingView view([](int progress) { return progress == PictureDecodeControl::Steps; });
        TFastDIB dib;
        dib.SetSize(2, 1, 24);
        dib.Pixels24[0][0] = TFColor{1, 2, 3};
        EXPECT_THROW(LoadPictureToDIB(dib, path(name)), EPictureCancelled);
        EXPECT_TRUE(hold.held()) << "no step reached the end";
        EXPECT_TRUE(hold.released());
        EXPECT_EQ(dib.Info.Header.Width, 2);
        EXPECT_EQ(dib.Pixels24[0][0].r, 3) << "the image must stay as it was";
    }
}

// The user's Cancel lands while the toolkit reads a header: the read fails, and that failure is
// the Cancel, not a damaged file.
TEST_F(PictureDecodeTest, ACancelWhileTheToolkitReadsAHeaderIsACancel)
{
    ASSERT_NO_FATAL_FAILURE(writeFiles());
    TestClock clock([](int look) { return qint64(look) * 1000; });
    for (const char* name : {"small-16-bits.bmp", "small-gray4.tif", "small-interlaced-alpha.png"}) {
        SCOPED_TRACE(name);
        // Held at the first step, a read inside the header; the Cancel lands while it is held there.
        HeldDecode hold([](const PictureDecodeControl& control) { return control.stopRequested(); });
        RecordingView view([&hold](int) { return hold.held(); });
        TFastDIB dib;
        EXPECT_THROW(LoadPictureToDIB(dib, path(name)), EPictureCancelled);
        EXPECT_TRUE(hold.held());
        EXPECT_TRUE(hold.released());
    }
}

} // namespace
