// The PNG row reader on files written by libpng and the toolkit: each kind laid on white as the
// toolkit draws it, the resolution as the toolkit reads it, progress over every pass of an
// interlaced picture, stop, and damaged files.
#include "image/PngRows.h"

#include "image/TFastDIB.h"
#include "support/FolderTest.h"
#include "support/PictureFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testhelpers::drawnOnWhite;
using testhelpers::writePng;

struct PngRead {
    bool header = false, taken = false, read = false;
    qint32 dpmX = 0, dpmY = 0;
    QString error;
    std::vector<std::pair<qint64, qint64>> steps; // done, total
};

PngRead readPng(const QString& name, TFastDIB& dib, int stopAt = 0)
{
    QFile file(name);
    PngRead r;
    if (!file.open(QIODevice::ReadOnly))
        return r;
    PngRows rows(file);
    r.header = rows.readHeader();
    r.taken = r.header && rows.takes();
    r.dpmX = rows.dotsPerMeterX();
    r.dpmY = rows.dotsPerMeterY();
    if (r.taken)
        r.read = rows.read(dib, [&r, stopAt](qint64 done, qint64 total) {
            r.steps.emplace_back(done, total);
            return int(r.steps.size()) != stopAt;
        });
    r.error = rows.lastError();
    return r;
}

class PngRowsTest : public testhelpers::FolderTest {
protected:
    QString path(const char* name) const { return file(QString::fromLatin1(name)); }
};

TEST_F(PngRowsTest, EveryKindReadsAsTheToolkitDrawsIt)
{
    const struct {
        const char* name;
        int colorType, bitDepth;
        bool interlaced;
        bool taken;
        int tolerance; // the toolkit's blending may be one off; its 16-bit rounding is libpng's scaling
    } rows[] = {
        {"rgb8.png", PNG_COLOR_TYPE_RGB, 8, false, true, 0},
        {"rgba8.png", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, true, 1},
        {"gray2.png", PNG_COLOR_TYPE_GRAY, 2, false, true, 0},
        {"gray16.png", PNG_COLOR_TYPE_GRAY, 16, false, true, 0},
        {"gray-alpha.png", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, true, 1},
        {"rgb16.png", PNG_COLOR_TYPE_RGB, 16, false, true, 0},
        {"interlaced-rgb.png", PNG_COLOR_TYPE_RGB, 8, true, true, 0},
        // Needs the whole picture before it can be laid on white: left to the toolkit.
        {"interlaced-rgba.png", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        writePng(path(r.name), 37, 29, r.colorType, r.bitDepth, r.interlaced);
        TFastDIB dib;
        const PngRead read = readPng(path(r.name), dib);
        ASSERT_TRUE(read.header) << read.error.toStdString();
        ASSERT_EQ(read.taken, r.taken);
        if (!r.taken)
            continue;
        ASSERT_TRUE(read.read) << read.error.toStdString();
        EXPECT_EQ(dib.Info.Header.BitCount, 24);
        EXPECT_EQ(testhelpers::pixelDifference(dib, drawnOnWhite(path(r.name)), r.tolerance), "");
    }
}

// The reader names a resolution only where the toolkit takes one from the file; otherwise 0, and
// the toolkit keeps its own.
TEST_F(PngRowsTest, ResolutionIsNamedWhereTheToolkitTakesOne)
{
    const struct {
        const char* name;
        int unit; // -1: no pHYs chunk
        quint32 perUnit;
        bool named;
    } rows[] = {
        {"metres.png", PNG_RESOLUTION_METER, 3780, true},
        {"aspect-ratio-only.png", PNG_RESOLUTION_UNKNOWN, 3, false},
        {"none.png", -1, 0, false},
    };
    const QImage blank(1, 1, QImage::Format_RGB32);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        writePng(path(r.name), 6, 4, PNG_COLOR_TYPE_RGB, 8, false, r.unit, r.perUnit);
        TFastDIB dib;
        const PngRead read = readPng(path(r.name), dib);
        ASSERT_TRUE(read.read) << read.error.toStdString();
        const QImage toolkit(path(r.name));
        if (r.named) {
            EXPECT_EQ(read.dpmX, toolkit.dotsPerMeterX());
            EXPECT_EQ(read.dpmY, toolkit.dotsPerMeterY());
            EXPECT_EQ(read.dpmY, 2 * read.dpmX);
        } else {
            EXPECT_EQ(read.dpmX, 0);
            EXPECT_EQ(read.dpmY, 0);
            EXPECT_EQ(toolkit.dotsPerMeterX(), blank.dotsPerMeterX()) << "the toolkit keeps its own";
        }
    }
}

// Progress runs once over all rows of all passes: an interlaced picture is not done after its
// first pass. A stop at any step fails the read and leaves the image as it was.
TEST_F(PngRowsTest, ProgressCountsEveryPassAndAStopEndsTheRead)
{
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        const char* name = interlaced ? "interlaced.png" : "plain.png";
        writePng(path(name), 50, 100, PNG_COLOR_TYPE_RGB, 8, interlaced);
        TFastDIB dib;
        const PngRead read = readPng(path(name), dib);
        ASSERT_TRUE(read.read) << read.error.toStdString();
        ASSERT_GE(read.steps.size(), 2u);
        const qint64 total = read.steps.back().second;
        for (std::size_t i = 0; i < read.steps.size(); ++i) {
            EXPECT_EQ(read.steps[i].second, total);
            if (i > 0) {
                EXPECT_GT(read.steps[i].first, read.steps[i - 1].first);
            }
            if (i + 1 < read.steps.size()) {
                EXPECT_LT(read.steps[i].first, total) << "done at step " << i + 1 << " of " << read.steps.size();
            }
        }
        EXPECT_EQ(read.steps.back().first, total);

        for (const int stopAt : {1, int(read.steps.size())}) {
            SCOPED_TRACE(stopAt);
            TFastDIB kept;
            testhelpers::makePictureToKeep(kept);
            const PngRead stopped = readPng(path(name), kept, stopAt);
            EXPECT_FALSE(stopped.read);
            EXPECT_EQ(stopped.error, QStringLiteral("Cancelled"));
            EXPECT_EQ(int(stopped.steps.size()), stopAt);
            EXPECT_EQ(kept.Info.Header.Width, 2);
            EXPECT_EQ(kept.Pixels24[0][0].r, 3);
        }
    }
}

TEST_F(PngRowsTest, DamagedFilesFailWithAReasonAndLeaveTheImage)
{
    writePng(path("good.png"), 40, 30, PNG_COLOR_TYPE_RGB, 8, false);
    QFile good(path("good.png"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    QByteArray scrambled = bytes;
    for (qsizetype i = 60; i < scrambled.size() - 20; i += 7)
        scrambled[i] = char(scrambled[i] ^ 0x5A);
    const struct {
        const char* name;
        QByteArray content;
        bool headerReads;
    } rows[] = {
        {"not a png", QByteArray("this is no picture"), false},
        {"signature only", bytes.left(8), false},
        {"rows cut short", bytes.left(bytes.size() / 2), true},
        {"rows damaged", scrambled, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TFastDIB dib;
        testhelpers::makePictureToKeep(dib);
        const PngRead read = readPng(write(QStringLiteral("damaged.png"), r.content), dib);
        EXPECT_EQ(read.header, r.headerReads);
        EXPECT_FALSE(read.read);
        EXPECT_FALSE(read.error.isEmpty());
        EXPECT_EQ(dib.Info.Header.Width, 2);
        EXPECT_EQ(dib.Pixels24[0][0].r, 3);
    }
}

} // namespace
