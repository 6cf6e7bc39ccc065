// The one place where the image windows meet the rest of the program: which one is active, when
// one is made, activated, left, closing or closed, when its view, canvas or mode changes, and what
// it asks of others. Image windows emit these signals; the tool windows and the main window listen
// and answer, so an image window calls none of them and knows none of them. A notice may have any
// number of listeners; a request has exactly one answerer, named beside it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QMdiArea;
struct FileDialogRequest;
class TF_SMDI;
class TDrawObject;
class TJEXObject;
class TPath;
class TStitchObject;

class ActiveImageWindow : public QObject {
    Q_OBJECT
public:
    // The project window's commands on the points its tree has selected.
    enum PointCommand { InsertIndex, InsertMeasurement, EditComments };

    static ActiveImageWindow& instance();

    // Image windows call these two as they are activated and once they have closed.
    void activate(TF_SMDI* w) { emit activated(w); }
    void closed(TF_SMDI* w) { emit windowClosed(w); }

    // ---- what the main window tells the image windows of their surroundings ----
    QPointer<QMdiArea> area;        // where image windows are made; none: they stand alone
    QPointer<QWidget> mainWindow;   // owner of their dialogs; its place offsets their popups
    std::function<int()> leftDockWidth; // the left dock's width offsets their popups too
    // The program's main window while it stands, which answers the requests below; unset: none.
    std::function<QWidget*()> mainForm;
    QWidget* mainFormNow() const { return mainForm ? mainForm() : nullptr; }
    // The main window's image save dialog, whose file type is kept between uses; none: there is none.
    std::function<FileDialogRequest*()> imageSaveDialog;

    // ---- answers the image windows need; whoever can give them sets them ----
    // The close-project dialog: true when the window may close; none when there is no dialog to ask
    // with, and a changed project is asked about in a plain question.
    std::function<std::optional<bool>(TF_SMDI*)> askToClose;
    // True while the resolution calibration is shown: the focus stays with it.
    std::function<bool()> calibrating;
    // Before a calibration starts on `w`: false when the user keeps a running one.
    std::function<bool(TF_SMDI*)> mayStartCalibration;
    // Sends a finished message to RAXO; false when it was not sent. Unset: there is no link.
    std::function<bool(const QByteArray&)> sendToRAXO;
    // The profile window's pointing into the canvas: 0 not in use, 1 in use, 2 in use with its
    // crosshair standing for the mouse's (at the window's TrackerPos). Unset: 0.
    std::function<int()> trackerPointing;
    // The point a drag with Alt moves: the last selected in the measurement tree that is no path.
    std::function<TJEXObject*(TF_SMDI*)> selectedPoint;
    // Whether the image tree has images selected (the alignment popup's image items need some).
    std::function<bool(TF_SMDI*)> imagesSelected;

signals:
    // ---- notices: any number of listeners, none needed ----
    void created(TF_SMDI* w);
    // The tool windows bind to `w`.
    void activated(TF_SMDI* w);
    void deactivated(TF_SMDI* w);
    // Before the window's pixels and objects go: whatever works on them lets go now.
    void closing(TF_SMDI* w);
    // Its objects are gone; the remaining windows are activated next.
    void windowClosed(TF_SMDI* w);
    // Painted anew: zoom, scroll position or what is shown changed.
    void viewChanged(TF_SMDI* w);
    // The canvas grew, shrank or its images moved.
    void areaChanged(TF_SMDI* w);
    // The overview of the canvas is to be drawn again; `imageChanged`: also when not shown.
    void birdChanged(TF_SMDI* w, bool imageChanged);
    // The mouse moved over the canvas (`Mouse` and `AbsMouse` say where).
    void mouseMoved(TF_SMDI* w);
    // The screen mode or the keys held changed: the cursor and the hint follow.
    void screenModeChanged(TF_SMDI* w);
    // The caption changed: the project's name or file, or its unsaved mark.
    void captionChanged(TF_SMDI* w);
    // The user starts selecting a region to copy.
    void regionSelectionStarted(TF_SMDI* w);
    // The gray value of the first image under the mouse, -1 where it has no pixels.
    void grayUnderMouse(TF_SMDI* w, int value);
    // The list of open projects changed.
    void projectListChanged();
    // The mouse went over a tool window: the wheel scrolls there again, not the image window.
    void mouseLeftImages();

    // ---- requests: exactly one answerer each, named first ----
    // The project window (TF_Measurements): a page to the front, 0 measurements, 1 images.
    void pageRequested(TF_SMDI* w, int page);
    // The project window: a new object, whose row is there, selected and made visible in the tree.
    void objectShown(TF_SMDI* w, TJEXObject* object);
    // The project window: the selection of the points of `path` (none: of the anchor points), or
    // of the images, was cleared on the canvas; the tree's rows follow.
    void pointsUnselected(TF_SMDI* w, TPath* path);
    void imagesUnselected(TF_SMDI* w);
    // The project window: an arrow or rectangle is being placed, its editor shows it.
    void drawObjectStarted(TF_SMDI* w, TDrawObject* object);
    // The project window: a new object shown in the measurement tree as its only selected one.
    void objectSelected(TF_SMDI* w, TJEXObject* object);
    // The project window: the user clicked a point of the canvas, which was selected before or not.
    void selectionToggled(TF_SMDI* w, TJEXObject* object, bool wasSelected);
    // The project window: the user picked an image of the canvas while aligning.
    void imagePicked(TF_SMDI* w, TStitchObject* image);
    // The project window: the window's document was filled anew (a load); the trees show it whole.
    // Every other change reaches the trees as the document's own notices, row by row.
    void refillRequested(TF_SMDI* w);
    // The project window: a press on the canvas; the trees bind to the window if they show another.
    void pressed(TF_SMDI* w);
    // The project window: one of its commands on its selected points.
    void pointCommand(TF_SMDI* w, int command);
    // The project window: a key passed on to the measurement tree (arrows, Insert, Delete, I).
    void treeKey(TF_SMDI* w, int key, Qt::KeyboardModifiers keys);
    // The resolution calibration (TF_AdjustDPI) starts on `w`; the points it shows changed.
    void calibrationStarted(TF_SMDI* w);
    void calibrationChanged(TF_SMDI* w);
    // The main window (TF_Main): the window's project saved with its Save Project.
    void saveRequested(TF_SMDI* w);
    // The main window: a file the user opened, for the recent-files list.
    void fileOpened(const QString& fileName);
    // The settings dialog (TF_Setup): shown on the page with this tag.
    void setupRequested(int tag);
    // The main window: a tool window docked, floated or closed; it lays out its dock sites anew.
    void dockUpdateRequested();
    // The main window: the histogram window shown or hidden as its Window > Histogram does.
    void histogramToggled();
    // The main window: its Save Project, whichever image window is active.
    void saveProjectRequested();
    // The main window: the form leaves its bottom dock panel if it is docked there.
    void bottomUndockRequested(QWidget* form);
    // The main window: a file the user chose in the file manager, opened as a dropped file is (a
    // project, an older project or an image).
    void openRequested(const QString& fileName);

private:
    ActiveImageWindow() = default;
};
