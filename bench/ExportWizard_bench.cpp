// The export wizard on a project of 60,000 paths of six rings each: Heidelberg gives 300,000
// lines, 6.6 MB. Measured, as the user waits for it: Continue on the records page until the
// Heidelberg page with its text is painted, then Save until the file is written; and, beside it,
// opening the wizard (its series tree filled). Reference: a plain write of the same bytes to a new
// file, and the same write synced to the disk as the program's atomic save is.
#include "platform/FakeDialogs.h"
#include "project/JEX4_Objects.h"
#include "project/Settings.h"
#include "shell/TF_Export.h"
#include "workspace/TF_SMDI.h"

#include "MedianRatio.h"

#include <QApplication>
#include <QFile>
#include <QRadioButton>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kPaths = 60000;
constexpr int kRings = 6;

struct Export {
    QTemporaryDir dir;
    std::unique_ptr<TF_SMDI> window;
    std::unique_ptr<TF_Export> wizard;
    FakeDialogs* dialogs = nullptr;
    QByteArray written; // the file the wizard saves, for the reference writes
    QString target() const { return dir.filePath(QStringLiteral("series.fh")); }
};

bool g_made = false;

Export& exportOf()
{
    static Export e = [] {
        g_made = true;
        ApplyAbsentSettingDefaults();
        Export made;
        auto fake = std::make_unique<FakeDialogs>();
        made.dialogs = fake.get();
        setDialogs(std::move(fake));
        made.window = std::make_unique<TF_SMDI>();
        made.window->document().setStartResolution(2540);
        auto& paths = made.window->document().PathList;
        paths.clear();
        for (int p = 0; p < (bench::quick() ? 600 : kPaths); ++p) {
            auto path = std::make_unique<TPath>();
            path->Name = QStringLiteral("Core %1").arg(p);
            auto index = std::make_unique<TIndex>();
            index->Pos = QPoint(0, 5);
            index->Path = path.get();
            int x = 0;
            for (int r = 0; r < kRings; ++r) {
                auto m = std::make_unique<TMeasurement>();
                x += 90 + (p * 7 + r * 13) % 200;
                m->Pos = QPoint(x, 5);
                m->Path = path.get();
                m->Index = index.get();
                index->ObjectList.push_back(std::move(m));
            }
            path->ObjectList.push_back(std::move(index));
            paths.push_back(std::move(path));
        }
        made.window->document().deriveNamesAndWidths(); // as a read project has them
        made.wizard = std::make_unique<TF_Export>();
        made.wizard->resize(560, 460);
        made.wizard->MDI = made.window.get();
        return made;
    }();
    return e;
}

// The wizard open on its records page with Heidelberg chosen.
void openAtRecords(Export& e)
{
    e.wizard->show();
    e.wizard->RB_FH->setChecked(true);
    e.wizard->B_Continue->click();
    QCoreApplication::processEvents();
}

void BM_Export_ContinueAndSave(benchmark::State& state)
{
    Export& e = exportOf();
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(e.target());
        openAtRecords(e);
        e.dialogs->answerFile(e.target());
        state.ResumeTiming();
        e.wizard->B_Continue->click(); // the Heidelberg text, its page shown
        e.wizard->repaint();
        e.wizard->B_Continue->click(); // Save
        state.PauseTiming();
        if (e.wizard->isVisible() || !QFile::exists(e.target()))
            state.SkipWithError("the export was not saved");
        state.ResumeTiming();
    }
    QFile saved(e.target());
    if (saved.open(QIODevice::ReadOnly))
        e.written = saved.readAll();
    state.counters["bytes"] = double(e.written.size());
}
BENCHMARK(BM_Export_ContinueAndSave)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(3))->Repetitions(bench::repetitions(7))->ReportAggregatesOnly(true);

void BM_Export_Open(benchmark::State& state)
{
    Export& e = exportOf();
    for (auto _ : state) {
        e.wizard->show();
        e.wizard->repaint();
        state.PauseTiming();
        e.wizard->hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Export_Open)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(3))->Repetitions(bench::repetitions(7))->ReportAggregatesOnly(true);

// The bytes the wizard writes; made by one export when the export benchmark did not run first.
const QByteArray& writtenBytes()
{
    Export& e = exportOf();
    if (e.written.isEmpty()) {
        openAtRecords(e);
        e.dialogs->answerFile(e.target());
        e.wizard->B_Continue->click();
        e.wizard->B_Continue->click();
        QFile f(e.target());
        if (f.open(QIODevice::ReadOnly))
            e.written = f.readAll();
    }
    return e.written;
}

void BM_Reference_PlainWrite(benchmark::State& state)
{
    const QByteArray& bytes = writtenBytes();
    const QString file = exportOf().dir.filePath(QStringLiteral("plain.fh"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(file);
        state.ResumeTiming();
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            state.SkipWithError("cannot write");
        out.close();
    }
}
BENCHMARK(BM_Reference_PlainWrite)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(3))->Repetitions(bench::repetitions(7))->ReportAggregatesOnly(true);

void BM_Reference_SyncedWrite(benchmark::State& state)
{
    const QByteArray& bytes = writtenBytes();
    const QString file = exportOf().dir.filePath(QStringLiteral("synced.fh"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(file);
        state.ResumeTiming();
        QSaveFile out(file); // written aside, synced and renamed, as every save of the program
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            state.SkipWithError("cannot write");
    }
}
BENCHMARK(BM_Reference_SyncedWrite)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(3))->Repetitions(bench::repetitions(7))->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool ran = bench::runInterleaved(argc, argv,
                                           {
                                               {"BM_Export_ContinueAndSave", "BM_Reference_PlainWrite"},
                                               {"BM_Export_ContinueAndSave", "BM_Reference_SyncedWrite"},
                                               {"BM_Export_Open", "BM_Reference_PlainWrite"},
                                           });
    // The windows go while the application still exists.
    if (g_made) {
        exportOf().wizard.reset();
        exportOf().window.reset();
    }
    setDialogs(nullptr);
    return ran ? 0 : 1;
}
