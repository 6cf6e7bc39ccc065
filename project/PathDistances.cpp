// Ring widths from point positions, and the length units.
#include "project/PathDistances.h"

#include "project/Helpers.h"
#include "project/TJEXObject.h"

#include <algorithm>

// Each width comes from the point just before it in path order. That order runs through every
// index point, then through each of its measurement points.
void RecomputeDistances(TPath* path)
{
    if (!path)
        return;
    const TJEXObject* previous = nullptr; // the point before in path order
    for (const auto& index : path->ObjectList) {
        // Only the path's first index point finds `previous` null and gets 0.
        index->distance = previous ? PointDistance(previous->Pos, index->Pos) : 0.0;
        previous = index.get();
        for (const auto& m : index->ObjectList) {
            // `previous` is never null here, because this segment's index point was set just
            // above.
            m->distance = PointDistance(previous->Pos, m->Pos);
            previous = m.get();
        }
    }
}

void RecomputeDistances(TPath* path, int first, int last)
{
    if (!path || last < first)
        return;
    // Places count index and measurement points together. With index A holding m1 and m2, and
    // index B holding m3, the places are A 0, m1 1, m2 2, B 3 and m3 4.
    first = std::max(first, 0);
    const TJEXObject* previous = nullptr; // the point before in path order
    int place = 0;
    for (const auto& index : path->ObjectList) {
        const int size = int(index->ObjectList.size());
        if (place > last)
            return;
        // With `first` 3 in that example, A's segment (places 0 to 2) is skipped and `previous` is
        // left at m2, so B is measured from m2.
        if (place + size < first) { // the whole index point lies before `first`
            place += 1 + size;
            previous = size > 0 ? static_cast<const TJEXObject*>(index->ObjectList.back().get()) : index.get();
            continue;
        }
        if (place >= first)
            index->distance = previous ? PointDistance(previous->Pos, index->Pos) : 0.0;
        previous = index.get();
        ++place;
        // Measurement points before `first` only pass on their position.
        int at = std::max(0, first - place);
        if (at > 0)
            previous = index->ObjectList[size_t(at - 1)].get();
        for (; at < size && place + at <= last; ++at) {
            TMeasurement* m = index->ObjectList[size_t(at)].get();
            m->distance = PointDistance(previous->Pos, m->Pos);
            previous = m;
        }
        place += size;
    }
}

double PixelsToUnit(double pixels, int units, int dpi)
{
    // Pixels and units outside 0 to 7 return before the resolution is looked at, so a dpi of 0
    // still works for them.
    if (units == 7 || units < 0 || units > 7)
        return pixels;
    if (dpi <= 0)
        return 0.0;
    // Units per inch, in the order of the unit numbers 0 to 6. For example, 300 pixels at 300 dpi
    // are 1 inch, which is 25.4 in unit 1.
    static constexpr long double factors[7] = {2.54L, 25.4L, 254.0L, 2540.0L, 1.0L, 10.0L, 100.0L};
    const long double inches = static_cast<long double>(pixels) / dpi;
    return static_cast<double>(inches * factors[units]);
}
