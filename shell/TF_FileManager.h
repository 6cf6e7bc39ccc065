// The file manager: a dockable tool window with the computer's folders in a tree (the toolkit's
// file-system model) above the files of the chosen folder (read, filtered by the settings'
// extensions and sorted off the GUI thread). It opens projects, older projects and images on a
// double-click, previews pictures while the left button is held on them and shows where other
// roads opened a file. A folder that cannot be read says so under the list.
// Both follow the folders they show as these change, at a pace bounded by what reading them
// costs: a folder where builds or cameras write all the time keeps the program idle.
#pragma once

#include "workspace/FileListModel.h"

#include <QElapsedTimer>
#include <QFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QFileSystemModel;
class FolderWatcher;
class QTimer;
class QLabel;
class QTreeView;

// The folder tree's icons and types: a file's come without asking the MIME database, which the
// toolkit's plain provider does for every entry of every folder it reads (files included, though
// the tree shows folders only), and every folder shows the one folder picture, looked up in the
// icon theme once instead of for each entry each time a folder is read.
class FolderTreeIcons : public QAbstractFileIconProvider {
public:
    FolderTreeIcons();
    using QAbstractFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

private:
    QIcon m_drive, m_folder;
};

// Why the folder cannot be listed; empty when it can.
QString FolderProblem(const QString& path);

class TF_FileManager : public QWidget {
    Q_OBJECT
public:
    explicit TF_FileManager(QWidget* parent = nullptr);
    ~TF_FileManager() override;

    static constexpr int ColumnWidth = 200;
    // Changes of a shown folder are gathered at least this long, and at least IdleShare times as
    // long as reading the folder took the last time, so following it takes at most a
    // hundredth of the time.
    static constexpr int RelistDelayMs = 250;
    static constexpr int IdleShare = 100;
    static constexpr int MaxDelayMs = 60'000;

    QTreeView* VET = nullptr;       // folders
    QFileSystemModel* Model = nullptr;
    QTreeView* FileList = nullptr;  // files of the folder chosen in VET
    FileListModel* Files = nullptr;
    QLabel* L_Error = nullptr;      // the last folder that could not be read

    // Goes to a file or folder: the old branch folds, the target's folders open and it is
    // selected (a file once its folder is listed; one the settings do not list leaves its folder
    // selected). False (with the reason under the list) when the path does not exist or its
    // folder cannot be read.
    bool BrowseTo(const QString& path);
    // The selected file, else the selected folder; empty without either.
    QString SelectedPath() const;
    // Opens the selected item as a double-click does; nothing while a project loads.
    void VETDblClick();
    // The listing settings changed.
    void RefreshFilter();

signals:
    // The open folders of the tree that changed were looked at (and read again where needed).
    void foldersChecked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void VETExpanded(const QModelIndex& index);
    void VETCollapsed(const QModelIndex& index);
    void checkChangedFolders();
    void noteChangedFolders(); // the changed ones the watch gathered, each due by its own wait
    void scheduleCheck();
    static int delayAfter(qint64 costUs); // milliseconds a change waits after work of that cost
    void folderChosen(const QString& folder);
    void listFolder(const QString& folder, const QString& fileToSelect);
    void selectPendingFile();
    void showFolderProblem(const QString& message);

    FolderTreeIcons m_icons;
    FolderWatcher* m_watcher = nullptr;      // lists the folder anew when its files change
    QTimer* m_relist = nullptr;              // pending listing after changes
    // The tree's model reads a changed folder whole each time it changes; the tree instead watches
    // the folders it shows open, and reads one again only when its subfolders changed.
    FolderWatcher* m_treeWatcher = nullptr;
    QTimer* m_treeCheck = nullptr;             // runs when the first changed one is due
    QElapsedTimer m_clock;                     // milliseconds the due times count in
    QHash<QString, qint64> m_changedFolders;   // folder -> when it is looked at
    QHash<QString, qint64> m_checkDelays;      // folder -> its wait after a change
    QHash<QString, QElapsedTimer> m_relisting; // folders the model is reading again, since asked
    QString m_pressed;                 // file under the last plain left press, for the preview
    QString m_selectWhenListed;        // file name BrowseTo asked for, selected once its row comes
    QPersistentModelIndex m_browsed;   // last folder BrowseTo went to, folded on the next one
    bool m_browsing = false;           // BrowseTo moves the tree: no listing per step
};

// Made last at start-up; docked by the main window's first showing.
extern QPointer<TF_FileManager> F_FileManager;
