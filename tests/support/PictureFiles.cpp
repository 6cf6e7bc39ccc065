// Picture files for the readers' tests.
#include "support/PictureFiles.h"

#include "image/TFastDIB.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace testhelpers {

// A 2 x 1 picture at 24 bits whose first pixel is (1, 2, 3), content a test can recognise
// afterwards.
void makePictureToKeep(TFastDIB& dib)
{
    dib.SetSize(2, 1, 24);
    dib.Pixels24[0][0] = TFColor{1, 2, 3};
}

// Returns an empty string when every pixel matches within `tolerance`, otherwise a description of
// the size mismatch or of the first differing pixel in row order; rows are looked up through
// memoryRow.
std::string pixelDifference(const TFastDIB& dib, const QImage& picture, int tolerance)
{
    if (dib.Info.Header.Width != picture.width() || dib.AbsHeight != picture.height())
        return "size " + std::to_string(dib.Info.Header.Width) + " x " + std::to_string(dib.AbsHeight);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const TFColor c = dib.GetPixel(memoryRow(dib, y), x);
            const QRgb want = picture.pixel(x, y);
            // Each channel is compared on its own and alpha is ignored: with tolerance 2, red 10
            // against 13 differs.
            if (std::abs(c.r - qRed(want)) > tolerance || std::abs(c.g - qGreen(want)) > tolerance
                || std::abs(c.b - qBlue(want)) > tolerance)
                return "row " + std::to_string(y) + " column " + std::to_string(x) + ": got "
                    + QString::number(qRgb(c.r, c.g, c.b) & 0xFFFFFF, 16).toStdString() + ", want "
                    + QString::number(want & 0xFFFFFF, 16).toStdString();
        }
    return {};
}

// Compresses a made-up picture with libjpeg into a memory buffer. For three components and
// `variant` > 0 the first component's sampling becomes 2 x 1 (variant 1) or 1 x 1 (any other);
// variant 0 keeps the library's defaults.
QByteArray rawJpeg(int width, int height, int components, bool progressive, int variant, int densityUnit, int density)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so that must be set before it, and every override
    // must come after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (components == 3 && variant > 0) {
        cinfo.comp_info[0].v_samp_factor = 1;
        cinfo.comp_info[0].h_samp_factor = variant == 1 ? 2 : 1;
    }
    if (progressive)
        jpeg_simple_progression(&cinfo);
    // Written after the defaults so it replaces the default JFIF density.
    cinfo.density_unit = UINT8(densityUnit);
    cinfo.X_density = cinfo.Y_density = UINT16(density);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width) * components);
    for (int y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = JSAMPLE((i * 7 + y * 13 + (i * y) % 31) & 0xFF);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest allocated `out` with malloc, hence std::free once the bytes are copied.
    QByteArray result(reinterpret_cast<const char*>(out), qsizetype(outSize));
    std::free(out);
    return result;
}

// Writes a TIFF through libtiff in the layout `k` describes. Pixels go out as tiles or strips,
// with separate planes written one after another.
void writeTiff(const QString& name, int width, int height, const TiffKind& k, int resolutionUnit, float resolution,
               bool resolutionWithoutUnit)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(name).constData(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(k.bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(k.samples));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(k.photometric));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(k.planar));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(k.compression));
    if (k.extraSample >= 0) {
        const uint16_t extra[] = {uint16_t(k.extraSample)};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    // A unit of 0 writes no resolution at all; resolutionWithoutUnit writes the two values without
    // the unit tag. Y is twice X, so the two axes differ.
    if (resolutionUnit) {
        if (!resolutionWithoutUnit)
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(resolutionUnit));
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, resolution);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, resolution * 2);
    }
    if (k.photometric == PHOTOMETRIC_PALETTE) {
        // The map has 2^bits entries; for 8 bits red spans 0 to 65535 exactly, since 255 × 257 =
        // 65535.
        std::vector<uint16_t> red(1u << k.bits), green(red.size()), blue(red.size());
        for (std::size_t i = 0; i < red.size(); ++i) {
            red[i] = uint16_t(i * 257);
            green[i] = uint16_t(65535 - i * 251); // not a multiple of 257: the rounding shows
            blue[i] = uint16_t((i * 4099) & 0xFFFF);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    // Sample `i` of row y, column x (samples of a pixel one after the other).
    const int perPixel = k.planar == PLANARCONFIG_CONTIG ? k.samples : 1;
    const auto stored = [&](int x, int y, int i) -> unsigned {
        if (k.bits == 16)
            return unsigned((y * width + x) * 1 + i * 977) & 0xFFFF;
        // For example, 4 bits at x = 1, y = 1, i = 0 gives 37 + 11 + 1 = 49, masked to 1.
        return unsigned(x * 37 + y * 11 + x * y + i * 71) & ((1u << k.bits) - 1);
    };
    // Premultiplied colours stay within their alpha: the toolkit's result for others varies.
    const auto sample = [&](int x, int y, int i) -> unsigned {
        const unsigned v = stored(x, y, i);
        // Colour samples are reduced modulo alpha (sample 3) + 1: value 49 with alpha 5 becomes 1.
        return k.extraSample == EXTRASAMPLE_ASSOCALPHA && i < 3 ? v % (stored(x, y, 3) + 1) : v;
    };
    // One stored row of `columns` pixels from column `left`, packed as the file holds it.
    const auto pack = [&](std::vector<uchar>& out, int left, int columns, int y, int plane) {
        std::fill(out.begin(), out.end(), 0);
        for (int x = 0; x < columns; ++x)
            for (int j = 0; j < perPixel; ++j) {
                const int i = k.planar == PLANARCONFIG_CONTIG ? j : plane;
                // Columns or rows outside the picture, at the far edges of tiles, are written as
                // zero.
                const unsigned v = left + x < width && y < height ? sample(left + x, y, i) : 0;
                const std::size_t at = std::size_t(x * perPixel + j);
                if (k.bits == 16)
                    reinterpret_cast<uint16_t*>(out.data())[at] = uint16_t(v);
                else if (k.bits == 8)
                    out[at] = uchar(v);
                else
                    out[at * k.bits / 8] |= uchar(v << (8 - k.bits - int(at * k.bits % 8)));
            }
    };
    const int planes = k.planar == PLANARCONFIG_CONTIG ? 1 : k.samples;
    if (k.tile) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(k.tile));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(k.tile));
        // These sizes depend on the tags already set, so the tile tags must come first.
        const std::size_t rowBytes = std::size_t(TIFFTileRowSize(tif));
        std::vector<uchar> row(rowBytes), tile(std::size_t(TIFFTileSize(tif)));
        for (int plane = 0; plane < planes; ++plane)
            for (int top = 0; top < height; top += k.tile)
                for (int left = 0; left < width; left += k.tile) {
                    for (int r = 0; r < k.tile; ++r) {
                        pack(row, left, k.tile, top + r, plane);
                        std::memcpy(tile.data() + std::size_t(r) * rowBytes, row.data(), rowBytes);
                    }
                    ASSERT_GE(TIFFWriteTile(tif, tile.data(), uint32_t(left), uint32_t(top), 0, uint16_t(plane)), 0);
                }
    } else {
        // 0 rows per strip means one strip of the whole height.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(k.rowsPerStrip ? k.rowsPerStrip : height));
        // Read only after every layout tag, on which the scanline size depends.
        std::vector<uchar> row(std::size_t(TIFFScanlineSize(tif)));
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < height; ++y) {
                pack(row, 0, width, y, plane);
                ASSERT_GE(TIFFWriteScanline(tif, row.data(), uint32_t(y), uint16_t(plane)), 0);
            }
    }
    TIFFClose(tif);
}

// Writes a PNG through libpng with rows of deterministic bytes, so the same pattern serves any
// colour type and depth. A negative physUnit writes no pHYs chunk; otherwise Y is twice X.
void writePng(const QString& name, int width, int height, int colorType, int bitDepth, bool interlaced, int physUnit,
              quint32 physX)
{
    FILE* file = std::fopen(QFile::encodeName(name).constData(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (physUnit >= 0)
        png_set_pHYs(png, info, physX, physX * 2, physUnit);
    png_write_info(png, info);
    const int channels = png_get_channels(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_byte> bytes(rowBytes * std::size_t(height));
    std::vector<png_bytep> pointers;
    for (std::size_t y = 0; y < std::size_t(height); ++y) {
        png_bytep row = bytes.data() + y * rowBytes;
        for (std::size_t i = 0; i < rowBytes; ++i)
            row[i] = png_byte((i * 37 + y * 11 + i / std::size_t(channels) * y) & 0xFF);
        pointers.push_back(row);
    }
    // Given every row at once, libpng performs the interlace passes itself.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Composites the picture, as Qt reads it, over white, giving an opaque RGB32 reference in which
// transparent parts show white; an unreadable file gives an empty canvas.
QImage drawnOnWhite(const QString& name)
{
    const QImage read(name);
    QImage canvas(read.size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(0, 0, read);
    return canvas;
}

// Builds a BMP in memory, little-endian: 14-byte file header, info header of `headerSize`, colour
// table (3-byte entries after a 12-byte header, else 4), optional gap, then rows padded to 4
// bytes.
QByteArray bmpFile(int width, int height, const BmpKind& k)
{
    QByteArray b;
    const auto put16 = [&b](quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto put32 = [&b](quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    const int entryBytes = k.headerSize == 12 ? 3 : 4;
    const qint64 tableEnd = 14 + k.headerSize + qint64(k.colors) * entryBytes;
    // For example, width 5 at 24 bits gives (120 + 31) / 32 × 4 = 16 bytes.
    const qint64 rowBytes = (qint64(width) * k.bits + 31) / 32 * 4;
    b.append("BM");
    put32(quint32(tableEnd + k.gap + rowBytes * height));
    put32(0);
    // A negative gap sets the pixel offset that many bytes before the end of the info header
    // without removing bytes: header 40 and gap -4 give 50.
    put32(quint32(k.gap < 0 ? 14 + k.headerSize + k.gap : tableEnd + k.gap));
    put32(quint32(k.headerSize));
    if (k.headerSize == 12) {
        put16(quint16(width));
        put16(quint16(height));
        put16(1);
        put16(quint16(k.bits));
    } else {
        put32(quint32(width));
        put32(quint32(k.topDown ? -height : height));
        put16(1);
        put16(quint16(k.bits));
        put32(k.compression);
        put32(quint32(rowBytes * height));
        put32(quint32(k.dotsPerMetre));
        put32(quint32(k.dotsPerMetre * 2));
        put32(k.colorsUsed);
        put32(0);
        if (k.headerSize >= 108) {
            put32(0x00FF0000); // red, green, blue and alpha masks
            put32(0x0000FF00);
            put32(0x000000FF);
            put32(k.alphaMask);
            // The fields written so far fill 56 bytes; the rest up to `headerSize` is zero, 52
            // bytes for 108.
            b.append(QByteArray(k.headerSize - 56, '\0'));
        }
    }
    for (int i = 0; i < k.colors; ++i) {
        b.append(char(i * 7)).append(char(255 - i)).append(char(i * 13 + 5));
        if (entryBytes == 4)
            b.append('\0');
    }
    if (k.gap > 0)
        b.append(QByteArray(k.gap, '\x77'));
    for (int y = 0; y < height; ++y)
        for (qint64 i = 0; i < rowBytes; ++i)
            b.append(char((i * 37 + y * 11 + (i * y) / 3) & 0xFF));
    return b;
}

// A real 16 x 16 baseline JPEG whose frame header is rewritten to claim `width` x `height`; the
// data stays 16 x 16.
QByteArray jpegClaiming(int width, int height)
{
    QByteArray jpeg = rawJpeg(16, 16, 3, false);
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    // After the marker come the 2-byte length and 1-byte precision, then height and width, each
    // big-endian in 16 bits.
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

// A 1 x 1 PNG whose header claims `width` x `height`, big-endian as PNG stores it.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(1, 1, QImage::Format_RGB32).save(&buffer, "PNG");
    // Width and height are the first 8 bytes of the IHDR data (offset 16); the chunk's CRC over
    // its type and 13 data bytes is made right again, so only the size can be refused.
    const auto put32 = [&png](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put32(16, width);
    put32(20, height);
    // 12 is where the chunk type begins after the 8-byte signature and 4-byte length; 17 is 4 type
    // bytes plus 13 data bytes; the CRC follows at 16 + 13 = 29.
    put32(29, quint32(crc32(0, reinterpret_cast<const Bytef*>(png.constData() + 12), 17)));
    return png;
}

// Wraps already encoded run-length data in a 40-byte-header BMP, with compression 1 for 8 bits and
// 2 otherwise; `data` is copied unchanged.
QByteArray runLengthBmp(int width, int height, int bits, const QByteArray& data, int colors)
{
    QByteArray b;
    const auto put16 = [&b](quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto put32 = [&b](quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    // For example, 16 colours give 14 + 40 + 64 = 118.
    const quint32 offset = quint32(14 + 40 + 4 * colors);
    b.append("BM");
    put32(quint32(offset + data.size()));
    put32(0);
    put32(offset);
    put32(40);
    put32(quint32(width));
    put32(quint32(height));
    put16(1);
    put16(quint16(bits));
    put32(bits == 8 ? 1 : 2);
    put32(quint32(data.size()));
    // 2835 dots per metre is about 72 per inch (2835 × 0.0254 ≈ 72.01).
    put32(2835);
    put32(2835);
    put32(quint32(colors));
    put32(0);
    for (int i = 0; i < colors; ++i)
        b.append(char(i * 7 + 3)).append(char(255 - i * 5)).append(char(i * 13 + 40)).append('\0');
    b.append(data);
    return b;
}

} // namespace testhelpers
