// Project tool window: components, the two trees, selection both ways, check boxes, editing,
// popups, the unit combo and the header popup.
#include "workspace/TF_Measurements.h"

#include "controls/TPageControlEx.h"
#include "platform/Dialogs.h"
#include "platform/ShownText.h"
#include "project/Helpers.h"
#include "project/ProjectDocument.h"
#include "project/Settings.h"
#include "project/TJEXObject.h"
#include "project/TStitchObject.h"
#include "workspace/ActiveImageWindow.h"
#include "workspace/FileListModel.h"
#include "workspace/ForwardedCommand.h"
#include "workspace/TF_EditDrawObject.h"
#include "workspace/HelpersWidgets.h"
#include "workspace/ImageTreeModel.h"
#include "workspace/MeasurementTreeModel.h"
#include "workspace/MeasurementTreeView.h"
#include "workspace/PartsInTurn.h"
#include "workspace/TF_ImageInfo.h"
#include "workspace/TF_SMDI.h"
#include "workspace/ToolWindows.h"

#include <QAbstractProxyModel>
#include <QCoreApplication>
#include <QAction>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

// A raw pointer, cleared by the destructor when it points here; the queries installed for the
// image windows reach the project window only through it.
TF_Measurements* F_Measurements = nullptr;

namespace {

bool isPoint(const TJEXObject* o)
{
    // A null object is no point, since dynamic_cast of null gives null.
    return dynamic_cast<const TIndex*>(o) || dynamic_cast<const TMeasurement*>(o);
}

} // namespace

TF_Measurements::TF_Measurements(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    // The order matters: actions come before the menus that list them, and components before the
    // connections to them.
    giveWayToQuestions(this);
    setWindowTitle(QStringLiteral("Project"));
    setMinimumSize(20, 200);
    // Docked among other windows the tree scrolls: a few rows leave room for the windows whose
    // contents cannot scroll.
    SetDockedMinimumHeight(this, 130);
    setMaximumWidth(800);
    createActions();
    createMenus();
    createComponents();
    connectComponents();
    resize(300, 500);
    // Sets the commands' states for a window with nothing bound yet.
    AM_MeasurementsUpdate();
    // The image windows are listened to last, once every tree and action they reach exists.
    listenToImageWindows();
}

void TF_Measurements::listenToImageWindows()
{
    ActiveImageWindow& windows = ActiveImageWindow::instance();
    connect(&windows, &ActiveImageWindow::created, this, [this](TF_SMDI* w) {
        // The sapwood command sits in the window's menu before the anchor point; the menu's image
        // items pass on to the image tree's commands.
        if (A_Sapwood) {
            w->PAB_MDI->insertAction(w->A_AnchorPoint, A_Sapwood);
            // The window is held by a QPointer since the menu may outlive it; sapwood is offered
            // only when the first selected row is a point and the window has a current path.
            connect(w->PAB_MDI, &QMenu::aboutToShow, A_Sapwood, [this, w = QPointer<TF_SMDI>(w)] {
                if (!w)
                    return;
                TJEXObject* first = FirstSelectedObject();
                const bool point = dynamic_cast<TIndex*>(first) || dynamic_cast<TMeasurement*>(first);
                A_Sapwood->setEnabled(point && w->CurrentPath != nullptr);
            });
        }
        ForwardCommand(w->M_RemoveImage, A_RemoveImage);
        ForwardCommand(w->M_SaveImage, A_SaveImageAs);
        ForwardCommand(w->M_BringToFront, PM_SOMoveToFront);
        ForwardCommand(w->M_SendToBack, PM_SOSendToBack);
        ForwardCommand(w->M_OneUp, PM_SOOneUp);
        ForwardCommand(w->M_OneDown, PM_SOOneDown);
    });
    // Activation rebuilds both trees from the window's objects.
    connect(&windows, &ActiveImageWindow::activated, this, [this](TF_SMDI* w) { FillMeasurements(w, true); });
    // Deactivation writes the tree's offset, expansion and selection back to the window and its
    // objects, which the next activation reads again.
    connect(&windows, &ActiveImageWindow::deactivated, this, [this](TF_SMDI* w) { SaveVSTState(w); });
    // Whatever window closes, the trees let go before its objects do and show none after.
    connect(&windows, &ActiveImageWindow::closing, this, [this] { ClearAll(); });
    // FillProject with no window leaves both trees empty.
    connect(&windows, &ActiveImageWindow::windowClosed, this, [this] { FillProject(nullptr); });
    connect(&windows, &ActiveImageWindow::pressed, this, [this](TF_SMDI* w) {
        // A press in the window already bound changes nothing here.
        if (MDIForm() != w)
            FillMeasurements(w, false);
    });
    connect(&windows, &ActiveImageWindow::refillRequested, this, [this](TF_SMDI* w) { FillMeasurements(w, false); });
    // The rows of the bound window's objects are there already: the tree only selects and shows.
    connect(&windows, &ActiveImageWindow::objectShown, this, [this](TF_SMDI* w, TJEXObject* o) {
        // A window not yet bound is rebuilt, which selects its rows from the objects' own marks.
        if (MDIForm() != w) {
            FillMeasurements(w, false);
        } else if (o && o->selected) {
            // m_filling keeps VSTChange from running: the object is selected already and the row
            // only follows it.
            m_filling = true;
            selectNode(GetNodeByObject(o), true);
            m_filling = false;
            showRingCount();
            AM_MeasurementsUpdate();
        }
        // The object is scrolled to in either case.
        MakeVisible(w, o);
    });
    connect(&windows, &ActiveImageWindow::objectSelected, this, [this](TF_SMDI* w, TJEXObject* o) {
        if (MDIForm() != w)
            FillMeasurements(w, false);
        // SelectOnly clears the tree's selection and selects this object alone; the change reaches
        // VSTChange, which writes it to the objects.
        SelectOnly(o);
    });
    // Drawn objects are edited from the project window, which makes the editor when there is none.
    connect(&windows, &ActiveImageWindow::drawObjectStarted, this,
            [](TF_SMDI*, TDrawObject* object) { EditDrawObjectForm()->Edit(object); });
    connect(&windows, &ActiveImageWindow::imagePicked, this, [this](TF_SMDI* w, TStitchObject* so) {
        // FillProject keeps the offset it finds, so the row just scrolled into view stays there
        // after the rebuild.
        SOMakeVisible(w, so);
        FillProject(w);
    });
    connect(&windows, &ActiveImageWindow::selectionToggled, this,
            [this](TF_SMDI*, TJEXObject* o, bool wasSelected) { ToggleSelection(GetNodeByObject(o), wasSelected); });
    connect(&windows, &ActiveImageWindow::pointsUnselected, this, [this](TF_SMDI* w, TPath* path) {
        // The image window cleared its points' marks already; a click must not walk them again.
        if (path)
            deselectPointRows(path);
        else
            UnselectAnchorPoints(w);
    });
    // Only the images' Selected flags are cleared; the image tree's rows are left as they are.
    connect(&windows, &ActiveImageWindow::imagesUnselected, this, [this](TF_SMDI* w) { UnselectStitchObjects(w); });
    connect(&windows, &ActiveImageWindow::pageRequested, this, [this](TF_SMDI*, int page) {
        // Page 0 is the measurement tree; any other number shows the image tree.
        if (page == 0)
            ShowMeasurementsPage();
        else
            ShowImagesPage();
    });
    connect(&windows, &ActiveImageWindow::pointCommand, this, [this](TF_SMDI*, int command) {
        // Any command other than the two inserts edits the point's infos.
        switch (command) {
        case ActiveImageWindow::InsertIndex:
            InsertIndex();
            break;
        case ActiveImageWindow::InsertMeasurement:
            InsertMeasurement();
            break;
        default:
            EditInfos();
            break;
        }
    });
    connect(&windows, &ActiveImageWindow::treeKey, this, [this](TF_SMDI*, int key, Qt::KeyboardModifiers keys) {
        // Up and Down go to the measurement tree as a made-up key press, so its current row moves
        // as if the key were pressed there; every other key goes through FormKeyDown.
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            QKeyEvent press(QEvent::KeyPress, key, keys);
            QCoreApplication::sendEvent(VST, &press);
        } else {
            FormKeyDown(key, keys);
        }
    });
    // Its rows show which images are displayed.
    connect(&windows, &ActiveImageWindow::viewChanged, this, [this](TF_SMDI* w) {
        // Only the bound window's view changes matter to the image tree's rows.
        if (MDIForm() == w)
            VST_SO->viewport()->update();
    });
    // The two queries are installed once, together; they read the tree through F_Measurements, so
    // they answer null and false once this window is gone.
    if (!windows.selectedPoint) {
        windows.selectedPoint = [](TF_SMDI*) { return F_Measurements ? F_Measurements->GetSelectedMeasurement() : nullptr; };
        windows.imagesSelected = [](TF_SMDI*) {
            return F_Measurements && F_Measurements->VST_SO->selectionModel()->hasSelection();
        };
    }
}

TF_Measurements::~TF_Measurements()
{
    // The destroyed connection is cut first, so its lambda cannot run against a window being torn
    // down.
    disconnect(m_boundGone);
    if (F_Measurements == this)
        F_Measurements = nullptr;
}

TF_SMDI* TF_Measurements::MDIForm() const
{
    // Null once the bound window is destroyed, since it is held by a QPointer.
    return m_mdiForm.data();
}

// ---- setup -------------------------------------------------------------------------------------

void TF_Measurements::createComponents()
{
    // Two pages, images first in tab order but measurements shown at start; each tree has its own
    // model.
    PCE = new TPageControlEx(this);
    TS_Images = new QWidget;
    TS_Measurements = new QWidget;
    PCE->addTab(TS_Images, QStringLiteral("Images"));
    PCE->addTab(TS_Measurements, QStringLiteral("Measurements"));
    PCE->setCurrentWidget(TS_Measurements);

    m_soModel = new ImageTreeModel(this);
    VST_SO = new QTreeView(TS_Images);
    VST_SO->setModel(m_soModel);
    // Extended selection lets rows be picked with Ctrl and Shift; selecting rows covers every
    // column.
    VST_SO->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VST_SO->setSelectionBehavior(QAbstractItemView::SelectRows);
    VST_SO->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VST_SO->setContextMenuPolicy(Qt::CustomContextMenu);
    // Drops are taken on the viewport, where the mouse actually is, and judged in eventFilter.
    VST_SO->setAcceptDrops(true);
    VST_SO->viewport()->setAcceptDrops(true);
    VST_SO->setDropIndicatorShown(false);
    VST_SO->header()->setStretchLastSection(true);
    VST_SO->setColumnWidth(ImageTreeModel::ColName, 180);
    VST_SO->setColumnWidth(ImageTreeModel::ColSize, 226);
    VST_SO->setColumnWidth(ImageTreeModel::ColState, 22);
    // The state column moves to the first place on screen while the name column keeps the tree's
    // indentation and expand marks.
    VST_SO->header()->moveSection(VST_SO->header()->visualIndex(ImageTreeModel::ColState), 0);
    VST_SO->setTreePosition(ImageTreeModel::ColName);
    auto* soLayout = new QVBoxLayout(TS_Images);
    soLayout->setContentsMargins(0, 0, 0, 0);
    soLayout->addWidget(VST_SO);

    m_model = new MeasurementTreeModel(this);
    VST = new MeasurementTreeView(TS_Measurements);
    VST->setModel(m_model);
    VST->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VST->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells are edited by a click into a row already selected or by the edit key, so a single
    // click only selects.
    VST->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    VST->setExpandsOnDoubleClick(true);
    VST->setAllColumnsShowFocus(true);
    // Every row is one line high: the view need not ask each of tens of thousands of rows for its
    // height after a row comes or goes.
    VST->setUniformRowHeights(true);
    // Both the rows and the header open popups of their own.
    VST->setContextMenuPolicy(Qt::CustomContextMenu);
    VST->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    VST->header()->setStretchLastSection(true);
    // Narrow enough that the widths show beside the names in the project window's first width.
    const int widths[MeasurementTreeModel::ColumnCount] = {125, 40, 65, 98};
    for (int c = 0; c < MeasurementTreeModel::ColumnCount; ++c)
        VST->setColumnWidth(c, widths[c]);
    auto* vstLayout = new QVBoxLayout(TS_Measurements);
    vstLayout->setContentsMargins(0, 0, 0, 0);
    vstLayout->addWidget(VST);

    SB_Measure = new QStatusBar(this);
    SB_Measure->setSizeGripEnabled(false);
    SB_Measure->setAutoFillBackground(true);
    QPalette pal = SB_Measure->palette();
    pal.setColor(QPalette::Window, Qt::white);
    SB_Measure->setPalette(pal);
    // The first status panel labels the combo; the last takes the remaining width.
    SB_MeasurePanel0 = new QLabel(QStringLiteral("Units"), SB_Measure);
    SB_MeasurePanel0->setFixedWidth(40);
    CB_Units = new QComboBox(SB_Measure);
    CB_Units->addItems({QStringLiteral("cm"), QStringLiteral("mm"), QStringLiteral("1/10th mm"),
                        QStringLiteral("1/100th mm"), QStringLiteral("inch"), QStringLiteral("1/10th inch"),
                        QStringLiteral("1/100th inch"), QStringLiteral("pixels")});
    CB_Units->setFixedWidth(100);
    // Index 3, "1/100th mm", holds only until placeUnitCombo applies the saved setting when the
    // window is shown.
    CB_Units->setCurrentIndex(3);
    SB_MeasurePanel2 = new QLabel(SB_Measure);
    SB_MeasurePanel2->setMinimumWidth(200);
    SB_MeasurePanel2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SB_Measure->addWidget(SB_MeasurePanel0);
    SB_Measure->addWidget(CB_Units);
    SB_Measure->addPermanentWidget(SB_MeasurePanel2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PCE, 1);
    layout->addWidget(SB_Measure);
}

void TF_Measurements::createActions()
{
    // An iconSlot below zero means no icon; a null handler means the action is connected
    // elsewhere.
    auto action = [this](const QString& text, int iconSlot, void (TF_Measurements::*handler)()) {
        auto* a = new QAction(text, this);
        if (iconSlot >= 0)
            a->setIcon(MeasurementTreeModel::IL(iconSlot));
        if (handler)
            connect(a, &QAction::triggered, this, handler);
        return a;
    };
    A_NewPath = action(QStringLiteral("New Path"), 3, &TF_Measurements::A_NewPathExecute);
    A_DeletePath = action(QStringLiteral("Delete Path"), 4, &TF_Measurements::A_DeletePathExecute);
    A_ActivatePath = action(QStringLiteral("Activate Path"), -1, &TF_Measurements::A_ActivatePathExecute);
    A_PathInfo = action(QStringLiteral("Path info"), 10, &TF_Measurements::A_PathInfoExecute);
    A_PathProperties = action(QStringLiteral("Edit properties"), 5, &TF_Measurements::A_PathPropertiesExecute);
    PM_Pith = action(QStringLiteral("Pith"), -1, &TF_Measurements::PM_PithClick);
    PM_Pith->setCheckable(true);
    A_Sapwood = action(QStringLiteral("Set/Clear Sapwood border"), -1, &TF_Measurements::A_SapwoodExecute);
    A_InsertIndex = action(QStringLiteral("Insert Index"), 6, &TF_Measurements::A_InsertIndexExecute);
    PM_InsertMeasurement = action(QStringLiteral("Insert Measurement"), -1, &TF_Measurements::PM_InsertMeasurementClick);
    PM_DeleteIndex = action(QStringLiteral("Delete Index"), 4, &TF_Measurements::PM_DeleteIndexClick);
    PM_DeleteMeasurements = action(QStringLiteral("Delete Measurements"), 4, &TF_Measurements::PM_DeleteMeasurementsClick);
    A_CreateNewPathFromData = action(QStringLiteral("Create new path from here"), -1,
                                     &TF_Measurements::A_CreateNewPathFromDataExecute);
    A_RemoveAllAnchorPoints = action(QStringLiteral("Remove all anchor points"), 4,
                                     &TF_Measurements::A_RemoveAllAnchorPointsExecute);
    A_DeleteDO = action(QStringLiteral("Delete"), 4, &TF_Measurements::A_DeleteDOExecute);
    A_EditDO = action(QStringLiteral("Edit"), -1, &TF_Measurements::A_EditDOExecute);
    PM_EditInfo = new QAction(QStringLiteral("Edit info"), this);
    // Edit info passes on to the bound window's own command, so the two stay one command.
    connect(PM_EditInfo, &QAction::triggered, this, [this] {
        if (TF_SMDI* f = MDIForm(); f && f->A_EditInfo)
            f->A_EditInfo->trigger();
    });

    // The three header items share one handler, which reads all three marks.
    PM_HeaderInfo = action(QStringLiteral("Info"), -1, &TF_Measurements::PM_HeaderClick);
    PM_HeaderDistance = action(QStringLiteral("Distance"), -1, &TF_Measurements::PM_HeaderClick);
    PM_HeaderCoordinates = action(QStringLiteral("Coordinates"), -1, &TF_Measurements::PM_HeaderClick);
    for (QAction* a : {PM_HeaderInfo, PM_HeaderDistance, PM_HeaderCoordinates})
        a->setCheckable(true);

    // Image-tree commands.
    A_SaveProject = action(QStringLiteral("&Save project"), -1, &TF_Measurements::PM_SaveProjectClick);
    A_ExportImageToSingleFile = action(QStringLiteral("Export as single image"), -1,
                                       &TF_Measurements::A_ExportImageToSingleFileExecute);
    PM_SOVisible = action(QStringLiteral("Visible"), -1, &TF_Measurements::PM_VisibleClick);
    PM_SOVisible->setCheckable(true);
    // These four are connected below to PM_TopClick, which is told which of them fired.
    PM_SOMoveToFront = action(QStringLiteral("Move to front"), -1, nullptr);
    PM_SOMoveToFront->setIcon(ImageTreeModel::IL_SO(12));
    PM_SOSendToBack = action(QStringLiteral("Send to back"), -1, nullptr);
    PM_SOSendToBack->setIcon(ImageTreeModel::IL_SO(13));
    PM_SOOneUp = action(QStringLiteral("One up"), -1, nullptr);
    PM_SOOneDown = action(QStringLiteral("One down"), -1, nullptr);
    for (QAction* a : {PM_SOMoveToFront, PM_SOSendToBack, PM_SOOneUp, PM_SOOneDown})
        connect(a, &QAction::triggered, this, [this, a] { PM_TopClick(a); });
    A_RemoveImage = action(QStringLiteral("Remove image from project"), -1, &TF_Measurements::PM_RemoveClick);
    A_RemoveImage->setIcon(ImageTreeModel::IL_SO(10));
    A_ExtractImage = action(QStringLiteral("Extract Image to new project"), -1, &TF_Measurements::PM_ExtractImageClick);
    A_SaveImageAs = action(QStringLiteral("&Save image as..."), -1, &TF_Measurements::PM_SaveImageClick);
    A_SaveImageAs->setIcon(ImageTreeModel::IL_SO(2));
    A_RevertImage = action(QStringLiteral("&Revert to saved image"), -1, &TF_Measurements::M_RevertClick);
    A_RevertImage->setIcon(ImageTreeModel::IL_SO(11));
    A_ImageInformation = action(QStringLiteral("Image information"), 13, nullptr);
    // Only the first selected node in allNodes order is looked at; when that is the project row
    // rather than an image, no window opens. exec blocks until the information window closes.
    connect(A_ImageInformation, &QAction::triggered, this, [this] {
        for (TreeNode* node : m_soModel->allNodes()) {
            if (!VST_SO->selectionModel()->isSelected(m_soModel->indexFromNode(node)))
                continue;
            if (TStitchObject* so = m_soModel->imageOf(node); so && F_ImageInfo) {
                F_ImageInfo->SO = so;
                F_ImageInfo->exec();
            }
            return;
        }
    });
}

void TF_Measurements::createMenus()
{
    // A null entry in the list becomes a separator.
    auto menu = [this](std::initializer_list<QAction*> items) {
        auto* m = new QMenu(this);
        for (QAction* a : items) {
            if (a)
                m->addAction(a);
            else
                m->addSeparator();
        }
        return m;
    };
    PAB_Empty = menu({A_NewPath});
    PAB_AnchorLine = menu({A_RemoveAllAnchorPoints});
    // Left empty; showVSTPopup does not open an empty menu.
    PAB_AnchorPoint = menu({});
    PAB = menu({A_DeleteDO, A_EditDO});
    // The default action is the one the menu shows in bold.
    PAB->setDefaultAction(A_EditDO);
    PAB_Path = menu({A_ActivatePath, A_NewPath, A_DeletePath, nullptr, PM_Pith, nullptr, A_PathInfo, A_PathProperties});
    PAB_Index = menu({A_InsertIndex, PM_DeleteIndex, PM_EditInfo, A_CreateNewPathFromData, nullptr, A_Sapwood,
                      nullptr, A_NewPath});
    PAB_Measurement = menu({A_InsertIndex, nullptr, PM_InsertMeasurement, PM_DeleteMeasurements, PM_EditInfo,
                            A_CreateNewPathFromData, nullptr, A_Sapwood, nullptr, A_NewPath});
    PAB_Project = menu({A_SaveProject, A_ExportImageToSingleFile});
    PAB_SO = menu({PM_SOVisible, nullptr, PM_SOMoveToFront, PM_SOSendToBack, PM_SOOneUp, PM_SOOneDown, nullptr,
                   A_RemoveImage, nullptr, A_ExtractImage, A_SaveImageAs, A_RevertImage, A_ImageInformation});
    PM_Header = menu({PM_HeaderInfo, PM_HeaderDistance, PM_HeaderCoordinates});
    // The marks are set from the columns' visibility just before the menu shows.
    connect(PM_Header, &QMenu::aboutToShow, this, &TF_Measurements::PM_HeaderPopup);
}

void TF_Measurements::connectComponents()
{
    // m_filling marks selection changes made by code, which must not be written back to the
    // objects; only the user's changes reach VSTChange.
    connect(VST->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_filling)
            VSTChange();
    });
    connect(VST_SO->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_filling)
            VST_SOChange();
    });
    connect(VST, &QTreeView::expanded, this, &TF_Measurements::VSTExpanded);
    connect(VST, &QTreeView::collapsed, this, &TF_Measurements::VSTCollapsed);
    connect(VST, &QTreeView::doubleClicked, this, &TF_Measurements::VSTDblClick);
    connect(VST, &QWidget::customContextMenuRequested, this, &TF_Measurements::showVSTPopup);
    connect(VST_SO, &QWidget::customContextMenuRequested, this, &TF_Measurements::showSOPopup);
    connect(VST->header(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PM_Header->popup(VST->header()->mapToGlobal(pos)); });
    connect(CB_Units, &QComboBox::currentIndexChanged, this, &TF_Measurements::CB_UnitsChange);
    // The model calls back when a check box or a cell's text changes.
    m_model->onChecked = [this](TJEXObject* o) { VSTChecked(o); };
    m_model->onEdited = [this](TJEXObject* o, int column) { VSTNewText(o, column); };
    // The view lays out every row of an open path at once, a million in a sixth of a second; in
    // parts it answers in between. The first part fills many screens, and costs the take-over of
    // a read project little.
    m_model->setHandOutParts(20'000, 100'000);
    // When a part of a long path's rows reaches the view, those rows are expanded and selected as
    // their objects say.
    m_model->onHandedOut = [this](const TreeNode* parent, int first, int last) { followRows({}, parent, first, last); };

    // Both the trees and their viewports are filtered, since mouse events go to the viewport and
    // keys to the tree; mouse tracking brings moves with no button pressed.
    for (QWidget* w : {static_cast<QWidget*>(VST), VST->viewport(), static_cast<QWidget*>(VST_SO), VST_SO->viewport()}) {
        w->installEventFilter(this);
        w->setMouseTracking(true);
    }
    // A press on the status bar opens the unit combo.
    SB_Measure->installEventFilter(this);
}

void TF_Measurements::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeUnitCombo();
}

void TF_Measurements::placeUnitCombo()
{
    // The combo already sits in the second status panel; it only takes the current unit.
    CB_Units->setFrame(false);
    CB_Units->setVisible(true);
    const QSignalBlocker block(CB_Units);
    // The blocker keeps CB_UnitsChange from redrawing every image window for a value that is
    // already the setting; a setting out of range leaves no unit chosen, which CB_UnitsChange
    // would ignore anyway.
    CB_Units->setCurrentIndex(SettingUnits >= 0 && SettingUnits < CB_Units->count() ? SettingUnits : -1);
}

// ---- events ------------------------------------------------------------------------------------

void TF_Measurements::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    // A key that FormKeyDown sets to zero has been handled and goes no further; any other key goes
    // on to QWidget.
    FormKeyDown(key, event->modifiers());
    if (key == 0)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

bool TF_Measurements::eventFilter(QObject* watched, QEvent* event)
{
    const bool inVST = watched == VST || watched == VST->viewport();
    const bool inSO = watched == VST_SO || watched == VST_SO->viewport();
    if (watched == SB_Measure && event->type() == QEvent::MouseButtonPress) {
        CB_Units->show();
        CB_Units->showPopup();
        // false lets the status bar handle the press as well.
        return false;
    }
    if (!inVST && !inSO)
        return QWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Clicked marks the next selection change as the user's, so VSTChange keeps it to one
        // level and moves the image window to the point.
        Clicked = true;
        // Right-click selects the row under the mouse before its popup opens.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            QTreeView* tree = inVST ? VST : VST_SO;
            const QModelIndex at = tree->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            // A right-click on an unselected row replaces the selection with it; on a selected row
            // the selection stays, so the popup acts on all of it.
            if (at.isValid() && !tree->selectionModel()->isSelected(at))
                tree->selectionModel()->select(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        break;
    case QEvent::KeyPress: {
        Clicked = true;
        // The window previews the keys of both trees.
        auto* ke = static_cast<QKeyEvent*>(event);
        int key = ke->key();
        FormKeyDown(key, ke->modifiers());
        // A handled key is eaten before the tree sees it.
        if (key == 0)
            return true;
        break;
    }
    case QEvent::MouseMove:
        // The wheel scrolls the tree again instead of zooming the image window.
        emit ActiveImageWindow::instance().mouseLeftImages();
        // Focus follows the mouse only while this program's window is in front and no cell editor
        // is open, so typing in an editor is never cut off.
        if (IsOwnWindowForeground()) {
            QTreeView* tree = inVST ? VST : VST_SO;
            if (!tree->hasFocus() && !isEditing())
                tree->setFocus();
        }
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        // Drags are judged on the image tree only, and taken only from the file views
        // VST_SODragOver accepts; returning true keeps the tree's own drag handling out.
        if (inSO) {
            auto* de = static_cast<QDragMoveEvent*>(event);
            if (VST_SODragOver(de->source()))
                de->acceptProposedAction();
            else
                de->ignore();
            return true;
        }
        break;
    case QEvent::Drop:
        if (inSO) {
            auto* de = static_cast<QDropEvent*>(event);
            // The files are loaded only after the drop has been accepted.
            if (VST_SODragOver(de->source())) {
                de->acceptProposedAction();
                VST_SODragDrop(qobject_cast<const QAbstractItemView*>(de->source()));
            } else {
                de->ignore();
            }
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool TF_Measurements::isEditing() const
{
    // The only widgets inside a tree's viewport are its open cell editors.
    for (const QTreeView* tree : {VST, VST_SO})
        for (const QWidget* child : tree->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible())
                return true;
    return false;
}

// ---- building the trees ------------------------------------------------------------------------

void TF_Measurements::bindWindow(TF_SMDI* f)
{
    // Binding the same window again keeps its connections as they are.
    if (m_mdiForm == f)
        return;
    // The previous window's connections go first, so signals of a window no longer shown never
    // reach the trees.
    disconnect(m_boundGone);
    for (const QMetaObject::Connection& c : std::as_const(m_boundDocument))
        disconnect(c);
    m_boundDocument.clear();
    m_mdiForm = f;
    m_model->setWindow(f);
    if (f) {
        // Kept in m_boundGone so that the destructor and the next bind can cut it.
        m_boundGone = connect(f, &QObject::destroyed, this, [this] {
            // The window's objects are gone with it: no row may keep showing them. The pointer is
            // dropped unread, since the window is no longer a TF_SMDI while it is destroyed.
            m_mdiForm.clear();
            ClearAll();
        });
        ProjectDocument* doc = &f->document();
        // The rows show the objects about to be freed: they go first; the caller rebuilds.
        m_boundDocument << connect(doc, &ProjectDocument::aboutToClear, this, &TF_Measurements::ClearAll);
        // Widths, numbers and distances shown in the rows follow the points.
        // The rows follow what came, went and changed, one by one.
        m_boundDocument << connect(doc, &ProjectDocument::pointsInserted, this, [this](TPath* path, int first, int count) {
            // Rows for the points from first to first + count - 1: three points inserted at 10
            // give rows 10 to 12.
            followRows(m_model->syncPoints(path, first, first + count - 1));
        });
        m_boundDocument << connect(doc, &ProjectDocument::pointsRemoved, this, [this](TPath* path, int first, int) {
            // The sync starts at the row of the first removed point.
            followRows(m_model->syncPoints(path, first, first));
        });
        // Widths, numbers and positions shown in the rows follow the points.
        m_boundDocument << connect(doc, &ProjectDocument::pointsChanged, m_model, &MeasurementTreeModel::refreshPoints);
        // Any path that comes or goes resyncs all the paths' rows.
        for (auto paths : {&ProjectDocument::pathInserted, &ProjectDocument::pathRemoved})
            m_boundDocument << connect(doc, paths, this, [this] { followRows(m_model->syncPaths()); });
        // A path's look and visibility colour its rows.
        m_boundDocument << connect(doc, &ProjectDocument::pathChanged, this, [this](TPath* path) {
            if (TreeNode* node = m_model->pathNode(path))
                m_model->refreshNode(node);
        });
        m_boundDocument << connect(doc, &ProjectDocument::drawingsChanged, this,
                                   [this] { followRows(m_model->syncDrawings()); });
        m_boundDocument << connect(doc, &ProjectDocument::anchorLineChanged, this,
                                   [this] { followRows(m_model->syncAnchorLine()); });
        // Shown distances depend on the resolution, so the rows are only repainted.
        m_boundDocument << connect(doc, &ProjectDocument::resolutionChanged, VST->viewport(),
                                   qOverload<>(&QWidget::update));
        m_boundDocument << connect(doc, &ProjectDocument::imagesChanged, this, &TF_Measurements::syncImageRows);
        m_boundDocument << connect(doc, &ProjectDocument::imageChanged, m_soModel, &ImageTreeModel::refreshImage);
        // The project row's icon shows whether it has unsaved changes.
        m_boundDocument << connect(doc, &ProjectDocument::modificationChanged, this, [this, f] {
            // The project row is the image tree's first top-level row; it is refreshed only when
            // it still shows this window.
            const TreeNode* projectRow = m_soModel->nodeFromIndex(m_soModel->index(0, 0));
            if (projectRow && m_soModel->GetNodeWindow(projectRow) == f)
                m_soModel->refreshNode(projectRow);
        });
    }
    // Emitted for a binding to null as well.
    emit boundWindowChanged(f);
}

void TF_Measurements::followRows(const std::vector<TreeNode*>& came)
{
    // With no parent only the nodes in came are walked; the caption and the commands' states then
    // follow the new rows.
    followRows(came, nullptr, 0, -1);
    showRingCount();
    AM_MeasurementsUpdate();
}

void TF_Measurements::followRows(std::vector<TreeNode*> pending, const TreeNode* parent, int first, int last)
{
    // m_filling is saved and restored rather than cleared, so a caller already filling keeps its
    // state.
    const bool wasFilling = m_filling;
    m_filling = true;
    QItemSelection selection;
    const auto choose = [&](const TreeNode* above, int row, const TJEXObject* o) {
        // The whole row, every column, is selected when its object is.
        if (o && o->selected)
            selection.select(m_model->rowIndex(above, row), m_model->rowIndex(above, row, MeasurementTreeModel::ColumnCount - 1));
    };
    // Rows not made yet have none below: their objects alone are read.
    const auto follow = [&](const TreeNode* node, int from, int to) {
        for (int i = from; i <= to; ++i) {
            // A made row may have children and goes on the stack; a row without a node has none,
            // so its object's mark is enough.
            if (m_model->isMade(node, i))
                pending.push_back(node->child(i));
            else
                choose(node, i, m_model->rowObject(node, i));
        }
    };
    // With a parent, the rows first to last below it are the ones just handed out.
    if (parent)
        follow(parent, first, last);
    // Depth first: the stack holds the nodes still to visit.
    while (!pending.empty()) {
        TreeNode* node = pending.back();
        pending.pop_back();
        const TJEXObject* o = m_model->GetNodeObject(node);
        // Nodes without an object, or no longer the model's, are skipped with everything below
        // them.
        if (!o || !m_model->owns(node))
            continue;
        choose(node->parent(), node->row(), o);
        if (node->childCount() == 0)
            continue;
        // Each node opens or stays closed as its object says; leaves have nothing to open.
        VST->setExpanded(m_model->indexFromNode(node), o->expanded);
        follow(node, 0, node->childCount() - 1);
    }
    if (!selection.isEmpty())
        VST->selectionModel()->select(selection, QItemSelectionModel::Select);
    m_filling = wasFilling;
}

void TF_Measurements::syncImageRows()
{
    TF_SMDI* f = MDIForm();
    // A window without a row of its own in the image tree gets a full rebuild.
    if (!m_soModel->windowNode(f)) {
        FillProject(f);
        return;
    }
    const bool wasFilling = m_filling;
    m_filling = true;
    QItemSelection selection;
    // syncImages returns the rows that came; those whose image is selected join the selection,
    // under m_filling so nothing is written back to the images.
    for (TreeNode* node : m_soModel->syncImages(f))
        if (const TStitchObject* so = m_soModel->imageOf(node); so && so->Selected)
            selection.select(m_soModel->indexFromNode(node, 0), m_soModel->indexFromNode(node, ImageTreeModel::ColumnCount - 1));
    if (!selection.isEmpty())
        VST_SO->selectionModel()->select(selection, QItemSelectionModel::Select);
    m_filling = wasFilling;
}

void TF_Measurements::FillProject(TF_SMDI* f)
{
    // The offset is read before the rebuild and set back after, so the tree does not jump.
    const int offset = VST_SO->verticalScrollBar()->value();
    m_filling = true;
    m_soModel->beginRebuild();
    // With no window both trees are emptied.
    if (!f) {
        m_soModel->endRebuild();
        m_model->clear();
        m_filling = false;
        return;
    }
    // One top-level row for the window and one child row per image, in StitchList order.
    TreeNode* root = m_soModel->AddChild(nullptr);
    m_soModel->SetNodeWindow(root, f);
    for (const auto& so : f->StitchList)
        m_soModel->SetNodeObject(m_soModel->AddChild(root), so.get());
    m_soModel->endRebuild();

    QItemSelection selection;
    for (int i = 0; i < root->childCount(); ++i)
        if (const TStitchObject* so = m_soModel->imageOf(root->child(i)); so && so->Selected)
            selection.select(m_soModel->indexFromNode(root->child(i), 0),
                             m_soModel->indexFromNode(root->child(i), ImageTreeModel::ColumnCount - 1));
    // ClearAndSelect drops any selection left on rows that no longer exist.
    VST_SO->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    VST_SO->expand(m_soModel->indexFromNode(root));
    // Laid out at once, so the bar has its new range before the old offset is set back.
    VST_SO->doItemsLayout();
    VST_SO->verticalScrollBar()->setValue(offset);
    m_filling = false;
}

void TF_Measurements::FillMeasurements(TF_SMDI* f, bool ScrollBy)
{
    // A rebuild always ends at the offset the tree had before it, whatever ScrollBy says.
    Q_UNUSED(ScrollBy);
    FillProject(f);
    if (!f)
        return;

    m_filling = true;
    // bindWindow runs after FillProject and before the rebuild, so the document's signals for this
    // window reach the trees.
    bindWindow(f);
    m_model->beginRebuild();

    // The rows to open and to select are noted as they are made: a path holds millions of
    // points, and a second walk over them would cost as much as the build. Points without rows
    // below get their nodes only when asked for.
    std::vector<TreeNode*> open;
    // Each chosen row as its parent and row number, since rows without nodes can be named no other
    // way.
    std::vector<std::pair<const TreeNode*, int>> chosen;
    const auto note = [&](TreeNode* parent, const TJEXObject* o) {
        // The row is the one just added, the last below its parent: the third path at the top
        // makes row 2.
        if (o->selected)
            chosen.emplace_back(parent, parent ? parent->childCount() - 1 : m_model->root()->childCount() - 1);
    };
    // Makes a node for the object and notes it for opening when its object is expanded.
    const auto add = [&](TreeNode* parent, TJEXObject* o) {
        TreeNode* node = m_model->AddChild(parent);
        m_model->SetNodeObject(node, o);
        if (o->expanded)
            open.push_back(node);
        note(parent, o);
        return node;
    };
    // Points without rows below get a row only, with no node.
    const auto addRow = [&](TreeNode* parent, TJEXObject* o) {
        m_model->AddRow(parent, o);
        note(parent, o);
    };

    // The anchor line, with its points below it, is the first top-level row; the paths follow in
    // PathList order.
    if (f->AnchorLine) {
        TreeNode* lineNode = add(nullptr, f->AnchorLine.get());
        // Paths, the anchor line and indices with measurements remember their node, which
        // GetNodeByObject checks first.
        f->AnchorLine->Node = lineNode;
        for (const auto& ap : f->AnchorLine->AnchorPoints)
            add(lineNode, ap.get());
    }

    for (const auto& path : f->PathList) {
        TreeNode* pathNode = add(nullptr, path.get());
        path->Node = pathNode;
        // Room for the path's drawn objects and indices together, reserved at once.
        m_model->reserveRows(pathNode, int(f->DrawList.size() + path->ObjectList.size()));
        // Drawn objects on this path come first below it, then its indices.
        for (const auto& d : f->DrawList)
            if (d->Path.get() == path.get())
                add(pathNode, d.get());
        // Points laid into the lists by hand are named as the document names them.
        ProjectDocument::countMeasurements(path.get());
        for (const auto& index : path->ObjectList) {
            // An index without measurements is a plain row; one with measurements gets a node and
            // a row per measurement.
            if (index->ObjectList.empty()) {
                addRow(pathNode, index.get());
                continue;
            }
            TreeNode* indexNode = add(pathNode, index.get());
            index->Node = indexNode;
            for (const auto& meas : index->ObjectList)
                addRow(indexNode, meas.get());
        }
    }
    // The rows down to the offset kept, and a screen below it, come at once.
    const QScrollBar* bar = VST->verticalScrollBar();
    // The rows down to the kept offset plus two pages and two rows are told at once: an offset of
    // 0 and a page step of 40 make 82.
    m_model->endRebuild(bar->value() + 2 * bar->pageStep() + 2);
    // The remaining rows are handed out in parts in later turns of the event loop.
    handOutRows();

    // Rows of a long path the view does not know of yet open and are chosen as they come.
    for (TreeNode* node : open)
        if (node->childCount() > 0 && m_model->isTold(node->parent(), node->row()))
            VST->setExpanded(m_model->indexFromNode(node), true);
    QItemSelection selection;
    // Only rows the view has heard of can be selected now; the rest are selected by followRows as
    // they are handed out.
    for (const auto& [parent, row] : chosen)
        if (m_model->isTold(parent, row))
            selection.select(m_model->rowIndex(parent, row), m_model->rowIndex(parent, row, MeasurementTreeModel::ColumnCount - 1));
    // Replaces any selection left from the previous build.
    VST->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The view lays the rows out when the event loop turns next, not here: a path of a million
    // rows would hold up the caller, the take-over of a read project, for a fifth of a second.
    // The bar keeps its offset meanwhile.
    m_filling = false;
    // Every path was numbered above, the current one too, and the rows are new: the caption alone.
    showRingCount();
    AM_MeasurementsUpdate();
}

void TF_Measurements::handOutRows()
{
    // At most one part is pending at a time, and none once every row is told.
    if (m_handingOut || m_model->allTold())
        return;
    m_handingOut = true;
    // Each part tells the next rows, lays them out and posts the following part, until all rows
    // are told.
    PartsInTurn::instance().post(this, [this] {
        m_handingOut = false;
        m_model->tellNextPart();
        // Laid out in this part: in a turn of its own it could share one with another work's part.
        static_cast<MeasurementTreeView*>(VST)->layOutNow();
        handOutRows();
    });
}

void TF_Measurements::ClearAll()
{
    // The binding goes first, so no document signal reaches the models while they are cleared;
    // m_filling keeps the emptied selection from reaching the objects.
    m_filling = true;
    bindWindow(nullptr);
    m_model->clear();
    m_soModel->clear();
    m_filling = false;
    setWindowTitle(QStringLiteral("Project"));
    AM_MeasurementsUpdate();
}

void TF_Measurements::SaveVSTState(TF_SMDI* f)
{
    if (!f)
        return;
    // The offset, expansion and selection are kept on the window and its objects; FillMeasurements
    // reads them again on the next activation.
    f->VSTOffset = VST->verticalScrollBar()->value();
    const QItemSelectionModel* sel = VST->selectionModel();
    m_model->forEachRow([&](const TreeNode* parent, int row, TJEXObject* o) {
        // A row the view has not heard of yet shows what its object says.
        if (!o || !m_model->isTold(parent, row))
            return;
        const QModelIndex idx = m_model->rowIndex(parent, row);
        o->expanded = VST->isExpanded(idx);
        o->selected = sel->isSelected(idx);
    });
}

TreeNode* TF_Measurements::GetNodeByObject(const TJEXObject* AnObject) const
{
    if (!AnObject)
        return nullptr;
    // Paths and points remember their node once it is made; the others are looked up.
    if (AnObject->Node && m_model->owns(AnObject->Node) && m_model->GetNodeObject(AnObject->Node) == AnObject)
        return AnObject->Node;
    // Other objects, and objects whose remembered node is stale, are found by searching the model.
    return m_model->findNode(AnObject);
}

void TF_Measurements::scrollToNode(TreeNode* node)
{
    // Centred, so the row has rows above and below it in view.
    if (node)
        VST->scrollTo(m_model->indexFromNode(node), QAbstractItemView::PositionAtCenter);
}

void TF_Measurements::MakeVisible(TF_SMDI* f, TJEXObject* AnObject)
{
    Q_UNUSED(f);
    // EnsureVisible scrolls only as far as needed.
    if (TreeNode* node = GetNodeByObject(AnObject))
        VST->scrollTo(m_model->indexFromNode(node), QAbstractItemView::EnsureVisible);
}

void TF_Measurements::SOMakeVisible(TF_SMDI* f, TJEXObject* AnObject)
{
    Q_UNUSED(f);
    if (TreeNode* node = m_soModel->findNode(AnObject))
        VST_SO->scrollTo(m_soModel->indexFromNode(node), QAbstractItemView::EnsureVisible);
}

void TF_Measurements::selectNode(TreeNode* node, bool select)
{
    if (!node)
        return;
    const QModelIndex idx = m_model->indexFromNode(node);
    QItemSelectionModel* sel = VST->selectionModel();
    // A node selected by code becomes the current one, so that the one-level rule keeps it.
    if (select)
        sel->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
    // Every column of the row, so the whole row highlights.
    const QItemSelection rows(idx, m_model->indexFromNode(node, MeasurementTreeModel::ColumnCount - 1));
    sel->select(rows, select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

void TF_Measurements::MarkNode(TF_SMDI* f, TreeNode* Node)
{
    Q_UNUSED(f);
    // Only nodes the model still holds are marked.
    if (!Node || !m_model->owns(Node))
        return;
    TJEXObject* o = m_model->GetNodeObject(Node);
    // A point's path row is deselected first: a measurement's path is two levels up, an index's
    // one.
    if (isPoint(o) && Node->parent()) {
        const TreeNode* pathNode = Node->level() == 2 ? Node->parent()->parent() : Node->parent();
        selectNode(const_cast<TreeNode*>(pathNode), false);
    }
    selectNode(Node, true);
    // A row that did not end up selected leaves its object unselected as well.
    if (o && !VST->selectionModel()->isSelected(m_model->indexFromNode(Node)))
        o->selected = false;
    scrollToNode(Node);
    VST->viewport()->update();
}

void TF_Measurements::ToggleSelection(TreeNode* Node, bool OldState)
{
    if (!Node || !m_model->owns(Node))
        return;
    // OldState is the row's state before the toggle; the row takes the other one, and the object
    // takes what the view then shows.
    selectNode(Node, !OldState);
    if (TJEXObject* o = m_model->GetNodeObject(Node))
        o->selected = VST->selectionModel()->isSelected(m_model->indexFromNode(Node));
    scrollToNode(Node);
    VST->viewport()->update();
}

void TF_Measurements::UnselectMeasurements(TF_SMDI* f, TPath* Path)
{
    Q_UNUSED(f);
    if (!Path)
        return;
    // The marks of every index and measurement of the path are cleared, also those whose rows the
    // view has not heard of.
    for (const auto& index : Path->ObjectList) {
        index->selected = false;
        for (const auto& m : index->ObjectList)
            m->selected = false;
    }
    deselectPointRows(Path);
}

void TF_Measurements::deselectPointRows(const TPath* Path)
{
    // Only selected rows need deselecting: a path may have tens of thousands of rows.
    QItemSelection gone;
    for (const QModelIndex& idx : VST->selectionModel()->selectedRows()) {
        const TJEXObject* o = m_model->GetNodeObject(m_model->nodeFromIndex(idx));
        const auto* index = dynamic_cast<const TIndex*>(o);
        const auto* m = dynamic_cast<const TMeasurement*>(o);
        // Rows of this path's indices and measurements; other paths' rows and other objects stay
        // selected.
        if ((index && index->Path.get() == Path) || (m && m->Path.get() == Path))
            gone.select(idx, idx.siblingAtColumn(MeasurementTreeModel::ColumnCount - 1));
    }
    const bool wasFilling = m_filling;
    m_filling = true; // the objects are set here; the tree only follows
    if (!gone.isEmpty())
        VST->selectionModel()->select(gone, QItemSelectionModel::Deselect);
    m_filling = wasFilling;
}

void TF_Measurements::UnselectAnchorPoints(TF_SMDI* f)
{
    Q_UNUSED(f);
    // The bound window's anchor points are cleared, not those of f.
    if (TF_SMDI* w = MDIForm(); w && w->AnchorLine)
        for (const auto& ap : w->AnchorLine->AnchorPoints)
            ap->selected = false;
    QItemSelection gone;
    // Only anchor-point rows are deselected.
    for (const QModelIndex& idx : VST->selectionModel()->selectedRows())
        if (m_model->GetNodeObjectAs<TAnchorPoint>(m_model->nodeFromIndex(idx)))
            gone.select(idx, idx.siblingAtColumn(MeasurementTreeModel::ColumnCount - 1));
    const bool wasFilling = m_filling;
    m_filling = true;
    if (!gone.isEmpty())
        VST->selectionModel()->select(gone, QItemSelectionModel::Deselect);
    m_filling = wasFilling;
}

void TF_Measurements::UnselectStitchObjects(TF_SMDI* f)
{
    if (!f)
        return;
    // Only the Selected flags change; the image tree's rows are left as they are.
    for (const auto& so : f->StitchList)
        so->Selected = false;
}

bool TF_Measurements::IsSOSelected(const TStitchObject* ASO) const
{
    const TreeNode* node = m_soModel->findNode(ASO);
    // False when the image has no row.
    return node && VST_SO->selectionModel()->isSelected(m_soModel->indexFromNode(node));
}

TJEXObject* TF_Measurements::GetSelectedMeasurement() const
{
    TJEXObject* result = nullptr;
    // Paths are skipped; of the other selected rows, the last one selectedRows lists is returned,
    // and null when there is none.
    for (const QModelIndex& idx : VST->selectionModel()->selectedRows())
        if (TJEXObject* o = m_model->GetNodeObject(m_model->nodeFromIndex(idx)); o && !dynamic_cast<TPath*>(o))
            result = o;
    return result;
}

void TF_Measurements::UpdateSOSelection()
{
    const QItemSelectionModel* sel = VST_SO->selectionModel();
    // Each image takes the selection its row shows; the window is then fully redrawn.
    for (TreeNode* node : m_soModel->allNodes())
        if (TStitchObject* so = m_soModel->imageOf(node))
            so->Selected = sel->isSelected(m_soModel->indexFromNode(node));
    repaintWindow(true);
    // Clicked is reset, as VSTChange does for the other tree.
    Clicked = false;
}

TreeNode* TF_Measurements::firstSelectedNode() const
{
    // The earliest in tree order: compared by the rows from the top down, the selected rows alone.
    auto rowsOf = [](const TreeNode* node) {
        std::vector<int> rows;
        for (const TreeNode* n = node; n && n->parent(); n = n->parent())
            rows.insert(rows.begin(), n->row());
        return rows;
    };
    TreeNode* first = nullptr;
    std::vector<int> firstRows;
    for (const QModelIndex& idx : VST->selectionModel()->selectedRows()) {
        TreeNode* node = m_model->nodeFromIndex(idx);
        if (!node)
            continue;
        // Rows compare from the top: [0, 5] comes before [1], and [1] before [1, 0], since a
        // prefix comes first.
        std::vector<int> rows = rowsOf(node);
        if (!first || rows < firstRows) {
            first = node;
            firstRows = std::move(rows);
        }
    }
    return first;
}

TJEXObject* TF_Measurements::FirstSelectedObject() const
{
    // Null when nothing is selected.
    return m_model->GetNodeObject(firstSelectedNode());
}

int TF_Measurements::SelectedCount() const
{
    // Counts rows, not cells.
    return int(VST->selectionModel()->selectedRows().size());
}

void TF_Measurements::SelectOnly(TJEXObject* AnObject)
{
    TreeNode* node = GetNodeByObject(AnObject);
    // An object without a row leaves the selection unchanged.
    if (!node)
        return;
    // Rows of a long path the view has not heard of yet come first, selected as their points say,
    // for the clearing to reach them too.
    m_model->indexFromNode(node);
    // The clearing is not under m_filling, so VSTChange writes the new selection to the objects.
    VST->selectionModel()->clearSelection();
    selectNode(node, true);
    scrollToNode(node);
}

void TF_Measurements::ShowMeasurementsPage()
{
    PCE->setCurrentWidget(TS_Measurements);
}

void TF_Measurements::ShowImagesPage()
{
    PCE->setCurrentWidget(TS_Images);
}

void TF_Measurements::repaintWindow(bool Complete)
{
    // Does nothing with no window bound.
    if (TF_SMDI* f = MDIForm())
        f->SmoothDraw(Complete);
}

// ---- handlers ----------------------------------------------------------------------------------

void TF_Measurements::restrictSelectionToOneLevel()
{
    QItemSelectionModel* sel = VST->selectionModel();
    const QModelIndexList rows = sel->selectedRows();
    // A single row, or none, is on one level already.
    if (rows.size() < 2)
        return;
    // The level kept is the current row's when that row is selected, else the last selected row's.
    const TreeNode* current = m_model->nodeFromIndex(sel->currentIndex());
    if (!current || !sel->isSelected(m_model->indexFromNode(current)))
        current = m_model->nodeFromIndex(rows.last());
    const int level = current->level();
    // Rows on other levels are deselected: with a measurement current, a selected path row is
    // dropped.
    for (const QModelIndex& idx : rows)
        if (TreeNode* node = m_model->nodeFromIndex(idx); node->level() != level)
            selectNode(node, false);
}

void TF_Measurements::VSTChange()
{
    TF_SMDI* f = MDIForm();
    if (!f)
        return;
    // Only the user's changes are kept to one level; the restriction itself runs under m_filling
    // so it does not come back here.
    if (Clicked) {
        m_filling = true;
        restrictSelectionToOneLevel();
        m_filling = false;
    }

    const QItemSelectionModel* sel = VST->selectionModel();
    // The rows the view has not heard of yet are not selected either: the selection is the one
    // the user sees.
    m_model->forEachRow([&](const TreeNode* parent, int row, TJEXObject* o) {
        // Rows not told yet read as unselected, so their objects lose their marks.
        if (o)
            o->selected = m_model->isTold(parent, row) && sel->isSelected(m_model->rowIndex(parent, row));
    });

    if (sel->hasSelection()) {
        const TJEXObject* first = FirstSelectedObject();
        // Only a click by the user moves the image window to the first selected point.
        if (isPoint(first) && Clicked)
            f->GotoScreenPos(first->Pos.x(), first->Pos.y());
        Clicked = false;
        f->SmoothDraw(false);
        updateCaption();
    } else {
        // An empty selection clears the marks of the current path's points and of their rows.
        UnselectMeasurements(f, f->CurrentPath);
    }
    AM_MeasurementsUpdate();
}

void TF_Measurements::updateCaption()
{
    TF_SMDI* f = MDIForm();
    if (TPath* path = f ? f->CurrentPath.get() : nullptr) {
        // The count renumbers the current path's points before their rows and the caption are
        // refreshed.
        CountMeasurements(f, path);
        m_model->refreshNode(GetNodeByObject(path)); // the count renames the path's points
    }
    showRingCount();
}

void TF_Measurements::showRingCount()
{
    TF_SMDI* f = MDIForm();
    const TPath* path = f ? f->CurrentPath.get() : nullptr;
    if (!path) {
        setWindowTitle(QStringLiteral("Project"));
        return;
    }
    // A path named "A1" with 57 measurements gives "Project [A1 - 57 Rings]".
    setWindowTitle(QStringLiteral("Project [") + ShownText(path->Name) + QStringLiteral(" - ")
                   + QString::number(ProjectDocument::measurementCount(path)) + QStringLiteral(" Rings]"));
}

void TF_Measurements::VST_SOChange()
{
    UpdateSOSelection();
}

void TF_Measurements::VSTChecked(TJEXObject* AnObject)
{
    // The document told the image window, which repaints itself.
    Q_UNUSED(AnObject);
    AM_MeasurementsUpdate();
}

void TF_Measurements::VSTNewText(TJEXObject* AnObject, int Column)
{
    // The document told the image window, which shows comments as labels.
    Q_UNUSED(AnObject);
    Q_UNUSED(Column);
}

void TF_Measurements::VSTExpanded(const QModelIndex& index)
{
    // Expansion changes made while filling come from the objects, so they are not written back.
    if (m_filling)
        return;
    if (TJEXObject* o = m_model->GetNodeObject(m_model->nodeFromIndex(index)))
        o->expanded = true;
}

void TF_Measurements::VSTCollapsed(const QModelIndex& index)
{
    if (m_filling)
        return;
    if (TJEXObject* o = m_model->GetNodeObject(m_model->nodeFromIndex(index)))
        o->expanded = false;
}

void TF_Measurements::VSTDblClick()
{
    // A double-click edits the drawn object, as the popup's Edit does.
    A_EditDOExecute();
}

void TF_Measurements::CB_UnitsChange(int index)
{
    // -1, no unit chosen, changes nothing.
    if (index < 0)
        return;
    SettingUnits = index;
    // Every image window redraws and every row refreshes with the new unit.
    for (TF_SMDI* w : ImageWindows())
        w->SmoothDraw(false);
    m_model->refreshAll();
    VST->viewport()->update();
}

void TF_Measurements::AM_MeasurementsUpdate()
{
    TF_SMDI* f = MDIForm();
    const bool bound = f != nullptr;
    // The path commands act on the first selected row, so they need that row to be a path.
    TPath* path = dynamic_cast<TPath*>(FirstSelectedObject());
    A_NewPath->setEnabled(bound);
    A_DeletePath->setEnabled(path != nullptr);
    A_PathProperties->setEnabled(path != nullptr);
    A_PathInfo->setEnabled(path != nullptr);
    // Activating is offered only for a path that is not already the current one.
    A_ActivatePath->setEnabled(path && (!f || f->CurrentPath.get() != path));
    // bound is checked before f is read.
    A_RemoveAllAnchorPoints->setEnabled(bound && f->AnchorLine && f->AnchorLine->Count() > 0);
    updateImageCommands();
}

void TF_Measurements::PM_HeaderPopup()
{
    PM_HeaderInfo->setChecked(!VST->isColumnHidden(MeasurementTreeModel::ColComment));
    PM_HeaderDistance->setChecked(!VST->isColumnHidden(MeasurementTreeModel::ColDistance));
    PM_HeaderCoordinates->setChecked(!VST->isColumnHidden(MeasurementTreeModel::ColCoordinates));
}

void TF_Measurements::PM_HeaderClick()
{
    // The items toggle their own marks; the columns follow all three.
    VST->setColumnHidden(MeasurementTreeModel::ColComment, !PM_HeaderInfo->isChecked());
    VST->setColumnHidden(MeasurementTreeModel::ColDistance, !PM_HeaderDistance->isChecked());
    VST->setColumnHidden(MeasurementTreeModel::ColCoordinates, !PM_HeaderCoordinates->isChecked());
}

QMenu* TF_Measurements::VSTGetPopupMenu(TreeNode* Node)
{
    AM_MeasurementsUpdate();
    TF_SMDI* f = MDIForm();
    const TJEXObject* o = m_model->GetNodeObject(Node);
    const TPath* current = f ? f->CurrentPath.get() : nullptr;
    // Edit info is enabled just when the bound window's own command is.
    PM_EditInfo->setEnabled(f && f->A_EditInfo && f->A_EditInfo->isEnabled());

    // The menu follows the type of the row's object; a missing node or object gives the empty menu
    // with New Path.
    if (auto* path = dynamic_cast<const TPath*>(o)) {
        PM_Pith->setChecked(path->Pith);
        return PAB_Path;
    }
    if (auto* index = dynamic_cast<const TIndex*>(o)) {
        // Deleting points and setting sapwood apply only to the current path's points.
        const bool ofCurrent = current && index->Path.get() == current;
        PM_DeleteIndex->setEnabled(ofCurrent);
        A_Sapwood->setEnabled(ofCurrent);
        return PAB_Index;
    }
    if (auto* m = dynamic_cast<const TMeasurement*>(o)) {
        const bool ofCurrent = current && m->Path.get() == current;
        PM_DeleteMeasurements->setEnabled(ofCurrent);
        A_Sapwood->setEnabled(ofCurrent);
        return PAB_Measurement;
    }
    if (dynamic_cast<const TDrawObject*>(o))
        return PAB;
    if (dynamic_cast<const TAnchorLine*>(o))
        return PAB_AnchorLine;
    if (dynamic_cast<const TAnchorPoint*>(o))
        return PAB_AnchorPoint;
    return PAB_Empty;
}

QMenu* TF_Measurements::VST_SOGetPopupMenu(TreeNode* Node)
{
    updateImageCommands();
    // The project row gets the project menu, an image row the image menu, anything else none.
    if (m_soModel->windowOf(Node))
        return PAB_Project;
    if (const TStitchObject* so = m_soModel->imageOf(Node)) {
        PM_SOVisible->setChecked(so->Visible);
        return PAB_SO;
    }
    return nullptr;
}

void TF_Measurements::showVSTPopup(const QPoint& pos)
{
    QMenu* menu = VSTGetPopupMenu(m_model->nodeFromIndex(VST->indexAt(pos)));
    // Menus with no items, as for an anchor point, are not opened.
    if (menu && !menu->isEmpty())
        menu->popup(VST->viewport()->mapToGlobal(pos));
}

void TF_Measurements::showSOPopup(const QPoint& pos)
{
    QMenu* menu = VST_SOGetPopupMenu(m_soModel->nodeFromIndex(VST_SO->indexAt(pos)));
    if (menu)
        menu->popup(VST_SO->viewport()->mapToGlobal(pos));
}

bool TF_Measurements::VST_SODragOver(const QObject* Source) const
{
    const auto* view = qobject_cast<const QAbstractItemView*>(Source);
    if (!view || !view->model())
        return false;
    const QAbstractItemModel* model = view->model();
    // Proxy models are unwrapped down to the model holding the data.
    while (auto* proxy = qobject_cast<const QAbstractProxyModel*>(model))
        model = proxy->sourceModel();
    // The file manager's folder tree or its file list.
    return qobject_cast<const QFileSystemModel*>(model) || qobject_cast<const FileListModel*>(model);
}

void TF_Measurements::VST_SODragDrop(const QAbstractItemView* Source)
{
    if (!VST_SODragOver(Source))
        return;
    QStringList files;
    for (const QModelIndex& selected : Source->selectionModel()->selectedRows()) {
        QModelIndex idx = selected;
        const QAbstractItemModel* model = Source->model();
        // Each selected row is mapped through every proxy to the source model's index.
        while (auto* proxy = qobject_cast<const QAbstractProxyModel*>(model)) {
            idx = proxy->mapToSource(idx);
            model = proxy->sourceModel();
        }
        // FileListModel is read by row; otherwise the model is a QFileSystemModel, as
        // VST_SODragOver checked.
        if (auto* list = qobject_cast<const FileListModel*>(model))
            files << list->filePath(idx.row());
        else
            files << static_cast<const QFileSystemModel*>(model)->filePath(idx);
    }
    // An empty selection loads nothing.
    if (files.isEmpty())
        return;
    // The bound window takes them as it takes files dropped on it.
    if (TF_SMDI* f = MDIForm())
        f->AcceptFiles(files);
    else
        LoadImageFiles(nullptr, files);
}
