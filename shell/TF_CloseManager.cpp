/*
 * Dialog that reports, before a project window closes, whether its project is saved and which of
 * its images are changed, and lets the user save the project or selected images first. The first
 * instance constructed installs ActiveImageWindow's askToClose hook. That hook points the global
 * F_CloseManager at the closing window through MDI and runs it modally: Close project accepts and
 * Cancel rejects. MakeReport rebuilds the tree from the window's StitchList and stores each
 * image's address in its row, and GetNodeObject checks that address against the list again on
 * every use. Both save buttons end by rebuilding the report, so it shows what was really saved.
 */
#include "shell/TF_CloseManager.h"

#include "platform/Delphi.h"
#include "platform/Dialogs.h"
#include "platform/ShownText.h"
#include "project/ErrorLog.h"
#include "project/Settings.h"
#include "project/TJEXProject.h"
#include "project/TStitchObject.h"
#include "shell/TF_Main.h"
#include "controls/TF_Progress.h"
#include "workspace/ImageTreeModel.h"
#include "workspace/TF_Measurements.h"
#include "workspace/TF_SMDI.h"
#include "workspace/ActiveImageWindow.h"

#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

// The close hook reaches the dialog through this handle; once the dialog is destroyed it reads
// null and the hook gives no decision.
QPointer<TF_CloseManager> F_CloseManager;

namespace {

// Role under which column 0 of each row keeps the image's address as an integer.
constexpr int kObjectRole = Qt::UserRole + 1;

QPixmap whiteSquare()
{
    QPixmap p(16, 16);
    p.fill(Qt::white);
    return p;
}

} // namespace

TF_CloseManager::TF_CloseManager(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("F_CloseManager"));
    setWindowTitle(QStringLiteral("Close Project"));
    setWhatsThis(QStringLiteral("7500")); // help context
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    GB_Project = new QGroupBox(QStringLiteral("Project"), this);
    I_Project = new QLabel(GB_Project);
    I_Project->setFixedSize(16, 16);
    I_Project->setPixmap(whiteSquare());
    L_Projectstate = new QLabel(GB_Project);
    BB_SaveProject = new QPushButton(QStringLiteral("&Save project as..."), GB_Project);
    auto* projectRow = new QHBoxLayout(GB_Project);
    projectRow->addWidget(I_Project);
    projectRow->addWidget(L_Projectstate, 1);
    projectRow->addWidget(BB_SaveProject);

    GB_Images = new QGroupBox(QStringLiteral("Images used in this project"), this);
    VST_SO = new QTreeWidget(GB_Images);
    VST_SO->setColumnCount(2);
    VST_SO->setHeaderLabels({QString(), QStringLiteral("Filename")});
    VST_SO->setRootIsDecorated(false);
    VST_SO->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VST_SO->setSelectionBehavior(QAbstractItemView::SelectRows);
    VST_SO->setAllColumnsShowFocus(true);
    VST_SO->header()->setStretchLastSection(true);
    VST_SO->header()->resizeSection(0, 30);
    VST_SO->setColumnWidth(1, 272);
    VST_SO->header()->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: #FFECD9; }"));
    BB_SaveImages = new QPushButton(QStringLiteral("&Save selected images"), GB_Images);
    auto* imagesBox = new QVBoxLayout(GB_Images);
    imagesBox->addWidget(VST_SO, 1);
    imagesBox->addWidget(BB_SaveImages, 0, Qt::AlignRight);

    B_Ok = new QPushButton(QStringLiteral("&Close project"), this);
    B_Cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(B_Ok);
    buttons->addWidget(B_Cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GB_Project);
    layout->addWidget(GB_Images, 1);
    layout->addLayout(buttons);
    resize(360, 340);

    connect(BB_SaveProject, &QPushButton::clicked, this, [this] { BB_SaveProjectClick(); });
    connect(BB_SaveImages, &QPushButton::clicked, this, [this] { BB_SaveImagesClick(); });
    connect(B_Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(B_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    ActiveImageWindow& windows = ActiveImageWindow::instance();
    // Installed only when no hook exists yet, so later instances keep the first one. The hook
    // answers nullopt when no dialog exists, true when the dialog was accepted and false on
    // Cancel.
    if (!windows.askToClose)
        windows.askToClose = [](TF_SMDI* w) -> std::optional<bool> {
            if (!F_CloseManager)
                return std::nullopt;
            // Set before exec because showEvent builds the report from MDI.
            F_CloseManager->MDI = w;
            return F_CloseManager->exec() != QDialog::Rejected;
        };
}

TF_CloseManager::~TF_CloseManager() = default;

void TF_CloseManager::SetNodeObject(QTreeWidgetItem* node, TStitchObject* so)
{
    // The pointer is stored as a plain integer and is only turned back into an object through
    // GetNodeObject's check.
    node->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(so)));
}

TStitchObject* TF_CloseManager::GetNodeObject(const QTreeWidgetItem* node) const
{
    if (!node || !MDI)
        return nullptr;
    auto* so = reinterpret_cast<TStitchObject*>(node->data(0, kObjectRole).value<quintptr>());
    // Images can be removed while the dialog is open: only one the window still holds counts.
    const auto& list = MDI->StitchList;
    const bool held = std::any_of(list.begin(), list.end(), [so](const auto& p) { return p.get() == so; });
    return held ? so : nullptr;
}

QString TF_CloseManager::VST_SOGetText(const QTreeWidgetItem* node, int column) const
{
    const TStitchObject* so = GetNodeObject(node);
    // Only column 1 has text; an image without a file name shows as "New image".
    if (!so || column != 1)
        return QString();
    return so->filename.isEmpty() ? QStringLiteral("New image") : ShownText(so->filename);
}

int TF_CloseManager::VST_SOGetImageIndex(const QTreeWidgetItem* node, int column) const
{
    const TStitchObject* so = GetNodeObject(node);
    if (!so || column != 0)
        return -1;
    // Embedded images get 6; others get 0 when their file exists and 1 when it does not. A changed
    // image gets 7 whatever else holds, so an embedded changed image shows 7. Rows whose image is
    // gone give -1.
    int index = so->Embedded ? 6 : (QFile::exists(so->filename) ? 0 : 1);
    if (so->ImageChanged)
        index = 7;
    return index;
}

void TF_CloseManager::repaintTree()
{
    for (int i = 0; i < VST_SO->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = VST_SO->topLevelItem(i);
        // Both columns are refreshed from the current image state; rows whose image was removed
        // get index -1 and no text.
        node->setIcon(0, ImageTreeModel::IL_SO(VST_SOGetImageIndex(node, 0)));
        node->setText(1, VST_SOGetText(node, 1));
    }
}

void TF_CloseManager::MakeReport(TF_SMDI* f)
{
    // The tree and project icon are reset first, so a null window leaves an empty report; MDI
    // keeps its old value in that case.
    VST_SO->clear();
    I_Project->setPixmap(whiteSquare());
    if (!f)
        return;
    MDI = f;
    // A changed image that is neither embedded nor in its own file is work the project file lacks.
    const bool changed = !f->ProjectSaved();
    // Index 8 marks an unsaved project, index 9 a saved one.
    I_Project->setPixmap(ImageTreeModel::IL_SO(changed ? 8 : 9).pixmap(16, 16));
    L_Projectstate->setText(changed ? QStringLiteral("The project is NOT saved!")
                                    : QStringLiteral("The project is saved!"));
    for (const auto& so : f->StitchList) {
        auto* node = new QTreeWidgetItem(VST_SO);
        SetNodeObject(node, so.get());
        // Changed images start selected, so Save selected images saves just those unless the user
        // changes the selection.
        node->setSelected(so->ImageChanged);
    }
    repaintTree();
}

void TF_CloseManager::BB_SaveProjectClick()
{
    // Held in a QPointer so that, if the window is destroyed during the save, the later uses see
    // null instead of a dangling address.
    QPointer<TF_SMDI> window = MDI;
    if (!window || !F_Main)
        return;
    // The save command works on the active window: make it the one being closed.
    F_Main->ActivateMDIChild(window);
    // If activation did not take effect, the save is skipped and only logged, so the command
    // cannot save another window's project.
    if (F_Main->ActiveMDIChild() == window)
        F_Main->A_SaveProjectExecute();
    else
        ErrorLog::AddLog(0, QStringLiteral("Error saving project ") + window->Project->Name);
    // The report shows what the save really did: a cancelled or failed save stays "NOT saved".
    MakeReport(window);
}

void TF_CloseManager::BB_SaveImagesClick()
{
    QPointer<TF_SMDI> window = MDI;
    if (!window)
        return;
    // Rows are collected first; the loop then looks up each row's image again before using it.
    QList<QTreeWidgetItem*> selected;
    for (int i = 0; i < VST_SO->topLevelItemCount(); ++i)
        if (VST_SO->topLevelItem(i)->isSelected())
            selected << VST_SO->topLevelItem(i);

    QPointer<TF_Progress> progress = F_Progress;
    if (progress) {
        progress->L_1->setText(QStringLiteral("Saving files... "));
        progress->L_2->setText(QString());
        progress->PB->setRange(0, std::max(0, int(selected.size()) - 1));
        progress->PB->setValue(0);
        progress->show();
    }
    try {
        for (QTreeWidgetItem* node : selected) {
            // window turns null if the window is destroyed while events run; the lookup then
            // yields null and the row is skipped.
            TStitchObject* so = window ? GetNodeObject(node) : nullptr;
            if (!so)
                continue;
            FileDialogRequest request = F_Main ? F_Main->SD_Image : FileDialogRequest{};
            request.fileName = so->filename;
            if (QFile::exists(so->filename)) {
                if (progress) {
                    progress->L_2->setText(so->filename);
                    progress->DoStep();
                }
                so = window ? GetNodeObject(node) : nullptr; // the step ran events
                if (!so)
                    continue;
                // An image whose file exists is saved over that file without asking; 0 from
                // SaveImage means success.
                if (window->SaveImage(so, so->filename) == 0)
                    window->ImageSavedAs(so, so->filename);
            } else {
                const QString ext = ExtractFileExt(so->filename).toLower();
                // The dialog's type preselection follows the current name: "scan.JPG" lowercases
                // to ".jpg" and picks 2, ".png" picks 3, and anything else picks 1.
                request.filterIndex = ext == QLatin1String(".jpg") ? 2 : ext == QLatin1String(".png") ? 3 : 1;
                const FileDialogAnswer answer = dialogs().saveFile(request);
                // Cancelling the dialog ends the whole loop, so the remaining selected images are
                // left unsaved.
                if (!answer.accepted || answer.fileName().isEmpty())
                    break;
                so = window ? GetNodeObject(node) : nullptr;
                if (!so)
                    continue;
                const QString typeExt = ImageSaveExtension(answer.filterIndex);
                QString name = answer.fileName();
                // The chosen type decides the extension: a name "scan" gets it appended, while
                // "scan.bmp" has its extension replaced.
                name = ExtractFileExt(name).isEmpty() ? name + typeExt : ChangeFileExt(name, typeExt);
                if (window->SaveImage(so, name) == 0) {
                    window->ImageSavedAs(so, name);
                    window->document().setChanged(true); // the project file still names no file for it
                }
            }
            repaintTree();
            if (F_Measurements && F_Measurements->VST_SO)
                F_Measurements->VST_SO->viewport()->update();
        }
    } catch (const std::exception& e) {
        // An exception ends the loop; the progress window is still hidden and the report rebuilt
        // below.
        ErrorLog::Error(QStringLiteral("Error saving images: ") + QString::fromLocal8Bit(e.what()), true);
    }
    if (progress)
        progress->hide();
    MakeReport(window);
}

void TF_CloseManager::FormShow()
{
    // Without a window nothing is rebuilt, so the previous report stays.
    if (MDI)
        MakeReport(MDI);
}

void TF_CloseManager::placeOverMainWindow()
{
    if (!F_Main)
        return;
    QRect r = geometry();
    // Keeps the dialog's size and centres it on the main window.
    r.moveCenter(F_Main->geometry().center());
    move(r.topLeft());
}

void TF_CloseManager::showEvent(QShowEvent* event)
{
    // The base handler runs first; then the dialog is placed and the report rebuilt on every show,
    // spontaneous or not.
    QDialog::showEvent(event);
    placeOverMainWindow();
    FormShow();
}
