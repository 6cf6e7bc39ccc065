// Opening a .jex4 project into the running program as the open command does: the main window
// shown with its measurement tree and progress box, the image window filled, fitted and painted,
// the tree built. Three kinds of large input, at sizes ten or two times apart:
//  - LongPathName: one path whose name is 2, 20 or 50 MB of text;
//  - IndexPoints: one path of 10,000, 100,000 or 1,000,000 index points;
//  - EmbeddedPictures: 1,000 or 10,000 embedded 16 x 16 JPEGs side by side.
// Reference: the bare read of the same file, the project reader filling on its worker a document
// that no window shows. Times are per item (per MB of name, per thousand points or pictures): with work
// linear in the input the rows of one kind take about as long each. Printed at the end: each open
// beside the read of the same file, and each size beside the smallest.
// The window's thread keeps answering while a project opens: a 10 ms timer runs on it through
// the open and until the window has painted, and the LongestWait rows give the longest time
// between two of its ticks, beside the bare read of the same file (also per item, so the ratio is
// the longest wait over the read), and as the counter longest_wait_ms.
#include "Offscreen.h"
#include "MedianRatio.h"
#include "Ratios.h"

#include "platform/Dialogs.h"
#include "platform/FakeDialogs.h"
#include "project/ProjectDocument.h"
#include "project/ProjectIO.h"
#include "project/ProjectXML.h"
#include "workspace/ProjectWindowIO.h"
#include "project/Settings.h"
#include "shell/TF_ErrorLog.h"
#include "shell/TF_Main.h"
#include "controls/TF_Progress.h"
#include "workspace/MeasurementTreeModel.h"
#include "workspace/TF_Measurements.h"
#include "workspace/TF_SMDI.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

enum Kind { LongPathName, IndexPoints, EmbeddedPictures };

constexpr int Megabyte = 1'000'000;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The picture every project shows: a small scan beside the project files.
const QString& picture()
{
    static const QString file = [] {
        const QString name = folder().filePath(QStringLiteral("core.jpg"));
        QImage image(6000, 600, QImage::Format_RGB32);
        image.fill(QColor(190, 150, 100));
        image.save(name, "JPG");
        return name;
    }();
    return file;
}

// The project of one kind and size, written as text once: the program's own writer would take
// longer than the reads measured.
const QString& projectFile(Kind kind, int size)
{
    static std::map<std::pair<Kind, int>, QString> files;
    const auto key = std::make_pair(kind, size);
    if (auto it = files.find(key); it != files.end())
        return it->second;
    const QString name = folder().filePath(QStringLiteral("%1-%2.jex4").arg(int(kind)).arg(size));
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly))
        std::abort();
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><JEX4><ProjectData Name=\"Bench\" Notes=\"\" Paths=\"1\" "
            "DPI=\"2400\" Zoom=\"10\" CurXPos=\"0\" CurYPos=\"0\" RALVisible=\"true\" ImageCount=\""
            + QByteArray::number(kind == EmbeddedPictures ? size : 1) + "\">");
    if (kind == EmbeddedPictures) {
        // Side by side, each a small JPEG of its own colour, and a path across them.
        for (int i = 0; i < size; ++i) {
            QImage tile(16, 16, QImage::Format_RGB32);
            tile.fill(QColor(i % 256, (i / 256) % 256, 90));
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            tile.save(&buffer, "JPG", 100);
            f.write("<Image Embedded=\"true\" FileName=\"tile" + QByteArray::number(i) + ".jpg\" XPos=\""
                    + QByteArray::number(16 * i) + "\" YPos=\"0\" DropBorder=\"0\" Visible=\"true\"><![CDATA["
                    + jpeg.toBase64() + "]]></Image>");
        }
        f.write("<Path Name=\"Path 1\" Comment=\"\" Visible=\"true\" Expanded=\"true\" Pith=\"false\" GUID=\"{B}\">"
                "<Index Name=\"Index 1\" Comment=\"\" XPOS=\"4\" YPOS=\"8\" Distance=\"0\" SW=\"false\"/>");
        f.write("</Path></ProjectData></JEX4>");
        if (!f.flush())
            std::abort();
        return files.emplace(key, name).first->second;
    }
    f.write("<Image Embedded=\"false\" FileName=\"" + picture().toUtf8()
            + "\" XPos=\"0\" YPos=\"0\" DropBorder=\"0\" Visible=\"true\"/>");
    if (kind == LongPathName) {
        f.write("<Path Name=\"");
        const QByteArray block(Megabyte, 'N');
        for (int i = 0; i < size; ++i)
            f.write(block);
        f.write("\" Comment=\"\" Visible=\"true\" Expanded=\"true\" Pith=\"false\" GUID=\"{B}\">"
                "<Index Name=\"Index 1\" Comment=\"\" XPOS=\"150\" YPOS=\"300\" Distance=\"0\" SW=\"false\">"
                "<Measurement Name=\"M 1\" Comment=\"\" XPOS=\"294\" YPOS=\"300\" Distance=\"144\" SW=\"false\"/>"
                "</Index>");
    } else {
        // Along the scan's rows, one pixel apart, as a long series clicked at the finest zoom.
        f.write("<Path Name=\"Path 1\" Comment=\"\" Visible=\"true\" Expanded=\"true\" Pith=\"false\" GUID=\"{B}\">");
        QByteArray text;
        for (int i = 0; i < size; ++i) {
            text += "<Index Name=\"Index " + QByteArray::number(i + 1) + "\" Comment=\"\" XPOS=\""
                + QByteArray::number(10 + i % 5900) + "\" YPOS=\"" + QByteArray::number(20 + (i / 5900) % 560)
                + "\" Distance=\"0\" SW=\"false\"/>";
            if (text.size() > Megabyte) {
                f.write(text);
                text.clear();
            }
        }
        f.write(text);
    }
    f.write("</Path></ProjectData></JEX4>");
    if (!f.flush())
        std::abort();
    return files.emplace(key, name).first->second;
}

// Items a size counts: megabytes of name, thousands of points or pictures.
double items(Kind kind, int size)
{
    return kind == LongPathName ? size : size / 1000.0;
}

// The longest time between two ticks of a 10 ms timer on the window's thread.
class TickWatch {
public:
    TickWatch()
    {
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            m_longest = std::max(m_longest, std::chrono::duration<double>(now - m_last).count());
            m_last = now;
            ++m_ticks;
        });
    }
    void start()
    {
        m_last = std::chrono::steady_clock::now();
        m_timer.start();
    }
    // Runs the events until two more ticks came, so the wait that was running counts too.
    double stop()
    {
        const int ticks = m_ticks;
        while (m_ticks < ticks + 2)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_last;
    double m_longest = 0;
    int m_ticks = 0;
};

// The running program: main window shown, measurement tree and progress box, as after start-up.
struct Program {
    Program()
    {
        InitSettingVariables();
        auto fakeDialogs = std::make_unique<FakeDialogs>();
        fake = fakeDialogs.get();
        setDialogs(std::move(fakeDialogs));
        main = std::make_unique<TF_Main>();
        F_Main = main.get();
        F_Measurements = new TF_Measurements(main.get());
        F_Progress = new TF_Progress(main.get());
        fake->answerMessage(mrNo); // the file association question of the first showing
        main->resize(1280, 800);
        main->show();
        QCoreApplication::processEvents();
    }
    ~Program()
    {
        main.reset();
        F_Main = nullptr;
        F_Measurements = nullptr;
        F_Progress = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setDialogs(nullptr);
        TF_ErrorLog::ClearLog();
    }
    FakeDialogs* fake = nullptr;
    std::unique_ptr<TF_Main> main;
};

// Runs the paints and layouts still due, the turns a long path is drawn in over and those its
// rows come to the tree in, and the tree's layout of the last of them.
void shown(TF_SMDI* w)
{
    const auto done = [w] {
        return (!w || w->drawingComplete()) && (!F_Measurements || F_Measurements->measurementModel()->allTold());
    };
    QCoreApplication::processEvents();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

void open(benchmark::State& state, Kind kind)
{
    const int size = int(state.range(0));
    const QString& file = projectFile(kind, size);
    for (auto _ : state) {
        state.PauseTiming();
        auto program = std::make_unique<Program>();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        TF_SMDI* w = program->main->ProcessLoadProject(file);
        shown(w);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds / items(kind, size));
        if (!w || w->PathList.empty() || w->StitchList.empty())
            state.SkipWithError("the project did not open");
        state.PauseTiming();
        program.reset();
        state.ResumeTiming();
    }
}

void longestWait(benchmark::State& state, Kind kind)
{
    const int size = int(state.range(0));
    const QString& file = projectFile(kind, size);
    for (auto _ : state) {
        state.PauseTiming();
        auto program = std::make_unique<Program>();
        state.ResumeTiming();
        TickWatch watch;
        watch.start();
        TF_SMDI* w = program->main->ProcessLoadProject(file);
        shown(w);
        const double seconds = watch.stop();
        state.SetIterationTime(seconds / items(kind, size));
        state.counters["longest_wait_ms"] = seconds * 1000;
        if (!w || w->PathList.empty() || w->StitchList.empty())
            state.SkipWithError("the project did not open");
        state.PauseTiming();
        program.reset();
        state.ResumeTiming();
    }
}

void read(benchmark::State& state, Kind kind)
{
    const int size = int(state.range(0));
    const QString& file = projectFile(kind, size);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        int result = 0;
        {
            ProjectDocument doc;
            ProjectIOHooks hooks;
            result = ReadProjectXMLAway(doc, file, hooks);
        } // freed within the time, as closing the window is not
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds / items(kind, size));
        if (result != ProjectRead)
            state.SkipWithError("the project was not read");
    }
}

void BM_Open_LongPathName(benchmark::State& state) { open(state, LongPathName); }
void BM_Read_LongPathName(benchmark::State& state) { read(state, LongPathName); }
void BM_Open_IndexPoints(benchmark::State& state) { open(state, IndexPoints); }
void BM_Read_IndexPoints(benchmark::State& state) { read(state, IndexPoints); }
void BM_LongestWait_IndexPoints(benchmark::State& state) { longestWait(state, IndexPoints); }
void BM_Open_EmbeddedPictures(benchmark::State& state) { open(state, EmbeddedPictures); }
void BM_Read_EmbeddedPictures(benchmark::State& state) { read(state, EmbeddedPictures); }
void BM_LongestWait_EmbeddedPictures(benchmark::State& state) { longestWait(state, EmbeddedPictures); }

const std::vector<int64_t> nameSizes = {2, 20, 50};
const std::vector<int64_t> pointCounts = {10'000, 100'000, 1'000'000};
const std::vector<int64_t> pictureCounts = {1'000, 10'000};

std::vector<int64_t> rowsOf(const std::vector<int64_t>& sizes)
{
    return bench::quick() ? std::vector<int64_t>{sizes.front()} : sizes;
}

void registerRows()
{
    const int repetitions = bench::repetitions(3);
    for (auto* row : {benchmark::RegisterBenchmark("BM_Open_LongPathName", BM_Open_LongPathName),
                      benchmark::RegisterBenchmark("BM_Read_LongPathName", BM_Read_LongPathName)})
        row->ArgsProduct({rowsOf(nameSizes)})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repetitions);
    for (auto* row : {benchmark::RegisterBenchmark("BM_Open_IndexPoints", BM_Open_IndexPoints),
                      benchmark::RegisterBenchmark("BM_Read_IndexPoints", BM_Read_IndexPoints),
                      benchmark::RegisterBenchmark("BM_LongestWait_IndexPoints", BM_LongestWait_IndexPoints)})
        row->ArgsProduct({rowsOf(pointCounts)})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repetitions);
    for (auto* row : {benchmark::RegisterBenchmark("BM_Open_EmbeddedPictures", BM_Open_EmbeddedPictures),
                      benchmark::RegisterBenchmark("BM_Read_EmbeddedPictures", BM_Read_EmbeddedPictures),
                      benchmark::RegisterBenchmark("BM_LongestWait_EmbeddedPictures", BM_LongestWait_EmbeddedPictures)})
        row->ArgsProduct({rowsOf(pictureCounts)})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repetitions);

    // Full names as printed: per-item times, so a ratio near 1 across sizes is linear work.
    const auto name = [repetitions](const char* row, int64_t size) {
        return std::string(row) + "/" + std::to_string(size) + "/iterations:1/repeats:" + std::to_string(repetitions);
    };
    for (const auto& [open, read, sizes] : {std::tuple{"BM_Open_LongPathName", "BM_Read_LongPathName", nameSizes},
                                            std::tuple{"BM_Open_IndexPoints", "BM_Read_IndexPoints", pointCounts},
                                            std::tuple{"BM_Open_EmbeddedPictures", "BM_Read_EmbeddedPictures", pictureCounts}}) {
        for (int64_t size : rowsOf(sizes))
            bench::compare(name(open, size), name(read, size));
        for (int64_t size : rowsOf(sizes))
            if (size != sizes.front())
                bench::compare(name(open, size), name(open, sizes.front()));
    }
    for (const auto& [wait, read, sizes] : {std::tuple{"BM_LongestWait_IndexPoints", "BM_Read_IndexPoints", pointCounts},
                                            std::tuple{"BM_LongestWait_EmbeddedPictures", "BM_Read_EmbeddedPictures", pictureCounts}})
        for (int64_t size : rowsOf(sizes))
            bench::compare(name(wait, size), name(read, size));
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreen();
    QApplication app(argc, argv);
    registerRows();
    std::vector<char*> args = bench::interleavedArgs(argc, argv);
    return bench::runWithRatios(int(args.size()) - 1, args.data());
}
