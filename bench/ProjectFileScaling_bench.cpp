// How the project file's reader and writer grow with what a file holds, timed per item: a project
// with one long comment or one long attribute, read per megabyte, and a project of many paths
// each with a drawn rectangle, saved per path. Each row at ten times the size is read against the
// row at one time (the ratios printed below): work linear in the size takes about as long per item
// at both, where work growing with the square of the size shows about 10. Timed by the process's
// processor time, which a busy machine disturbs less than the clock on the wall.
#include "Ratios.h"
#include "project/JEX4_Objects.h"
#include "project/ProjectXML.h"
#include "workspace/ProjectWindowIO.h"
#include "project/Settings.h"
#include "project/TJEXProject.h"
#include "workspace/TF_SMDI.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

constexpr qint64 MB = qint64(1) << 20;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// An empty project whose project data holds `inside` between its tags, or `name` as its name.
QByteArray projectText(const QByteArray& name, const QByteArray& inside)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<JEX4><ProjectData Name=\"" + name
           + "\" Notes=\"\" Paths=\"0\" DPI=\"1200\" Zoom=\"10\" CurXPos=\"0\" CurYPos=\"0\" RALVisible=\"false\" "
             "ImageCount=\"0\">"
           + inside + "</ProjectData></JEX4>\n";
}

enum class Long { Comment, Attribute };

// Written once per kind and size.
const QString& longTokenProject(Long kind, qint64 megabytes)
{
    static std::map<std::pair<Long, qint64>, QString> files;
    const auto key = std::make_pair(kind, megabytes);
    if (auto it = files.find(key); it != files.end())
        return it->second;
    const QByteArray letters(megabytes * MB, 'w');
    const QByteArray text = kind == Long::Comment ? projectText("c", "<!--" + letters + "-->") : projectText(letters, {});
    const QString file = folder().filePath(QStringLiteral("long%1-%2.jex4").arg(int(kind)).arg(megabytes));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
        std::abort();
    return files.emplace(key, file).first->second;
}

// Runs the work once untimed per row: the blocks it takes are then the allocator's, and no
// repetition pays the system for fresh pages.
template <class Work>
void warmUp(const char* row, qint64 size, Work&& work)
{
    static std::set<std::pair<std::string, qint64>> done;
    if (done.insert({row, size}).second)
        work();
}

void readPerMegabyte(benchmark::State& state, Long kind)
{
    const qint64 megabytes = state.range(0);
    const QString& file = longTokenProject(kind, megabytes);
    static TF_SMDI* w = new TF_SMDI; // never freed: it must not outlive the application object
    const auto load = [&] {
        if (LoadProjectXML(w, file) != ProjectRead)
            state.SkipWithError("load failed");
        w->ClearData(true, true);
        *w->Project = TJEXProject();
    };
    warmUp(kind == Long::Comment ? "comment" : "attribute", megabytes, load);
    for (auto _ : state) {
        const double start = bench::processCpuSeconds();
        load();
        state.SetIterationTime((bench::processCpuSeconds() - start) / double(megabytes));
    }
    state.SetItemsProcessed(state.iterations());
}

// A comment of n MB inside the project data: expat holds it as one unfinished token until its end.
void BM_ReadLongComment_PerMB(benchmark::State& state)
{
    readPerMegabyte(state, Long::Comment);
}

// A project name of n MB: one start tag.
void BM_ReadLongAttribute_PerMB(benchmark::State& state)
{
    readPerMegabyte(state, Long::Attribute);
}

// n paths, each with one index point and one rectangle drawn on it, as a window holds them.
TF_SMDI& manyPathsWindow(int n)
{
    static std::map<int, TF_SMDI*> windows;
    if (auto it = windows.find(n); it != windows.end())
        return *it->second;
    auto* w = new TF_SMDI;
    w->document().PathList.clear();
    for (int i = 0; i < n; ++i) {
        auto path = std::make_unique<TPath>();
        path->Name = QStringLiteral("Path %1").arg(i + 1);
        auto index = std::make_unique<TIndex>();
        index->Pos = QPoint(10 + i % 1000, 10 + i / 1000);
        index->Path = path.get();
        path->ObjectList.push_back(std::move(index));
        auto rectangle = std::make_unique<TRectangle>();
        rectangle->x1 = QPoint(i % 1000, i / 1000);
        rectangle->x2 = rectangle->x1 + QPoint(5, 5);
        rectangle->Path = path.get();
        w->document().DrawList.push_back(std::move(rectangle));
        w->document().PathList.push_back(std::move(path));
    }
    w->document().setCurrentPath(w->PathList.front().get());
    windows.emplace(n, w);
    return *w;
}

void BM_SaveManyPaths_PerPath(benchmark::State& state)
{
    const int n = int(state.range(0));
    TF_SMDI& w = manyPathsWindow(n);
    const QString file = folder().filePath(QStringLiteral("paths%1.jex4").arg(n));
    const auto save = [&] {
        if (SaveProjectXML(&w, file, false) != 0)
            state.SkipWithError("save failed");
    };
    warmUp("save", n, save);
    for (auto _ : state) {
        const double start = bench::processCpuSeconds();
        save();
        state.SetIterationTime((bench::processCpuSeconds() - start) / n);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// The sizes at one time; each row runs at ten times too. Quick mode takes a tenth of them, so
// that its ratios still print.
const int Megabytes = bench::quick() ? 1 : 8;
const int Paths = bench::quick() ? 400 : 4000;
constexpr int Repetitions = 5;

BENCHMARK(BM_ReadLongComment_PerMB)->Arg(Megabytes)->Arg(10 * Megabytes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::repetitions(Repetitions));
BENCHMARK(BM_ReadLongAttribute_PerMB)->Arg(Megabytes)->Arg(10 * Megabytes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::repetitions(Repetitions));
BENCHMARK(BM_SaveManyPaths_PerPath)->Arg(Paths)->Arg(10 * Paths)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1)->Repetitions(bench::repetitions(Repetitions));

int main(int argc, char** argv)
{
    // Freed blocks stay with the allocator, whatever their size: below 32 MB it keeps them anyway,
    // and a larger row would otherwise pay the system for fresh pages at every repetition.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ApplyAbsentSettingDefaults();
    const auto compareTenfold = [](const char* name, int size) {
        const auto row = [name](int n) {
            return std::string(name) + "/" + std::to_string(n) + "/iterations:1/repeats:"
                   + std::to_string(bench::repetitions(Repetitions));
        };
        bench::compare(row(10 * size), row(size));
    };
    compareTenfold("BM_ReadLongComment_PerMB", Megabytes);
    compareTenfold("BM_ReadLongAttribute_PerMB", Megabytes);
    compareTenfold("BM_SaveManyPaths_PerPath", Paths);
    // Not interleaved: a row's repetitions follow each other and find the blocks they take where
    // the last one left them, which rows of other sizes in between would cut up.
    return bench::runWithRatios(argc, argv);
}
