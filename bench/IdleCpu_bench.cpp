// The idle program: the main window with one new project, the file manager on a folder, and the
// link to RAXO retrying against a port nobody listens on. Measured: CPU time (getrusage, all
// threads) per second of wall time while the event loop sleeps, as a percentage of one core.
// Five cases: a quiet folder; a busy one where a helper thread keeps saving files; the project's
// folder inside one where a build makes and deletes files and folders every millisecond, which the
// folder tree shows open; a busy folder of many pictures; and a quiet folder with the notes window
// showing 200 KB of notes whose look changes at every character, its caret blinking in them. The
// helper's own CPU time is left out.
#include "BusyFolder.h"
#include "LongNotes.h"
#include "Quick.h"

#include "platform/Dialogs.h"
#include "project/Settings.h"
#include "project/TJEXProject.h"
#include "shell/RAXOLink.h"
#include "shell/TF_FileManager.h"
#include "shell/TF_Main.h"
#include "workspace/FileListModel.h"
#include "workspace/TF_Notes.h"
#include "workspace/TF_SMDI.h"
#include "workspace/TRichTextEditor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr int FileCount = bench::BusyFolderFiles;

int idleMs()
{
    return bench::quick() ? 300 : 5000;
}

double cpuSeconds(int who = RUSAGE_SELF)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Nobody at the screen: every question is answered No or Cancel, so the first showing does not wait.
class NoOneThere : public Dialogs {
public:
    int messageDlg(const QString&, TMsgDlgType, TMsgDlgButtons, int) override { return mrNo; }
    void showMessage(const QString&) override {}
    bool inputQuery(const QString&, const QString&, QString&) override { return false; }
    int messageDlgWithCheckBox(const QString&, const QString&, const QString&, bool&) override { return mrNo; }
    FileDialogAnswer openFile(const FileDialogRequest&) override { return {}; }
    FileDialogAnswer openFiles(const FileDialogRequest&) override { return {}; }
    FileDialogAnswer saveFile(const FileDialogRequest&) override { return {}; }
    QString selectDirectory(const QString&, const QString&) override { return {}; }
};

// A port that refuses: listened on once, then closed.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// The folder the file manager shows and what goes on there while the program idles.
enum Case {
    Quiet,       // a folder of FileCount pictures, left alone
    Busy,        // the same folder, its pictures saved again and again
    BuildBeside, // the project's folder inside one where a build writes (the temporary folder):
                 // the tree shows that folder open, its files and folders come and go
    LargeBusy,   // a folder of LargeCount pictures, some saved again and again
    LongNotes,   // the quiet folder, and long notes shown with the caret in them
    CaseCount
};
const char* const caseNames[CaseCount] = {"quiet folder", "busy folder", "build beside folder", "large busy folder",
                                          "long notes"};

int largeCount()
{
    return bench::quick() ? 2000 : 20000;
}

void fillFolder(const QString& folder, int pictures)
{
    for (int i = 0; i < pictures; ++i) {
        QFile f(QDir(folder).filePath(bench::busyFolderFileName(i)));
        f.open(QIODevice::WriteOnly);
        f.write("x");
    }
}

// Each round's CPU share of one core, per case, for the closing ratio lines.
std::vector<double> shares[CaseCount];

void idleProgram(benchmark::State& state, Case what)
{
    SettingFileManagerDisplayEverything = false;
    SettingFileManagerDisplayExtensions = {QStringLiteral("jpg")};
    QTemporaryDir top(QDir::homePath() + QStringLiteral("/idle-bench-XXXXXX"));
    // The shown folder; beside a build, the project's folder within the build's.
    QString folder = top.path();
    if (what == BuildBeside) {
        // As the temporary folder: many folders and files of others around the project's.
        for (int i = 0; i < 150; ++i)
            QDir(top.path()).mkdir(QStringLiteral("other-%1").arg(i));
        for (int i = 0; i < 300; ++i) {
            QFile f(QDir(top.path()).filePath(QStringLiteral("log-%1.txt").arg(i)));
            f.open(QIODevice::WriteOnly);
        }
        folder = QDir(top.path()).filePath(QStringLiteral("project"));
        QDir(top.path()).mkdir(QStringLiteral("project"));
    }
    const int pictures = what == LargeBusy ? largeCount() : FileCount;
    fillFolder(folder, pictures);
    auto main = std::make_unique<TF_Main>();
    F_Main = main.get();
    main->resize(1280, 800);
    main->show();
    main->A_NewProjectExecute();
    auto fm = std::make_unique<TF_FileManager>();
    F_FileManager = fm.get();
    fm->resize(300, 600);
    fm->show();
    fm->BrowseTo(folder);
    std::unique_ptr<TF_Notes> notes;
    if (what == LongNotes) {
        notes = std::make_unique<TF_Notes>();
        F_Notes = notes.get();
        TF_SMDI* window = main->ActiveMDIChild();
        window->Project->Notes = QString::fromLatin1(bench::rtfLooks(200, true));
        notes->show();
        notes->setEditObject(window);
        notes->activateWindow();
        notes->RTFEditor->Editor->setFocus();
    }
    main->Link->SetPort(closedPort());
    main->Link->T_TCP->start();
    QElapsedTimer wait;
    wait.start();
    while ((fm->Files->isListing() || fm->Files->rowCount() != pictures) && wait.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (fm->Files->rowCount() != pictures) {
        state.SkipWithError("the folder was not listed");
        return;
    }
    bench::idleFor(500); // settle: first showing, first retry
    double percent = 0;
    for (auto _ : state) {
        std::unique_ptr<bench::FolderWriter> saver;
        std::unique_ptr<bench::BuildWriter> build;
        if (what == Busy || what == LargeBusy)
            saver = std::make_unique<bench::FolderWriter>(folder);
        else if (what == BuildBeside)
            build = std::make_unique<bench::BuildWriter>(top.path());
        const double start = cpuSeconds();
        QElapsedTimer idle;
        idle.start();
        bench::idleFor(idleMs());
        const double wall = idle.elapsed() / 1000.0;
        const double writerCpu = saver ? saver->stop() : build ? build->stop() : 0.0;
        percent = 100.0 * (cpuSeconds() - start - writerCpu) / wall;
        state.SetIterationTime(percent / 1000.0); // shown in ms: 1 ms is 1 % of a core
        shares[what].push_back(percent / 100.0);
    }
    state.counters["cpu_percent"] = percent;
    main->Link->T_TCP->stop();
    notes.reset();
    F_Notes = nullptr;
    fm.reset();
    main->close();
    main.reset();
    F_Main = nullptr;
}

void BM_Idle_QuietFolder(benchmark::State& state)
{
    idleProgram(state, Quiet);
}
BENCHMARK(BM_Idle_QuietFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::repetitions(3));

void BM_Idle_BusyFolder(benchmark::State& state)
{
    idleProgram(state, Busy);
}
BENCHMARK(BM_Idle_BusyFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::repetitions(3));

void BM_Idle_BesideABuild(benchmark::State& state)
{
    idleProgram(state, BuildBeside);
}
BENCHMARK(BM_Idle_BesideABuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::repetitions(3));

void BM_Idle_LargeBusyFolder(benchmark::State& state)
{
    idleProgram(state, LargeBusy);
}
BENCHMARK(BM_Idle_LargeBusyFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::repetitions(3));

void BM_Idle_LongNotes(benchmark::State& state)
{
    idleProgram(state, LongNotes);
}
BENCHMARK(BM_Idle_LongNotes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::repetitions(3));

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setDialogs(std::make_unique<NoOneThere>());
    std::vector<char*> args = bench::quickArgs(argc, argv);
    if (!bench::initialize(args))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int what = 0; what < CaseCount; ++what) {
        auto& v = shares[what];
        if (v.empty())
            continue;
        std::sort(v.begin(), v.end());
        std::printf("ratio CPU time / wall time, %s = %.4f\n", caseNames[what], v[v.size() / 2]);
    }
    std::printf("Times are CPU per wall time as a percentage of one core, shown as ms: 1 ms is 1 %% (goal < 1 %% quiet, < 2 %% whatever the folder does and with long notes; the writer thread left out).\n");
    return 0;
}
