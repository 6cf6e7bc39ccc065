// The entries live in a plain list, not in menu items, so the path that is opened is always the
// stored one and never a caption the menu may have decorated.
#include "shell/RecentFiles.h"

#include "platform/Registry.h"
#include "platform/ShownText.h"
#include "project/ErrorLog.h"
#include "shell/SettingsStore.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace {

// While the registry path equals this text or is empty, regPathSet is false, so the list is
// neither loaded from nor saved to the registry.
const QString kDefaultRegPath = QStringLiteral("Company\\Program Name"); // counts as not set
const QString kFile = QStringLiteral("File");
const QString kName = QStringLiteral("Name");

} // namespace

// Starting on the default path means nothing is read from the registry until setRegPath gives a
// real path.
THistoryList::THistoryList(QObject* parent)
    : QObject(parent)
    , FRegPath(kDefaultRegPath)
    , FRegKey(QStringLiteral("MRUList"))
{
}

// Each change reloads: stored entries are added on top of the ones already listed, and duplicates
// are merged by addFilename.
void THistoryList::setRegPath(const QString& value)
{
    FRegPath = value;
    loadFromRegistry();
}

void THistoryList::setRegKey(const QString& value)
{
    FRegKey = value;
    loadFromRegistry();
}

// A count of zero or less is ignored. Only the first accepted call loads the stored entries; later
// calls only cut the list.
void THistoryList::setMaxItems(int value)
{
    if (value <= 0)
        return;
    while (m_entries.size() > value)
        m_entries.removeLast();
    FMaxItems = value;
    if (!FMaxItemsSet) {
        FMaxItemsSet = true;
        loadFromRegistry();
    }
}

bool THistoryList::exists(const QString& path) const
{
    const QFileInfo info(path);
    return FDirectories ? info.isDir() : info.isFile();
}

// Empty or missing paths are ignored. A path already listed, compared as an exact string, moves to
// the top. Example with a limit of 3 and the list a, b, c: adding b gives b, a, c; then adding d
// gives d, b, a.
void THistoryList::addFilename(const QString& Filename, const QString& name)
{
    if (Filename.isEmpty() || !exists(Filename))
        return;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].File == Filename) {
            m_entries.removeAt(i);
            break;
        }
    }
    m_entries.prepend(Entry{Filename, name});
    while (m_entries.size() > FMaxItems)
        m_entries.removeLast();
}

// An index outside the list gives an empty string; entryCaption works the same way.
QString THistoryList::entryFile(int i) const
{
    return i >= 0 && i < m_entries.size() ? m_entries[i].File : QString();
}

QString THistoryList::entryCaption(int i) const
{
    return i >= 0 && i < m_entries.size() ? m_entries[i].Name : QString();
}

QString THistoryList::registryKeyPath() const
{
    return QStringLiteral("\\Software\\") + FRegPath + QLatin1Char('\\') + FRegKey;
}

bool THistoryList::regPathSet() const
{
    return !FRegPath.isEmpty() && FRegPath != kDefaultRegPath;
}

// An empty list writes nothing, so the stored entries stay as they were.
void THistoryList::saveToRegistry() const
{
    if (m_entries.isEmpty() || !regPathSet() || !SettingsStoreWritable())
        return;
    Registry reg;
    if (!reg.OpenKey(registryKeyPath(), true)) {
        ErrorLog::AddLog(0, QStringLiteral("Recent files not saved: ") + registryKeyPath() + QStringLiteral(" cannot be opened"));
        return;
    }
    for (int i = 0; i < m_entries.size(); ++i) {
        reg.WriteString(kFile + QString::number(i), m_entries[i].File);
        reg.WriteString(kName + QString::number(i), m_entries[i].Name);
    }
    // Leftover pairs from a longer earlier list are removed up to the first File value that cannot
    // be deleted. Example: 5 entries stored and 3 now, so File3/Name3 and File4/Name4 go.
    for (int i = int(m_entries.size()); reg.DeleteValue(kFile + QString::number(i)); ++i)
        reg.DeleteValue(kName + QString::number(i));
    reg.CloseKey();
}

void THistoryList::loadFromRegistry()
{
    if (!loadAllowed() || !regPathSet())
        return;
    Registry reg;
    if (!reg.OpenKey(registryKeyPath(), false))
        return;
    QList<Entry> stored;
    // Reading stops at the first index where either value is missing. A damaged entry is logged
    // and skipped, and reading goes on with the next index.
    for (int i = 0;; ++i) {
        const QString file = kFile + QString::number(i);
        const QString name = kName + QString::number(i);
        if (!reg.ValueExists(file) || !reg.ValueExists(name))
            break;
        try {
            stored << Entry{reg.ReadString(file), reg.ReadString(name)};
        } catch (const ERegistryException& e) {
            ErrorLog::AddLog(0, QStringLiteral("Recent file entry ") + QString::number(i)
                                       + QStringLiteral(" is damaged and skipped (") + e.message() + QLatin1Char(')'));
        }
    }
    // Oldest first, so entry 0 ends at the top.
    for (qsizetype i = stored.size() - 1; i >= 0; --i)
        addFilename(stored[i].File, stored[i].Name);
}

// Entries whose file is gone are kept in the list but get no menu item. A null menu gives an empty
// list.
QList<QAction*> THistoryList::fillMenu(QMenu* menu)
{
    QList<QAction*> actions;
    if (!menu)
        return actions;
    for (const Entry& e : std::as_const(m_entries)) {
        if (!exists(e.File))
            continue;
        QString text = ShownText(e.Name);
        // A single & would be taken as a shortcut mark, so it is doubled to show literally.
        text.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* action = menu->addAction(text);
        action->setData(e.File);
        action->setStatusTip(ShownText(e.File));
        const QString file = e.File;
        // The copied stored path goes into the lambda, so the signal carries that path and not the
        // item's text.
        connect(action, &QAction::triggered, this, [this, file] { emit OnClick(file); });
        actions << action;
    }
    return actions;
}
