// The per-user settings store: the settings variables and the placements and options of the
// windows, read once at the main window's first showing and written once when it closes. It keeps
// values only; the main window places its windows from them and takes them back (readSettings,
// writeSettings). Windows that the program has not built keep their values here, so what was read
// is written back as it was.
#pragma once

#include "platform/Registry.h"
#include "project/Settings.h"
#include "workspace/WindowValues.h"

#include <QString>

#include <variant>
#include <vector>


// The key every value of the program lives under.
inline const QString SettingsKey = QStringLiteral("\\SOFTWARE\\LUMEK\\JEX4");

// The registry with readers that have a default. An absent value gives the default; a value of
// another kind (or a number that does not parse) gives the default too, with a failure in the log,
// so one damaged value never keeps the others from loading.
class TExtRegistry : public Registry {
public:
    using Registry::Registry;
    using Registry::ReadBool;
    using Registry::ReadFloat;
    using Registry::ReadInteger;
    using Registry::ReadString;

    int ReadInteger(const QString& Key, int Default);
    QString ReadString(const QString& Key, const QString& Default);
    bool ReadBool(const QString& Key, bool Default);
    double ReadFloat(const QString& Key, double Default);
    // A stored integer, repaired into its range with a line in the log.
    int ReadInteger(const QString& Key, int Default, const SettingRange& Range);

    // How many values were damaged since construction.
    int damagedValues() const { return m_damaged; }

private:
    template <class T, class Read>
    T readOr(const QString& Key, const T& Default, Read read);

    int m_damaged = 0;
};

// ---- the names of the window values ----

enum class StoreAccess {
    ReadWrite,
    ReadOnly,  // read, never written: the stored value stays as the user left it
    WriteOnly, // written only while its window exists: without one nothing true is known
};

// One window value: its name, where it lives, and what an absent value gives.
struct StoreEntry {
    QString Name;
    std::variant<int*, bool*, QString*> Field;
    std::variant<int, bool, QString> Default;
    StoreAccess Mode = StoreAccess::ReadWrite;
    const QPointer<QWidget>* Window = nullptr; // WriteOnly: the window that must exist
    SettingRange Range;                        // integers: what they may hold
};

// Values read and written by their own rule, after every other window value.
struct StoreLater {
    void (*Read)(TExtRegistry& reg, StoredWindowValues& v) = nullptr;
    void (*Write)(Registry& reg, const StoredWindowValues& v) = nullptr;
};

// Window positions and sizes as the window system holds them: 16 bits.
inline constexpr SettingRange StorePosition{-32768, 32767, true};
inline constexpr SettingRange StoreSize{0, 32767, true};
constexpr SettingRange StoreSized(int min, int max) { return SettingRange{min, max, true}; }

// The window values in the order they are written; the settings store and each tool window's row
// (ToolWindowKind::StoreKeys) add theirs. One list binds each value to its name, kind and default,
// so reading, writing and the defaults cannot drift apart.
class StoreKeys {
public:
    template <class T>
    void add(const QString& name, T& field, const T& def, StoreAccess mode = StoreAccess::ReadWrite,
             const QPointer<QWidget>* window = nullptr)
    {
        StoreEntry e;
        e.Name = name;
        e.Field = &field;
        e.Default = def;
        e.Mode = mode;
        e.Window = window;
        Entries.push_back(std::move(e));
    }
    // Every stored integer has a range.
    void add(const QString& name, int& field, int def, const SettingRange& range,
             StoreAccess mode = StoreAccess::ReadWrite, const QPointer<QWidget>* window = nullptr)
    {
        add<int>(name, field, def, mode, window);
        Entries.back().Range = range;
    }
    void add(const QString& name, int& field, int def, StoreAccess mode = StoreAccess::ReadWrite,
             const QPointer<QWidget>* window = nullptr) = delete;

    // "_X" is the top edge and "_Y" the left one.
    void placement(const QString& prefix, FormPlacement& p, const FormPlacement& dp, const QString& heightName = {})
    {
        add(prefix + QStringLiteral("_X"), p.Top, dp.Top, StorePosition);
        add(prefix + QStringLiteral("_Y"), p.Left, dp.Left, StorePosition);
        add(prefix + QStringLiteral("_Width"), p.Width, dp.Width, StoreSize);
        add(heightName.isEmpty() ? prefix + QStringLiteral("_Height") : heightName, p.Height, dp.Height, StoreSize);
    }

    void dock(const QString& prefix, DockRect& r, const DockRect& dr, StoreAccess mode = StoreAccess::ReadWrite,
              const QPointer<QWidget>* window = nullptr)
    {
        add(prefix + QStringLiteral("_D1"), r.Left, dr.Left, StorePosition, mode, window);
        add(prefix + QStringLiteral("_D2"), r.Top, dr.Top, StorePosition, mode, window);
        add(prefix + QStringLiteral("_D3"), r.Right, dr.Right, StorePosition, mode, window);
        add(prefix + QStringLiteral("_D4"), r.Bottom, dr.Bottom, StorePosition, mode, window);
    }

    void later(const StoreLater& rule) { Later.push_back(rule); }

    std::vector<StoreEntry> Entries;
    std::vector<StoreLater> Later;
};

// Reads every value into the settings variables and WindowValues(). A damaged value gets its
// default and a line in the log; an absent one its default. The notes window's bounds that are
// absent stay where the window (WindowValues().Notes.Form) is.
void LoadSettings();

// Writes what the program holds: the settings variables, and the window values; those that only
// a living window knows (Form set) are written while it exists. Writes nothing before LoadSettings ran (the variables would still hold their
// start values, not the user's), nothing after ResetSettings, and nothing when LoadSettings found
// the store file unreadable or damaged as a whole (the user's values there are kept for repair).
// A single damaged value does not stop the save: it got its default and is written with the rest.
void SaveSettings();

// Deletes the whole key with its subkeys; from then on nothing of the store is written again.
void ResetSettings();
// True once ResetSettings ran: the caller ends the program without saving anything at exit.
bool SettingsResetPending();
// True once LoadSettings ran (and no reset followed).
bool SettingsLoaded();
// False after a reset and after loading from a store file that could not be read as a whole:
// nothing of the store (settings, recent files, series values) may be written then.
bool SettingsStoreWritable();
// Back to the state of a program start: nothing loaded, no reset pending.
void ForgetSettingsStoreState();

// The image-series window's own values.
struct CreateSeriesValues {
    FormPlacement Placement{100, 100, 800, 600};
    QString LastPath = QStringLiteral("c:"); // image folder
    int CrossHairsColor = 0x000080FF;
    bool CrossHairsVisible = true;
};

// Reads the series values; a last path that is not an existing folder becomes DataFolder. 0.
int LoadCreateSeriesSettings(CreateSeriesValues& values);
// Writes them; nothing while the store is not writable (SettingsStoreWritable).
void SaveCreateSeriesSettings(const CreateSeriesValues& values);
