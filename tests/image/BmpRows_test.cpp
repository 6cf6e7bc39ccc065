// The BMP row reader on files made byte by byte: each kind it takes read as the toolkit reads it,
// run-length data with its escapes, damaged and cut files, refused headers, progress and stop.
#include "image/BmpRows.h"

#include "image/TFastDIB.h"
#include "support/PictureFiles.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using testhelpers::BmpKind;
using testhelpers::bmpFile;
using testhelpers::runLengthBmp;

QByteArray runData(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// What the toolkit reads from the bytes; null when it refuses them. Run-length pictures are read
// into indices that start as 0, the fresh buffer the reader here stands for.
QImage toolkitBmp(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    const QSize size = reader.size(); // a top-down file's height is negative
    if (size.width() <= 0 || size.height() == 0)
        return {};
    QImage image(size.width(), qAbs(size.height()), QImage::Format_Indexed8);
    image.fill(0);
    if (!reader.read(&image))
        return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

struct BmpRead {
    bool header = false, taken = false, read = false;
    QString error;
    std::vector<std::pair<qint64, qint64>> steps; // done, total
};

// Reads the bytes with the row reader into `dib`; `stopAt` stops it at that step (1 the first).
BmpRead readBmp(const QByteArray& bytes, TFastDIB& dib, int stopAt = 0)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    BmpRows rows(buffer);
    BmpRead r;
    r.header = rows.readHeader();
    r.taken = r.header && rows.takes();
    if (r.taken)
        r.read = rows.read(dib, [&r, stopAt](qint64 done, qint64 total) {
            r.steps.emplace_back(done, total);
            return int(r.steps.size()) != stopAt;
        });
    r.error = rows.lastError();
    return r;
}

TEST(BmpRows, PlainKindsReadAsTheToolkitReadsThem)
{
    const struct {
        const char* name;
        BmpKind kind;
    } rows[] = {
        {"24 bits", {24}},
        {"24 bits top-down", {24, 40, true}},
        {"24 bits, OS/2 header", {24, 12}},
        {"24 bits, rows after a gap", {24, 40, false, 0, 0, 0, 0, 9}},
        {"32 bits without alpha", {32, 124}},
        {"8 bits", {8, 40, false, 256}},
        {"8 bits, a short table", {8, 40, false, 16, 16}},
        {"8 bits, OS/2 header top-down", {8, 12, true, 256}},
        {"4 bits", {4, 40, false, 16}},
        {"1 bit", {1, 108, true, 2}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QByteArray bytes = bmpFile(37, 29, r.kind);
        TFastDIB dib;
        const BmpRead read = readBmp(bytes, dib);
        ASSERT_TRUE(read.taken) << read.error.toStdString();
        ASSERT_TRUE(read.read) << read.error.toStdString();
        EXPECT_EQ(dib.Info.Header.BitCount, 24);
        QImage toolkit;
        ASSERT_TRUE(toolkit.loadFromData(bytes, "bmp"));
        EXPECT_EQ(testhelpers::pixelDifference(dib, toolkit.convertToFormat(QImage::Format_RGB32)), "");
    }
}

// Run-length pictures of 5 x 4 (at 8 bits, indices past the 16-entry table are black) and 7 x 3
// (at 4 bits), bottom row first unless the height is negative.
struct RunLengthCase {
    const char* name;
    int bits;
    int width, height;
    QByteArray data;
};

TEST(BmpRows, RunLengthPicturesReadAsTheToolkitReadsThem)
{
    const RunLengthCase cases[] = {
        {"8 bits: runs, literals with and without padding, ends of rows and picture", 8, 5, 4,
         runData({3, 1, 2, 2, 0, 0, 5, 3, 0, 0, 0, 5, 4, 5, 6, 7, 8, 0, 0, 0, 0, 4, 9, 10, 11, 12, 1, 13, 0, 1})},
        {"8 bits: top-down", 8, 5, -4, runData({3, 1, 2, 2, 0, 0, 5, 3, 0, 0, 0, 3, 4, 5, 6, 0, 0, 0, 1, 9, 0, 1})},
        {"8 bits: a move right and up leaves its pixels as index 0", 8, 5, 4,
         runData({2, 3, 0, 2, 1, 2, 2, 7, 0, 0, 5, 8, 0, 1})},
        {"8 bits: the end of the picture leaves the rest as index 0", 8, 5, 4, runData({5, 6, 0, 0, 2, 6, 0, 1})},
        {"8 bits: the data ends without an end code", 8, 5, 4, runData({5, 6, 0, 0, 4, 7})},
        {"8 bits: indices past the colour table are black", 8, 5, 4, runData({5, 200, 0, 0, 0, 3, 16, 99, 255, 0, 0, 1})},
        {"8 bits: a run past the bottom row's end stops there", 8, 5, 4, runData({9, 4, 3, 5, 0, 0, 2, 6, 0, 1})},
        {"8 bits: a run past an upper row's end goes on into the row below", 8, 5, 4,
         runData({0, 0, 0, 0, 11, 11, 0, 1})},
        {"8 bits: a move past the picture stays inside it", 8, 5, 4, runData({1, 5, 0, 2, 9, 9, 2, 7, 0, 1})},
        {"4 bits: runs alternate their two indices", 4, 7, 3, runData({7, 0x12, 0, 0, 3, 0x45, 2, 0x66, 0, 0, 1, 0x70, 0, 1})},
        {"4 bits: literals of each length are padded to whole words", 4, 7, 3,
         runData({0, 3, 0x12, 0x30, 0, 4, 0x45, 0x67, 0, 0, 0, 5, 0x89, 0xAB, 0xC0, 0, 0, 0, 0, 6, 0xDE, 0xF1, 0x23, 0,
                  0, 1})},
        {"4 bits: a move and the end of the picture", 4, 7, 3, runData({2, 0x11, 0, 2, 3, 1, 2, 0x22, 0, 1})},
        {"4 bits: top-down", 4, 7, -3, runData({7, 0x12, 0, 0, 4, 0x34, 0, 0, 0, 3, 0x56, 0x70, 0, 1})},
        {"4 bits: the data ends inside a literal", 4, 7, 3, runData({0, 6, 0x12})},
    };
    for (const RunLengthCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = runLengthBmp(c.width, c.height, c.bits, c.data);
        const QImage toolkit = toolkitBmp(bytes);
        ASSERT_FALSE(toolkit.isNull()) << "the toolkit reads it";
        TFastDIB dib;
        const BmpRead read = readBmp(bytes, dib);
        ASSERT_TRUE(read.taken) << read.error.toStdString();
        ASSERT_TRUE(read.read) << read.error.toStdString();
        EXPECT_EQ(testhelpers::pixelDifference(dib, toolkit), "");
    }
}

TEST(BmpRows, DamagedOrRefusedFilesFailWithTheirReasonAndLeaveTheImage)
{
    const QByteArray plain = bmpFile(6, 4, {24});
    QByteArray noSize = plain;
    noSize[18] = noSize[19] = noSize[20] = noSize[21] = 0;
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason; // part of lastError
        bool toolkitReads = false; // the toolkit keeps what it read of a cut file
    } rows[] = {
        {"no signature", QByteArray("XY") + plain.mid(2), "No BMP header"},
        {"a header cut short", plain.left(30), "cut short"},
        {"a width of 0", noSize, "no size"},
        {"a colour table cut short", runLengthBmp(5, 4, 8, QByteArray()).left(80), "colour table"},
        {"the colour table ends the file", runLengthBmp(5, 4, 8, QByteArray()), "colour table"},
        {"rows cut short", plain.chopped(10), "cut short", true},
        {"8-bit run-length data ending inside a literal", runLengthBmp(5, 4, 8, runData({0, 5, 1, 2})), "cut short"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TFastDIB dib;
        testhelpers::makePictureToKeep(dib);
        const BmpRead read = readBmp(r.bytes, dib);
        EXPECT_FALSE(read.header && read.read);
        EXPECT_TRUE(read.error.contains(QLatin1String(r.reason))) << read.error.toStdString();
        EXPECT_EQ(dib.Info.Header.Width, 2);
        EXPECT_EQ(dib.Pixels24[0][0].r, 3) << "the image must stay as it was";
        EXPECT_EQ(toolkitBmp(r.bytes).isNull(), !r.toolkitReads);
    }

    // Kinds the toolkit widens itself: the header reads, the rows are not taken.
    const struct {
        const char* name;
        QByteArray bytes;
    } others[] = {
        {"16 bits", bmpFile(6, 4, {16})},
        {"bit fields", bmpFile(6, 4, {32, 40, false, 0, 0, 3})},
        {"alpha", bmpFile(6, 4, {32, 108, false, 0, 0, 0, 0xFF000000})},
        {"run-length data at 4 bits named as 8", [] {
             QByteArray b = runLengthBmp(5, 4, 4, runData({0, 1}));
             b[30] = 1;
             return b;
         }()},
    };
    for (const auto& o : others) {
        SCOPED_TRACE(o.name);
        TFastDIB dib;
        const BmpRead read = readBmp(o.bytes, dib);
        EXPECT_TRUE(read.header) << read.error.toStdString();
        EXPECT_FALSE(read.taken);
    }
}

// Progress counts rows up to all of them, the last step after the last row; a stop at any step
// fails the read and leaves the image as it was.
TEST(BmpRows, ReportsProgressAndStops)
{
    QByteArray rle;
    for (int y = 0; y < 100; ++y)
        rle += runData({5, y, 0, 0});
    const struct {
        const char* name;
        QByteArray bytes;
        int height;
    } rows[] = {
        {"plain rows", bmpFile(5, 100, {24}), 100},
        {"run-length rows", runLengthBmp(5, 100, 8, rle + runData({0, 1})), 100},
        {"run-length data ending at once", runLengthBmp(5, 100, 8, runData({0, 1})), 100},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TFastDIB dib;
        const BmpRead read = readBmp(r.bytes, dib);
        ASSERT_TRUE(read.read) << read.error.toStdString();
        ASSERT_FALSE(read.steps.empty());
        for (std::size_t i = 0; i < read.steps.size(); ++i) {
            EXPECT_EQ(read.steps[i].second, r.height);
            if (i > 0) {
                EXPECT_GE(read.steps[i].first, read.steps[i - 1].first);
            }
            if (i + 1 < read.steps.size()) {
                EXPECT_LT(read.steps[i].first, r.height) << "all rows done before the last step";
            }
        }
        EXPECT_EQ(read.steps.back().first, r.height);

        for (int stopAt : {1, int(read.steps.size())}) {
            SCOPED_TRACE(stopAt);
            TFastDIB kept;
            testhelpers::makePictureToKeep(kept);
            const BmpRead stopped = readBmp(r.bytes, kept, stopAt);
            EXPECT_FALSE(stopped.read);
            EXPECT_EQ(stopped.error, QStringLiteral("Cancelled"));
            EXPECT_EQ(int(stopped.steps.size()), stopAt) << "no step after the stop";
            EXPECT_EQ(kept.Info.Header.Width, 2);
            EXPECT_EQ(kept.Pixels24[0][0].r, 3);
        }
    }
}

// A run-length file claims its size in its header alone: one that claims many rows with no data
// reads as index 0 throughout, as the toolkit reads it, and can be stopped while it is filled.
TEST(BmpRows, RunLengthDataClaimingManyRowsReadsAsIndexZero)
{
    const QByteArray bytes = runLengthBmp(8, 200'000, 4, runData({0, 1}));
    TFastDIB dib;
    const BmpRead read = readBmp(bytes, dib);
    ASSERT_TRUE(read.read) << read.error.toStdString();
    ASSERT_EQ(dib.AbsHeight, 200'000);
    const QImage toolkit = toolkitBmp(bytes);
    ASSERT_FALSE(toolkit.isNull());
    const QRgb first = toolkit.pixel(0, 0) & 0xFFFFFF;
    for (int y : {0, 99'999, 199'999}) {
        const TFColor c = dib.GetPixel(memoryRow(dib, y), 7);
        EXPECT_EQ(qRgb(c.r, c.g, c.b) & 0xFFFFFF, first) << "row " << y;
    }

    // Filling so many rows can be stopped before it ends.
    TFastDIB kept;
    const BmpRead stopped = readBmp(bytes, kept, 1);
    EXPECT_FALSE(stopped.read);
    ASSERT_EQ(stopped.steps.size(), 1u);
    EXPECT_LT(stopped.steps[0].first, 200'000);
}

} // namespace
