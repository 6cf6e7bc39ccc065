// Parts of long work, one a turn: works under way at once take turns, a timer that came due gets
// its go between any two parts, and the parts of an owner gone never run.
#include "workspace/PartsInTurn.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Waits out `ms` milliseconds without turning the event loop, as long work does.
void busy(int ms)
{
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(ms)) {
    }
}

// A work of `left` parts, each asking for the next from within itself, as the callers do. Each part
// lasts longer than the ticker's interval, as a long part does: the tick falls due while it runs.
struct Work {
    using Log = std::vector<std::pair<std::string, int>>;
    Work(std::string name, int parts, Log& log, const int& ticks)
        : name(std::move(name)), left(parts), log(log), ticks(ticks)
    {
    }
    void next()
    {
        PartsInTurn::instance().post(&owner, [this] {
            log.emplace_back(name, ticks);
            busy(2);
            if (--left > 0)
                next();
        });
    }

    QObject owner;
    std::string name;
    int left;
    Log& log;
    const int& ticks;
};

TEST(PartsInTurn, WorksTakeTurnsAndATimerComesBetweenAnyTwoParts)
{
    std::vector<std::pair<std::string, int>> log;
    int ticks = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start();

    Work a("a", 4, log, ticks);
    Work b("b", 2, log, ticks);
    auto gone = std::make_unique<Work>("gone", 3, log, ticks);
    a.next();
    gone->next();
    b.next();
    gone.reset(); // its part waits in the queue

    // A fuse of turns, no clock: six parts need six turns and a few more.
    for (int turn = 0; turn < 1000 && log.size() < 6; ++turn)
        QCoreApplication::processEvents();
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
    ticker.stop();

    std::vector<std::string> order;
    for (const auto& [name, tick] : log)
        order.push_back(name);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "a", "b", "a", "a"}));
    for (size_t k = 1; k < log.size(); ++k)
        EXPECT_GT(log[k].second, log[k - 1].second) << "parts " << k - 1 << " and " << k << " shared a turn";
}

} // namespace
