// The table of the tool windows (rows in TF_Main_ToolWindows.cpp): what the main window, the
// start-up and the settings store need of each. Apart from the main window's header, so that the
// store reads the table without the main window.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

class QAction;
class QWidget;
class StoreKeys;
class TF_Main;
struct StoredWindowValues;
struct ToolWindowValues;

// How a tool window docks in the main window.
enum class ToolDocking {
    Carried,   // in a dock widget from the start: docks on the left, floats, shares tabs
    Left,      // docked on the left at the first showing
    LeftOnTop, // the same, above the windows docked there
    Bottom,    // in the bottom panel, which takes it alone
};

// One tool window, everything the main window, the start-up and the settings need of it: a new
// tool window is a row of ToolWindowKinds() (TF_Main_ToolWindows.cpp), its fields named where the
// row gives them; a field a row leaves out means "none". Its values live in StoredWindowValues, in
// ToolWindows under its name when it keeps only what every tool window keeps.
struct ToolWindowKind {
    QString Name{};               // the global that holds it, as "F_Zoom"
    const void* Global = nullptr; // that global's address, as &F_Zoom
    // The start-up window it is made right after, by the address of that window's global (as
    // &F_Export); StartupWindows() refuses a row that names no window of the start-up.
    const void* MadeAfter = nullptr;
    void (*Make)(QWidget* owner) = nullptr; // builds it into its global
    QWidget* (*Live)() = nullptr;           // the window; none before it is made and after it is gone
    ToolWindowValues* (*Values)(StoredWindowValues& v) = nullptr; // what the store keeps of it
    // Its names in the settings store, in the order they are written, and where its block stands
    // among the other tool windows' (from 1).
    void (*Keys)(StoreKeys& keys, StoredWindowValues& v, const StoredWindowValues& d) = nullptr;
    int StorePlace = 0;
    // Its show/hide command: the main window's member that holds it (none: the main window keeps
    // it unnamed), caption, hint, key, and the handler (none: the window is shown or hidden).
    QAction* TF_Main::*Action = nullptr;
    QString Caption{};
    QString Hint{};
    QKeySequence Key{};
    void (TF_Main::*Execute)() = nullptr;
    int MenuPlace = 0; // its place in the Windows menu, from 1; 0: in no menu, its key works anyway
    ToolDocking Docking = ToolDocking::Carried;
    bool KeepsWidth = false; // its stored width is written, never read: it keeps the width it has
    // Its options from the stored values into the window, and back.
    void (*GiveOptions)(QWidget* form, const StoredWindowValues& v) = nullptr;
    void (*TakeOptions)(const QWidget* form, StoredWindowValues& v) = nullptr;
    // A window that places itself (the notes window in the bottom panel): where it goes after the
    // others are placed, and back into the stored values. The others are placed by their docking.
    void (*Place)(TF_Main* main, StoredWindowValues& v) = nullptr;
    void (*TakePlace)(TF_Main* main, StoredWindowValues& v) = nullptr;

    bool DocksLeft() const { return Docking == ToolDocking::Left || Docking == ToolDocking::LeftOnTop; }
};

// The tool windows, in the order they are carried into their dock widgets.
const QList<ToolWindowKind>& ToolWindowKinds();
