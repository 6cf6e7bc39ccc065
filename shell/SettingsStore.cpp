// The window values come from one list (StoreKeys), each tool window's block from its row of the
// tool-window table; the settings variables come from the table in Settings.h.
#include "shell/SettingsStore.h"

#include "project/Settings.h"
#include "project/ErrorLog.h"
#include "shell/ToolWindowKinds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <variant>
#include <vector>

namespace {

// Damaged: the store file could not be read as a whole when the settings were loaded; it is
// never written over, so what the user had there stays for repair.
enum class StoreState { NotLoaded, Loaded, Damaged, Reset };
// This stays NotLoaded until LoadSettings runs. Reset keeps blocking saves until
// ForgetSettingsStoreState.
StoreState g_state = StoreState::NotLoaded;
bool g_saveFailureTold = false; // a store that cannot be written is reported once a run

// ---- the registry with defaults ----

void logDamaged(const QString& key, const QString& reason)
{
    ErrorLog::AddLog(0, QStringLiteral("Setting \"") + key + QStringLiteral("\" is damaged and gets its default value (")
                               + reason + QLatin1Char(')'));
}

} // namespace

// A missing value gives the default without a log line. A value that exists but whose read throws
// is counted in m_damaged and logged, and also gives the default.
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

// Each typed read wraps the base Registry read in readOr, so a damaged value never escapes as an
// exception.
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

// The value is returned as RepairToRange leaves it. A non-empty note from it is logged at level 3.
int TExtRegistry::ReadInteger(const QString& Key, int Default, const SettingRange& Range)
{
    int value = ReadInteger(Key, Default);
    const QString note = RepairToRange(Key, value, Range, Default);
    if (!note.isEmpty())
        ErrorLog::AddLog(3, QStringLiteral("Setting ") + note);
    return value;
}

namespace {

// Every window value: the main window's and link's, each tool window's block from its row, then the
// dialogs'.
StoreKeys windowEntries(StoredWindowValues& v)
{
    // Made at each use: the folders among the defaults are the home folder of now, not of the
    // first load.
    const StoredWindowValues defaults;
    const StoredWindowValues& d = defaults;
    StoreKeys t;

    t.add(QStringLiteral("RAXO4IP"), v.LinkAddress, d.LinkAddress);
    // The port is kept within 1 to 65535 when it is read; out of range, RepairToRange is given the
    // default.
    t.add(QStringLiteral("RAXO4TCP"), v.LinkPort, d.LinkPort, SettingRange{1, 65535, false});
    t.placement(QStringLiteral("MainForm"), v.MainForm, d.MainForm);

    // Only tool-window kinds with a Keys function add values. The stable sort on StorePlace keeps
    // table order among equal places, so the key order is the same on every run.
    QList<const ToolWindowKind*> rows;
    for (const ToolWindowKind& k : ToolWindowKinds())
        if (k.Keys)
            rows.append(&k);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ToolWindowKind* a, const ToolWindowKind* b) { return a->StorePlace < b->StorePlace; });
    for (const ToolWindowKind* k : rows)
        k->Keys(t, v, d);

    // The dialogs' values come last, after every tool window's block.
    t.add(QStringLiteral("ICEInitialDir"), v.ICEInitialDir, d.ICEInitialDir);
    t.add(QStringLiteral("ClearClipboard"), v.ClearClipboard, d.ClearClipboard);
    t.add(QStringLiteral("DesktopColor"), v.DesktopColor, d.DesktopColor, ColourRange);
    t.add(QStringLiteral("CreateSeries_SelectedCamera"), v.SelectedCamera, d.SelectedCamera, SettingRange{-1, 3, false});
    return t;
}

// The variant points at the field to fill. The default must hold the same type as the field, or
// std::get throws std::bad_variant_access. Only int entries get the range repair. Any other type
// that is not bool is read as a string.
void readEntry(TExtRegistry& reg, const StoreEntry& e)
{
    std::visit(
        [&](auto* field) {
            using T = std::remove_pointer_t<decltype(field)>;
            const T& def = std::get<T>(e.Default);
            if constexpr (std::is_same_v<T, int>)
                *field = reg.ReadInteger(e.Name, def, e.Range);
            else if constexpr (std::is_same_v<T, bool>)
                *field = reg.ReadBool(e.Name, def);
            else
                *field = reg.ReadString(e.Name, def);
        },
        e.Field);
}

// Writing does no range check; the field's value goes out as it is.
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
// Whether this value exists is recorded apart from its value, so an unknown state is not later
// written back as false.
const QString kMaximized = QStringLiteral("MainForm_Maximized");

// ---- the settings variables ----

void readVariables(TExtRegistry& reg)
{
    // Variables without an Absent value are neither read here nor written by writeVariables. Types
    // other than bool, int and QString are file-manager extension lists, stored as text.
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
                    *variable = sv.Range ? reg.ReadInteger(sv.Name, def, *sv.Range) : reg.ReadInteger(sv.Name, def);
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
        // The log line above is written with the value as read, before it is replaced.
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
    // A missing store file is not an error, because why stays empty. ReadWhole is only tried on an
    // existing, readable file. A store that is present but cannot be read yields "cannot be read"
    // or "is damaged".
    const QString why = !info.exists() ? QString()
        : !info.isFile() || !info.isReadable() ? QStringLiteral("cannot be read")
        : !reg.ReadWhole() ? QStringLiteral("is damaged")
                           : QString();
    const bool unreadable = !why.isEmpty();
    if (unreadable)
        ErrorLog::AddLog(0, QStringLiteral("Settings store ") + Registry::storeFileName() + QLatin1Char(' ') + why
                                   + QStringLiteral("; the values it still gives are used, and it is not written over"));
    // When the key cannot be opened, the reads below still run and fall back to their defaults.
    if (!reg.OpenKey(SettingsKey, true))
        ErrorLog::AddLog(0, QStringLiteral("Settings store ") + Registry::storeFileName()
                                   + QStringLiteral(" cannot be opened; default settings used"));

    const StoreKeys keys = windowEntries(v);
    // WriteOnly entries are not read, so their fields keep the values v already holds.
    for (const StoreEntry& e : keys.Entries)
        if (e.Mode != StoreAccess::WriteOnly)
            readEntry(reg, e);
    // The deferred read hooks run after every plain entry has been read.
    for (const StoreLater& later : keys.Later)
        if (later.Read)
            later.Read(reg, v);
    v.DockLayout = reg.ReadString(kDockLayout, QString());
    v.MainFormMaximizedKnown = reg.ValueExists(kMaximized);
    v.MainFormMaximized = reg.ReadBool(kMaximized, false);

    readVariables(reg);
    reg.CloseKey();
    // Set only after all reads. A damaged store still supplies its values, but SaveSettings and
    // SettingsStoreWritable then refuse to write to it.
    g_state = unreadable ? StoreState::Damaged : StoreState::Loaded;
}

void SaveSettings()
{
    // After a reset, nothing is saved and nothing is logged. NotLoaded and Damaged are refused
    // with a log line instead.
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
    const StoreKeys keys = windowEntries(v);
    for (const StoreEntry& e : keys.Entries) {
        // ReadOnly entries are never written. WriteOnly entries are written only while *e.Window
        // is set.
        if (e.Mode == StoreAccess::ReadOnly || (e.Mode == StoreAccess::WriteOnly && !*e.Window))
            continue;
        writeEntry(reg, e);
    }
    for (const StoreLater& later : keys.Later)
        if (later.Write)
            later.Write(reg, v);
    // An empty dock layout is not written, so the stored one stays.
    if (!v.DockLayout.isEmpty())
        reg.WriteString(kDockLayout, v.DockLayout);
    if (v.MainFormMaximizedKnown)
        reg.WriteBool(kMaximized, v.MainFormMaximized);
    writeVariables(reg);
    // A failed close is shown as an error only once per run. ForgetSettingsStoreState clears that
    // mark.
    if (!reg.CloseKey() && !g_saveFailureTold) {
        g_saveFailureTold = true;
        ErrorLog::Error(QStringLiteral("The settings could not be saved. ") + reg.errorString()
                               + QStringLiteral(" The settings file keeps the settings it held."),
                           true);
    }
}

// The Reset state keeps SaveSettings and SaveCreateSeriesSettings from writing the values in
// memory back over the deleted key.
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

// A damaged store counts as loaded, since its readable values were used.
bool SettingsLoaded()
{
    return g_state == StoreState::Loaded || g_state == StoreState::Damaged;
}

// NotLoaded counts as writable here. SaveSettings still refuses to write before a load.
bool SettingsStoreWritable()
{
    return g_state != StoreState::Reset && g_state != StoreState::Damaged;
}

// This returns to the state before any load, so a later LoadSettings and SaveSettings behave as at
// start.
void ForgetSettingsStoreState()
{
    g_state = StoreState::NotLoaded;
    g_saveFailureTold = false;
}

// These reads do not check the store state. SaveCreateSeriesSettings writes each field under the
// same name this reads it from.
int LoadCreateSeriesSettings(CreateSeriesValues& values)
{
    const CreateSeriesValues d;
    TExtRegistry reg;
    reg.OpenKey(SettingsKey, true);
    values.Placement.Top = reg.ReadInteger(QStringLiteral("CreateSeriesX"), d.Placement.Top, StorePosition);
    values.Placement.Left = reg.ReadInteger(QStringLiteral("CreateSeriesY"), d.Placement.Left, StorePosition);
    values.Placement.Width = reg.ReadInteger(QStringLiteral("CreateSeriesW"), d.Placement.Width, StoreSize);
    values.Placement.Height = reg.ReadInteger(QStringLiteral("CreateSeriesH"), d.Placement.Height, StoreSize);
    values.LastPath = reg.ReadString(QStringLiteral("CreateSeriesLastPath"), d.LastPath);
    // A stored folder that is empty or no longer a folder is replaced by DataFolder.
    if (values.LastPath.isEmpty() || !QFileInfo(values.LastPath).isDir())
        values.LastPath = DataFolder;
    values.CrossHairsColor = reg.ReadInteger(QStringLiteral("CreateSeries_CrossHairsColor"), d.CrossHairsColor, ColourRange);
    values.CrossHairsVisible = reg.ReadBool(QStringLiteral("CreateSeries_CrossHairsVisible"), d.CrossHairsVisible);
    // The result is always 0.
    return 0;
}

void SaveCreateSeriesSettings(const CreateSeriesValues& values)
{
    // Nothing is written after a reset or when the store was damaged at load.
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
