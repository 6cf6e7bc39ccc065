// Reading a settings file swollen by stray values (keys no version of the program knows, as
// another program or a damaged copy may leave), 10 MB and 100 MB of them in lines of 50 bytes
// (2,000,000 stray values in 100 MB), the way a start reads it; and writing it back as the
// program's exit does. The stray values should cost about their bytes: the peak memory is shown
// against the file's size. A last row fills 100 MB with 4-byte stray lines ("a=1") in the root key:
// each value line of a key the program reads costs its bytes and 6 bytes of that key's index, so
// the shortest lines are the store's worst case for memory. Reference: reading the same bytes with QFile::readAll. Each
// measurement runs in a fresh process, so its peak memory (maxrss) is that measurement's alone;
// three runs of each give medians. Quick mode reads 1 MB, once.
#include "Quick.h"
#include "platform/Registry.h"
#include "shell/SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

namespace {

const int Runs = bench::repetitions(3);

qint64 peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // KiB on Linux
}

// A settings file of about `bytes` bytes: stray values in the root key and in a key of their own,
// 50 bytes a line, or (`shortest`) 4 bytes a line, all in the root key.
bool makeStore(const QString& fileName, qint64 bytes, bool shortest = false)
{
    if (QFileInfo(fileName).size() >= bytes)
        return true;
    QDir().mkpath(QFileInfo(fileName).path());
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray chunk;
    qint64 written = 0;
    qint64 i = 0;
    const auto section = [&](const char* name, qint64 upTo) {
        chunk += QByteArray("[") + name + "]\n";
        while (written + chunk.size() < upTo) {
            chunk += QByteArray("Stray_") + QByteArray::number(i++).rightJustified(10, '0') + "=sz:stray value text padded to 50\n";
            if (chunk.size() > (1 << 20)) {
                written += f.write(chunk);
                chunk.clear();
            }
        }
        written += f.write(chunk);
        chunk.clear();
    };
    if (shortest) {
        chunk = "[General]\n";
        const QByteArray lines = QByteArray("a=1\n").repeated(1 << 18);
        while (written + chunk.size() < bytes) {
            chunk += lines.left(int(std::min<qint64>(lines.size(), bytes - written - chunk.size())));
            written += f.write(chunk);
            chunk.clear();
        }
        return f.flush();
    }
    section("General", bytes / 2);
    section("Stray%20Window", bytes);
    return f.flush();
}

// One measurement in this process, on the settings file of XDG_CONFIG_HOME: prints "seconds
// peak_KiB before_KiB".
int measure(const QString& mode)
{
    const qint64 before = peakKiB();
    QElapsedTimer timer;
    timer.start();
    if (mode == QLatin1String("load")) {
        LoadSettings();
    } else if (mode == QLatin1String("load-save")) {
        LoadSettings();
        SaveSettings();
    } else if (mode == QLatin1String("readAll")) {
        QFile f(Registry::storeFileName());
        if (!f.open(QIODevice::ReadOnly) || f.readAll().isEmpty())
            return 1;
    } else {
        return 2;
    }
    const double seconds = timer.nsecsElapsed() * 1e-9;
    std::printf("%.4f %lld %lld\n", seconds, peakKiB(), before);
    return 0;
}

struct Figures {
    double seconds = 0;
    double peakBytes = 0; // above what the process held before the measurement
};

Figures median(const QString& self, const QString& mode, const QString& configHome, const QString& store, qint64 size,
               bool shortest = false)
{
    std::vector<double> times, peaks;
    for (int i = 0; i < Runs; ++i) {
        // A save rewrites the file: each run starts from the same one.
        if (!makeStore(store, size, shortest))
            return {};
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        child.setProcessEnvironment(env);
        child.start(self, {QStringLiteral("--measure"), mode});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            std::fprintf(stderr, "%s failed: %s\n", qPrintable(mode), child.readAllStandardError().constData());
            return {};
        }
        const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
        times.push_back(parts.value(0).toDouble());
        peaks.push_back((parts.value(1).toDouble() - parts.value(2).toDouble()) * 1024);
        if (mode == QLatin1String("load-save"))
            QFile::remove(store);
    }
    std::sort(times.begin(), times.end());
    std::sort(peaks.begin(), peaks.end());
    return {times[size_t(Runs / 2)], peaks[size_t(Runs / 2)]};
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // the child prints its figures for this process to read
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--measure"))
        return measure(args[2]);

    QTemporaryDir config;
    const QString store = config.filePath(QStringLiteral("LUMEK/JEX4.ini"));
    const std::vector<qint64> sizes = bench::quick() ? std::vector<qint64>{1'000'000}
                                                     : std::vector<qint64>{10'000'000, 100'000'000};
    std::printf("settings file with stray values; %d runs each, medians; peak above the process before\n", Runs);
    for (const qint64 size : sizes) {
        const Figures load = median(args[0], QStringLiteral("load"), config.path(), store, size);
        const Figures save = median(args[0], QStringLiteral("load-save"), config.path(), store, size);
        const Figures ref = median(args[0], QStringLiteral("readAll"), config.path(), store, size);
        QFile::remove(store);
        if (load.seconds <= 0 || save.seconds <= 0 || ref.seconds <= 0)
            return 1;
        const double mb = size / 1e6;
        std::printf("%5.0f MB  %lld stray values\n", mb, size / 50);
        std::printf("%5.0f MB  %-34s %8.3f s  %7.3f s per 10 MB   peak %7.1f MB = %5.2f x the file\n", mb,
                    "read at start (LoadSettings)", load.seconds, load.seconds * 10 / mb, load.peakBytes / 1e6,
                    load.peakBytes / size);
        std::printf("%5.0f MB  %-34s %8.3f s  %7.3f s per 10 MB   peak %7.1f MB = %5.2f x the file\n", mb,
                    "read and written back", save.seconds, save.seconds * 10 / mb, save.peakBytes / 1e6,
                    save.peakBytes / size);
        std::printf("%5.0f MB  %-34s %8.3f s  %7.3f s per 10 MB   peak %7.1f MB = %5.2f x the file\n", mb,
                    "QFile::readAll (reference)", ref.seconds, ref.seconds * 10 / mb, ref.peakBytes / 1e6,
                    ref.peakBytes / size);
        std::printf("%5.0f MB  ratio read at start / readAll = %.1fx\n", mb, load.seconds / ref.seconds);
    }
    const qint64 worst = sizes.back();
    const Figures shortest = median(args[0], QStringLiteral("load-save"), config.path(), store, worst, true);
    QFile::remove(store);
    if (shortest.seconds <= 0)
        return 1;
    std::printf("%5.0f MB  %-34s %8.3f s  %7.3f s per 10 MB   peak %7.1f MB = %5.2f x the file\n", worst / 1e6,
                "4-byte stray lines, read, written", shortest.seconds, shortest.seconds * 10e6 / worst,
                shortest.peakBytes / 1e6, shortest.peakBytes / worst);
    return 0;
}
