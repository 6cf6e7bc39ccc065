// Watches folders for changes of their entries through the system's notification, at the owner's
// pace: a change wakes the program once, and the watcher then stays quiet, gathering, until the
// owner takes the changes and wakes it again. The system's watches stay in place all along: setting
// one up again walks all the system knows of the folder's entries, which in a busy temporary
// folder are a great many.
#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QSocketNotifier;

class FolderWatcher : public QObject {
    Q_OBJECT
public:
    enum Watched {
        Entries,          // entries come, go or are renamed
        EntriesAndContents // and what they hold, their size or date changes
    };
    explicit FolderWatcher(Watched watched, QObject* parent = nullptr);
    ~FolderWatcher() override;

    // False when the system does not watch it (gone, no folder, unreadable, no watches left).
    bool addPath(const QString& folder);
    void removePath(const QString& folder);
    bool watches(const QString& folder) const;
    QStringList folders() const { return m_folders.values(); }

    // The watched folders that changed since the last call, from what the system gathered; a
    // folder that went is watched no more and is among them. The watcher stays quiet.
    QStringList takeChanged();
    // The next change wakes the program again (at once, for one gathered meanwhile).
    void wake();

signals:
    // A watched folder changed; told once, until wake().
    void changed();

private:
    void read();

    int m_fd = -1;
    quint32 m_mask = 0;
    QSocketNotifier* m_notifier = nullptr;
    QHash<int, QString> m_folders; // by the system's watch number
    QSet<QString> m_changed;
};
