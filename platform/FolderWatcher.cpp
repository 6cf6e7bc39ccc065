// Folder changes through inotify.
#include "platform/FolderWatcher.h"

#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include <sys/inotify.h>
#include <unistd.h>

// Non-blocking, so read() can drain the queue until EAGAIN. IN_ONLYDIR makes adding a non-folder
// fail, and the self events report the folder itself going.
FolderWatcher::FolderWatcher(Watched watched, QObject* parent)
    : QObject(parent)
    , m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    , m_mask(IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR
             | (watched == EntriesAndContents ? IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE : 0))
{
    // Without a descriptor there is no notifier: addPath returns false and read() does nothing.
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        // Left in the system's queue: read when the owner takes them, so a busy folder does not
        // wake the program at each of its changes.
        m_notifier->setEnabled(false);
        emit changed();
    });
}

FolderWatcher::~FolderWatcher()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FolderWatcher::addPath(const QString& folder)
{
    // A folder already watched gives true without a second watch; without a descriptor the answer
    // is false.
    if (m_fd < 0 || watches(folder))
        return m_fd >= 0;
    const int wd = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), m_mask);
    if (wd < 0)
        return false;
    m_folders.insert(wd, folder);
    return true;
}

bool FolderWatcher::watches(const QString& folder) const
{
    return std::find(m_folders.cbegin(), m_folders.cend(), folder) != m_folders.cend();
}

void FolderWatcher::removePath(const QString& folder)
{
    for (auto it = m_folders.begin(); it != m_folders.end(); ++it)
        if (it.value() == folder) {
            // After this, the system queues IN_IGNORED for that watch, which read() skips because
            // the number is no longer in m_folders.
            inotify_rm_watch(m_fd, it.key());
            m_folders.erase(it);
            break;
        }
    // A change gathered for the folder is not reported after it is removed.
    m_changed.remove(folder);
}

QStringList FolderWatcher::takeChanged()
{
    // Drains the system's queue first, so changes queued since the last wake are included. The
    // notifier stays off until wake().
    read();
    const QStringList changed = m_changed.values();
    m_changed.clear();
    return changed;
}

void FolderWatcher::wake()
{
    // If events are already waiting, the re-enabled notifier fires again right away.
    if (m_notifier)
        m_notifier->setEnabled(true);
}

void FolderWatcher::read()
{
    if (m_fd < 0)
        return;
    // Aligned so records can be read in place; the loop reads until the queue is empty.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0) {
            // An interrupted read is retried; end of data, EAGAIN or any other error stops the
            // drain.
            if (n < 0 && errno == EINTR)
                continue;
            return; // EAGAIN: all read
        }
        // Each record is a header followed by `len` name bytes; a partial header at the end of the
        // buffer ends the loop.
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event)) + e->len;
            // The overflow record carries no watch number, so every watched folder is marked
            // changed.
            if (e->mask & IN_Q_OVERFLOW) { // the system dropped some: any of them may have changed
                for (const QString& folder : std::as_const(m_folders))
                    m_changed.insert(folder);
                continue;
            }
            const auto it = m_folders.constFind(e->wd);
            if (it == m_folders.cend())
                continue; // a watch removed meanwhile
            m_changed.insert(it.value());
            // Gone, or moved where its name no longer leads: watched no more.
            if (e->mask & IN_MOVE_SELF)
                inotify_rm_watch(m_fd, e->wd);
            // IN_IGNORED follows a deleted folder or a removed watch, so the entry is dropped. A
            // deleted folder is therefore reported as changed once and then not watched any more.
            if (e->mask & (IN_IGNORED | IN_MOVE_SELF))
                m_folders.remove(e->wd);
        }
    }
}
