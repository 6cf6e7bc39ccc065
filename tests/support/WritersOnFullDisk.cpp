/*
 * Fills pictures with pseudo-random bytes and checks picture writers on a nearly full disk. For
 * each case, the write must fail with -1, leave the old file byte for byte, and leave no other
 * entry. The same write must then succeed once the disk is empty.
 */
#include "support/WritersOnFullDisk.h"

#include "image/TFastDIB.h"
#include "support/TestHelpers.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

namespace testhelpers {

void fillNoise(TFastDIB& image, int w, int h)
{
    image.SetSize(w, h, 24);
    // A linear congruential generator with a fixed seed, keeping its top byte at each step. Every
    // call of the same size gives the same picture.
    quint32 state = 12345;
    for (int y = 0; y < image.AbsHeight; ++y) {
        auto* row = static_cast<quint8*>(image.Scanlines[y]);
        for (int x = 0; x < 3 * w; ++x) {
            state = state * 1103515245u + 12345u;
            row[x] = quint8(state >> 24);
        }
    }
}

QImage noiseImage(int w, int h)
{
    TFastDIB dib;
    fillNoise(dib, w, h);
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto* p = static_cast<const quint8*>(dib.Scanlines[y]) + 3 * x;
            // Scanline bytes run blue, green, red, so they are reversed into qRgb.
            image.setPixel(x, y, qRgb(p[2], p[1], p[0]));
        }
    return image;
}

void expectFailsAndKeepsTheOldFile(SmallDisk& disk, const std::vector<WriterCase>& cases)
{
    const QString name = disk.path("picture");
    const QByteArray old(5000, 'o');
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.what);
        disk.empty();
        QFile::remove(name);
        ASSERT_NO_FATAL_FAILURE(writeFileBytes(name, old));
        // The disk is filled until only the case's number of free bytes remains, after the old
        // file is already written.
        ASSERT_TRUE(disk.fillLeaving(c.freeBytes));
        EXPECT_EQ(c.write(name, c.side), -1);
        EXPECT_EQ(fileBytes(name), old);
        // Only the old file remains, so no partial or temporary file may be left beside it.
        EXPECT_EQ(disk.entries(), QStringList{"picture"});

        // With room again the same writer goes through: the case failed for the disk alone.
        disk.empty();
        EXPECT_EQ(c.write(name, c.side), 0);
        EXPECT_NE(fileBytes(name), old);
    }
}

} // namespace testhelpers
