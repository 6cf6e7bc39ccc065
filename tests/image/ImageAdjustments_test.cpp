// The fused adjustment pass against the four colour effects run one after the other, on random
// pixels at every depth, for settings that exercise each step alone and all together; images big
// enough to be split over threads give the same bytes as small ones.
#include "image/ImageAdjustments.h"

#include "image/ColorEffects.h"
#include "image/TFastDIB.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Gathers every row byte, row padding included, and at 8 bits or fewer the 4-byte palette entries
// after them, so a difference in either pixels or palette fails the comparison.
std::vector<quint8> bytesOf(const TFastDIB& dib)
{
    std::vector<quint8> v(dib.Bits, dib.Bits + qint64(dib.BWidth) * dib.AbsHeight);
    if (dib.Info.Header.BitCount <= 8)
        v.insert(v.end(), reinterpret_cast<const quint8*>(dib.Colors),
                 reinterpret_cast<const quint8*>(dib.Colors) + 4 * (1 << dib.Info.Header.BitCount));
    return v;
}

// Writes random bytes over each full row and, at palette depths, random palette colours; the same
// seed gives two identical images, which is what lets the fused and reference results be compared
// byte for byte.
void fillRandomImageAdjustments(TFastDIB& dib, unsigned seed)
{
    std::mt19937 rng(seed);
    for (int y = 0; y < dib.AbsHeight; ++y)
        for (int i = 0; i < dib.BWidth; ++i)
            dib.Pixels8[y][i] = quint8(rng());
    if (dib.Info.Header.BitCount <= 8)
        for (int i = 0; i < (1 << dib.Info.Header.BitCount); ++i)
            dib.Colors[i].c = TFColor{quint8(rng()), quint8(rng()), quint8(rng())};
}

// The reference: contrast and lightness give the same amount to all three channels, and the four
// steps run in this order, which the fused pass has to reproduce exactly.
void oneAfterTheOther(TFastDIB& dib, const ImageAdjustments& a)
{
    RGBContrast(dib, a.Contrast, a.Contrast, a.Contrast);
    RGBLightness(dib, a.Lightness, a.Lightness, a.Lightness);
    AdjustSaturation(dib, a.Saturation);
    RGBAdd(dib, a.Red, a.Green, a.Blue);
}

struct Setting {
    const char* name;
    ImageAdjustments a;
};

// Each row pairs a label for the trace with the settings applied to both images; several push
// amounts outside their usual range, so both roads must treat them alike.
const Setting settings[] = {
    {"neutral", {}},
    {"contrast up", {60, 0, 255, 0, 0, 0}},
    {"contrast down past inversion", {-200, 0, 255, 0, 0, 0}},
    {"brightness up", {0, 90, 255, 0, 0, 0}},
    {"brightness down", {0, -255, 255, 0, 0, 0}},
    {"gray", {0, 0, 0, 0, 0, 0}},
    {"half saturation", {0, 0, 128, 0, 0, 0}},
    {"beyond gray", {0, 0, -255, 0, 0, 0}},
    {"saturation 256", {0, 0, 256, 0, 0, 0}},
    {"bias", {0, 0, 255, 40, -70, 255}},
    {"everything", {35, -20, 90, -10, 25, 5}},
    {"out of range amounts are limited", {400, -400, 255, 999, -999, 0}},
    {"saturation beyond the slider", {10, 0, 700, 0, 0, 0}},
    {"negative saturation beyond the slider", {0, 10, -300, 0, 0, 0}},
};

} // namespace

TEST(ImageAdjustments, EqualsTheFourEffectsInTurn)
{
    for (int bpp : {8, 16, 24, 32})
        for (const Setting& s : settings) {
            SCOPED_TRACE(testing::Message() << bpp << " bits, " << s.name);
            TFastDIB fused, reference;
            fused.SetSize(37, 11, quint8(bpp));
            reference.SetSize(37, 11, quint8(bpp));
            // Seeding with the depth makes the two images identical at each depth while still
            // differing between depths.
            fillRandomImageAdjustments(fused, unsigned(bpp));
            fillRandomImageAdjustments(reference, unsigned(bpp));
            ApplyAdjustments(fused, s.a);
            oneAfterTheOther(reference, s.a);
            const std::vector<quint8> got = bytesOf(fused), want = bytesOf(reference);
            // ASSERT stops at the first differing byte, so one bad setting reports one index
            // instead of thousands.
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], want[i]) << "first difference at byte " << i;
        }
}

TEST(ImageAdjustments, LargeImagesSplitOverThreadsGiveTheSameBytes)
{
    const ImageAdjustments a{35, -20, 90, -10, 25, 5};
    TFastDIB fused, reference;
    // Both images are set up alike before sizing, so they differ only in which road processes
    // them.
    fused.UseGDI = reference.UseGDI = false;
    fused.SetSize(1999, 1501, 24); // odd sizes: bands of unequal rows
    reference.SetSize(1999, 1501, 24);
    fillRandomImageAdjustments(fused, 3);
    fillRandomImageAdjustments(reference, 3);
    ApplyAdjustments(fused, a);
    oneAfterTheOther(reference, a);
    // Only pixel rows are compared: at 24 bits there is no palette.
    EXPECT_EQ(std::memcmp(fused.Bits, reference.Bits, size_t(qint64(fused.BWidth) * fused.AbsHeight)), 0);
}

TEST(ImageAdjustments, SubImageChangesOnlyItsOwnPixels)
{
    TFastDIB parent, sub, reference, refSub;
    parent.SetSize(9, 6, 24);
    reference.SetSize(9, 6, 24);
    fillRandomImageAdjustments(parent, 5);
    fillRandomImageAdjustments(reference, 5);
    // Both sub-images take the same window of their parents, and comparing the whole parents
    // checks the window's pixels and, just as much, that nothing outside it moved.
    sub.SetSubset(parent, 2, 1, 4, 3);
    refSub.SetSubset(reference, 2, 1, 4, 3);
    const ImageAdjustments a{0, 0, 0, 10, 0, 0};
    ApplyAdjustments(sub, a);
    oneAfterTheOther(refSub, a);
    EXPECT_EQ(bytesOf(parent), bytesOf(reference));
}
