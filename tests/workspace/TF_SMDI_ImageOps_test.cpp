// Whole-image operations of the image window on tiny images, against pixel values worked out here,
// and where the project's points, anchor points and draw objects end up.
#include "workspace/TF_SMDI.h"

#include "image/TFastDIB.h"
#include "platform/FakeDialogs.h"
#include "project/JEX4_Objects.h"
#include "project/PathDistances.h"
#include "project/TJEXProject.h"
#include "shell/TF_ErrorLog.h"
#include "workspace/ImageTreeModel.h"
#include "workspace/TF_Measurements.h"

#include "support/ImageWindowTest.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using testhelpers::fdPixel;

// Gray value v of picture pixel (x, y) of a test image, different for every pixel.
int grayAt(int x, int y)
{
    // Odd steps and the low eight bits keep values in 0..255 and neighbours apart: grayAt(0, 0) is
    // 7, grayAt(1, 0) is 36 and grayAt(0, 1) is 60.
    return (x * 29 + y * 53 + 7) & 255;
}

// All three channels come from the gray value, so each channel of a pixel differs: for (1, 0),
// gray 36 gives red 36, green 108 and blue 219.
QRgb colourAt(int x, int y)
{
    return qRgb(grayAt(x, y), (grayAt(x, y) * 3) & 255, 255 - grayAt(x, y));
}

// Builds a w x h picture by asking the callback for every pixel, row by row; the default callback
// gives the colourful pattern, and tests pass their own for gray rows or flat colours.
QImage picture(int w, int h, const std::function<QRgb(int, int)>& pixel = colourAt)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, pixel(x, y));
    return img;
}

::testing::AssertionResult fdIs(const TFastDIB& fd, int w, int h, const std::function<QRgb(int, int)>& want)
{
    // The size is checked first, width from the bitmap header and height from AbsHeight, so a
    // mismatch is reported as a size and the pixel loop never reads past a smaller bitmap.
    if (fd.Info.Header.Width != w || fd.AbsHeight != h)
        return ::testing::AssertionFailure() << "size " << fd.Info.Header.Width << " x " << fd.AbsHeight;
    // Compares row by row and stops at the first differing pixel, printing both values in hex; the
    // expected colour gets a full alpha byte before the comparison.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (fdPixel(fd, x, y) != (want(x, y) | 0xFF000000u))
                return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << "): got " << std::hex
                                                     << fdPixel(fd, x, y) << ", expected " << (want(x, y) | 0xFF000000u);
    return ::testing::AssertionSuccess();
}

// Fixture over the shared image-window test base: its helpers put images, points, an anchor point
// and an arrow into the window w, and keep raw pointers so a test can read their positions after
// an operation has run.
class ImageOps : public testhelpers::ImageWindowTest {
protected:
    // Loads the picture into FD and a copy into FT, places it at (x, y) with the picture's size
    // and hands ownership to the document; the returned pointer stays usable while the document
    // keeps the image.
    TStitchObject* addImage(const QImage& img, int x = 0, int y = 0)
    {
        auto so = std::make_unique<TStitchObject>();
        so->FD->LoadFromHandle(img);
        // FT starts as a copy of FD, so tests can check that an operation changes both the shown
        // pixels and the tracker's copy.
        so->FT->MakeCopy(*so->FD, true);
        so->x = x;
        so->y = y;
        so->Width = img.width();
        so->Height = img.height();
        // Taken before the move, because afterwards the unique_ptr no longer holds the object.
        TStitchObject* raw = so.get();
        w->document().addImage(std::move(so), false);
        // Recomputes the canvas so w->Area matches the images before any operation, which lets
        // tests compare the area afterwards.
        w->UpdateArea();
        return raw;
    }

    // An index point with one measurement point in the first path, one index point in a second
    // path, an anchor point and an arrow.
    void addObjects(QPoint index, QPoint measurement, QPoint other)
    {
        // The measurement point is owned by the index point's ObjectList and points back to it
        // through Index; the index point is owned by the first path, while the second path joins
        // the document with its own index point.
        TPath* path = w->PathList.front().get();
        auto i = std::make_unique<TIndex>();
        i->Pos = index;
        i->Path = path;
        auto m = std::make_unique<TMeasurement>();
        m->Pos = measurement;
        m->Path = path;
        m->Index = i.get();
        indexPoint = i.get();
        measurementPoint = m.get();
        i->ObjectList.push_back(std::move(m));
        path->ObjectList.push_back(std::move(i));

        auto second = std::make_unique<TPath>();
        auto j = std::make_unique<TIndex>();
        j->Pos = other;
        j->Path = second.get();
        otherPoint = j.get();
        second->ObjectList.push_back(std::move(j));
        w->document().PathList.push_back(std::move(second));

        auto anchor = std::make_unique<TAnchorPoint>();
        // The anchor point at (7, 8) and the arrow from (1, 2) to (9, 4), with Pos at its start,
        // are the values expectAnchorAndDrawingsStay checks; tests needing other positions
        // overwrite them after this call.
        anchor->Pos = {7, 8};
        anchorPoint = anchor.get();
        w->AnchorLine->AnchorPoints.push_back(std::move(anchor));
        auto arrow = std::make_unique<TArrow>();
        arrow->x1 = {1, 2};
        arrow->x2 = {9, 4};
        arrow->Pos = {1, 2};
        this->arrow = arrow.get();
        w->document().DrawList.push_back(std::move(arrow));
    }

    // Empties the window's images, points and drawings; the tree lets go of them first.
    void clearProject()
    {
        // Images are handed back from the end one at a time; the loop relies on each takeBackImage
        // removing its image from StitchList.
        tool->ClearAll();
        while (!w->StitchList.empty()) w->document().takeBackImage(w->StitchList.back().get());
        // Keeps only the first path, dropping paths added by addObjects, and empties it, so a
        // later addObjects again finds it through w->PathList.front().
        w->document().PathList.resize(1);
        w->PathList.front()->ObjectList.clear();
        w->AnchorLine->AnchorPoints.clear();
        w->document().DrawList.clear();
    }

    // Mirroring and adding a border must leave these values from addObjects untouched, whereas
    // resampling moves them.
    void expectAnchorAndDrawingsStay()
    {
        EXPECT_EQ(anchorPoint->Pos, QPoint(7, 8));
        EXPECT_EQ(arrow->x1, QPoint(1, 2));
        EXPECT_EQ(arrow->x2, QPoint(9, 4));
        EXPECT_EQ(arrow->Pos, QPoint(1, 2));
    }

    // These point into objects owned by the window; each is meaningful only after addObjects and
    // until the next clearProject destroys its object.
    TIndex* indexPoint = nullptr;
    TMeasurement* measurementPoint = nullptr;
    TIndex* otherPoint = nullptr;
    TAnchorPoint* anchorPoint = nullptr;
    TArrow* arrow = nullptr;
};

} // namespace

// ---- every image ----

TEST_F(ImageOps, InvertSharpenSoftenWorkOnEveryImage)
{
    // One row of gray values; worked out by hand:
    // sharpen [60, 90, 30]: (-10*60 + 2*60 + 2*90) / -6 = 50; then (-10*90 + 2*50 + 2*30) / -6 = 123
    //   (the left neighbours already sharpened); then (-10*30 + 2*123 + 2*30) / -6 = -1 -> 0.
    // soften [0, 100, 0, 100]: 50, (50 + 0) / 2 = 25, (25 + 100) / 2 = 62, (100 + 62) / 2 = 81.
    const int sharpenIn[] = {60, 90, 30}, sharpenOut[] = {50, 123, 0};
    const int softenIn[] = {0, 100, 0, 100}, softenOut[] = {50, 25, 62, 81};
    // Makes a pixel callback from an array of gray values: x picks the value and y is ignored,
    // since these rows are one pixel high.
    auto grayRow = [](const int* v) { return [v](int x, int) { return qRgb(v[x], v[x], v[x]); }; };
    // One case per operation: a pointer to the TF_SMDI member to call, the row width, and
    // callbacks for the input picture and the expected result.
    struct Row {
        const char* name;
        void (TF_SMDI::*op)();
        int width;
        std::function<QRgb(int, int)> in, out;
    };
    const Row rows[] = {
        {"invert", &TF_SMDI::DoInvert, 5,
         colourAt,
         [](int x, int y) {
             // Each channel is taken from 255: colourAt(1, 0) = (36, 108, 219) becomes (219, 147,
             // 36).
             const QRgb c = colourAt(x, y);
             return qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c));
         }},
        {"sharpen", &TF_SMDI::DoSharpen, 3, grayRow(sharpenIn), grayRow(sharpenOut)},
        {"soften", &TF_SMDI::DoSoften, 4, grayRow(softenIn), grayRow(softenOut)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each case starts from an empty window, so only this case's two images are in it.
        clearProject();
        TStitchObject* a = addImage(picture(r.width, 1, r.in));
        // The second copy sits right of the first so they don't overlap; both must come out
        // changed, which shows the operation goes over every image, not just the first.
        TStitchObject* b = addImage(picture(r.width, 1, r.in), r.width, 0);
        (w->*r.op)();
        for (TStitchObject* so : {a, b}) {
            EXPECT_TRUE(fdIs(*so->FD, r.width, 1, r.out));
            EXPECT_TRUE(so->ImageChanged);
            EXPECT_TRUE(fdIs(*so->FT, r.width, 1, r.out)) << "the tracker sees what is shown";
        }
    }
}

// ---- first image ----

TEST_F(ImageOps, ResampleResizesFirstImage)
{
    // Four quadrants of one colour each: halving keeps one pixel of each.
    const QRgb quads[] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(90, 90, 90)};
    // Splits 12 x 8 at x = 6 and y = 4; the index adds 2 for the lower half and 1 for the right
    // half: red top left, green top right, blue bottom left, gray bottom right.
    auto quadrant = [&quads](int x, int y) { return quads[(y >= 4 ? 2 : 0) + (x >= 6 ? 1 : 0)]; };
    TStitchObject* so = addImage(picture(12, 8, quadrant));
    w->Resample(2, 2);
    // The 2 x 2 result keeps that layout, one pixel per quadrant, so pixel (x, y) is quads[y * 2 +
    // x].
    EXPECT_TRUE(fdIs(*so->FD, 2, 2, [&quads](int x, int y) { return quads[y * 2 + x]; }));
    EXPECT_TRUE(fdIs(*so->FT, 2, 2, [&quads](int x, int y) { return quads[y * 2 + x]; }));
    EXPECT_EQ(QSize(so->Width, so->Height), QSize(2, 2));
    EXPECT_TRUE(so->ImageChanged);
    EXPECT_EQ(w->Area->width(), 2);
}

TEST_F(ImageOps, ResampleCarriesEverythingDrawnAlongAndKeepsEveryWidth)
{
    // Each case places one image at origin, resamples it and gives the resolution before and
    // after; the new resolution is the old one scaled by the width ratio: 1200 * 10 / 20 = 600,
    // 1200 * 40 / 20 = 2400, 1000 * 30 / 20 = 1500.
    const struct {
        const char* name;
        QPoint origin; // the image's place on the canvas
        QSize from, to;
        int dpi, newDpi;
    } rows[] = {
        {"half", {0, 0}, {20, 16}, {10, 8}, 1200, 600},
        {"double, away from the origin", {10, 20}, {20, 16}, {40, 32}, 1200, 2400},
        {"wider only", {0, 0}, {20, 16}, {30, 16}, 1000, 1500},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        clearProject();
        addImage(picture(r.from.width(), r.from.height()), r.origin.x(), r.origin.y());
        w->document().setStartResolution(r.dpi);
        w->Project->Changed = false;
        // Positions on even pixels of the image, so halving them needs no rounding.
        const QPoint o = r.origin;
        // The index, measurement and second-path points sit at offsets from the image's origin, so
        // the same offsets serve every case.
        addObjects(o + QPoint(4, 4), o + QPoint(10, 4), o + QPoint(2, 6));
        anchorPoint->Pos = o + QPoint(8, 8);
        arrow->x1 = arrow->Pos = o + QPoint(2, 2);
        arrow->x2 = o + QPoint(12, 4);
        // Gives the measurement its distance from the index point, 6 pixels since both lie on one
        // row, and converts it with PixelsToUnit using unit 1 at the window's DPI; the assertion
        // rules out a zero that would make the later comparison empty.
        RecomputeDistances(w->PathList.front().get());
        const double ringMm = PixelsToUnit(measurementPoint->distance, 1, w->DPI);
        ASSERT_GT(ringMm, 0.0);

        w->Resample(r.to.width(), r.to.height());

        // Scales the offset from the image origin by the size ratio on each axis with integer
        // division: in the doubling case (14, 24) is offset (4, 4) from (10, 20), becomes (8, 8)
        // and ends at (18, 28).
        auto moved = [&r](QPoint p) {
            const QPoint d = p - r.origin;
            return r.origin + QPoint(d.x() * r.to.width() / r.from.width(), d.y() * r.to.height() / r.from.height());
        };
        EXPECT_EQ(indexPoint->Pos, moved(o + QPoint(4, 4)));
        EXPECT_EQ(measurementPoint->Pos, moved(o + QPoint(10, 4)));
        EXPECT_EQ(otherPoint->Pos, moved(o + QPoint(2, 6)));
        EXPECT_EQ(anchorPoint->Pos, moved(o + QPoint(8, 8)));
        EXPECT_EQ(arrow->x1, moved(o + QPoint(2, 2)));
        EXPECT_EQ(arrow->Pos, moved(o + QPoint(2, 2)));
        EXPECT_EQ(arrow->x2, moved(o + QPoint(12, 4)));
        EXPECT_EQ(w->DPI, r.newDpi);
        // The ring runs horizontally: its width is the same in every unit.
        EXPECT_DOUBLE_EQ(PixelsToUnit(measurementPoint->distance, 1, w->DPI), ringMm);
        EXPECT_TRUE(w->Project->Changed);
    }
}

// However resampling treats resolution and points, the trees must show the new state.
TEST_F(ImageOps, ResampleRefreshesTheProjectTrees)
{
    // 12 x 8 halved to 6 x 4, whose size cell can then be read back from the image tree.
    addImage(picture(12, 8));
    addObjects({5, 5}, {9, 5}, {3, 6});
    // The trees are filled before the spies attach, so only notices sent during Resample are
    // counted.
    tool->FillMeasurements(w, false);
    QAbstractItemModel* images = tool->VST_SO->model();
    // The trees follow the document's notices: the rows that changed are announced.
    QSignalSpy imagesFollowed(images, &QAbstractItemModel::dataChanged);
    QSignalSpy pointsFollowed(tool->VST->model(), &QAbstractItemModel::dataChanged);
    w->Resample(6, 4);
    EXPECT_FALSE(imagesFollowed.isEmpty());
    EXPECT_FALSE(pointsFollowed.isEmpty());
    // Row 0 is the window's entry; its first child row is the image, whose size column must read
    // "6x4".
    const QModelIndex window = images->index(0, 0);
    EXPECT_EQ(images->index(0, ImageTreeModel::ColSize, window).data().toString(), QStringLiteral("6x4"));
}

TEST_F(ImageOps, QuarterTurnsMoveEveryPixel)
{
    for (bool clockwise : {true, false}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
        clearProject();
        TStitchObject* so = addImage(picture(4, 2)); // even sides
        w->Rotate90(clockwise);
        EXPECT_TRUE(fdIs(*so->FD, 2, 4, [clockwise](int x, int y) {
            // Clockwise, result pixel (x, y) comes from source (y, 1 - x), so the result's
            // top-left is the source's bottom-left pixel (0, 1); counter-clockwise it comes from
            // (3 - y, x).
            return clockwise ? colourAt(y, 2 - 1 - x) : colourAt(4 - 1 - y, x);
        }));
        EXPECT_EQ(QSize(so->Width, so->Height), QSize(2, 4));
        EXPECT_TRUE(so->ImageChanged);
        EXPECT_EQ(QSize(w->Area->width(), w->Area->height()), QSize(2, 4));
    }
}

TEST_F(ImageOps, FreeRotationTurnsClockwiseForPositiveAngles)
{
    // Each case gives an angle, the size of the turned 5 x 3 picture and where each result pixel
    // comes from: 90 matches a clockwise quarter turn, 270 a counter-clockwise one, and 180
    // reverses both axes.
    struct Row {
        double angle;
        int w, h;
        std::function<QRgb(int, int)> want; // the 5 x 3 source turned
    };
    const Row rows[] = {
        {90, 3, 5, [](int x, int y) { return colourAt(y, 3 - 1 - x); }},
        {270, 3, 5, [](int x, int y) { return colourAt(5 - 1 - y, x); }},
        {180, 5, 3, [](int x, int y) { return colourAt(5 - 1 - x, 3 - 1 - y); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.angle);
        TStitchObject* so = addImage(picture(5, 3));
        addObjects({2, 1}, {3, 1}, {4, 2});
        w->RotateFree(r.angle, false);
        // Odd sides: the smoothing blends with weight 0, every pixel is an exact copy.
        EXPECT_TRUE(fdIs(*so->FD, r.w, r.h, r.want));
        EXPECT_EQ(QSize(so->Width, so->Height), QSize(r.w, r.h));
        // Unlike Mirror, free rotation leaves the points where they were.
        EXPECT_EQ(indexPoint->Pos, QPoint(2, 1)) << "points are not rotated";
        // Cleared at the end of each case, so every case starts with one image and fresh points.
        clearProject();
    }
}

TEST_F(ImageOps, FreeRotationFillsNewCornersBlack)
{
    // A flat light gray, so any pixel inside the turned area keeps 250 however it is blended.
    TStitchObject* so = addImage(picture(20, 10, [](int, int) { return qRgb(250, 250, 250); }));
    w->RotateFree(30, true);
    EXPECT_EQ(QSize(so->Width, so->Height), QSize(23, 19)); // Round(17.32 + 5 + 0.4), Round(10 + 8.66 + 0.4)
    // The corner of the enlarged 23 x 19 result lies outside the turned picture and is black.
    EXPECT_EQ(fdPixel(*so->FD, 0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(fdPixel(*so->FD, 11, 9), qRgb(250, 250, 250));
}

TEST_F(ImageOps, MirrorMovesPointsWithThePicture)
{
    // horizontally = true flips top and bottom, false flips left and right, as the expected pixel
    // callbacks show.
    struct Row {
        bool horizontally;
        QPoint index, measurement, other;
        std::function<QRgb(int, int)> want;
    };
    const Row rows[] = {
        {true, {2, 1}, {5, 4}, {1, 2}, [](int x, int y) { return colourAt(x, 4 - 1 - y); }},
        {false, {4, 3}, {1, 0}, {5, 2}, [](int x, int y) { return colourAt(6 - 1 - x, y); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.horizontally ? "horizontally" : "vertically");
        clearProject();
        w->Project->Changed = false;
        TStitchObject* so = addImage(picture(6, 4));
        addObjects({2, 3}, {5, 0}, {1, 2});
        w->Mirror(r.horizontally);
        // Pixels flip about the last row or column: of 4 rows, row 3 becomes row 0.
        EXPECT_TRUE(fdIs(*so->FD, 6, 4, r.want));
        EXPECT_TRUE(fdIs(*so->FT, 6, 4, r.want));
        // H - y or W - x: the image's own size.
        EXPECT_EQ(indexPoint->Pos, r.index);
        // Points flip about the full size instead: index (2, 3) goes to (2, 4 - 3) = (2, 1) in one
        // case and to (6 - 2, 3) = (4, 3) in the other.
        EXPECT_EQ(measurementPoint->Pos, r.measurement);
        EXPECT_EQ(otherPoint->Pos, r.other);
        expectAnchorAndDrawingsStay();
        EXPECT_TRUE(so->ImageChanged);
        EXPECT_TRUE(w->Project->Changed);
        // The widths follow the points.
        EXPECT_DOUBLE_EQ(measurementPoint->distance, std::hypot(r.measurement.x() - r.index.x(),
                                                                r.measurement.y() - r.index.y()));
    }
}

TEST_F(ImageOps, MirrorOfTallImageMovesPointFrom100To500)
{
    // 600 rows: the point at y = 100 goes to 600 - 100 = 500, while pixel row 100 itself lands on
    // row 499.
    addImage(picture(3, 600));
    addObjects({1, 100}, {2, 100}, {0, 0});
    w->Mirror(true);
    EXPECT_EQ(indexPoint->Pos, QPoint(1, 500));
}

TEST_F(ImageOps, AddBorderFramesTheImageAndMovesPoints)
{
    const uint32_t colour = 0x00123456; // $00BBGGRR: red 56, green 34, blue 12
    const QRgb border = qRgb(0x56, 0x34, 0x12);
    // Each case gives the call's arguments and what each side gains: with symmetric set only x1
    // counts and goes on every side; otherwise x1, y1, x2, y2 are left, top, right and bottom; a
    // zero border must still run through.
    struct Row {
        int x1, y1, x2, y2;
        bool symmetric;
        int left, top, right, bottom; // what is added
    };
    const Row rows[] = {
        {10, 0, 0, 0, true, 10, 10, 10, 10},
        {1, 2, 3, 4, false, 1, 2, 3, 4},
        {0, 0, 0, 0, false, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x1 << ", " << r.y1 << ", " << r.x2 << ", " << r.y2);
        clearProject();
        TStitchObject* so = addImage(picture(5, 3));
        addObjects({5, 5}, {2, 1}, {0, 3});
        w->AddBorder(r.x1, r.y1, r.x2, r.y2, r.symmetric, colour);
        // For 1, 2, 3, 4 the 5 x 3 picture grows to 5 + 1 + 3 = 9 by 3 + 2 + 4 = 9.
        const int width = 5 + r.left + r.right, height = 3 + r.top + r.bottom;
        // Inside the frame the source shows shifted by (left, top); every other pixel has the
        // border colour.
        EXPECT_TRUE(fdIs(*so->FD, width, height, [&r](int x, int y) {
            const int ix = x - r.left, iy = y - r.top;
            return ix >= 0 && ix < 5 && iy >= 0 && iy < 3 ? colourAt(ix, iy) : border;
        }));
        EXPECT_EQ(QSize(so->Width, so->Height), QSize(width, height));
        // Even a zero border marks the image changed.
        EXPECT_TRUE(so->ImageChanged);
        // Every point moves by (left, top), including the index point at (5, 5) that lies outside
        // the 5 x 3 picture.
        EXPECT_EQ(indexPoint->Pos, QPoint(5 + r.left, 5 + r.top));
        EXPECT_EQ(measurementPoint->Pos, QPoint(2 + r.left, 1 + r.top));
        EXPECT_EQ(otherPoint->Pos, QPoint(0 + r.left, 3 + r.top));
        expectAnchorAndDrawingsStay();
        EXPECT_EQ(QSize(w->Area->width(), w->Area->height()), QSize(width, height));
    }
}

TEST_F(ImageOps, AddBorderOf100By50)
{
    TStitchObject* so = addImage(picture(100, 50));
    addObjects({5, 5}, {6, 5}, {0, 0});
    // Symmetric with x1 = 10: the 99s are ignored, giving 100 + 20 by 50 + 20 and moving (5, 5) to
    // (15, 15).
    w->AddBorder(10, 99, 99, 99, true, 0);
    EXPECT_EQ(QSize(so->Width, so->Height), QSize(120, 70));
    EXPECT_EQ(indexPoint->Pos, QPoint(15, 15));
}

// Refused operations change nothing and leave a failure in the log.
TEST_F(ImageOps, RefusedOperationsChangeNothing)
{
    struct Row {
        const char* name;
        bool withImage;
        std::function<void(TF_SMDI&)> op;
    };
    // Refused here: a colour with the high byte set, a negative border, a resample to zero width,
    // and every whole-image operation on a window with no image.
    const Row rows[] = {
        {"system colour", true, [](TF_SMDI& f) { f.AddBorder(5, 5, 5, 5, true, 0xFF00000Fu); }},
        {"negative border", true, [](TF_SMDI& f) { f.AddBorder(-2, 0, 0, 0, false, 0); }},
        {"resample to nothing", true, [](TF_SMDI& f) { f.Resample(0, 10); }},
        {"mirror without image", false, [](TF_SMDI& f) { f.Mirror(true); }},
        {"rotate without image", false, [](TF_SMDI& f) { f.Rotate90(true); }},
        {"free rotation without image", false, [](TF_SMDI& f) { f.RotateFree(30, true); }},
        {"border without image", false, [](TF_SMDI& f) { f.AddBorder(1, 1, 1, 1, true, 0); }},
        {"resample without image", false, [](TF_SMDI& f) { f.Resample(10, 10); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Cleared per case, so the log's entries come from this call only.
        TF_ErrorLog::ClearLog();
        clearProject();
        TStitchObject* so = r.withImage ? addImage(picture(5, 3)) : nullptr;
        addObjects({1, 1}, {2, 2}, {3, 0});
        r.op(*w);
        // Pixels and the changed flag can be checked only when there is an image; the point must
        // stay put in every case.
        if (so) {
            EXPECT_TRUE(fdIs(*so->FD, 5, 3, colourAt));
            EXPECT_FALSE(so->ImageChanged);
        }
        EXPECT_EQ(indexPoint->Pos, QPoint(1, 1));
        ASSERT_FALSE(TF_ErrorLog::Entries().empty());
        EXPECT_EQ(TF_ErrorLog::Entries().front()->AType, 0);
    }
    // Sharpen, soften and invert have nothing to do on an empty window.
    clearProject();
    TF_ErrorLog::ClearLog();
    w->DoSharpen();
    w->DoSoften();
    w->DoInvert();
    // These three go over the images there are, so an empty window is no error and the log stays
    // empty.
    EXPECT_TRUE(TF_ErrorLog::Entries().empty());
}
