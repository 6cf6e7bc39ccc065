// Holds a picture decode busy at a known point, so a test can act while it runs without racing it.
#pragma once

#include "project/PictureDecode.h"

#include <QDeadlineTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace testhelpers {

// Holds the first decode that starts at its first step of progress (or at the first step `at`
// picks: of a decode by its name, or a later step), on the decoding thread, until `release` says
// so; 30 s are only a fuse.
class HeldDecode {
public:
    explicit HeldDecode(std::function<bool(const PictureDecodeControl&)> release,
                        std::function<bool(const PictureDecodeControl&)> at = {})
    {
        SetPictureDecodeStepHook([this, release, at](const PictureDecodeControl& control) {
            if (at && !m_held && !at(control))
                return;
            if (m_held.exchange(true)) {
                ++m_laterSteps;
                return;
            }
            const QDeadlineTimer fuse(30'000);
            while (!release(control) && !fuse.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            m_released = release(control);
        });
    }
    ~HeldDecode() { SetPictureDecodeStepHook({}); }
    HeldDecode(const HeldDecode&) = delete;
    HeldDecode& operator=(const HeldDecode&) = delete;

    bool held() const { return m_held; }
    bool released() const { return m_released; }
    // Steps of progress any decode reported after the held one.
    int laterSteps() const { return m_laterSteps; }

private:
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_released{false};
    std::atomic<int> m_laterSteps{0};
};

} // namespace testhelpers
