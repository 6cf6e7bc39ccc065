// Project objects put straight into a document's, a window's or a path's lists, linked to their
// owners and given their widths the way reading a project does, for tests that lay out a project
// by hand.
#pragma once

#include <QPoint>
#include <QString>

class ProjectDocument;
class TF_SMDI;
class TIndex;
class TMeasurement;
class TPath;
class TStitchObject;

namespace testhelpers {

// An image of the given place and size at the end of the window's list; no pixels yet (with the
// window helpers only).
TStitchObject* addImage(TF_SMDI& w, int x = 0, int y = 0, int width = 100, int height = 80);
// The same at the end of the document's list.
TStitchObject* addImage(ProjectDocument& doc, int x = 0, int y = 0, int width = 100, int height = 80);

// A path without points after the document's others, unmarked and unannounced.
TPath* addPath(ProjectDocument& doc, const QString& name, const QString& guid);

// An index point at the end of the path.
TIndex* addIndex(TPath& path, QPoint pos, const QString& comment = {}, bool sapwood = false);

// A measurement point at the end of the index point's list, in the index point's path.
TMeasurement* addMeasurement(TIndex& index, QPoint pos, const QString& comment = {}, bool sapwood = false);

} // namespace testhelpers
