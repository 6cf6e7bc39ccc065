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
#include <utility>

namespace {

// A decode this short shows nothing: a box would only flicker.
constexpr int QuietMs = 200;
// How often the waiting thread looks at the decode's progress and its view's Cancel.
constexpr int PollMs = 20;
// The longest an event waits while a decode runs.
constexpr int WaitMs = 5;

thread_local PictureDecodeView* t_view = nullptr;
// The work running on this thread under a control, whose inner decode a decode here becomes.
thread_local PictureDecodeControl* t_work = nullptr;

// Sets t_work for a scope.
class RunningWork {
public:
    explicit RunningWork(PictureDecodeControl* work)
        : m_before(t_work)
    {
        t_work = work;
    }
    ~RunningWork() { t_work = m_before; }
    RunningWork(const RunningWork&) = delete;
    RunningWork& operator=(const RunningWork&) = delete;

private:
    PictureDecodeControl* m_before;
};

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

// The worker and the thread that waits for it: the end of the work and the call that waits to be
// run there, all under `lock`.
struct PictureDecodeControl::Waiting {
    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
    const std::function<void()>* call = nullptr; // waits to be run
    bool called = false;
    std::exception_ptr callError;
};

PictureDecodeControl::PictureDecodeControl(const QString& name)
    : m_name(name)
{
}

void PictureDecodeControl::requestStop()
{
    m_stop.store(true, std::memory_order_relaxed);
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_inner)
        m_inner->requestStop();
}

void PictureDecodeControl::setText(const QString& text)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_text = text;
}

QString PictureDecodeControl::text() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_text;
}

void PictureDecodeControl::callOnWaitingThread(const std::function<void()>& call)
{
    Waiting* waiting = m_waiting;
    if (!waiting) {
        call();
        return;
    }
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> hold(waiting->lock);
        waiting->call = &call;
        waiting->called = false;
        waiting->wake.notify_all();
        waiting->wake.wait(hold, [waiting] { return waiting->called; });
        waiting->call = nullptr;
        error = std::exchange(waiting->callError, nullptr);
    }
    if (error)
        std::rethrow_exception(error);
}

PictureDecodeControl::Inner PictureDecodeControl::inner() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_inner)
        return {};
    return {m_innerSerial, m_inner->name(), m_inner->progress()};
}

void PictureDecodeControl::stopInner(quint64 serial)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_inner && m_innerSerial == serial)
        m_inner->requestStop();
}

void PictureDecodeControl::attachInner(PictureDecodeControl* inner)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_inner = inner;
    ++m_innerSerial;
    if (stopRequested())
        inner->requestStop();
}

void PictureDecodeControl::detachInner(PictureDecodeControl* inner)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_inner == inner)
        m_inner = nullptr;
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

void RunPictureDecode(const std::function<void(PictureDecodeControl&)>& work, const QString& name)
{
    PictureDecodeControl control(name);
    // Without the application's thread to keep answering there is nothing to wait for. Within a
    // work that runs here, the decode is that work's to show and stop.
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        PictureDecodeControl* outer = t_work;
        if (outer)
            outer->attachInner(&control);
        struct Detach {
            PictureDecodeControl* outer;
            PictureDecodeControl* inner;
            ~Detach()
            {
                if (outer)
                    outer->detachInner(inner);
            }
        } detach{outer, &control};
        RunningWork running(&control);
        work(control);
        return;
    }

    std::exception_ptr error;
    PictureDecodeControl::Waiting waiting;
    struct Joined {
        std::thread thread;
        ~Joined()
        {
            if (thread.joinable())
                thread.join();
        }
    } worker;
    control.m_waiting = &waiting; // before the worker can call
    try {
        worker.thread = std::thread([&] {
            try {
                RunningWork running(&control);
                work(control);
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> hold(waiting.lock);
                waiting.done = true;
            }
            waiting.wake.notify_all();
        });
    } catch (const std::system_error&) {
        control.m_waiting = nullptr;
        RunningWork running(&control);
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
        const std::function<void()>* call = nullptr;
        {
            std::unique_lock<std::mutex> hold(waiting.lock);
            waiting.wake.wait_for(hold, std::chrono::milliseconds(WaitMs),
                                  [&waiting] { return waiting.done || (waiting.call && !waiting.called); });
            if (waiting.call && !waiting.called)
                call = waiting.call;
            else if (waiting.done)
                break;
        }
        if (call) {
            // Run without the lock: a question runs events of its own, and may take a while.
            std::exception_ptr callError;
            try {
                (*call)();
            } catch (...) {
                callError = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> hold(waiting.lock);
                waiting.callError = callError;
                waiting.called = true;
            }
            waiting.wake.notify_all();
            continue;
        }
        const qint64 now = decodeClockMs() - start;
        if (view && now >= QuietMs && now - lastLook >= PollMs) {
            lastLook = now;
            if (view->look(control))
                control.requestStop(); // the worker ends at its next row or read
        }
    }
    worker.thread.join();
    control.m_waiting = nullptr;

    if (error)
        std::rethrow_exception(error);
}

int LoadPictureToDIB(TFastDIB& image, const QString& fileName)
{
    // Decoded into pixels of its own, so that a failure or a cancel leaves `image` as it was.
    TFastDIB pixels;
    pixels.UseGDI = image.UseGDI;
    int result = -1;
    RunPictureDecode([&](PictureDecodeControl& control) { result = DecodePictureFile(pixels, fileName, &control); },
                     fileName);
    if (result == 0) {
        image.Assign(pixels);
        pixels.Release();
    }
    return result;
}
