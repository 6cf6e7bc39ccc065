// The table of the tool windows: how each is made, what the store keeps of it, its command, how
// it docks and which options it takes from the stored values and gives back.
#include "shell/TF_Main.h"

#include "shell/TF_FileManager.h"
#include "workspace/MeasurementTreeModel.h"
#include "workspace/TF_BirdView.h"
#include "workspace/TF_Histogram.h"
#include "workspace/TF_Measurements.h"
#include "workspace/TF_Notes.h"
#include "workspace/TF_SMDI.h"
#include "workspace/TF_Tracker.h"
#include "workspace/TF_Zoom.h"
#include "workspace/TRichTextEditor.h"
#include "workspace/WindowValues.h"

#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeView>

namespace {

// The measurement tree's columns 1 to 3 as the store numbers them.
const int kMeasurementColumns[] = {MeasurementTreeModel::ColComment, MeasurementTreeModel::ColDistance,
                                   MeasurementTreeModel::ColCoordinates};

void giveMeasurements(QWidget* form, const StoredWindowValues& v)
{
    auto* m = static_cast<TF_Measurements*>(form);
    m->VST_SO->resize(m->VST_SO->width(), v.Measurement.VSTSOHeight);
    for (size_t i = 0; i < 3; ++i)
        m->VST->setColumnHidden(kMeasurementColumns[i], !v.Measurement.ColVisible[i]);
}

void takeMeasurements(const QWidget* form, StoredWindowValues& v)
{
    const auto* m = static_cast<const TF_Measurements*>(form);
    v.Measurement.VSTSOHeight = m->VST_SO->height();
    for (size_t i = 0; i < 3; ++i)
        v.Measurement.ColVisible[i] = !m->VST->isColumnHidden(kMeasurementColumns[i]);
}

void giveZoom(QWidget* form, const StoredWindowValues& v)
{
    auto* zoom = static_cast<TF_Zoom*>(form);
    zoom->crosshaircolor = v.Zoom.CrossHairColor;
    zoom->drawcrosshairs = v.Zoom.DisplayCrossHairs;
}

void takeZoom(const QWidget* form, StoredWindowValues& v)
{
    const auto* zoom = static_cast<const TF_Zoom*>(form);
    v.Zoom.CrossHairColor = zoom->crosshaircolor;
    v.Zoom.DisplayCrossHairs = zoom->drawcrosshairs;
}

void giveBirdView(QWidget* form, const StoredWindowValues& v)
{
    auto* bird = static_cast<TF_BirdView*>(form);
    bird->Thumbnailcolor = v.BirdView.Thumbnailcolor;
    bird->BirdHighLight = v.BirdView.HighlightArea;
}

void takeBirdView(const QWidget* form, StoredWindowValues& v)
{
    const auto* bird = static_cast<const TF_BirdView*>(form);
    v.BirdView.Thumbnailcolor = bird->Thumbnailcolor;
    v.BirdView.HighlightArea = bird->BirdHighLight;
}

void giveNotes(QWidget* form, const StoredWindowValues& v)
{
    static_cast<TF_Notes*>(form)->RTFEditor->SelectFont(v.Notes.FontName, v.Notes.FontSize, v.Notes.FontColor);
}

void takeNotes(const QWidget* form, StoredWindowValues& v)
{
    const auto* notes = static_cast<const TF_Notes*>(form);
    v.Notes.FontName = notes->RTFEditor->FontName;
    v.Notes.FontSize = notes->RTFEditor->FontSize;
    v.Notes.FontColor = notes->RTFEditor->FontColor;
}

// The histogram starts empty; shown, it counts the active window.
void giveHistogram(QWidget* form, const StoredWindowValues&)
{
    static_cast<TF_Histogram*>(form)->UpdateHistogram(nullptr);
}

void giveTracker(QWidget* form, const StoredWindowValues& v)
{
    auto* tracker = static_cast<TF_Tracker*>(form);
    tracker->TB_Ver->setValue(v.Tracker.VZoom);
    tracker->TB_Hor->setValue(v.Tracker.HZoom);
    tracker->UD_Ordinate->setValue(v.Tracker.VShift);
    tracker->SB_Log->setChecked(v.Tracker.Log);
    tracker->SB_LogClick();
    tracker->SB_DisplayCross->setChecked(v.Tracker.DisplayCross);
    tracker->SE_Smooth->setValue(v.Tracker.Smooth);
    // The range read at start holds until the window is shown (its controls set it then).
    tracker->setLeftRange(v.Tracker.HMin, v.Tracker.HMax);
}

void takeTracker(const QWidget* form, StoredWindowValues& v)
{
    const auto* tracker = static_cast<const TF_Tracker*>(form);
    v.Tracker.VZoom = tracker->TB_Ver->value();
    v.Tracker.HZoom = tracker->TB_Hor->value();
    v.Tracker.VShift = tracker->UD_Ordinate->value();
    v.Tracker.Log = tracker->SB_Log->isChecked();
    v.Tracker.DisplayCross = tracker->SB_DisplayCross->isChecked();
    v.Tracker.Smooth = tracker->SE_Smooth->value();
}

} // namespace

const QList<ToolWindowKind>& ToolWindowKinds()
{
    using D = ToolDocking;
    static const QList<ToolWindowKind> kinds = {
        {QStringLiteral("F_Measurements"), QStringLiteral("F_Notes"),
         [](QWidget* owner) { F_Measurements = new TF_Measurements(owner); },
         []() -> QWidget* { return F_Measurements; },
         [](StoredWindowValues& v) -> ToolWindowValues* { return &v.Measurement; },
         &TF_Main::A_WindowMeasurements, QStringLiteral("&Project Manager"),
         QStringLiteral("Show/hide measurement/image list window"), QKeySequence(Qt::Key_F6),
         &TF_Main::A_WindowMeasurementsExecute, 1, D::Left, giveMeasurements, takeMeasurements},
        {QStringLiteral("F_BirdView"), QStringLiteral("F_Setup"), [](QWidget* owner) { F_BirdView = new TF_BirdView(owner); },
         []() -> QWidget* { return F_BirdView; }, [](StoredWindowValues& v) -> ToolWindowValues* { return &v.BirdView; },
         &TF_Main::A_WindowBirdView, QStringLiteral("&Bird View"), QStringLiteral("Show/hide bird view"),
         QKeySequence(Qt::Key_F7), &TF_Main::A_WindowBirdViewExecute, 3, D::Carried, giveBirdView, takeBirdView},
        {QStringLiteral("F_Zoom"), QStringLiteral("F_AdjustDPI"), [](QWidget* owner) { F_Zoom = new TF_Zoom(owner); },
         []() -> QWidget* { return F_Zoom; }, [](StoredWindowValues& v) -> ToolWindowValues* { return &v.Zoom; },
         &TF_Main::A_WindowZoom, QStringLiteral("&Zoom window"), QStringLiteral("Show/hide zoom window"),
         QKeySequence(Qt::Key_F2), &TF_Main::A_WindowZoomExecute, 2, D::Carried, giveZoom, takeZoom},
        {QStringLiteral("F_FileManager"), QStringLiteral("F_Progress"),
         [](QWidget* owner) { F_FileManager = new TF_FileManager(owner); },
         []() -> QWidget* { return F_FileManager; },
         [](StoredWindowValues& v) -> ToolWindowValues* { return &v.FileManager; }, &TF_Main::A_WindowFiles,
         QStringLiteral("&File Manager"), QStringLiteral("Show/hide File manager window"), QKeySequence(Qt::Key_F4),
         &TF_Main::A_WindowFilesExecute, 4, D::LeftOnTop, nullptr, nullptr},
        {QStringLiteral("F_Notes"), QStringLiteral("F_Export"), [](QWidget* owner) { F_Notes = new TF_Notes(owner); },
         []() -> QWidget* { return F_Notes; }, [](StoredWindowValues& v) -> ToolWindowValues* { return &v.Notes; },
         &TF_Main::A_Notes, QStringLiteral("&Notes"), QStringLiteral("Switch on/off notes editor"),
         QKeySequence(Qt::Key_F9), &TF_Main::A_NotesExecute, 5, D::Bottom, giveNotes, takeNotes},
        {QStringLiteral("F_Histogram"), QStringLiteral("F_Tracker"),
         [](QWidget* owner) { F_Histogram = new TF_Histogram(owner); }, []() -> QWidget* { return F_Histogram; },
         [](StoredWindowValues& v) -> ToolWindowValues* { return &v.Histogram; }, &TF_Main::A_WindowHistogram,
         QStringLiteral("&Histogram"), QStringLiteral("Show/hide image histogram"), QKeySequence(Qt::SHIFT | Qt::Key_F6),
         &TF_Main::A_WindowHistogramExecute, 6, D::Carried, giveHistogram, nullptr},
        {QStringLiteral("F_Tracker"), QStringLiteral("F_CheckForUpdates"),
         [](QWidget* owner) { F_Tracker = new TF_Tracker(owner); }, []() -> QWidget* { return F_Tracker; },
         [](StoredWindowValues& v) -> ToolWindowValues* { return &v.Tracker; }, &TF_Main::A_WindowTRacker,
         QStringLiteral("Tracker Window"), QString(), QKeySequence(Qt::SHIFT | Qt::Key_F5),
         &TF_Main::A_WindowTRackerExecute, 0, D::Carried, giveTracker, takeTracker},
    };
    return kinds;
}
