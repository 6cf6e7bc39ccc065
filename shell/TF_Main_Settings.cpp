// The main window's own placements and docks: it places itself and its tool windows from the
// values the settings store read, and takes them back before the store writes them.
#include "shell/TF_Main.h"

#include "platform/ScreenFit.h"
#include "shell/SettingsStore.h"
#include "workspace/MeasurementTreeModel.h"
#include "workspace/TF_BirdView.h"
#include "workspace/TF_Histogram.h"
#include "workspace/TF_Measurements.h"
#include "workspace/TF_Notes.h"
#include "workspace/TF_Tracker.h"
#include "workspace/TF_Zoom.h"
#include "workspace/ToolWindows.h"
#include "workspace/TRichTextEditor.h"

#include <QColor>
#include <QDockWidget>
#include <QMdiArea>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeView>

namespace {

QColor colorOfTColor(int c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

int tColorOf(const QColor& c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

void followLiveWindows(StoredWindowValues& v)
{
    if (F_Measurements)
        v.Measurement.Form = F_Measurements;
    if (F_Zoom)
        v.Zoom.Form = F_Zoom.data();
    if (F_BirdView)
        v.BirdView.Form = F_BirdView.data();
    if (F_Histogram)
        v.Histogram.Form = F_Histogram.data();
    if (F_Tracker)
        v.Tracker.Form = F_Tracker.data();
    if (F_Notes)
        v.Notes.Form = F_Notes.data();
}

void hideForm(TF_Main* main, QWidget* form)
{
    if (main && main->P_Dock->dockWidgetOf(form))
        main->P_Dock->showForm(form, false);
    else
        form->hide();
}

// Places the windows that exist; the left dock site stays hidden for the main window to show.
void applyToWindows(TF_Main* main, StoredWindowValues& v)
{
    int dockWidth = 0;
    if (main) {
        ApplyPlacement(main, v.MainForm);
        main->mdiArea()->setBackground(colorOfTColor(v.DesktopColor));
        main->P_Dock->setVisible(false);
    }

    if (TF_Measurements* m = F_Measurements) {
        hideForm(main, m);
        m->VST_SO->resize(m->VST_SO->width(), v.Measurement.VSTSOHeight);
        FormPlacement p = v.Measurement.Placement;
        if (main && p.Width > main->width() - 50)
            p.Width = main->width() - 50;
        ApplyPlacement(m, p);
        if (main) {
            dockWidth = qMax(dockWidth, m->width());
            main->P_Dock->dock(m, true);
            hideForm(main, m);
        }
        const int columns[] = {MeasurementTreeModel::ColComment, MeasurementTreeModel::ColDistance,
                               MeasurementTreeModel::ColCoordinates};
        for (size_t i = 0; i < 3; ++i)
            m->VST->setColumnHidden(columns[i], !v.Measurement.ColVisible[i]);
    }

    if (QWidget* fm = v.FileManager.Form) {
        hideForm(main, fm);
        ApplyPlacement(fm, v.FileManager.Placement);
        if (main) {
            dockWidth = qMax(dockWidth, fm->width());
            main->P_Dock->dock(fm, true);
            hideForm(main, fm);
        }
    }
    // A width kept from a larger screen leaves the image windows at least half the frame; one too
    // narrow to use is widened.
    if (main && dockWidth > 0)
        main->P_Dock->setWidth(qBound(int(DockSite::UsableWidth), dockWidth,
                                        qMax(int(DockSite::UsableWidth), main->width() / 2)));

    // The histogram starts empty; shown, it counts the active window.
    if (TF_Histogram* histogram = F_Histogram)
        histogram->UpdateHistogram(nullptr);
    for (ToolWindowValues* w : {static_cast<ToolWindowValues*>(&v.Zoom), static_cast<ToolWindowValues*>(&v.BirdView),
                                static_cast<ToolWindowValues*>(&v.Tracker), &v.Histogram}) {
        if (!w->Form)
            continue;
        FormPlacement p = w->Placement;
        if (w == &v.Histogram)
            p.Width = w->Form->width();
        ApplyPlacement(w->Form, p);
        ShowToolWindow(w->Form, w->Visible);
    }
    if (TF_Zoom* zoom = F_Zoom) {
        zoom->crosshaircolor = v.Zoom.CrossHairColor;
        zoom->drawcrosshairs = v.Zoom.DisplayCrossHairs;
    }
    if (TF_BirdView* bird = F_BirdView) {
        bird->Thumbnailcolor = v.BirdView.Thumbnailcolor;
        bird->BirdHighLight = v.BirdView.HighlightArea;
    }
    if (TF_Tracker* tracker = F_Tracker) {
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

    // The layout the user left, over the defaults above; one that does not fit is ignored. It shows
    // the carriers as they were; each window then shows with its carrier as it was left, so no
    // carrier stands empty and no window stays hidden in one.
    if (main && !v.DockLayout.isEmpty()) {
        main->restoreState(QByteArray::fromBase64(v.DockLayout.toLatin1()));
        for (ToolWindowValues* w : {static_cast<ToolWindowValues*>(&v.Zoom), static_cast<ToolWindowValues*>(&v.BirdView),
                                    static_cast<ToolWindowValues*>(&v.Tracker), &v.Histogram})
            if (w->Form)
                ShowToolWindow(w->Form, w->Visible);
    }

    if (TF_Notes* notes = F_Notes)
        notes->RTFEditor->SelectFont(v.Notes.FontName, v.Notes.FontSize, v.Notes.FontColor);
    if (QWidget* notes = v.Notes.Form) {
        if (v.Notes.PlacementKnown) {
            notes->setGeometry(v.Notes.Placement.Left, v.Notes.Placement.Top, v.Notes.Placement.Width,
                               v.Notes.Placement.Height);
            FitWindowIntoScreen(notes);
        }
        if (v.Notes.Visible) {
            if (v.Notes.DockedAtBottom && main && main->DP_Bottom->dock(notes)) {
                main->DP_Bottom->showForm(notes, true);
            } else {
                if (main)
                    main->DP_Bottom->undock(notes);
                notes->show();
            }
        }
    }
    // Whichever way the notes window ended up, Docked says it.
    if (TF_Notes* notes = F_Notes)
        notes->Docked = main && main->DP_Bottom->isDocked(notes);
    // The layout put the floating windows where they stood on the screens of the last session.
    if (main)
        for (QDockWidget* carrier : main->findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly))
            if (carrier->isFloating())
                FitWindowIntoScreen(carrier);
}

bool isShown(const QWidget* w)
{
    return w && w->isVisible();
}

// Takes what the existing windows hold now.
void takeFromWindows(TF_Main* main, StoredWindowValues& v)
{
    if (main) {
        TakePlacement(main, v.MainForm);
        v.DesktopColor = tColorOf(main->mdiArea()->background().color());
        v.DockLayout = QString::fromLatin1(main->saveState().toBase64());
    }
    for (ToolWindowValues* w : {static_cast<ToolWindowValues*>(&v.Measurement), static_cast<ToolWindowValues*>(&v.Zoom),
                                static_cast<ToolWindowValues*>(&v.BirdView), static_cast<ToolWindowValues*>(&v.FileManager),
                                static_cast<ToolWindowValues*>(&v.Tracker), &v.Histogram}) {
        if (!w->Form)
            continue;
        TakePlacement(w->Form, w->Placement);
        w->Visible = isShown(w->Form);
        w->Docked = main && main->IsDocked(w->Form);
        w->Dock = main ? DockRectOf(main->GetDockPos(w->Form)) : DockRect{};
    }
    if (const TF_Zoom* zoom = F_Zoom) {
        v.Zoom.CrossHairColor = zoom->crosshaircolor;
        v.Zoom.DisplayCrossHairs = zoom->drawcrosshairs;
    }
    if (const TF_BirdView* bird = F_BirdView) {
        v.BirdView.Thumbnailcolor = bird->Thumbnailcolor;
        v.BirdView.HighlightArea = bird->BirdHighLight;
    }
    if (const TF_Tracker* tracker = F_Tracker) {
        v.Tracker.VZoom = tracker->TB_Ver->value();
        v.Tracker.HZoom = tracker->TB_Hor->value();
        v.Tracker.VShift = tracker->UD_Ordinate->value();
        v.Tracker.Log = tracker->SB_Log->isChecked();
        v.Tracker.DisplayCross = tracker->SB_DisplayCross->isChecked();
        v.Tracker.Smooth = tracker->SE_Smooth->value();
    }
    if (TF_Measurements* m = F_Measurements) {
        v.Measurement.VSTSOHeight = m->VST_SO->height();
        const int columns[] = {MeasurementTreeModel::ColComment, MeasurementTreeModel::ColDistance,
                               MeasurementTreeModel::ColCoordinates};
        for (size_t i = 0; i < 3; ++i)
            v.Measurement.ColVisible[i] = !m->VST->isColumnHidden(columns[i]);
    }
    if (QWidget* notes = v.Notes.Form) {
        const QRect g = notes->geometry();
        v.Notes.Placement = {g.top(), g.left(), g.width(), g.height()};
        v.Notes.PlacementKnown = true;
        v.Notes.Visible = isShown(notes);
    }
    if (main)
        v.Notes.DockedAtBottom = !main->DP_Bottom->clients().isEmpty();
    if (const TF_Notes* notes = F_Notes) {
        v.Notes.FontName = notes->RTFEditor->FontName;
        v.Notes.FontSize = notes->RTFEditor->FontSize;
        v.Notes.FontColor = notes->RTFEditor->FontColor;
    }
}

} // namespace

void TF_Main::readSettings()
{
    StoredWindowValues& v = WindowValues();
    followLiveWindows(v);
    LoadSettings();
    applyToWindows(this, v);
}

void TF_Main::writeSettings()
{
    // The windows are asked only when the store will write what they give.
    if (SettingsLoaded() && SettingsStoreWritable()) {
        StoredWindowValues& v = WindowValues();
        followLiveWindows(v);
        takeFromWindows(this, v);
    }
    SaveSettings();
}
