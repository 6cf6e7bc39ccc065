// Decoding a picture file off the window's thread: the decoder runs on a worker while the thread
// that asked keeps its events going, shows how far it got and passes the user's Cancel on. Hides
// the worker, the shared progress and stop flags, and how the waiting thread stays responsive.
#pragma once

#include "project/Helpers.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

class QImage;
class TFastDIB;

// Raised by LoadPictureToDIB when the decode was asked to stop; the image is left as it was.
class EPictureCancelled : public EInvalidGraphic {
public:
    explicit EPictureCancelled(const QString& fileName);
};

// What a decoder and the thread waiting for it share: how far the decode got, what it does now,
// the request to stop, the questions the work asks on the waiting thread, and a picture decoded
// within the work. Both sides may touch it at any time.
class PictureDecodeControl {
public:
    static constexpr int Steps = 1000; // progress counts up to this

    // `name`: the file the work reads, for whoever shows it.
    explicit PictureDecodeControl(const QString& name = QString());
    PictureDecodeControl(const PictureDecodeControl&) = delete;
    PictureDecodeControl& operator=(const PictureDecodeControl&) = delete;

    const QString& name() const { return m_name; }
    // Stops the decode within the work too.
    void requestStop();
    bool stopRequested() const { return m_stop.load(std::memory_order_relaxed); }
    const std::atomic<bool>* stopFlag() const { return &m_stop; }
    // `done` of `total` of the part of the work that runs from step `from` to step `to`.
    void setProgress(qint64 done, qint64 total, int from = 0, int to = Steps);
    int progress() const { return m_progress.load(std::memory_order_relaxed); }
    // Throws EPictureCancelled when a stop was asked for.
    void checkStop(const QString& fileName) const;

    // What the work does now, in a few words; empty: nothing said.
    void setText(const QString& text);
    QString text() const;

    // On the worker: runs `call` on the thread that waits for the work, between its events (a
    // question to the user), and returns once it ran there; its exceptions pass. Where nothing
    // waits (the work runs on the thread that asked for it), it runs here.
    void callOnWaitingThread(const std::function<void()>& call);

    // A picture decoded on the worker within this work (RunPictureDecode called there) is its
    // inner decode while it runs: the waiting thread may show it, and stop it alone.
    struct Inner {
        quint64 serial = 0; // 0: none runs; each inner decode has its own
        QString name;
        int progress = 0;
    };
    Inner inner() const;
    // Stops the inner decode `serial`, when it still runs.
    void stopInner(quint64 serial);

private:
    friend void RunPictureDecode(const std::function<void(PictureDecodeControl&)>&, const QString&);
    struct Waiting;

    void attachInner(PictureDecodeControl* inner);
    void detachInner(PictureDecodeControl* inner);

    const QString m_name;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_progress{0};
    Waiting* m_waiting = nullptr; // set while a thread waits for the work

    mutable std::mutex m_lock; // guards the rest
    QString m_text;
    PictureDecodeControl* m_inner = nullptr;
    quint64 m_innerSerial = 0;
};

// Whoever shows a decode to the user, on the thread that waits for it: the innermost one alive on
// that thread is asked between events while a picture decodes. The window layer shows the
// progress box; without one the wait shows nothing and cannot be cancelled.
class PictureDecodeView {
public:
    PictureDecodeView();
    virtual ~PictureDecodeView();
    PictureDecodeView(const PictureDecodeView&) = delete;
    PictureDecodeView& operator=(const PictureDecodeView&) = delete;

    // The decode is at `progress` of PictureDecodeControl::Steps; true asks it to stop.
    virtual bool step(int progress) = 0;
    // The same, for a view that shows more of the work than its progress; true stops it.
    virtual bool look(PictureDecodeControl& control) { return step(control.progress()); }

private:
    PictureDecodeView* m_outer;
};

// Runs `work` (a decode, or a project file's read) on a worker while this thread runs its events,
// serves the work's calls and asks the innermost PictureDecodeView how far it got, as
// LoadPictureToDIB does; the work's exceptions pass. `name` is the file it reads. Off the
// application's thread, or without one, the work runs here; within another work running there it
// is that work's inner decode.
void RunPictureDecode(const std::function<void(PictureDecodeControl&)>& work, const QString& name = QString());

// The decoders themselves, on whatever thread calls them (see LoadPictureToDIB for the contract):
// `control`, when given, gets their progress and may stop them between rows or reads.
int DecodePictureFile(TFastDIB& image, const QString& fileName, PictureDecodeControl* control);
// A picture already in memory (a scan) widened to 24-bit rows a strip at a time, so no second
// full-size copy is held; `name` stands for it in messages. A picture whose rows would not fit
// in the memory left raises EInvalidGraphic before they are allocated, a stop EPictureCancelled;
// either leaves `image` as it was.
void DecodePictureImage(TFastDIB& image, const QImage& picture, const QString& name, PictureDecodeControl* control);

// Called on the decoding thread at every step of progress; for tests that hold a decode busy at a
// known point. Empty: none.
void SetPictureDecodeStepHook(std::function<void(const PictureDecodeControl&)> hook);
// The clock, in milliseconds, by which the waiting thread measures how long a decode has run; for
// tests that move time on themselves. Empty: the system's steady clock.
void SetPictureDecodeClock(std::function<qint64()> clock);
