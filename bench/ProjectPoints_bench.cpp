// A project of one path with a million points (an index point before every hundred measurement
// points, as measuring makes them), saved and loaded, each beside its reference:
//  - save: the program's writer, committing the file atomically, against a plain write of the same
//    bytes on the same atomic road (temporary file, flushed to the disk, renamed);
//  - load: the program's reader filling a document, against expat's own parse of the same file,
//    read in the same pieces, with element handlers that only count; the peak memory of each above
//    what its process held before, beside the size of the file.
// Also timed: touching as much fresh memory as the load's peak, one byte a page. The load cannot
// hold its points without those pages, and where the system is slow to give them (a busy virtual
// machine takes seconds for a hundred megabytes) they are most of the load's time beyond expat's.
// Each measurement runs in a fresh process, so its peak memory (maxrss) is its own; program and
// reference alternate, and the figures are medians (each ratio the median of its pairs'). The file
// is written once by the program's writer and kept in the temporary folder. Quick mode takes ten
// thousand points, once.
#include "ChildMeasure.h"
#include "Quick.h"
#include "platform/AtomicFile.h"
#include "project/JEX4_Objects.h"
#include "project/ProjectDocument.h"
#include "project/ProjectIO.h"
#include "project/ProjectXML.h"
#include "project/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <expat.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

const int Points = bench::quick() ? 10'000 : 1'000'000;
const int Runs = bench::repetitions(5);
constexpr int PointsPerIndex = 100;

QString projectFile()
{
    return QDir::temp().filePath(QStringLiteral("jex4-bench-points-%1.jex4").arg(Points));
}

QString savedFile()
{
    return QDir::temp().filePath(QStringLiteral("jex4-bench-points-%1-saved.jex4").arg(Points));
}

// Along a long core six pixels apart, a little up and down: widths of many digits.
std::unique_ptr<ProjectDocument> millionPoints()
{
    auto doc = std::make_unique<ProjectDocument>();
    TPath* path = doc->newPath(QString());
    for (int n = 0; n < Points; ++n) {
        const QPoint pos(20 + 6 * n, 500 + n % 7);
        if (n % (PointsPerIndex + 1) == 0) {
            auto index = std::make_unique<TIndex>();
            index->Pos = pos;
            index->Path = path;
            path->ObjectList.push_back(std::move(index));
        } else {
            TIndex* index = path->ObjectList.back().get();
            auto m = std::make_unique<TMeasurement>();
            m->Pos = pos;
            m->Path = path;
            m->Index = index;
            index->ObjectList.push_back(std::move(m));
        }
    }
    doc->deriveNamesAndWidths();
    return doc;
}

bool makeProject(const QString& name)
{
    ProjectIOHooks hooks;
    return SaveProjectXML(*millionPoints(), name, hooks) == 0;
}

// Expat alone over the file, fed as the reader feeds it: a megabyte at a time.
bool expatParse(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    XML_Parser parser = XML_ParserCreate(nullptr);
    qint64 elements = 0;
    XML_SetUserData(parser, &elements);
    XML_SetElementHandler(
        parser, [](void* count, const XML_Char*, const XML_Char**) { ++*static_cast<qint64*>(count); },
        [](void*, const XML_Char*) {});
    QByteArray piece(int(ProjectReadChunk), Qt::Uninitialized);
    bool ok = true;
    for (qint64 got = 1; ok && got > 0;) {
        got = file.read(piece.data(), piece.size());
        ok = got >= 0 && XML_Parse(parser, piece.constData(), int(got), got == 0) != XML_STATUS_ERROR;
    }
    XML_ParserFree(parser);
    return ok && elements > Points;
}

// One measurement in this process; prints "seconds peak_KiB before_KiB".
int measure(const QString& mode, const QString& name)
{
    std::unique_ptr<ProjectDocument> doc;
    QByteArray bytes;
    if (mode == QLatin1String("save")) {
        doc = millionPoints();
    } else if (mode == QLatin1String("write")) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        bytes = f.readAll();
    }
    const qint64 before = bench::peakKiB();
    ProjectIOHooks hooks;
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    if (mode == QLatin1String("save")) {
        done = SaveProjectXML(*doc, savedFile(), hooks) == 0;
    } else if (mode == QLatin1String("write")) {
        done = writeFileAtomically(savedFile(), bytes) == 0;
    } else if (mode == QLatin1String("load")) {
        ProjectDocument loaded;
        done = LoadProjectXML(loaded, name, hooks) == ProjectRead && loaded.PathList.size() == 1
               && ProjectDocument::pointCount(loaded.PathList[0].get()) == Points;
        bench::printFigures(timer.nsecsElapsed() * 1e-9, before); // before the document is freed
        return done ? 0 : 1;
    } else if (mode == QLatin1String("expat")) {
        done = expatParse(name);
    } else if (mode == QLatin1String("touch")) {
        // Fresh memory of the given size, one byte a page: what the system charges for pages.
        const size_t bytes = size_t(name.toLongLong());
        std::unique_ptr<char[]> block(new char[bytes]);
        for (size_t at = 0; at < bytes; at += 4096)
            block[at] = char(at);
        done = block[bytes / 2] == char(bytes / 2 / 4096 * 4096);
    }
    if (!done)
        return 1;
    bench::printFigures(timer.nsecsElapsed() * 1e-9, before);
    return 0;
}

struct Pair {
    std::vector<double> seconds, peaks, refSeconds, refPeaks, ratios;
};

bool runPairs(const QString& self, const QString& mode, const QString& reference, const QString& name, Pair& pair)
{
    for (int i = 0; i < Runs; ++i) {
        const bench::Figures measured = bench::once(self, mode, name);
        const bench::Figures ref = bench::once(self, reference, name);
        if (measured.seconds <= 0 || ref.seconds <= 0)
            return false;
        pair.seconds.push_back(measured.seconds);
        pair.peaks.push_back(measured.peakBytes);
        pair.refSeconds.push_back(ref.seconds);
        pair.refPeaks.push_back(ref.peakBytes);
        pair.ratios.push_back(measured.seconds / ref.seconds);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::numbersInC(); // the measuring child prints its figures for this process to read
    ApplyAbsentSettingDefaults();
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--measure"))
        return measure(args[2], args[3]);
    if (args.size() == 3 && args[1] == QLatin1String("--make"))
        return makeProject(args[2]) ? 0 : 1;

    const QString name = projectFile();
    if (!bench::madeByChild(args[0], name))
        return 1;
    const double fileBytes = double(QFileInfo(name).size());
    std::printf("%d points, file %.1f MB (%.0f bytes a point); %d runs each, alternating, medians\n", Points,
                fileBytes / 1e6, fileBytes / Points, Runs);
    Pair save, load;
    if (!runPairs(args[0], QStringLiteral("save"), QStringLiteral("write"), name, save)
        || !runPairs(args[0], QStringLiteral("load"), QStringLiteral("expat"), name, load))
        return 1;
    QFile::remove(savedFile());
    std::vector<double> touching;
    for (int i = 0; i < Runs; ++i)
        touching.push_back(bench::once(args[0], QStringLiteral("touch"), QString::number(qint64(bench::median(load.peaks))))
                               .seconds);
    std::printf("%-36s %8.3f s\n", "save", bench::median(save.seconds));
    std::printf("%-36s %8.3f s\n", "plain write of the bytes (reference)", bench::median(save.refSeconds));
    std::printf("%-36s %8.3f s   peak %7.1f MB = %.2f x the file = %.0f bytes a point\n", "load",
                bench::median(load.seconds), bench::median(load.peaks) / 1e6, bench::median(load.peaks) / fileBytes,
                bench::median(load.peaks) / Points);
    std::printf("%-36s %8.3f s   peak %7.1f MB = %.2f x the file\n", "expat's parse (reference)",
                bench::median(load.refSeconds), bench::median(load.refPeaks) / 1e6,
                bench::median(load.refPeaks) / fileBytes);
    std::printf("%-36s %8.3f s   (the pages alone, as much fresh memory as the load's peak)\n",
                "touching that much memory", bench::median(touching));
    std::printf("ratio save / plain write = %.2fx\n", bench::median(save.ratios));
    std::printf("ratio load / expat's parse = %.2fx\n", bench::median(load.ratios));
    std::printf("ratio load's peak memory / file size = %.2fx\n", bench::median(load.peaks) / fileBytes);
    return 0;
}
