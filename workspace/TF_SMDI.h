// The image window: one project's images stitched on a canvas, with its paths, points, anchor line
// and draw objects. The class is large, so its methods live in several files by concern:
// TF_SMDI.cpp (life cycle, actions), TF_SMDI_Canvas.cpp (zoom and coordinates),
// TF_SMDI_Paint.cpp (painting), TF_SMDI_Mouse.cpp (mouse modes), TF_SMDI_Images.cpp (images, files,
// clipboard), TF_SMDI_ImageOps.cpp (pixel operations on the images).
#pragma once

#include "project/ProjectDocument.h"
#include "project/TJEXObject.h"
#include "project/ViewTransform.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_set>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMimeData;
class QScrollBar;
class QStatusBar;
class QTimer;
class QToolButton;
class QFrame;
class QMdiSubWindow;

class DeviceContext;
class DrawingRecord;
class TFastDIB;
class TArea;
class TJEXProject;
class TJEXObject;
class TPath;
class TIndex;
class TStitchObject;
class TControlPoint;
class TDrawObject;
class TAnchorLine;

// Screen modes: what the next mouse action in an image window does.
enum : int {
    mmSelect = 0,
    mmDPIPoint1 = 2,
    mmDPIPoint2 = 3,
    mmDPIDone = 4,
    mmNewIndex = 500,
    mmNewMeasurement = 501,
    mmAlignImages = 600,
    mmSelectRegion = 900,
    mmRegionDrag = 901,
    mmArrowStart = 1000,
    mmArrowEnd = 1001,
    mmRectangleStart = 1002,
    mmRectangleEnd = 1003,
    mmAnchorLine = 2500,
};

class TF_SMDI;

// What DrawItems draws of the overlays, in their order: all that comes before the path being
// measured, its points `from` to `to` - 1 (index points and measurement points counted alike, in
// path order), and all that follows them (the rubber band, the paths after it, the drawings).
struct OverlaySpan {
    bool before = true;
    qsizetype from = 0;
    qsizetype to = std::numeric_limits<qsizetype>::max();
    bool after = true;
    bool band = true; // the rubber band from the last point drawn
};

// The drawing surface of an image window; hands its events to the window's handlers.
class TPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPaintBox(TF_SMDI* owner, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TF_SMDI* m_owner;
};

class TF_SMDI : public QWidget {
    Q_OBJECT
    friend class TPaintBox;

public:
    explicit TF_SMDI(QWidget* parent = nullptr);
    ~TF_SMDI() override;

    // ---- components ----
    QFrame* P_UpdateRAXO = nullptr;
    QToolButton* SB_UpdateRAXO = nullptr;
    TPaintBox* PB = nullptr;
    QFrame* P_Bottom = nullptr;
    QFrame* P_TopRight = nullptr;
    QFrame* P_Right = nullptr;
    QScrollBar* SB_H = nullptr;
    QScrollBar* SB_V = nullptr;
    QStatusBar* SB_MDI = nullptr;
    QList<QLabel*> SB_MDIPanels; // the five status panels
    QToolButton* SB_Size1 = nullptr;
    QToolButton* SB_SizeFit = nullptr;
    QToolButton* SB_Align = nullptr;
    QToolButton* SB_DPI = nullptr;
    QComboBox* CB_Zoom = nullptr;
    QToolButton* SB_AnchorStrict = nullptr;
    QMenu* PAB_MDI = nullptr;
    QMenu* M_Draw = nullptr;       // submenu "Draw" of PAB_MDI
    QMenu* PAB_Selected = nullptr; // popup of the image alignment mode
    QAction* M_QuitMoving = nullptr;
    QAction* M_RemoveImage = nullptr;
    QAction* M_SaveImage = nullptr;
    QAction* M_BringToFront = nullptr; // "Move to front"
    QAction* M_SendToBack = nullptr;
    QAction* M_OneUp = nullptr;
    QAction* M_OneDown = nullptr;
    QTimer* T_AntRect = nullptr;
    QTimer* T_Gesture = nullptr;

    QAction* A_SelectionMode = nullptr;
    QAction* A_NewIndex = nullptr;
    QAction* A_NewMeasurements = nullptr;
    QAction* A_Setup = nullptr;
    QAction* A_DoZoom = nullptr;
    QAction* A_InsertIndex = nullptr;
    QAction* A_InsertMeasurement = nullptr;
    QAction* A_SelectRegion = nullptr;
    QAction* A_EditInfo = nullptr;
    QAction* A_Arrow = nullptr;
    QAction* A_Rectangle = nullptr;
    QAction* A_Delete = nullptr;
    QAction* A_Align = nullptr;
    QAction* A_AnchorPoint = nullptr;

    // ---- state ----
private:
    ProjectDocument m_doc; // first: the model names below refer into it
public:
    ProjectDocument& document() { return m_doc; }
    const ProjectDocument& document() const { return m_doc; }
    bool fImageLoadError = false; // the last image load failed or was not done: closing asks nothing
    std::unique_ptr<TArea> Area;  // extent of all images
    QImage B_Background, B_Image, B_Foreground, B_Zoom, B_Bird; // paint layers (Format_RGB32)
    std::unique_ptr<TFastDIB> FX; // scratch image for magnified and overview drawing
    int TDelta_X = 0, TDelta_Y = 0; // inertia scroll speeds
    // The names below refer into the document and only read it; its operations change it.
    const int& DPI = m_doc.DPI;           // resolution of the project's images, dots per inch
    int VSTOffset = 0;              // scroll offset of the measurement tree kept for this window
    const std::vector<std::unique_ptr<TStitchObject>>& StitchList = m_doc.StitchList; // images, in drawing order
    const std::vector<std::unique_ptr<TControlPoint>>& CPList = m_doc.CPList;
    const std::vector<std::unique_ptr<TPath>>& PathList = m_doc.PathList;
    const std::vector<std::unique_ptr<TDrawObject>>& DrawList = m_doc.DrawList; // arrows and rectangles
    const std::unique_ptr<TAnchorLine>& AnchorLine = m_doc.AnchorLine;
    bool Drawing = false;   // while set, repaint requests do nothing
    bool CopyRect = false;  // a region rectangle is shown
    bool UpdateByGesture = false; // inertia moves the bars: their change handler must not repaint
    bool ALTState = false, ALTChanged = false;
    bool Closing = false;
    QPoint GestureMD, GestureMU; // paint-box points of the last press and release
    QPoint Mouse;                // last mouse position in paint-box pixels
    QPoint MouseDown;            // canvas point of the last press, moved along while dragging
    QPoint AbsMouse;             // canvas point under the mouse
    QPoint DPI1, DPI2;           // canvas points of the resolution calibration
    QPoint ClipbrdPT1, ClipbrdPT2; // corners of the region rectangle, canvas pixels
    QPoint Anchor;               // mouse position snapped to the anchor line
    const ObjectRef<TPath>& CurrentPath = m_doc.CurrentPath;   // where new points go; reads as null once the path is freed
    const ObjectRef<TIndex>& CurrentIndex = m_doc.CurrentIndex; // the index point new measurements follow; null once freed
    const std::unique_ptr<TJEXProject>& Project = m_doc.Project;
    ObjectRef<TJEXObject> DrawObject; // the arrow or rectangle being placed (owned by DrawList)
    QPoint TrackerPos; // the profile's point the tracker points at, canvas pixels
    int64_t GestureInertiaTime = 0; // duration of the last press, ms

    // ---- canvas, zoom and coordinates (TF_SMDI_Canvas.cpp) ----
    int zoom() const { return fZoom; }
    void setZoom(int value) { ApplyZoom(value); }
    double GetZoomDiv(int z) const;
    int GetPixelSize(int z) const;
    int Scale(int AValue) const;
    int ScaleBird(int AValue, int z) const;
    QPoint ToReal(int x, int y) const;
    QPoint ToScreen(QPoint p) const;
    // The zoom and scroll position as drawing project objects needs them.
    ViewTransform viewTransform() const;
    void GotoScreenPos(int x, int y);
    void UpdateArea();
    void FitToScreen();
    TStitchObject* GetStitchObjectAt(QPoint Pos) const;
    void ApplyZoom(int Value);
    void CB_ZoomChange();
    void SB_Size1Click();
    void SB_SizeFitClick();
    void SB_HChange();
    // A page step of a bar's action: what the view shows.
    void turnPage(QScrollBar* bar, int action);
    // -- end canvas --

    // ---- painting (TF_SMDI_Paint.cpp) ----
    void SmoothDraw(bool Complete);
    // A repaint once the event loop runs again, however many changes ask for it meanwhile;
    // `Complete` as SmoothDraw's. A SmoothDraw before then that draws as much takes its place.
    void scheduleRepaint(bool Complete);
    // False while the points of a long path are still being drawn in over the coming turns of the
    // event loop, after a complete repaint that would otherwise hold the window.
    bool drawingComplete() const { return !m_settling; }
    // At most this many points of the path being measured are drawn in one turn then.
    void setSettleBudget(qsizetype points) { m_settleBudget = std::max<qsizetype>(points, 1); }
    void DrawItems(DeviceContext* ACanvas);
    void DrawItems(DeviceContext* ACanvas, const OverlaySpan& span);
    // The whole canvas at 1:1; the caller sets zoom 10 before and restores it after.
    void PaintTo(QImage& ABMP, bool DrawMeasurements);
    void UpdateBird(bool ImageChanged);
    void DrawBird(int z);
    void ResampleStitchObjects(TStitchObject* ASO);
    void PBPaint();
    void T_AntRectTimer();
    // Bird zoom of an overview BirdWidth pixels wide: the first value from 20 up at which the
    // canvas fits; 0 when the width is not positive.
    int BirdZoom(int BirdWidth) const;
    // Sizes B_Bird for an overview BirdWidth pixels wide and draws it. Returns the bird zoom, 0
    // when there is none.
    int BuildBird(int BirdWidth);
    // Draws the overview of `size` at bird zoom `z` into B_Bird when anything shown on it changed
    // since the last time, or when `force`d; false when there is no memory for it (the old one
    // stays).
    bool RenderBird(QSize size, int z, bool force);

private:
    // SmoothDraw without handing the result to the paint box; returns where B_Foreground may show
    // other pixels than before.
    QRegion composeLayers(bool Complete);
    // Draws B_Background anew; returns the part it changed.
    QRegion paintBackground();
    QRect m_cull; // the part of DrawItems' target that is seen, in its coordinates; null: all of it
    std::shared_ptr<DrawingRecord> m_overlays; // the overlays as B_Foreground shows them
    qint64 m_overlaysOn = 0;                   // B_Foreground's cache key once they were drawn
    std::shared_ptr<DrawingRecord> m_spareOverlays; // the record before, emptied for the next one
    // B_Background with the overlay calls before m_overlays' mark drawn on, while m_prefixKept and
    // B_Background's cache key is m_prefixOn: all that lies beneath the rubber band, so a mouse
    // move or a click draws again only what follows it, and what the click added.
    QImage m_prefix;
    bool m_prefixKept = false;
    qint64 m_prefixOn = 0;
    // B_Background with the overlays drawn on that come before the last points of the path being
    // measured, so that a click records and draws what it adds, not every point in sight. It holds
    // the first m_settledPoints points of m_settledPath (none when negative), drawn over the
    // background of cache key m_settledOn with the view and settings m_settledKey stands for,
    // while those points still hash to m_settledHash.
    QImage m_settled;
    qint64 m_settledOn = 0;
    quint64 m_settledKey = 0;
    const void* m_settledPath = nullptr; // compared, never followed
    qsizetype m_settledPoints = -1;
    quint64 m_settledHash = 0;
    // m_settled is being brought up to the last points by m_settleBudget points a turn; the
    // overlays leave the rest out until it is.
    bool m_settling = false;
    qsizetype m_settleBudget = 100'000;
    bool m_settleQueued = false;
    void settleNextPart();
    bool m_overlaysOnSettled = false; // m_overlays were drawn over m_settled, not B_Background
    // Brings m_settled up to date for this repaint, `complete` or not. Returns the first point of
    // the path being measured that the overlays still draw, or -1 when m_settled is not used.
    // `changed` gets where m_settled changed beneath the overlays drawn last; `keyBefore` its
    // cache key before this repaint, 0 when it was drawn anew.
    qsizetype settleOverlays(const QRect& layer, bool complete, QRegion& changed, qint64& keyBefore);
    // Where B_Background holds the area fill of the noted colour and brush, while its cache key is
    // the noted one: a complete repaint fills only where the fill is not yet.
    QRegion m_areaShown;
    qint64 m_areaShownOn = 0;
    int m_areaShownColor = -1, m_areaShownBrush = -1;
    // Images whose zoomed copy is sized but not yet filled; the next complete repaint fills them.
    std::unordered_set<const TStitchObject*> m_zoomCopiesDue;
    void buildDueZoomCopies();
    // ResampleStitchObjects for a new zoom: the pixels stay as they are.
    void requestZoomCopies(TStitchObject* ASO);
    // What B_Bird was drawn from: its size and bird zoom, the area fill and each image's place,
    // state and pixels. A pan or zoom of the window changes none of it and only moves the frame.
    std::vector<qint64> birdSource(int z, QSize size) const;
    std::vector<qint64> m_birdDrawnFrom;

public:
    // -- end painting --

    // ---- mouse modes and measuring clicks (TF_SMDI_Mouse.cpp) ----
    int ScreenMode() const { return fScreenMode; }
    void ApplyScreenMode(int Value);
    void PBMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void PBMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y);
    void PBMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void T_GestureTimer();
    void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift);
    void FormKeyUp(int& Key, Qt::KeyboardModifiers Shift);
    void PAB_MDIPopup();
    void PAB_SelectedPopup();
    void SB_DPIMouseDown(Qt::MouseButton Button);
    void SB_AnchorStrictClick();
    void A_SelectRegionExecute();
    void A_ArrowExecute();
    void A_RectangleExecute();
    void SetInfoBar();
    int GetAnchorPos(int& AnchorCX, int& AnchorCY);
    // Screen point at which a right click at paint-box point (X, Y) opens its popup menu.
    QPoint popupPosition(int X, int Y) const;
    bool m_edgeMovePending = false; // the edge scroll has queued a move at the resting mouse
    // -- end mouse --

    // ---- images, loading, stitching, saving and clipboard (TF_SMDI_Images.cpp) ----
    void LoadMultiImages(const QStringList& FileList);
    // Loads dropped files as a list, then rebuilds the trees and fits the window to the screen.
    void AcceptFiles(const QStringList& files);
    // Opens one image file as a new image right of the canvas. 0: loaded, or nothing done when the
    // file does not exist. -1: undecodable, reported; a window without data then closes itself,
    // one that holds data stays as it was.
    int LoadImage(const QString& AFilename, bool DoLoad);
    // Adds a bitmap as "Not saved" below and right of the canvas. Returns the number of images,
    // unchanged when the bitmap is null, cannot be converted or the user cancelled its conversion
    // (then `cancelled` is set, and nothing is shown or marked). The conversion runs on a worker
    // with the progress box while events run, as a picture file's decode does. A bitmap refused
    // is logged, and `failure` says why (its size, when that was the reason) for the caller's box.
    int LoadImageFromHandle(const QImage& AnImage, bool* cancelled = nullptr, QString* failure = nullptr);
    // Reads the image's pixels from its file, DropBorder (clamped) dropped on every side. A missing
    // file reads nothing; an undecodable one raises EInvalidGraphic and leaves FD as it was.
    void ReloadImage(TStitchObject* ASO);
    // Writes FD by the extension: .bmp, .jpg (quality 95), .png, .tif or .tiff (lossless), with
    // the window's resolution. 0 written; -1 failed or another extension, told in an error
    // box with what could not be written and why, an existing file kept.
    int SaveImage(TStitchObject* ASO, const QString& AFilename);
    // Puts the image into AFilename as Save Project and images to keeps it: an unchanged image whose
    // file exists is copied byte for byte, whatever its kind; any other is written by SaveImage. 0
    // done: the image names AFilename and is unchanged; -1 failed, told in an error box, an existing
    // file kept and the image as it was.
    int KeepImageAs(TStitchObject* ASO, const QString& AFilename);
    // FD went whole into AFilename: the image names that file now, unchanged, and drops no border of
    // it. A border it dropped of its old file is a change of the project file, which says so.
    void ImageSavedAs(TStitchObject* ASO, const QString& AFilename);
    // The image of exactly this name, else the first whose name differs only in case; none.
    TStitchObject* GetStitchObjectByFilename(const QString& AFilename) const;
    QList<TStitchObject*> GetSelectedStitchObject() const;
    bool ImagesAreSave() const;
    // After its pixels changed: the image is marked changed, and the project too when its file
    // holds the pixels (embedded), since the project file then no longer matches them.
    void MarkImageChanged(TStitchObject* so);
    // The project file holds everything: the project is unchanged, has a file, and every changed
    // image is embedded in it (an image saved to its own file is no longer changed).
    bool ProjectSaved() const;
    // Changed images whose pixels neither their file nor the project file would hold.
    bool HasChangedImagesOutsideProject() const;
    // No project file holds the project, and it has an image or a point: it is never saved.
    bool HasWorkWithoutFile() const;
    bool HasMeasurements() const; // the first path holds an index point
    void CopyToClipBoard();
    void PasteFromClipBoard();
    void MergeFromClipBoard();
    // -- end images --

    // ---- image operations (TF_SMDI_ImageOps.cpp) ----
    // Every image. The first-image operations below log a failure and change nothing on a window
    // without images or with arguments that make no image.
    void DoSharpen();
    void DoSoften();
    void DoInvert();
    void Resample(int x1, int y1);
    void RotateFree(double Angle, bool smooth);
    void Rotate90(bool clockwise);
    void Mirror(bool Horizontally);
    // Color $00BBGGRR; a system colour (top bit set) is refused.
    void AddBorder(int x1, int y1, int x2, int y2, bool symmetric, uint32_t Color);
    // -- end image operations --

    // The zoomed copies of every image made anew, then a complete repaint.
    void RebuildImages();
    // The project just filled in: the trees refilled, the canvas measured, fitted into the
    // window, painted and captioned. Runs when the document announces it is loaded.
    void ShowLoadedProject();

    // ---- life cycle and commands (TF_SMDI.cpp) ----
    void FormShow();
    void FormActivate();
    void FormDeactivate();
    bool FormCloseQuery(); // true: the window may close
    // The project or one of its images holds work that is in no file.
    bool HasUnsavedWork() const;
    // The close-project dialog (or, without it, a question about unsaved work); false: cancelled.
    bool AskToClose();
    void FormClose();
    void FormResize();
    void ClearData(bool Data, bool Images);
    void SetCaption();
    void UpdateDOState();
    void AM_MDIUpdate();
    void A_SelectionModeExecute();
    void A_NewIndexExecute();
    void A_NewMeasurementsExecute();
    void A_SetupExecute();
    void A_InsertIndexExecute();
    void A_InsertMeasurementExecute();
    void A_EditInfoExecute();
    void A_DeleteExecute();
    void A_AnchorPointExecute();
    void A_AlignExecute();
    void A_AlignUpdate();
    void SB_AlignClick();
    void SB_UpdateRAXOClick();
    void M_QuitMovingClick();
    // The QMdiSubWindow that holds this window, or none when it stands alone.
    QMdiSubWindow* mdiFrame() const;
    // Makes it the active window of its area (and shows it normal when it was minimised).
    void ActivateInFrame();
    // The first selected object in the measurement tree's order: the anchor points, then for each
    // path the path, its drawn objects, its index points each followed by its measurement points.
    TJEXObject* FirstSelectedObject() const;
    // -- end life cycle --

signals:
    // The window was activated, painted or is closing: tool windows refresh from it.
    void activated(TF_SMDI* window);
    void closing(TF_SMDI* window);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void createActions();
    void createMenus();
    void connectComponents();
    void placeStatusButtons();
    void attachToFrame();
    void frameStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState);
    void setScreenCursor();
    // Canvas length of a screen length at the current zoom, rounded (halves to even).
    qint64 canvasLength(qint64 screenLength) const;

    // Repaints what the document announces, as one repaint per pass of the event loop.
    void listenToDocument();
    void runScheduledRepaint();

    const int& fZoom = m_doc.Zoom; // 1..999; 10 is 1:1
    bool m_repaintScheduled = false; // a scheduled repaint has not run yet
    bool m_repaintComplete = false;  // it is a complete one
    size_t m_imagesOnCanvas = 0;     // images the canvas was last sized for on their coming or going
    int fScreenMode = 0;  // see the mm* values
    bool ImageMoving = false; // images are being dragged in image alignment
    bool m_dragAsAlt = false; // a middle-button drag is under way: it stands for Alt with the left button
    QPointer<QMdiSubWindow> m_frame; // the sub-window whose activation this window follows
};

// The window of the image area's active sub-window, or of its current one while the area has no
// focus; none without an area and for a window that is closing.
TF_SMDI* ActiveImageChild();

// SaveImage writes a file of this name's kind.
bool CanSaveImageAs(const QString& fileName);

// Loads a list of image files into a window, or into a new one when none is given.
TF_SMDI* LoadImageFiles(TF_SMDI* window, const QStringList& files);

// A new image window, placed in the main window's MDI area when there is one, and shown.
TF_SMDI* CreateImageWindow();

// Closes a window that holds nothing worth keeping without asking, and without handing its
// resolution on to the next new window.
void DiscardImageWindow(TF_SMDI* w);

// The open image windows (created and not yet closing): those in the main window's MDI area in its
// child order, then any others in creation order.
QList<TF_SMDI*> ImageWindows();

// Says that an image file could not be read, and `reason` when given: a box and a line in the log.
void ReportImageLoadFailure(const QString& fileName, const QString& reason = QString());

// The name of an unsaved project in `window`: "New Project " + the number of open image windows,
// or the next number that no other open window's project bears.
QString NewProjectName(const TF_SMDI* window);

// Bytes of the request that asks RAXO to reload a project's path: "JEX", "RELOAD", the project
// file and the path's GUID on CR LF separated lines, nothing after the GUID, in Windows-1252.
QByteArray RAXOReloadRequest(const QString& projectFile, const QString& pathGUID);
