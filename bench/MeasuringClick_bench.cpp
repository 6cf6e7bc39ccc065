// What a measuring click costs as the path grows: a shown 1400 x 700 image window at 1:1 over one
// 20000 x 1000 scan, the project window beside it showing the measurement tree, first-start
// settings, one path whose last 140 points are in view. Measured by the wall clock, median of repetitions:
// - one click in new-measurement mode (press, release and the event-loop pass that shows it) on a
//   path of 300, 3,000 and 30,000 points, with the tree shown, against the same click without a
//   project window (the reference: what the click costs the image window alone);
// - Insert Measurement and Delete on a selected point in the middle of the tree, at 30,000 points;
// - a session of 1,000 and of 3,000 clicks in a row on an empty path, once each: the second should
//   take three times the first;
// - appending the n-th point to a path of 1,000 to 1,000,000 points on the bare document, which
//   should cost the same at every length. The clicks go along the core six pixels apart and the view follows
//   them a screen at a time, as measuring goes; a second pair puts every click into the one view
//   (points a fraction of a pixel apart), where each repaint costs the points in sight.
#include "Ratios.h"

#include "image/TFastDIB.h"
#include "platform/Dialogs.h"
#include "platform/FakeDialogs.h"
#include "project/JEX4_Objects.h"
#include "project/ProjectDocument.h"
#include "project/Settings.h"
#include "workspace/MeasurementTreeModel.h"
#include "workspace/TF_Measurements.h"
#include "workspace/TF_SMDI.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

constexpr int kImageW = 20000;
constexpr int kImageH = 1000;
constexpr int kPointsPerIndex = 100;

struct Scene {
    std::unique_ptr<TF_Measurements> tool;
    std::unique_ptr<TF_SMDI> window;
    TPath* path = nullptr;
};

// The last 140 points ten pixels apart in the view, as where the user is measuring; the others
// spread over the rest of the scan, outside the view. What the view shows is the same at every
// length of the path, an index point before every hundred.
constexpr int kShownPoints = 140;

void layOutPath(TPath& path, int points)
{
    for (int n = 0; n < points; ++n) {
        const int shown = n - (points - kShownPoints);
        const QPoint pos = shown >= 0 ? QPoint(10 + shown * 10, kImageH / 2 + (n % 7) * 3)
                                      : QPoint(1500 + (n * 13) % (kImageW - 1600), 20 + (n * 7) % (kImageH - 40));
        if (n % (kPointsPerIndex + 1) == 0) {
            auto index = std::make_unique<TIndex>();
            index->Pos = pos;
            index->Path = &path;
            path.ObjectList.push_back(std::move(index));
        } else {
            auto m = std::make_unique<TMeasurement>();
            m->Pos = pos;
            m->Path = &path;
            m->Index = path.ObjectList.back().get();
            path.ObjectList.back()->ObjectList.push_back(std::move(m));
        }
    }
}

// A fresh window with `points` on its path, shown with the project window bound to it or not.
std::unique_ptr<Scene> makeScene(int points, bool treeShown)
{
    ApplyAbsentSettingDefaults();
    auto scene = std::make_unique<Scene>();
    if (treeShown) {
        scene->tool = std::make_unique<TF_Measurements>();
        F_Measurements = scene->tool.get();
        scene->tool->resize(420, 700);
        scene->tool->show();
    }
    scene->window = std::make_unique<TF_SMDI>();
    TF_SMDI& w = *scene->window;
    w.resize(1400, 700);
    auto so = std::make_unique<TStitchObject>();
    so->Width = kImageW;
    so->Height = kImageH;
    so->FD->SetSize(kImageW, kImageH, 24);
    for (int row = 0; row < kImageH; ++row) {
        TFColor* p = so->FD->Pixels24[row];
        for (int x = 0; x < kImageW; ++x)
            p[x] = TFColor{quint8(x * 3), quint8((x >> 4) + row), quint8(row * 5)};
    }
    w.document().addImage(std::move(so));
    scene->path = w.CurrentPath;
    layOutPath(*scene->path, points);
    w.document().deriveNamesAndWidths(); // as a read project has them
    if (!scene->path->ObjectList.empty())
        w.document().setCurrentIndex(scene->path->ObjectList.back().get());
    w.show();
    w.UpdateArea();
    w.SB_H->setValue(0);
    w.SB_V->setValue(0);
    if (treeShown)
        scene->tool->FillMeasurements(&w, true);
    QCoreApplication::processEvents();
    return scene;
}

void pressAndRelease(QWidget* box, QPoint at)
{
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, QPointF(at), box->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &event);
    }
}

// One measuring click, as the user makes it, and the pass of the event loop that shows it.
void clickAt(TF_SMDI& w, QPoint at)
{
    if (!w.CurrentIndex) {
        w.ApplyScreenMode(mmNewIndex);
        pressAndRelease(w.PB, QPoint(20, 350));
    }
    w.ApplyScreenMode(mmNewMeasurement);
    pressAndRelease(w.PB, at);
    QCoreApplication::processEvents();
}

void click(TF_SMDI& w, int n)
{
    clickAt(w, QPoint(30 + n % 1300, 300 + n % 50));
}

// The n-th ring border six pixels after the last; near the right edge the view moves on by most
// of a screen, as the user scrolls.
void clickAlong(TF_SMDI& w, int n)
{
    const int x = 30 + n * 6;
    if (x - w.SB_H->value() > 1300) {
        w.SB_H->setValue(x - 100);
        QCoreApplication::processEvents();
    }
    clickAt(w, QPoint(x - w.SB_H->value(), 300 + n % 50));
}

template <class F>
double wallSeconds(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void clickOnPath(benchmark::State& state, bool treeShown)
{
    auto scene = makeScene(int(state.range(0)), treeShown);
    int n = 0;
    for (auto _ : state)
        state.SetIterationTime(wallSeconds([&] { click(*scene->window, n++); }));
    scene->window.reset();
    F_Measurements = nullptr;
}

void BM_Click_TreeShown(benchmark::State& state)
{
    clickOnPath(state, true);
}
void BM_Reference_Click_NoTree(benchmark::State& state)
{
    clickOnPath(state, false);
}
BENCHMARK(BM_Click_TreeShown)->ArgsProduct({bench::sizes({300, 3000, 30000})})->UseManualTime()->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_Click_NoTree)->ArgsProduct({bench::sizes({300, 3000, 30000})})->UseManualTime()
    ->Iterations(20)->Unit(benchmark::kMillisecond);

// The measurement point in the middle of the path, selected alone in the tree.
TMeasurement* selectMiddle(Scene& scene)
{
    TPath& path = *scene.path;
    TIndex* index = path.ObjectList[path.ObjectList.size() / 2].get();
    TMeasurement* m = index->ObjectList[index->ObjectList.size() / 2].get();
    TF_Measurements& tool = *scene.tool;
    const QModelIndex row = tool.measurementModel()->indexFromNode(tool.GetNodeByObject(m));
    tool.VST->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCoreApplication::processEvents();
    return m;
}

// Insert Measurement on the selected point, then Delete on the point it made (answered Yes); each
// timed with the event-loop pass that shows it.
void BM_TreeInsertMeasurement(benchmark::State& state)
{
    auto scene = makeScene(int(state.range(0)), true);
    auto fake = std::make_unique<FakeDialogs>();
    FakeDialogs* dialogs = fake.get();
    setDialogs(std::move(fake));
    double deleting = 0;
    for (auto _ : state) {
        selectMiddle(*scene);
        state.SetIterationTime(wallSeconds([&] {
            scene->tool->PM_InsertMeasurementClick();
            QCoreApplication::processEvents();
        }));
        // The new point is the selected one: delete it again, so every round starts alike.
        dialogs->answerMessage(mrYes);
        deleting += wallSeconds([&] {
            scene->tool->PM_DeleteMeasurementsClick();
            QCoreApplication::processEvents();
        });
    }
    state.counters["delete_ms"] = benchmark::Counter(deleting * 1000 / double(state.iterations()));
    setDialogs(nullptr);
    scene->window.reset();
    F_Measurements = nullptr;
}
BENCHMARK(BM_TreeInsertMeasurement)->Arg(bench::quick() ? 300 : 30000)->UseManualTime()->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// A measuring session: this many clicks in a row on an empty path, the tree shown.
template <void (*Click)(TF_SMDI&, int)>
void session(benchmark::State& state)
{
    for (auto _ : state) {
        auto scene = makeScene(0, true);
        const int clicks = int(state.range(0));
        state.SetIterationTime(wallSeconds([&] {
            for (int n = 0; n < clicks; ++n)
                Click(*scene->window, n);
        }));
        scene->window.reset();
        F_Measurements = nullptr;
    }
}
void BM_Session(benchmark::State& state)
{
    session<clickAlong>(state);
}
void BM_Session_OneView(benchmark::State& state)
{
    session<click>(state);
}
BENCHMARK(BM_Session)->ArgsProduct({bench::sizes({1000, 3000})})->UseManualTime()->Iterations(1)
    ->Repetitions(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Session_OneView)->ArgsProduct({bench::sizes({1000, 3000})})->UseManualTime()->Iterations(1)
    ->Repetitions(1)->Unit(benchmark::kMillisecond);

// Appending the n-th point to a path, on the bare document as a reader or a click makes it: a
// measurement point, and an index point before every hundred. Each append renumbers and measures
// what it added, so the n-th point costs the same at every length of the path (the ratios below).
void BM_AppendPoint(benchmark::State& state)
{
    const int points = int(state.range(0));
    ProjectDocument doc;
    TPath* path = doc.newPath(QString());
    layOutPath(*path, points);
    doc.deriveNamesAndWidths(); // as a read project has them
    TIndex* index = path->ObjectList.back().get();
    int n = points;
    for (auto _ : state) {
        const QPoint at(10 + n % 1000, 20 + n % 500);
        if (n++ % (kPointsPerIndex + 1) == 0)
            index = doc.newIndex(path, at.x(), at.y());
        else
            benchmark::DoNotOptimize(doc.newMeasurement(path, index, at.x(), at.y()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendPoint)->ArgsProduct({bench::sizes({1000, 10000, 100000, 1000000})})->Iterations(bench::iterations(20000))
    ->Repetitions(bench::repetitions(5))->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const int64_t points : bench::sizes({300, 3000, 30000}))
        bench::compare("BM_Click_TreeShown/" + std::to_string(points) + "/iterations:20",
                       "BM_Reference_Click_NoTree/" + std::to_string(points) + "/iterations:20");
    bench::compare("BM_Click_TreeShown/30000/iterations:20", "BM_Click_TreeShown/300/iterations:20");
    bench::compare("BM_Session/3000/iterations:1/repeats:1", "BM_Session/1000/iterations:1/repeats:1");
    for (const int64_t points : {10000, 100000, 1000000})
        bench::compare("BM_AppendPoint/" + std::to_string(points) + "/iterations:20000/repeats:5",
                       "BM_AppendPoint/1000/iterations:20000/repeats:5");
    bench::compare("BM_Session_OneView/3000/iterations:1/repeats:1", "BM_Session_OneView/1000/iterations:1/repeats:1");
    return bench::runWithRatios(argc, argv);
}
