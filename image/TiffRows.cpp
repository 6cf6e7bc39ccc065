// TIFF rows into a 24-bit image over libtiff.
#include "image/TiffRows.h"

#include "image/TFastDIB.h"
#include "image/TiffDevice.h"

#include <QIODevice>
#include <QImage>
#include <QPainter>

#include <tiffio.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Rows of a strip read between two looks at the stop request: few enough to stop soon.
constexpr int StripRunRows = 32;

// A single allocation libtiff may make for one strip or tile: far beyond any real file's, short
// of what a made-up header would ask for.
constexpr tmsize_t MaxSingleAlloc = tmsize_t(1) << 30;

// How the stored samples of one row become blue-green-red.
enum class Layout {
    None,  // not taken
    Bits1, // one bit a pixel through the two-entry table
    Byte,  // one byte a pixel through the 256-entry table
    Gray16,
    Rgb8,
    Rgb8Planes, // red, then green, then blue, each filling its byte of every pixel
    Rgb16,
    // With alpha: staged as the toolkit's decoder gives them, then laid on white as it lays them.
    Rgba8Premultiplied, // associated alpha: colours as stored
    Rgba8Unassociated,  // colours premultiplied through libtiff's table, as the toolkit gets them
    Rgba8Unspecified,   // colours as stored, which the toolkit takes as not premultiplied
    Rgba16,             // samples as stored: the toolkit's own 64-bit layout
};

// Rows staged and laid on white at a time; runs start at multiples of it from the top, as the
// toolkit's widening runs do, so each row meets the same code.
constexpr int StageRows = 32;

// The toolkit's narrowing of 16-bit samples to 8 bits: division by 257, rounded.
inline quint8 gray16To8(unsigned v)
{
    v += 0x80;
    return quint8((v - (v >> 8)) >> 8);
}

// Dots per metre as the toolkit reckons them from a resolution and its unit; 0 for none.
qint32 dotsPerMetre(float resolution, uint16_t unit)
{
    double perMetre = 0;
    if (unit == RESUNIT_CENTIMETER)
        perMetre = double(resolution) * 100;
    else if (unit == RESUNIT_INCH)
        perMetre = double(resolution) * (100 / 2.54);
    if (!(perMetre >= 0.5) || perMetre >= std::numeric_limits<qint32>::max())
        return 0;
    return qint32(std::lround(perMetre));
}

} // namespace

struct TiffRows::State {
    QIODevice* source = nullptr;
    TIFF* tiff = nullptr;
    TiffFailure error;
    uint32_t width = 0, height = 0;
    Layout layout = Layout::None;
    std::array<quint32, 256> table{}; // blue, green, red of each stored value, from the low byte up
    bool tiled = false;
    uint32_t tileWidth = 0, tileLength = 0;
    qint32 dpmX = 0, dpmY = 0;

    void fail(const char* text)
    {
        if (!error.text[0])
            std::strncpy(error.text, text, sizeof error.text - 1);
    }
    void setEntry(int i, int r, int g, int b)
    {
        table[std::size_t(i)] = quint32(b) | quint32(g) << 8 | quint32(r) << 16;
    }
    QImage::Format staged = QImage::Format_Invalid; // the toolkit's picture format for the alpha kinds
    QImage stage;
    std::array<quint8, 256 * 256> premultiplied{}; // [alpha << 8 | value]
    // One stored row (`from`, as libtiff decodes it) as `width` blue-green-red pixels.
    void convert(const quint8* __restrict from, quint8* __restrict to) const;
    // Row `y` of the picture (of sample `plane` where they lie apart) into `out`; false when
    // memory ran out.
    bool put(const quint8* from, TFastDIB& out, int y, int plane);
};

bool TiffRows::State::put(const quint8* from, TFastDIB& out, int y, int plane)
{
    if (layout == Layout::Rgb8Planes) {
        quint8* to = static_cast<quint8*>(out.Scanlines[memoryRow(out, y)]) + (2 - plane);
        for (uint32_t x = 0; x < width; ++x, to += 3)
            *to = from[x];
        return true;
    }
    if (staged == QImage::Format_Invalid) {
        convert(from, static_cast<quint8*>(out.Scanlines[memoryRow(out, y)]));
        return true;
    }
    const int count = int(width);
    if (stage.isNull()) {
        stage = QImage(count, StageRows, staged);
        if (stage.isNull())
            return false;
    }
    const int row = y % StageRows;
    quint8* to = stage.scanLine(row);
    if (layout == Layout::Rgba16) {
        std::memcpy(to, from, std::size_t(count) * 8); // libtiff swaps to this machine's order
    } else {
        const bool table = layout == Layout::Rgba8Unassociated;
        const quint8* entries = premultiplied.data();
        auto* pixels = reinterpret_cast<quint32*>(to);
        for (int x = 0; x < count; ++x, from += 4) {
            const unsigned a = from[3];
            if (table)
                pixels[x] = qRgba(entries[a << 8 | from[0]], entries[a << 8 | from[1]], entries[a << 8 | from[2]],
                                  int(a));
            else
                pixels[x] = qRgba(from[0], from[1], from[2], int(a));
        }
    }
    if (row + 1 < StageRows && y + 1 < int(height))
        return true;
    // Laid on white as drawing onto a fresh bitmap does.
    const int rows = row + 1;
    QImage strip(count, rows, QImage::Format_RGB32);
    if (strip.isNull())
        return false;
    strip.fill(Qt::white);
    // Premultiplied colours above their alpha have no defined result: the toolkit's drawing of
    // them varies with where its buffers lie in memory.
    QPainter painter(&strip);
    painter.drawImage(0, 0, stage, 0, 0, count, rows);
    painter.end();
    strip = strip.convertToFormat(QImage::Format_BGR888);
    if (strip.isNull())
        return false;
    for (int r = 0; r < rows; ++r)
        std::memcpy(out.Scanlines[memoryRow(out, y - row + r)], strip.constScanLine(r), std::size_t(count) * 3);
    return true;
}

void TiffRows::State::convert(const quint8* __restrict from, quint8* __restrict to) const
{
    // Locals throughout: stores through `to` could otherwise change the members for the compiler.
    const uint32_t count = width;
    if (count == 0)
        return;
    switch (layout) {
    case Layout::Bits1:
    case Layout::Byte: {
        // Each pixel as one 4-byte store whose fourth byte the next pixel overwrites; the last
        // pixel, which may end the row's memory, takes three.
        const quint32* entries = table.data();
        const bool bits = layout == Layout::Bits1;
        const auto value = [from, bits](uint32_t x) -> unsigned {
            return bits ? (from[x >> 3] >> (7 - (x & 7))) & 1 : from[x];
        };
        for (uint32_t x = 0; x + 1 < count; ++x, to += 3)
            std::memcpy(to, &entries[value(x)], 4);
        const quint32 last = entries[value(count - 1)];
        to[0] = quint8(last);
        to[1] = quint8(last >> 8);
        to[2] = quint8(last >> 16);
        break;
    }
    case Layout::Gray16:
        for (uint32_t x = 0; x < count; ++x, to += 3) {
            quint16 v; // libtiff swaps the samples to this machine's order
            std::memcpy(&v, from + std::size_t(x) * 2, sizeof v);
            to[0] = to[1] = to[2] = gray16To8(v);
        }
        break;
    case Layout::Rgb8:
        for (uint32_t x = 0; x < count; ++x, from += 3, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
        break;
    case Layout::Rgb16:
        for (uint32_t x = 0; x < count; ++x, from += 6, to += 3) {
            quint16 v[3];
            std::memcpy(v, from, sizeof v);
            to[0] = gray16To8(v[2]);
            to[1] = gray16To8(v[1]);
            to[2] = gray16To8(v[0]);
        }
        break;
    case Layout::Rgb8Planes:
    case Layout::Rgba8Premultiplied:
    case Layout::Rgba8Unassociated:
    case Layout::Rgba8Unspecified:
    case Layout::Rgba16:
    case Layout::None:
        break;
    }
}

TiffRows::TiffRows(QIODevice& source)
    : d(std::make_unique<State>())
{
    d->source = &source;
}

TiffRows::~TiffRows()
{
    if (d->tiff)
        TIFFClose(d->tiff);
}

bool TiffRows::readHeader()
{
    d->tiff = openTiffDevice(d->source, "r", &d->error, MaxSingleAlloc);
    if (!d->tiff) {
        d->fail("No readable TIFF header");
        return false;
    }
    TIFF* tif = d->tiff;
    uint16_t photometric = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &d->width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &d->height)
        || !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) {
        d->fail("The picture's size or colours are missing");
        return false;
    }
    float resX = 0, resY = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &resX) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &resY)) {
        d->dpmX = dotsPerMetre(resX, unit);
        d->dpmY = dotsPerMetre(resY, unit);
    }

    uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    d->tiled = TIFFIsTiled(tif) != 0;
    if (d->tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &d->tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &d->tileLength);
        // Tiles of other sizes break the toolkit's reader: they stay with it.
        if (d->tileWidth == 0 || d->tileLength == 0 || d->tileWidth % 16 || d->tileLength % 16)
            return true;
    }
    if (format == SAMPLEFORMAT_IEEEFP || format == SAMPLEFORMAT_COMPLEXINT || format == SAMPLEFORMAT_COMPLEXIEEEFP)
        return true;

    // The same kinds, with the same colours, as the toolkit reads them.
    const bool gray = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    if (samples == 1 && gray && bits == 1) {
        const int black = photometric == PHOTOMETRIC_MINISBLACK ? 0 : 1;
        d->setEntry(black, 0, 0, 0);
        d->setEntry(1 - black, 255, 255, 255);
        d->layout = Layout::Bits1;
    } else if (samples == 1 && gray && bits == 8) {
        for (int i = 0; i < 256; ++i) {
            const int c = photometric == PHOTOMETRIC_MINISBLACK ? i : 255 - i;
            d->setEntry(i, c, c, c);
        }
        d->layout = Layout::Byte;
    } else if (samples == 1 && photometric == PHOTOMETRIC_PALETTE && bits == 8) {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
            return true; // the toolkit refuses it
        for (int i = 0; i < 256; ++i)
            d->setEntry(i, red[i] >> 8, green[i] >> 8, blue[i] >> 8); // the toolkit's high bytes
        d->layout = Layout::Byte;
    } else if (samples == 1 && photometric == PHOTOMETRIC_MINISBLACK && bits == 16) {
        d->layout = Layout::Gray16;
    } else if (samples == 3 && extraCount == 0 && photometric == PHOTOMETRIC_RGB && bits == 8
               && planar == PLANARCONFIG_CONTIG) {
        d->layout = Layout::Rgb8;
    } else if (samples == 3 && extraCount == 0 && photometric == PHOTOMETRIC_RGB && bits == 8
               && planar == PLANARCONFIG_SEPARATE) {
        d->layout = Layout::Rgb8Planes;
    } else if (samples == 3 && extraCount == 0 && photometric == PHOTOMETRIC_RGB && bits == 16
               && planar == PLANARCONFIG_CONTIG) {
        d->layout = Layout::Rgb16;
    } else if (samples == 4 && extraCount == 1 && photometric == PHOTOMETRIC_RGB && planar == PLANARCONFIG_CONTIG
               && (bits == 8 || bits == 16)) {
        const uint16_t kind = extra[0];
        if (bits == 16) {
            // Read raw by the toolkit: only associated alpha counts as premultiplied.
            d->layout = Layout::Rgba16;
            d->staged = kind == EXTRASAMPLE_ASSOCALPHA ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA64;
        } else if (kind == EXTRASAMPLE_UNASSALPHA) {
            // libtiff premultiplies, rounding to nearest.
            for (unsigned a = 0; a < 256; ++a)
                for (unsigned v = 0; v < 256; ++v)
                    d->premultiplied[a << 8 | v] = quint8((v * a + 127) / 255);
            d->layout = Layout::Rgba8Unassociated;
            d->staged = QImage::Format_ARGB32_Premultiplied;
        } else if (kind == EXTRASAMPLE_ASSOCALPHA) {
            d->layout = Layout::Rgba8Premultiplied;
            d->staged = QImage::Format_ARGB32_Premultiplied;
        } else if (kind == EXTRASAMPLE_UNSPECIFIED) {
            d->layout = Layout::Rgba8Unspecified;
            d->staged = QImage::Format_ARGB32;
        }
    }
    return true;
}

qint64 TiffRows::width() const
{
    return d->width;
}

qint64 TiffRows::height() const
{
    return d->height;
}

bool TiffRows::takes() const
{
    return d->tiff && d->layout != Layout::None;
}

qint32 TiffRows::dotsPerMeterX() const
{
    return d->dpmX;
}

qint32 TiffRows::dotsPerMeterY() const
{
    return d->dpmY;
}

QString TiffRows::lastError() const
{
    return QString::fromLatin1(d->error.text);
}

bool TiffRows::read(TFastDIB& image, const std::function<bool(qint64 done, qint64 total)>& step)
{
    if (!takes() || d->width == 0 || d->height == 0 || d->width > uint32_t(std::numeric_limits<qint32>::max() / 3)
        || d->height > uint32_t(std::numeric_limits<qint32>::max())) {
        d->fail("The picture's size cannot be read");
        return false;
    }
    TIFF* tif = d->tiff;
    const int width = int(d->width);
    const int height = int(d->height);
    // Bytes of one stored row, as libtiff decodes it.
    const tmsize_t rowBytes = TIFFScanlineSize(tif);
    if (rowBytes <= 0) {
        d->fail("The picture's rows cannot be read");
        return false;
    }
    TFastDIB out;
    out.UseGDI = image.UseGDI;
    out.SetSize(width, height, 24);
    if (!out.Bits || !out.Scanlines) {
        d->fail("Out of memory");
        return false;
    }
    // Samples lying apart are read plane after plane, each over the whole picture.
    const int planes = d->layout == Layout::Rgb8Planes ? 3 : 1;
    const qint64 total = qint64(planes) * height;
    auto stopped = [&](qint64 done) {
        if (step && !step(done, total)) {
            std::strncpy(d->error.text, "Cancelled", sizeof d->error.text - 1);
            return true;
        }
        return false;
    };

    if (!d->tiled) {
        // Row after row: libtiff keeps its decoder's place within a strip, however long it is.
        std::vector<quint8> row(static_cast<std::size_t>(rowBytes));
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < height; ++y) {
                if (TIFFReadScanline(tif, row.data(), uint32_t(y), uint16_t(plane)) < 0) {
                    d->fail("The file is damaged or cut short");
                    return false;
                }
                if (!d->put(row.data(), out, y, plane)) {
                    d->fail("Out of memory");
                    return false;
                }
                if (((y + 1) % StripRunRows == 0 || y + 1 == height) && stopped(qint64(plane) * height + y + 1))
                    return false;
            }
    } else {
        // One row of tiles at a time, laid side by side into a band of whole rows.
        const tmsize_t tileBytes = TIFFTileSize(tif);
        const tmsize_t tileRowBytes = TIFFTileRowSize(tif);
        const uint32_t across = (d->width + d->tileWidth - 1) / d->tileWidth;
        const tmsize_t bandRowBytes = tileRowBytes * tmsize_t(across); // covers rowBytes
        if (tileBytes <= 0 || tileRowBytes <= 0 || bandRowBytes < rowBytes
            || tileBytes < tileRowBytes * tmsize_t(d->tileLength)) {
            d->fail("The picture's tiles cannot be read");
            return false;
        }
        std::vector<quint8> tile(static_cast<std::size_t>(tileBytes));
        std::vector<quint8> band(std::size_t(bandRowBytes) * d->tileLength);
        for (int plane = 0; plane < planes; ++plane)
            for (uint32_t top = 0; top < d->height; top += d->tileLength) {
                const uint32_t rows = qMin(d->tileLength, d->height - top);
                for (uint32_t i = 0; i < across; ++i) {
                    if (TIFFReadTile(tif, tile.data(), i * d->tileWidth, top, 0, uint16_t(plane)) < 0) {
                        d->fail("The file is damaged or cut short");
                        return false;
                    }
                    for (uint32_t r = 0; r < rows; ++r)
                        std::memcpy(band.data() + std::size_t(r) * bandRowBytes + std::size_t(i) * tileRowBytes,
                                    tile.data() + std::size_t(r) * tileRowBytes, std::size_t(tileRowBytes));
                }
                for (uint32_t r = 0; r < rows; ++r)
                    if (!d->put(band.data() + std::size_t(r) * bandRowBytes, out, int(top + r), plane)) {
                        d->fail("Out of memory");
                        return false;
                    }
                if (stopped(qint64(plane) * height + top + rows))
                    return false;
            }
    }
    image.Assign(out);
    out.Release();
    return true;
}
