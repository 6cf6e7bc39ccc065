// The settings file in every shape a hand, another program or a damaged copy can give it, at 2 MB
// and 20 MB: many section headers, many stray values, the shortest value lines, names that make
// subkeys, one header repeated, one name in every letter case, quotes never closed, comments, and a
// value of the program as one long line. Measured is what the user waits for: the start (the
// settings and the recent files read, as the main window's first showing reads them) and the exit
// (both written back). Each must grow in proportion to the file: the table prints the 20 MB time
// over the 2 MB time (about 10), and each time against a reference of the same bytes (reading the
// file into memory; for the exit, that read and a plain atomic write of the same bytes), and
// QSettings reading the file. Each measurement runs in a fresh process (its peak memory is its
// own), three times for a median; one that passes the fuse is stopped and shown as "> fuse".
// JEX4_BENCH_SHAPES=name,name measures only those shapes. Quick mode: 200 KB, once.
#include "ChildMeasure.h"
#include "Quick.h"
#include "platform/AtomicFile.h"
#include "platform/Registry.h"
#include "shell/RecentFiles.h"
#include "shell/SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const int Runs = bench::repetitions(3);
const int FuseSeconds = 120;

struct Shape {
    const char* name;
    const char* what;
    // The i-th line (or block of lines) of the file.
    std::function<QByteArray(qint64 i)> line;
};

QByteArray number(qint64 i)
{
    return QByteArray::number(i).rightJustified(8, '0');
}

const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> list = {
        {"headers", "section headers, nothing in them", [](qint64 i) { return "[S" + number(i) + "]\n"; }},
        {"sections", "sections of one value each", [](qint64 i) { return "[S" + number(i) + "]\nk=sz:1\n"; }},
        {"keys", "stray values of 50 bytes in the root",
         [](qint64 i) { return "Stray_" + number(i) + "=sz:stray value text padded to fifty b\n"; }},
        {"short", "4-byte value lines, one name", [](qint64) { return QByteArray("a=1\n"); }},
        {"subkeys", "names that make subkeys of the root",
         [](qint64 i) { return "G" + number(i) + "\\k=sz:1\n"; }},
        {"repeated", "one section header repeated", [](qint64 i) { return "[Stray]\nk" + number(i) + "=sz:1\n"; }},
        {"spellings", "one name in every letter case",
         [](qint64 i) {
             QByteArray name = "straynameineverycase";
             for (int bit = 0; bit < name.size(); ++bit)
                 if (i & (qint64(1) << bit))
                     name[bit] = char(name[bit] - 'a' + 'A');
             return name + "=sz:1\n";
         }},
        {"quotes", "values whose quote never closes", [](qint64 i) { return "Q" + number(i) + "=\"sz:open\n"; }},
        {"comments", "comment lines", [](qint64) { return QByteArray("; a comment of forty bytes, more or less\n"); }},
        {"long", "a value of the program as one line", [](qint64) { return QByteArray("x\\t", 3); }},
    };
    return list;
}

// A settings file of about `bytes` bytes of the shape, after a [General] section that holds a few of
// the program's values as a real store does; "long" puts its bytes into the program's proxy server.
bool makeStore(const QString& fileName, const Shape& shape, qint64 bytes)
{
    QDir().mkpath(QFileInfo(fileName).path());
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray chunk = "[General]\nRAXO4IP=sz:127.0.0.1\nMColor=dword:000000ff\nStandardDPI=dword:000004b0\n";
    const bool isLong = QByteArray(shape.name) == "long";
    if (isLong)
        chunk += "ProxyServer=sz:";
    else if (QByteArray(shape.name) != "short")
        chunk += "\n[RecentFiles]\nFile0=sz:/nowhere/a.jex4\nName0=sz:a.jex4\n\n[General]\n";
    qint64 written = 0;
    for (qint64 i = 0; written + chunk.size() < bytes; ++i) {
        chunk += shape.line(i);
        if (chunk.size() > (1 << 20)) {
            written += f.write(chunk);
            chunk.clear();
        }
    }
    if (isLong)
        chunk += '\n';
    written += f.write(chunk);
    return f.flush() && written > 0;
}

// The start: the recent files and the settings, as the main window's creation and first showing
// read them.
bool start(THistoryList& recent)
{
    recent.setRegPath(QStringLiteral("LUMEK\\JEX4"));
    recent.setRegKey(QStringLiteral("RecentFiles"));
    recent.setMaxItems(8);
    LoadSettings();
    return SettingsLoaded();
}

// One measurement in this process, on the settings file of XDG_CONFIG_HOME.
int measure(const QString& mode, const QString& self)
{
    const QString store = Registry::storeFileName();
    const qint64 before = bench::peakKiB();
    QElapsedTimer timer;
    if (mode == QLatin1String("start")) {
        THistoryList recent;
        timer.start();
        if (!start(recent))
            return 1;
    } else if (mode == QLatin1String("exit")) {
        THistoryList recent;
        if (!start(recent))
            return 1;
        recent.addFilename(self, QStringLiteral("bench"));
        timer.start();
        SaveSettings();
        recent.saveToRegistry();
    } else if (mode == QLatin1String("readAll") || mode == QLatin1String("readWrite")) {
        timer.start();
        QFile f(store);
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray bytes = f.readAll();
        if (bytes.isEmpty() || (mode == QLatin1String("readWrite") && writeFileAtomically(store, bytes) != 0))
            return 1;
    } else if (mode == QLatin1String("qsettings")) {
        timer.start();
        QSettings settings(store, QSettings::IniFormat);
        const QStringList groups = settings.childGroups();
        if (settings.value(QStringLiteral("RAXO4IP")).toString().isEmpty() && groups.isEmpty())
            return 1;
    } else {
        return 2;
    }
    bench::printFigures(timer.nsecsElapsed() * 1e-9, before);
    return 0;
}

struct Figures {
    double seconds = 0; // < 0: stopped at the fuse
    double peakBytes = 0;
};

Figures childRun(const QString& self, const QString& mode, const QString& configHome)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    child.setProcessEnvironment(env);
    child.start(self, {QStringLiteral("--measure"), mode});
    if (!child.waitForFinished(FuseSeconds * 1000)) {
        child.kill();
        child.waitForFinished(-1);
        return {-1, 0};
    }
    if (child.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(mode), child.readAllStandardError().constData());
        return {};
    }
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    return {parts.value(0).toDouble(), (parts.value(1).toDouble() - parts.value(2).toDouble()) * 1024};
}

// Medians of `Runs` measurements; each starts from the same file, as a save rewrites it. The first
// run that passes the fuse ends the series.
Figures median(const QString& self, const QString& mode, const QString& configHome, const Shape& shape, qint64 size)
{
    const QString store = configHome + QStringLiteral("/LUMEK/JEX4.ini");
    std::vector<double> times, peaks;
    for (int i = 0; i < Runs; ++i) {
        if (!makeStore(store, shape, size))
            return {};
        const Figures f = childRun(self, mode, configHome);
        if (f.seconds < 0)
            return f;
        if (f.seconds == 0)
            return {};
        times.push_back(f.seconds);
        peaks.push_back(f.peakBytes);
    }
    return {bench::median(times), bench::median(peaks)};
}

QByteArray seconds(double s)
{
    if (s < 0)
        return QByteArray("> ") + QByteArray::number(FuseSeconds) + " s";
    return QByteArray::number(s, 'f', 3) + " s";
}

QByteArray ratio(double a, double b)
{
    if (a < 0 || b <= 0)
        return QByteArray("   -  ");
    return QByteArray::number(a / b, 'f', 2) + 'x';
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // the child prints its figures for this process to read
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--measure"))
        return measure(args[2], args[0]);
    const QStringList only = qEnvironmentVariable("JEX4_BENCH_SHAPES").split(QLatin1Char(','), Qt::SkipEmptyParts);

    QTemporaryDir config;
    const std::vector<qint64> sizes = bench::quick() ? std::vector<qint64>{200'000}
                                                     : std::vector<qint64>{2'000'000, 20'000'000};
    std::printf("settings file shapes; %d runs each, medians; fuse %d s; peak above the process before\n", Runs,
                FuseSeconds);
    std::printf("%-9s %6s  %11s %11s %11s %11s %11s  %9s %9s %9s  %9s\n", "shape", "MB", "start", "exit", "readAll",
                "read+write", "QSettings", "start/rd", "exit/rw", "start/QS", "peak/file");
    struct Row {
        Figures start, exit;
    };
    for (const Shape& shape : shapes()) {
        if (!only.isEmpty() && !only.contains(QLatin1String(shape.name)))
            continue;
        std::vector<Row> rows;
        for (const qint64 size : sizes) {
            const Figures start = median(args[0], QStringLiteral("start"), config.path(), shape, size);
            const Figures exit = median(args[0], QStringLiteral("exit"), config.path(), shape, size);
            const Figures read = median(args[0], QStringLiteral("readAll"), config.path(), shape, size);
            const Figures readWrite = median(args[0], QStringLiteral("readWrite"), config.path(), shape, size);
            const Figures qs = median(args[0], QStringLiteral("qsettings"), config.path(), shape, size);
            if (start.seconds == 0 || exit.seconds == 0 || read.seconds <= 0 || readWrite.seconds <= 0)
                return 1;
            std::printf("%-9s %6.1f  %11s %11s %11s %11s %11s  %9s %9s %9s  %9s\n", shape.name, size / 1e6,
                        seconds(start.seconds).constData(), seconds(exit.seconds).constData(),
                        seconds(read.seconds).constData(), seconds(readWrite.seconds).constData(),
                        seconds(qs.seconds).constData(), ratio(start.seconds, read.seconds).constData(),
                        ratio(exit.seconds, readWrite.seconds).constData(),
                        ratio(start.seconds, qs.seconds).constData(),
                        start.seconds > 0 ? ratio(std::max(start.peakBytes, exit.peakBytes), double(size)).constData()
                                          : QByteArray("   -  ").constData());
            std::fflush(stdout);
            rows.push_back({start, exit});
        }
        if (rows.size() == 2)
            std::printf("%-9s growth 20 MB / 2 MB: start %s, exit %s   (%s)\n", shape.name,
                        ratio(rows[1].start.seconds, rows[0].start.seconds).constData(),
                        ratio(rows[1].exit.seconds, rows[0].exit.seconds).constData(), shape.what);
    }
    QFile::remove(config.filePath(QStringLiteral("LUMEK/JEX4.ini")));
    return 0;
}
