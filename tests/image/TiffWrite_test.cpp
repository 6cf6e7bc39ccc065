// The TIFF writer: every pixel comes back from the file, read by the program's own TIFF reader and by
// the toolkit's, in either row order of the image and across strips; the resolution is the one
// given; an image without 24-bit pixels is refused and the old file kept.
#include "image/TiffWrite.h"

#include "image/TFastDIB.h"
#include "image/TiffRows.h"

#include "support/TestHelpers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

using testhelpers::fileBytes;
using testhelpers::writeFileBytes;

// A picture whose every pixel differs from its neighbours, in the given row order.
void fillPicture(TFastDIB& image, int w, int h, bool topDown)
{
    // A negative height asks for top-down memory; each picture row y is written to the memory row
    // memoryRow gives for it, so both row orders hold the same picture.
    image.SetSize(w, topDown ? -h : h, 24);
    // A failed ASSERT here leaves only fillPicture, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test.
    ASSERT_TRUE(image.Bits);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<quint8*>(image.Scanlines[memoryRow(image, y)]);
        for (int x = 0; x < w; ++x) {
            // Bytes go blue, green, red, and values wrap through quint8; at x=4, y=2 blue is 30,
            // green 26+1=27 and red (4^2)*5=30.
            row[3 * x] = quint8(x * 7 + y);          // blue
            row[3 * x + 1] = quint8(y * 13 + x / 3); // green
            row[3 * x + 2] = quint8((x ^ y) * 5);    // red
        }
    }
}

QRgb pixelOf(const TFastDIB& image, int x, int y)
{
    const auto* p = static_cast<const quint8*>(image.Scanlines[memoryRow(image, y)]) + 3 * x;
    // Reads the same BGR byte order back into an opaque qRgb, so it compares with both readers'
    // results.
    return qRgb(p[2], p[1], p[0]);
}

// The first pixel (top-left origin) where `got` differs from `want`, named.
::testing::AssertionResult samePixels(const TFastDIB& want, int w, int h, const std::function<QRgb(int, int)>& got)
{
    // Walks picture rows from the top and stops at the first mismatch, so a failure reports one
    // pixel rather than thousands.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (got(x, y) != pixelOf(want, x, y))
                return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << "): " << std::hex
                                                     << got(x, y) << " instead of " << pixelOf(want, x, y);
    return ::testing::AssertionSuccess();
}

TEST(TiffWrite, EveryPixelComesBackWithTheResolution)
{
    QTemporaryDir dir;
    struct Row {
        const char* what;
        int w, h;
        bool topDown;
        int dpi;
    } rows[] = {
        {"one pixel", 1, 1, false, 300},
        {"odd width, bottom-up", 37, 11, false, 1200},
        {"odd width, top-down", 37, 11, true, 2400},
        {"many strips", 1001, 307, false, 4800},
        {"no resolution", 5, 3, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TFastDIB image;
        ASSERT_NO_FATAL_FAILURE(fillPicture(image, r.w, r.h, r.topDown));
        const QString file = dir.filePath(QStringLiteral("out.tif"));
        QString error;
        // WriteTiff gives 0 on success; on failure the error text explains why, and it is printed
        // here.
        ASSERT_EQ(WriteTiff(image, file, r.dpi, &error), 0) << error.toStdString();

        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        TiffRows reader(in);
        ASSERT_TRUE(reader.readHeader()) << reader.lastError().toStdString();
        EXPECT_EQ(reader.width(), r.w);
        EXPECT_EQ(reader.height(), r.h);
        // Dots per metre are turned back into dots per inch: 300 dpi is about 11811 per metre, and
        // 11811 × 0.0254 = 299.99 rounds to 300; the row with no resolution expects 0.
        EXPECT_EQ(qRound(reader.dotsPerMeterX() * 0.0254), r.dpi);
        EXPECT_EQ(qRound(reader.dotsPerMeterY() * 0.0254), r.dpi);
        TFastDIB back;
        ASSERT_TRUE(reader.read(back, [](qint64, qint64) { return true; })) << reader.lastError().toStdString();
        EXPECT_TRUE(samePixels(image, r.w, r.h, [&back](int x, int y) { return pixelOf(back, x, y); }));

        const QImage toolkit(file);
        ASSERT_EQ(toolkit.size(), QSize(r.w, r.h));
        // The alpha byte is forced to opaque so the toolkit's pixels compare with pixelOf, which
        // always builds opaque colours.
        EXPECT_TRUE(samePixels(image, r.w, r.h, [&toolkit](int x, int y) { return toolkit.pixel(x, y) | 0xFF000000u; }));
        // Hidden files are listed too, so any file besides out.tif left in the folder fails the
        // test.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.tif"});
    }
}

TEST(TiffWrite, AnImageWithoutTwentyFourBitPixelsIsRefusedAndTheOldFileKept)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("old.tif"));
    TFastDIB empty;
    TFastDIB gray;
    gray.SetSize(4, 4, 8);
    // Both an image with no pixels and an 8-bit one must be refused with -1 and a reason.
    for (const TFastDIB* image : {&empty, &gray}) {
        // The old content is rewritten before each attempt, so each case checks its own refusal.
        writeFileBytes(file, "old content");
        QString error;
        EXPECT_EQ(WriteTiff(*image, file, 1200, &error), -1);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(fileBytes(file), QByteArray("old content"));
    }
    TFastDIB picture;
    ASSERT_NO_FATAL_FAILURE(fillPicture(picture, 4, 4, false));
    QString error;
    // A folder that does not exist fails with a reason even for a valid 24-bit picture.
    EXPECT_EQ(WriteTiff(picture, dir.filePath(QStringLiteral("no such folder/out.tif")), 1200, &error), -1);
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
