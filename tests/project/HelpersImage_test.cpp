// Picture files into and out of image buffers, on generated files of each kind and on broken and
// hostile ones; gray values by picture coordinates.
#include "project/Helpers.h"

#include "image/BmpRows.h"
#include "image/TFastDIB.h"
#include "image/TiffRows.h"
#include "platform/Memory.h"
#include "project/PictureDecode.h"
#include "support/HeldDecode.h"
#include "support/PictureFiles.h"
#include "support/TestHelpers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <png.h>
#include <tiffio.h>

namespace {

using testhelpers::BmpKind;
using testhelpers::bmpFile;
using testhelpers::drawnOnWhite;
using testhelpers::fileBytes;
using testhelpers::HeldDecode;
using testhelpers::jpegClaiming;
using testhelpers::pngClaiming;
using testhelpers::rawJpeg;
using testhelpers::TiffKind;
using testhelpers::writeFileBytes;
using testhelpers::writePng;
using testhelpers::writeTiff;

// A small picture whose every pixel differs, so a flipped or shifted row shows.
QImage pattern(int w = 7, int h = 5)
{
    // Fills every pixel from its own coordinates: red 30x+10, green 40y+20, blue (13x+29y) mod
    // 256, so (1, 2) is 40, 100, 71. In the default 7 x 5 picture red alone tells the column and
    // green the row. qRgb keeps only the low 8 bits of each channel, so in the 96 x 80 or 600 x
    // 400 pictures below the values repeat.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(30 * x + 10, 40 * y + 20, (x * 13 + y * 29) % 256));
    return image;
}

// Pixel of a TFastDIB at picture coordinates (row 0 at the top).
QRgb pictureAt(const TFastDIB& dib, int x, int y)
{
    // A positive header height means the rows are stored bottom-up, so picture row y is memory row
    // AbsHeight-1-y: with 5 rows, y 0 is memory row 4. A negative height stores them top-down and
    // the row is y itself.
    const int row = dib.Info.Header.Height > 0 ? dib.AbsHeight - 1 - y : y;
    // GetPixel takes the memory row first and the column second. The colour's members are read by
    // name, so their order in memory does not matter here.
    const TFColor c = dib.GetPixel(row, x);
    return qRgb(c.r, c.g, c.b);
}

// The first pixel that differs by more than `tolerance` in a channel, as a message; empty when none.
std::string firstDifference(const TFastDIB& dib, const QImage& expected, int tolerance)
{
    // The size is compared first so that the pixel loop below never reads outside the DIB. The
    // message gives the DIB's size, and the expected size is known to the caller.
    if (dib.Info.Header.Width != expected.width() || dib.AbsHeight != expected.height())
        return "size " + std::to_string(dib.Info.Header.Width) + "x" + std::to_string(dib.AbsHeight);
    // Scans row by row and returns at the first mismatch, so a shifted or flipped picture is
    // reported at its top-left-most wrong pixel.
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb got = pictureAt(dib, x, y), want = expected.pixel(x, y);
            // Each channel is checked on its own against the tolerance. With the JPEG tolerance of
            // 40, a red of 190 read back as 225 still passes, but 231 fails.
            if (std::abs(qRed(got) - qRed(want)) > tolerance || std::abs(qGreen(got) - qGreen(want)) > tolerance
                || std::abs(qBlue(got) - qBlue(want)) > tolerance)
                return "row " + std::to_string(y) + " column " + std::to_string(x) + ": got "
                    + QString::number(got & 0xFFFFFF, 16).toStdString() + ", want "
                    + QString::number(want & 0xFFFFFF, 16).toStdString();
        }
    // An empty string means every pixel is within tolerance, and the tests compare the result
    // against "".
    return {};
}

// Builds a 24-bit DIB holding the picture, bottom-up by default or top-down on request. Tests use
// it to give the DIB a known content that a failed load must leave untouched.
void fill24(TFastDIB& dib, const QImage& picture, bool topDown = false)
{
    // A negative height asks for the top-down layout, which pictureAt recognises by the sign.
    dib.SetSize(picture.width(), topDown ? -picture.height() : picture.height(), 24);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            // The same row mapping as pictureAt, reversed: in a bottom-up DIB of height 5, picture
            // row 0 goes to memory row 4.
            const int row = topDown ? y : picture.height() - 1 - y;
            // The braces fill TFColor's members in declaration order with blue, green, red;
            // pictureAt reads them back by name.
            dib.SetPixel(row, x, TFColor{quint8(qBlue(p)), quint8(qGreen(p)), quint8(qRed(p))});
        }
}


// The entropy-coded data overwritten in its middle with a restart marker that cannot be there.
QByteArray damagedScan(QByteArray jpeg)
{
    // FF DA is the JPEG start-of-scan marker; the entropy-coded data follows it.
    const qsizetype sos = jpeg.indexOf("\xFF\xDA");
    // Halfway between that marker and the end of the file, e.g. a marker at 600 in a 1600-byte
    // file gives byte 1100. The damage therefore lands inside the coded data, not in the headers.
    const qsizetype middle = sos + (jpeg.size() - sos) / 2;
    // Two bytes are overwritten rather than inserted, so the file keeps its length.
    jpeg[middle] = char(0xFF);
    jpeg[middle + 1] = char(0xD5);
    return jpeg;
}

// Encodes the picture as a BMP in memory. The conversion to RGB888 first hands the writer 24-bit
// pixels.
QByteArray bmpOf(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return bytes;
}

// What the toolkit's own reader makes of a file, handed over as the program did before.
bool toolkitRead(const QString& fileName, TFastDIB& dib)
{
    // The toolkit's reader serves as the reference decode that the program's own JPEG reader must
    // match byte for byte.
    QImageReader reader(fileName);
    // Auto-transform is off, so an orientation tag cannot rotate the reference image away from the
    // stored pixel order.
    reader.setAutoTransform(false);
    const QImage picture = reader.read();
    // BGR888 puts the bytes in memory in the same blue, green, red order as a 24-bit DIB row. A
    // null picture returns false without touching the DIB.
    return !picture.isNull() && dib.LoadFromHandle(picture.convertToFormat(QImage::Format_BGR888));
}

// Each test gets a fresh temporary directory, removed with the fixture; path() names a file inside
// it.
class PictureFileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(PictureFileTest, ReadsEachKindAs24BitsTopRowFirst)
{
    // The default 7 x 5 pattern keeps every pixel distinct, so a decoder that swaps rows or
    // channels fails the comparison.
    const QImage picture = pattern();
    const struct {
        const char* name;
        const char* format;
        int tolerance;
    } rows[] = {
        {"p.png", "png", 0}, {"p.bmp", "bmp", 0}, {"p.tif", "tiff", 0}, {"p.jpg", "jpg", 40},
        {"P.JPEG", "jpg", 40},       {"p.TIFF", "tiff", 0},
    };
    // Each row writes the file with the toolkit and reads it back through LoadPictureToDIB.
    // Upper-case extensions such as .JPEG and .TIFF must be recognised as well.
    for (const auto& r : rows) {
        QImageWriter writer(path(QString::fromLatin1(r.name)), r.format);
        // Even at quality 100 a JPEG is lossy, which is why its rows allow a tolerance of 40 where
        // the lossless formats allow 0.
        if (QByteArray(r.format) == "jpg")
            writer.setQuality(100);
        ASSERT_TRUE(writer.write(picture)) << r.name << ": " << writer.errorString().toStdString();

        TFastDIB dib;
        // 0 is success. Whatever the source depth, the result must be 24 bits per pixel.
        ASSERT_EQ(LoadPictureToDIB(dib, path(QString::fromLatin1(r.name))), 0) << r.name;
        EXPECT_EQ(dib.Info.Header.BitCount, 24) << r.name;
        EXPECT_EQ(firstDifference(dib, picture, r.tolerance), "") << r.name;
    }
}

TEST_F(PictureFileTest, ReadsGif)
{
    // 2 x 1 GIF: a red and a blue pixel from a four-entry palette.
    const QByteArray gif = QByteArray::fromHex("47494638396102000100810000ff00000000ff000000000000"
                                               "2c0000000002000100000202440a003b");
    // The .gif extension chooses the format; the test that follows shows that the extension and
    // the content must agree.
    writeFileBytes(path(QStringLiteral("p.gif")), gif);
    TFastDIB dib;
    ASSERT_EQ(LoadPictureToDIB(dib, path(QStringLiteral("p.gif"))), 0);
    ASSERT_EQ(dib.Info.Header.Width, 2);
    ASSERT_EQ(dib.AbsHeight, 1);
    EXPECT_EQ(pictureAt(dib, 0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(pictureAt(dib, 1, 0), qRgb(0, 0, 255));
}

TEST_F(PictureFileTest, TransparentPartsBecomeWhite)
{
    // Three kinds of pixel: fully opaque, fully clear and half-covered black.
    QImage picture(3, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(200, 10, 10, 255));
    picture.setPixel(1, 0, qRgba(200, 10, 10, 0));
    picture.setPixel(2, 0, qRgba(0, 0, 0, 128));
    ASSERT_TRUE(picture.save(path(QStringLiteral("alpha.png"))));
    TFastDIB dib;
    ASSERT_EQ(LoadPictureToDIB(dib, path(QStringLiteral("alpha.png"))), 0);
    // The opaque pixel keeps its colour, and the fully transparent one becomes white even though
    // its stored colour is red.
    EXPECT_EQ(pictureAt(dib, 0, 0), qRgb(200, 10, 10));
    EXPECT_EQ(pictureAt(dib, 1, 0), qRgb(255, 255, 255));
    // Black at alpha 128 over white gives 255 x (255-128)/255 = 127, and the tolerance of 2
    // absorbs the rounding.
    EXPECT_NEAR(qRed(pictureAt(dib, 2, 0)), 127, 2);
}

TEST_F(PictureFileTest, BrokenOrHostileFilesRaiseAndLeaveTheImageAlone)
{
    // A valid PNG in memory, from which the truncated and header-only rows are cut.
    QByteArray validPng;
    {
        QBuffer buffer(&validPng);
        buffer.open(QIODevice::WriteOnly);
        pattern().save(&buffer, "PNG");
    }
    // A directory named like a picture: it must count as a missing file rather than a broken one,
    // see the second loop.
    QDir(dir.path()).mkdir(QStringLiteral("folder.png"));
    const struct {
        const char* name;
        QByteArray content;
    } rows[] = {
        {"empty.png", QByteArray()},
        {"truncated.png", validPng.left(validPng.size() / 2)},
        {"header-only.png", validPng.left(30)},
        {"garbage.jpg", QByteArray(4096, '\x5A')},
        {"text.bmp", QByteArray("BM this is not a bitmap")},
        {"huge.png", pngClaiming(200000, 200000)},
        {"bomb.png", pngClaiming(20000, 20000)}, // 400 million pixels cannot inflate from 70 bytes
        {"bomb.jpg", jpegClaiming(20000, 20000)},
        {"bomb46000.jpg", jpegClaiming(46000, 46000)},
        {"cut.jpg", rawJpeg(64, 48, 3, false).chopped(200)}, // libjpeg only warns and fills with gray
        {"damaged.jpg", damagedScan(rawJpeg(64, 48, 3, false))},
        {"cut.bmp", bmpOf(pattern(40, 30)).left(400)},
    };
    for (const auto& r : rows) {
        writeFileBytes(path(QString::fromLatin1(r.name)), r.content);
        TFastDIB dib;
        // The DIB is filled beforehand so that the check after the throw shows the failed load
        // changed nothing.
        fill24(dib, pattern(2, 2));
        // Broken content must raise EInvalidGraphic rather than return an error code.
        EXPECT_THROW(LoadPictureToDIB(dib, path(QString::fromLatin1(r.name))), EInvalidGraphic) << r.name;
        EXPECT_EQ(firstDifference(dib, pattern(2, 2), 0), "") << r.name << ": the image must stay as it was";
    }

    // A missing file, a directory and an empty name are not read at all: these return -1 instead
    // of throwing.
    const char* missing[] = {"missing.png", "folder.png", ""};
    for (const char* name : missing) {
        TFastDIB dib;
        fill24(dib, pattern(2, 2));
        // The empty entry passes an empty QString rather than a path inside the directory.
        EXPECT_EQ(LoadPictureToDIB(dib, *name ? path(QString::fromLatin1(name)) : QString()), -1) << name;
        EXPECT_EQ(firstDifference(dib, pattern(2, 2), 0), "") << name;
    }
}

TEST_F(PictureFileTest, JpegsReadByteForByteAsTheToolkitReadsThem)
{
    // Sampling variant, colour count, progressive coding and the JFIF density are varied. A
    // density unit of 1 is dots per inch and 2 is dots per centimetre.
    const struct {
        const char* name;
        int width, height, components;
        bool progressive;
        int variant, densityUnit, density;
    } rows[] = {
        {"420.jpg", 37, 21, 3, false, 0, 0, 0},    {"422.jpg", 37, 21, 3, false, 1, 0, 0},
        {"444.jpg", 37, 21, 3, false, 2, 0, 0},    {"gray.jpg", 37, 21, 1, false, 0, 0, 0},
        {"progressive.jpg", 40, 33, 3, true, 0, 0, 0}, {"gray-progressive.jpg", 9, 70, 1, true, 0, 0, 0},
        {"300dpi.jpg", 16, 8, 3, false, 0, 1, 300}, {"118dpcm.jpg", 16, 8, 3, false, 0, 2, 118},
        {"1x1.jpg", 1, 1, 3, false, 0, 0, 0},
    };
    for (const auto& r : rows) {
        const QString name = path(QString::fromLatin1(r.name));
        writeFileBytes(name, rawJpeg(r.width, r.height, r.components, r.progressive, r.variant, r.densityUnit, r.density));
        TFastDIB ours, toolkit;
        ASSERT_EQ(LoadPictureToDIB(ours, name), 0) << r.name;
        ASSERT_TRUE(toolkitRead(name, toolkit)) << r.name;
        // Width and signed height must match before the rows are compared; equal heights also mean
        // both DIBs store their rows in the same order.
        ASSERT_EQ(ours.Info.Header.BitCount, 24) << r.name;
        ASSERT_EQ(ours.Info.Header.Width, toolkit.Info.Header.Width) << r.name;
        ASSERT_EQ(ours.Info.Header.Height, toolkit.Info.Header.Height) << r.name;
        // The resolution in pels per metre must be the toolkit's, including when the file gives it
        // per inch or per centimetre.
        EXPECT_EQ(ours.Info.Header.XPelsPerMeter, toolkit.Info.Header.XPelsPerMeter) << r.name;
        EXPECT_EQ(ours.Info.Header.YPelsPerMeter, toolkit.Info.Header.YPelsPerMeter) << r.name;
        // Compares BWidth bytes of each memory row in both DIBs, so any difference in a single
        // byte fails.
        for (int y = 0; y < ours.AbsHeight; ++y)
            ASSERT_EQ(std::memcmp(ours.Scanlines[y], toolkit.Scanlines[y], size_t(ours.BWidth)), 0)
                << r.name << ": memory row " << y;
    }
}

TEST_F(PictureFileTest, TheExtensionChoosesTheFormatAndTheContentMustMatch)
{
    // Data in formats the toolkit can read, put under extensions that promise another format or
    // under none.
    QByteArray png, xpm, pbm, gif;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        pattern().save(&b, "PNG");
    }
    {
        QBuffer b(&xpm);
        b.open(QIODevice::WriteOnly);
        ASSERT_TRUE(pattern().save(&b, "XPM"));
    }
    // A plain-text PBM: 2 x 2 pixels.
    pbm = QByteArray("P1\n2 2\n1 0\n0 1\n");
    // The first four rows have a known extension but the wrong content. The other four have an
    // extension not taken (.xpm, .pbm, none, .txt), and each must be refused even though the
    // toolkit could decode the bytes.
    const struct {
        const char* name;
        QByteArray content;
    } rows[] = {
        {"xpm.jpg", xpm},  {"pbm.bmp", pbm},  {"png.jpg", png},       {"jpeg.png", rawJpeg(8, 8, 3, false)},
        {"picture.xpm", xpm}, {"picture.pbm", pbm}, {"picture", png}, {"picture.jpg.txt", rawJpeg(8, 8, 3, false)},
    };
    for (const auto& r : rows) {
        writeFileBytes(path(QString::fromLatin1(r.name)), r.content);
        TFastDIB dib;
        fill24(dib, pattern(2, 2));
        // Each refusal throws and leaves the pre-filled DIB as it was.
        EXPECT_THROW(LoadPictureToDIB(dib, path(QString::fromLatin1(r.name))), EInvalidGraphic) << r.name;
        EXPECT_EQ(firstDifference(dib, pattern(2, 2), 0), "") << r.name << ": the image must stay as it was";
    }
}

TEST_F(PictureFileTest, PicturesLargerThanTheMemoryLimitAreRefusedBeforeReading)
{
    // A 600 x 400 picture needs 720,000 bytes at 24 bits.
    const QImage picture = pattern(600, 400);
    // The gray JPEG holds 240,000 bytes of samples, yet it is refused below the 500,000 limit too,
    // so the limit counts the 24-bit result.
    writeFileBytes(path(QStringLiteral("big.jpg")), rawJpeg(600, 400, 3, false));
    writeFileBytes(path(QStringLiteral("big-gray.jpg")), rawJpeg(600, 400, 1, false));
    ASSERT_TRUE(picture.save(path(QStringLiteral("big.png"))));
    ASSERT_TRUE(picture.save(path(QStringLiteral("big.bmp"))));
    // A 2 x 1 frame on a 600 x 400 logical screen, which is what the reader gives.
    QByteArray gif = QByteArray::fromHex("47494638396158029001810000ff00000000ff000000000000"
                                         "2c0000000002000100000202440a003b");
    writeFileBytes(path(QStringLiteral("big.gif")), gif);
    const char* names[] = {"big.jpg", "big-gray.jpg", "big.png", "big.bmp", "big.gif"};
    // Resets the limit when the test leaves, including by a failing ASSERT, so that later tests
    // read without it.
    struct Restore {
        ~Restore() { SetPictureMemoryLimit(0); }
    } restore;
    for (const char* name : names) {
        // 720,000 bytes exceed the 500,000 limit; the refusal comes before any pixel is decoded,
        // and the DIB must stay as it was.
        SetPictureMemoryLimit(500'000);
        TFastDIB dib;
        fill24(dib, pattern(2, 2));
        EXPECT_THROW(LoadPictureToDIB(dib, path(QString::fromLatin1(name))), EInvalidGraphic) << name;
        EXPECT_EQ(firstDifference(dib, pattern(2, 2), 0), "") << name;
        // With 20,000,000 the same DIB, already filled, takes the full 600-pixel-wide picture.
        SetPictureMemoryLimit(20'000'000);
        EXPECT_EQ(LoadPictureToDIB(dib, path(QString::fromLatin1(name))), 0) << name;
        EXPECT_EQ(dib.Info.Header.Width, 600) << name;
    }
    // 0 removes the set limit, after which the limit reported is drawn from the memory available.
    SetPictureMemoryLimit(0);
    EXPECT_GT(PictureMemoryLimit(), 0) << "without a limit set, the memory available counts";
}

TEST_F(PictureFileTest, SavesPngAndJpegOfACopy)
{
    // Both a bottom-up and a top-down DIB are saved, so the writers must follow the sign of the
    // height.
    const QImage picture = pattern(9, 4);
    const struct {
        bool topDown;
    } layouts[] = {{false}, {true}};
    for (const auto& l : layouts) {
        TFastDIB dib;
        fill24(dib, picture, l.topDown);
        ASSERT_EQ(SaveDIBAsPNG(dib, path(QStringLiteral("out.png"))), 0);
        ASSERT_EQ(SaveDIBAsJPEG(dib, path(QStringLiteral("out.jpg"))), 0);
        // Saving must not alter the DIB it writes from.
        EXPECT_EQ(firstDifference(dib, picture, 0), "") << "the image itself stays";

        const QImage png(path(QStringLiteral("out.png")));
        ASSERT_EQ(png.size(), picture.size());
        // The PNG is lossless: every pixel must match exactly, with alpha masked off.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                ASSERT_EQ(png.pixel(x, y) & 0xFFFFFF, picture.pixel(x, y) & 0xFFFFFF) << x << "," << y;

        // FF D8 is the JPEG start-of-image marker, followed by the FF of the next marker.
        EXPECT_EQ(fileBytes(path(QStringLiteral("out.jpg"))).left(3), QByteArray("\xFF\xD8\xFF"));
        TFastDIB back;
        ASSERT_EQ(LoadPictureToDIB(back, path(QStringLiteral("out.jpg"))), 0);
        // Read back through the program's own reader, the JPEG must stay within 48 per channel of
        // the pattern.
        EXPECT_EQ(firstDifference(back, picture, 48), "") << "quality 95 stays close";
    }
}

TEST_F(PictureFileTest, FailedSaveKeepsTheOldFile)
{
    TFastDIB dib;
    fill24(dib, pattern());
    // A plain file named "plain", so "plain/out.png" asks for a path through a file.
    writeFileBytes(path(QStringLiteral("plain")), "old");
    QDir(dir.path()).mkdir(QStringLiteral("folder.png"));
    // A missing folder, a file used as a folder, and an existing directory as the target.
    const QString targets[] = {path(QStringLiteral("missing/out.png")), path(QStringLiteral("plain/out.png")),
                               path(QStringLiteral("folder.png"))};
    for (const QString& target : targets) {
        // Both writers report -1 for each target, PNG and JPEG alike.
        EXPECT_EQ(SaveDIBAsPNG(dib, target), -1) << target.toStdString();
        EXPECT_EQ(SaveDIBAsJPEG(dib, target), -1) << target.toStdString();
    }
    // The existing file is untouched and the directory is still a directory after the failed
    // saves.
    EXPECT_EQ(fileBytes(path(QStringLiteral("plain"))), QByteArray("old"));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("folder.png"))).isDir());

    TFastDIB empty;
    // A DIB never sized cannot be saved, and no file may be left behind.
    EXPECT_EQ(SaveDIBAsPNG(empty, path(QStringLiteral("empty.png"))), -1);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("empty.png"))));
}

TEST(GetGrayValue, CountsRowsFromThePictureTopAndRefusesOutsidePoints)
{
    // The gray value is the integer mean of the three channels; the expected values are in the
    // comments beside each pixel.
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(30, 60, 90));   // 60
    picture.setPixel(1, 0, qRgb(255, 255, 255)); // 255
    picture.setPixel(2, 0, qRgb(1, 1, 2));       // 4 div 3 = 1
    picture.setPixel(0, 1, qRgb(0, 0, 0));       // 0
    picture.setPixel(1, 1, qRgb(100, 0, 0));     // 33
    picture.setPixel(2, 1, qRgb(0, 0, 200));     // 66
    const struct {
        int x, y, gray;
    } rows[] = {{0, 0, 60}, {1, 0, 255}, {2, 0, 1}, {0, 1, 0}, {1, 1, 33}, {2, 1, 66},
                {-1, 0, -1}, {3, 0, -1}, {0, -1, -1}, {0, 2, -1}};
    // Both layouts must give the same values, which shows GetGrayValue counts y from the picture's
    // top whichever way the rows are stored.
    for (bool topDown : {false, true}) {
        TFastDIB dib;
        fill24(dib, picture, topDown);
        for (const auto& r : rows)
            EXPECT_EQ(GetGrayValue(dib, r.x, r.y), r.gray) << (topDown ? "top-down " : "bottom-up ") << r.x << "," << r.y;
    }
    TFastDIB empty;
    // A DIB never sized gives -1 even for (0, 0).
    EXPECT_EQ(GetGrayValue(empty, 0, 0), -1);
}

// ---- decoding on a worker ------------------------------------------------------------------------

// Every kind of file the worker decodes, each large enough for a few steps of progress.
struct DecodedFile {
    // Each name must be one of the files DecodeOnWorkerTest::SetUp writes.
    const char* name;
    int tolerance; // against the toolkit's own decode of a JPEG
};
// JPEGs are compared with the toolkit's decode of the same file, not with the pattern, so a
// tolerance of 2 suffices.
const DecodedFile decodedFiles[] = {
    {"w.png", 0}, {"w.bmp", 0}, {"w.tif", 0}, {"w-tiles.tif", 0}, {"w-planes.tif", 0}, {"w.jpg", 2}, {"w-progressive.jpg", 2},
    {"w-gray.jpg", 2},
};

class DecodeOnWorkerTest : public PictureFileTest {
protected:
    void SetUp() override
    {
        PictureFileTest::SetUp();
        // At 96 x 80 the files are large enough for several progress steps.
        picture = pattern(96, 80);
        ASSERT_TRUE(picture.save(path(QStringLiteral("w.png"))));
        ASSERT_TRUE(picture.save(path(QStringLiteral("w.bmp"))));
        ASSERT_TRUE(picture.save(path(QStringLiteral("w.tif"))));
        QImageWriter jpeg(path(QStringLiteral("w.jpg")), "jpg");
        jpeg.setQuality(100);
        ASSERT_TRUE(jpeg.write(picture));
        writeFileBytes(path(QStringLiteral("w-progressive.jpg")), rawJpeg(96, 80, 3, true));
        writeFileBytes(path(QStringLiteral("w-gray.jpg")), rawJpeg(96, 80, 1, false));
        // A tiled deflate TIFF and, below, one with separate colour planes, both made with libtiff
        // rather than the toolkit.
        writeTiff(path(QStringLiteral("w-tiles.tif")), 96, 80, {PHOTOMETRIC_RGB, 8, 3, COMPRESSION_ADOBE_DEFLATE, 16, 0});
        writeTiff(path(QStringLiteral("w-planes.tif")), 96, 80,
                  {PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW, 0, 16, PLANARCONFIG_SEPARATE});
    }

    // What the file holds: a JPEG or a TIFF made with libtiff as the toolkit reads it.
    QImage expected(const char* name) const
    {
        const QString file = path(QString::fromLatin1(name));
        const QByteArray n(name);
        // Files written straight from the pattern by the toolkit compare with the pattern. JPEGs
        // and the libtiff-made TIFFs compare with the toolkit's own read of the file, since their
        // pixels are not the pattern's.
        return n.endsWith(".jpg") || n.endsWith("-tiles.tif") || n.endsWith("-planes.tif") ? QImage(file) : picture;
    }

    QImage picture;
};

TEST_F(DecodeOnWorkerTest, TheWindowThreadServesItsEventsWhileAPictureDecodes)
{
    for (const DecodedFile& f : decodedFiles) {
        SCOPED_TRACE(f.name);
        // Atomic, since the hold's condition may read it from the decoding thread while the timer
        // increments it on this one.
        std::atomic<int> ticks{0};
        QTimer timer;
        // Every 10 ms, so three ticks take about 30 ms of this thread's event processing.
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        // The timer fires only while this thread runs its event loop, which LoadPictureToDIB must
        // do while the picture decodes elsewhere.
        timer.start();
        // The decode goes on only once the window's thread has run its timer a few times.
        HeldDecode hold([&ticks](const PictureDecodeControl&) { return ticks >= 3; });
        TFastDIB dib;
        // If LoadPictureToDIB blocked this thread, ticks would stay below 3 and the hold would
        // never release.
        ASSERT_EQ(LoadPictureToDIB(dib, path(QString::fromLatin1(f.name))), 0);
        EXPECT_TRUE(hold.held());
        EXPECT_TRUE(hold.released()) << "the window's thread ran no timer while the picture decoded";
        EXPECT_EQ(dib.Info.Header.BitCount, 24);
        EXPECT_EQ(firstDifference(dib, expected(f.name), f.tolerance), "");
    }
}

// Stops at its first step.
class CancelAtOnce : public PictureDecodeView {
public:
    bool step(int) override
    {
        // Counts the steps reported, so the test can see that progress reached this view at least
        // once.
        ++steps;
        // True at the first step asks the decode to stop.
        return true;
    }
    int steps = 0;
};

TEST_F(DecodeOnWorkerTest, CancelStopsTheDecoderAndLeavesTheImageAsItWas)
{
    for (const DecodedFile& f : decodedFiles) {
        SCOPED_TRACE(f.name);
        // The decoder waits at its first step until the stop reaches it: it must see it there.
        HeldDecode hold([](const PictureDecodeControl& control) { return control.stopRequested(); });
        CancelAtOnce view;
        TFastDIB dib;
        fill24(dib, pattern(2, 2));
        // A cancelled decode throws EPictureCancelled, distinct from EInvalidGraphic, and the
        // pre-filled DIB must stay intact.
        EXPECT_THROW(LoadPictureToDIB(dib, path(QString::fromLatin1(f.name))), EPictureCancelled);
        EXPECT_TRUE(hold.released());
        EXPECT_GE(view.steps, 1);
        EXPECT_EQ(firstDifference(dib, pattern(2, 2), 0), "") << "the image must stay as it was";
    }
    // A later decode is not stopped by the one before.
    TFastDIB dib;
    // Run after all the cancellations: the stop request must not outlive the decode it was made
    // for.
    ASSERT_EQ(LoadPictureToDIB(dib, path(QStringLiteral("w.png"))), 0);
    EXPECT_EQ(firstDifference(dib, picture, 0), "");
}

// ---- pictures in memory (scans) ------------------------------------------------------------------

// The layouts the scanner layer delivers, a few strips of rows high, with rows whose length is no
// multiple of four; the resolution travels with the picture.
TEST_F(PictureFileTest, ScansWidenTo24BitsAsTheyLook)
{
    // 97 pixels make RGB888 rows of 291 bytes and gray rows of 97, neither a multiple of four; 81
    // rows span several strips.
    const QImage colour = pattern(97, 81);
    const struct {
        const char* name;
        QImage picture;
    } rows[] = {
        {"colour", colour.convertToFormat(QImage::Format_RGB888)},
        {"gray", colour.convertToFormat(QImage::Format_Grayscale8)},
        {"one row", colour.copy(0, 7, 97, 1).convertToFormat(QImage::Format_RGB888)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QImage picture = r.picture;
        // 23622 dots per metre is 600 per inch and 11811 is 300, different on each axis so that a
        // swap would show.
        picture.setDotsPerMeterX(23622);
        picture.setDotsPerMeterY(11811);
        TFastDIB dib;
        // A null control: the conversion runs without progress or cancellation.
        DecodePictureImage(dib, picture, QStringLiteral("from the scanner"), nullptr);
        EXPECT_EQ(dib.Info.Header.BitCount, 24);
        EXPECT_EQ(firstDifference(dib, picture, 0), "");
        EXPECT_EQ(dib.Info.Header.XPelsPerMeter, 23622);
        EXPECT_EQ(dib.Info.Header.YPelsPerMeter, 11811);
    }
}

// A scan's conversion stops at the Cancel seen after its first step, and a scan whose rows
// would leave no memory to spare is refused with its size; either leaves the image as it was.
TEST_F(PictureFileTest, AScanIsCancelledOrRefusedWithoutTouchingTheImage)
{
    const QImage scan = pattern(96, 80).convertToFormat(QImage::Format_RGB888);
    const QString name = QStringLiteral("from the scanner");
    {
        // As with files, the conversion waits at its first step until the stop reaches it.
        HeldDecode hold([](const PictureDecodeControl& control) { return control.stopRequested(); });
        CancelAtOnce view;
        TFastDIB dib;
        fill24(dib, pattern(2, 2));
        // RunPictureDecode supplies the control that DecodePictureImage reports its steps to.
        EXPECT_THROW(RunPictureDecode([&](PictureDecodeControl& control) { DecodePictureImage(dib, scan, name, &control); }),
                     EPictureCancelled);
        EXPECT_TRUE(hold.held());
        EXPECT_TRUE(hold.released());
        // No step may follow the one at which the stop was seen.
        EXPECT_EQ(hold.laterSteps(), 0) << "the conversion goes no further than where it saw the stop";
        EXPECT_EQ(firstDifference(dib, pattern(2, 2), 0), "") << "the image must stay as it was";
    }
    // Resets the available-memory figure however the test leaves it.
    struct Restore {
        ~Restore() { SetAvailableMemoryBytes(0); }
    } restore;
    const QImage large = pattern(600, 400).convertToFormat(QImage::Format_RGB888);
    // 600 x 400 x 3 = 720,000 bytes fit into 800,000 but leave 80,000 spare, and the scan is
    // refused.
    SetAvailableMemoryBytes(800'000); // 720,000 bytes of 24-bit rows would leave next to nothing
    TFastDIB dib;
    fill24(dib, pattern(2, 2));
    try {
        DecodePictureImage(dib, large, name, nullptr);
        ADD_FAILURE() << "taken although it leaves no memory to spare";
    } catch (const EInvalidGraphic& e) {
        // The refusal names the picture's size, so the user learns why it was refused.
        EXPECT_TRUE(e.message().contains(QStringLiteral("600 x 400 pixels"))) << e.what();
    }
    EXPECT_EQ(firstDifference(dib, pattern(2, 2), 0), "");
    // With 8,000,000 bytes available the same conversion succeeds into the same DIB.
    SetAvailableMemoryBytes(8'000'000);
    DecodePictureImage(dib, large, name, nullptr);
    EXPECT_EQ(firstDifference(dib, large, 0), "");
}

TEST_F(PictureFileTest, PicturesLeavingNoMemoryToSpareAreRefusedWithTheirSize)
{
    // A 600 x 400 picture needs 720,000 bytes at 24 bits: it would fit into 800,000 bytes
    // available, but leave next to nothing.
    const QImage picture = pattern(600, 400);
    writeFileBytes(path(QStringLiteral("big.jpg")), rawJpeg(600, 400, 3, false));
    ASSERT_TRUE(picture.save(path(QStringLiteral("big.png"))));
    ASSERT_TRUE(picture.save(path(QStringLiteral("big.bmp"))));
    struct Restore {
        ~Restore() { SetAvailableMemoryBytes(0); }
    } restore;
    // JPEG, PNG and BMP each have their own reader, and each must apply the same check before
    // reading.
    for (const char* name : {"big.jpg", "big.png", "big.bmp"}) {
        SCOPED_TRACE(name);
        SetAvailableMemoryBytes(800'000);
        TFastDIB dib;
        fill24(dib, pattern(2, 2));
        try {
            LoadPictureToDIB(dib, path(QString::fromLatin1(name)));
            ADD_FAILURE() << "read although it leaves no memory to spare";
        } catch (const EInvalidGraphic& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("600 x 400 pixels"))) << e.what();
        }
        EXPECT_EQ(firstDifference(dib, pattern(2, 2), 0), "");
        SetAvailableMemoryBytes(8'000'000);
        EXPECT_EQ(LoadPictureToDIB(dib, path(QString::fromLatin1(name))), 0);
        EXPECT_EQ(dib.Info.Header.Width, 600);
    }
}

TEST_F(PictureFileTest, EveryKindOfPngReadsAsTheToolkitDrawsIt)
{
    // Every pixel has its own alpha from clear to opaque, so each PNG kind shows how transparency
    // is laid on white.
    QImage rgba(37, 29, QImage::Format_ARGB32);
    for (int y = 0; y < rgba.height(); ++y)
        for (int x = 0; x < rgba.width(); ++x)
            rgba.setPixel(x, y, qRgba(x * 7, y * 9, (x * y) & 0xFF, (x * 13 + y * 5) & 0xFF));
    // The indexed conversion keeps the alpha in the palette, giving the palette-alpha row.
    QImage indexed = rgba.convertToFormat(QImage::Format_Indexed8);
    const struct {
        const char* name;
        // Kinds the toolkit cannot write (grey with alpha, 2-bit grey, 16-bit RGB, interlaced,
        // pHYs chunks) are written with libpng instead.
        QImage picture;     // written by the toolkit; null: by libpng as below
        int colorType, bitDepth;
        bool interlaced;
        int tolerance;      // the toolkit's vector blending and its 16-bit rounding may be one off
        // 3780 pels per metre is about 96 per inch.
        int physUnit = -1;  // a pHYs chunk of this unit, written by libpng; -1: none
        quint32 physX = 0;
    } rows[] = {
        {"rgb8.png", rgba.convertToFormat(QImage::Format_RGB32), 0, 0, false, 0},
        {"rgba8.png", rgba, 0, 0, false, 1},
        {"gray8.png", rgba.convertToFormat(QImage::Format_Grayscale8), 0, 0, false, 0},
        {"gray16.png", rgba.convertToFormat(QImage::Format_Grayscale16), 0, 0, false, 1},
        {"rgba16.png", rgba.convertToFormat(QImage::Format_RGBA64), 0, 0, false, 1},
        {"mono.png", rgba.convertToFormat(QImage::Format_Mono), 0, 0, false, 0},
        {"palette-alpha.png", indexed, 0, 0, false, 1},
        {"gray-alpha.png", QImage(), PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 1},
        {"gray2.png", QImage(), PNG_COLOR_TYPE_GRAY, 2, false, 0},
        {"rgb16.png", QImage(), PNG_COLOR_TYPE_RGB, 16, false, 1},
        {"interlaced-rgb.png", QImage(), PNG_COLOR_TYPE_RGB, 8, true, 0},
        {"interlaced-rgba.png", QImage(), PNG_COLOR_TYPE_RGB_ALPHA, 8, true, 1},
        {"resolution-in-metres.png", QImage(), PNG_COLOR_TYPE_RGB, 8, false, 0, PNG_RESOLUTION_METER, 3780},
        // An aspect ratio only: the toolkit keeps its own resolution.
        {"aspect-ratio-only.png", QImage(), PNG_COLOR_TYPE_RGB, 8, false, 0, PNG_RESOLUTION_UNKNOWN, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QString name = path(QString::fromLatin1(r.name));
        if (r.picture.isNull())
            writePng(name, 37, 29, r.colorType, r.bitDepth, r.interlaced, r.physUnit, r.physX);
        else
            ASSERT_TRUE(r.picture.save(name));
        TFastDIB dib;
        ASSERT_EQ(LoadPictureToDIB(dib, name), 0);
        EXPECT_EQ(dib.Info.Header.BitCount, 24);
        // The reference is the toolkit's picture drawn on white, which covers both the alpha and
        // the bit-depth reduction.
        EXPECT_EQ(firstDifference(dib, drawnOnWhite(name), r.tolerance), "");
        const QImage toolkit(name);
        // The resolution must equal the toolkit's, including when there is no pHYs chunk or only
        // an aspect ratio.
        EXPECT_EQ(dib.Info.Header.XPelsPerMeter, toolkit.dotsPerMeterX());
        EXPECT_EQ(dib.Info.Header.YPelsPerMeter, toolkit.dotsPerMeterY());
    }
}

// Whether the row reader takes the file, or leaves it to the toolkit.
bool rowReaderTakes(const QString& name)
{
    // A file that cannot be opened counts as not taken.
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    TiffRows tiff(file);
    // Only the header is read: it decides whether the row reader decodes the file or leaves it to
    // the toolkit.
    return tiff.readHeader() && tiff.takes();
}

TEST_F(PictureFileTest, EveryKindOfTiffReadsAsTheToolkitReadsIt)
{
    // Short names for the libtiff constants, so that each row below fits on one line.
    constexpr int Gray = PHOTOMETRIC_MINISBLACK, Inverted = PHOTOMETRIC_MINISWHITE, Rgb = PHOTOMETRIC_RGB,
                  Palette = PHOTOMETRIC_PALETTE;
    constexpr int None = COMPRESSION_NONE, Deflate = COMPRESSION_ADOBE_DEFLATE, Lzw = COMPRESSION_LZW,
                  PackBits = COMPRESSION_PACKBITS;
    constexpr int Contig = PLANARCONFIG_CONTIG, Separate = PLANARCONFIG_SEPARATE, Associated = EXTRASAMPLE_ASSOCALPHA,
                  Unassociated = EXTRASAMPLE_UNASSALPHA, Unspecified = EXTRASAMPLE_UNSPECIFIED;
    const struct {
        const char* name;
        TiffKind kind;
        int width, height;
        bool rowReader; // read by the row reader; the other kinds stay with the toolkit
    } rows[] = {
        {"gray8.tif", {Gray, 8, 1, None, 0, 7}, 37, 29, true},
        {"gray8-deflate-one-strip.tif", {Gray, 8, 1, Deflate, 0, 0}, 37, 29, true},
        {"gray8-deflate-tiles.tif", {Gray, 8, 1, Deflate, 16, 0}, 37, 29, true},
        {"gray8-inverted-lzw.tif", {Inverted, 8, 1, Lzw, 0, 5}, 37, 29, true},
        {"gray16-deflate.tif", {Gray, 16, 1, Deflate, 0, 16}, 256, 256, true},
        {"gray16-lzw-tiles.tif", {Gray, 16, 1, Lzw, 32, 0}, 256, 256, true},
        {"mono-packbits.tif", {Gray, 1, 1, PackBits, 0, 8}, 37, 29, true},
        {"mono-inverted-tiles.tif", {Inverted, 1, 1, Deflate, 16, 0}, 37, 29, true},
        {"palette8-lzw.tif", {Palette, 8, 1, Lzw, 0, 4}, 37, 29, true},
        {"palette8-tiles.tif", {Palette, 8, 1, None, 16, 0}, 37, 29, true},
        {"rgb8-deflate.tif", {Rgb, 8, 3, Deflate, 0, 3}, 37, 29, true},
        {"rgb8-lzw-tiles.tif", {Rgb, 8, 3, Lzw, 16, 0}, 37, 29, true},
        {"rgb8-one-strip.tif", {Rgb, 8, 3, None, 0, 0}, 37, 29, true},
        // 16-bit samples count through every value over 65536 pixels; alpha ranges from clear to
        // opaque.
        {"rgb16-deflate.tif", {Rgb, 16, 3, Deflate, 0, 16}, 256, 256, true},
        {"rgb16-lzw-tiles-odd.tif", {Rgb, 16, 3, Lzw, 32, 0}, 255, 257, true},
        {"rgba8-unassociated-deflate.tif", {Rgb, 8, 4, Deflate, 0, 8, Contig, Unassociated}, 37, 29, true},
        {"rgba8-unassociated-lzw-tiles.tif", {Rgb, 8, 4, Lzw, 16, 0, Contig, Unassociated}, 37, 29, true},
        {"rgba8-associated-lzw.tif", {Rgb, 8, 4, Lzw, 0, 5, Contig, Associated}, 37, 29, true},
        {"rgba8-associated-tiles.tif", {Rgb, 8, 4, Deflate, 16, 0, Contig, Associated}, 37, 29, true},
        {"rgba8-unspecified.tif", {Rgb, 8, 4, Deflate, 0, 0, Contig, Unspecified}, 37, 29, true},
        {"rgba16-unassociated-deflate.tif", {Rgb, 16, 4, Deflate, 0, 16, Contig, Unassociated}, 256, 256, true},
        {"rgba16-unassociated-lzw-tiles.tif", {Rgb, 16, 4, Lzw, 32, 0, Contig, Unassociated}, 255, 257, true},
        {"rgba16-associated-deflate.tif", {Rgb, 16, 4, Deflate, 0, 7, Contig, Associated}, 256, 256, true},
        {"rgba16-associated-lzw-tiles.tif", {Rgb, 16, 4, Lzw, 16, 0, Contig, Associated}, 2201, 29, true},
        {"rgba16-unspecified-tiles.tif", {Rgb, 16, 4, Deflate, 16, 0, Contig, Unspecified}, 37, 29, true},
        {"rgb8-planes-deflate.tif", {Rgb, 8, 3, Deflate, 0, 8, Separate}, 37, 29, true},
        {"rgb8-planes-one-strip.tif", {Rgb, 8, 3, Lzw, 0, 0, Separate}, 37, 29, true},
        {"rgb8-planes-tiles.tif", {Rgb, 8, 3, Deflate, 16, 0, Separate}, 37, 29, true},
        // Left to the toolkit, read as before.
        {"rgba8-planes.tif", {Rgb, 8, 4, Deflate, 0, 8, Separate, Unassociated}, 37, 29, false},
        {"gray4.tif", {Gray, 4, 1, None, 0, 8}, 37, 29, false},
        {"palette4.tif", {Palette, 4, 1, Deflate, 0, 8}, 37, 29, false},
        {"gray8-alpha.tif", {Gray, 8, 2, Deflate, 0, 8, Contig, Unassociated}, 37, 29, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QString name = path(QString::fromLatin1(r.name));
        // Each row writes its own file and first checks which reader takes it, then that the
        // result matches the toolkit either way.
        writeTiff(name, r.width, r.height, r.kind);
        EXPECT_EQ(rowReaderTakes(name), r.rowReader);
        TFastDIB dib;
        ASSERT_EQ(LoadPictureToDIB(dib, name), 0);
        EXPECT_EQ(dib.Info.Header.BitCount, 24);
        // The toolkit's whole picture, widened to 24 bits as the program did before (transparent
        // parts laid on white).
        const QImage whole(name);
        // Pictures with alpha are compared drawn on white; opaque ones are widened to 24 bits
        // without blending.
        const QImage expected = whole.hasAlphaChannel() ? drawnOnWhite(name) : whole.convertToFormat(QImage::Format_BGR888);
        EXPECT_EQ(firstDifference(dib, expected, 0), "");
        EXPECT_EQ(dib.Info.Header.XPelsPerMeter, whole.dotsPerMeterX());
        EXPECT_EQ(dib.Info.Header.YPelsPerMeter, whole.dotsPerMeterY());
    }
}

TEST_F(PictureFileTest, TiffResolutionIsTheToolkits)
{
    // A plain 8-bit grey kind, so that only the resolution tags differ between rows.
    const TiffKind gray{PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_NONE, 0, 0};
    const struct {
        const char* name;
        int unit; // 0: none written
        float resolution;
        bool withoutUnitTag = false; // the resolution alone: its unit is inch by default
    } rows[] = {
        {"inch.tif", RESUNIT_INCH, 300},
        {"odd-inch.tif", RESUNIT_INCH, 1199.7f},
        {"cm.tif", RESUNIT_CENTIMETER, 47.25f},
        {"no-unit.tif", RESUNIT_NONE, 300},
        {"none.tif", 0, 0},
        {"unit-tag-missing.tif", RESUNIT_INCH, 600, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QString name = path(QString::fromLatin1(r.name));
        writeTiff(name, 5, 3, gray, r.unit, r.resolution, r.withoutUnitTag);
        // Every row must go through the row reader, so it is the row reader's resolution handling
        // that is compared with the toolkit's.
        ASSERT_TRUE(rowReaderTakes(name));
        TFastDIB dib;
        ASSERT_EQ(LoadPictureToDIB(dib, name), 0);
        const QImage toolkit(name);
        EXPECT_EQ(dib.Info.Header.XPelsPerMeter, toolkit.dotsPerMeterX());
        EXPECT_EQ(dib.Info.Header.YPelsPerMeter, toolkit.dotsPerMeterY());
    }
}

TEST_F(PictureFileTest, DamagedTiffsRaiseAndLeaveTheImageAlone)
{
    // Strips, tiles, 16-bit samples, alpha and separate planes: one damaged file for each of the
    // row reader's paths.
    const TiffKind strips{PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_ADOBE_DEFLATE, 0, 0};
    const TiffKind tiles{PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW, 16, 0};
    const TiffKind rgb16{PHOTOMETRIC_RGB, 16, 3, COMPRESSION_ADOBE_DEFLATE, 0, 7};
    const TiffKind rgba8{PHOTOMETRIC_RGB, 8, 4, COMPRESSION_LZW, 0, 9, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNASSALPHA};
    const TiffKind rgba16{PHOTOMETRIC_RGB, 16, 4, COMPRESSION_ADOBE_DEFLATE, 32, 0, PLANARCONFIG_CONTIG,
                          EXTRASAMPLE_ASSOCALPHA};
    writeTiff(path(QStringLiteral("strips.tif")), 300, 200, strips);
    writeTiff(path(QStringLiteral("tiles.tif")), 300, 200, tiles);
    writeTiff(path(QStringLiteral("rgb16.tif")), 300, 200, rgb16);
    writeTiff(path(QStringLiteral("rgba8.tif")), 300, 200, rgba8);
    const TiffKind planes{PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW, 0, 11, PLANARCONFIG_SEPARATE};
    writeTiff(path(QStringLiteral("rgba16.tif")), 300, 200, rgba16);
    writeTiff(path(QStringLiteral("planes.tif")), 300, 200, planes);
    const QByteArray stripFile = fileBytes(path(QStringLiteral("strips.tif")));
    const QByteArray tileFile = fileBytes(path(QStringLiteral("tiles.tif")));
    const QByteArray rgb16File = fileBytes(path(QStringLiteral("rgb16.tif")));
    const QByteArray rgba8File = fileBytes(path(QStringLiteral("rgba8.tif")));
    const QByteArray rgba16File = fileBytes(path(QStringLiteral("rgba16.tif")));
    const QByteArray planesFile = fileBytes(path(QStringLiteral("planes.tif")));
    // The directory sits at the end of a file libtiff writes: damage the pixel data before it.
    const auto scrambled = [](QByteArray bytes) {
        // Starts at byte 16, leaving the 8-byte header intact, and flips every third byte up to
        // half the file, where the pixel data lies.
        for (int i = 16; i < bytes.size() / 2; i += 3)
            bytes[i] = char(bytes[i] ^ 0xA5);
        return bytes;
    };
    const struct {
        const char* name;
        QByteArray content;
    } rows[] = {
        {"scrambled-strip.tif", scrambled(stripFile)},
        {"scrambled-tiles.tif", scrambled(tileFile)},
        {"scrambled-rgb16.tif", scrambled(rgb16File)},
        {"scrambled-rgba8.tif", scrambled(rgba8File)},
        {"scrambled-rgba16-tiles.tif", scrambled(rgba16File)},
        {"scrambled-planes.tif", scrambled(planesFile)},
        {"header-only.tif", stripFile.left(8)},
        {"no-directory.tif", QByteArray("II*\0\x08\0\0\0", 8)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        writeFileBytes(path(QString::fromLatin1(r.name)), r.content);
        TFastDIB dib;
        fill24(dib, pattern(2, 2));
        // Every row, whether damaged in its pixel data or in its structure, must throw and leave
        // the pre-filled DIB alone.
        EXPECT_THROW(LoadPictureToDIB(dib, path(QString::fromLatin1(r.name))), EInvalidGraphic);
        EXPECT_EQ(firstDifference(dib, pattern(2, 2), 0), "") << "the image must stay as it was";
    }
}

bool bmpRowReaderTakes(const QString& name)
{
    // Same as rowReaderTakes, for the BMP row reader.
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    BmpRows bmp(file);
    return bmp.readHeader() && bmp.takes();
}

TEST_F(PictureFileTest, EveryKindOfBmpReadsAsTheToolkitReadsIt)
{
    const struct {
        const char* name;
        BmpKind kind;
        bool rowReader; // read by the row reader; the other kinds stay with the toolkit
    } rows[] = {
        {"rgb24.bmp", {24}, true},
        {"rgb24-top-down.bmp", {24, 40, true}, true},
        {"rgb24-os2.bmp", {24, 12}, true},
        {"rgb24-gap.bmp", {24, 40, false, 0, 0, 0, 0, 9}, true},
        {"rgb24-offset-in-header.bmp", {24, 40, false, 0, 0, 0, 0, -20}, true},
        {"rgb32.bmp", {32}, true},
        {"rgb32-v5-no-alpha.bmp", {32, 124}, true},
        {"palette8.bmp", {8, 40, false, 256}, true},
        {"palette8-short-table.bmp", {8, 40, false, 16, 16}, true},
        {"palette8-os2.bmp", {8, 12, true, 256}, true},
        {"palette4.bmp", {4, 40, false, 16}, true},
        {"palette4-top-down-short.bmp", {4, 108, true, 5, 5}, true},
        {"mono.bmp", {1, 40, false, 2}, true},
        {"mono-v4.bmp", {1, 108, true, 2}, true},
        // Left to the toolkit, read as before.
        {"rgba32-v4.bmp", {32, 108, false, 0, 0, 0, 0xFF000000}, false},
        {"rgb16.bmp", {16}, false},
        {"bitfields32.bmp", {32, 40, false, 0, 0, 3}, false},
        {"mono-one-colour.bmp", {1, 40, false, 1, 1}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QString name = path(QString::fromLatin1(r.name));
        QByteArray bytes = bmpFile(37, 29, r.kind);
        // Compression 3 is BI_BITFIELDS, whose masks sit right after the 14-byte file header and
        // the 40-byte info header, at byte 54.
        if (r.kind.compression == 3) // the three masks follow the header
            bytes.insert(54, QByteArray::fromHex("0000ff0000ff0000ff000000"));
        writeFileBytes(name, bytes);
        EXPECT_EQ(bmpRowReaderTakes(name), r.rowReader);
        TFastDIB dib;
        ASSERT_EQ(LoadPictureToDIB(dib, name), 0);
        EXPECT_EQ(dib.Info.Header.BitCount, 24);
        const QImage whole(name);
        // Alpha is laid on white when the toolkit sees an alpha channel; otherwise the picture is
        // widened to 24 bits as it is.
        const QImage expected = whole.hasAlphaChannel() ? drawnOnWhite(name) : whole.convertToFormat(QImage::Format_BGR888);
        EXPECT_EQ(firstDifference(dib, expected, 0), "");
        EXPECT_EQ(dib.Info.Header.XPelsPerMeter, whole.dotsPerMeterX());
        EXPECT_EQ(dib.Info.Header.YPelsPerMeter, whole.dotsPerMeterY());
    }
}

// Run-length BMPs take the row reader's road: read as the toolkit reads them, and refused with the
// reason when their size or their data cannot be read.
TEST_F(PictureFileTest, RunLengthBmpsReadAsTheToolkitReadsThemAndRefusalsSayWhy)
{
    const QByteArray rle8 = testhelpers::runLengthBmp(5, 3, 8, QByteArray::fromHex("0301020200000005040506070800000005090001"));
    const QByteArray rle4 = testhelpers::runLengthBmp(7, 2, 4, QByteArray::fromHex("071200000007234567800001"));
    // Both run-length depths go through the row reader and must match the toolkit's picture pixel
    // for pixel.
    for (const auto& [name, bytes] : {std::pair{"rle8.bmp", rle8}, std::pair{"rle4.bmp", rle4}}) {
        SCOPED_TRACE(name);
        const QString file = path(QString::fromLatin1(name));
        writeFileBytes(file, bytes);
        EXPECT_TRUE(bmpRowReaderTakes(file));
        TFastDIB dib;
        ASSERT_EQ(LoadPictureToDIB(dib, file), 0);
        // The reference is converted to RGB32 so that firstDifference reads plain colours from it.
        EXPECT_EQ(firstDifference(dib, QImage(file).convertToFormat(QImage::Format_RGB32), 0), "");
    }

    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } refused[] = {
        // Beyond the toolkit's own reader, which gave no reason.
        {"huge.bmp", testhelpers::runLengthBmp(50000, 50000, 8, QByteArray("\0\1", 2)), "50000 x 50000 pixels"},
        {"cut.bmp", testhelpers::runLengthBmp(5, 3, 8, QByteArray::fromHex("000501")), "cut short"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        writeFileBytes(path(QString::fromLatin1(r.name)), r.bytes);
        TFastDIB dib;
        fill24(dib, pattern(2, 2));
        try {
            LoadPictureToDIB(dib, path(QString::fromLatin1(r.name)));
            ADD_FAILURE() << "read";
        } catch (const EInvalidGraphic& e) {
            // Each refusal must state its reason in the exception's message, checked by a fragment
            // of the text.
            EXPECT_TRUE(e.message().contains(QLatin1String(r.reason))) << e.what();
        }
        EXPECT_EQ(firstDifference(dib, pattern(2, 2), 0), "");
    }
}

TEST_F(PictureFileTest, BmpResolutionIsTheToolkits)
{
    // Zero, the common 96 and 300 per inch, the smallest positive value and a negative one: the
    // row reader must agree with the toolkit on each.
    for (const qint32 dpm : {0, 3780, 11811, 1, -3780}) {
        SCOPED_TRACE(dpm);
        const QString name = path(QStringLiteral("r%1.bmp").arg(dpm));
        // Only the resolution varies: a 24-bit, 40-byte-header, bottom-up file that the row reader
        // always takes.
        writeFileBytes(name, bmpFile(5, 3, {24, 40, false, 0, 0, 0, 0, 0, dpm}));
        ASSERT_TRUE(bmpRowReaderTakes(name));
        TFastDIB dib;
        ASSERT_EQ(LoadPictureToDIB(dib, name), 0);
        const QImage toolkit(name);
        EXPECT_EQ(dib.Info.Header.XPelsPerMeter, toolkit.dotsPerMeterX());
        EXPECT_EQ(dib.Info.Header.YPelsPerMeter, toolkit.dotsPerMeterY());
    }
}

} // namespace
