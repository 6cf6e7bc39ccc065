// The per-user settings store: the settings variables and the placements and options of the
// windows, read once at the main window's first showing and written once when it closes. It keeps
// values only; the main window places its windows from them and takes them back (readSettings,
// writeSettings). Windows that the program has not built keep their values here, so what was read
// is written back as it was.
#pragma once

#include "platform/Registry.h"
#include "workspace/WindowValues.h"

#include <QString>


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

    // How many values were damaged since construction.
    int damagedValues() const { return m_damaged; }

private:
    template <class T, class Read>
    T readOr(const QString& Key, const T& Default, Read read);

    int m_damaged = 0;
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
