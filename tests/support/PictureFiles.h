// Picture files made byte by byte or through the format libraries, for the tests of the picture
// readers: every stored sample follows a pattern of its position, so a flipped, shifted or
// mis-coloured row shows.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <tiffio.h>

#include <string>

class TFastDIB;

namespace testhelpers {

// The first pixel of `dib` (24 bits) that differs from the picture by more than `tolerance` in a
// channel, as a message; empty when none.
std::string pixelDifference(const TFastDIB& dib, const QImage& picture, int tolerance = 0);

// A 2 x 1 picture whose first pixel has a red of 3: a read that fails or stops leaves it so.
void makePictureToKeep(TFastDIB& dib);

// How a TIFF made with libtiff by writeTiff stores its pixels.
struct TiffKind {
    int photometric, bits, samples;
    int compression;
    int tile;           // side of square tiles; 0: strips
    int rowsPerStrip;   // 0: the whole picture in one strip
    int planar = PLANARCONFIG_CONTIG;
    int extraSample = -1; // the kind of the fourth sample, -1: none
};

// A TIFF whose every stored sample follows a pattern of its position; 16-bit gray counts through
// every value a sample can take when the picture has 65536 pixels. The resolution is written
// when its unit is given, without the unit's tag when asked (the reader's default is inch).
void writeTiff(const QString& name, int width, int height, const TiffKind& k, int resolutionUnit = 0,
               float resolution = 0, bool resolutionWithoutUnit = false);

// A PNG written with libpng, for the kinds the toolkit does not write: every sample of every row
// follows a pattern of its position. With `physUnit` 0 (aspect ratio only) or 1 (metre) a pHYs
// chunk says `physX` across and twice that down.
void writePng(const QString& name, int width, int height, int colorType, int bitDepth, bool interlaced,
              int physUnit = -1, quint32 physX = 0);

// What the toolkit reads, laid on white as drawing it onto a fresh bitmap does.
QImage drawnOnWhite(const QString& name);

// A JPEG made with libjpeg directly; `variant` picks the chroma sampling (0: 4:2:0, 1: 4:2:2,
// 2: 4:4:4). The density is written in the JFIF header when its unit is 1 (inch) or 2 (cm).
QByteArray rawJpeg(int width, int height, int components, bool progressive, int variant = 0, int densityUnit = 0,
                   int density = 0);

// A small valid JPEG whose frame header claims another size: a decompression bomb.
QByteArray jpegClaiming(int width, int height);
// A 1 x 1 PNG whose header claims the given size, its checksum made right again.
QByteArray pngClaiming(quint32 width, quint32 height);

// How a BMP made byte by byte by bmpFile stores its pixels.
struct BmpKind {
    int bits;
    int headerSize = 40;   // 12: the OS/2 header
    bool topDown = false;
    int colors = 0;        // entries of the colour table written; 0: none
    quint32 colorsUsed = 0; // as the header says
    quint32 compression = 0;
    quint32 alphaMask = 0; // in the larger headers
    int gap = 0;           // bytes between the table and the rows; negative: the offset points into the header
    qint32 dotsPerMetre = 0;
};

// Every row's bytes follow a pattern of their position, so indices run past a short table too.
QByteArray bmpFile(int width, int height, const BmpKind& k);

// A run-length BMP (`bits` 8 or 4) of `width` x `height` with a 16-entry colour table, or of
// `colors` entries, whose pixel data is `data`; a negative height stores it top-down.
QByteArray runLengthBmp(int width, int height, int bits, const QByteArray& data, int colors = 16);

} // namespace testhelpers
