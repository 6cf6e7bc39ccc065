// The document owns the model objects and announces what its own functions change.
#include "project/ProjectDocument.h"

#include "project/Helpers.h"
#include "project/PathDistances.h"
#include "project/TControlPoint.h"
#include "project/TJEXProject.h"
#include "project/TStitchObject.h"
#include "platform/Delphi.h"

#include <QPointF>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace {

// Walks one segment pixel by pixel (Bresenham) along its longer axis, counting steps into
// `steps`, until the walked coordinate equals `target`. The step's point goes to (along, across).
bool walkSegment(qint64 a, qint64 b, qint64 c, qint64 d, qint64 target, qint64& steps, qint64& along, qint64& across)
{
    // The caller passes the longer axis first (a to c), so da is at least db. Each pass moves one
    // pixel along that axis, and sideways when err allows. From (0,0) to (4,2) with target 2, err
    // starts at 0: the first step reaches (1,1) and the second (2,1).
    const qint64 da = std::llabs(c - a);
    const qint64 db = std::llabs(d - b);
    const int sa = c > a ? 1 : -1;
    const int sb = d > b ? 1 : -1;
    qint64 x = a, y = b, err = 2 * db - da;
    while (x != c) {
        x += sa;
        if (err >= 0) {
            y += sb;
            err += 2 * db - 2 * da;
        } else {
            err += 2 * db;
        }
        // `steps` is added to and never reset. anchorPos carries it over from earlier segments, so
        // a segment that misses the target still adds its full length.
        ++steps;
        if (x == target) {
            along = x;
            across = y;
            return true;
        }
    }
    return false;
}

// Position of `p` in an owning list, or -1.
template <class T>
int positionIn(const std::vector<std::unique_ptr<T>>& list, const T* p)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == p)
            return int(i);
    return -1;
}

// Erases what `doomed` picks; says whether anything went.
template <class T, class Pick>
bool eraseIf(std::vector<std::unique_ptr<T>>& list, Pick doomed)
{
    // remove_if keeps the other elements in their order. The picked objects are freed by the time
    // erase returns, so raw pointers to them must not be used afterwards.
    const auto from = std::remove_if(list.begin(), list.end(), doomed);
    const bool any = from != list.end();
    list.erase(from, list.end());
    return any;
}

} // namespace

// Project and AnchorLine exist from construction; isChanged, setChanged and most anchor functions
// use them without a null test.
ProjectDocument::ProjectDocument(QObject* parent)
    : QObject(parent)
    , AnchorLine(std::make_unique<TAnchorLine>())
    , Project(std::make_unique<TJEXProject>())
{
}

ProjectDocument::~ProjectDocument() = default;

bool ProjectDocument::isChanged() const { return Project->Changed; }

void ProjectDocument::setChanged(bool changed)
{
    // Only a real change is announced, so repeated setChanged(true) calls emit modificationChanged
    // once.
    if (Project->Changed == changed)
        return;
    Project->Changed = changed;
    emit modificationChanged(changed);
}

void ProjectDocument::clear(bool data, bool images)
{
    // aboutToClear comes before anything is freed, so listeners can drop their pointers into the
    // lists while those pointers are still valid.
    emit aboutToClear();
    CPList.clear();
    // Taken before the lists are emptied, so imagesChanged and pathChanged go out only when
    // something was removed. The control point list and the drawings are emptied on every call,
    // and the modified flag is not touched.
    const bool hadImages = images && !StitchList.empty();
    if (images)
        StitchList.clear(); // each image frees its FD, FT and FZ
    const bool hadPaths = data && !PathList.empty();
    if (data) {
        PathList.clear(); // a path frees its index points, each index point its measurements
        // Only a data clear resets the current path and the current index point.
        CurrentPath = nullptr;
        CurrentIndex = nullptr;
    }
    DrawList.clear();
    if (hadImages)
        emit imagesChanged();
    if (hadPaths)
        emit pathChanged(nullptr);
}

TStitchObject* ProjectDocument::addImage(std::unique_ptr<TStitchObject> image, bool announce)
{
    // StitchList owns the image, and the returned pointer stays valid until the image is erased
    // from it. Passing announce false lets a caller add several images and announce once.
    TStitchObject* added = image.get();
    StitchList.push_back(std::move(image));
    if (announce)
        emit imagesChanged();
    return added;
}

void ProjectDocument::takeOver(ProjectDocument& read)
{
    // The document's own contents are freed first, with aboutToClear sent, before those of `read`
    // arrive.
    clear(true, true);
    StitchList = std::exchange(read.StitchList, {});
    CPList = std::exchange(read.CPList, {});
    PathList = std::exchange(read.PathList, {});
    DrawList = std::exchange(read.DrawList, {});
    // The current path and index point are taken as plain pointers before `read` forgets them; the
    // objects they name came over with PathList.
    CurrentPath = read.CurrentPath.get();
    CurrentIndex = read.CurrentIndex.get();
    read.CurrentPath = nullptr;
    read.CurrentIndex = nullptr;
    *Project = std::exchange(*read.Project, TJEXProject());
    DPI = read.DPI;
    Zoom = read.Zoom;
    ScrollX = read.ScrollX;
    ScrollY = read.ScrollY;
    OnDisk = std::exchange(read.OnDisk, FileStamp());
    emit imagesChanged();
    emit drawingsChanged();
    emit resolutionChanged();
}

QString ProjectDocument::uniquePathName(const QString& s) const
{
    // Returns the first free number from 1: with "Path 1" and "Path 3" listed, "Path 2" comes
    // back. With n paths this takes at most n+1 tries.
    for (int n = 1;; ++n) {
        const QString name = s + QStringLiteral(" ") + QString::number(n);
        if (std::none_of(PathList.begin(), PathList.end(), [&](const auto& p) { return p->Name == name; }))
            return name;
    }
}

TPath* ProjectDocument::newPath(const QString& name)
{
    auto path = std::make_unique<TPath>();
    // An empty name gets a generated one. The new path goes last, so pathInserted gets size minus
    // 1.
    path->Name = name.isEmpty() ? uniquePathName(QStringLiteral("Path")) : name;
    path->expanded = true;
    path->Pith = false;
    PathList.push_back(std::move(path));
    setChanged(true);
    emit pathInserted(int(PathList.size()) - 1);
    return PathList.back().get();
}

void ProjectDocument::deletePath(TPath* path)
{
    const int at = positionIn(PathList, path);
    if (at < 0)
        return;
    // Drawings tied to the path are erased first, while the pointer they hold still names a live
    // path.
    const bool drawn = eraseIf(DrawList, [path](const auto& d) { return d->Path.get() == path; });
    PathList.erase(PathList.begin() + at); // frees its points; CurrentPath and CurrentIndex follow
    setChanged(true);
    emit pathRemoved(at);
    if (drawn)
        emit drawingsChanged();
}

TIndex* ProjectDocument::newIndex(TPath* path, int x, int y)
{
    if (!path)
        return nullptr;
    auto index = std::make_unique<TIndex>();
    index->Pos = QPoint(x, y);
    index->Path = path;
    path->ObjectList.push_back(std::move(index));
    // Spot{k, -1} names index point k itself. pointsCame numbers it and gives it its width from
    // the last point of the segment before.
    pointsCame(path, Spot{int(path->ObjectList.size()) - 1, -1}, 1);
    return path->ObjectList.back().get();
}

TMeasurement* ProjectDocument::newMeasurement(TPath* path, TIndex* index, int x, int y)
{
    if (!index)
        return nullptr;
    // The index point's own path takes precedence; the `path` argument is used only when the index
    // point has none.
    if (index->Path)
        path = index->Path;
    auto m = std::make_unique<TMeasurement>();
    m->Pos = QPoint(x, y);
    m->Path = path;
    m->Index = index;
    index->ObjectList.push_back(std::move(m));
    TMeasurement* result = index->ObjectList.back().get();
    // When the index point is not in its path's list, the new point is only stored: it gets no
    // number, no width and no insert signal.
    const int k = path ? positionOf(path, index) : -1;
    if (k < 0) { // under an index point of no path
        setChanged(true);
        return result;
    }
    pointsCame(path, Spot{k, int(index->ObjectList.size()) - 1}, 1);
    return result;
}

TIndex* ProjectDocument::insertIndex(TJEXObject* at)
{
    auto* m = dynamic_cast<TMeasurement*>(at);
    // `at` may be a measurement point, an index point or a path, and that decides where the new
    // index point goes. Any other object returns null.
    auto* i = m ? m->Index.get() : dynamic_cast<TIndex*>(at);
    auto* path = i ? i->Path.get() : dynamic_cast<TPath*>(at);
    if (!path)
        return nullptr;
    auto created = std::make_unique<TIndex>();
    created->Path = path;
    TIndex* n = created.get();
    if (i) {
        const int place = positionOf(path, i);
        if (place < 0)
            return nullptr;
        // The measurement points after the clicked one (all of them on an index point) follow the
        // new index point.
        const int firstMoved = m ? positionOf(i, m) + 1 : 0;
        // The new index point sits 20 pixels right of and below the clicked point.
        n->Pos = (m ? m->Pos : i->Pos) + QPoint(20, 20);
        // The moved measurement points are re-pointed to the new index point before their old
        // slots are erased, and their order is kept.
        auto from = i->ObjectList.begin() + firstMoved;
        for (auto it = from; it != i->ObjectList.end(); ++it) {
            (*it)->Index = n;
            n->ObjectList.push_back(std::move(*it));
        }
        i->ObjectList.erase(from, i->ObjectList.end());
        // Inserted right after the clicked index point, so that point's position `place` stays the
        // same.
        path->ObjectList.insert(path->ObjectList.begin() + place + 1, std::move(created));
        if (CurrentIndex.get() == i)
            CurrentIndex = n;
    } else {
        const TIndex* first = path->ObjectList.empty() ? nullptr : path->ObjectList.front().get();
        // A path click puts the new index point first, 10 pixels up and left of the old first one,
        // held at 0 on each axis; an empty path gives (0,0).
        n->Pos = first ? QPoint(std::max(0, first->Pos.x() - 10), std::max(0, first->Pos.y() - 10)) : QPoint(0, 0);
        path->ObjectList.insert(path->ObjectList.begin(), std::move(created));
        // Only an index point of the current path may lead the next measurements.
        if (path == CurrentPath.get())
            CurrentIndex = n;
    }
    // Only the new index point is counted. The moved measurement points now sit one place later,
    // and pointsCame renumbers and announces every point behind it.
    pointsCame(path, Spot{i ? positionOf(path, i) + 1 : 0, -1}, 1);
    return n;
}

TMeasurement* ProjectDocument::insertMeasurement(TJEXObject* at)
{
    auto* m = dynamic_cast<TMeasurement*>(at);
    auto* i = m ? m->Index.get() : dynamic_cast<TIndex*>(at);
    if (!i || !i->Path)
        return nullptr;
    TPath* path = i->Path;
    auto created = std::make_unique<TMeasurement>();
    created->Path = path;
    created->Index = i;
    TMeasurement* n = created.get();
    const int k = positionOf(path, i);
    int place = 0;
    if (m) {
        // After a clicked measurement point the new one follows it; on an index point it becomes
        // the first one under it, at slot 0.
        place = positionOf(i, m) + 1;
        // place is 0 here only when the clicked measurement point is not found under its index
        // point.
        if (place <= 0)
            return nullptr;
        n->Pos = m->Pos + QPoint(20, 20);
    } else {
        n->Pos = i->Pos + QPoint(20, 20);
    }
    i->ObjectList.insert(i->ObjectList.begin() + place, std::move(created));
    if (k < 0) { // under an index point its path does not list
        setChanged(true);
        return n;
    }
    pointsCame(path, Spot{k, place}, 1);
    return n;
}

void ProjectDocument::deleteMeasurement(TMeasurement* m)
{
    if (!m || !m->Index)
        return;
    TIndex* i = m->Index;
    // The measurement point's own path is used first, and its index point's path is the fallback.
    TPath* path = m->Path ? m->Path.get() : i->Path.get();
    const int at = positionOf(i, m);
    if (at < 0)
        return;
    const int k = path ? positionOf(path, i) : -1;
    if (k < 0) { // listed under an index point of no path
        i->ObjectList.erase(i->ObjectList.begin() + at);
        setChanged(true);
        return;
    }
    const Spot spot{k, at};
    // The numbers before the spot are made valid and the place is read while m is still listed.
    // After the erase the spot names the point that followed m, or through settle the next index
    // point when m was last under its own. pointsWent then renumbers that point and gives it a new
    // width.
    numberUpTo(path, spot);
    const int place = placeAt(path, spot);
    i->ObjectList.erase(i->ObjectList.begin() + at);
    pointsWent(path, spot, place, 1);
}

void ProjectDocument::deleteIndex(TIndex* index)
{
    if (!index)
        return;
    TPath* path = index->Path;
    Spot spot;
    int place = -1;
    int count = 0;
    if (path) {
        spot.index = positionOf(path, index);
        if (spot.index < 0)
            return;
        numberUpTo(path, spot);
        place = placeAt(path, spot);
        // The index point goes together with its measurement points, so one with 3 under it
        // removes 4 places.
        count = 1 + int(index->ObjectList.size());
        path->ObjectList.erase(path->ObjectList.begin() + spot.index); // frees its measurement points
    }
    // CurrentIndex falls to the last index point of the current path, whichever point was deleted,
    // or to null when that path is empty.
    TPath* current = CurrentPath;
    CurrentIndex = current && !current->ObjectList.empty() ? current->ObjectList.back().get() : nullptr;
    // An index point with no path is not erased here; only the modified flag is set.
    if (place < 0) {
        setChanged(true);
        return;
    }
    pointsWent(path, spot, place, count);
}

void ProjectDocument::movePoint(TJEXObject* point, QPoint to, bool withMeasurements)
{
    if (!point)
        return;
    // With withMeasurements the measurement points keep their offsets to the index point: moving
    // it by (5,0) moves each of them by (5,0).
    const QPoint offset = to - point->Pos;
    point->Pos = to;
    TPath* path = nullptr;
    int moved = 1; // points that moved from the point's place on
    if (auto* index = dynamic_cast<TIndex*>(point)) {
        if (withMeasurements) {
            for (const auto& m : index->ObjectList)
                m->Pos += offset;
            moved += int(index->ObjectList.size());
        }
        path = index->Path;
    } else if (auto* m = dynamic_cast<TMeasurement*>(point)) {
        path = m->Path ? m->Path.get() : m->Index ? m->Index->Path.get() : nullptr;
    } else {
        // Any other object only changes its position, and announceObject picks the signal for it.
        announceObject(point);
        return;
    }
    setChanged(true);
    const Spot spot = spotOf(path, point);
    // A point not found in its path has every width of the path recomputed, and no points signal
    // goes out.
    if (spot.index < 0) {
        RecomputeDistances(path);
        return;
    }
    // The point after the moved ones has a new width too.
    recomputeFrom(path, spot, moved + 1);
    // Example: an index point at place 4 moved with its 2 measurement points gives moved 3. Four
    // widths are recomputed and places 4 to 7 are announced, with the end held at the path's last
    // place.
    const int place = placeOf(path, point);
    emit pointsChanged(path, place, std::min(place + moved, pointCount(path) - 1));
}

void ProjectDocument::setName(TJEXObject* object, const QString& name)
{
    if (!object)
        return;
    object->Name = name;
    announceObject(object);
}

void ProjectDocument::setComment(TJEXObject* object, const QString& comment)
{
    if (!object)
        return;
    object->Comment = comment;
    announceObject(object);
}

void ProjectDocument::setSapwood(TJEXObject* point, bool sapwood)
{
    // At most one point in the whole document is sapwood. Every flag is cleared first, then only
    // an index or measurement point is set, so a null or other object just clears them all.
    for (const auto& path : PathList)
        for (const auto& i : path->ObjectList) {
            i->SapWood = false;
            for (const auto& m : i->ObjectList)
                m->SapWood = false;
        }
    if (sapwood && (dynamic_cast<TIndex*>(point) || dynamic_cast<TMeasurement*>(point)))
        point->SapWood = true;
    setChanged(true);
    announceAllPoints();
}

void ProjectDocument::setPith(TPath* path, bool pith)
{
    changePath(path, [pith](TPath& p) { p.Pith = pith; });
}

void ProjectDocument::setPathVisible(TPath* path, bool visible)
{
    changePath(path, [visible](TPath& p) { p.visible = visible; });
}

void ProjectDocument::changePath(TPath* path, const std::function<void(TPath&)>& change)
{
    if (!path)
        return;
    // The change runs first, then the modified flag is set and pathChanged goes out, whatever
    // field was changed.
    change(*path);
    setChanged(true);
    emit pathChanged(path);
}

// A path announces itself, a point its place, an anchor point the anchor line, a drawn object the
// drawings.
void ProjectDocument::announceObject(TJEXObject* object)
{
    // Only objects stored with the project set the modified flag; an anchor point is announced but
    // leaves the flag alone.
    if (isStored(object))
        setChanged(true);
    TPath* owner = nullptr;
    if (auto* index = dynamic_cast<TIndex*>(object))
        owner = index->Path;
    else if (auto* m = dynamic_cast<TMeasurement*>(object))
        owner = m->Path ? m->Path.get() : m->Index ? m->Index->Path.get() : nullptr;
    // The checks run in this order. A point not found in its path that is neither an anchor point
    // nor a drawing gets no signal.
    if (auto* path = dynamic_cast<TPath*>(object))
        emit pathChanged(path);
    else if (const int place = placeOf(owner, object); place >= 0)
        emit pointsChanged(owner, place, place);
    else if (dynamic_cast<TAnchorPoint*>(object))
        emit anchorLineChanged();
    else if (dynamic_cast<TDrawObject*>(object))
        emit drawingsChanged();
}

bool ProjectDocument::isStored(const TJEXObject* object) const
{
    if (dynamic_cast<const TPath*>(object))
        return true;
    // A drawing counts as stored only while it is tied to a path in PathList.
    if (const auto* d = dynamic_cast<const TDrawObject*>(object))
        return d->Path && positionIn(PathList, d->Path.get()) >= 0;
    // An index or measurement point is stored with its path, wherever it is listed.
    return dynamic_cast<const TIndex*>(object) || dynamic_cast<const TMeasurement*>(object);
}

void ProjectDocument::announceAllPoints()
{
    // Sends one signal per path with points, covering all of its places; empty paths get none.
    for (const auto& path : PathList)
        if (const int n = pointCount(path.get()); n > 0)
            emit pointsChanged(path.get(), 0, n - 1);
}

void ProjectDocument::pointsCame(TPath* path, Spot spot, int count)
{
    // The order matters. numberUpTo makes the numbers before the spot valid so that placeAt can
    // use its quick sum; renumberFrom then numbers the spot and everything behind it, and the
    // widths follow.
    numberUpTo(path, spot);
    renumberFrom(path, spot);
    const int place = placeAt(path, spot);
    // The points that came and the one behind them.
    recomputeFrom(path, spot, count + 1);
    setChanged(true);
    // Example: in A, m1, B, a measurement point appended under A at Spot{0, 1} has place 2. The
    // widths of the new point and of B are recomputed, then pointsInserted(2, 1) and
    // pointsChanged(3, 3) go out.
    emit pointsInserted(path, place, count);
    // The points behind take new numbers, the first of them a new width; those before keep theirs.
    const int last = pointCount(path) - 1;
    if (place + count <= last)
        emit pointsChanged(path, place + count, last);
}

void ProjectDocument::pointsWent(TPath* path, Spot spot, int place, int count)
{
    // `spot` now names the point that followed the removed ones, and `place` was taken before the
    // erase.
    renumberFrom(path, spot);
    recomputeFrom(path, spot, 1); // the one behind them
    setChanged(true);
    emit pointsRemoved(path, place, count);
    const int last = pointCount(path) - 1;
    // When the removed points were last in the path, nothing behind them is announced.
    if (place <= last)
        emit pointsChanged(path, place, last);
}

// ---- the numbering ----

namespace {

// A spot past the end of an index point's list is the next index point.
void settle(const TPath* path, int& k, int& at)
{
    // Example: index point k with 2 measurement points and at 2 becomes Spot{k+1, -1}. After the
    // last index point, k becomes the list size, which callers treat as past the end.
    if (k >= 0 && k < int(path->ObjectList.size()) && at >= int(path->ObjectList[size_t(k)]->ObjectList.size())) {
        ++k;
        at = -1;
    }
}

} // namespace

int ProjectDocument::numberOf(const TIndex* index)
{
    return index->Name.number(ObjectText::Numbered::Index);
}

int ProjectDocument::numberOf(const TMeasurement* m)
{
    return m->Name.number(ObjectText::Numbered::Measurement);
}

int ProjectDocument::positionOf(const TPath* path, const TIndex* index)
{
    const auto& list = path->ObjectList;
    // The number in the name is only a hint. Number n is tried at slot n-1 and checked by pointer;
    // a stale number falls back to a linear scan, which costs time but gives the same answer.
    const int k = numberOf(index) - 1;
    if (k >= 0 && k < int(list.size()) && list[size_t(k)].get() == index)
        return k;
    return positionIn(list, index);
}

int ProjectDocument::positionOf(const TIndex* index, const TMeasurement* m)
{
    const auto& list = index->ObjectList;
    // Measurement numbers run from 1 across the whole path, and m_before counts those under
    // earlier index points. For example, m_before 3 and number 5 give slot 1.
    const int at = numberOf(m) - index->m_before - 1;
    if (at >= 0 && at < int(list.size()) && list[size_t(at)].get() == m)
        return at;
    return positionIn(list, m);
}

ProjectDocument::Spot ProjectDocument::spotOf(const TPath* path, const TJEXObject* point)
{
    if (!path || !point)
        return {};
    const auto* m = dynamic_cast<const TMeasurement*>(point);
    const TIndex* index = m ? m->Index.get() : dynamic_cast<const TIndex*>(point);
    if (!index)
        return {};
    const int k = positionOf(path, index);
    // An index point gives Spot{k, -1}; a measurement point not found under its index point gives
    // the empty spot.
    if (k < 0 || !m)
        return Spot{k, -1};
    const int at = positionOf(index, m);
    return at < 0 ? Spot{} : Spot{k, at};
}

bool ProjectDocument::numberedAt(const TPath* path, int k)
{
    const auto& list = path->ObjectList;
    if (k < 0 || k >= int(list.size()))
        return false;
    const TIndex* index = list[size_t(k)].get();
    // Index point k is trusted only when it carries number k+1 and its m_before equals the
    // previous point's m_before plus that point's measurement count. Only this one neighbour is
    // compared.
    if (numberOf(index) != k + 1)
        return false;
    if (k == 0)
        return index->m_before == 0;
    const TIndex* before = list[size_t(k) - 1].get();
    return numberOf(before) == k && index->m_before == before->m_before + int(before->ObjectList.size());
}

int ProjectDocument::placeAt(const TPath* path, Spot spot)
{
    int k = spot.index;
    int at = spot.at;
    settle(path, k, at);
    const auto& list = path->ObjectList;
    if (k < 0)
        return -1;
    // A spot past the last index point is the end of the path.
    if (k >= int(list.size()))
        return pointCount(path);
    int place = 0;
    // Quick form: k index points and m_before measurement points lie before index point k. With k
    // 2 and m_before 5 the index point is at place 7, and its measurement point at slot 1 is at
    // place 9.
    if (numberedAt(path, k)) {
        place = k + list[size_t(k)]->m_before;
    } else {
        // Otherwise the sizes of the segments before are summed.
        for (int j = 0; j < k; ++j)
            place += 1 + int(list[size_t(j)]->ObjectList.size());
    }
    return at < 0 ? place : place + 1 + at;
}

void ProjectDocument::numberUpTo(TPath* path, Spot spot)
{
    int k = spot.index;
    int at = spot.at;
    settle(path, k, at);
    // The spot's own index point keeps its number when measurement points come or go under it;
    // an index point coming or going at the spot renumbers it.
    const int last = at >= 0 ? k : k - 1;
    // If that index point's numbering cannot be trusted, the whole path is renumbered from the
    // start; otherwise nothing is done.
    if (last >= 0 && !numberedAt(path, last))
        countMeasurements(path);
}

void ProjectDocument::renumberFrom(TPath* path, Spot from)
{
    int k = from.index;
    int at = from.at;
    settle(path, k, at);
    const auto& list = path->ObjectList;
    if (k < 0 || k >= int(list.size()))
        return;
    int m = 0; // measurement points before the next one to number
    if (at >= 0)
        m = list[size_t(k)]->m_before + at;
    else if (k > 0)
        m = list[size_t(k) - 1]->m_before + int(list[size_t(k) - 1]->ObjectList.size());
    for (size_t j = size_t(k); j < list.size(); ++j) {
        TIndex* index = list[j].get();
        // When the spot is a measurement point, its own index point keeps its number and m_before;
        // every index point after it is renumbered.
        if (int(j) > k || at < 0) {
            index->Name.setNumber(ObjectText::Numbered::Index, int(j) + 1);
            index->m_before = m;
        }
        // Example: with m_before 4 and Spot{k, 2}, the measurement points from slot 2 on get 7, 8
        // and so on, and the count goes on through every later segment.
        for (size_t i = int(j) == k && at > 0 ? size_t(at) : 0; i < index->ObjectList.size(); ++i)
            index->ObjectList[i]->Name.setNumber(ObjectText::Numbered::Measurement, ++m);
    }
}

void ProjectDocument::recomputeFrom(TPath* path, Spot from, int count)
{
    int k = from.index;
    int at = from.at;
    settle(path, k, at);
    const auto& list = path->ObjectList;
    if (k < 0 || k >= int(list.size()))
        return;
    // The point before the spot in path order.
    const TJEXObject* previous = nullptr;
    if (at > 0)
        previous = list[size_t(k)]->ObjectList[size_t(at) - 1].get();
    else if (at == 0)
        previous = list[size_t(k)].get();
    else if (k > 0)
        previous = list[size_t(k) - 1]->ObjectList.empty()
                       ? static_cast<const TJEXObject*>(list[size_t(k) - 1].get())
                       : list[size_t(k) - 1]->ObjectList.back().get();
    // `count` counts index and measurement points alike, and the walk stops once that many widths
    // are set; a count of 0 changes nothing.
    for (size_t j = size_t(k); j < list.size() && count > 0; ++j) {
        TIndex* index = list[j].get();
        // For a measurement spot, the index point's own width is left as it is.
        if (int(j) > k || at < 0) {
            index->distance = previous ? PointDistance(previous->Pos, index->Pos) : 0.0;
            previous = index;
            --count;
        }
        for (size_t i = int(j) == k && at > 0 ? size_t(at) : 0; i < index->ObjectList.size() && count > 0; ++i) {
            TMeasurement* meas = index->ObjectList[i].get();
            // `previous` is always set here: at slot 0 it is the index point, and at later slots
            // the measurement point before.
            meas->distance = PointDistance(previous->Pos, meas->Pos);
            previous = meas;
            --count;
        }
    }
}

int ProjectDocument::countMeasurements(TPath* path)
{
    if (!path)
        return 0;
    // A full renumbering from the first index point, after which measurementCount can use its
    // quick form.
    renumberFrom(path, Spot{0, -1});
    return measurementCount(path);
}

TIndex* ProjectDocument::appendIndex(TPath* path, std::unique_ptr<TIndex> index)
{
    TIndex* added = index.get();
    // Appends, numbers and gives a width, but sends no signal and does not touch the modified
    // flag.
    added->Path = path;
    path->ObjectList.push_back(std::move(index));
    const Spot spot{int(path->ObjectList.size()) - 1, -1};
    numberUpTo(path, spot);
    renumberFrom(path, spot);
    recomputeFrom(path, spot, 1);
    return added;
}

TMeasurement* ProjectDocument::appendMeasurement(TIndex* index, std::unique_ptr<TMeasurement> m)
{
    TMeasurement* added = m.get();
    added->Index = index;
    if (!added->Path)
        added->Path = index->Path.get();
    index->ObjectList.push_back(std::move(m));
    TPath* path = index->Path;
    const int k = path ? positionOf(path, index) : -1;
    if (k < 0) { // an index point of no path: its width only
        const auto& list = index->ObjectList;
        // Its width comes from the measurement point before it, or from the index point when it is
        // the first.
        const TJEXObject* previous = list.size() > 1 ? static_cast<const TJEXObject*>(list[list.size() - 2].get()) : index;
        added->distance = PointDistance(previous->Pos, added->Pos);
        return added;
    }
    const Spot spot{k, int(index->ObjectList.size()) - 1};
    numberUpTo(path, spot);
    renumberFrom(path, spot);
    recomputeFrom(path, spot, 2); // and the next index point's, when there is one
    return added;
}

int ProjectDocument::measurementCount(const TPath* path)
{
    if (!path || path->ObjectList.empty())
        return 0;
    const int last = int(path->ObjectList.size()) - 1;
    // Quick form when the last index point is trusted: its m_before plus its own count. Otherwise
    // every segment is summed.
    if (numberedAt(path, last))
        return path->ObjectList.back()->m_before + int(path->ObjectList.back()->ObjectList.size());
    int m = 0;
    for (const auto& index : path->ObjectList)
        m += int(index->ObjectList.size());
    return m;
}

int ProjectDocument::pointCount(const TPath* path)
{
    return path ? int(path->ObjectList.size()) + measurementCount(path) : 0;
}

int ProjectDocument::placeOf(const TPath* path, const TJEXObject* point)
{
    const Spot spot = spotOf(path, point);
    return spot.index < 0 ? -1 : placeAt(path, spot);
}

TJEXObject* ProjectDocument::findNearest(const TPath* path, int x, int y)
{
    if (!path)
        return nullptr;
    const QPointF at(x, y);
    // Points farther than 100000 are never picked, and a best match more than 30 away is dropped.
    // Example: with points at 12 and 25 pixels the first wins, while one at 40 alone gives null.
    double best = 100000;
    TJEXObject* result = nullptr;
    // Strictly smaller only: on a tie the point earlier in the path stays.
    auto consider = [&](TJEXObject* o) {
        const double d = PointDistanceF(QPointF(o->Pos), at);
        if (d >= 0 && d < best) {
            best = d;
            result = o;
        }
    };
    for (const auto& index : path->ObjectList) {
        consider(index.get());
        for (const auto& m : index->ObjectList)
            consider(m.get());
    }
    return result && best <= 30 ? result : nullptr;
}

TAnchorPoint* ProjectDocument::newAnchorPoint(int x, int y)
{
    auto ap = std::make_unique<TAnchorPoint>();
    ap->Pos = QPoint(x, y);
    // A new anchor point starts active. Anchor changes are announced but do not mark the project
    // modified.
    ap->Active = true;
    ap->AnchorLine = AnchorLine.get();
    AnchorLine->AnchorPoints.push_back(std::move(ap));
    emit anchorLineChanged();
    return AnchorLine->AnchorPoints.back().get();
}

void ProjectDocument::clearAnchorLine()
{
    AnchorLine->Clear();
    emit anchorLineChanged();
}

void ProjectDocument::setAnchorPointActive(TAnchorPoint* point, bool active)
{
    if (!point)
        return;
    point->Active = active;
    emit anchorLineChanged();
}

int ProjectDocument::anchorPos(int& cx, int& cy) const
{
    // cx and cy go in as the asked position and come back snapped to the line. The result counts
    // line pixels from the first active segment, or is -1 with fewer than 2 points or no hit.
    if (!AnchorLine || AnchorLine->AnchorPoints.size() < 2)
        return -1;
    const auto& points = AnchorLine->AnchorPoints;
    qint64 steps = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        // An inactive point's segment is skipped and adds no steps.
        if (!points[i]->Active)
            continue;
        const qint64 a = points[i]->Pos.x(), b = points[i]->Pos.y();
        const qint64 c = points[i + 1]->Pos.x(), d = points[i + 1]->Pos.y();
        // On a flat segment the walk runs along x and hits on cx. Otherwise it runs along y and
        // hits on cy, with the axes swapped going into walkSegment and back out of it.
        const bool flat = std::llabs(d - b) < std::llabs(c - a);
        // A segment that starts on the asked coordinate hits at its first point, with only the
        // steps of the segments before.
        if (flat ? a == cx : b == cy) {
            cx = int(a);
            cy = int(b);
            return clampInt(steps);
        }
        qint64 along = 0, across = 0;
        if (flat && walkSegment(a, b, c, d, cx, steps, along, across)) {
            cx = int(along);
            cy = int(across);
            return clampInt(steps);
        }
        // Example: points (0,0) and (4,2) with cx 2 form a flat segment. The walk hits (2,1) after
        // 2 steps, so cx 2, cy 1 and the value 2 are returned.
        if (!flat && walkSegment(b, a, d, c, cy, steps, along, across)) {
            cx = int(across);
            cy = int(along);
            return clampInt(steps);
        }
    }
    return -1;
}

// ---- drawn objects ----

TDrawObject* ProjectDocument::addDrawObject(std::unique_ptr<TDrawObject> object)
{
    TDrawObject* added = object.get();
    DrawList.push_back(std::move(object));
    // Only a drawing tied to a listed path marks the project modified, but every change is
    // announced.
    if (isStored(added))
        setChanged(true);
    emit drawingsChanged();
    return added;
}

void ProjectDocument::deleteDrawObject(TDrawObject* object)
{
    const int at = positionIn(DrawList, object);
    if (at < 0)
        return;
    // Checked before the erase, because the erase frees the object.
    if (isStored(object))
        setChanged(true);
    DrawList.erase(DrawList.begin() + at);
    emit drawingsChanged();
}

void ProjectDocument::changeDrawObject(TDrawObject* object, const std::function<void(TDrawObject&)>& change)
{
    if (!object)
        return;
    change(*object);
    if (isStored(object))
        setChanged(true);
    emit drawingsChanged();
}

// ---- images ----

void ProjectDocument::setImageVisible(TStitchObject* image, bool visible)
{
    if (!image)
        return;
    image->Visible = visible;
    setChanged(true);
    emit imagesChanged();
}

void ProjectDocument::swapImages(size_t a, size_t b)
{
    // Out-of-range or equal positions do nothing and announce nothing.
    if (a >= StitchList.size() || b >= StitchList.size() || a == b)
        return;
    std::swap(StitchList[a], StitchList[b]);
    setChanged(true);
    emit imagesChanged();
}

bool ProjectDocument::removeImages(const QList<TStitchObject*>& images)
{
    // If nothing matched, no flag is set, no signal is sent and false is returned.
    if (!eraseIf(StitchList, [&images](const auto& owned) { return images.contains(owned.get()); }))
        return false;
    setChanged(true);
    emit imagesChanged();
    return true;
}

void ProjectDocument::markImageChanged(TStitchObject* image)
{
    if (!image)
        return;
    image->ImageChanged = true;
    // Only an embedded image makes the project modified.
    if (image->Embedded)
        setChanged(true);
    emit imageChanged(image);
}

bool ProjectDocument::takeBackImage(const TStitchObject* image)
{
    // Removes the image without marking the project modified.
    if (!eraseIf(StitchList, [image](const auto& owned) { return owned.get() == image; }))
        return false;
    emit imagesChanged();
    return true;
}

void ProjectDocument::moveImages(const QList<TStitchObject*>& images, QPoint by)
{
    if (images.isEmpty() || by.isNull())
        return;
    for (TStitchObject* so : images) {
        // Added in 64 bits before clamping, so a position near the int limit does not wrap.
        so->x = clampInt(qint64(so->x) + by.x());
        so->y = clampInt(qint64(so->y) + by.y());
    }
    setChanged(true);
    emit imagesChanged();
}

QPoint ProjectDocument::shiftToOrigin()
{
    // The minimum starts at 0, so only negative positions count. Images at x -50 and 20 give dx 50
    // and end at 0 and 70, and every index and measurement point moves by 50 too. With nothing
    // negative, nothing moves and (0,0) is returned.
    qint64 x1 = 0, y1 = 0;
    for (const auto& so : StitchList) {
        x1 = qMin<qint64>(x1, so->x);
        y1 = qMin<qint64>(y1, so->y);
    }
    if (x1 >= 0 && y1 >= 0)
        return {};
    const qint64 dx = -x1;
    const qint64 dy = -y1;
    auto shift = [dx, dy](QPoint& p) { p = QPoint(clampInt(p.x() + dx), clampInt(p.y() + dy)); };
    for (const auto& so : StitchList) {
        so->x = clampInt(so->x + dx);
        so->y = clampInt(so->y + dy);
    }
    for (const auto& path : PathList) {
        for (const auto& index : path->ObjectList) {
            shift(index->Pos);
            for (const auto& m : index->ObjectList)
                shift(m->Pos);
        }
        RecomputeDistances(path.get()); // a point held at the edge of the range moved less
    }
    setChanged(true);
    emit imagesChanged();
    announceAllPoints();
    return QPoint(clampInt(dx), clampInt(dy));
}

void ProjectDocument::mapPoints(const std::function<void(QPoint&)>& map)
{
    for (const auto& path : PathList) {
        for (const auto& index : path->ObjectList) {
            map(index->Pos);
            for (const auto& m : index->ObjectList)
                map(m->Pos);
        }
        // Widths follow the new positions; the numbering is untouched.
        RecomputeDistances(path.get());
    }
    setChanged(true);
    announceAllPoints();
}

void ProjectDocument::mapCanvas(const std::function<void(QPoint&)>& map)
{
    // Path points go first, with their widths, modified flag and signals; then anchor points and
    // drawings follow, with arrows and rectangles also mapping their x1 and x2.
    mapPoints(map);
    for (const auto& a : AnchorLine->AnchorPoints)
        map(a->Pos);
    for (const auto& d : DrawList) {
        map(d->Pos);
        if (auto* arrow = dynamic_cast<TArrow*>(d.get())) {
            map(arrow->x1);
            map(arrow->x2);
        } else if (auto* rect = dynamic_cast<TRectangle*>(d.get())) {
            map(rect->x1);
            map(rect->x2);
        }
    }
    emit anchorLineChanged();
    emit drawingsChanged();
}

void ProjectDocument::deriveNamesAndWidths()
{
    // Renumbers each path from the start, then recomputes all its widths, without signals or the
    // modified flag.
    for (const auto& path : PathList) {
        countMeasurements(path.get());
        RecomputeDistances(path.get());
    }
}

void ProjectDocument::setNotes(const QString& notes)
{
    // Neither marks the project modified nor sends a signal.
    Project->Notes = notes;
}

void ProjectDocument::setResolution(int dpi)
{
    // Marks the project modified and announces the change even when dpi is unchanged.
    DPI = dpi;
    setChanged(true);
    emit resolutionChanged();
}
