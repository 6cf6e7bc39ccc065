// The project document on its own: no window and no widget header, only the model and its signals.
#include "project/ProjectDocument.h"

#include "project/TControlPoint.h"
#include "project/TJEXObject.h"
#include "project/TJEXProject.h"
#include "project/TStitchObject.h"
#include "support/QStringPrinter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

// Two images joined by a control point, a path with an index point and its measurement, an arrow
// on the path, and the path and index point current.
struct Filling {
    // Raw pointers into objects the document owns through its lists. They stay valid only while
    // the document and those objects live, which is why the tests that watch a removal hold
    // ObjectRef instead of these.
    TStitchObject* image1 = nullptr;
    TStitchObject* image2 = nullptr;
    TPath* path = nullptr;
    TIndex* index = nullptr;
    TMeasurement* measurement = nullptr;
};

// Links the objects by hand (SO1 and SO2, Path, Index) and pushes them straight into the lists, so
// only addImage and the two setCurrent calls go through the document. The points get no names,
// numbers or distances from it, and no path or point signal is sent for them.
Filling fill(ProjectDocument& doc)
{
    Filling f;
    // addImage keeps ownership and hands back the raw object; image1 lands at StitchList[0] and
    // image2 after it.
    f.image1 = doc.addImage(std::make_unique<TStitchObject>());
    f.image2 = doc.addImage(std::make_unique<TStitchObject>());
    // The control point refers to both images; the clearing test expects every clear to empty
    // CPList, whichever lists it frees.
    auto cp = std::make_unique<TControlPoint>();
    cp->SO1 = f.image1;
    cp->SO2 = f.image2;
    doc.CPList.push_back(std::move(cp));

    // The raw pointer is taken before the move, since the unique_ptr is empty afterwards; the
    // index, measurement and arrow below follow the same order.
    auto path = std::make_unique<TPath>();
    f.path = path.get();
    doc.PathList.push_back(std::move(path));
    auto index = std::make_unique<TIndex>();
    f.index = index.get();
    f.index->Path = f.path;
    // The path's ObjectList holds only index points; measurement points go into their index
    // point's own ObjectList, as in the push below.
    f.path->ObjectList.push_back(std::move(index));
    auto measurement = std::make_unique<TMeasurement>();
    f.measurement = measurement.get();
    f.measurement->Path = f.path;
    f.measurement->Index = f.index;
    f.index->ObjectList.push_back(std::move(measurement));

    // Linked to the path, the arrow is a drawn object on a path: deletePath takes it along, and
    // edits to it mark the project, unlike a drawn object with no Path.
    auto arrow = std::make_unique<TArrow>();
    arrow->Path = f.path;
    doc.DrawList.push_back(std::move(arrow));
    // Made current only after the objects are in their lists, so CurrentPath and CurrentIndex name
    // the path and its one index point; the clearing test expects both to survive a clear that
    // keeps the data.
    doc.setCurrentPath(f.path);
    doc.setCurrentIndex(f.index);
    return f;
}

TEST(ProjectDocument, StartsWithARecordAnAnchorLineAndTheDefaultView)
{
    ProjectDocument doc;
    // A fresh document already owns a project record and an empty anchor line, so callers may
    // dereference both without a null check.
    ASSERT_NE(doc.Project, nullptr);
    ASSERT_NE(doc.AnchorLine, nullptr);
    EXPECT_FALSE(doc.isChanged());
    EXPECT_EQ(doc.AnchorLine->Count(), 0);
    // Zoom 10 and DPI 1200 are what a new document reports; setResolution is what changes DPI, as
    // the edit table checks with 600.
    EXPECT_EQ(doc.Zoom, 10);
    EXPECT_EQ(doc.DPI, 1200);
    EXPECT_EQ(doc.CurrentPath.get(), nullptr);
}

TEST(ProjectDocument, AnnouncesOnlyFlipsOfTheChangedFlag)
{
    ProjectDocument doc;
    QSignalSpy spy(&doc, &ProjectDocument::modificationChanged);
    // A listener (a caption, the tree's icon, the save command) reads the flag when told.
    QList<bool> seenByListener;
    // The listener reads isChanged inside the slot, so it sees the new value only if setChanged
    // stores the flag before it emits.
    QObject::connect(&doc, &ProjectDocument::modificationChanged, [&doc, &seenByListener] { seenByListener << doc.isChanged(); });
    const struct {
        bool set;
        bool announced;
    } steps[] = {{false, false}, {true, true}, {true, false}, {false, true}, {false, false}, {true, true}};
    for (const auto& step : steps) {
        // Counts are compared per step, so an extra emission at any single call fails that step
        // instead of only showing in a total.
        const qsizetype before = spy.count();
        doc.setChanged(step.set);
        EXPECT_EQ(bool(doc.Project->Changed), step.set);
        ASSERT_EQ(spy.count() - before, step.announced ? 1 : 0) << "setChanged(" << step.set << ")";
        if (step.announced) {
            // The signal carries the new value of the flag as its one argument.
            EXPECT_EQ(spy.last().at(0).toBool(), step.set);
            ASSERT_FALSE(seenByListener.isEmpty());
            EXPECT_EQ(seenByListener.last(), step.set) << "the listener saw the flag before it flipped";
        }
    }
}

TEST(ProjectDocument, AddedImagesGoOnTopAndAreAnnounced)
{
    ProjectDocument doc;
    QSignalSpy images(&doc, &ProjectDocument::imagesChanged);
    TStitchObject* first = doc.addImage(std::make_unique<TStitchObject>());
    TStitchObject* second = doc.addImage(std::make_unique<TStitchObject>());
    ASSERT_EQ(doc.StitchList.size(), 2u);
    EXPECT_EQ(doc.StitchList[0].get(), first);
    EXPECT_EQ(doc.StitchList[1].get(), second); // drawn last, so on top
    // Each addImage sends imagesChanged once, so two images give two signals.
    EXPECT_EQ(images.count(), 2);
}

TEST(ProjectDocument, ClearingFreesWhatWasAskedAndAnnouncesWhatWent)
{
    const struct {
        bool data, images;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "clear(data " << c.data << ", images " << c.images << ")");
        // A fresh document per case, so the second clear below sees only what the first one left.
        ProjectDocument doc;
        const Filling f = fill(doc);
        // ObjectRef reads null once its object is destroyed, which lets the test see whether clear
        // freed the image and the measurement without touching freed memory.
        const ObjectRef<TStitchObject> image(f.image1);
        const ObjectRef<TMeasurement> measurement(f.measurement);
        // The spies start after fill, so the imagesChanged signals that filling itself sends are
        // not counted.
        QSignalSpy images(&doc, &ProjectDocument::imagesChanged);
        QSignalSpy paths(&doc, &ProjectDocument::pathChanged);

        doc.clear(c.data, c.images);

        // Control points and draw objects go in every case: they point into the other lists.
        EXPECT_TRUE(doc.CPList.empty());
        EXPECT_TRUE(doc.DrawList.empty());
        EXPECT_EQ(doc.StitchList.empty(), c.images);
        // The image is freed exactly when images are cleared, and the measurement below exactly
        // when data is.
        EXPECT_EQ(image.get() == nullptr, c.images);
        EXPECT_EQ(doc.PathList.empty(), c.data);
        EXPECT_EQ(measurement.get() == nullptr, c.data);
        // Clearing the data resets the current path and index point to null; clearing only the
        // images keeps them on the filled path.
        EXPECT_EQ(doc.CurrentPath.get(), c.data ? nullptr : f.path);
        EXPECT_EQ(doc.CurrentIndex.get(), c.data ? nullptr : f.index);

        // One imagesChanged and at most one pathChanged per clear, however many objects went.
        EXPECT_EQ(images.count(), c.images ? 1 : 0);
        ASSERT_EQ(paths.count(), c.data ? 1 : 0);
        if (c.data) {
            EXPECT_EQ(paths.first().at(0).value<TPath*>(), nullptr); // the set of paths, not one path
        }

        // What is gone is not announced again.
        doc.clear(c.data, c.images);
        EXPECT_EQ(images.count(), c.images ? 1 : 0);
        EXPECT_EQ(paths.count(), c.data ? 1 : 0);
    }
}

TEST(ProjectDocument, ItsObjectsGoWithItsOwnerAndLinksToThemReadNull)
{
    // The document takes this plain QObject as its Qt parent, so it is deleted when the owner is;
    // the test never deletes doc itself.
    auto owner = std::make_unique<QObject>();
    auto* doc = new ProjectDocument(owner.get());
    const Filling f = fill(*doc);
    const ObjectRef<TStitchObject> image(f.image2);
    const ObjectRef<TPath> path(f.path);
    const ObjectRef<TMeasurement> measurement(f.measurement);
    // The anchor line belongs to the document too and is expected to go with it.
    const ObjectRef<TAnchorLine> anchor(doc->AnchorLine.get());
    ASSERT_NE(image.get(), nullptr);
    ASSERT_NE(anchor.get(), nullptr);

    // The spy is made before the owner is reset, so it records the document's destroyed signal
    // during the owner's teardown.
    QSignalSpy destroyed(doc, &QObject::destroyed);
    owner.reset();
    EXPECT_EQ(destroyed.count(), 1);
    // Once the document is gone every ObjectRef reads null: image, path, measurement point and
    // anchor line all went with it.
    EXPECT_EQ(image.get(), nullptr);
    EXPECT_EQ(path.get(), nullptr);
    EXPECT_EQ(measurement.get(), nullptr);
    EXPECT_EQ(anchor.get(), nullptr);
}

} // namespace

namespace {

// Measuring on a bare document: paths named in turn, points numbered through the path whatever
// path the caller names, and a click found near its point.
TEST(ProjectDocument, MeasuresWithoutAWindow)
{
    ProjectDocument doc;
    QSignalSpy paths(&doc, &ProjectDocument::pathInserted);
    // An empty name makes newPath name the path by count: "Path 1", then "Path 2".
    TPath* first = doc.newPath(QString());
    TPath* second = doc.newPath(QString());
    EXPECT_EQ(first->Name, QStringLiteral("Path 1"));
    EXPECT_EQ(second->Name, QStringLiteral("Path 2"));
    EXPECT_EQ(paths.count(), 2);

    TIndex* i1 = doc.newIndex(first, 0, 0);
    // The first measurement lies at (30,40) from its index point at (0,0), a width of 50, and is
    // named "M 1".
    doc.newMeasurement(first, i1, 30, 40);
    TIndex* i2 = doc.newIndex(first, 100, 40);
    // Named for the other path, the point still goes where its index point is.
    TMeasurement* m = doc.newMeasurement(second, i2, 130, 80);
    // m is listed under i2 on the first path, and its own Path link says so, whatever path the
    // call named.
    EXPECT_EQ(m->Path.get(), first);
    // Measurement points are numbered through the whole path, not per index point: the one behind
    // i1 is "M 1", so this one is "M 2".
    EXPECT_EQ(m->Name, QStringLiteral("M 2"));
    EXPECT_EQ(i2->Name, QStringLiteral("Index 2"));
    // From i2 at (100,40) to (130,80) is 30 across and 40 down: sqrt(900 + 1600) = 50.
    EXPECT_DOUBLE_EQ(m->distance, 50.0);
    EXPECT_EQ(ProjectDocument::countMeasurements(first), 2);

    // The click (128,78) is sqrt(4 + 4), about 2.8, from m and far from both index points.
    EXPECT_EQ(ProjectDocument::findNearest(first, 128, 78), m);
    // The nearest point to (200,200) is m at (130,80), about 139 away, so the search gives null.
    EXPECT_EQ(ProjectDocument::findNearest(first, 200, 200), nullptr);
    // Without a path no index point is made, and without an index point no measurement point; both
    // calls return null.
    EXPECT_EQ(doc.newIndex(nullptr, 1, 1), nullptr);
    EXPECT_EQ(doc.newMeasurement(first, nullptr, 1, 1), nullptr);
}

TEST(ProjectDocument, SnapsToItsAnchorLine)
{
    ProjectDocument doc;
    int x = 5, y = 9;
    EXPECT_EQ(doc.anchorPos(x, y), -1); // no line yet
    doc.newAnchorPoint(0, 0);
    doc.newAnchorPoint(10, 2);
    EXPECT_EQ(doc.AnchorLine->Count(), 2);
    // The segment from (0,0) to (10,2) is flat, so x stays 5 and y moves onto the line: 2 * 5 / 10
    // = 1. The call returns 5.
    EXPECT_EQ(doc.anchorPos(x, y), 5);
    EXPECT_EQ(QPoint(x, y), QPoint(5, 1));
    x = 20;
    y = 9;
    // x = 20 lies beyond the line's last point at x = 10, so nothing snaps and x and y keep their
    // values.
    EXPECT_EQ(doc.anchorPos(x, y), -1); // past the line's end: left as it was
    EXPECT_EQ(QPoint(x, y), QPoint(20, 9));
}

} // namespace

// Every edit of the document announces what it changed, and only that: the views listen to these
// signals instead of being told by whoever made the change. It marks the project changed where the
// project file stores what it changed: not the anchor line, nor drawn objects without a path.
TEST(ProjectDocument, EveryEditMarksTheProjectAndAnnouncesWhatChanged)
{
    // Signals grouped by what changed; each row lists the groups its edit must send, and the
    // checks in the loop turn each group into a yes or no.
    enum Signal { Path, Points, Images, Drawings, Anchor, Resolution };
    struct Row {
        const char* name;
        std::function<void(ProjectDocument&, Filling&)> edit;
        // A group absent from this list must stay silent for the row to pass.
        QList<Signal> announced;
        std::function<void(ProjectDocument&, Filling&)> check;
        bool marks = true; // false: the project file keeps none of it
    };
    // A drawn object as the reader takes one that comes before any path.
    const auto pathless = [](ProjectDocument& d) {
        // Pushed straight into DrawList with no Path, bypassing addDrawObject, so laying it
        // neither marks nor announces; only the change or deletion that follows is under test.
        d.DrawList.push_back(std::make_unique<TRectangle>());
        return d.DrawList.back().get();
    };
    const Row rows[] = {
        {"new path", [](ProjectDocument& d, Filling&) { d.newPath(QStringLiteral("B")); }, {Path},
         [](ProjectDocument& d, Filling&) { EXPECT_EQ(d.PathList.back()->Name, QStringLiteral("B")); }},
        {"delete path", [](ProjectDocument& d, Filling& f) { d.deletePath(f.path); }, {Path, Drawings},
         [](ProjectDocument& d, Filling&) {
             // fill made one path, so deleting it leaves PathList empty.
             EXPECT_TRUE(d.PathList.empty());
             EXPECT_TRUE(d.DrawList.empty()) << "the arrow on the path went with it";
             EXPECT_EQ(d.CurrentPath.get(), nullptr);
         }},
        {"new index point", [](ProjectDocument& d, Filling& f) { d.newIndex(f.path, 50, 0); }, {Points},
         [](ProjectDocument&, Filling& f) { EXPECT_EQ(f.path->ObjectList.size(), 2u); }},
        {"new measurement point", [](ProjectDocument& d, Filling& f) { d.newMeasurement(f.path, f.index, 30, 0); }, {Points},
         [](ProjectDocument&, Filling& f) { EXPECT_EQ(f.index->ObjectList.size(), 2u); }},
        {"insert index point after a measurement",
         [](ProjectDocument& d, Filling& f) { EXPECT_NE(d.insertIndex(f.measurement), nullptr); }, {Points},
         [](ProjectDocument& d, Filling& f) {
             // The inserted index point comes second on the path, at the measurement's (40,0) plus
             // (20,20), that is (60,20).
             ASSERT_EQ(f.path->ObjectList.size(), 2u);
             EXPECT_EQ(f.path->ObjectList[1]->Pos, f.measurement->Pos + QPoint(20, 20));
             EXPECT_EQ(f.index->ObjectList.size(), 1u) << "no measurement lay behind the one it follows";
             EXPECT_EQ(d.CurrentIndex.get(), f.path->ObjectList[1].get()) << "it takes over from the current one";
         }},
        {"insert index point on the path", [](ProjectDocument& d, Filling& f) { d.insertIndex(f.path); }, {Points},
         [](ProjectDocument& d, Filling& f) {
             ASSERT_EQ(f.path->ObjectList.size(), 2u);
             // insertIndex on a path puts the new index point first, at ObjectList[0], and makes
             // it current since that path is current.
             EXPECT_EQ(d.CurrentIndex.get(), f.path->ObjectList[0].get()) << "first on the current path";
         }},
        {"insert measurement point", [](ProjectDocument& d, Filling& f) { d.insertMeasurement(f.index); }, {Points},
         [](ProjectDocument&, Filling& f) {
             ASSERT_EQ(f.index->ObjectList.size(), 2u);
             // insertMeasurement on an index point puts the new point first behind it, at the
             // index point's (0,0) plus (20,20).
             EXPECT_EQ(f.index->ObjectList[0]->Pos, f.index->Pos + QPoint(20, 20));
         }},
        {"delete measurement point", [](ProjectDocument& d, Filling& f) { d.deleteMeasurement(f.measurement); }, {Points},
         [](ProjectDocument&, Filling& f) { EXPECT_TRUE(f.index->ObjectList.empty()); }},
        {"delete index point", [](ProjectDocument& d, Filling& f) { d.deleteIndex(f.index); }, {Points},
         [](ProjectDocument& d, Filling& f) {
             EXPECT_TRUE(f.path->ObjectList.empty());
             // Deleting the current index point leaves none current here, as fill's path holds no
             // other.
             EXPECT_EQ(d.CurrentIndex.get(), nullptr);
         }},
        {"move a point", [](ProjectDocument& d, Filling& f) { d.movePoint(f.index, QPoint(7, 8), true); }, {Points},
         [](ProjectDocument&, Filling& f) {
             // The index point moves from (0,0) to (7,8); with the last argument true its
             // measurement moves by the same (7,8), from (40,0) to (47,8).
             EXPECT_EQ(f.index->Pos, QPoint(7, 8));
             EXPECT_EQ(f.measurement->Pos, QPoint(7 + 40, 8)) << "its measurement went along";
         }},
        {"name", [](ProjectDocument& d, Filling& f) { d.setName(f.path, QStringLiteral("Oak")); }, {Path},
         [](ProjectDocument&, Filling& f) { EXPECT_EQ(f.path->Name, QStringLiteral("Oak")); }},
        {"comment", [](ProjectDocument& d, Filling& f) { d.setComment(f.measurement, QStringLiteral("knot")); }, {Points},
         [](ProjectDocument&, Filling& f) { EXPECT_EQ(f.measurement->Comment, QStringLiteral("knot")); }},
        {"sapwood", [](ProjectDocument& d, Filling& f) {
             // The index point is flagged by hand, sending nothing, so the row can see setSapwood
             // clear it.
             f.index->SapWood = true;
             d.setSapwood(f.measurement, true);
         }, {Points},
         [](ProjectDocument&, Filling& f) {
             EXPECT_TRUE(f.measurement->SapWood);
             EXPECT_FALSE(f.index->SapWood) << "one sapwood start a project";
         }},
        {"pith", [](ProjectDocument& d, Filling& f) { d.setPith(f.path, true); }, {Path},
         [](ProjectDocument&, Filling& f) { EXPECT_TRUE(f.path->Pith); }},
        {"path hidden", [](ProjectDocument& d, Filling& f) { d.setPathVisible(f.path, false); }, {Path},
         [](ProjectDocument&, Filling& f) { EXPECT_FALSE(f.path->visible); }},
        {"anchor point", [](ProjectDocument& d, Filling&) { d.newAnchorPoint(1, 2); }, {Anchor},
         [](ProjectDocument& d, Filling&) { EXPECT_EQ(d.AnchorLine->Count(), 1); }, false},
        {"anchor line cleared", [](ProjectDocument& d, Filling&) { d.clearAnchorLine(); }, {Anchor},
         [](ProjectDocument& d, Filling&) { EXPECT_EQ(d.AnchorLine->Count(), 0); }, false},
        {"anchor point unticked", [](ProjectDocument& d, Filling&) { d.setAnchorPointActive(d.newAnchorPoint(1, 2), false); },
         {Anchor}, [](ProjectDocument& d, Filling&) { EXPECT_FALSE(d.AnchorLine->AnchorPoints.front()->Active); }, false},
        {"anchor point commented", [](ProjectDocument& d, Filling&) { d.setComment(d.newAnchorPoint(1, 2), QStringLiteral("bark")); },
         {Anchor}, [](ProjectDocument& d, Filling&) { EXPECT_EQ(d.AnchorLine->AnchorPoints.front()->Comment, QStringLiteral("bark")); },
         false},
        {"anchor point moved", [](ProjectDocument& d, Filling&) { d.movePoint(d.newAnchorPoint(1, 2), QPoint(3, 4), false); },
         {Anchor}, [](ProjectDocument& d, Filling&) { EXPECT_EQ(d.AnchorLine->AnchorPoints.front()->Pos, QPoint(3, 4)); },
         false},
        {"drawn object added on a path",
         [](ProjectDocument& d, Filling& f) {
             // A rectangle linked to the path is one the project file keeps, so adding it marks
             // the project.
             auto rect = std::make_unique<TRectangle>();
             rect->Path = f.path;
             d.addDrawObject(std::move(rect));
         },
         {Drawings}, [](ProjectDocument& d, Filling&) { EXPECT_EQ(d.DrawList.size(), 2u); }},
        {"drawn object without a path added", [](ProjectDocument& d, Filling&) { d.addDrawObject(std::make_unique<TRectangle>()); },
         {Drawings}, [](ProjectDocument& d, Filling&) { EXPECT_EQ(d.DrawList.size(), 2u); }, false},
        {"drawn object without a path changed",
         [&pathless](ProjectDocument& d, Filling&) {
             // pathless lays the rectangle first; changeDrawObject then applies the change to it
             // and announces drawings without marking the project.
             d.changeDrawObject(pathless(d), [](TDrawObject& o) { o.Name = QStringLiteral("x"); });
         },
         {Drawings}, [](ProjectDocument& d, Filling&) { EXPECT_EQ(d.DrawList.back()->Name, QStringLiteral("x")); }, false},
        {"drawn object without a path deleted", [&pathless](ProjectDocument& d, Filling&) { d.deleteDrawObject(pathless(d)); },
         {Drawings}, [](ProjectDocument& d, Filling&) { EXPECT_EQ(d.DrawList.size(), 1u); }, false},
        {"drawn object deleted", [](ProjectDocument& d, Filling&) { d.deleteDrawObject(d.DrawList.front().get()); }, {Drawings},
         [](ProjectDocument& d, Filling&) { EXPECT_TRUE(d.DrawList.empty()); }},
        {"drawn object changed",
         [](ProjectDocument& d, Filling&) { d.changeDrawObject(d.DrawList.front().get(), [](TDrawObject& o) { o.Name = QStringLiteral("x"); }); },
         {Drawings}, [](ProjectDocument& d, Filling&) { EXPECT_EQ(d.DrawList.front()->Name, QStringLiteral("x")); }},
        {"image hidden", [](ProjectDocument& d, Filling& f) { d.setImageVisible(f.image2, false); }, {Images},
         [](ProjectDocument&, Filling& f) { EXPECT_FALSE(f.image2->Visible); }},
        {"images swapped", [](ProjectDocument& d, Filling&) { d.swapImages(0, 1); }, {Images},
         [](ProjectDocument& d, Filling& f) { EXPECT_EQ(d.StitchList[0].get(), f.image2); }},
        {"image removed", [](ProjectDocument& d, Filling& f) { EXPECT_TRUE(d.removeImages({f.image1})); }, {Images},
         [](ProjectDocument& d, Filling&) { EXPECT_EQ(d.StitchList.size(), 1u); }},
        {"images moved", [](ProjectDocument& d, Filling& f) { d.moveImages({f.image2}, QPoint(5, -3)); }, {Images},
         [](ProjectDocument&, Filling& f) { EXPECT_EQ(QPoint(f.image2->x, f.image2->y), QPoint(5, -3)); }},
        {"shifted to the origin", [](ProjectDocument& d, Filling& f) {
             // image2 is put left of the origin by hand; shiftToOrigin returns the offset it
             // applied, here (10,0) to bring x = -10 to 0.
             f.image2->x = -10;
             EXPECT_EQ(d.shiftToOrigin(), QPoint(10, 0));
         }, {Images, Points},
         [](ProjectDocument&, Filling& f) {
             // The index point at (0,0) goes to (10,0); drawn objects stay, so Drawings is not
             // among the groups this row expects.
             EXPECT_EQ(f.image2->x, 0);
             EXPECT_EQ(f.index->Pos, QPoint(10, 0)) << "the points went along";
         }},
        {"points mapped", [](ProjectDocument& d, Filling&) { d.mapPoints([](QPoint& p) { p *= 2; }); }, {Points},
         [](ProjectDocument&, Filling& f) { EXPECT_EQ(f.measurement->Pos, QPoint(80, 0)); }},
        {"canvas mapped", [](ProjectDocument& d, Filling&) { d.mapCanvas([](QPoint& p) { p += QPoint(1, 1); }); },
         {Points, Anchor, Drawings},
         [](ProjectDocument& d, Filling&) { EXPECT_EQ(static_cast<TArrow*>(d.DrawList.front().get())->x2, QPoint(1, 1)); }},
        {"resolution", [](ProjectDocument& d, Filling&) { d.setResolution(600); }, {Resolution},
         [](ProjectDocument& d, Filling&) { EXPECT_EQ(d.DPI, 600); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ProjectDocument doc;
        Filling f = fill(doc);
        // Fixed positions give the rows known numbers: the index point at (0,0) and its
        // measurement at (40,0), which "points mapped" doubles to (80,0).
        f.index->Pos = QPoint(0, 0);
        f.measurement->Pos = QPoint(40, 0);
        // Cleared after filling, so isChanged afterwards reflects the edit alone.
        doc.setChanged(false);
        // Spies begin after fill and setChanged, so only the edit's own signals are counted.
        QSignalSpy paths(&doc, &ProjectDocument::pathChanged);
        QSignalSpy pathsIn(&doc, &ProjectDocument::pathInserted);
        QSignalSpy pathsOut(&doc, &ProjectDocument::pathRemoved);
        QSignalSpy pointsIn(&doc, &ProjectDocument::pointsInserted);
        QSignalSpy pointsOut(&doc, &ProjectDocument::pointsRemoved);
        QSignalSpy pointsChanged(&doc, &ProjectDocument::pointsChanged);
        QSignalSpy images(&doc, &ProjectDocument::imagesChanged);
        QSignalSpy drawings(&doc, &ProjectDocument::drawingsChanged);
        QSignalSpy anchor(&doc, &ProjectDocument::anchorLineChanged);
        QSignalSpy resolution(&doc, &ProjectDocument::resolutionChanged);
        r.edit(doc, f);
        EXPECT_EQ(doc.isChanged(), r.marks);
        // Only whether any signal of a group fired is compared, not how many times.
        EXPECT_EQ(paths.count() + pathsIn.count() + pathsOut.count() > 0, r.announced.contains(Path));
        EXPECT_EQ(pointsIn.count() + pointsOut.count() + pointsChanged.count() > 0, r.announced.contains(Points));
        EXPECT_EQ(images.count() > 0, r.announced.contains(Images));
        EXPECT_EQ(drawings.count() > 0, r.announced.contains(Drawings));
        EXPECT_EQ(anchor.count() > 0, r.announced.contains(Anchor));
        EXPECT_EQ(resolution.count() > 0, r.announced.contains(Resolution));
        // The row's own checks come last, so they see the document as the edit left it.
        r.check(doc, f);
    }
}

namespace {

// A path as text: its index points in order, each with its measurement points in brackets, as
// "x,y"; with `widths`, "=distance" after each point. A point whose link to its index point or
// path is wrong is marked "!".
QString layoutOf(const TPath* path, bool widths = false)
{
    // Each point is written as "x,y", with "=distance" when widths are asked for, and a "!" when
    // the caller finds one of its links back wrong.
    auto point = [widths](const TJEXObject& o, bool linked) {
        QString s = QStringLiteral("%1,%2").arg(o.Pos.x()).arg(o.Pos.y());
        if (widths)
            s += QLatin1Char('=') + QString::number(o.distance);
        return linked ? s : s + QLatin1Char('!');
    };
    QStringList indexes;
    // Index points come from the path's list and their measurement points from each index point's
    // own list, so the text shows the nesting as the document holds it.
    for (const auto& i : path->ObjectList) {
        QStringList measurements;
        for (const auto& m : i->ObjectList)
            measurements << point(*m, m->Index.get() == i.get() && m->Path.get() == path);
        // An index point is linked when its Path is this path; a measurement point also needs its
        // Index to be the index point it is listed under, as checked in the loop above.
        indexes << point(*i, i->Path.get() == path) + QLatin1Char('[') + measurements.join(QLatin1Char(' '))
                       + QLatin1Char(']');
    }
    // Example: "0,0[10,0 20,0] 100,0[]" is two index points, the first with two measurement
    // points, the second with none.
    return indexes.join(QLatin1Char(' '));
}

// The current index point as its path's name and its place there (from 1); "none" without one.
QString currentOf(const ProjectDocument& doc)
{
    // Searches every path's index points; measurement points are never compared with the current
    // one.
    for (const auto& path : doc.PathList)
        for (size_t i = 0; i < path->ObjectList.size(); ++i)
            if (path->ObjectList[i].get() == doc.CurrentIndex.get())
                return path->Name + QLatin1Char(' ') + QString::number(i + 1);
    // Also returned when the current index point is set but lies in no path's list.
    return QStringLiteral("none");
}

// Two paths made through the document: P (current) with index points at (0,0) and (100,0), three
// measurement points behind the first and one behind the second, the second index point current;
// Q with one index point at (0,50).
struct TwoPaths {
    TPath* p = nullptr;
    TPath* q = nullptr;
    TIndex* i1 = nullptr;
    TIndex* i2 = nullptr;
    TMeasurement* m1 = nullptr;
};

// Built through the document, so names and widths are set: P reads "Index 1[M 1 M 2 M 3] Index 2[M
// 4]" and Q "Index 1[]".
TwoPaths twoPaths(ProjectDocument& doc)
{
    TwoPaths t;
    // P is made first and sits at place 0 of PathList, Q at 1; the path rows below rely on this, a
    // new path arriving at 2 and Q leaving from 1.
    t.p = doc.newPath(QStringLiteral("P"));
    t.q = doc.newPath(QStringLiteral("Q"));
    t.i1 = doc.newIndex(t.p, 0, 0);
    t.m1 = doc.newMeasurement(t.p, t.i1, 10, 0);
    doc.newMeasurement(t.p, t.i1, 20, 0);
    doc.newMeasurement(t.p, t.i1, 30, 0);
    t.i2 = doc.newIndex(t.p, 100, 0);
    doc.newMeasurement(t.p, t.i2, 110, 0);
    doc.newIndex(t.q, 0, 50);
    // i2 is made current last, so an insertion after i2 is an insertion after the current index
    // point.
    doc.setCurrentPath(t.p);
    doc.setCurrentIndex(t.i2);
    return t;
}

// The names of a path's points as the tree shows them: "Index n[M k M k+1]" per index point.
QString namesOf(const TPath* path)
{
    QStringList indexes;
    for (const auto& i : path->ObjectList) {
        QStringList measurements;
        for (const auto& m : i->ObjectList)
            measurements << m->Name;
        // Example: "Index 1[M 1 M 2] Index 2[]".
        indexes << i->Name + QLatin1Char('[') + measurements.join(QLatin1Char(' ')) + QLatin1Char(']');
    }
    return indexes.join(QLatin1Char(' '));
}

// Each edit of points announces exactly the places that came, went or changed, in the numbering
// after the edit, so that a view can update those rows and no others. P's places before each
// edit: Index 1 at 0, its points at 1 to 3, Index 2 at 4, its point at 5.
TEST(ProjectDocument, PointEditsAnnounceTheirPlaces)
{
    struct Row {
        const char* name;
        std::function<void(ProjectDocument&, TwoPaths&)> edit;
        QStringList announced;
        QString names; // of P afterwards; empty: as before
    };
    const QString before = QStringLiteral("Index 1[M 1 M 2 M 3] Index 2[M 4]");
    // "in P 4 1" reads as one point inserted at place 4, and "changed P 5 6" as places 5 through
    // 6: appending M 4 behind Index 1 pushes Index 2 to 5 and its point, now M 5, to 6.
    const Row rows[] = {
        {"measurement appended to the last index point",
         [](ProjectDocument& d, TwoPaths& t) { d.newMeasurement(t.p, t.i2, 120, 0); }, {"in P 6 1"},
         QStringLiteral("Index 1[M 1 M 2 M 3] Index 2[M 4 M 5]")},
        {"measurement appended to an earlier index point",
         [](ProjectDocument& d, TwoPaths& t) { d.newMeasurement(t.p, t.i1, 40, 0); }, {"in P 4 1", "changed P 5 6"},
         QStringLiteral("Index 1[M 1 M 2 M 3 M 4] Index 2[M 5]")},
        {"index point appended", [](ProjectDocument& d, TwoPaths& t) { d.newIndex(t.p, 200, 0); }, {"in P 6 1"},
         QStringLiteral("Index 1[M 1 M 2 M 3] Index 2[M 4] Index 3[]")},
        {"index point inserted after a measurement point",
         [](ProjectDocument& d, TwoPaths& t) { d.insertIndex(t.m1); }, {"in P 2 1", "changed P 3 6"},
         QStringLiteral("Index 1[M 1] Index 2[M 2 M 3] Index 3[M 4]")},
        {"measurement point inserted", [](ProjectDocument& d, TwoPaths& t) { d.insertMeasurement(t.m1); },
         {"in P 2 1", "changed P 3 6"}, QStringLiteral("Index 1[M 1 M 2 M 3 M 4] Index 2[M 5]")},
        // The one point behind takes a new number and width too, though it is the path's last.
        {"measurement point inserted before the last", [](ProjectDocument& d, TwoPaths& t) { d.insertMeasurement(t.i2); },
         {"in P 5 1", "changed P 6 6"}, QStringLiteral("Index 1[M 1 M 2 M 3] Index 2[M 4 M 5]")},
        {"first measurement point deleted", [](ProjectDocument& d, TwoPaths& t) { d.deleteMeasurement(t.m1); },
         {"out P 1 1", "changed P 1 4"}, QStringLiteral("Index 1[M 1 M 2] Index 2[M 3]")},
        {"first index point deleted", [](ProjectDocument& d, TwoPaths& t) { d.deleteIndex(t.i1); },
         {"out P 0 4", "changed P 0 1"}, QStringLiteral("Index 1[M 1]")},
        {"last index point deleted", [](ProjectDocument& d, TwoPaths& t) { d.deleteIndex(t.i2); }, {"out P 4 2"},
         QStringLiteral("Index 1[M 1 M 2 M 3]")},
        {"measurement point moved", [](ProjectDocument& d, TwoPaths& t) { d.movePoint(t.m1, {12, 3}, false); },
         {"changed P 1 2"}, {}},
        {"index point moved with its points",
         [](ProjectDocument& d, TwoPaths& t) { d.movePoint(t.i2, {90, 0}, true); }, {"changed P 4 5"}, {}},
        {"index point moved alone", [](ProjectDocument& d, TwoPaths& t) { d.movePoint(t.i1, {0, 5}, false); },
         {"changed P 0 1"}, {}},
        {"comment", [](ProjectDocument& d, TwoPaths& t) { d.setComment(t.m1, QStringLiteral("knot")); },
         {"changed P 1 1"}, {}},
        {"path added", [](ProjectDocument& d, TwoPaths&) { d.newPath(QStringLiteral("R")); }, {"path in 2"}, {}},
        {"path deleted", [](ProjectDocument& d, TwoPaths& t) { d.deletePath(t.q); }, {"path out 1"}, {}},
        {"path renamed", [](ProjectDocument& d, TwoPaths& t) { d.setName(t.q, QStringLiteral("Oak")); },
         {"path Oak"}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ProjectDocument doc;
        TwoPaths t = twoPaths(doc);
        // Each row starts from the same numbering of P, so its expected places hold.
        ASSERT_EQ(namesOf(t.p), before);
        QStringList log;
        // Each signal is logged as its kind, the path's name and two numbers: for in and out a
        // first place and a count, for changed a first and a last place. Deleting Index 1 gives
        // "out P 0 4" for it and its three points, then "changed P 0 1" for Index 2 and M 4,
        // renamed at places 0 and 1.
        auto places = [&log](const char* what) {
            return [&log, what](TPath* path, int a, int b) {
                log << QStringLiteral("%1 %2 %3 %4").arg(QLatin1String(what), path->Name).arg(a).arg(b);
            };
        };
        QObject::connect(&doc, &ProjectDocument::pointsInserted, &doc, places("in"));
        QObject::connect(&doc, &ProjectDocument::pointsRemoved, &doc, places("out"));
        QObject::connect(&doc, &ProjectDocument::pointsChanged, &doc, places("changed"));
        QObject::connect(&doc, &ProjectDocument::pathInserted, &doc,
                         [&log](int at) { log << QStringLiteral("path in %1").arg(at); });
        QObject::connect(&doc, &ProjectDocument::pathRemoved, &doc,
                         [&log](int at) { log << QStringLiteral("path out %1").arg(at); });
        QObject::connect(&doc, &ProjectDocument::pathChanged, &doc,
                         [&log](TPath* path) { log << QStringLiteral("path ") + (path ? path->Name : QStringLiteral("none")); });
        r.edit(doc, t);
        EXPECT_EQ(log, r.announced);
        // An empty expected list of names means the edit leaves P's names as before.
        EXPECT_EQ(namesOf(t.p), r.names.isEmpty() ? before : r.names);
    }
}

// Inserting puts the new point where it was asked for, and the measurement points an inserted
// index point takes over point to it: a width computed for them or a deletion of the index point
// works on the index point they are listed under.
TEST(ProjectDocument, InsertedPointsGoWhereAskedAndTakeOverWhatFollowsThem)
{
    struct Row {
        const char* name;
        std::function<TJEXObject*(ProjectDocument&, TwoPaths&)> insert;
        QString p, q;      // the paths afterwards
        QString current;   // the current index point afterwards: its path's name and place there
    };
    // After m1 at (10,0) the new index point lands at (30,20), m1 plus (20,20), and takes M 2 and
    // M 3 from behind it. Inserting after the current i2 makes the new point current ("P 3");
    // elsewhere on P i2 stays current, now third. On Q the new first index point lands at (0,40),
    // ten above the old first; on P at (0,0), where the old first lies.
    const Row rows[] = {
        {"index point after a measurement point that is not the last",
         [](ProjectDocument& d, TwoPaths& t) { return d.insertIndex(t.m1); },
         QStringLiteral("0,0[10,0] 30,20[20,0 30,0] 100,0[110,0]"), QStringLiteral("0,50[]"), QStringLiteral("P 3")},
        {"index point after an index point that is not current",
         [](ProjectDocument& d, TwoPaths& t) { return d.insertIndex(t.i1); },
         QStringLiteral("0,0[] 20,20[10,0 20,0 30,0] 100,0[110,0]"), QStringLiteral("0,50[]"), QStringLiteral("P 3")},
        {"index point after the current one",
         [](ProjectDocument& d, TwoPaths& t) { return d.insertIndex(t.i2); },
         QStringLiteral("0,0[10,0 20,0 30,0] 100,0[] 120,20[110,0]"), QStringLiteral("0,50[]"), QStringLiteral("P 3")},
        {"index point first on a path that is not current",
         [](ProjectDocument& d, TwoPaths& t) { return d.insertIndex(t.q); },
         QStringLiteral("0,0[10,0 20,0 30,0] 100,0[110,0]"), QStringLiteral("0,40[] 0,50[]"), QStringLiteral("P 2")},
        {"index point first on the current path",
         [](ProjectDocument& d, TwoPaths& t) { return d.insertIndex(t.p); },
         QStringLiteral("0,0[] 0,0[10,0 20,0 30,0] 100,0[110,0]"), QStringLiteral("0,50[]"), QStringLiteral("P 1")},
        {"measurement point after one that is not the last",
         [](ProjectDocument& d, TwoPaths& t) { return d.insertMeasurement(t.m1); },
         QStringLiteral("0,0[10,0 30,20 20,0 30,0] 100,0[110,0]"), QStringLiteral("0,50[]"), QStringLiteral("P 2")},
        {"measurement point first on an index point",
         [](ProjectDocument& d, TwoPaths& t) { return d.insertMeasurement(t.i2); },
         QStringLiteral("0,0[10,0 20,0 30,0] 100,0[120,20 110,0]"), QStringLiteral("0,50[]"), QStringLiteral("P 2")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ProjectDocument doc;
        TwoPaths t = twoPaths(doc);
        // The baseline layout also proves every link right, since a wrong one would show a "!".
        ASSERT_EQ(layoutOf(t.p), QStringLiteral("0,0[10,0 20,0 30,0] 100,0[110,0]"));
        // Each insertion returns the new point; a null return ends the row before the layouts are
        // compared.
        ASSERT_NE(r.insert(doc, t), nullptr);
        EXPECT_EQ(layoutOf(t.p), r.p);
        EXPECT_EQ(layoutOf(t.q), r.q);
        EXPECT_EQ(currentOf(doc), r.current);
    }
}

} // namespace

namespace {

// Removing and moving points leaves every width as the positions give it, moves measurement
// points only when asked, and a removed current index point hands over to the current path's last.
TEST(ProjectDocument, RemovedAndMovedPointsLeaveTheWidthsRight)
{
    struct Row {
        const char* name;
        std::function<void(ProjectDocument&, TPath&)> edit;
        QString path;    // afterwards, with widths
        QString current; // the current index point afterwards
    };
    // Lookups by place, so the rows can reach points the loop makes after the table is built.
    auto index = [](TPath& p, int i) { return p.ObjectList[size_t(i)].get(); };
    auto measurement = [](TPath& p, int i, int m) { return p.ObjectList[size_t(i)]->ObjectList[size_t(m)].get(); };
    // In "nothing" each width runs from the point before it on the path: 10 from (0,0) to (10,0),
    // 20 from 10 to 30, 100 - 30 = 70 for Index 2, 150 - 100 = 50, 200 - 150 = 50. Moving Index 2
    // alone to 60 gives it 60 - 30 = 30 and its measurement 150 - 60 = 90.
    const Row rows[] = {
        {"nothing", [](ProjectDocument&, TPath&) {},
         QStringLiteral("0,0=0[10,0=10 30,0=20] 100,0=70[150,0=50] 200,0=50[]"), QStringLiteral("P 1")},
        {"the first measurement point deleted",
         [&](ProjectDocument& d, TPath& p) { d.deleteMeasurement(measurement(p, 0, 0)); },
         QStringLiteral("0,0=0[30,0=30] 100,0=70[150,0=50] 200,0=50[]"), QStringLiteral("P 1")},
        {"the middle index point deleted", [&](ProjectDocument& d, TPath& p) { d.deleteIndex(index(p, 1)); },
         QStringLiteral("0,0=0[10,0=10 30,0=20] 200,0=170[]"), QStringLiteral("P 2")},
        {"an index point moved alone", [&](ProjectDocument& d, TPath& p) { d.movePoint(index(p, 1), QPoint(60, 0), false); },
         QStringLiteral("0,0=0[10,0=10 30,0=20] 60,0=30[150,0=90] 200,0=50[]"), QStringLiteral("P 1")},
        {"an index point moved with its measurements",
         [&](ProjectDocument& d, TPath& p) { d.movePoint(index(p, 1), QPoint(60, 0), true); },
         QStringLiteral("0,0=0[10,0=10 30,0=20] 60,0=30[110,0=50] 200,0=90[]"), QStringLiteral("P 1")},
        {"a measurement point moved", [&](ProjectDocument& d, TPath& p) { d.movePoint(measurement(p, 0, 0), QPoint(20, 0), false); },
         QStringLiteral("0,0=0[20,0=20 30,0=10] 100,0=70[150,0=50] 200,0=50[]"), QStringLiteral("P 1")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ProjectDocument doc;
        TPath* p = doc.newPath(QStringLiteral("P"));
        TIndex* first = doc.newIndex(p, 0, 0);
        doc.newMeasurement(p, first, 10, 0);
        doc.newMeasurement(p, first, 30, 0);
        doc.newMeasurement(p, doc.newIndex(p, 100, 0), 150, 0);
        // Index points at x = 0, 100 and 200, two measurement points behind the first and one
        // behind the second; the first is made current below.
        doc.newIndex(p, 200, 0);
        doc.setCurrentPath(p);
        doc.setCurrentIndex(first);
        r.edit(doc, *p);
        EXPECT_EQ(layoutOf(p, true), r.path);
        // In the middle-deletion row the expected "P 2" is the index point at (200,0), now the
        // path's second and last.
        EXPECT_EQ(currentOf(doc), r.current);
    }
}

// Readers fill a path point by point: each point appended is named and measured as it comes, also
// behind an index point that is not the last (the points behind it renumbered), and the places the
// document gives are those of the path's order. Nothing is marked or announced.
TEST(ProjectDocument, AppendedPointsAreNumberedAndMeasuredAsTheyCome)
{
    ProjectDocument doc;
    TPath* p = doc.newPath(QStringLiteral("P"));
    QSignalSpy inserted(&doc, &ProjectDocument::pointsInserted);
    QSignalSpy changed(&doc, &ProjectDocument::pointsChanged);
    const auto index = [p](int x) {
        auto i = std::make_unique<TIndex>();
        i->Pos = QPoint(x, 0);
        // appendIndex is static and takes the new point; with no document behind it nothing is
        // marked or announced, as checked at the end.
        return ProjectDocument::appendIndex(p, std::move(i));
    };
    const auto measurement = [](TIndex* i, int x) {
        auto m = std::make_unique<TMeasurement>();
        m->Pos = QPoint(x, 0);
        return ProjectDocument::appendMeasurement(i, std::move(m));
    };
    // Built in this order: a with points at 10 and 30, then b and c, a point behind c at 250, and
    // only then one behind b at 150, so b is no longer the last index point when it gets one.
    TIndex* a = index(0);
    measurement(a, 10);
    measurement(a, 30);
    TIndex* b = index(100);
    TIndex* c = index(200);
    measurement(c, 250);
    // Appending behind b renumbers c's point from M 3 to M 4 and gives c the width 200 - 150 = 50
    // from the new point before it.
    measurement(b, 150);
    EXPECT_EQ(namesOf(p), QStringLiteral("Index 1[M 1 M 2] Index 2[M 3] Index 3[M 4]"));
    EXPECT_EQ(layoutOf(p, true), QStringLiteral("0,0=0[10,0=10 30,0=20] 100,0=70[150,0=50] 200,0=50[250,0=50]"));
    // Places run through the path in order, each index point before its measurement points: Index
    // 1 at 0 up to M 4 at 6.
    int place = 0;
    for (const auto& i : p->ObjectList) {
        EXPECT_EQ(ProjectDocument::placeOf(p, i.get()), place++) << i->Name.toStdString();
        for (const auto& m : i->ObjectList)
            EXPECT_EQ(ProjectDocument::placeOf(p, m.get()), place++) << m->Name.toStdString();
    }
    // Seven points: three index points and four measurement points.
    EXPECT_EQ(ProjectDocument::pointCount(p), 7);
    EXPECT_EQ(ProjectDocument::measurementCount(p), 4);
    EXPECT_EQ(inserted.count() + changed.count(), 0);
}

// Points laid into the lists by hand carry no numbers, or numbers their new places no longer
// match: the next edit numbers the whole path first, so that names, widths and the places it
// announces are those of the path's order.
TEST(ProjectDocument, AnEditAfterPointsLaidByHandNumbersTheWholePath)
{
    // Inserts at a given place in the path's list and sets only the Path link, leaving names and
    // numbers as they were.
    const auto layIndex = [](TPath& path, int x, size_t at) {
        auto i = std::make_unique<TIndex>();
        i->Pos = QPoint(x, 0);
        i->Path = &path;
        TIndex* laid = i.get();
        path.ObjectList.insert(path.ObjectList.begin() + qsizetype(at), std::move(i));
        return laid;
    };
    // Appends behind an index point, linking to it and to its path, again without numbers.
    const auto layMeasurement = [](TIndex& index, int x) {
        auto m = std::make_unique<TMeasurement>();
        m->Pos = QPoint(x, 0);
        m->Path = index.Path.get();
        m->Index = &index;
        index.ObjectList.push_back(std::move(m));
    };
    struct Row {
        const char* name;
        bool numberedFirst; // the document numbered the path before the hand laid more
        std::function<void(ProjectDocument&, TPath&)> edit;
        QString names;
        QStringList announced;
    };
    // With an index point laid in front, places run laid point 0, next index point 1, its points 2
    // and 3, the last index point 4, its point 5, so an appended point is "in 6 1" whatever
    // numbers the points carried. Inserting after the point at 2 gives "in 3 1" and renumbers 4 to
    // 6.
    const Row rows[] = {
        {"never numbered, a measurement point appended", false,
         [](ProjectDocument& d, TPath& p) { d.newMeasurement(&p, p.ObjectList.back().get(), 130, 0); },
         QStringLiteral("Index 1[M 1 M 2] Index 2[M 3 M 4]"), {"in 5 1"}},
        {"never numbered, the last measurement point deleted", false,
         [](ProjectDocument& d, TPath& p) { d.deleteMeasurement(p.ObjectList.back()->ObjectList.back().get()); },
         QStringLiteral("Index 1[M 1 M 2] Index 2[]"), {"out 4 1"}},
        {"an index point laid in front, a measurement point appended", true,
         [&](ProjectDocument& d, TPath& p) {
             layIndex(p, -50, 0);
             d.newMeasurement(&p, p.ObjectList.back().get(), 130, 0);
         },
         QStringLiteral("Index 1[] Index 2[M 1 M 2] Index 3[M 3 M 4]"), {"in 6 1"}},
        {"an index point laid in front, an index point appended", true,
         [&](ProjectDocument& d, TPath& p) {
             layIndex(p, -50, 0);
             d.newIndex(&p, 200, 0);
         },
         QStringLiteral("Index 1[] Index 2[M 1 M 2] Index 3[M 3] Index 4[]"), {"in 6 1"}},
        {"an index point laid in front, a measurement point inserted", true,
         [&](ProjectDocument& d, TPath& p) {
             layIndex(p, -50, 0);
             d.insertMeasurement(p.ObjectList[1]->ObjectList[0].get());
         },
         QStringLiteral("Index 1[] Index 2[M 1 M 2 M 3] Index 3[M 4]"), {"in 3 1", "changed 4 6"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ProjectDocument doc;
        TPath* p = doc.newPath(QStringLiteral("P"));
        TIndex* first = layIndex(*p, 0, 0);
        layMeasurement(*first, 10);
        layMeasurement(*first, 30);
        layMeasurement(*layIndex(*p, 100, 1), 120);
        // countMeasurements is called for numbering the path; its result is not used.
        if (r.numberedFirst)
            ProjectDocument::countMeasurements(p);
        QStringList log;
        QObject::connect(&doc, &ProjectDocument::pointsInserted, &doc,
                         [&log](TPath*, int a, int n) { log << QStringLiteral("in %1 %2").arg(a).arg(n); });
        QObject::connect(&doc, &ProjectDocument::pointsRemoved, &doc,
                         [&log](TPath*, int a, int n) { log << QStringLiteral("out %1 %2").arg(a).arg(n); });
        QObject::connect(&doc, &ProjectDocument::pointsChanged, &doc,
                         [&log](TPath*, int a, int b) { log << QStringLiteral("changed %1 %2").arg(a).arg(b); });
        r.edit(doc, *p);
        // Names follow the path's order after the edit, so the index point laid in front becomes
        // "Index 1" with nothing behind it.
        EXPECT_EQ(namesOf(p), r.names);
        EXPECT_EQ(log, r.announced);
        int place = 0;
        for (const auto& i : p->ObjectList) {
            EXPECT_EQ(ProjectDocument::placeOf(p, i.get()), place++);
            for (const auto& m : i->ObjectList)
                EXPECT_EQ(ProjectDocument::placeOf(p, m.get()), place++);
        }
        // The place count after the walk must equal pointCount, so no point is left out of the
        // numbering.
        EXPECT_EQ(ProjectDocument::pointCount(p), place);
    }
}

} // namespace

namespace {

// Resampling moves everything on the canvas; moving the images off the origin back moves the
// images and the path points in both directions, and leaves anchor points and drawn objects.
TEST(ProjectDocument, MovingTheCanvasTakesAlongWhatItSays)
{
    ProjectDocument doc;
    TStitchObject* image = doc.addImage(std::make_unique<TStitchObject>());
    TPath* path = doc.newPath(QString());
    TIndex* index = doc.newIndex(path, 1, 2);
    TMeasurement* m = doc.newMeasurement(path, index, 3, 4);
    TAnchorPoint* a = doc.newAnchorPoint(5, 6);
    TAnchorPoint* b = doc.newAnchorPoint(7, 8);
    // addDrawObject hands back the object it added, cast back to the rectangle just made so its
    // corners can be set.
    auto* rect = static_cast<TRectangle*>(doc.addDrawObject(std::make_unique<TRectangle>()));
    rect->Pos = QPoint(9, 10);
    rect->x1 = QPoint(11, 12);
    rect->x2 = QPoint(13, 14);
    auto* arrow = static_cast<TArrow*>(doc.addDrawObject(std::make_unique<TArrow>()));
    arrow->Pos = QPoint(15, 16);
    arrow->x1 = QPoint(17, 18);
    arrow->x2 = QPoint(19, 20);
    auto all = [&] {
        return QList<QPoint>{index->Pos, m->Pos, a->Pos, b->Pos, rect->Pos, rect->x1, rect->x2, arrow->Pos, arrow->x1, arrow->x2};
    };

    // Each x doubles and each y gains 100: the index point (1,2) goes to (2,102), the measurement
    // (3,4) to (6,104); anchor points and drawn objects move too.
    doc.mapCanvas([](QPoint& p) { p = QPoint(p.x() * 2, p.y() + 100); });
    EXPECT_EQ(all(), (QList<QPoint>{{2, 102}, {6, 104}, {10, 106}, {14, 108}, {18, 110}, {22, 112}, {26, 114},
                                    {30, 116}, {34, 118}, {38, 120}}));
    // From (2,102) to (6,104) is 4 across and 2 down: sqrt(16 + 4) = sqrt(20).
    EXPECT_DOUBLE_EQ(m->distance, std::sqrt(20.0)) << "the width follows the mapped points";

    // The image is put left of and above the origin, so shiftToOrigin must bring it back by
    // (3,1000).
    image->x = -3;
    image->y = -1000;
    EXPECT_EQ(doc.shiftToOrigin(), QPoint(3, 1000));
    EXPECT_EQ(QPoint(image->x, image->y), QPoint(0, 0));
    // Only the path points follow: (2,102) plus (3,1000) is (5,1102), and (6,104) becomes
    // (9,1104); anchor points and drawn objects keep their mapped places.
    EXPECT_EQ(all(), (QList<QPoint>{{5, 1102}, {9, 1104}, {10, 106}, {14, 108}, {18, 110}, {22, 112}, {26, 114},
                                    {30, 116}, {34, 118}, {38, 120}}));
    EXPECT_EQ(doc.shiftToOrigin(), QPoint(0, 0)) << "nothing lies left of or above the origin now";

    // A point at the far edge of the range is held there and moves less than the one before it.
    constexpr int far = std::numeric_limits<int>::max();
    // A second index point near the top of the int range, with a measurement point 15 beyond it; a
    // shift of 10 would carry that point past far.
    TMeasurement* held = doc.newMeasurement(path, doc.newIndex(path, far - 20, 0), far - 5, 0);
    ASSERT_DOUBLE_EQ(held->distance, 15);
    image->x = -10;
    EXPECT_EQ(doc.shiftToOrigin(), QPoint(10, 0));
    // far - 5 + 10 would overflow, so the measurement point stops at far while its index point
    // reaches far - 10: its width shrinks from 15 to 10.
    EXPECT_EQ(held->Pos, QPoint(far, 0));
    EXPECT_DOUBLE_EQ(held->distance, 10);
}

// Snapping walks only the active segments of the anchor line, flat ones along x and steep ones
// along y.
TEST(ProjectDocument, SnapsAlongTheActiveSegmentsOfItsAnchorLine)
{
    struct Row {
        const char* name;
        QList<QPoint> line;
        QList<bool> active; // of each point's segment to the next
        QPoint from;
        int steps;
        QPoint to;
    };
    // For steep (0,0) to (2,10) from (9,5), y stays 5 and x becomes 2 * 5 / 10 = 1. With all
    // segments active x = 10 returns 10; with the first inactive x = 15 returns 5. A point over an
    // inactive segment returns -1 and keeps its place.
    const Row rows[] = {
        {"flat", {{0, 0}, {10, 2}}, {true, true}, {5, 9}, 5, {5, 1}},
        {"steep", {{0, 0}, {2, 10}}, {true, true}, {9, 5}, 5, {1, 5}},
        {"at a segment's start", {{0, 0}, {10, 0}, {20, 0}}, {true, true, true}, {10, 7}, 10, {10, 0}},
        {"past an inactive segment", {{0, 0}, {10, 0}, {20, 0}}, {false, true, true}, {15, 7}, 5, {15, 0}},
        {"on an inactive segment", {{0, 0}, {10, 0}, {20, 0}}, {false, true, true}, {5, 7}, -1, {5, 7}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ProjectDocument doc;
        // The flag is set per point as each is made, since setAnchorPointActive takes a point.
        for (qsizetype i = 0; i < r.line.size(); ++i)
            doc.setAnchorPointActive(doc.newAnchorPoint(r.line[i].x(), r.line[i].y()), r.active[i]);
        int x = r.from.x(), y = r.from.y();
        EXPECT_EQ(doc.anchorPos(x, y), r.steps);
        EXPECT_EQ(QPoint(x, y), r.to);
    }
}

// A click finds the point of the path nearest to it up to 30 pixels away, the earlier one on a tie.
TEST(ProjectDocument, AClickFindsTheNearestPointUpToThirtyPixelsAway)
{
    ProjectDocument doc;
    TPath* path = doc.newPath(QString());
    TIndex* index = doc.newIndex(path, 0, 0);
    TMeasurement* m = doc.newMeasurement(path, index, 20, 0);
    // Index point at (0,0), m at (20,0): (-30,0) is exactly 30 away and found, (-30,1) is
    // sqrt(901) away and not; (50,0) is 30 from m, (51,0) 31; (10,0) is 10 from both and gives the
    // earlier index point; (11,0) is 9 from m.
    const struct {
        QPoint click;
        TJEXObject* found;
    } clicks[] = {{{-30, 0}, index}, {{-30, 1}, nullptr}, {{50, 0}, m}, {{51, 0}, nullptr}, {{10, 0}, index}, {{11, 0}, m}};
    for (const auto& c : clicks)
        EXPECT_EQ(ProjectDocument::findNearest(path, c.click.x(), c.click.y()), c.found)
            << c.click.x() << "," << c.click.y();
}

} // namespace
