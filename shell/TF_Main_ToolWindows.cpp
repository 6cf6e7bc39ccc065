// The table of the tool windows: how each is made and when, what the store keeps of it and under
// which names, its command, how it docks and which options it takes from the stored values and
// gives back.
#include "shell/TF_Main.h"

#include "controls/TF_Progress.h"
#include "platform/ScreenFit.h"
#include "shell/SettingsStore.h"
#include "shell/TF_AdjustDPI.h"
#include "shell/TF_CheckForUpdates.h"
#include "shell/TF_Export.h"
#include "shell/TF_FileManager.h"
#include "shell/TF_Setup.h"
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
    // The form must be the measurement window itself, since the cast is unchecked; only the list's
    // height is set from the store, and its width stays as it is.
    auto* m = static_cast<TF_Measurements*>(form);
    m->VST_SO->resize(m->VST_SO->width(), v.Measurement.VSTSOHeight);
    // Stored entry i maps to the tree column in kMeasurementColumns[i], so store column 1 is the
    // comment column; a false flag hides that column.
    for (size_t i = 0; i < 3; ++i)
        m->VST->setColumnHidden(kMeasurementColumns[i], !v.Measurement.ColVisible[i]);
}

void takeMeasurements(const QWidget* form, StoredWindowValues& v)
{
    // Mirror of giveMeasurements: reads back the same height and the same three columns in the
    // same order, so a value given and then taken comes out unchanged.
    const auto* m = static_cast<const TF_Measurements*>(form);
    v.Measurement.VSTSOHeight = m->VST_SO->height();
    for (size_t i = 0; i < 3; ++i)
        v.Measurement.ColVisible[i] = !m->VST->isColumnHidden(kMeasurementColumns[i]);
}

void giveZoom(QWidget* form, const StoredWindowValues& v)
{
    // Crosshair colour and switch go straight into the zoom window's fields; nothing is redrawn
    // here.
    auto* zoom = static_cast<TF_Zoom*>(form);
    zoom->crosshaircolor = v.Zoom.CrossHairColor;
    zoom->drawcrosshairs = v.Zoom.DisplayCrossHairs;
}

void takeZoom(const QWidget* form, StoredWindowValues& v)
{
    // Takes back exactly the two fields giveZoom sets, so the zoom keys round-trip.
    const auto* zoom = static_cast<const TF_Zoom*>(form);
    v.Zoom.CrossHairColor = zoom->crosshaircolor;
    v.Zoom.DisplayCrossHairs = zoom->drawcrosshairs;
}

void giveBirdView(QWidget* form, const StoredWindowValues& v)
{
    // The thumbnail colour and highlight flag are copied into the bird view's fields as they are.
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
    // Name, size and colour are handed to the editor in one call, which applies them together.
    static_cast<TF_Notes*>(form)->RTFEditor->SelectFont(v.Notes.FontName, v.Notes.FontSize, v.Notes.FontColor);
}

void takeNotes(const QWidget* form, StoredWindowValues& v)
{
    // Reads the editor's current font fields rather than the stored ones, so a font changed in the
    // session is what gets written.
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
    // Each stored value is pushed into its control; the controls then hold the state that
    // takeTracker reads back.
    auto* tracker = static_cast<TF_Tracker*>(form);
    tracker->TB_Ver->setValue(v.Tracker.VZoom);
    tracker->TB_Hor->setValue(v.Tracker.HZoom);
    tracker->UD_Ordinate->setValue(v.Tracker.VShift);
    tracker->SB_Log->setChecked(v.Tracker.Log);
    // Called after the check is set, so the handler works from the restored log state.
    tracker->SB_LogClick();
    tracker->SB_DisplayCross->setChecked(v.Tracker.DisplayCross);
    tracker->SE_Smooth->setValue(v.Tracker.Smooth);
    // The range read at start holds until the window is shown (its controls set it then).
    tracker->setLeftRange(v.Tracker.HMin, v.Tracker.HMax);
}

void takeTracker(const QWidget* form, StoredWindowValues& v)
{
    // HMin and HMax are not taken back: their keys are read-only, so the range the user sets is
    // not written.
    const auto* tracker = static_cast<const TF_Tracker*>(form);
    v.Tracker.VZoom = tracker->TB_Ver->value();
    v.Tracker.HZoom = tracker->TB_Hor->value();
    v.Tracker.VShift = tracker->UD_Ordinate->value();
    v.Tracker.Log = tracker->SB_Log->isChecked();
    v.Tracker.DisplayCross = tracker->SB_DisplayCross->isChecked();
    v.Tracker.Smooth = tracker->SE_Smooth->value();
}


// ---- the names in the settings store ----

const auto kWriteOnly = StoreAccess::WriteOnly;
// Access modes for keys that are only written or only read; keys given neither are both read and
// written.
const auto kReadOnly = StoreAccess::ReadOnly;

void measurementKeys(StoreKeys& t, StoredWindowValues& v, const StoredWindowValues& d)
{
    // Each add binds a key name to a field and its default, optionally with a range, an access
    // mode and the form pointer; placement and dock bind a group of keys under one base name.
    auto& m = v.Measurement;
    t.placement(QStringLiteral("MeasurementForm"), m.Placement, d.Measurement.Placement);
    t.add(QStringLiteral("MeasurementForm_VSTSOHeight"), m.VSTSOHeight, d.Measurement.VSTSOHeight, StoreSize);
    t.dock(QStringLiteral("MeasurementForm"), m.Dock, d.Measurement.Dock);
    // The key names are numbered from 1 (Col1Visible to Col3Visible) in the order of
    // kMeasurementColumns.
    for (int i = 0; i < 3; ++i)
        t.add(QStringLiteral("MeasurementForm_Col%1Visible").arg(i + 1), m.ColVisible[size_t(i)], d.Measurement.ColVisible[size_t(i)]);
    // Visibility and docking are only written here, each with the form's pointer; they are not
    // read back into the values.
    t.add(QStringLiteral("MeasurementForm_Visible"), m.Visible, d.Measurement.Visible, kWriteOnly, &m.Form);
    t.add(QStringLiteral("MeasurementForm_Docked"), m.Docked, d.Measurement.Docked, kWriteOnly, &m.Form);
}

void zoomKeys(StoreKeys& t, StoredWindowValues& v, const StoredWindowValues& d)
{
    auto& z = v.Zoom;
    t.placement(QStringLiteral("ZoomForm"), z.Placement, d.Zoom.Placement);
    t.add(QStringLiteral("ZoomForm_CrossHairColor"), z.CrossHairColor, d.Zoom.CrossHairColor, ColourRange);
    t.add(QStringLiteral("ZoomForm_DisplayCrossHairs"), z.DisplayCrossHairs, d.Zoom.DisplayCrossHairs);
    // Unlike the other zoom flags, the key has no underscore; changing the spelling would leave
    // stored values unread.
    t.add(QStringLiteral("ZoomFormVisible"), z.Visible, d.Zoom.Visible);
    t.add(QStringLiteral("ZoomForm_Docked"), z.Docked, d.Zoom.Docked, kWriteOnly, &z.Form);
    t.dock(QStringLiteral("ZoomForm"), z.Dock, d.Zoom.Dock, kWriteOnly, &z.Form);
}

// The four keys hold Left, Top, Width and Height in this order, matching the bounds arrays in
// readNotesPlace and writeNotesPlace.
const QString kNotesBounds[] = {QStringLiteral("EditNotesX1"), QStringLiteral("EditNotesY1"),
                                QStringLiteral("EditNotesX2"), QStringLiteral("EditNotesY2")};

// The notes window's bounds: each absent one stays where the window is.
void readNotesPlace(TExtRegistry& reg, StoredWindowValues& v)
{
    // Runs after the plain keys of the notes window have been handled.
    NotesWindowValues& n = v.Notes;
    // A live window supplies the starting bounds, so any bound absent from the store keeps the
    // window's current value.
    if (n.Form) {
        const QRect g = n.Form->geometry();
        n.Placement = {g.top(), g.left(), g.width(), g.height()};
    }
    // Pointers into the placement let one loop read all four bounds, each with its own range.
    int* bounds[] = {&n.Placement.Left, &n.Placement.Top, &n.Placement.Width, &n.Placement.Height};
    const SettingRange boundRanges[] = {StorePosition, StorePosition, StoreSize, StoreSize};
    bool allStored = true;
    for (int i = 0; i < 4; ++i) {
        // Once one key is missing, the short-circuit stops asking for the rest, but every bound is
        // still read below with its current value as the default.
        allStored = allStored && reg.ValueExists(kNotesBounds[i]);
        *bounds[i] = reg.ReadInteger(kNotesBounds[i], *bounds[i], boundRanges[i]);
    }
    // The placement counts as known only with a window or with all four keys stored; for example,
    // with no window and only EditNotesX1 stored, it stays unknown and placeNotes does not move
    // the window.
    n.PlacementKnown = n.Form || allStored;
    // Used only when the notes window is visible, but kept either way.
    n.DockedAtBottom = reg.ReadBool(QStringLiteral("EditNotesDocked"), true);
}

void writeNotesPlace(Registry& reg, const StoredWindowValues& v)
{
    // Bounds are written only when known, so an unknown placement leaves whatever the store
    // already holds.
    const NotesWindowValues& n = v.Notes;
    if (n.PlacementKnown) {
        const int bounds[] = {n.Placement.Left, n.Placement.Top, n.Placement.Width, n.Placement.Height};
        for (int i = 0; i < 4; ++i)
            reg.WriteInteger(kNotesBounds[i], bounds[i]);
    }
    // The docked flag is written in every case; it defaults to true when read.
    reg.WriteBool(QStringLiteral("EditNotesDocked"), n.DockedAtBottom);
}

// Its placement and docking depend on each other and on the window: they come last.
void notesKeys(StoreKeys& t, StoredWindowValues& v, const StoredWindowValues& d)
{
    auto& n = v.Notes;
    // Font name, size (1 to 1000), colour and visibility are ordinary keys; only the placement and
    // docking are deferred to later.
    t.add(QStringLiteral("EditNotesFontName"), n.FontName, d.Notes.FontName);
    t.add(QStringLiteral("EditNotesFontSize"), n.FontSize, d.Notes.FontSize, StoreSized(1, 1000));
    t.add(QStringLiteral("EditNotesFontColor"), n.FontColor, d.Notes.FontColor, ColourRange);
    t.add(QStringLiteral("EditNotesVisible"), n.Visible, d.Notes.Visible);
    t.later({readNotesPlace, writeNotesPlace});
}

void birdViewKeys(StoreKeys& t, StoredWindowValues& v, const StoredWindowValues& d)
{
    // Visible is read and written; Docked and the dock position are only written, with the form's
    // pointer.
    auto& b = v.BirdView;
    t.add(QStringLiteral("BirdviewFormVisible"), b.Visible, d.BirdView.Visible);
    t.placement(QStringLiteral("BirdviewForm"), b.Placement, d.BirdView.Placement);
    t.add(QStringLiteral("BirdviewForm_Thumbnailcolor"), b.Thumbnailcolor, d.BirdView.Thumbnailcolor, ColourRange);
    t.add(QStringLiteral("BirdviewForm_HighlightArea"), b.HighlightArea, d.BirdView.HighlightArea);
    t.add(QStringLiteral("BirdViewForm_Docked"), b.Docked, d.BirdView.Docked, kWriteOnly, &b.Form);
    t.dock(QStringLiteral("BirdviewForm"), b.Dock, d.BirdView.Dock, kWriteOnly, &b.Form);
}

void fileManagerKeys(StoreKeys& t, StoredWindowValues& v, const StoredWindowValues& d)
{
    // The filename column width is only read, never written back from here.
    auto& f = v.FileManager;
    t.placement(QStringLiteral("FileManagerForm"), f.Placement, d.FileManager.Placement);
    t.add(QStringLiteral("FileManagerFilenameWidth"), f.FilenameWidth, d.FileManager.FilenameWidth, StoreSize, kReadOnly);
    t.add(QStringLiteral("FileManagerForm_SelectedPath"), f.SelectedPath, d.FileManager.SelectedPath);
    t.dock(QStringLiteral("FileManagerForm"), f.Dock, d.FileManager.Dock);
    t.add(QStringLiteral("FileManagerFormVisible"), f.Visible, d.FileManager.Visible, kWriteOnly, &f.Form);
    // Read only to check it: the file manager always docks.
    t.add(QStringLiteral("FileManagerForm_Docked"), f.Docked, true, kReadOnly);
    // The same key is bound twice: the read-only binding forces a default of true, and this
    // write-only one stores the real state with the form's pointer.
    t.add(QStringLiteral("FileManagerForm_Docked"), f.Docked, d.FileManager.Docked, kWriteOnly, &f.Form);
}

void trackerKeys(StoreKeys& t, StoredWindowValues& v, const StoredWindowValues& d)
{
    // Zooms, shift, log, cross and smoothing are read and written; the horizontal range keys are
    // only read.
    auto& k = v.Tracker;
    t.add(QStringLiteral("TrackerFormVisible"), k.Visible, d.Tracker.Visible);
    t.placement(QStringLiteral("TrackerForm"), k.Placement, d.Tracker.Placement, QStringLiteral("TrackerFormForm_Height"));
    // HMin is read in the range 0 to 255 and HMax in the range 1 to 1000, and both are then handed
    // to setLeftRange in giveTracker.
    t.add(QStringLiteral("TrackerHMin"), k.HMin, d.Tracker.HMin, StoreSized(0, 255), kReadOnly);
    t.add(QStringLiteral("TrackerHMax"), k.HMax, d.Tracker.HMax, StoreSized(1, 1000), kReadOnly);
    t.add(QStringLiteral("TrackerFormVZoom"), k.VZoom, d.Tracker.VZoom, StoreSized(1, 1000));
    t.add(QStringLiteral("TrackerFormHZoom"), k.HZoom, d.Tracker.HZoom, StoreSized(0, 1500));
    t.add(QStringLiteral("TrackerFormVShift"), k.VShift, d.Tracker.VShift, StoreSized(0, 255));
    t.add(QStringLiteral("TrackerFormLog"), k.Log, d.Tracker.Log);
    t.add(QStringLiteral("TrackerFormDisplayCross"), k.DisplayCross, d.Tracker.DisplayCross);
    // The key name is used as spelled; a different spelling would not find values stored earlier.
    t.add(QStringLiteral("TrackerFromSmooth"), k.Smooth, d.Tracker.Smooth, StoreSized(0, 255));
}

ToolWindowValues* histogramValues(StoredWindowValues& v)
{
    // Indexing the map inserts an empty entry the first time, so the histogram always has a values
    // record even though StoredWindowValues has no named field for it.
    return &v.ToolWindows[QStringLiteral("F_Histogram")];
}

// Its width is written for others to read; the window keeps the width it has.
void histogramKeys(StoreKeys& t, StoredWindowValues& v, const StoredWindowValues&)
{
    // The defaults are written inline here rather than taken from d, so the stored defaults are
    // ignored.
    ToolWindowValues& h = *histogramValues(v);
    t.add(QStringLiteral("HistogramVisible"), h.Visible, false);
    t.add(QStringLiteral("Histogram_X"), h.Placement.Top, 300, StorePosition);
    t.add(QStringLiteral("Histogram_Y"), h.Placement.Left, 100, StorePosition);
    t.add(QStringLiteral("Histogram_Height"), h.Placement.Height, 300, StoreSize);
    t.add(QStringLiteral("Histogram_Width"), h.Placement.Width, 0, StoreSize, kWriteOnly, &h.Form);
}

// ---- the bottom panel: the notes window ----

void placeNotes(TF_Main* main, StoredWindowValues& v)
{
    // Nothing is placed without a notes window, but its Docked flag is still set below.
    if (QWidget* notes = v.Notes.Form) {
        if (v.Notes.PlacementKnown) {
            // The stored geometry is applied first and then pulled onto a screen, in case it came
            // from a larger or different screen setup.
            notes->setGeometry(v.Notes.Placement.Left, v.Notes.Placement.Top, v.Notes.Placement.Width,
                               v.Notes.Placement.Height);
            FitWindowIntoScreen(notes);
        }
        if (v.Notes.Visible) {
            // Docking is tried only for a visible window that was docked; if the bottom panel
            // refuses it, the window falls back to showing on its own.
            if (v.Notes.DockedAtBottom && main && main->DP_Bottom->dock(notes)) {
                main->DP_Bottom->showForm(notes, true);
            } else {
                // It is undocked first so that it shows as a separate window rather than staying
                // in the panel.
                if (main)
                    main->DP_Bottom->undock(notes);
                notes->show();
            }
        }
    }
    // Whichever way the notes window ended up, Docked says it.
    if (TF_Notes* notes = F_Notes)
        notes->Docked = main && main->DP_Bottom->isDocked(notes);
}

// Runs after the table's other take steps, reading the live window into the stored values.
void takeNotesPlace(TF_Main* main, StoredWindowValues& v)
{
    if (QWidget* notes = v.Notes.Form) {
        const QRect g = notes->geometry();
        v.Notes.Placement = {g.top(), g.left(), g.width(), g.height()};
        // Marking the placement known makes writeNotesPlace write all four bounds.
        v.Notes.PlacementKnown = true;
        v.Notes.Visible = notes->isVisible();
    }
    // Docked-at-bottom means that the bottom panel holds any client at all, which is taken as the
    // notes window.
    if (main && v.Notes.Form) // without the window it stays as stored
        v.Notes.DockedAtBottom = !main->DP_Bottom->clients().isEmpty();
}

} // namespace

// The table is built once, on the first call; every loop over the tool windows walks it in this
// order, while StorePlace and MenuPlace give their own orders for the store and the menu.
const QList<ToolWindowKind>& ToolWindowKinds()
{
    using D = ToolDocking;
    // Designated initializers leave unnamed fields at their defaults, so a kind with no
    // GiveOptions, TakeOptions, Place or TakePlace is skipped by the loops that test for them.
    static const QList<ToolWindowKind> kinds = {
        {
            .Name = QStringLiteral("F_Measurements"),
            .Global = &F_Measurements,
            .MadeAfter = &F_Notes,
            .Make = [](QWidget* owner) { F_Measurements = new TF_Measurements(owner); },
            .Live = []() -> QWidget* { return F_Measurements; },
            .Values = [](StoredWindowValues& v) -> ToolWindowValues* { return &v.Measurement; },
            .Keys = measurementKeys,
            .StorePlace = 1,
            .Action = &TF_Main::A_WindowMeasurements,
            .Caption = QStringLiteral("&Project Manager"),
            .Hint = QStringLiteral("Show/hide measurement/image list window"),
            .Key = QKeySequence(Qt::Key_F6),
            .Execute = &TF_Main::A_WindowMeasurementsExecute,
            .MenuPlace = 1,
            .Docking = D::Left,
            .GiveOptions = giveMeasurements,
            .TakeOptions = takeMeasurements,
        },
        {
            .Name = QStringLiteral("F_BirdView"),
            .Global = &F_BirdView,
            .MadeAfter = &F_Setup,
            .Make = [](QWidget* owner) { F_BirdView = new TF_BirdView(owner); },
            .Live = []() -> QWidget* { return F_BirdView; },
            .Values = [](StoredWindowValues& v) -> ToolWindowValues* { return &v.BirdView; },
            .Keys = birdViewKeys,
            .StorePlace = 4,
            .Action = &TF_Main::A_WindowBirdView,
            .Caption = QStringLiteral("&Bird View"),
            .Hint = QStringLiteral("Show/hide bird view"),
            .Key = QKeySequence(Qt::Key_F7),
            .Execute = &TF_Main::A_WindowBirdViewExecute,
            .MenuPlace = 3,
            .Docking = D::Carried,
            .GiveOptions = giveBirdView,
            .TakeOptions = takeBirdView,
        },
        {
            .Name = QStringLiteral("F_Zoom"),
            .Global = &F_Zoom,
            .MadeAfter = &F_AdjustDPI,
            .Make = [](QWidget* owner) { F_Zoom = new TF_Zoom(owner); },
            .Live = []() -> QWidget* { return F_Zoom; },
            .Values = [](StoredWindowValues& v) -> ToolWindowValues* { return &v.Zoom; },
            .Keys = zoomKeys,
            .StorePlace = 2,
            .Action = &TF_Main::A_WindowZoom,
            .Caption = QStringLiteral("&Zoom window"),
            .Hint = QStringLiteral("Show/hide zoom window"),
            .Key = QKeySequence(Qt::Key_F2),
            .Execute = &TF_Main::A_WindowZoomExecute,
            .MenuPlace = 2,
            .Docking = D::Carried,
            .GiveOptions = giveZoom,
            .TakeOptions = takeZoom,
        },
        {
            .Name = QStringLiteral("F_FileManager"),
            .Global = &F_FileManager,
            .MadeAfter = &F_Progress, // last of all: the first showing docks it
            .Make = [](QWidget* owner) { F_FileManager = new TF_FileManager(owner); },
            .Live = []() -> QWidget* { return F_FileManager; },
            .Values = [](StoredWindowValues& v) -> ToolWindowValues* { return &v.FileManager; },
            .Keys = fileManagerKeys,
            .StorePlace = 5,
            .Action = &TF_Main::A_WindowFiles,
            .Caption = QStringLiteral("&File Manager"),
            .Hint = QStringLiteral("Show/hide File manager window"),
            .Key = QKeySequence(Qt::Key_F4),
            .Execute = &TF_Main::A_WindowFilesExecute,
            .MenuPlace = 4,
            .Docking = D::LeftOnTop,
        },
        {
            .Name = QStringLiteral("F_Notes"),
            .Global = &F_Notes,
            .MadeAfter = &F_Export,
            .Make = [](QWidget* owner) { F_Notes = new TF_Notes(owner); },
            .Live = []() -> QWidget* { return F_Notes; },
            .Values = [](StoredWindowValues& v) -> ToolWindowValues* { return &v.Notes; },
            .Keys = notesKeys,
            .StorePlace = 3,
            .Action = &TF_Main::A_Notes,
            .Caption = QStringLiteral("&Notes"),
            .Hint = QStringLiteral("Switch on/off notes editor"),
            .Key = QKeySequence(Qt::Key_F9),
            .Execute = &TF_Main::A_NotesExecute,
            .MenuPlace = 5,
            .Docking = D::Bottom,
            .GiveOptions = giveNotes,
            .TakeOptions = takeNotes,
            .Place = placeNotes,
            .TakePlace = takeNotesPlace,
        },
        {
            .Name = QStringLiteral("F_Histogram"),
            .Global = &F_Histogram,
            .MadeAfter = &F_Tracker,
            .Make = [](QWidget* owner) { F_Histogram = new TF_Histogram(owner); },
            .Live = []() -> QWidget* { return F_Histogram; },
            .Values = histogramValues,
            .Keys = histogramKeys,
            .StorePlace = 7,
            .Action = &TF_Main::A_WindowHistogram,
            .Caption = QStringLiteral("&Histogram"),
            .Hint = QStringLiteral("Show/hide image histogram"),
            .Key = QKeySequence(Qt::SHIFT | Qt::Key_F6),
            .Execute = &TF_Main::A_WindowHistogramExecute,
            .MenuPlace = 6,
            .Docking = D::Carried,
            .KeepsWidth = true,
            .GiveOptions = giveHistogram,
        },
        {
            .Name = QStringLiteral("F_Tracker"),
            .Global = &F_Tracker,
            .MadeAfter = &F_CheckForUpdates,
            .Make = [](QWidget* owner) { F_Tracker = new TF_Tracker(owner); },
            .Live = []() -> QWidget* { return F_Tracker; },
            .Values = [](StoredWindowValues& v) -> ToolWindowValues* { return &v.Tracker; },
            .Keys = trackerKeys,
            .StorePlace = 6,
            .Action = &TF_Main::A_WindowTRacker,
            .Caption = QStringLiteral("Tracker Window"),
            .Key = QKeySequence(Qt::SHIFT | Qt::Key_F5),
            .Execute = &TF_Main::A_WindowTRackerExecute,
            .MenuPlace = 0,
            .Docking = D::Carried,
            .GiveOptions = giveTracker,
            .TakeOptions = takeTracker,
        },
    };
    // The reference is to a function-local static, so it stays valid for the rest of the program.
    return kinds;
}
