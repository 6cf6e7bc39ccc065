// Picture decodes and project reads on a worker as the waiting thread sees them: nothing shows
// before the quiet time has passed, and a Cancel counts wherever it lands (at the last step, or while
// a toolkit format's header is read); the work's calls run on the waiting thread, and a picture
// decoded within the work is shown and stopped through the work's control, alone or with the work.
// Time is the test's own clock, moved on by the test.
#include "project/PictureDecode.h"

#include "image/TFastDIB.h"
#include "project/Helpers.h"
#include "support/HeldDecode.h"
#include "support/PictureFiles.h"
#include "support/TestHelpers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <png.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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
        testhelpers::makePictureToKeep(dib);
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

// ---- a work on the worker ------------------------------------------------------------------------

// Waits on the working thread until `done` holds; 30 s are only a fuse.
bool waitOnWorker(const std::function<bool()>& done)
{
    const QDeadlineTimer fuse(30'000);
    while (!done() && !fuse.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// The view on the waiting thread: what it saw of the work, and what it does about the inner decode.
class WatchingView : public PictureDecodeView {
public:
    enum class Act { Nothing, StopInner, StopAll };
    explicit WatchingView(Act act)
        : m_act(act)
    {
    }

    bool step(int) override { return false; }
    bool look(PictureDecodeControl& control) override
    {
        onWaitingThread = onWaitingThread && QThread::currentThread() == qApp->thread();
        const PictureDecodeControl::Inner inner = control.inner();
        if (inner.serial == 0 || inner.progress == 0)
            return false;
        seenName = inner.name;
        seenProgress = inner.progress;
        if (m_act == Act::StopInner)
            control.stopInner(inner.serial);
        return m_act == Act::StopAll;
    }

    bool onWaitingThread = true;
    QString seenName;
    int seenProgress = 0;

private:
    Act m_act;
};

TEST(PictureDecodeWork, ItsCallsRunOnTheWaitingThreadInTurnAndTheirErrorsComeBack)
{
    QThread* const waiting = QThread::currentThread();
    std::vector<std::string> order;
    bool workerElsewhere = false;
    std::string error;
    RunPictureDecode([&](PictureDecodeControl& control) {
        workerElsewhere = QThread::currentThread() != waiting;
        for (int i = 0; i < 3; ++i)
            control.callOnWaitingThread([&, i] {
                order.push_back((QThread::currentThread() == waiting ? "waiting " : "elsewhere ") + std::to_string(i));
            });
        try {
            control.callOnWaitingThread([] { throw std::runtime_error("refused"); });
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        order.push_back("after");
    });
    EXPECT_TRUE(workerElsewhere);
    EXPECT_EQ(order, (std::vector<std::string>{"waiting 0", "waiting 1", "waiting 2", "after"}));
    EXPECT_EQ(error, "refused");

    // Where no thread waits the call runs at once, on the thread of the work.
    bool here = false;
    std::thread plain([&here] {
        RunPictureDecode([&here](PictureDecodeControl& control) {
            const QThread* self = QThread::currentThread();
            control.callOnWaitingThread([&here, self] { here = QThread::currentThread() == self; });
        });
    });
    plain.join();
    EXPECT_TRUE(here);
}

// A work that decodes a picture within it: the picture's progress shows through the work's
// control on the waiting thread, and a stop reaches the picture, alone or with the work.
TEST(PictureDecodeWork, APictureDecodedWithinIsShownAndStoppedThroughTheWork)
{
    const struct {
        const char* what;
        WatchingView::Act act;
        bool workStopped;
    } rows[] = {
        {"the picture alone", WatchingView::Act::StopInner, false},
        {"the whole work", WatchingView::Act::StopAll, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        WatchingView view(row.act);
        bool pictureStopped = false;
        bool workStopped = false;
        bool laterPictureStopped = false;
        RunPictureDecode(
            [&](PictureDecodeControl& work) {
                RunPictureDecode(
                    [&](PictureDecodeControl& picture) {
                        picture.setProgress(1, 4);
                        pictureStopped = waitOnWorker([&picture] { return picture.stopRequested(); });
                    },
                    QStringLiteral("core.png"));
                workStopped = work.stopRequested();
                // A picture that starts once the work was told to stop starts stopped.
                if (workStopped)
                    RunPictureDecode([&](PictureDecodeControl& picture) { laterPictureStopped = picture.stopRequested(); },
                                     QStringLiteral("next.png"));
                EXPECT_EQ(work.inner().serial, 0u) << "no picture decodes any more";
            },
            QStringLiteral("project.jex4"));
        EXPECT_TRUE(view.onWaitingThread);
        EXPECT_EQ(view.seenName, QStringLiteral("core.png"));
        EXPECT_EQ(view.seenProgress, PictureDecodeControl::Steps / 4);
        EXPECT_TRUE(pictureStopped);
        EXPECT_EQ(workStopped, row.workStopped);
        EXPECT_EQ(laterPictureStopped, row.workStopped);
    }
}

} // namespace
