// The worker a decode or a project file's read runs on while the window's thread waits: the work's
// calls run on the waiting thread, and a picture decoded within the work is shown and stopped
// through the work's control, alone or with the work.
#include "project/PictureDecode.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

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
