// The main window's own placements and docks: it places itself and its tool windows from the
// values the settings store read, and takes them back before the store writes them.
#include "shell/TF_Main.h"

#include "platform/ScreenFit.h"
#include "shell/SettingsStore.h"
#include "workspace/ToolWindows.h"

#include <QColor>
#include <QDockWidget>
#include <QMdiArea>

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
    for (const ToolWindowKind& k : ToolWindowKinds())
        if (QWidget* form = k.Live())
            k.Values(v)->Form = form;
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
        // Asked of the window system as the frame first shows, over the size it returns to.
        if (v.MainFormMaximized)
            main->setWindowState(main->windowState() | Qt::WindowMaximized);
        main->mdiArea()->setBackground(colorOfTColor(v.DesktopColor));
        main->P_Dock->setVisible(false);
    }

    for (const ToolWindowKind& k : ToolWindowKinds()) {
        QWidget* form = k.DocksLeft() ? k.Values(v)->Form.data() : nullptr;
        if (!form)
            continue;
        hideForm(main, form);
        if (k.GiveOptions)
            k.GiveOptions(form, v);
        FormPlacement p = k.Values(v)->Placement;
        if (main && p.Width > main->width() - 50)
            p.Width = main->width() - 50;
        ApplyPlacement(form, p);
        if (main) {
            dockWidth = qMax(dockWidth, form->width());
            main->P_Dock->dock(form, true);
            hideForm(main, form);
        }
    }
    // A width kept from a larger screen leaves the image windows at least half the frame; one too
    // narrow to use is widened.
    if (main && dockWidth > 0)
        main->P_Dock->setWidth(qBound(int(DockSite::UsableWidth), dockWidth,
                                        qMax(int(DockSite::UsableWidth), main->width() / 2)));

    for (const ToolWindowKind& k : ToolWindowKinds()) {
        ToolWindowValues* w = k.Values(v);
        if (k.Docking != ToolDocking::Carried || !w->Form)
            continue;
        FormPlacement p = w->Placement;
        if (k.KeepsWidth)
            p.Width = w->Form->width();
        ApplyPlacement(w->Form, p);
        ShowToolWindow(w->Form, w->Visible);
    }
    for (const ToolWindowKind& k : ToolWindowKinds())
        if (k.Docking == ToolDocking::Carried && k.GiveOptions && k.Live())
            k.GiveOptions(k.Live(), v);

    // The layout the user left, over the defaults above; one that does not fit is ignored. It shows
    // the carriers as they were; each window then shows with its carrier as it was left, so no
    // carrier stands empty and no window stays hidden in one.
    if (main && !v.DockLayout.isEmpty()) {
        main->restoreState(QByteArray::fromBase64(v.DockLayout.toLatin1()));
        for (const ToolWindowKind& k : ToolWindowKinds())
            if (const ToolWindowValues* w = k.Values(v); k.Docking == ToolDocking::Carried && w->Form)
                ShowToolWindow(w->Form, w->Visible);
    }

    for (const ToolWindowKind& k : ToolWindowKinds())
        if (k.Docking == ToolDocking::Bottom && k.GiveOptions && k.Live())
            k.GiveOptions(k.Live(), v);
    for (const ToolWindowKind& k : ToolWindowKinds())
        if (k.Place)
            k.Place(main, v);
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
        v.MainFormMaximized = main->isMaximized();
        v.MainFormMaximizedKnown = true;
        // A maximized frame keeps the place and size it returns to, its frame's corner as ever.
        if (const QRect normal = main->normalGeometry(); v.MainFormMaximized && normal.isValid()) {
            const QPoint frame = main->geometry().topLeft() - main->pos();
            v.MainForm = {normal.top() - frame.y(), normal.left() - frame.x(), normal.width(), normal.height()};
        }
        v.DesktopColor = tColorOf(main->mdiArea()->background().color());
        v.DockLayout = QString::fromLatin1(main->saveState().toBase64());
    }
    for (const ToolWindowKind& k : ToolWindowKinds()) {
        ToolWindowValues* w = k.Values(v);
        if (k.TakePlace || !w->Form)
            continue;
        TakePlacement(w->Form, w->Placement);
        w->Visible = isShown(w->Form);
        w->Docked = main && main->IsDocked(w->Form);
        w->Dock = main ? DockRectOf(main->GetDockPos(w->Form)) : DockRect{};
    }
    for (const ToolWindowKind& k : ToolWindowKinds())
        if (k.TakeOptions && k.Live())
            k.TakeOptions(k.Live(), v);
    for (const ToolWindowKind& k : ToolWindowKinds())
        if (k.TakePlace)
            k.TakePlace(main, v);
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
