// The measurement tree laid out with one open path of index points below it, as when a project
// of that many points opens: the view's own layout of its rows (the turn of the event loop after
// the tree is filled), timed by the wall clock.
//  - First: a view that never laid out so many rows, as at the first open. The view keeps a record
//    of 40 bytes for each row it shows; the pages of that array come fresh from the system.
//  - Again: the same view laid out once more, its array already in memory: the work per row alone.
// References: the same view over the barest model the toolkit can lay out (one open row with the
// same number of rows below, each saying it never has rows below), first and again; and touching
// as much fresh memory as the view's array, one byte a page, which is what the first layout cannot
// do without. Quick mode takes ten thousand rows, once.
#include "Offscreen.h"
#include "MedianRatio.h"
#include "Quick.h"
#include "Ratios.h"

#include "platform/Dialogs.h"
#include "platform/FakeDialogs.h"
#include "project/JEX4_Objects.h"
#include "project/ProjectDocument.h"
#include "project/Settings.h"
#include "workspace/MeasurementTreeModel.h"
#include "workspace/TF_Measurements.h"
#include "workspace/TF_SMDI.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Bytes the view keeps for each row it lays out (the toolkit's record of a shown row, 64-bit).
constexpr size_t RowRecord = 40;

// One window whose only path holds `rows` index points without measurement points, open.
TF_SMDI* windowOf(int rows)
{
    static std::map<int, QPointer<TF_SMDI>> windows;
    if (auto it = windows.find(rows); it != windows.end() && it->second)
        return it->second;
    auto* w = new TF_SMDI;
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    ProjectDocument& doc = w->document();
    doc.PathList.clear();
    TPath* path = doc.newPath(QStringLiteral("Path 1"));
    path->expanded = true;
    for (int i = 0; i < rows; ++i) {
        auto index = std::make_unique<TIndex>();
        index->Pos = QPoint(10 + i % 5900, 20 + (i / 5900) % 560);
        ProjectDocument::appendIndex(path, std::move(index));
    }
    doc.setCurrentPath(path);
    windows[rows] = w;
    return w;
}

// The project tool window, shown, its tree filled and not yet laid out.
std::unique_ptr<TF_Measurements> filledTool(int rows)
{
    auto tool = std::make_unique<TF_Measurements>();
    tool->resize(400, 700);
    tool->show();
    QCoreApplication::processEvents();
    tool->FillMeasurements(windowOf(rows), true);
    return tool;
}

// One open row with `rows` rows below that never have rows below, four columns, nothing else.
class BareRows : public QAbstractItemModel {
public:
    explicit BareRows(int rows)
        : m_rows(rows)
    {
    }
    QModelIndex index(int row, int column, const QModelIndex& parent) const override
    {
        if (column < 0 || column >= 4)
            return {};
        if (!parent.isValid())
            return row == 0 ? createIndex(0, column, quintptr(0)) : QModelIndex();
        return parent.internalId() == 0 && row >= 0 && row < m_rows ? createIndex(row, column, quintptr(1)) : QModelIndex();
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        return child.isValid() && child.internalId() == 1 ? createIndex(0, 0, quintptr(0)) : QModelIndex();
    }
    int rowCount(const QModelIndex& parent) const override
    {
        if (!parent.isValid())
            return 1;
        return parent.internalId() == 0 && parent.column() == 0 ? m_rows : 0;
    }
    int columnCount(const QModelIndex&) const override { return 4; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole && index.column() == 0 ? QVariant(QStringLiteral("Index")) : QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        const Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        return index.internalId() == 1 ? f | Qt::ItemNeverHasChildren : f;
    }

private:
    int m_rows;
};

struct BareTree {
    explicit BareTree(int rows)
        : model(rows)
    {
        view.setUniformRowHeights(true);
        view.resize(400, 700);
        view.show();
        QCoreApplication::processEvents();
        // Opened before any layout, as the measurement tree's path: the first layout lays out all.
        view.setModel(&model);
        view.expand(model.index(0, 0, {}));
    }
    BareRows model;
    QTreeView view;
};

template <class Body>
void timeWall(benchmark::State& state, Body&& body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void BM_TreeLayout_First(benchmark::State& state)
{
    const int rows = int(state.range(0));
    windowOf(rows);
    for (auto _ : state) {
        state.PauseTiming();
        auto tool = filledTool(rows);
        state.ResumeTiming();
        timeWall(state, [&] { tool->VST->doItemsLayout(); });
        state.PauseTiming();
        const bool laidOut = tool->VST->verticalScrollBar()->maximum() >= rows / 2;
        tool.reset();
        state.ResumeTiming();
        if (!laidOut) {
            state.SkipWithError("the rows were not laid out");
            break;
        }
    }
}

void BM_TreeLayout_Again(benchmark::State& state)
{
    const int rows = int(state.range(0));
    auto tool = filledTool(rows);
    tool->VST->doItemsLayout();
    for (auto _ : state)
        timeWall(state, [&] { tool->VST->doItemsLayout(); });
    if (tool->VST->verticalScrollBar()->maximum() < rows / 2)
        state.SkipWithError("the rows were not laid out");
}

void BM_BareLayout_First(benchmark::State& state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = std::make_unique<BareTree>(rows);
        state.ResumeTiming();
        timeWall(state, [&] { tree->view.doItemsLayout(); });
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
}

void BM_BareLayout_Again(benchmark::State& state)
{
    const int rows = int(state.range(0));
    BareTree tree(rows);
    tree.view.doItemsLayout();
    for (auto _ : state)
        timeWall(state, [&] { tree.view.doItemsLayout(); });
}

void BM_FreshMemory(benchmark::State& state)
{
    const size_t bytes = size_t(state.range(0)) * RowRecord;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    for (auto _ : state) {
        timeWall(state, [&] {
            auto* p = static_cast<volatile char*>(std::malloc(bytes));
            for (size_t at = 0; at < bytes; at += page)
                p[at] = 1;
            std::free(const_cast<char*>(p));
        });
    }
}

void registerRows()
{
    const std::vector<int64_t> sizes = bench::quick() ? std::vector<int64_t>{10'000} : std::vector<int64_t>{100'000, 1'000'000};
    const int repetitions = bench::repetitions(5);
    for (auto* row : {benchmark::RegisterBenchmark("BM_TreeLayout_First", BM_TreeLayout_First),
                      benchmark::RegisterBenchmark("BM_BareLayout_First", BM_BareLayout_First),
                      benchmark::RegisterBenchmark("BM_FreshMemory", BM_FreshMemory)})
        row->ArgsProduct({sizes})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repetitions);
    for (auto* row : {benchmark::RegisterBenchmark("BM_TreeLayout_Again", BM_TreeLayout_Again),
                      benchmark::RegisterBenchmark("BM_BareLayout_Again", BM_BareLayout_Again)})
        row->ArgsProduct({sizes})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(3))->Repetitions(repetitions);
    for (int64_t size : sizes) {
        const std::string n = "/" + std::to_string(size);
        const std::string once = "/iterations:1/repeats:" + std::to_string(repetitions);
        const std::string again = "/iterations:" + std::to_string(bench::iterations(3)) + "/repeats:" + std::to_string(repetitions);
        bench::compare("BM_TreeLayout_First" + n + once, "BM_BareLayout_First" + n + once);
        bench::compare("BM_BareLayout_First" + n + once, "BM_FreshMemory" + n + once);
        bench::compare("BM_TreeLayout_Again" + n + again, "BM_BareLayout_Again" + n + again);
    }
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreen();
    QApplication app(argc, argv);
    InitSettingVariables();
    setDialogs(std::make_unique<FakeDialogs>());
    registerRows();
    std::vector<char*> args = bench::interleavedArgs(argc, argv);
    const int result = bench::runWithRatios(int(args.size()) - 1, args.data());
    setDialogs(nullptr);
    return result;
}
