// Picture files decoded on a worker while the window's thread runs its events.
#include "project/PictureDecode.h"

#include "image/TFastDIB.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// A decode this short shows nothing: a box would only flicker.
constexpr int QuietMs = 200;
// How often the waiting thread looks at the decode's progress and its view's Cancel.
constexpr int PollMs = 20;
// The longest an event waits while a decode runs.
constexpr int WaitMs = 5;

thread_local PictureDecodeView* t_view = nullptr;

std::mutex g_hookLock;
std::function<void(const PictureDecodeControl&)> g_stepHook;
std::function<qint64()> g_clock; // read on the waiting thread only

qint64 decodeClockMs()
{
    if (g_clock)
        return g_clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

EPictureCancelled::EPictureCancelled(const QString& fileName)
    : EInvalidGraphic(QStringLiteral("Reading the image %1 was cancelled").arg(fileName))
{
}

void PictureDecodeControl::setProgress(qint64 done, qint64 total, int from, int to)
{
    if (total <= 0)
        return;
    const int value = from + int(qBound<qint64>(0, done, total) * (to - from) / total);
    if (value <= m_progress.load(std::memory_order_relaxed))
        return; // progress only goes forward
    m_progress.store(value, std::memory_order_relaxed);
    std::function<void(const PictureDecodeControl&)> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        hook = g_stepHook;
    }
    if (hook)
        hook(*this);
}

void PictureDecodeControl::checkStop(const QString& fileName) const
{
    if (stopRequested())
        throw EPictureCancelled(fileName);
}

PictureDecodeView::PictureDecodeView()
    : m_outer(t_view)
{
    t_view = this;
}

PictureDecodeView::~PictureDecodeView()
{
    t_view = m_outer;
}

void SetPictureDecodeStepHook(std::function<void(const PictureDecodeControl&)> hook)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_stepHook = std::move(hook);
}

void SetPictureDecodeClock(std::function<qint64()> clock)
{
    g_clock = std::move(clock);
}

void RunPictureDecode(const std::function<void(PictureDecodeControl&)>& work)
{
    PictureDecodeControl control;
    // Without the application's thread to keep answering there is nothing to wait for.
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work(control);
        return;
    }

    std::exception_ptr error;
    std::mutex lock;
    std::condition_variable ended;
    bool done = false; // under `lock`
    struct Joined {
        std::thread thread;
        ~Joined()
        {
            if (thread.joinable())
                thread.join();
        }
    } worker;
    try {
        worker.thread = std::thread([&] {
            try {
                work(control);
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> hold(lock);
                done = true;
            }
            ended.notify_all();
        });
    } catch (const std::system_error&) {
        work(control); // no thread to be had: decode here
        return;
    }

    // Events run while the worker decodes, as the progress box's step runs them: the windows
    // repaint, timers and sockets are served, and the view's Cancel is seen. Whatever the user
    // does meanwhile reaches the caller's guards. The thread never counts as idle meanwhile, so
    // nothing that waits for the program to fall idle runs in the middle of a read.
    PictureDecodeView* view = t_view;
    const qint64 start = decodeClockMs();
    qint64 lastLook = 0;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, WaitMs);
        {
            std::unique_lock<std::mutex> hold(lock);
            if (ended.wait_for(hold, std::chrono::milliseconds(WaitMs), [&done] { return done; }))
                break;
        }
        const qint64 now = decodeClockMs() - start;
        if (view && now >= QuietMs && now - lastLook >= PollMs) {
            lastLook = now;
            if (view->step(control.progress()))
                control.requestStop(); // the worker ends at its next row or read
        }
    }
    worker.thread.join();

    if (error)
        std::rethrow_exception(error);
}

int LoadPictureToDIB(TFastDIB& image, const QString& fileName)
{
    // Decoded into pixels of its own, so that a failure or a cancel leaves `image` as it was.
    TFastDIB pixels;
    pixels.UseGDI = image.UseGDI;
    int result = -1;
    RunPictureDecode([&](PictureDecodeControl& control) { result = DecodePictureFile(pixels, fileName, &control); });
    if (result == 0) {
        image.Assign(pixels);
        pixels.Release();
    }
    return result;
}
