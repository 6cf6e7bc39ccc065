// Histogram window: counting the pixels of all images of a window, the curves and colour bars
// following the check boxes, the empty states, and the tick at the gray value under the mouse.
#include "workspace/TF_Histogram.h"

#include "image/TFastDIB.h"
#include "image/ToolkitBitmap.h"
#include "project/Settings.h"
#include "project/TStitchObject.h"
#include "workspace/TF_SMDI.h"

#include "support/ImageWindowTest.h"
#include "support/ProjectObjects.h"

#include <QCheckBox>
#include <QApplication>
#include <QCoreApplication>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using testhelpers::addImage;
using testhelpers::patterned;

// A project image: 24 bits per pixel, as every picture is held once read.
void toDIB24(const QImage& picture, TFastDIB& dib)
{
    BitmapToDIB(picture.convertToFormat(QImage::Format_RGB888), dib);
}

// The four histograms drawn independently, pixel by pixel through the toolkit's colours.
HistogramCounts referenceCounts(const std::vector<QImage>& images)
{
    HistogramCounts c;
    for (const QImage& img : images)
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                ++c.Red[size_t(qRed(p))];
                ++c.Green[size_t(qGreen(p))];
                ++c.Blue[size_t(qBlue(p))];
                // Brightness is the integer mean of the three channels, rounded down: (30 + 60 +
                // 90) / 3 = 60, (200 + 100 + 0) / 3 = 100, and white gives 765 / 3 = 255, the bin
                // checked further down.
                ++c.Brightness[size_t((qRed(p) + qGreen(p) + qBlue(p)) / 3)];
            }
    return c;
}

// Wood along the rows: each colour held for 7 pixels, the same rows for 50 rows, so that
// neighbouring pixels fall into the same bins.
QImage woodStripes(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // x / 7 steps every 7 columns and y / 50 every 50 rows; % 180 keeps ring in 0..179, so
            // the channels stay within 140..199, 90..179 and 50..109, inside a byte.
            const int ring = (x / 7 + y / 50) % 180;
            img.setPixel(x, y, qRgb(140 + ring / 3, 90 + ring / 2, 50 + ring / 3));
        }
    return img;
}

void expectSameCounts(const HistogramCounts& actual, const HistogramCounts& expected)
{
    // Bins are compared in order and the first mismatch ends the helper, with the bin in the
    // trace; a fatal assertion here returns from this helper only, so the calling test goes on
    // with its next row.
    for (int v = 0; v < 256; ++v) {
        SCOPED_TRACE(v);
        ASSERT_EQ(actual.Brightness[size_t(v)], expected.Brightness[size_t(v)]);
        ASSERT_EQ(actual.Red[size_t(v)], expected.Red[size_t(v)]);
        ASSERT_EQ(actual.Green[size_t(v)], expected.Green[size_t(v)]);
        ASSERT_EQ(actual.Blue[size_t(v)], expected.Blue[size_t(v)]);
    }
}

TEST(CountHistogram, CountsEveryPixelOfA24BitImage)
{
    // Widths 1, 2, 4, 6 and 37 give 24-bit rows of 3, 6, 12, 18 and 111 bytes, so all but the
    // four-pixel row need padding up to a multiple of four; the two large pictures are the ones
    // named as counted in bands.
    struct Row {
        const char* name;
        QImage picture;
    };
    QImage white(10, 10, QImage::Format_RGB32);
    white.fill(Qt::white);
    const Row rows[] = {
        {"all white", white},
        {"patterned, odd width (row padding)", patterned(37, 23, 5)},
        {"one pixel", patterned(1, 1, 9)},
        {"two pixels a row", patterned(2, 7, 3)},
        {"four pixels a row", patterned(4, 5, 6)},
        {"six pixels a row", patterned(6, 3, 8)},
        {"large enough to be counted in bands side by side", patterned(1501, 1403, 4)},
        {"wood-like runs of equal pixels, bands side by side", woodStripes(2003, 700)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TFastDIB dib;
        toDIB24(r.picture, dib);
        // Guards the premise: a picture that did not become 24 bits would add nothing, and the
        // comparison would then test the wrong path.
        ASSERT_EQ(dib.Info.Header.BitCount, 24);
        HistogramCounts counts;
        CountHistogram(dib, counts);
        expectSameCounts(counts, referenceCounts({r.picture}));
    }

    // A 10 x 10 white picture is 100 pixels, all in bin 255; an empty bin 254 shows that no pixel
    // slipped one bin lower.
    TFastDIB white24;
    toDIB24(white, white24);
    HistogramCounts counts;
    CountHistogram(white24, counts);
    EXPECT_EQ(counts.Brightness[255], 100u);
    EXPECT_EQ(counts.Red[255], 100u);
    EXPECT_EQ(counts.Red[254], 0u);
}

// Every call adds into the same counts, so one stray increment from any depth would show in the
// final comparison with an untouched HistogramCounts.
TEST(CountHistogram, ImagesWithoutPixelsOrOfAnotherDepthAddNothing)
{
    HistogramCounts counts;
    TFastDIB empty;
    CountHistogram(empty, counts);
    for (const quint8 bits : {1, 4, 8, 16, 32}) {
        SCOPED_TRACE(int(bits));
        TFastDIB other;
        other.SetSize(5, 4, bits);
        ASSERT_EQ(other.Info.Header.BitCount, bits);
        CountHistogram(other, counts);
    }
    expectSameCounts(counts, HistogramCounts());
}

TEST(CountHistogram, SeveralImagesAtOnceCountEachPixelOnce)
{
    // Large enough for bands on several threads, with last bands shorter than the others; one
    // image twice, and images that add nothing between them.
    const QImage large = patterned(1501, 1403, 4), wide = patterned(2903, 401, 6), small = patterned(3, 2, 7);
    TFastDIB a, b, c, empty, gray;
    toDIB24(large, a);
    toDIB24(wide, b);
    toDIB24(small, c);
    gray.SetSize(600, 600, 8);
    HistogramCounts counts;
    // The list holds a twice, an empty DIB and an 8-bit one; the expected counts take large twice
    // and nothing for the other two, so a repeated pointer is counted as often as it is listed.
    CountHistograms({&a, &empty, &b, &gray, &c, &a}, counts);
    expectSameCounts(counts, referenceCounts({large, wide, small, large}));
}

// Each test gets a fresh histogram window registered as F_Histogram, the global through which the
// image window's updates reach it.
class Histogram : public testhelpers::ImageWindowTest {
protected:
    void SetUp() override
    {
        ApplyAbsentSettingDefaults();
        ImageWindowTest::SetUp();
        histogram = new TF_Histogram;
        F_Histogram = histogram;
        // 361 is also the width every chart in these tests is drawn at.
        histogram->resize(361, 200);
        histogram->show();
        // Lets the show be handled before any test checks visibility or counts.
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // QPointer turns null if the window was already destroyed, and deleting null does nothing.
        delete histogram.data();
        ImageWindowTest::TearDown();
    }
    TStitchObject* addPicture(int x, int y, const QImage& picture)
    {
        // The helper makes an object of the picture's size; its DIB is then replaced by a 24-bit
        // copy of the picture so that it has pixels to count.
        TStitchObject* so = addImage(*w, x, y, picture.width(), picture.height());
        toDIB24(picture, *so->FD);
        return so;
    }
    // Pixels of this colour in the drawn chart.
    int pixelsOf(QColor color) const
    {
        // The chart is drawn off screen at a fixed 361 x 180, and only pixels of exactly the given
        // colour are counted.
        const QImage chart = histogram->chartImage(QSize(361, 180));
        int n = 0;
        for (int y = 0; y < chart.height(); ++y)
            for (int x = 0; x < chart.width(); ++x)
                n += chart.pixel(x, y) == color.rgb();
        return n;
    }

    QPointer<TF_Histogram> histogram;
};

// The third object's DIB is never filled, so only a and b are expected in the counts.
TEST_F(Histogram, AddsUpTheImagesOfTheWindowAndSkipsThoseWithoutPixels)
{
    const QImage a = patterned(30, 20, 1), b = patterned(17, 9, 2);
    addPicture(0, 0, a);
    addPicture(40, 5, b);
    addImage(*w, 0, 30, 50, 50); // its pixels are not in memory
    w->UpdateArea();             // the image window's own road to the histogram
    // UpdateArea alone must have handed this window to the histogram.
    EXPECT_EQ(histogram->MDI, w.data());
    expectSameCounts(histogram->counts(), referenceCounts({a, b}));
    EXPECT_TRUE(histogram->C_Histo->isVisible());
}

TEST_F(Histogram, ViewChangesCountNothingAgainButChangedPicturesAre)
{
    // 200 x 150 pixels of gray 100 put 30000 into bin 100.
    QImage gray(200, 150, QImage::Format_RGB32);
    gray.fill(QColor(100, 100, 100));
    TStitchObject* so = addPicture(0, 0, gray);
    w->UpdateArea();
    ASSERT_EQ(histogram->counts().Brightness[100], 30000u);

    // One pixel between the sampled ones: a zoom or a resize keeps the counts as they were.
    so->FD->SetPixel(0, 1, TFColor{0, 0, 0});
    // Zoom, resize and UpdateArea follow a pixel change; the count staying at 30000 shows the view
    // change reused the earlier counts.
    w->setZoom(w->zoom() + 1);
    w->resize(w->width() + 10, w->height());
    w->UpdateArea();
    EXPECT_EQ(histogram->counts().Brightness[100], 30000u) << "no pixel is counted again for a view change";
    histogram->RecountHistogram(w); // the Refresh button's road
    // Only the recount sees the changed pixel: one moves from bin 100 to bin 0.
    EXPECT_EQ(histogram->counts().Brightness[100], 29999u);
    EXPECT_EQ(histogram->counts().Brightness[0], 1u);

    // A whole-picture change is counted at the next canvas update.
    so->FD->Clear(TFColor{200, 200, 200});
    w->UpdateArea();
    EXPECT_EQ(histogram->counts().Brightness[200], 30000u);
}

TEST_F(Histogram, CheckBoxesChooseTheCurvesAndAllUntickedHideTheChart)
{
    // A picture of (200, 0, 0), brightness 200 / 3 = 66.
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(QColor(200, 0, 0));
    addPicture(0, 0, red);
    histogram->UpdateHistogram(w);
    ASSERT_TRUE(histogram->CB_Brightness->isChecked()) << "only brightness at start";
    EXPECT_FALSE(histogram->CB_Red->isChecked());
    EXPECT_EQ(pixelsOf(Qt::red), 0) << "no red curve and no mark yet";

    QTest::mouseClick(histogram->CB_Red, Qt::LeftButton);
    // Ticking the box shows series 1, and its curve is drawn in red.
    EXPECT_TRUE(histogram->seriesShown(1));
    EXPECT_GT(pixelsOf(Qt::red), 200) << "the red curve runs across the chart";
    // The bars are 276 wide and mapped by the same bottom axis: rows 0 and 2 belong to the red
    // bar, running from pure red at 0 to white at 255, and row 6 to the brightness bar, black at
    // 0.
    const QImage bars = histogram->gradientImage(QSize(276, 26), 276);
    const ChartAxis x = TF_Histogram::bottomAxis(276);
    EXPECT_EQ(bars.pixel(x.toPixel(0), 0), qRgb(255, 0, 0)) << "the red bar comes first, red at 0";
    EXPECT_EQ(bars.pixel(x.toPixel(255), 2), qRgb(255, 255, 255)) << "white at 255";
    EXPECT_EQ(bars.pixel(x.toPixel(0), 6), qRgb(0, 0, 0)) << "the brightness bar under it";

    // Unticking red and brightness leaves no box ticked, which hides the chart and blanks the
    // bars.
    for (QCheckBox* box : {histogram->CB_Red, histogram->CB_Brightness})
        QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(histogram->C_Histo->isVisible()) << "\"No data available\" shows";
    const QImage white = histogram->gradientImage(QSize(276, 26), 276);
    EXPECT_EQ(white.pixel(x.toPixel(0), 0), qRgb(255, 255, 255)) << "the bars go with the curves";

    // Green alone is enough to show the chart again.
    QTest::mouseClick(histogram->CB_Green, Qt::LeftButton);
    EXPECT_TRUE(histogram->C_Histo->isVisible());
}

TEST_F(Histogram, NoWindowHidesTheChart)
{
    addPicture(0, 0, patterned(5, 5));
    histogram->UpdateHistogram(w);
    ASSERT_TRUE(histogram->C_Histo->isVisible());
    // Null clears the counts as well as hiding the chart.
    histogram->UpdateHistogram(nullptr);
    EXPECT_FALSE(histogram->C_Histo->isVisible());
    expectSameCounts(histogram->counts(), HistogramCounts());

    histogram->UpdateHistogram(w);
    w->close(); // closing empties it
    QCoreApplication::processEvents();
    EXPECT_FALSE(histogram->C_Histo->isVisible());
}

TEST_F(Histogram, AHiddenWindowCountsWhenShown)
{
    const QImage a = patterned(12, 12, 3);
    addPicture(0, 0, a);
    histogram->hide();
    // UpdateHistogram on a hidden histogram leaves the counts empty; the counting waits for the
    // show.
    histogram->UpdateHistogram(w);
    EXPECT_EQ(histogram->counts().Brightness, HistogramCounts().Brightness) << "nothing counted while hidden";
    histogram->show(); // no main window: the window last given
    expectSameCounts(histogram->counts(), referenceCounts({a}));
}

TEST_F(Histogram, TheMouseOverTheFirstImageMarksItsGrayValue)
{
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(QColor(30, 60, 90)); // gray 60
    picture.setPixel(5, 3, qRgb(200, 100, 0)); // gray 100
    addPicture(10, 10, picture); // off the canvas origin: counted from the image's corner
    w->UpdateArea();
    // Zoom 10 with both scroll bars at their minimum fixes the canvas-to-screen mapping that
    // ToScreen gives below.
    w->setZoom(10);
    w->SB_H->setValue(w->SB_H->minimum());
    w->SB_V->setValue(w->SB_V->minimum());
    QApplication::setActiveWindow(w);

    // At canvas (15, 13) lies the picture's pixel (5, 3), gray 100; (11, 11) is its pixel (1, 1),
    // gray 60; (200, 200) is on no image, which MarkValue reports as -1.
    struct Row {
        QPoint canvas;
        int gray;
    } rows[] = {{{15, 13}, 100}, {{11, 11}, 60}, {{200, 200}, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.gray);
        const QPoint screen = w->ToScreen(r.canvas);
        QTest::mouseMove(w->PB, screen);
        QCoreApplication::processEvents();
        // Checks that the move landed on the intended canvas point before the mark is judged.
        ASSERT_EQ(w->AbsMouse, r.canvas);
        EXPECT_EQ(histogram->MarkValue(), r.gray);
    }

    // The mark is set directly here; the red tick covers rows 150 and 156 of the 180-pixel chart
    // in gray 100's column, and row 158 is outside it.
    histogram->setMarkValue(100);
    const QImage chart = histogram->chartImage(QSize(361, 180));
    const int x = TF_Histogram::bottomAxis(361).toPixel(100);
    EXPECT_EQ(chart.pixel(x, 180 - 30), qRgb(255, 0, 0)) << "the red tick from 30 to 23 pixels above the bottom";
    EXPECT_EQ(chart.pixel(x, 180 - 24), qRgb(255, 0, 0));
    EXPECT_NE(chart.pixel(x, 180 - 22), qRgb(255, 0, 0));
}

TEST_F(Histogram, MarkerShadingGraysThePlotAndKeepsTheCurves)
{
    // Both markers at 0: the second band covers the plot, white turns light gray.
    const QImage chart = histogram->chartImage(QSize(300, 180));
    // With no image and both markers at 0, the shading band covers the plot: white becomes (229,
    // 229, 229) at mid-height, while row 5 and the column 12 pixels from the right edge stay
    // white.
    EXPECT_EQ(chart.pixel(150, 60), qRgb(229, 229, 229));
    EXPECT_EQ(chart.pixel(150, 5), qRgb(255, 255, 255)) << "above the band";
    EXPECT_EQ(chart.pixel(300 - 12, 60), qRgb(255, 255, 255)) << "the band stops 12 pixels short of the edge";
}

} // namespace
