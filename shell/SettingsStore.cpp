// One table binds every window value to its name, kind and default, so reading, writing and the
// defaults cannot drift apart; the settings variables come from the table in Settings.h.
#include "shell/SettingsStore.h"

#include "project/Settings.h"
#include "project/ErrorLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <variant>
#include <vector>

namespace {

// Damaged: the store file could not be read as a whole when the settings were loaded; it is
// never written over, so what the user had there stays for repair.
enum class StoreState { NotLoaded, Loaded, Damaged, Reset };
StoreState g_state = StoreState::NotLoaded;
bool g_saveFailureTold = false; // a store that cannot be written is reported once a run

// ---- the registry with defaults ----

void logDamaged(const QString& key, const QString& reason)
{
    ErrorLog::AddLog(0, QStringLiteral("Setting \"") + key + QStringLiteral("\" is damaged and gets its default value (")
                               + reason + QLatin1Char(')'));
}

} // namespace

template <class T, class Read>
T TExtRegistry::readOr(const QString& Key, const T& Default, Read read)
{
    if (!ValueExists(Key))
        return Default;
    try {
        return read();
    } catch (const ERegistryException& e) {
        ++m_damaged;
        logDamaged(Key, e.message());
        return Default;
    }
}

int TExtRegistry::ReadInteger(const QString& Key, int Default)
{
    return readOr(Key, Default, [&] { return Registry::ReadInteger(Key); });
}

QString TExtRegistry::ReadString(const QString& Key, const QString& Default)
{
    return readOr(Key, Default, [&] { return Registry::ReadString(Key); });
}

bool TExtRegistry::ReadBool(const QString& Key, bool Default)
{
    return readOr(Key, Default, [&] { return Registry::ReadBool(Key); });
}

double TExtRegistry::ReadFloat(const QString& Key, double Default)
{
    return readOr(Key, Default, [&] { return Registry::ReadFloat(Key); });
}

namespace {

// ---- the table of window values ----

enum class Access {
    ReadWrite,
    ReadOnly,  // read, never written: the stored value stays as the user left it
    WriteOnly, // written only while its window exists: without one nothing true is known
};

using Target = std::variant<int*, bool*, QString*>;
using Value = std::variant<int, bool, QString>;

struct StoreEntry {
    QString Name;
    Target Field;
    Value Default;
    Access Mode = Access::ReadWrite;
    const QPointer<QWidget>* Window = nullptr; // WriteOnly: the window that must exist
    SettingRange Range;                        // integers: what they may hold
};

// Window positions and sizes as the window system holds them: 16 bits.
constexpr SettingRange kPosition{-32768, 32767, true};
constexpr SettingRange kSize{0, 32767, true};
constexpr SettingRange sized(int min, int max) { return SettingRange{min, max, true}; }

class EntryList {
public:
    EntryList(StoredWindowValues& values, const StoredWindowValues& defaults)
        : v(values)
        , d(defaults)
    {
    }

    template <class T>
    void add(const QString& name, T& field, const T& def, Access mode = Access::ReadWrite,
             const QPointer<QWidget>* window = nullptr)
    {
        StoreEntry e;
        e.Name = name;
        e.Field = &field;
        e.Default = def;
        e.Mode = mode;
        e.Window = window;
        list.push_back(std::move(e));
    }
    // Every stored integer has a range.
    void add(const QString& name, int& field, int def, const SettingRange& range, Access mode = Access::ReadWrite,
             const QPointer<QWidget>* window = nullptr)
    {
        add<int>(name, field, def, mode, window);
        list.back().Range = range;
    }
    void add(const QString& name, int& field, int def, Access mode = Access::ReadWrite,
             const QPointer<QWidget>* window = nullptr) = delete;

    // "_X" is the top edge and "_Y" the left one.
    void placement(const QString& prefix, FormPlacement& p, const FormPlacement& dp, const QString& heightName = {})
    {
        add(prefix + QStringLiteral("_X"), p.Top, dp.Top, kPosition);
        add(prefix + QStringLiteral("_Y"), p.Left, dp.Left, kPosition);
        add(prefix + QStringLiteral("_Width"), p.Width, dp.Width, kSize);
        add(heightName.isEmpty() ? prefix + QStringLiteral("_Height") : heightName, p.Height, dp.Height, kSize);
    }

    void dock(const QString& prefix, DockRect& r, const DockRect& dr, Access mode = Access::ReadWrite,
              const QPointer<QWidget>* window = nullptr)
    {
        add(prefix + QStringLiteral("_D1"), r.Left, dr.Left, kPosition, mode, window);
        add(prefix + QStringLiteral("_D2"), r.Top, dr.Top, kPosition, mode, window);
        add(prefix + QStringLiteral("_D3"), r.Right, dr.Right, kPosition, mode, window);
        add(prefix + QStringLiteral("_D4"), r.Bottom, dr.Bottom, kPosition, mode, window);
    }

    StoredWindowValues& v;
    const StoredWindowValues& d;
    std::vector<StoreEntry> list;
};

// Every window value but the notes window's placement and docking, which depend on each other
// and on the window.
std::vector<StoreEntry> windowEntries(StoredWindowValues& v)
{
    // Made at each use: the folders among the defaults are the home folder of now, not of the
    // first load.
    const StoredWindowValues defaults;
    const StoredWindowValues& d = defaults;
    EntryList t(v, d);
    const auto wo = Access::WriteOnly;
    const auto ro = Access::ReadOnly;

    t.add(QStringLiteral("RAXO4IP"), v.LinkAddress, d.LinkAddress);
    t.add(QStringLiteral("RAXO4TCP"), v.LinkPort, d.LinkPort, SettingRange{1, 65535, false});
    t.placement(QStringLiteral("MainForm"), v.MainForm, d.MainForm);

    auto& m = v.Measurement;
    t.placement(QStringLiteral("MeasurementForm"), m.Placement, d.Measurement.Placement);
    t.add(QStringLiteral("MeasurementForm_VSTSOHeight"), m.VSTSOHeight, d.Measurement.VSTSOHeight, kSize);
    t.dock(QStringLiteral("MeasurementForm"), m.Dock, d.Measurement.Dock);
    for (int i = 0; i < 3; ++i)
        t.add(QStringLiteral("MeasurementForm_Col%1Visible").arg(i + 1), m.ColVisible[size_t(i)], d.Measurement.ColVisible[size_t(i)]);
    t.add(QStringLiteral("MeasurementForm_Visible"), m.Visible, d.Measurement.Visible, wo, &m.Form);
    t.add(QStringLiteral("MeasurementForm_Docked"), m.Docked, d.Measurement.Docked, wo, &m.Form);

    auto& z = v.Zoom;
    t.placement(QStringLiteral("ZoomForm"), z.Placement, d.Zoom.Placement);
    t.add(QStringLiteral("ZoomForm_CrossHairColor"), z.CrossHairColor, d.Zoom.CrossHairColor, ColourRange);
    t.add(QStringLiteral("ZoomForm_DisplayCrossHairs"), z.DisplayCrossHairs, d.Zoom.DisplayCrossHairs);
    t.add(QStringLiteral("ZoomFormVisible"), z.Visible, d.Zoom.Visible);
    t.add(QStringLiteral("ZoomForm_Docked"), z.Docked, d.Zoom.Docked, wo, &z.Form);
    t.dock(QStringLiteral("ZoomForm"), z.Dock, d.Zoom.Dock, wo, &z.Form);

    auto& n = v.Notes;
    t.add(QStringLiteral("EditNotesFontName"), n.FontName, d.Notes.FontName);
    t.add(QStringLiteral("EditNotesFontSize"), n.FontSize, d.Notes.FontSize, sized(1, 1000));
    t.add(QStringLiteral("EditNotesFontColor"), n.FontColor, d.Notes.FontColor, ColourRange);
    t.add(QStringLiteral("EditNotesVisible"), n.Visible, d.Notes.Visible);

    auto& b = v.BirdView;
    t.add(QStringLiteral("BirdviewFormVisible"), b.Visible, d.BirdView.Visible);
    t.placement(QStringLiteral("BirdviewForm"), b.Placement, d.BirdView.Placement);
    t.add(QStringLiteral("BirdviewForm_Thumbnailcolor"), b.Thumbnailcolor, d.BirdView.Thumbnailcolor, ColourRange);
    t.add(QStringLiteral("BirdviewForm_HighlightArea"), b.HighlightArea, d.BirdView.HighlightArea);
    t.add(QStringLiteral("BirdViewForm_Docked"), b.Docked, d.BirdView.Docked, wo, &b.Form);
    t.dock(QStringLiteral("BirdviewForm"), b.Dock, d.BirdView.Dock, wo, &b.Form);

    auto& f = v.FileManager;
    t.placement(QStringLiteral("FileManagerForm"), f.Placement, d.FileManager.Placement);
    t.add(QStringLiteral("FileManagerFilenameWidth"), f.FilenameWidth, d.FileManager.FilenameWidth, kSize, ro);
    t.add(QStringLiteral("FileManagerForm_SelectedPath"), f.SelectedPath, d.FileManager.SelectedPath);
    t.dock(QStringLiteral("FileManagerForm"), f.Dock, d.FileManager.Dock);
    t.add(QStringLiteral("FileManagerFormVisible"), f.Visible, d.FileManager.Visible, wo, &f.Form);
    t.add(QStringLiteral("FileManagerForm_Docked"), f.Docked, d.FileManager.Docked, wo, &f.Form);

    auto& k = v.Tracker;
    t.add(QStringLiteral("TrackerFormVisible"), k.Visible, d.Tracker.Visible);
    t.placement(QStringLiteral("TrackerForm"), k.Placement, d.Tracker.Placement, QStringLiteral("TrackerFormForm_Height"));
    t.add(QStringLiteral("TrackerHMin"), k.HMin, d.Tracker.HMin, sized(0, 255), ro);
    t.add(QStringLiteral("TrackerHMax"), k.HMax, d.Tracker.HMax, sized(1, 1000), ro);
    t.add(QStringLiteral("TrackerFormVZoom"), k.VZoom, d.Tracker.VZoom, sized(1, 1000));
    t.add(QStringLiteral("TrackerFormHZoom"), k.HZoom, d.Tracker.HZoom, sized(0, 1500));
    t.add(QStringLiteral("TrackerFormVShift"), k.VShift, d.Tracker.VShift, sized(0, 255));
    t.add(QStringLiteral("TrackerFormLog"), k.Log, d.Tracker.Log);
    t.add(QStringLiteral("TrackerFormDisplayCross"), k.DisplayCross, d.Tracker.DisplayCross);
    t.add(QStringLiteral("TrackerFromSmooth"), k.Smooth, d.Tracker.Smooth, sized(0, 255));

    auto& h = v.Histogram;
    t.add(QStringLiteral("HistogramVisible"), h.Visible, d.Histogram.Visible);
    t.add(QStringLiteral("Histogram_X"), h.Placement.Top, d.Histogram.Placement.Top, kPosition);
    t.add(QStringLiteral("Histogram_Y"), h.Placement.Left, d.Histogram.Placement.Left, kPosition);
    t.add(QStringLiteral("Histogram_Height"), h.Placement.Height, d.Histogram.Placement.Height, kSize);
    t.add(QStringLiteral("Histogram_Width"), h.Placement.Width, d.Histogram.Placement.Width, kSize, wo, &h.Form);

    t.add(QStringLiteral("ICEInitialDir"), v.ICEInitialDir, d.ICEInitialDir);
    t.add(QStringLiteral("ClearClipboard"), v.ClearClipboard, d.ClearClipboard);
    t.add(QStringLiteral("DesktopColor"), v.DesktopColor, d.DesktopColor, ColourRange);
    t.add(QStringLiteral("CreateSeries_SelectedCamera"), v.SelectedCamera, d.SelectedCamera, SettingRange{-1, 3, false});
    return std::move(t.list);
}

// A stored integer, repaired into its range with a line in the log.
int readInRange(TExtRegistry& reg, const QString& name, int def, const SettingRange& range)
{
    int value = reg.ReadInteger(name, def);
    const QString note = RepairToRange(name, value, range, def);
    if (!note.isEmpty())
        ErrorLog::AddLog(3, QStringLiteral("Setting ") + note);
    return value;
}

void readEntry(TExtRegistry& reg, const StoreEntry& e)
{
    std::visit(
        [&](auto* field) {
            using T = std::remove_pointer_t<decltype(field)>;
            const T& def = std::get<T>(e.Default);
            if constexpr (std::is_same_v<T, int>)
                *field = readInRange(reg, e.Name, def, e.Range);
            else if constexpr (std::is_same_v<T, bool>)
                *field = reg.ReadBool(e.Name, def);
            else
                *field = reg.ReadString(e.Name, def);
        },
        e.Field);
}

void writeEntry(Registry& reg, const StoreEntry& e)
{
    std::visit(
        [&](auto* field) {
            using T = std::remove_pointer_t<decltype(field)>;
            if constexpr (std::is_same_v<T, int>)
                reg.WriteInteger(e.Name, *field);
            else if constexpr (std::is_same_v<T, bool>)
                reg.WriteBool(e.Name, *field);
            else
                reg.WriteString(e.Name, *field);
        },
        e.Field);
}

// Known only while the main window lives; kept as read otherwise.
const QString kDockLayout = QStringLiteral("MainForm_DockLayout");
const QString kMaximized = QStringLiteral("MainForm_Maximized");

const QString kNotesBounds[] = {QStringLiteral("EditNotesX1"), QStringLiteral("EditNotesY1"),
                                QStringLiteral("EditNotesX2"), QStringLiteral("EditNotesY2")};

// ---- the settings variables ----

void readVariables(TExtRegistry& reg)
{
    for (const SettingVariable& sv : SettingVariables()) {
        if (!sv.Absent)
            continue;
        const SettingValue& absent = *sv.Absent;
        std::visit(
            [&](auto* variable) {
                using T = std::remove_pointer_t<decltype(variable)>;
                const T& def = std::get<T>(absent);
                if constexpr (std::is_same_v<T, bool>)
                    *variable = reg.ReadBool(sv.Name, def);
                else if constexpr (std::is_same_v<T, int>)
                    *variable = sv.Range ? readInRange(reg, sv.Name, def, *sv.Range) : reg.ReadInteger(sv.Name, def);
                else if constexpr (std::is_same_v<T, QString>)
                    *variable = reg.ReadString(sv.Name, def);
                else
                    *variable = FileManagerExtensionsFromText(reg.ReadString(sv.Name, FileManagerExtensionsToText(def)));
            },
            sv.Variable);
    }
    // Every unit conversion divides by it.
    if (SettingStandardDPI <= 0) {
        ErrorLog::AddLog(3, QStringLiteral("Stored standard resolution %1 dpi replaced by %2 dpi")
                                       .arg(SettingStandardDPI)
                                       .arg(DefaultStandardDPI));
        SettingStandardDPI = NormalizedStandardDPI(SettingStandardDPI);
    }
}

void writeVariables(Registry& reg)
{
    for (const SettingVariable& sv : SettingVariables()) {
        if (!sv.Absent)
            continue;
        std::visit(
            [&](auto* variable) {
                using T = std::remove_pointer_t<decltype(variable)>;
                if constexpr (std::is_same_v<T, bool>)
                    reg.WriteBool(sv.Name, *variable);
                else if constexpr (std::is_same_v<T, int>)
                    reg.WriteInteger(sv.Name, *variable);
                else if constexpr (std::is_same_v<T, QString>)
                    reg.WriteString(sv.Name, *variable);
                else
                    reg.WriteString(sv.Name, FileManagerExtensionsToText(*variable));
            },
            sv.Variable);
    }
}

} // namespace

void LoadSettings()
{
    StoredWindowValues& v = WindowValues();
    TExtRegistry reg;
    // A store that cannot be read as a whole may hold only some of the user's values.
    const QFileInfo info(Registry::storeFileName());
    const QString why = !info.exists() ? QString()
        : !info.isFile() || !info.isReadable() ? QStringLiteral("cannot be read")
        : !reg.ReadWhole() ? QStringLiteral("is damaged")
                           : QString();
    const bool unreadable = !why.isEmpty();
    if (unreadable)
        ErrorLog::AddLog(0, QStringLiteral("Settings store ") + Registry::storeFileName() + QLatin1Char(' ') + why
                                   + QStringLiteral("; the values it still gives are used, and it is not written over"));
    if (!reg.OpenKey(SettingsKey, true))
        ErrorLog::AddLog(0, QStringLiteral("Settings store ") + Registry::storeFileName()
                                   + QStringLiteral(" cannot be opened; default settings used"));

    for (const StoreEntry& e : windowEntries(v))
        if (e.Mode != Access::WriteOnly)
            readEntry(reg, e);
    reg.ReadBool(QStringLiteral("FileManagerForm_Docked"), true); // the file manager always docks

    // The notes window's bounds: each absent one stays where the window is.
    NotesWindowValues& n = v.Notes;
    if (n.Form) {
        const QRect g = n.Form->geometry();
        n.Placement = {g.top(), g.left(), g.width(), g.height()};
    }
    int* bounds[] = {&n.Placement.Left, &n.Placement.Top, &n.Placement.Width, &n.Placement.Height};
    const SettingRange boundRanges[] = {kPosition, kPosition, kSize, kSize};
    bool allStored = true;
    for (int i = 0; i < 4; ++i) {
        allStored = allStored && reg.ValueExists(kNotesBounds[i]);
        *bounds[i] = readInRange(reg, kNotesBounds[i], *bounds[i], boundRanges[i]);
    }
    n.PlacementKnown = n.Form || allStored;
    // Used only when the notes window is visible, but kept either way.
    n.DockedAtBottom = reg.ReadBool(QStringLiteral("EditNotesDocked"), true);
    v.DockLayout = reg.ReadString(kDockLayout, QString());
    v.MainFormMaximizedKnown = reg.ValueExists(kMaximized);
    v.MainFormMaximized = reg.ReadBool(kMaximized, false);

    readVariables(reg);
    reg.CloseKey();
    g_state = unreadable ? StoreState::Damaged : StoreState::Loaded;
}

void SaveSettings()
{
    if (g_state == StoreState::Reset)
        return;
    if (g_state == StoreState::NotLoaded) {
        ErrorLog::AddLog(3, QStringLiteral("Settings were never loaded and are not saved"));
        return;
    }
    if (g_state == StoreState::Damaged) {
        ErrorLog::AddLog(0, QStringLiteral("Settings not saved: the settings store ") + Registry::storeFileName()
                                   + QStringLiteral(" could not be read at start and is left as it is"));
        return;
    }
    StoredWindowValues& v = WindowValues();
    Registry reg;
    if (!reg.OpenKey(SettingsKey, true)) {
        ErrorLog::AddLog(0, QStringLiteral("Settings store ") + Registry::storeFileName()
                                   + QStringLiteral(" cannot be opened; settings not saved"));
        return;
    }
    for (const StoreEntry& e : windowEntries(v)) {
        if (e.Mode == Access::ReadOnly || (e.Mode == Access::WriteOnly && !*e.Window))
            continue;
        writeEntry(reg, e);
    }
    const NotesWindowValues& n = v.Notes;
    if (n.PlacementKnown) {
        const int bounds[] = {n.Placement.Left, n.Placement.Top, n.Placement.Width, n.Placement.Height};
        for (int i = 0; i < 4; ++i)
            reg.WriteInteger(kNotesBounds[i], bounds[i]);
    }
    reg.WriteBool(QStringLiteral("EditNotesDocked"), n.DockedAtBottom);
    if (!v.DockLayout.isEmpty())
        reg.WriteString(kDockLayout, v.DockLayout);
    if (v.MainFormMaximizedKnown)
        reg.WriteBool(kMaximized, v.MainFormMaximized);
    writeVariables(reg);
    if (!reg.CloseKey() && !g_saveFailureTold) {
        g_saveFailureTold = true;
        ErrorLog::Error(QStringLiteral("The settings could not be saved. ") + reg.errorString()
                               + QStringLiteral(" The settings file keeps the settings it held."),
                           true);
    }
}

void ResetSettings()
{
    Registry reg;
    reg.DeleteKey(SettingsKey);
    g_state = StoreState::Reset;
}

bool SettingsResetPending()
{
    return g_state == StoreState::Reset;
}

bool SettingsLoaded()
{
    return g_state == StoreState::Loaded || g_state == StoreState::Damaged;
}

bool SettingsStoreWritable()
{
    return g_state != StoreState::Reset && g_state != StoreState::Damaged;
}

void ForgetSettingsStoreState()
{
    g_state = StoreState::NotLoaded;
    g_saveFailureTold = false;
}

int LoadCreateSeriesSettings(CreateSeriesValues& values)
{
    const CreateSeriesValues d;
    TExtRegistry reg;
    reg.OpenKey(SettingsKey, true);
    values.Placement.Top = readInRange(reg, QStringLiteral("CreateSeriesX"), d.Placement.Top, kPosition);
    values.Placement.Left = readInRange(reg, QStringLiteral("CreateSeriesY"), d.Placement.Left, kPosition);
    values.Placement.Width = readInRange(reg, QStringLiteral("CreateSeriesW"), d.Placement.Width, kSize);
    values.Placement.Height = readInRange(reg, QStringLiteral("CreateSeriesH"), d.Placement.Height, kSize);
    values.LastPath = reg.ReadString(QStringLiteral("CreateSeriesLastPath"), d.LastPath);
    if (values.LastPath.isEmpty() || !QFileInfo(values.LastPath).isDir())
        values.LastPath = DataFolder;
    values.CrossHairsColor = readInRange(reg, QStringLiteral("CreateSeries_CrossHairsColor"), d.CrossHairsColor, ColourRange);
    values.CrossHairsVisible = reg.ReadBool(QStringLiteral("CreateSeries_CrossHairsVisible"), d.CrossHairsVisible);
    return 0;
}

void SaveCreateSeriesSettings(const CreateSeriesValues& values)
{
    if (!SettingsStoreWritable())
        return;
    Registry reg;
    if (!reg.OpenKey(SettingsKey, true)) {
        ErrorLog::AddLog(0, QStringLiteral("Settings store ") + Registry::storeFileName()
                                   + QStringLiteral(" cannot be opened; series settings not saved"));
        return;
    }
    reg.WriteInteger(QStringLiteral("CreateSeriesX"), values.Placement.Top);
    reg.WriteInteger(QStringLiteral("CreateSeriesY"), values.Placement.Left);
    reg.WriteInteger(QStringLiteral("CreateSeriesW"), values.Placement.Width);
    reg.WriteInteger(QStringLiteral("CreateSeriesH"), values.Placement.Height);
    reg.WriteString(QStringLiteral("CreateSeriesLastPath"), values.LastPath);
    reg.WriteInteger(QStringLiteral("CreateSeries_CrossHairsColor"), values.CrossHairsColor);
    reg.WriteBool(QStringLiteral("CreateSeries_CrossHairsVisible"), values.CrossHairsVisible);
    reg.CloseKey();
}
