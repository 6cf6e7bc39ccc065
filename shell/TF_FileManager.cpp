// File manager: folder tree, file list, browsing, opening, preview.
#include "shell/TF_FileManager.h"

#include "platform/FolderWatcher.h"
#include "project/ErrorLog.h"
#include "project/Helpers.h"
#include "project/Settings.h"
#include "shell/SettingsStore.h"
#include "workspace/ActiveImageWindow.h"
#include "workspace/FileListModel.h"
#include "workspace/HelpersWidgets.h"
#include "workspace/TF_Preview.h"
#include "workspace/ToolWindows.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

QPointer<TF_FileManager> F_FileManager;

FolderTreeIcons::FolderTreeIcons()
    : m_drive(QAbstractFileIconProvider::icon(Drive))
    , m_folder(QAbstractFileIconProvider::icon(Folder))
{
}

QIcon FolderTreeIcons::icon(const QFileInfo& info) const
{
    // As the toolkit's provider chooses, without asking the theme each time.
    if (info.isFile())
        return QIcon();
    return info.isRoot() ? m_drive : m_folder;
}

QString FolderTreeIcons::type(const QFileInfo& info) const
{
    return info.isFile() ? QStringLiteral("File") : QAbstractFileIconProvider::type(info);
}

QString FolderProblem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("Folder ") + path + QStringLiteral(" does not exist");
    if (!info.isDir())
        return QString();
    // Listing needs read and search rights, checked as the listing will run (effective ids);
    // without them the tree would just look empty.
    if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), R_OK | X_OK, AT_EACCESS) != 0)
        return QStringLiteral("Folder ") + path + QStringLiteral(" cannot be read: access denied");
    return QString();
}

namespace {

// The folder's subfolders as the tree lists them (hidden ones left out), in name order. Only the
// names are read, not each entry's details.
QStringList subfoldersOf(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllDirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        names << it.fileName();
    }
    names.sort();
    return names;
}

QStringList shownSubfolders(const QFileSystemModel& model, const QModelIndex& folder)
{
    QStringList names;
    for (int r = 0; r < model.rowCount(folder); ++r)
        names << model.fileName(model.index(r, 0, folder));
    names.sort();
    return names;
}

// Has the model read the folder again, in its own thread, as when it was first opened: gone
// subfolders leave the tree and new ones come in their place. The model reads a folder only while
// it counts as unread, and only a folder that stops being the root path comes to count so.
void relistFolder(QFileSystemModel& model, const QString& folder)
{
    const QString root = model.rootPath();
    model.setRootPath(folder == root ? QString() : folder);
    model.setRootPath(root);
    if (folder != root)
        model.fetchMore(model.index(folder));
}

} // namespace

// ---- window ----

TF_FileManager::TF_FileManager(QWidget* parent)
    : QWidget(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("File manager"));
    setMinimumWidth(50);
    setMaximumWidth(800);
    resize(264, 232);

    Model = new QFileSystemModel(this);
    Model->setReadOnly(true);
    Model->setIconProvider(&m_icons);
    Model->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    Model->setOption(QFileSystemModel::DontUseCustomDirectoryIcons);
    // Watching, the model reads a folder whole, every entry looked at on two threads, at each
    // change of one of its files; the tree follows its open folders itself (checkChangedFolders).
    Model->setOption(QFileSystemModel::DontWatchForChanges);
    Model->setRootPath(QDir::rootPath());

    VET = new QTreeView(this);
    VET->setModel(Model);
    VET->setHeaderHidden(true);
    for (int c = 1; c < Model->columnCount(); ++c)
        VET->setColumnHidden(c, true);
    VET->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VET->setUniformRowHeights(true);
    VET->setDragEnabled(true);
    VET->setDragDropMode(QAbstractItemView::DragOnly);

    Files = new FileListModel(this);
    FileList = new QTreeView(this);
    FileList->setModel(Files);
    FileList->setRootIsDecorated(false);
    FileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FileList->setUniformRowHeights(true); // many thousand rows lay out in no time
    FileList->setDragEnabled(true);       // files go to image windows and other programs
    FileList->setDragDropMode(QAbstractItemView::DragOnly);
    FileList->header()->setSectionsMovable(true);
    for (int c = 0; c < FileListModel::ColumnCount; ++c)
        FileList->setColumnWidth(c, ColumnWidth);

    for (QTreeView* view : {VET, FileList}) {
        QPalette pal = view->palette();
        pal.setColor(QPalette::Text, Qt::black);
        pal.setColor(QPalette::HighlightedText, Qt::white);
        view->setPalette(pal);
        view->setMouseTracking(true);
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
    connect(VET, &QTreeView::expanded, this, &TF_FileManager::VETExpanded);
    connect(VET, &QTreeView::collapsed, this, &TF_FileManager::VETCollapsed);
    connect(VET->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (!m_browsing && current.isValid())
            folderChosen(Model->filePath(current));
    });
    connect(FileList, &QTreeView::doubleClicked, this, [this] { VETDblClick(); });
    connect(FileList->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        const QString path = SelectedPath();
        if (!path.isEmpty())
            WindowValues().FileManager.SelectedPath = path;
    });
    connect(Files, &QAbstractItemModel::rowsInserted, this, &TF_FileManager::selectPendingFile);

    // A busy folder changes hundreds of times a second: the first change starts a wait (of
    // RelistDelayMs, or longer after a costly reading), during which the watch stays quiet (the
    // further changes would only wake the program; the listing after the wait reads them all).
    // Then the watch wakes again and the folder is read again, its rows brought up to date in
    // place. A wait that ends while a listing is on its way starts again, so the list ends with
    // the folder's last state.
    m_relist = new QTimer(this);
    m_relist->setSingleShot(true);
    m_relist->setInterval(RelistDelayMs);
    connect(m_relist, &QTimer::timeout, this, [this] {
        const QString folder = Files->folder();
        if (folder.isEmpty())
            return;
        if (Files->isListing()) {
            m_relist->start();
            return;
        }
        showFolderProblem(FolderProblem(folder));
        m_watcher->takeChanged(); // this reading reads them
        if (!m_watcher->watches(folder)) // made again under its name
            m_watcher->addPath(folder);
        m_watcher->wake();
        m_selectWhenListed = QFileInfo(SelectedPath()).fileName();
        Files->refresh();
    });
    m_watcher = new FolderWatcher(FolderWatcher::EntriesAndContents, this);
    connect(m_watcher, &FolderWatcher::changed, this, [this] {
        if (!m_relist->isActive())
            m_relist->start();
    });
    connect(Files, &FileListModel::listed, this, [this] { m_relist->setInterval(delayAfter(Files->lastListingUs())); });

    // The tree's open folders likewise: after a change the watch is quiet for a while, then the
    // changed folders' subfolders are compared with the tree's, and only where they differ is a
    // folder read again. Each folder waits by what looking at it cost.
    m_clock.start();
    m_treeCheck = new QTimer(this);
    m_treeCheck->setSingleShot(true);
    connect(m_treeCheck, &QTimer::timeout, this, &TF_FileManager::checkChangedFolders);
    m_treeWatcher = new FolderWatcher(FolderWatcher::Entries, this);
    connect(m_treeWatcher, &FolderWatcher::changed, this, [this] {
        noteChangedFolders();
        scheduleCheck();
    });
    connect(Model, &QFileSystemModel::directoryLoaded, this, [this](const QString& folder) {
        const auto asked = m_relisting.constFind(folder);
        if (asked == m_relisting.cend())
            return;
        // Read on the model's thread and taken in here: what the folder's next look waits for.
        m_checkDelays[folder] = delayAfter(asked->nsecsElapsed() / 1000);
        m_relisting.erase(asked);
    });

    L_Error = new QLabel(this);
    L_Error->setWordWrap(true);
    L_Error->setStyleSheet(QStringLiteral("color: #B00000"));
    L_Error->hide();

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(VET);
    split->addWidget(FileList);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    // Docked among other windows both lists scroll in a few rows each.
    VET->setMinimumHeight(40);
    FileList->setMinimumHeight(40);
    SetDockedMinimumHeight(this, 100);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(split, 1);
    layout->addWidget(L_Error);

    WindowValues().FileManager.Form = this;
}

TF_FileManager::~TF_FileManager()
{
    if (F_FileManager == this)
        F_FileManager = nullptr;
}

void TF_FileManager::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const int nameWidth = WindowValues().FileManager.FilenameWidth;
    if (nameWidth > 0)
        FileList->setColumnWidth(FileListModel::ColName, nameWidth);
}

QString TF_FileManager::SelectedPath() const
{
    const QModelIndex file = FileList->currentIndex();
    if (file.isValid() && FileList->selectionModel()->isSelected(file.siblingAtColumn(0)))
        return Files->filePath(file.row());
    const QModelIndex folder = VET->currentIndex();
    return folder.isValid() ? Model->filePath(folder) : QString();
}

void TF_FileManager::RefreshFilter()
{
    if (!Files->folder().isEmpty())
        listFolder(Files->folder(), QFileInfo(SelectedPath()).fileName());
}

void TF_FileManager::showFolderProblem(const QString& message)
{
    if (message.isEmpty()) {
        L_Error->clear();
        L_Error->hide();
        return;
    }
    L_Error->setText(message);
    L_Error->show();
    ErrorLog::AddLog(0, message);
}

void TF_FileManager::VETExpanded(const QModelIndex& index)
{
    const QString folder = Model->filePath(index);
    showFolderProblem(FolderProblem(folder));
    if (QFileInfo(folder).isDir())
        m_treeWatcher->addPath(folder);
}

void TF_FileManager::VETCollapsed(const QModelIndex& index)
{
    // The folder and every open one inside it leave the view.
    const QString folder = Model->filePath(index);
    const QString inside = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    auto hidden = [&](const QString& path) { return path == folder || path.startsWith(inside); };
    for (const QString& path : m_treeWatcher->folders())
        if (hidden(path))
            m_treeWatcher->removePath(path);
    m_changedFolders.removeIf([&](const auto& changed) { return hidden(changed.key()); });
    m_checkDelays.removeIf([&](const auto& delay) { return hidden(delay.key()); });
}

int TF_FileManager::delayAfter(qint64 costUs)
{
    return int(std::clamp<qint64>(IdleShare * costUs / 1000, RelistDelayMs, MaxDelayMs));
}

void TF_FileManager::noteChangedFolders()
{
    const qint64 now = m_clock.elapsed();
    for (const QString& folder : m_treeWatcher->takeChanged())
        if (!m_changedFolders.contains(folder))
            m_changedFolders.insert(folder, now + m_checkDelays.value(folder, RelistDelayMs));
}

void TF_FileManager::scheduleCheck()
{
    if (m_changedFolders.isEmpty()) {
        m_treeCheck->stop();
        return;
    }
    const qint64 due = *std::min_element(m_changedFolders.cbegin(), m_changedFolders.cend());
    m_treeCheck->start(int(std::clamp<qint64>(due - m_clock.elapsed(), 0, MaxDelayMs)));
}

void TF_FileManager::checkChangedFolders()
{
    // A reading that never ended (its folder went) is no longer waited for.
    m_relisting.removeIf([](const auto& asked) { return asked.value().hasExpired(MaxDelayMs); });
    noteChangedFolders(); // what came while the watch was quiet
    const qint64 now = m_clock.elapsed();
    QStringList due;
    for (auto it = m_changedFolders.cbegin(); it != m_changedFolders.cend(); ++it)
        if (it.value() <= now)
            due << it.key();
    for (const QString& folder : due) {
        m_changedFolders.remove(folder);
        // One closed or gone meanwhile is its parent's business.
        const QModelIndex index = Model->index(folder);
        if (!index.isValid() || !VET->isExpanded(index) || !QFileInfo(folder).isDir())
            continue;
        if (m_relisting.contains(folder)) {
            m_changedFolders.insert(folder, now + RelistDelayMs); // once that reading is in
            continue;
        }
        // Comparing is what the folder's next look waits for, unless it is read again.
        QElapsedTimer spent;
        spent.start();
        if (subfoldersOf(folder) != shownSubfolders(*Model, index)) {
            m_relisting[folder].start();
            relistFolder(*Model, folder);
        } else {
            m_checkDelays[folder] = delayAfter(spent.nsecsElapsed() / 1000);
        }
        m_treeWatcher->addPath(folder); // made again under its name
    }
    scheduleCheck();
    // With folders still waiting, the next look at them reads what came meanwhile.
    if (m_changedFolders.isEmpty())
        m_treeWatcher->wake();
    emit foldersChecked();
}

void TF_FileManager::folderChosen(const QString& folder)
{
    WindowValues().FileManager.SelectedPath = folder;
    if (folder != Files->folder())
        listFolder(folder, QString());
}

void TF_FileManager::listFolder(const QString& folder, const QString& fileToSelect)
{
    showFolderProblem(FolderProblem(folder));
    m_relist->stop(); // this listing reads the changes too
    for (const QString& watched : m_watcher->folders())
        if (watched != folder)
            m_watcher->removePath(watched);
    m_watcher->addPath(folder);
    m_watcher->takeChanged();
    m_watcher->wake();
    m_selectWhenListed = fileToSelect;
    Files->setFolder(folder);
}

void TF_FileManager::selectPendingFile()
{
    if (m_selectWhenListed.isEmpty())
        return;
    const int row = Files->rowOf(m_selectWhenListed);
    if (row < 0)
        return;
    m_selectWhenListed.clear();
    const QModelIndex index = Files->index(row, 0);
    FileList->setCurrentIndex(index);
    FileList->scrollTo(index);
}

bool TF_FileManager::BrowseTo(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        showFolderProblem(FolderProblem(path));
        return false;
    }
    const QString target = info.absoluteFilePath();
    const QString folder = info.isDir() ? target : info.absolutePath();

    m_browsing = true;
    if (m_browsed.isValid() && m_browsed != Model->index(folder))
        VET->collapse(m_browsed);
    // The model makes the chain of folders down to the target at once; their other entries come
    // in from its own thread while the window goes on.
    const QModelIndex folderIndex = Model->index(folder);
    for (QModelIndex p = folderIndex.parent(); p.isValid(); p = p.parent())
        VET->expand(p);
    VET->setCurrentIndex(folderIndex);
    VET->scrollTo(folderIndex);
    m_browsed = folderIndex;
    m_browsing = false;

    WindowValues().FileManager.SelectedPath = target;
    const QString file = info.isDir() ? QString() : info.fileName();
    if (folder != Files->folder() || Files->rowOf(file) < 0) {
        listFolder(folder, file);
    } else {
        m_selectWhenListed = file;
        selectPendingFile();
    }
    return L_Error->isHidden();
}

void TF_FileManager::VETDblClick()
{
    if (ProjectLoading)
        return;
    const QString file = SelectedPath();
    if (file.isEmpty() || QFileInfo(file).isDir())
        return;
    // Projects, older projects and images open; other files do nothing.
    emit ActiveImageWindow::instance().openRequested(file);
}

bool TF_FileManager::eventFilter(QObject* watched, QEvent* event)
{
    const bool onList = watched == FileList->viewport();
    switch (event->type()) {
    case QEvent::KeyPress:
        if ((watched == VET || watched == FileList) && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete)
            return true; // nothing is deleted from the keyboard
        break;
    case QEvent::MouseButtonPress:
        if (onList) {
            auto* e = static_cast<QMouseEvent*>(event);
            // A plain left press starts the preview; the popup shows after its delay.
            if (e->button() == Qt::LeftButton && e->buttons() == Qt::LeftButton && e->modifiers() == Qt::NoModifier
                && F_Preview) {
                m_pressed = Files->filePath(FileList->indexAt(e->position().toPoint()).row());
                F_Preview->SelectedFile = [this] { return m_pressed; };
                F_Preview->Timer1->start();
            }
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (onList && F_Preview)
            F_Preview->Timer1->stop();
        break;
    case QEvent::MouseButtonRelease:
        if (onList && F_Preview)
            F_Preview->close();
        break;
    case QEvent::MouseMove:
        if (onList || watched == VET->viewport()) {
            emit ActiveImageWindow::instance().mouseLeftImages();
            auto* view = onList ? FileList : VET;
            if (IsOwnWindowForeground() && !view->hasFocus())
                view->setFocus();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
