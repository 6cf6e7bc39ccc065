// Ring widths recomputed from point positions, and the length units.
#include "project/PathDistances.h"

#include "project/TJEXObject.h"

#include "support/ProjectObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using testhelpers::addIndex;
using testhelpers::addMeasurement;

// Each width is the straight distance from the point before it in path order: m1 from i1 is (3,
// 4), so 5; m2 from m1 is 6; i2 from m2 is 12; i3 from i2 is (5, 12), so 13. The first index point
// has no point before it and gets 0.
TEST(RecomputeDistances, EachPointMeasuresFromThePointBeforeItInThePath)
{
    TPath path;
    TIndex* i1 = addIndex(path, {10, 10});
    TMeasurement* m1 = addMeasurement(*i1, {13, 14});
    TMeasurement* m2 = addMeasurement(*i1, {13, 20});
    TIndex* i2 = addIndex(path, {13, 32});      // from m2, the end of the previous segment
    TIndex* i3 = addIndex(path, {18, 44});      // from i2, which has no measurements
    TMeasurement* m3 = addMeasurement(*i3, {18, 44}); // on its index point
    i1->distance = 99; // stale values are overwritten, the first index point included

    RecomputeDistances(&path);

    EXPECT_EQ(i1->distance, 0.0);
    EXPECT_DOUBLE_EQ(m1->distance, 5.0);
    EXPECT_DOUBLE_EQ(m2->distance, 6.0);
    EXPECT_DOUBLE_EQ(i2->distance, 12.0);
    EXPECT_DOUBLE_EQ(i3->distance, 13.0);
    EXPECT_EQ(m3->distance, 0.0);
}

TEST(RecomputeDistances, MovingAPointChangesItsWidthAndTheNextOne)
{
    TPath path;
    TIndex* i1 = addIndex(path, {0, 0});
    TMeasurement* m1 = addMeasurement(*i1, {0, 10});
    TMeasurement* m2 = addMeasurement(*i1, {0, 20});
    RecomputeDistances(&path);
    ASSERT_DOUBLE_EQ(m1->distance, 10.0);

    // m1 moves from y 10 to 14, so its width becomes 14, and m2 at y 20 now measures 6 from it.
    m1->Pos = {0, 14};
    RecomputeDistances(&path);
    EXPECT_DOUBLE_EQ(m1->distance, 14.0);
    EXPECT_DOUBLE_EQ(m2->distance, 6.0);
}

TEST(RecomputeDistances, FarApartPointsAndNoPath)
{
    TPath path;
    addIndex(path, {0, 0});
    // Squaring a difference of 2e9 gives 4e18, beyond a 32-bit int, yet the width must come out
    // exactly 2e9.
    TMeasurement* far = addMeasurement(*path.ObjectList[0], {2000000000, 0});
    RecomputeDistances(&path);
    EXPECT_DOUBLE_EQ(far->distance, 2e9);
    RecomputeDistances(nullptr); // does nothing
}

TEST(RecomputeDistances, APlaceRangeSetsThoseWidthsAloneAsTheWholePathWould)
{
    // Places: 0 i1, 1-3 its points, 4 i2 (none), 5 i3, 6-7 its points.
    TPath path;
    TIndex* i1 = addIndex(path, {10, 10});
    for (int k = 1; k <= 3; ++k)
        addMeasurement(*i1, {10 + 3 * k, 10 + 4 * k * k});
    addIndex(path, {40, 70});
    TIndex* i3 = addIndex(path, {45, 82});
    addMeasurement(*i3, {45, 90});
    addMeasurement(*i3, {50, 101});
    // A flat list of places in path order, each index point followed by its measurements, numbered
    // as in the comment above.
    std::vector<TJEXObject*> places;
    for (const auto& index : path.ObjectList) {
        places.push_back(index.get());
        for (const auto& m : index->ObjectList)
            places.push_back(m.get());
    }
    // The widths from a pass over the whole path are the reference for each range.
    RecomputeDistances(&path);
    std::vector<double> whole;
    for (const TJEXObject* o : places)
        whole.push_back(o->distance);

    const struct {
        int first, last;
    } ranges[] = {{0, 0}, {1, 1}, {2, 4}, {3, 5}, {4, 4}, {5, 7}, {7, 7}, {6, 20}, {-3, 2}, {0, 7}, {8, 9}, {5, 4}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(testing::Message() << "places " << r.first << " to " << r.last);
        for (TJEXObject* o : places)
            o->distance = -1; // stale
        RecomputeDistances(&path, r.first, r.last);
        for (int place = 0; place < int(places.size()); ++place) {
            const bool inRange = place >= r.first && place <= r.last;
            EXPECT_EQ(places[size_t(place)]->distance, inRange ? whole[size_t(place)] : -1.0) << "place " << place;
        }
    }
    RecomputeDistances(nullptr, 0, 5); // does nothing
}

// Codes 0 to 3 scale a length in inches by 2.54, 25.4, 254 and 2540, codes 4 to 6 by 1, 10 and
// 100, and code 7 leaves pixels as they are.
TEST(PixelsToUnit, OnePixelAt1200DpiInEveryUnit)
{
    struct Row {
        int units;
        double expected;
    };
    const Row rows[] = {
        {0, 2.54 / 1200}, {1, 25.4 / 1200}, {2, 254.0 / 1200}, {3, 2540.0 / 1200},
        {4, 1.0 / 1200},  {5, 10.0 / 1200}, {6, 100.0 / 1200}, {7, 1.0},
    };
    for (const Row& r : rows)
        EXPECT_DOUBLE_EQ(PixelsToUnit(1.0, r.units, 1200), r.expected) << "units " << r.units;
}

TEST(PixelsToUnit, TwelvePixelsAt1200DpiAreAQuarterMillimetre)
{
    // 12 pixels at 1200 dpi are 0.01 inch: 25.4 with code 3, and still 12 with code 7.
    EXPECT_DOUBLE_EQ(PixelsToUnit(12, 3, 1200), 25.4);
    EXPECT_DOUBLE_EQ(PixelsToUnit(12, 7, 1200), 12);
}

TEST(PixelsToUnit, NoResolutionGivesZeroAndUnknownUnitsStayInPixels)
{
    // A resolution of zero or below gives 0 for codes 0 to 6, while code 7 and codes outside 0..7
    // return the pixel count unchanged, even at dpi 0.
    for (int dpi : {0, -1, -1200})
        for (int units = 0; units < 7; ++units) {
            const double v = PixelsToUnit(12, units, dpi);
            EXPECT_EQ(v, 0.0) << "dpi " << dpi << " units " << units;
        }
    EXPECT_EQ(PixelsToUnit(12, 7, 0), 12.0);
    EXPECT_EQ(PixelsToUnit(12, 8, 1200), 12.0);
    EXPECT_EQ(PixelsToUnit(12, -1, 0), 12.0);
}
