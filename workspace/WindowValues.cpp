// The window values the store keeps, with the defaults an absent value gives.
#include "workspace/WindowValues.h"

#include <QDir>

StoredWindowValues::StoredWindowValues()
{
    // Drive roots in the stored defaults stand for the user's own folder here.
    ICEInitialDir = QDir::homePath();
    FileManager.SelectedPath = QDir::homePath();
    Measurement.Placement = {300, 300, 250, 180};
    Measurement.Dock = {0, 0, 250, 180};
    Zoom.Placement = {100, 100, 100, 100};
    BirdView.Placement = {150, 150, 200, 100};
    FileManager.Placement = {150, 150, 200, 100};
    FileManager.Dock = {20, 20, 20, 20};
    Tracker.Placement = {250, 250, 400, 250};
}

StoredWindowValues& WindowValues()
{
    static StoredWindowValues values;
    return values;
}
