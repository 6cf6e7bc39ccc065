// The values of the windows that the settings store keeps: placements, dock rectangles and each
// window's options. Windows read their options here when they are built and put changes back; the
// store in the main window's layer reads and writes them.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <map>

// Where a window sits, in the store's meaning: "_X" holds the top edge, "_Y" the left edge.
struct FormPlacement {
    int Top = 0;
    int Left = 0;
    int Width = 0;
    int Height = 0;
};

// A dock rectangle as stored ("_D1" to "_D4"): left, top, right, bottom, right and bottom just
// outside. All zero for a window that is not docked.
struct DockRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};
// What every tool window keeps. `Form` is set by whoever builds the window; until then (and after
// it is gone) the values are only kept and written back as they were read.
struct ToolWindowValues {
    QPointer<QWidget> Form;
    FormPlacement Placement;
    bool Visible = false;
    bool Docked = false; // written only while the window exists
    DockRect Dock;
};

struct MeasurementWindowValues : ToolWindowValues {
    int VSTSOHeight = 100;                            // height of the image tree
    std::array<bool, 3> ColVisible{true, true, true}; // columns 1 to 3 of the measurement tree
};

struct ZoomWindowValues : ToolWindowValues {
    int CrossHairColor = 0x0000CCFF;
    bool DisplayCrossHairs = true;
};

// The notes window's placement defaults to where the window is; without a window and without
// stored values nothing is known and nothing is written.
struct NotesWindowValues : ToolWindowValues {
    bool PlacementKnown = false;
    QString FontName = QStringLiteral("Consolas");
    int FontSize = 10;
    int FontColor = 0;
    bool DockedAtBottom = true; // "EditNotesDocked"
};

struct BirdViewWindowValues : ToolWindowValues {
    int Thumbnailcolor = 0x0000CCFF;
    bool HighlightArea = true;
};

struct FileManagerWindowValues : ToolWindowValues {
    int FilenameWidth = 250; // first column of the folder tree; read only
    QString SelectedPath;
};

struct TrackerWindowValues : ToolWindowValues {
    int HMin = 0; // left axis of the chart; read only
    int HMax = 255;
    int VZoom = 50;
    int HZoom = 0;
    int VShift = 255;
    bool Log = true;
    bool DisplayCross = true;
    int Smooth = 0;
};

// Every window value of the store, with the default an absent value gives. Windows read their
// options from here when they are built and put changes back, so SaveSettings finds them.
struct StoredWindowValues {
    // Main window ("MainForm_..."), its link socket and dialogs.
    FormPlacement MainForm{0, 0, 1024, 768}; // of a maximized window, where it returns to
    // "MainForm_Maximized"; not known (absent from the store, no main window) is not written.
    bool MainFormMaximized = false;
    bool MainFormMaximizedKnown = false;
    QString LinkAddress = QStringLiteral("127.0.0.1"); // "RAXO4IP"
    int LinkPort = 13000;                              // "RAXO4TCP"
    QString ICEInitialDir;                             // initial folder of the ICE import dialog
    bool ClearClipboard = false;                       // settings dialog option
    int DesktopColor = 0x006F3700;                     // area behind the image windows, $00BBGGRR
    int SelectedCamera = -1;                           // camera wizard: 1 Canon, 2 IS, 3 VfW, -1 none
    // "MainForm_DockLayout": where the tool windows dock, float and share tabs, and their sizes
    // there, as the main window saves its layout (Base64); empty: the windows' own defaults.
    QString DockLayout;

    MeasurementWindowValues Measurement; // its Form follows F_Measurements
    ZoomWindowValues Zoom;
    NotesWindowValues Notes;
    BirdViewWindowValues BirdView;
    FileManagerWindowValues FileManager;
    TrackerWindowValues Tracker;
    // The tool windows that keep only what every tool window keeps, by the name of their global
    // ("F_Histogram"); their rows in the main window's table give the names and defaults.
    std::map<QString, ToolWindowValues> ToolWindows;

    StoredWindowValues();
};

// The values the store holds; LoadSettings fills them.
StoredWindowValues& WindowValues();
