// Measurements that each run in a fresh child process of the benchmark, so that a child's peak
// memory (maxrss) is its own measurement's: the parent only starts children, alternates program and
// reference, and takes medians.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

inline qint64 peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // KiB on Linux
}

// What a child prints: "seconds peak_KiB before_KiB [longest_timer_wait_ms]".
inline void printFigures(double seconds, qint64 before, qint64 longestMs = -1)
{
    if (longestMs < 0)
        std::printf("%.4f %lld %lld\n", seconds, peakKiB(), before);
    else
        std::printf("%.4f %lld %lld %lld\n", seconds, peakKiB(), before, longestMs);
}

// Runs `work` on the window's thread while a timer of `tickMs` runs there too, and prints the time,
// the peak memory and the longest wait of that timer. `work` answers whether it did its work.
inline int measureOnWindowThread(QCoreApplication& app, int tickMs, const std::function<bool()>& work)
{
    const qint64 before = peakKiB();
    qint64 longest = 0;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setInterval(tickMs);
    QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    QElapsedTimer timer;
    bool done = false;
    QTimer::singleShot(0, [&] {
        tick.start();
        sinceTick.start();
        timer.start();
        done = work();
        longest = std::max(longest, sinceTick.elapsed());
        app.quit();
    });
    app.exec();
    if (!done)
        return 1;
    printFigures(timer.nsecsElapsed() * 1e-9, before, longest);
    return 0;
}

struct Figures {
    double seconds = 0;
    double peakBytes = 0; // above what the process held before the measurement
    double longestMs = 0;
};

// One measurement in a fresh child: the benchmark started again with "--measure mode name".
inline Figures once(const QString& self, const QString& mode, const QString& name)
{
    QProcess child;
    child.start(self, {QStringLiteral("--measure"), mode, name});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(mode), child.readAllStandardError().constData());
        return {};
    }
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    return {parts.value(0).toDouble(), (parts.value(1).toDouble() - parts.value(2).toDouble()) * 1024,
            parts.value(3).toDouble()};
}

// The input file, made by a child ("--make name") on first use: a process inherits its parent's
// peak memory, which would hide the measured ones' own.
inline bool madeByChild(const QString& self, const QString& name)
{
    if (QFileInfo(name).size() <= 0)
        QProcess::execute(self, {QStringLiteral("--make"), name});
    if (QFileInfo(name).size() > 0)
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
    return false;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace bench
