// File list of one folder, read off the GUI thread.
#include "workspace/FileListModel.h"

#include "project/Settings.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QMutex>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

// Builds a new filter on every call, so a caller testing many names should build one
// FileManagerFilter and call its lists for each.
bool FileManagerListsFile(const QString& fileName, bool everything, const QStringList& extensions)
{
    return FileManagerFilter(everything, extensions).lists(fileName);
}

namespace {

bool isAscii(QStringView text)
{
    // Empty text counts as ASCII, since all_of holds on an empty range.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

FileManagerFilter::FileManagerFilter(bool everything, const QStringList& extensions)
    : m_everything(everything)
{
    for (const QString& ext : extensions) {
        // Each needle is "." plus the extension in upper case, so "jpg" becomes ".JPG". The ASCII
        // flag stays true only while every needle is ASCII; with no extensions it stays true, no
        // needle exists, and lists returns false for every name unless everything is set.
        m_needles << QLatin1Char('.') + ext.toUpper();
        m_asciiNeedles = m_asciiNeedles && isAscii(m_needles.last());
    }
}

bool FileManagerFilter::lists(const QString& fileName) const
{
    if (m_everything)
        return true;
    // When both the needles and the name are ASCII, upper case is only a shift of a-z, so the name
    // is matched at each of its dots without building an upper-case copy. For "photo.jpg.txt" and
    // ".JPG", the dot at 5 is followed by j, p, g, which become J, P, G, so it matches.
    if (m_asciiNeedles && isAscii(fileName)) {
        // The upper-case copy, compared in place.
        auto matchesAt = [&fileName](qsizetype at, const QString& needle) {
            // A needle that runs past the end of the name cannot match there, and the loop below
            // never reads beyond the name.
            if (at + needle.size() > fileName.size())
                return false;
            for (qsizetype k = 0; k < needle.size(); ++k) {
                char16_t c = fileName[at + k].unicode();
                if (c >= u'a' && c <= u'z')
                    c -= u'a' - u'A';
                if (c != needle[k].unicode())
                    return false;
            }
            return true;
        };
        for (qsizetype at = fileName.indexOf(QLatin1Char('.')); at >= 0; at = fileName.indexOf(QLatin1Char('.'), at + 1))
            for (const QString& needle : m_needles)
                if (matchesAt(at, needle))
                    return true;
        return false;
    }
    // The general path upper-cases the whole name and searches for the needles anywhere. Every
    // needle starts with ".", so this gives the same answer as the dot walk above.
    const QString upper = fileName.toUpper();
    for (const QString& needle : m_needles)
        if (upper.contains(needle))
            return true;
    return false;
}

namespace {

QStringView extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at 0 or no dot gives an empty extension: ".profile" has none, "a.tar.gz" gives "gz",
    // and "a." gives an empty view.
    return dot > 0 ? QStringView(name).mid(dot + 1) : QStringView();
}

} // namespace

bool FileListLess(const FileListEntry& a, const FileListEntry& b)
{
    // The extension comes first: for "b.TXT" and "a.jpg", "jpg" sorts before "TXT" with case
    // ignored, so "a.jpg" goes first.
    const int byExt = extensionOf(a.name).compare(extensionOf(b.name), Qt::CaseInsensitive);
    if (byExt != 0)
        return byExt < 0;
    const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
    // Names equal with case ignored fall back to an exact compare: "A.txt" sorts before "a.txt"
    // because 'A' is 0x41 and 'a' is 0x61. Only identical names compare equal, which both
    // std::sort and the walk in merge depend on.
    return byName != 0 ? byName < 0 : a.name < b.name;
}

namespace {

// A name's place in the sort. An ASCII name's key holds its extension and its name with letters
// in lower case, then the name as it is, each ended by a zero: two such keys compare byte by byte
// as FileListLess compares the names. Any other pair is compared by FileListLess.
struct SortKey {
    int entry;
    bool ascii;
    std::string key;
};

SortKey sortKeyOf(const QString& name, int entry)
{
    SortKey k{entry, std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; }), {}};
    if (!k.ascii)
        return k;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // With no extension, extAt is the name's length, so the extension part of the key is empty.
    const qsizetype extAt = dot > 0 ? dot + 1 : name.size();
    k.key.reserve(size_t(name.size() * 2 - extAt + 3));
    auto lower = [](QChar c) {
        const char ch = char(c.unicode());
        return ch >= 'A' && ch <= 'Z' ? char(ch + ('a' - 'A')) : ch;
    };
    for (qsizetype i = extAt; i < name.size(); ++i)
        k.key += lower(name[i]);
    // The zero ends the extension, so a shorter extension that is a prefix of a longer one sorts
    // first. Comparing "tx" with "txt", '\0' is less than 't'. "B.Txt" gets the key "txt", zero,
    // "b.txt", zero, "B.Txt", zero.
    k.key += '\0';
    for (const QChar c : name)
        k.key += lower(c);
    k.key += '\0';
    for (const QChar c : name)
        k.key += char(c.unicode());
    return k;
}

} // namespace

void SortFileList(QVector<FileListEntry>& entries)
{
    std::vector<SortKey> keys;
    keys.reserve(size_t(entries.size()));
    for (int i = 0; i < int(entries.size()); ++i)
        keys.push_back(sortKeyOf(entries[i].name, i));
    // Two ASCII names compare by their keys; a pair with any other name uses FileListLess on the
    // entries, found through the stored indexes.
    std::sort(keys.begin(), keys.end(), [&entries](const SortKey& a, const SortKey& b) {
        return a.ascii && b.ascii ? a.key < b.key : FileListLess(entries[a.entry], entries[b.entry]);
    });
    QVector<FileListEntry> sorted;
    sorted.reserve(entries.size());
    for (const SortKey& k : keys)
        sorted.push_back(std::move(entries[k.entry]));
    entries = std::move(sorted);
}

QVector<FileListEntry> ListFolderFiles(const QString& folder, bool everything, const QStringList& extensions,
                                       const std::atomic<bool>* cancelled)
{
    const FileManagerFilter filter(everything, extensions);
    QVector<FileListEntry> entries;
    // Lists files, including system entries, but never folders. Hidden files are not listed
    // because QDir::Hidden is not set.
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        // Cancellation is checked before each file. A cancelled listing returns an empty list at
        // once and skips the sort.
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            return {};
        const QFileInfo info = it.nextFileInfo();
        QString name = info.fileName();
        if (!filter.lists(name))
            continue;
        // The name is moved only after the filter has accepted it.
        entries.push_back({std::move(name), info.size(), info.lastModified()});
    }
    SortFileList(entries);
    return entries;
}

// What the pool thread fills and the GUI thread collects. The thread tells the model once it is
// done, unless the model has let the listing go by then.
struct FileListModel::Listing {
    // Set by dropped on the GUI thread and read by the pool thread between files, without the
    // mutex.
    std::atomic<bool> cancelled{false};
    QMutex mutex;
    // Cleared under the mutex. The thread therefore either posts its call before the model lets
    // go, or sees null and posts nothing.
    FileListModel* model = nullptr; // guarded by mutex
    // Written by the thread and read by poll, both under the mutex, together with entries and
    // readingUs.
    bool done = false;
    bool merge = false; // the rows shown are brought to the new ones in place
    QVector<FileListEntry> entries;
    qint64 readingUs = 0;

    void dropped()
    {
        // The thread may still finish and write entries. The shared_ptr it holds keeps this
        // Listing alive until then.
        cancelled = true; // the thread drops what it read
        const QMutexLocker lock(&mutex);
        model = nullptr;
    }
};

FileListModel::FileListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
    // No wait between slices: the window paints and takes input between two turns anyway.
    m_poll = new QTimer(this);
    // A zero interval fires once per turn of the event loop while slices remain.
    m_poll->setInterval(0);
    connect(m_poll, &QTimer::timeout, this, &FileListModel::poll);
}

FileListModel::~FileListModel()
{
    if (m_listing)
        m_listing->dropped();
}

// Drops any running listing, stops handing in slices, empties the rows and the pending list in one
// reset, then starts a listing that does not merge.
void FileListModel::setFolder(const QString& folder)
{
    if (m_listing)
        m_listing->dropped();
    m_poll->stop();
    beginResetModel();
    m_folder = folder;
    m_rows.clear();
    m_pending.clear();
    endResetModel();

    startListing(false);
}

void FileListModel::refresh()
{
    // A merge needs the full previous listing on show. While a reading runs or slices are still
    // pending, the folder is listed anew instead.
    if (m_listing || !m_pending.isEmpty()) {
        setFolder(m_folder); // the rows shown are not the folder's whole yet
        return;
    }
    startListing(true);
}

void FileListModel::startListing(bool merge)
{
    auto listing = std::make_shared<Listing>();
    listing->model = this;
    listing->merge = merge;
    m_listing = listing;
    // The settings are read here, on the GUI thread that writes them.
    const bool everything = SettingFileManagerDisplayEverything;
    const QStringList extensions = SettingFileManagerDisplayExtensions;
    // The thread gets its own copies of the folder and the settings. It reaches the model only
    // through the Listing and its mutex.
    QThreadPool::globalInstance()->start([listing, folder = m_folder, everything, extensions] {
        QElapsedTimer reading;
        reading.start();
        QVector<FileListEntry> entries = ListFolderFiles(folder, everything, extensions, &listing->cancelled);
        // The lock is held until after the post, so dropped cannot clear model between the check
        // and invokeMethod.
        const QMutexLocker lock(&listing->mutex);
        listing->entries = std::move(entries);
        listing->readingUs = reading.nsecsElapsed() / 1000;
        listing->done = true;
        // Posted while the model cannot go away; one gone later takes the posted call with it.
        if (FileListModel* model = listing->model)
            QMetaObject::invokeMethod(model, [model, listing] {
                // A call posted by a listing that was dropped and replaced after posting finds
                // another m_listing and is ignored.
                if (model->m_listing == listing)
                    model->poll();
            }, Qt::QueuedConnection);
    });
}

bool FileListModel::isListing() const
{
    // True while a thread reads (m_listing set) or while slices remain (timer active).
    return m_listing || m_poll->isActive();
}

// Runs from the thread's queued call, which takes in a finished listing, and from the timer, which
// hands over the next slice.
void FileListModel::poll()
{
    if (m_listing) {
        QVector<FileListEntry> entries;
        bool merging = false;
        {
            const QMutexLocker lock(&m_listing->mutex);
            // Takes nothing until the thread has set done.
            if (!m_listing->done)
                return;
            entries = std::move(m_listing->entries);
            merging = m_listing->merge;
            m_lastListingUs = m_listing->readingUs;
        }
        // Released before merging, so from here isListing depends only on the timer.
        m_listing.reset();
        QElapsedTimer merged;
        merged.start();
        // The merge time is added only when the merge succeeds. When it refuses (more than
        // MergeRows changes), the rows are reset and the fresh list is handed in by slices like a
        // new listing.
        if (merging && merge(entries)) {
            m_lastListingUs += merged.nsecsElapsed() / 1000;
            emit listed();
            return;
        }
        if (merging) {
            beginResetModel();
            m_rows.clear();
            endResetModel();
        }
        m_pending = std::move(entries);
    }
    // A folder with no listed files gets n = 0 and an empty pending list, so the timer stops and
    // listed is emitted in this same call.
    m_poll->start();
    // One slice per turn: the window paints and takes input between them.
    const int n = int(std::min<qsizetype>(SliceRows, m_pending.size()));
    if (n > 0) {
        beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size()) + n - 1);
        m_rows.append(m_pending.first(n));
        m_pending.remove(0, n);
        endInsertRows();
    }
    if (m_pending.isEmpty()) {
        m_poll->stop();
        emit listed();
    }
}

bool FileListModel::merge(QVector<FileListEntry>& fresh)
{
    // Both lists are in FileListLess order: one walk finds what came and went.
    auto walk = [&fresh, this](auto&& same, auto&& gone, auto&& came) {
        qsizetype i = 0, j = 0;
        while (i < m_rows.size() || j < fresh.size()) {
            // A matching name is the same file; its size and time are compared in same.
            if (i < m_rows.size() && j < fresh.size() && m_rows[i].name == fresh[j].name) {
                same(i, j);
                ++i, ++j;
            } else if (j == fresh.size() || (i < m_rows.size() && FileListLess(m_rows[i], fresh[j]))) {
                if (!gone(i, j))
                    return false;
            } else if (!came(i, j)) {
                return false;
            }
        }
        return true;
    };
    int changes = 0;
    // The first pass only counts gone and new files and leaves m_rows untouched. At the 101st
    // change it stops and returns false.
    const bool few = walk([](qsizetype, qsizetype) {},
                          [&changes](qsizetype& i, qsizetype&) { ++i; return ++changes <= MergeRows; },
                          [&changes](qsizetype&, qsizetype& j) { ++j; return ++changes <= MergeRows; });
    if (!few)
        return false;
    // The second pass applies the changes, each run of gone or new files in one remove or insert.
    walk(
        [&fresh, this](qsizetype i, qsizetype j) {
            FileListEntry& row = m_rows[i];
            if (row.size == fresh[j].size && row.modified == fresh[j].modified)
                return;
            // The name is unchanged, so dataChanged covers the size column through the last one.
            row = std::move(fresh[j]);
            emit dataChanged(index(int(i), ColSize), index(int(i), ColumnCount - 1));
        },
        [&fresh, this](qsizetype& i, qsizetype& j) {
            // Extends the run of gone rows while they sort before fresh[j]. With rows a, b, c, d
            // and fresh a, d, the walk at b removes b and c in one call.
            qsizetype end = i + 1;
            while (end < m_rows.size() && (j == fresh.size() || FileListLess(m_rows[end], fresh[j])))
                ++end;
            beginRemoveRows(QModelIndex(), int(i), int(end - 1));
            m_rows.remove(i, end - i);
            endRemoveRows();
            return true;
        },
        [&fresh, this](qsizetype& i, qsizetype& j) {
            qsizetype end = j + 1;
            while (end < fresh.size() && (i == m_rows.size() || FileListLess(fresh[end], m_rows[i])))
                ++end;
            beginInsertRows(QModelIndex(), int(i), int(i + end - j - 1));
            // Default rows are inserted first and the fresh entries are moved into them, all
            // between beginInsertRows and endInsertRows.
            m_rows.insert(i, end - j, FileListEntry());
            std::move(fresh.begin() + j, fresh.begin() + end, m_rows.begin() + i);
            endInsertRows();
            // Skips past the inserted rows, so i again points at the row that was there before.
            i += end - j;
            j = end;
            return true;
        });
    return true;
}

QString FileListModel::filePath(int row) const
{
    // A row outside the list gives an empty path.
    if (row < 0 || row >= m_rows.size())
        return QString();
    return QDir(m_folder).filePath(m_rows[row].name);
}

int FileListModel::rowOf(const QString& name) const
{
    // A linear scan that finds only rows already handed to the view, not pending ones.
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows[r].name == name)
            return r;
    return -1;
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    // Also turns away an index whose row no longer exists.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const FileListEntry& e = m_rows[index.row()];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case ColName: return e.name;
        case ColSize: return QLocale().formattedDataSize(e.size);
        case ColType: {
            const QStringView ext = extensionOf(e.name);
            // "photo.JPG" shows "JPG File"; ".profile" and "readme" show "File".
            return ext.isEmpty() ? QStringLiteral("File") : ext.toString().toUpper() + QStringLiteral(" File");
        }
        case ColModified: return QLocale().toString(e.modified, QLocale::ShortFormat);
        default: return {};
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == ColSize)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColName: return QStringLiteral("Name");
    case ColSize: return QStringLiteral("Size");
    case ColType: return QStringLiteral("Type");
    case ColModified: return QStringLiteral("Modified");
    default: return {};
    }
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Rows can be selected and dragged but not edited.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList FileListModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData* FileListModel::mimeData(const QModelIndexList& indexes) const
{
    QList<QUrl> urls;
    for (const QModelIndex& index : indexes)
        if (index.column() == ColName)
            urls << QUrl::fromLocalFile(filePath(index.row()));
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}
