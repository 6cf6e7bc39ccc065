// The TIFF row reader on files written by libtiff: kinds of strips, tiles and planes read as the
// toolkit reads them, the resolution as the toolkit reads it, progress over every plane, stop, and
// the file read without a mapping of it.
#include "image/TiffRows.h"

#include "image/TFastDIB.h"
#include "support/FolderTest.h"
#include "support/PictureFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using testhelpers::TiffKind;
using testhelpers::writeTiff;

struct TiffRead {
    bool header = false, taken = false, read = false;
    qint32 dpmX = 0, dpmY = 0;
    QString error;
    std::vector<std::pair<qint64, qint64>> steps; // done, total
};

// Reads the file with the row reader; `atStep` runs at each step and says whether to go on.
TiffRead readTiff(const QString& name, TFastDIB& dib, const std::function<bool(int step)>& atStep = {})
{
    QFile file(name);
    TiffRead r;
    if (!file.open(QIODevice::ReadOnly))
        return r;
    TiffRows rows(file);
    r.header = rows.readHeader();
    r.taken = r.header && rows.takes();
    r.dpmX = rows.dotsPerMeterX();
    r.dpmY = rows.dotsPerMeterY();
    if (r.taken)
        r.read = rows.read(dib, [&r, &atStep](qint64 done, qint64 total) {
            r.steps.emplace_back(done, total);
            return !atStep || atStep(int(r.steps.size()));
        });
    r.error = rows.lastError();
    return r;
}

class TiffRowsTest : public testhelpers::FolderTest {
protected:
    QString path(const char* name) const { return file(QString::fromLatin1(name)); }
};

TEST_F(TiffRowsTest, KindsOfStripsTilesAndPlanesReadAsTheToolkitReadsThem)
{
    const struct {
        const char* name;
        TiffKind kind;
    } rows[] = {
        {"gray8-deflate.tif", {PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_ADOBE_DEFLATE, 0, 7}},
        {"gray16-one-strip.tif", {PHOTOMETRIC_MINISBLACK, 16, 1, COMPRESSION_NONE, 0, 0}},
        {"mono-inverted.tif", {PHOTOMETRIC_MINISWHITE, 1, 1, COMPRESSION_PACKBITS, 0, 8}},
        {"palette8-tiles.tif", {PHOTOMETRIC_PALETTE, 8, 1, COMPRESSION_LZW, 16, 0}},
        {"rgb8-one-strip.tif", {PHOTOMETRIC_RGB, 8, 3, COMPRESSION_NONE, 0, 0}},
        {"rgb16-tiles.tif", {PHOTOMETRIC_RGB, 16, 3, COMPRESSION_LZW, 32, 0}},
        {"rgb8-planes.tif", {PHOTOMETRIC_RGB, 8, 3, COMPRESSION_ADOBE_DEFLATE, 0, 5, PLANARCONFIG_SEPARATE}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        writeTiff(path(r.name), 37, 29, r.kind);
        TFastDIB dib;
        const TiffRead read = readTiff(path(r.name), dib);
        ASSERT_TRUE(read.taken) << read.error.toStdString();
        ASSERT_TRUE(read.read) << read.error.toStdString();
        EXPECT_EQ(testhelpers::pixelDifference(dib, QImage(path(r.name)).convertToFormat(QImage::Format_BGR888)), "");
    }
}

// The reader names a resolution only where the toolkit takes one from the file; otherwise 0, and
// the toolkit keeps its own.
TEST_F(TiffRowsTest, ResolutionIsNamedWhereTheToolkitTakesOne)
{
    const TiffKind gray{PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_NONE, 0, 0};
    const struct {
        const char* name;
        int unit; // 0: no resolution written
        float resolution;
        bool withoutUnitTag;
        bool named;
    } rows[] = {
        {"inch.tif", RESUNIT_INCH, 300, false, true},
        {"centimetre.tif", RESUNIT_CENTIMETER, 47.25f, false, true},
        {"unit-tag-missing.tif", RESUNIT_INCH, 600, true, true}, // inch by default
        {"no-unit.tif", RESUNIT_NONE, 300, false, false},
        {"none.tif", 0, 0, false, false},
    };
    const QImage blank(1, 1, QImage::Format_RGB32);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        writeTiff(path(r.name), 5, 3, gray, r.unit, r.resolution, r.withoutUnitTag);
        TFastDIB dib;
        const TiffRead read = readTiff(path(r.name), dib);
        ASSERT_TRUE(read.read) << read.error.toStdString();
        const QImage toolkit(path(r.name));
        if (r.named) {
            EXPECT_EQ(read.dpmX, toolkit.dotsPerMeterX());
            EXPECT_EQ(read.dpmY, toolkit.dotsPerMeterY());
            EXPECT_GT(read.dpmX, 0);
        } else {
            EXPECT_EQ(read.dpmX, 0);
            EXPECT_EQ(read.dpmY, 0);
            EXPECT_EQ(toolkit.dotsPerMeterX(), blank.dotsPerMeterX()) << "the toolkit keeps its own";
        }
    }
}

// Progress runs once over the rows of every plane; a stop at any step fails the read and leaves
// the image as it was.
TEST_F(TiffRowsTest, ProgressCountsEveryPlaneAndAStopEndsTheRead)
{
    const struct {
        const char* name;
        TiffKind kind;
    } rows[] = {
        {"strips.tif", {PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW, 0, 10}},
        {"tiles.tif", {PHOTOMETRIC_RGB, 8, 3, COMPRESSION_ADOBE_DEFLATE, 16, 0}},
        {"planes.tif", {PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW, 0, 10, PLANARCONFIG_SEPARATE}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        writeTiff(path(r.name), 40, 100, r.kind);
        TFastDIB dib;
        const TiffRead read = readTiff(path(r.name), dib);
        ASSERT_TRUE(read.read) << read.error.toStdString();
        ASSERT_GE(read.steps.size(), 2u);
        const qint64 total = read.steps.back().second;
        for (std::size_t i = 0; i < read.steps.size(); ++i) {
            EXPECT_EQ(read.steps[i].second, total);
            if (i > 0) {
                EXPECT_GT(read.steps[i].first, read.steps[i - 1].first);
            }
            if (i + 1 < read.steps.size()) {
                EXPECT_LT(read.steps[i].first, total);
            }
        }
        EXPECT_EQ(read.steps.back().first, total);

        for (const int stopAt : {1, int(read.steps.size())}) {
            SCOPED_TRACE(stopAt);
            TFastDIB kept;
            testhelpers::makePictureToKeep(kept);
            const TiffRead stopped = readTiff(path(r.name), kept, [stopAt](int step) { return step != stopAt; });
            EXPECT_FALSE(stopped.read);
            EXPECT_EQ(stopped.error, QStringLiteral("Cancelled"));
            EXPECT_EQ(int(stopped.steps.size()), stopAt);
            EXPECT_EQ(kept.Info.Header.Width, 2);
            EXPECT_EQ(kept.Pixels24[0][0].r, 3);
        }
    }
}

// The file's pages are read as the rows pass, never mapped: a mapping would count the whole file
// beside the picture for as long as the read runs.
TEST_F(TiffRowsTest, TheFileIsNeverMapped)
{
    for (const int compression : {COMPRESSION_NONE, COMPRESSION_ADOBE_DEFLATE}) {
        SCOPED_TRACE(compression);
        const char* name = compression == COMPRESSION_NONE ? "plain.tif" : "deflate.tif";
        writeTiff(path(name), 64, 200, {PHOTOMETRIC_RGB, 16, 3, compression, 0, 0});
        const QString canonical = QFileInfo(path(name)).canonicalFilePath();
        int mappedAt = 0;
        TFastDIB dib;
        const TiffRead read = readTiff(path(name), dib, [&](int step) {
            QFile maps(QStringLiteral("/proc/self/maps"));
            if (maps.open(QIODevice::ReadOnly) && !mappedAt && QString::fromLocal8Bit(maps.readAll()).contains(canonical))
                mappedAt = step;
            return true;
        });
        ASSERT_TRUE(read.read) << read.error.toStdString();
        EXPECT_EQ(mappedAt, 0) << "the file was mapped at step " << mappedAt;
    }
}

TEST_F(TiffRowsTest, DamagedFilesFailWithAReason)
{
    writeTiff(path("good.tif"), 60, 40, {PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_ADOBE_DEFLATE, 0, 0});
    QFile good(path("good.tif"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    QByteArray scrambled = good.readAll();
    // The directory sits at the end of a file libtiff writes: damage the pixel data before it.
    for (qsizetype i = 16; i < scrambled.size() / 2; i += 3)
        scrambled[i] = char(scrambled[i] ^ 0xA5);
    const struct {
        const char* name;
        QByteArray content;
        bool headerReads;
    } rows[] = {
        {"header only", scrambled.left(8), false},
        {"no directory", QByteArray("II*\0\x08\0\0\0", 8), false},
        {"pixels damaged", scrambled, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TFastDIB dib;
        testhelpers::makePictureToKeep(dib);
        const TiffRead read = readTiff(write(QStringLiteral("damaged.tif"), r.content), dib);
        EXPECT_EQ(read.header, r.headerReads);
        EXPECT_FALSE(read.read);
        EXPECT_FALSE(read.error.isEmpty());
        EXPECT_EQ(dib.Pixels24[0][0].r, 3);
    }
}

} // namespace
