// Hand-made project layouts for the tests.
#include "support/ProjectObjects.h"

#include "project/PathDistances.h"
#include "project/ProjectDocument.h"
#include "project/TJEXObject.h"
#include "project/TStitchObject.h"

#include <memory>

namespace {

// The widths of a point just added and of the one after it, as the document keeps them.
void keepWidths(TPath* path, const TJEXObject* added)
{
    // placeOf gives the point's place in the path, or a negative number when it is not found; in
    // that case nothing is recomputed, so a point that is not in the path gets no widths.
    const int place = ProjectDocument::placeOf(path, added);
    if (place >= 0)
        RecomputeDistances(path, place, place + 1);
}

} // namespace

namespace testhelpers {

// The document's list takes ownership. The raw pointer is read before the move, which empties
// `so`, and stays valid for as long as the document keeps the image.
TStitchObject* addImage(ProjectDocument& doc, int x, int y, int width, int height)
{
    auto so = std::make_unique<TStitchObject>();
    so->x = x;
    so->y = y;
    so->Width = width;
    so->Height = height;
    TStitchObject* raw = so.get();
    doc.StitchList.push_back(std::move(so));
    return raw;
}

TPath* addPath(ProjectDocument& doc, const QString& name, const QString& guid)
{
    auto p = std::make_unique<TPath>();
    p->Name = name;
    p->GUID = guid;
    doc.PathList.push_back(std::move(p));
    return doc.PathList.back().get();
}

// The point links back to its path and is pushed before keepWidths runs, so placeOf can find it
// there.
TIndex* addIndex(TPath& path, QPoint pos, const QString& comment, bool sapwood)
{
    auto index = std::make_unique<TIndex>();
    index->Pos = pos;
    index->Comment = comment;
    index->SapWood = sapwood;
    index->Path = &path;
    TIndex* raw = index.get();
    path.ObjectList.push_back(std::move(index));
    keepWidths(&path, raw);
    return raw;
}

// The measurement sits in the index point's list but takes the index point's path, and its widths
// are computed in that path. The index point must therefore already belong to a path, as addIndex
// arranges.
TMeasurement* addMeasurement(TIndex& index, QPoint pos, const QString& comment, bool sapwood)
{
    auto m = std::make_unique<TMeasurement>();
    m->Pos = pos;
    m->Comment = comment;
    m->SapWood = sapwood;
    m->Index = &index;
    m->Path = index.Path;
    TMeasurement* raw = m.get();
    index.ObjectList.push_back(std::move(m));
    keepWidths(index.Path, raw);
    return raw;
}

} // namespace testhelpers
