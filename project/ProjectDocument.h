// The project of one image window apart from any view: its images, paths, draw objects, control
// points and anchor line, the project record, the resolution, where new points go and the view
// state the project file keeps. No widget comes near it, so readers, writers and tests use it bare.
#pragma once

#include "project/FileStamp.h"
#include "project/TJEXObject.h"

#include <QList>
#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>
#include <vector>

class TControlPoint;
class TJEXProject;
class TStitchObject;

class ProjectDocument : public QObject {
    Q_OBJECT
public:
    explicit ProjectDocument(QObject* parent = nullptr);
    ~ProjectDocument() override;

    // Declared in the order the window held them: a list is freed before the lists it points into.
    std::vector<std::unique_ptr<TStitchObject>> StitchList; // images, in drawing order
    std::vector<std::unique_ptr<TControlPoint>> CPList;
    std::vector<std::unique_ptr<TPath>> PathList;
    std::vector<std::unique_ptr<TDrawObject>> DrawList; // arrows and rectangles
    std::unique_ptr<TAnchorLine> AnchorLine;            // never null
    ObjectRef<TPath> CurrentPath;   // where new points go; reads as null once the path is freed
    ObjectRef<TIndex> CurrentIndex; // the index point new measurements follow; null once freed
    std::unique_ptr<TJEXProject> Project; // never null
    int DPI = 1200; // resolution of the project's images, dots per inch

    // What the project file keeps of the view: zoom (1..999, 10 is 1:1) and scroll position as the
    // window's bars hold it. The window mirrors them here; the document gives them no meaning.
    int Zoom = 10;
    int ScrollX = 0;
    int ScrollY = 0;

    // The project file as this document last read or wrote it; a save asks before it replaces
    // what another program wrote there since.
    FileStamp OnDisk;

    bool isChanged() const;
    // Sets Project->Changed and announces a flip. Writing the field directly announces nothing.
    void setChanged(bool changed);

    // Frees the control points and draw objects, and the images and the paths as asked. A list that
    // held something is announced.
    void clear(bool data, bool images);
    // Takes an image as the topmost and announces it; returns it. A reader taking many images in a
    // row announces them itself, at the points where the views are to follow (`announce` false):
    // each announcement costs the views a pass over all images.
    TStitchObject* addImage(std::unique_ptr<TStitchObject> image, bool announce = true);
    // Images came without their announcement (see addImage).
    void announceImages() { emit imagesChanged(); }
    // Takes over the project `read` holds, read elsewhere while nothing showed it: its images,
    // paths, drawn objects and control points, its record, resolution, view state and stamp, as
    // they are (marked changed or not). What this document held goes first, as clear() lets it go;
    // the anchor line stays. `read` is left empty. Announces the images, drawings and resolution;
    // whoever hands the project over says when it is complete (announceLoaded).
    void takeOver(ProjectDocument& read);

    // ---- edits ----
    // Each operation below announces what it changed, and marks the project changed where the
    // project file stores it: not the anchor line, nor drawn objects without a path, which the
    // file does not keep (a mark would promise a save that keeps nothing). Views never edit the
    // lists behind the document's back.

    // s + " " + n for the smallest n >= 1 that no path carries exactly (letter case counts).
    QString uniquePathName(const QString& s) const;
    // A new visible, expanded path named `name`, or "Path n" when empty, after the others.
    TPath* newPath(const QString& name);
    // Removes the path with its points and the objects drawn on it.
    void deletePath(TPath* path);
    // An index point at the end of the path, the path's widths recomputed; no renumbering. None
    // without a path.
    TIndex* newIndex(TPath* path, int x, int y);
    // A measurement point at the end of the index point's list. It belongs to the path that owns the
    // index point, whatever `path` says; that path is renumbered and its widths recomputed. None
    // without an index point.
    TMeasurement* newMeasurement(TPath* path, TIndex* index, int x, int y);
    // A new index point next to `at`: after a measurement point, taking over the measurement points
    // behind it, 20 pixels right of and below it; after an index point, taking over all of its
    // measurement points; on a path, first, 10 pixels left of and above the first index point. It
    // becomes the current index point where the one it follows was, and first on the current path.
    // None for anything else.
    TIndex* insertIndex(TJEXObject* at);
    // A new measurement point after the measurement point `at`, or first on the index point `at`,
    // 20 pixels right of and below it. None for anything else.
    TMeasurement* insertMeasurement(TJEXObject* at);
    // Removes the measurement point; the path's widths are recomputed.
    void deleteMeasurement(TMeasurement* m);
    // Removes the index point with its measurement points; the last index point of the current path
    // becomes the current one.
    void deleteIndex(TIndex* index);
    // Moves a point; an index point with `withMeasurements` takes its measurement points along.
    void movePoint(TJEXObject* point, QPoint to, bool withMeasurements);
    void setName(TJEXObject* object, const QString& name);
    void setComment(TJEXObject* object, const QString& comment);
    // Sapwood starts at one point of the project at most: setting it clears every other point.
    void setSapwood(TJEXObject* point, bool sapwood);
    void setPith(TPath* path, bool pith);
    void setPathVisible(TPath* path, bool visible);
    // Any other change of the path's own fields, made by `change`.
    void changePath(TPath* path, const std::function<void(TPath&)>& change);

    // Where new points go: the current path, and the index point new measurements follow. The
    // trees, the link and the measuring click choose them. The file does not keep the choice: not
    // marked; not announced, the views read it when they draw.
    void setCurrentPath(TPath* path) { CurrentPath = path; }
    void setCurrentIndex(TIndex* index) { CurrentIndex = index; }

    // ---- the numbering ----
    // Index and measurement points are named by the one rule kept here: an index point "Index n"
    // by its place among the index points of its path, a measurement point "M n" by its count
    // through the whole path, both from 1. Every edit above renumbers what it moved, and no more.
    // Whoever fills a path's lists without the operations below renumbers it with this one, which
    // also returns the number of its measurement points; 0 without a path.
    static int countMeasurements(TPath* path);
    // For readers and importers filling a document that nobody shows yet: the point goes after the
    // others of the path, or of the index point's list, numbered and with its width, and nothing is
    // marked or announced. An append costs the same on a path of any length. Returns the point.
    static TIndex* appendIndex(TPath* path, std::unique_ptr<TIndex> index);
    static TMeasurement* appendMeasurement(TIndex* index, std::unique_ptr<TMeasurement> m);
    // The number of the path's measurement points, without renaming; 0 without a path.
    static int measurementCount(const TPath* path);
    // The number of the path's index and measurement points together; 0 without a path.
    static int pointCount(const TPath* path);
    // The place of an index or measurement point in its path (see pointsInserted); -1 for
    // anything else or a point that is not the path's.
    static int placeOf(const TPath* path, const TJEXObject* point);
    // The index or measurement point of the path nearest to (x, y) within 30 canvas pixels; the
    // earliest in path order wins a tie. None without a path or a point that near.
    static TJEXObject* findNearest(const TPath* path, int x, int y);

    // ---- the anchor line ----
    // An active anchor point at the end of the anchor line.
    TAnchorPoint* newAnchorPoint(int x, int y);
    void clearAnchorLine();
    void setAnchorPointActive(TAnchorPoint* point, bool active);
    // Snaps (cx, cy) to the anchor line: walking the active segments pixel by pixel along their
    // longer axis, the first point whose walked coordinate equals cx (flat segment) or cy (steep
    // one). Returns the pixel steps from the line's start to it, or -1 when the line has fewer than
    // two points or never reaches the coordinate, leaving (cx, cy) as they were.
    int anchorPos(int& cx, int& cy) const;

    // ---- drawn objects ----
    TDrawObject* addDrawObject(std::unique_ptr<TDrawObject> object);
    void deleteDrawObject(TDrawObject* object);
    // `change` alters the object (its look, caption or corners).
    void changeDrawObject(TDrawObject* object, const std::function<void(TDrawObject&)>& change);

    // ---- images ----
    // The image's pixels changed (an image command, an adjustment): the image is marked changed,
    // and the project too where the project file holds the pixels (embedded). Announced.
    void markImageChanged(TStitchObject* image);
    void setImageVisible(TStitchObject* image, bool visible);
    // Swaps two places of the drawing order.
    void swapImages(size_t a, size_t b);
    // Removes the images; false when none of them was the document's.
    bool removeImages(const QList<TStitchObject*>& images);
    void moveImages(const QList<TStitchObject*>& images, QPoint by);
    // Nothing may lie left of or above the origin: when an image does, the images and the points
    // of the paths move right and down by as much (anchor points and drawn objects stay). Returns
    // the shift, (0, 0) when none was needed.
    QPoint shiftToOrigin();
    // Every point of the paths goes where `map` sends it: the pixels under them moved (mirror).
    void mapPoints(const std::function<void(QPoint&)>& map);
    // The same for anchor points and drawn objects too (resample).
    void mapCanvas(const std::function<void(QPoint&)>& map);
    // The user's change of the resolution: marked.
    void setResolution(int dpi);
    // The resolution a new window starts with (of the settings, of its image or of its scan), given
    // while the window is set up and before anything shows it: not marked, not announced.
    void setStartResolution(int dpi) { DPI = dpi; }
    // The view's zoom (1..999, 10 is 1:1), kept for the project file like the scroll position. A
    // view setting: not marked; not announced, the window that zooms redraws itself.
    void setZoom(int zoom) { Zoom = zoom; }
    // An image whose pixels never loaded (a decode that failed or was cancelled) goes again as if it
    // had never come: the file never held it, so nothing is marked; its going is announced. False
    // when it is not the document's.
    bool takeBackImage(const TStitchObject* image);
    // Whoever filled the document (a project read, images loaded, a scan) says it is complete.
    void announceLoaded() { emit loaded(); }
    // Names and widths of every path's points from their order and positions, for whoever put
    // points into the lists itself (a reader, a generated sample). Marks and announces nothing.
    // The widths are the document's alone: every edit keeps them, and views only show them.
    void deriveNamesAndWidths();
    // The project's notes (RTF). Not marked here: the notes editor marks the project as the user
    // types, and a text handed over unedited may read differently from the one it was given.
    void setNotes(const QString& notes);
    // The document is about to be written: whoever edits a part of it elsewhere hands it over now.
    void announceSaving() { emit aboutToSave(); }

private:
    void announceObject(TJEXObject* object);
    // Where a point stands in its path: the index point's position in the path's list and, for a
    // measurement point, its position in that index point's list (-1 for the index point itself).
    // A spot past the end of an index point's list stands for the index point after it.
    struct Spot {
        int index = -1;
        int at = -1;
    };
    // The point's spot; index -1 when it is not the path's.
    static Spot spotOf(const TPath* path, const TJEXObject* point);
    // The number the point's name carries; 0 when its name is none of the numbering's.
    static int numberOf(const TIndex* index);
    static int numberOf(const TMeasurement* m);
    // The position in the list, read from the number when it is right, else sought; -1 for none.
    static int positionOf(const TPath* path, const TIndex* index);
    static int positionOf(const TIndex* index, const TMeasurement* m);
    // The index point at position k and the one before it carry the numbering's numbers.
    static bool numberedAt(const TPath* path, int k);
    // The place of the point at the spot, from the numbers when they are right.
    static int placeAt(const TPath* path, Spot spot);
    // Points came at the spot, or are about to go from it: the numbers up to it are made right
    // first (all of the path's, once, when they were not).
    static void numberUpTo(TPath* path, Spot spot);
    // Renames the points from the spot on.
    static void renumberFrom(TPath* path, Spot from);
    // Recomputes the widths of `count` points from the spot on.
    static void recomputeFrom(TPath* path, Spot from, int count);
    // `count` points came at the spot: renumbers from there on, recomputes the widths, marks the
    // project, then announces them and the points behind them.
    void pointsCame(TPath* path, Spot spot, int count);
    // `count` points that stood at `place` went; the spot is where the point after them stands now.
    // The same for the points behind them.
    void pointsWent(TPath* path, Spot spot, int place, int count);
    // Every point of every path changed.
    void announceAllPoints();
    // The project file keeps the object: a path, a point, or a drawn object on a path.
    bool isStored(const TJEXObject* object) const;

signals:
    // Images came, went, moved in the drawing order or were replaced. Whoever changes StitchList
    // directly emits it.
    void imagesChanged();
    // The image's pixels, size or state changed; its place in the drawing order did not.
    void imageChanged(TStitchObject* image);
    // A path came: it is at place `at` of the path list now.
    void pathInserted(int at);
    // The path that was at place `at` of the path list went, with its points.
    void pathRemoved(int at);
    // The path's own fields changed (name, comment, look, pith, visibility); none: every path went
    // at once (clear).
    void pathChanged(TPath* path);
    // Points of `path` came: `count` of them from place `first` on. A place counts index and
    // measurement points together in path order, each index point before its measurement points.
    void pointsInserted(TPath* path, int first, int count);
    // The `count` points of `path` that were at places `first` on went.
    void pointsRemoved(TPath* path, int first, int count);
    // The points at places `first` to `last` of `path` changed: position, width, number, comment
    // or mark.
    void pointsChanged(TPath* path, int first, int last);
    // Drawn objects came, went or changed.
    void drawingsChanged();
    // clear() is about to free objects: whoever shows them lets go now.
    void aboutToClear();
    // Anchor points came, went or changed.
    void anchorLineChanged();
    // The resolution changed.
    void resolutionChanged();
    // The document was filled anew and is complete: whoever shows it shows it whole.
    void loaded();
    // It is about to be written (see announceSaving).
    void aboutToSave();
    // setChanged flipped the project's unsaved-changes flag.
    void modificationChanged(bool changed);
};
