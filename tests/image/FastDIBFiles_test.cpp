// Bitmap files, the clipboard and toolkit images in and out of TFastDIB. Files are built and
// read back byte by byte here, independently of the reader and writer under test.
#include "image/TFastDIB.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtEndian>

#include <bit>
#include <csignal>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using testhelpers::fileBytes;
using testhelpers::writeFileBytes;

// Writes `v` little-endian at byte `at`, the order of every multi-byte field in a bitmap file; `b`
// must already hold at least at + 2 bytes (at + 4 for put32), because nothing here grows it.
void put16(QByteArray& b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void put32(QByteArray& b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }
// Read back the little-endian fields that put16/put32 write, so checks of a written file do not
// depend on the reader under test.
quint16 get16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 get32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }

// Bytes a file row takes, padded to a multiple of four: width 13 at 1 bit gives (13 + 31) / 32 × 4
// = 4, width 5 at 24 bits gives (120 + 31) / 32 × 4 = 16, and width 3 at 24 bits gives 12. The
// product is taken in 64 bits so huge widths cannot overflow.
qint64 strideOf(int width, int bpp) { return ((qint64(width) * bpp + 31) / 32) * 4; }
// Bytes that actually carry pixels, without padding: 13 pixels at 1 bit give (13 + 7) / 8 = 2, and
// 5 pixels at 24 bits give 15.
qint64 pixelBytesOf(int width, int bpp) { return (qint64(width) * bpp + 7) / 8; }

// Depends on both row and byte so a swapped row or shifted byte shows; quint8 wraps the sum. Row 0
// byte 0 gives 11, and row 1 byte 2 gives 53 + 34 + 11 = 98.
quint8 patternByte(int row, int k) { return quint8(row * 53 + k * 17 + 11); }

// Palette entry i used on both sides of every palette check; the fourth value is 0, so entries
// read from a file must match it through the 32-bit view `.i`.
TFColorA paletteEntry(int i) { return TFColorA{{quint8(i * 3), quint8(255 - i), quint8(i * 7), 0}}; }

// Fills only the pixel bytes of each memory row and leaves the row padding as it was, indexing
// through Pixels8, so memory order (not picture order) decides which pattern row a line gets.
void fillPatternFastDIBFiles(TFastDIB& dib)
{
    // One width in bytes for every row, because all rows of the image share width and depth.
    const qint64 bytes = pixelBytesOf(dib.Info.Header.Width, dib.Info.Header.BitCount);
    for (int y = 0; y < dib.AbsHeight; ++y)
        for (qint64 k = 0; k < bytes; ++k)
            dib.Pixels8[y][k] = patternByte(y, int(k));
}

// Describes the first row whose pixel bytes differ from `expected(row, byte)`, or returns "".
std::string firstDifference(const TFastDIB& dib, const std::function<quint8(int, int)>& expected)
{
    // Only pixel bytes are compared; the padding after them may hold anything.
    const qint64 bytes = pixelBytesOf(dib.Info.Header.Width, dib.Info.Header.BitCount);
    for (int y = 0; y < dib.AbsHeight; ++y)
        for (qint64 k = 0; k < bytes; ++k)
            if (dib.Pixels8[y][k] != expected(y, int(k)))
                return "memory row " + std::to_string(y) + ", byte " + std::to_string(k) + ": got "
                    + std::to_string(dib.Pixels8[y][k]) + ", expected " + std::to_string(expected(y, int(k)));
    // An empty string means every byte matched, so EXPECT_EQ(..., "") prints the first difference
    // when one exists.
    return {};
}

// Describes the first of `count` palette entries that is not paletteEntry(i) (or 0 from `known` on).
std::string firstPaletteDifference(const TFColorA* colors, int count, int known)
{
    // With `known` at 256 every entry checked must equal paletteEntry(i); a smaller `known`
    // demands zeros from that index on, which is how a short colour table is checked.
    for (int i = 0; i < count; ++i) {
        const quint32 expected = i < known ? paletteEntry(i).i : 0u;
        if (colors[i].i != expected)
            return "palette entry " + std::to_string(i) + ": got " + std::to_string(colors[i].i) + ", expected "
                + std::to_string(expected);
    }
    return {};
}

// A bitmap file: file header, info header of `headerSize` bytes (12: core), `table` (palette or
// masks), then `pixels`.
QByteArray bitmapFile(int headerSize, qint32 w, qint32 h, int bpp, quint32 compression, const QByteArray& table,
                      const QByteArray& pixels, quint32 clrUsed = 0)
{
    // Zero-filled so every field not set below (reserved words, resolution, important colours) is
    // 0 in the file.
    QByteArray b(14 + headerSize, '\0');
    b[0] = 'B';
    b[1] = 'M';
    // The pixel offset counts headers plus table, so pixels start right after the table unless a
    // caller inserts bytes later and patches this field.
    put32(b, 10, quint32(14 + headerSize + table.size()));
    put32(b, 14, quint32(headerSize));
    // A 12-byte core header holds only 16-bit width, height, planes and depth; it has no
    // compression, image size or colour count.
    if (headerSize == 12) {
        put16(b, 18, quint16(w));
        put16(b, 20, quint16(h));
        put16(b, 22, 1);
        put16(b, 24, quint16(bpp));
    } else {
        // 40-byte header layout: width at 18, height at 22 (signed, kept as given), planes at 26,
        // depth at 28, compression at 30, image size at 34 and colour count at 46.
        put32(b, 18, quint32(w));
        put32(b, 22, quint32(h));
        put16(b, 26, 1);
        put16(b, 28, quint16(bpp));
        put32(b, 30, compression);
        // The image size is the actual length of `pixels`, so cut-short or run-length data gets a
        // matching field.
        put32(b, 34, quint32(pixels.size()));
        put32(b, 46, clrUsed);
    }
    // Table and pixels are appended after the fixed part; headers longer than 40 bytes are made by
    // callers that insert their extra bytes at offset 54.
    b += table;
    b += pixels;
    // The total size is written last, once table and pixels are in.
    put32(b, 2, quint32(b.size()));
    return b;
}

// Three little-endian 32-bit channel masks, the table a 40-byte header carries with compression 3.
QByteArray masks(quint32 r, quint32 g, quint32 b)
{
    QByteArray m(12, '\0');
    put32(m, 0, r);
    put32(m, 4, g);
    put32(m, 8, b);
    return m;
}

// Colour table of `count` four-byte entries in the file's blue, green, red, zero order, built from
// paletteEntry so readers can be checked against it.
QByteArray quadPalette(int count)
{
    QByteArray p;
    for (int i = 0; i < count; ++i) {
        const TFColorA e = paletteEntry(i);
        p += char(e.b);
        p += char(e.g);
        p += char(e.r);
        p += char(0);
    }
    return p;
}

// Each value keeps only its low 8 bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b += char(quint8(v));
    return b;
}

// Each test gets its own temporary directory, removed with the fixture, so files of one test never
// reach another.
class FastDIBFilesTest : public testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// ---- round trip -----------------------------------------------------------------------------------

struct DepthCase {
    const char* name;
    int bpp;
    int r, g, b; // explicit channel widths (masks), or 0
    int width;
    int height; // negative: top-down
    // Bytes between the 54 bytes of headers and the pixels: 4 per palette entry (8 for 1 bit, 64
    // for 4 bits, 1024 for 8 bits) or 12 for three masks.
    int paletteBytes;
    quint32 compression;
    quint32 rMask, gMask, bMask; // written when compression is 3
};

// Writes each depth, checks every header field and pixel of the file against the format, then
// reads it back into an image that held another size.
TEST_F(FastDIBFilesTest, SavesAndLoadsEveryDepth)
{
    const DepthCase cases[] = {
        {"1 bit", 1, 0, 0, 0, 13, 3, 8, 0, 0, 0, 0},
        {"4 bits", 4, 0, 0, 0, 5, 3, 64, 0, 0, 0, 0},
        {"8 bits", 8, 0, 0, 0, 5, 3, 1024, 0, 0, 0, 0},
        {"8 bits top-down", 8, 0, 0, 0, 5, -3, 1024, 0, 0, 0, 0},
        {"16 bits 5-5-5", 16, 0, 0, 0, 5, 3, 0, 0, 0, 0, 0},
        {"16 bits 5-6-5 masks", 16, 5, 6, 5, 5, 3, 12, 3, 0xF800, 0x07E0, 0x001F},
        {"24 bits 3 x 2", 24, 0, 0, 0, 3, 2, 0, 0, 0, 0, 0},
        {"24 bits", 24, 0, 0, 0, 5, 3, 0, 0, 0, 0, 0},
        {"24 bits top-down", 24, 0, 0, 0, 5, -3, 0, 0, 0, 0, 0},
        {"32 bits", 32, 0, 0, 0, 5, 3, 0, 0, 0, 0, 0},
        {"32 bits masks 8-8-8", 32, 8, 8, 8, 5, 3, 12, 3, 0xFF0000, 0x00FF00, 0x0000FF},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFastDIB dib;
        // With channel widths of 0 the default layout is used; the cases expect 16 bits then to be
        // written uncompressed, and explicit 5-6-5 or 8-8-8 widths to be written with compression
        // 3 and masks.
        dib.SetSizeEx(c.width, c.height, quint8(c.bpp), quint8(c.r), quint8(c.g), quint8(c.b));
        ASSERT_NE(dib.Bits, nullptr);
        fillPatternFastDIBFiles(dib);
        // 1 << bpp entries: 2, 16 or 256.
        if (c.bpp <= 8) {
            for (int i = 0; i < (1 << c.bpp); ++i)
                dib.Info.Colors[i] = paletteEntry(i);
        }
        dib.Info.Header.XPelsPerMeter = 47244; // 1200 dpi
        dib.Info.Header.YPelsPerMeter = 47244;

        const QString file = path(QStringLiteral("round.bmp"));
        QString error;
        ASSERT_EQ(dib.SaveToFile(file, &error), 0) << error.toStdString();

        // The file, byte by byte.
        const QByteArray b = fileBytes(file);
        // A top-down image stores the same number of rows as its bottom-up twin.
        const int rows = c.height < 0 ? -c.height : c.height;
        const qint64 stride = strideOf(c.width, c.bpp);
        // 14-byte file header plus 40-byte info header; the writer is expected to use the 40-byte
        // form for every depth.
        const qint64 offset = 54 + c.paletteBytes;
        // Exact length, e.g. 1 bit 13 × 3 gives 54 + 8 + 4 × 3 = 74 bytes and 24 bits 5 × 3 gives
        // 54 + 16 × 3 = 102.
        ASSERT_EQ(b.size(), offset + stride * rows);
        EXPECT_EQ(b.left(2), QByteArray("BM"));
        EXPECT_EQ(get32(b, 2), quint32(b.size()));
        EXPECT_EQ(get32(b, 6), 0u);
        EXPECT_EQ(get32(b, 10), quint32(offset));
        EXPECT_EQ(get32(b, 14), 40u);
        EXPECT_EQ(qint32(get32(b, 18)), c.width);
        // The height keeps its sign, so a top-down image is written as top-down rather than
        // flipped.
        EXPECT_EQ(qint32(get32(b, 22)), c.height);
        EXPECT_EQ(get16(b, 26), 1);
        EXPECT_EQ(get16(b, 28), c.bpp);
        EXPECT_EQ(get32(b, 30), c.compression);
        // The image size field counts row padding too.
        EXPECT_EQ(get32(b, 34), quint32(stride * rows));
        EXPECT_EQ(get32(b, 38), 47244u);
        // Masks sit directly after the 40-byte header, where the table starts.
        if (c.compression == 3) {
            EXPECT_EQ(get32(b, 54), c.rMask);
            EXPECT_EQ(get32(b, 58), c.gMask);
            EXPECT_EQ(get32(b, 62), c.bMask);
        }
        if (c.bpp <= 8) {
            // The file's colour table is viewed as TFColorA directly, so the written quads must
            // have paletteEntry's byte layout with a zero fourth byte.
            EXPECT_EQ(firstPaletteDifference(reinterpret_cast<const TFColorA*>(b.constData() + 54), 1 << c.bpp, 256), "");
        }
        // File row y carries pattern row y in both orders, so the writer keeps memory row order
        // and only the sign of the height tells which way the rows run.
        for (int y = 0; y < rows; ++y)
            for (qint64 k = 0; k < pixelBytesOf(c.width, c.bpp); ++k)
                ASSERT_EQ(quint8(b[offset + y * stride + k]), patternByte(y, int(k))) << "row " << y << " byte " << k;

        // Read back into an image that held something else.
        TFastDIB back;
        // The target already holds a 24-bit 2 × 2 image so the load must replace size, depth and
        // palette, not just fill pixels.
        back.SetSize(2, 2, 24);
        ASSERT_TRUE(back.LoadFromFile(file, &error)) << error.toStdString();
        EXPECT_EQ(back.Info.Header.Width, c.width);
        EXPECT_EQ(back.Info.Header.Height, c.height);
        EXPECT_EQ(back.Info.Header.BitCount, c.bpp);
        EXPECT_EQ(back.Info.Header.Compression, c.compression);
        EXPECT_EQ(back.Info.Header.XPelsPerMeter, 47244);
        // Masks are compared even for uncompressed 16 and 32 bits, where the reader must restore
        // the same default masks SetSizeEx chose.
        if (c.bpp == 16 || c.bpp == 32) {
            EXPECT_EQ(back.Info.RMask, dib.Info.RMask);
            EXPECT_EQ(back.Info.GMask, dib.Info.GMask);
            EXPECT_EQ(back.Info.BMask, dib.Info.BMask);
        }
        if (c.bpp <= 8) {
            EXPECT_EQ(firstPaletteDifference(back.Colors, 1 << c.bpp, 256), "");
        }
        EXPECT_EQ(firstDifference(back, patternByte), "");
    }
}

// ---- files from elsewhere -------------------------------------------------------------------------

struct ForeignCase {
    const char* name;
    QByteArray file;
    int width, height, bpp;
    quint32 compression;
    quint32 rMask, gMask, bMask;
    int paletteEntries;        // entries expected as paletteEntry(i); the rest must be 0
    QByteArray expectedPixels; // pixel bytes of each memory row, one row after the other
};

TEST_F(FastDIBFilesTest, ReadsHeadersOfEveryKind)
{
    // Core-header colour tables use three bytes per entry with no fourth byte, so 256 entries take
    // 768 bytes.
    QByteArray corePalette;
    for (int i = 0; i < 256; ++i) {
        const TFColorA e = paletteEntry(i);
        corePalette += char(e.b);
        corePalette += char(e.g);
        corePalette += char(e.r);
    }
    // Bytes 40 to 123 of a 124-byte header: red, green and blue masks, then an alpha mask at 12,
    // the rest zero.
    QByteArray v5Masks(124 - 40, '\0');
    put32(v5Masks, 0, 0x00FF0000);
    put32(v5Masks, 4, 0x0000FF00);
    put32(v5Masks, 8, 0x000000FF);
    put32(v5Masks, 12, 0xFF000000);
    // Built with a 40-byte header, then the extra header bytes are inserted at 54 and header size,
    // pixel offset (138) and file size are patched, since the insert moves the pixels.
    QByteArray v5 = bitmapFile(40, 2, 1, 32, 3, QByteArray(), bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    v5.insert(54, v5Masks); // a 124-byte header: the masks are part of it
    put32(v5, 14, 124);
    put32(v5, 10, 14 + 124);
    put32(v5, 2, quint32(v5.size()));
    // Same construction for a 108-byte header with 5-6-5 masks and no alpha.
    QByteArray v4 = bitmapFile(40, 2, 1, 16, 3, QByteArray(), bytes({0x1F, 0xF8, 0xE0, 0x07}));
    QByteArray v4Rest(108 - 40, '\0');
    put32(v4Rest, 0, 0xF800);
    put32(v4Rest, 4, 0x07E0);
    put32(v4Rest, 8, 0x001F);
    v4.insert(54, v4Rest);
    put32(v4, 14, 108);
    put32(v4, 10, 14 + 108);
    put32(v4, 2, quint32(v4.size()));
    // Four stray bytes after a full table; bitmapFile counts them in the pixel offset, so a reader
    // that starts pixels at the table's end would read 9s.
    QByteArray gap = bitmapFile(40, 2, 1, 8, 0, quadPalette(256) + bytes({9, 9, 9, 9}), bytes({4, 5, 0, 0}));

    // Expected pixels are packed without padding: the core 8-bit case stores rows 1,2 and 3,4 each
    // with two pad bytes, and the last case drops the final pad byte, which the reader must
    // accept.
    const ForeignCase cases[] = {
        {"core header, 8 bits: palette of three-byte entries", bitmapFile(12, 2, 2, 8, 0, corePalette, bytes({1, 2, 0, 0, 3, 4, 0, 0})),
         2, 2, 8, 0, 0, 0, 0, 256, bytes({1, 2, 3, 4})},
        {"core header, 24 bits", bitmapFile(12, 2, 1, 24, 0, QByteArray(), bytes({1, 2, 3, 4, 5, 6, 0, 0})), 2, 1, 24, 0, 0,
         0, 0, 0, bytes({1, 2, 3, 4, 5, 6})},
        {"short colour table (ClrUsed 2)", bitmapFile(40, 4, 1, 8, 0, quadPalette(2), bytes({0, 1, 1, 0}), 2), 4, 1, 8, 0,
         0, 0, 0, 2, bytes({0, 1, 1, 0})},
        {"pixel offset past the colour table", gap, 2, 1, 8, 0, 0, 0, 0, 256, bytes({4, 5})},
        {"colour table ends at the pixel offset (ClrUsed 0)", bitmapFile(40, 4, 1, 8, 0, quadPalette(2), bytes({1, 0, 0, 1})),
         4, 1, 8, 0, 0, 0, 0, 2, bytes({1, 0, 0, 1})},
        {"40-byte header with 5-6-5 masks", bitmapFile(40, 2, 1, 16, 3, masks(0xF800, 0x07E0, 0x001F), bytes({1, 2, 3, 4})),
         2, 1, 16, 3, 0xF800, 0x07E0, 0x001F, 0, bytes({1, 2, 3, 4})},
        {"108-byte header, 16 bits 5-6-5", v4, 2, 1, 16, 3, 0xF800, 0x07E0, 0x001F, 0, bytes({0x1F, 0xF8, 0xE0, 0x07})},
        {"124-byte header, 32 bits with alpha mask", v5, 2, 1, 32, 3, 0xFF0000, 0xFF00, 0xFF, 0,
         bytes({1, 2, 3, 4, 5, 6, 7, 8})},
        {"top-down 24 bits", bitmapFile(40, 1, -2, 24, 0, QByteArray(), bytes({1, 2, 3, 0, 4, 5, 6, 0})), 1, -2, 24, 0, 0,
         0, 0, 0, bytes({1, 2, 3, 4, 5, 6})},
        {"last row without its padding", bitmapFile(40, 1, 2, 24, 0, QByteArray(), bytes({1, 2, 3, 0, 4, 5, 6})), 1, 2,
         24, 0, 0, 0, 0, 0, bytes({1, 2, 3, 4, 5, 6})},
    };
    for (const ForeignCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("foreign.bmp"));
        // Every case overwrites the same file.
        ASSERT_NO_FATAL_FAILURE(writeFileBytes(file, c.file));
        TFastDIB dib;
        QString error;
        ASSERT_TRUE(dib.LoadFromFile(file, &error)) << error.toStdString();
        EXPECT_EQ(dib.Info.Header.Width, c.width);
        EXPECT_EQ(dib.Info.Header.Height, c.height);
        EXPECT_EQ(dib.Info.Header.BitCount, c.bpp);
        EXPECT_EQ(dib.Info.Header.Compression, c.compression);
        // Masks are checked only where the file declares them.
        if (c.compression == 3) {
            EXPECT_EQ(dib.Info.RMask, c.rMask);
            EXPECT_EQ(dib.Info.GMask, c.gMask);
            EXPECT_EQ(dib.Info.BMask, c.bMask);
        }
        if (c.bpp <= 8) {
            EXPECT_EQ(firstPaletteDifference(dib.Colors, 1 << c.bpp, c.paletteEntries), "");
        }
        // Unpadded row width indexes the packed expectedPixels, e.g. 2 bytes a row for 2 pixels at
        // 8 bits.
        const int rowBytes = int(pixelBytesOf(c.width, c.bpp));
        EXPECT_EQ(firstDifference(dib, [&](int y, int k) { return quint8(c.expectedPixels[y * rowBytes + k]); }), "");
    }
}

// ---- run-length data ------------------------------------------------------------------------------

struct RleCase {
    const char* name;
    // Each depth implies its compression: 1 for 8 bits, 2 for 4 bits.
    int bpp; // 8: compression 1, 4: compression 2
    int width, height;
    QByteArray data;
    std::vector<std::vector<int>> indices; // per memory row, from row 0 (the bottom row)
};

// Reads the palette index at column x of a memory row; at 4 bits an even x is the high nibble, so
// x 3 is line[1] & 0x0F.
int indexAt(const TFastDIB& dib, int row, int x)
{
    const quint8* line = dib.Pixels8[row];
    if (dib.Info.Header.BitCount == 8)
        return line[x];
    return (x & 1) ? line[x >> 1] & 0x0F : line[x >> 1] >> 4;
}

TEST_F(FastDIBFilesTest, DecodesRunLengthData)
{
    // Traced example: in {1, 4, 0, 2, 2, 1, 1, 8, 0, 1} a run puts one 4 at row 0 column 0, the
    // offset 0,2 moves 2 right and 1 up to row 1 column 3, where one 8 goes, then 0,1 ends the
    // data, leaving all other pixels 0.
    const RleCase cases[] = {
        {"8 bits: a run, end of row, a literal, end of data", 8, 4, 2, bytes({3, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1}),
         {{7, 7, 7, 0}, {1, 2, 3, 0}}},
        {"8 bits: a run longer than the row stops at its end", 8, 4, 2, bytes({6, 9, 0, 0, 2, 5, 0, 1}),
         {{9, 9, 9, 9}, {5, 5, 0, 0}}},
        {"8 bits: a literal longer than the row stops at its end", 8, 2, 2, bytes({0, 3, 4, 5, 6, 0, 0, 0, 1, 8, 0, 1}),
         {{4, 5}, {8, 0}}},
        {"8 bits: an offset moves right and up", 8, 4, 3, bytes({1, 4, 0, 2, 2, 1, 1, 8, 0, 1}),
         {{4, 0, 0, 0}, {0, 0, 0, 8}, {0, 0, 0, 0}}},
        {"8 bits: no end code after the last row", 8, 2, 2, bytes({2, 1, 0, 0, 2, 2, 0, 0}), {{1, 1}, {2, 2}}},
        {"8 bits: an offset past the last row ends the data", 8, 2, 2, bytes({1, 3, 0, 2, 0, 5, 9, 9}), {{3, 0}, {0, 0}}},
        {"4 bits: a run alternates the nibbles", 4, 6, 2, bytes({5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1}),
         {{1, 2, 1, 2, 1, 0}, {3, 4, 5, 0, 0, 0}}},
        {"4 bits: an odd literal is padded to an even byte count", 4, 6, 2,
         bytes({0, 5, 0x12, 0x34, 0x50, 0x00, 0, 0, 2, 0x77, 0, 1}), {{1, 2, 3, 4, 5, 0}, {7, 7, 0, 0, 0, 0}}},
        {"4 bits: a run is cut at the row's end", 4, 3, 1, bytes({9, 0xAB, 0, 1}), {{0xA, 0xB, 0xA}}},
    };
    for (const RleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("rle.bmp"));
        // The run-length data becomes the whole pixel area and its length the image size field,
        // and a full colour table of 1 << bpp entries precedes it.
        ASSERT_NO_FATAL_FAILURE(writeFileBytes(
            file, bitmapFile(40, c.width, c.height, c.bpp, c.bpp == 8 ? 1 : 2, quadPalette(1 << c.bpp), c.data)));
        TFastDIB dib;
        QString error;
        ASSERT_TRUE(dib.LoadFromFile(file, &error)) << error.toStdString();
        ASSERT_EQ(dib.Info.Header.Width, c.width);
        ASSERT_EQ(dib.Info.Header.Height, c.height);
        ASSERT_EQ(dib.Info.Header.BitCount, c.bpp);
        EXPECT_EQ(dib.Info.Header.Compression, 0u); // decoded into plain rows
        // After decoding the rows are plain, so indexAt's byte arithmetic applies; pixels no code
        // touched must read 0.
        for (int row = 0; row < c.height; ++row)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(indexAt(dib, row, x), c.indices[row][x]) << "memory row " << row << ", column " << x;
    }
}

// ---- bad input ------------------------------------------------------------------------------------

struct BadCase {
    const char* name;
    QByteArray file;
    // Only a substring of the error is required, so the message can say more.
    const char* reason; // part of the message
};

// Takes the file by value so each case changes its own copy and the shared base files stay intact.
QByteArray with32(QByteArray b, int at, quint32 v)
{
    put32(b, at, v);
    return b;
}

QByteArray with16(QByteArray b, int at, quint16 v)
{
    put16(b, at, v);
    return b;
}

TEST_F(FastDIBFilesTest, RefusesBadFilesAndKeepsTheImage)
{
    // 2 × 2 at 24 bits: 6 pixel bytes plus 2 padding a row, 16 bytes in all, 70 bytes of file.
    const QByteArray rgb = bitmapFile(40, 2, 2, 24, 0, QByteArray(), QByteArray(16, '\x5A'));
    // 2 × 2 at 8 bits after a 256-entry table: rows of 2 pixel bytes and 2 padding.
    const QByteArray indexed = bitmapFile(40, 2, 2, 8, 0, quadPalette(256), QByteArray(8, '\x01'));
    // 2 × 3 run-length image: two 1s, end of row, two 2s, end of data; the third row stays empty.
    const QByteArray rle = bitmapFile(40, 2, 3, 8, 1, quadPalette(256), bytes({2, 1, 0, 0, 2, 2, 0, 1}));
    const QByteArray masked = bitmapFile(40, 2, 1, 16, 3, masks(0xF800, 0x07E0, 0x001F), bytes({1, 2, 3, 4}));
    // Its negation overflows a 32-bit int, so it stands for a height that cannot be turned into a
    // positive row count.
    const qint32 minInt = std::numeric_limits<qint32>::min();

    // The two size cases differ only in scale: 100000 × 100000 at 24 bits needs 300000 bytes a row
    // and must be refused as too large before any allocation, while 10000 × 10000 is refused only
    // because the file lacks its bytes. A ragged file like the one cut inside its colour table is
    // reported by its pixel offset, which lies past the end.
    const BadCase cases[] = {
        {"empty file", QByteArray(), "Not a bitmap"},
        {"only the signature", QByteArray("BM"), "Not a bitmap"},
        {"wrong signature", rgb.mid(2).prepend("XY"), "Not a bitmap"},
        {"file header only", rgb.left(14), "Not a bitmap"},
        {"info header cut short", rgb.left(30), "header is cut short"},
        {"header size 20", with32(rgb, 14, 20), "header size"},
        {"header size 64", with32(rgb, 14, 64), "header size"},
        {"header size 0xFFFFFFFF", with32(rgb, 14, 0xFFFFFFFFu), "header size"},
        {"width 0", with32(rgb, 18, 0), "Invalid bitmap size"},
        {"negative width", with32(rgb, 18, quint32(-2)), "Invalid bitmap size"},
        {"height 0", with32(rgb, 22, 0), "Invalid bitmap size"},
        {"height of the smallest int", with32(rgb, 22, quint32(minInt)), "Invalid bitmap size"},
        {"depth 7", with16(rgb, 28, 7), "depth"},
        {"depth 0", with16(rgb, 28, 0), "depth"},
        {"core header at 16 bits", with16(bitmapFile(12, 2, 1, 24, 0, QByteArray(), QByteArray(8, 0)), 24, 16), "depth"},
        {"JPEG compression", with32(rgb, 30, 4), "compression"},
        {"run-length compression at 24 bits", with32(rgb, 30, 1), "compression"},
        {"masks at 8 bits", with32(indexed, 30, 3), "compression"},
        {"masks with a hole", with32(masked, 58, 0x0AE0), "channel masks"},
        {"a mask of 0", with32(masked, 58, 0), "channel masks"},
        {"masks in another order", bitmapFile(40, 2, 1, 16, 3, masks(0x001F, 0x07E0, 0xF800), bytes({1, 2, 3, 4})), "channel masks"},
        {"masks wider than the pixel", bitmapFile(40, 2, 1, 16, 3, masks(0xFF0000, 0xFF00, 0xFF), bytes({1, 2, 3, 4})), "channel masks"},
        {"masks cut short", masked.left(60), "masks are cut short"},
        {"pixel offset past the end", with32(rgb, 10, 1000), "offset"},
        {"pixel offset inside the header", with32(rgb, 10, 20), "offset"},
        {"pixels cut short", rgb.left(rgb.size() - 3), "pixel data is cut short"},
        {"no pixels at all", rgb.left(54), "pixel data is cut short"},
        {"file ends inside the colour table", indexed.left(54 + 100), "offset"},
        {"size far beyond the bytes", with32(with32(rgb, 18, 100000), 22, 100000), "too large"},
        {"size beyond the bytes but within the format", with32(with32(rgb, 18, 10000), 22, 10000), "pixel data is cut short"},
        {"row beyond any address", with16(with32(rgb, 18, 0x7FFFFFFF), 28, 32), "too large"},
        {"run-length image of absurd size", with32(with32(rle, 18, 60000), 22, 60000), "too large"},
        // Few enough bytes a row to pass the bound on bytes; its row table alone would be 130 MB.
        {"run-length image claiming sixteen million rows", with32(rle, 22, 16'322'560), "too large"},
        {"run-length image stored top-down", with32(rle, 22, quint32(-3)), "bottom-up"},
        {"run-length data ends inside a pair", rle.left(rle.size() - 7), "run-length pixel data"},
        {"run-length literal beyond the data", bitmapFile(40, 4, 1, 8, 1, quadPalette(256), bytes({0, 4, 1, 2})), "run-length pixel data"},
        {"run-length offset cut short", bitmapFile(40, 4, 2, 8, 1, quadPalette(256), bytes({0, 2, 1})), "run-length pixel data"},
        {"run-length data ends before the last row", rle.left(rle.size() - 2), "run-length pixel data"},
    };

    // One path for every case; each write replaces the previous file.
    const QString file = path(QStringLiteral("bad.bmp"));
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(writeFileBytes(file, c.file));
        TFastDIB dib;
        // A known 3 × 1 image with bytes 100 to 108 lets each refusal be checked for leaving
        // buffer, size, depth and pixels as they were.
        dib.SetSize(3, 1, 24);
        for (int k = 0; k < 9; ++k)
            dib.Pixels8[0][k] = quint8(100 + k);
        // Kept to prove a refused load neither frees nor reallocates the pixel buffer.
        quint8* bits = dib.Bits;
        QString error;
        EXPECT_FALSE(dib.LoadFromFile(file, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        EXPECT_EQ(dib.Bits, bits);
        EXPECT_EQ(dib.Info.Header.Width, 3);
        EXPECT_EQ(dib.Info.Header.Height, 1);
        EXPECT_EQ(dib.Info.Header.BitCount, 24);
        EXPECT_EQ(firstDifference(dib, [](int, int k) { return quint8(100 + k); }), "");
    }
}

TEST_F(FastDIBFilesTest, MissingFileOrResourceKeepsTheImage)
{
    // A missing plain file and a missing path in the Qt resource system (the ":/" prefix).
    const QString missing[] = {path(QStringLiteral("none.bmp")), QStringLiteral(":/no/such/bitmap.bmp")};
    for (const QString& name : missing) {
        SCOPED_TRACE(name.toStdString());
        TFastDIB dib;
        dib.SetSize(2, 2, 8);
        quint8* bits = dib.Bits;
        QString error;
        EXPECT_FALSE(dib.LoadFromFile(name, &error));
        EXPECT_FALSE(error.isEmpty());
        // LoadFromRes must refuse both names as well, again leaving the buffer in place.
        EXPECT_FALSE(dib.LoadFromRes(name, &error));
        EXPECT_EQ(dib.Bits, bits);
        EXPECT_EQ(dib.Info.Header.BitCount, 8);
    }
}

// LoadFromRes given a plain file path reads it like LoadFromFile, even without an error string.
TEST_F(FastDIBFilesTest, ResourcePathReadsLikeAFile)
{
    const QString file = path(QStringLiteral("res.bmp"));
    // 1 × 1 at 24 bits: three pixel bytes and one padding byte.
    ASSERT_NO_FATAL_FAILURE(writeFileBytes(file, bitmapFile(40, 1, 1, 24, 0, QByteArray(), bytes({7, 8, 9, 0}))));
    TFastDIB dib;
    ASSERT_TRUE(dib.LoadFromRes(file));
    EXPECT_EQ(firstDifference(dib, [](int, int k) { return quint8(7 + k); }), "");
}

// ---- saving ---------------------------------------------------------------------------------------

// Files larger than the limit cannot be written while it holds; the signal it raises is ignored so
// that the write fails with an error instead.
class FileSizeLimit {
public:
    // Saves the old limit, ignores SIGXFSZ (whose default action ends the process when a write
    // passes the limit) and lowers only the soft limit, leaving the hard limit so the old value
    // can be restored.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Puts back the limit and then the previous signal handler, so later tests write and signal
    // normally.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_old{};
    // Handler in force before the constructor, returned by std::signal.
    void (*m_handler)(int) = nullptr;
};

// Each failing save must report -1 with a message, leave old.bmp with its previous bytes and leave
// no other file in the directory.
TEST_F(FastDIBFilesTest, FailedSaveReportsAndKeepsTheOldFile)
{
    const QString file = path(QStringLiteral("old.bmp"));
    const QByteArray old("previous contents");
    TFastDIB big;
    // 200 rows of 600 bytes plus headers, 120054 bytes, far past the 4096-byte limit used below.
    big.SetSize(200, 200, 24);
    // Never sized, so it has no pixels to write.
    TFastDIB empty;

    struct SaveCase {
        const char* name;
        const TFastDIB* image;
        QString target;
        bool limitSize;
    };
    const SaveCase cases[] = {
        {"folder missing", &big, path(QStringLiteral("no/such/folder/x.bmp")), false},
        {"image without pixels", &empty, file, false},
        {"write cut short", &big, file, true},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the old contents before each case, so a case cannot pass on what the previous
        // one left.
        ASSERT_NO_FATAL_FAILURE(writeFileBytes(file, old));
        QString error;
        int result = 0;
        {
            // The limit holds only while SaveToFile runs; the unique_ptr is null when no limit is
            // wanted and its scope restores the limit before the checks read files.
            std::unique_ptr<FileSizeLimit> limit(c.limitSize ? new FileSizeLimit(4096) : nullptr);
            result = c.image->SaveToFile(c.target, &error);
        }
        EXPECT_EQ(result, -1);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(fileBytes(file), old);
        // No temporary or partial file may remain beside the old one.
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.bmp")});
    }
}

TEST_F(FastDIBFilesTest, SubImageSavesAsACompleteFile)
{
    for (int bpp : {8, 24}) {
        SCOPED_TRACE(bpp);
        TFastDIB parent;
        parent.SetSize(6, 5, quint8(bpp));
        fillPatternFastDIBFiles(parent);
        // The palette is set for 24 bits too, where nothing should write it.
        for (int i = 0; i < 256; ++i)
            parent.Info.Colors[i] = paletteEntry(i);
        TFastDIB sub;
        sub.SetSubset(parent, 1, 1, 3, 2); // picture columns 1..3, rows 1..2
        const QString file = path(QStringLiteral("sub.bmp"));
        QString error;
        ASSERT_EQ(sub.SaveToFile(file, &error), 0) << error.toStdString();
        // A three-pixel window row needs 4 bytes at 8 bits or 12 at 24, so the files are 54 + 1024
        // + 8 = 1086 and 54 + 24 = 78 bytes: only the window's rows, not the parent's.
        EXPECT_EQ(fileBytes(file).size(), 54 + (bpp == 8 ? 1024 : 0) + 2 * strideOf(3, bpp));

        TFastDIB back;
        ASSERT_TRUE(back.LoadFromFile(file, &error)) << error.toStdString();
        ASSERT_EQ(back.Info.Header.Width, 3);
        ASSERT_EQ(back.Info.Header.Height, 2);
        // Column 1 starts one pixel in, so expected byte k of the window is parent byte k +
        // bytesPerPixel.
        const int bytesPerPixel = bpp / 8;
        // The window's memory row 0 is its lowest picture row (2), parent memory row 5 - 1 - 2.
        EXPECT_EQ(firstDifference(back, [&](int y, int k) { return patternByte(y + 2, k + bytesPerPixel); }), "");
        if (bpp == 8) {
            // A high entry proves the whole parent palette was written, not a short table.
            EXPECT_EQ(back.Colors[200].i, paletteEntry(200).i);
        }
    }
}

// ---- toolkit images and the clipboard -------------------------------------------------------------

QRgb testColor(int x, int y) { return qRgb(x * 40 + 10, y * 60 + 5, (x + y) * 25 + 1); }

// Masks are the ones expected after loading; at 8 bits and below they are not checked.
struct HandleCase {
    const char* name;
    QImage::Format format;
    int bpp;
    quint32 compression;
    quint32 rMask, gMask, bMask;
};

// The colour a loaded pixel shows, decoded here from its raw bytes.
QRgb loadedColor(const TFastDIB& dib, int row, int x)
{
    // Pixels8 is indexed by memory row, so callers convert from picture rows themselves.
    const quint8* line = dib.Pixels8[row];
    // A channel of n bits widened to 8 by repeating its bits.
    auto widen = [](quint32 v, quint32 mask) {
        // A missing mask yields 0 for that channel.
        if (!mask)
            return 0;
        const int n = std::popcount(mask);
        const quint32 value = (v & mask) >> std::countr_zero(mask);
        // Eight or more bits keep just the top eight.
        if (n >= 8)
            return int(value >> (n - 8));
        int r = 0;
        // Repeats the n-bit value at shifts 8 - n, 8 - 2n, and so on until it would shift out
        // entirely: a 5-bit 0x1F gives 0xF8 | 0x07 = 0xFF, and 0x10 gives 0x80 | 0x04 = 0x84.
        for (int shift = 8 - n; shift > -n; shift -= n)
            r |= shift >= 0 ? int(value << shift) : int(value >> -shift);
        return r & 0xFF;
    };
    switch (dib.Info.Header.BitCount) {
    case 1: {
        // Most significant bit first: column 0 is bit 7 of the first byte.
        const TFColorA c = dib.Colors[(line[x >> 3] >> (7 - (x & 7))) & 1];
        return qRgb(c.r, c.g, c.b);
    }
    case 8: {
        const TFColorA c = dib.Colors[line[x]];
        return qRgb(c.r, c.g, c.b);
    }
    case 16: {
        const quint32 v = qFromLittleEndian<quint16>(line + 2 * x);
        return qRgb(widen(v, dib.Info.RMask), widen(v, dib.Info.GMask), widen(v, dib.Info.BMask));
    }
    case 24:
        // Bytes run blue, green, red in memory.
        return qRgb(line[3 * x + 2], line[3 * x + 1], line[3 * x]);
    case 32:
        // The fourth byte is returned as alpha, unlike the other depths, which come back opaque.
        return qRgba(line[4 * x + 2], line[4 * x + 1], line[4 * x], line[4 * x + 3]);
    }
    // Depths not listed, such as 4 bits, give 0.
    return 0;
}

// Converts one ARGB picture into each toolkit format, loads it and compares every pixel's colour
// with what the converted image reports.
TEST_F(FastDIBFilesTest, TakesOverToolkitImages)
{
    const HandleCase cases[] = {
        {"mono", QImage::Format_Mono, 1, 0, 0, 0, 0},
        {"mono, least significant bit first", QImage::Format_MonoLSB, 1, 0, 0, 0, 0},
        {"indexed", QImage::Format_Indexed8, 8, 0, 0, 0, 0},
        {"gray", QImage::Format_Grayscale8, 8, 0, 0, 0, 0},
        {"5-5-5", QImage::Format_RGB555, 16, 0, 0x7C00, 0x03E0, 0x001F},
        {"5-6-5", QImage::Format_RGB16, 16, 3, 0xF800, 0x07E0, 0x001F},
        {"RGB bytes", QImage::Format_RGB888, 24, 0, 0, 0, 0},
        {"BGR bytes", QImage::Format_BGR888, 24, 0, 0, 0, 0},
        {"RGB32", QImage::Format_RGB32, 32, 0, 0xFF0000, 0xFF00, 0xFF},
        {"ARGB32 premultiplied", QImage::Format_ARGB32_Premultiplied, 32, 0, 0xFF0000, 0xFF00, 0xFF},
        {"ARGB32", QImage::Format_ARGB32, 32, 0, 0xFF0000, 0xFF00, 0xFF},
        {"RGBA bytes: device-dependent, masks 8-8-8", QImage::Format_RGBA8888, 32, 3, 0xFF0000, 0xFF00, 0xFF},
        {"30 bits: device-dependent, masks 8-8-8", QImage::Format_RGB30, 32, 3, 0xFF0000, 0xFF00, 0xFF},
    };
    const int w = 5, h = 3;
    for (const HandleCase& c : cases) {
        SCOPED_TRACE(c.name);
        QImage source(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                source.setPixel(x, y, c.format == QImage::Format_ARGB32 && x == 1 ? qRgba(200, 100, 50, 128) : testColor(x, y));
        // The two mono formats use threshold dithering so each pixel is set from its own colour
        // alone.
        QImage image = c.format == QImage::Format_Mono || c.format == QImage::Format_MonoLSB
            ? source.convertToFormat(c.format, Qt::ThresholdDither)
            : source.convertToFormat(c.format);
        image.setDotsPerMeterX(23622);
        ASSERT_EQ(image.format(), c.format);

        TFastDIB dib;
        ASSERT_TRUE(dib.LoadFromHandle(image));
        ASSERT_EQ(dib.Info.Header.Width, w);
        ASSERT_EQ(dib.Info.Header.Height, h); // bottom-up, like every image the system makes
        ASSERT_EQ(dib.Info.Header.BitCount, c.bpp);
        EXPECT_EQ(dib.Info.Header.Compression, c.compression);
        EXPECT_EQ(dib.Info.Header.XPelsPerMeter, 23622);
        // Masks matter only for 16 and 32 bits.
        if (c.bpp >= 16) {
            EXPECT_EQ(dib.Info.RMask, c.rMask);
            EXPECT_EQ(dib.Info.GMask, c.gMask);
            EXPECT_EQ(dib.Info.BMask, c.bMask);
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The expected colour comes from the converted image, so losses of the conversion
                // itself (5-bit channels, two colours, grey) are already in it.
                QRgb expected = image.pixel(x, y);
                // With compression 3 the loaded fourth byte must be opaque 0xFF; otherwise 32-bit
                // pixels are expected premultiplied, which changes only the half-transparent
                // column.
                if (c.bpp == 32)
                    expected = c.compression == 3 ? (expected | 0xFF000000u) : qPremultiply(expected);
                else
                    expected |= 0xFF000000u;
                // Bottom-up: memory row h - 1 - y holds picture row y.
                QRgb got = loadedColor(dib, h - 1 - y, x);
                // Below 32 bits no alpha is stored, so only colour is compared.
                if (c.bpp != 32)
                    got |= 0xFF000000u;
                ASSERT_EQ(got, expected) << "picture pixel (" << x << ", " << y << ")";
            }
    }
}

// A null toolkit image is refused and the buffer is left in place.
TEST_F(FastDIBFilesTest, NullToolkitImageKeepsTheImage)
{
    TFastDIB dib;
    dib.SetSize(2, 2, 24);
    quint8* bits = dib.Bits;
    EXPECT_FALSE(dib.LoadFromHandle(QImage()));
    EXPECT_EQ(dib.Bits, bits);
}

TEST_F(FastDIBFilesTest, ClipboardRoundTripKeepsDepthPaletteAndPixels)
{
    struct ClipCase {
        const char* name;
        int bpp, r, g, b;
    };
    const ClipCase cases[] = {
        {"1 bit", 1, 0, 0, 0},     {"8 bits", 8, 0, 0, 0},  {"16 bits 5-6-5", 16, 5, 6, 5},
        {"16 bits 5-5-5", 16, 0, 0, 0}, {"24 bits", 24, 0, 0, 0}, {"32 bits", 32, 0, 0, 0},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFastDIB dib;
        // Sixteen columns give whole bytes at every depth, e.g. 2 pixel bytes a row at 1 bit.
        dib.SetSizeEx(16, 3, quint8(c.bpp), quint8(c.r), quint8(c.g), quint8(c.b));
        fillPatternFastDIBFiles(dib);
        if (c.bpp <= 8) {
            for (int i = 0; i < (1 << c.bpp); ++i)
                dib.Info.Colors[i] = paletteEntry(i);
        }
        ASSERT_TRUE(dib.SaveToClipboard());
        dib.Pixels8[0][0] ^= 0xFF; // the clipboard holds a copy of its own

        TFastDIB back;
        ASSERT_TRUE(back.LoadFromClipboard());
        ASSERT_EQ(back.Info.Header.Width, 16);
        ASSERT_EQ(back.Info.Header.Height, 3);
        ASSERT_EQ(back.Info.Header.BitCount, c.bpp);
        // The red mask is compared at every depth, including those with a palette.
        EXPECT_EQ(back.Info.RMask, dib.Info.RMask);
        if (c.bpp <= 8) {
            EXPECT_EQ(firstPaletteDifference(back.Colors, 1 << c.bpp, 256), "");
        }
        EXPECT_EQ(firstDifference(back,
                                  [&](int y, int k) {
                                      // At 32 bits every fourth byte is compared with itself, so
                                      // any value passes there.
                                      if (c.bpp == 32 && k % 4 == 3)
                                          return back.Pixels8[y][k]; // the fourth byte is no colour
                                      return patternByte(y, k);
                                  }),
                  "");
    }
}

TEST_F(FastDIBFilesTest, EmptyClipboardKeepsTheImage)
{
    // Cleared first, so nothing earlier tests copied can be loaded.
    QGuiApplication::clipboard()->clear();
    TFastDIB dib;
    dib.SetSize(2, 2, 24);
    quint8* bits = dib.Bits;
    EXPECT_FALSE(dib.LoadFromClipboard());
    EXPECT_EQ(dib.Bits, bits);
    EXPECT_EQ(dib.Info.Header.Width, 2);
}

// ---- attaching to a section -----------------------------------------------------------------------

TEST_F(FastDIBFilesTest, AttachesToASectionWithoutOwningIt)
{
    // The section's colour table as 32-bit values of paletteEntry.
    quint32 table[256] = {};
    for (int i = 0; i < 256; ++i)
        table[i] = paletteEntry(i).i;
    // A 4 × 3 top-down 8-bit section with that table.
    DibFormat format;
    format.width = 4;
    format.height = -3;
    format.bitCount = 8;
    format.colors = table;
    HBITMAP section = CreateDIBSection(format);
    ASSERT_NE(section, nullptr);
    {
        TFastDIB dib;
        dib.SetSize(10, 10, 24); // what it owned before goes
        // The image must drop its own 24-bit buffer and show the section's bits in place.
        ASSERT_TRUE(dib.AttachToHandle(nullptr, section));
        EXPECT_EQ(dib.Bits, section->bits());
        EXPECT_EQ(dib.Handle, section);
        EXPECT_EQ(dib.hDC, nullptr);
        // None of the Free flags set: destroying the image must leave the section, its bits and
        // any device context alone.
        EXPECT_FALSE(dib.FreeDC || dib.FreeBits || dib.FreeHandle);
        EXPECT_EQ(dib.Info.Header.Width, 4);
        EXPECT_EQ(dib.Info.Header.Height, -3);
        // The palette comes from the section's table.
        EXPECT_EQ(dib.Colors[77].i, paletteEntry(77).i);
        dib.Pixels8[2][3] = 42; // memory row 2 of a top-down section is its third row
        EXPECT_EQ(section->bits()[2 * 4 + 3], 42);
    }
    // The section outlived the image: it can still be deleted exactly once.
    EXPECT_TRUE(DeleteObject(section));
}

TEST_F(FastDIBFilesTest, AttachRefusesWhatItCannotShow)
{
    // A 16-bit section whose masks put red lowest.
    DibFormat format;
    format.width = 2;
    format.height = 2;
    format.bitCount = 16;
    format.rMask = 0x001F; // red lowest: not this buffer's layout
    format.gMask = 0x07E0;
    format.bMask = 0xF800;
    HBITMAP reversed = CreateDIBSection(format);
    ASSERT_NE(reversed, nullptr);
    // Both a null handle and the reversed-mask section must be refused, with the image's own
    // buffer kept.
    for (HBITMAP handle : {HBITMAP(nullptr), reversed}) {
        TFastDIB dib;
        dib.SetSize(2, 2, 24);
        quint8* bits = dib.Bits;
        EXPECT_FALSE(dib.AttachToHandle(nullptr, handle));
        EXPECT_EQ(dib.Bits, bits);
        // The flag left by SetSize stays as it was after a refusal.
        EXPECT_TRUE(dib.FreeHandle);
    }
    // No image took the section over, so the test deletes it itself.
    DeleteObject(reversed);
}

} // namespace
