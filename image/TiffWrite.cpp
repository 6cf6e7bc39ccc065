// A 24-bit image into a TIFF file over libtiff, through the program's atomic file replacement.
#include "image/TiffWrite.h"

#include "image/TFastDIB.h"
#include "image/TiffDevice.h"
#include "platform/AtomicFile.h"

#include <QFileDevice>

#include <tiffio.h>

#include <algorithm>
#include <vector>

namespace {
namespace tiffout {

// Closes the handle however the write ends; the directory goes out with the close.
struct Handle {
    // Holds whatever openTiffDevice returned, and a null handle is left alone; cleanup runs as
    // fill returns, so before writeFileAtomically flushes and commits the device.
    TIFF* tif = nullptr;
    ~Handle()
    {
        if (tif)
            TIFFCleanup(tif);
    }
};

// Rows of a strip: about 256 KiB of RGB each, as libtiff proposes for the width.
bool writeStrips(TIFF* tif, const TFastDIB& image)
{
    const uint32_t width = uint32_t(image.Info.Header.Width);
    const uint32_t height = uint32_t(image.AbsHeight);
    // Asked only after WriteTiff has set the width, samples and bits, since libtiff sizes a row
    // from them.
    const uint32_t rowsPerStrip = TIFFDefaultStripSize(tif, 0);
    if (!TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip))
        return false;
    const size_t rowBytes = size_t(width) * 3;
    std::vector<quint8> strip(rowBytes * rowsPerStrip);
    uint32_t index = 0;
    // Example: 1000 rows at 64 rows a strip give strips 0 to 15, the last of 40 rows; index
    // numbers them from the top in file order.
    for (uint32_t top = 0; top < height; top += rowsPerStrip, ++index) {
        const uint32_t rows = std::min(rowsPerStrip, height - top);
        quint8* out = strip.data();
        for (uint32_t r = 0; r < rows; ++r) {
            // Memory rows are blue-green-red, bottom-up unless the header says otherwise.
            const auto* in = static_cast<const quint8*>(image.Scanlines[memoryRow(image, int(top + r))]);
            for (uint32_t x = 0; x < width; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
        // Only the rows filled are encoded, so a short last strip is not padded; a negative return
        // from libtiff ends the write.
        if (TIFFWriteEncodedStrip(tif, index, strip.data(), tmsize_t(rows * rowBytes)) < 0)
            return false;
    }
    return true;
}

} // namespace tiffout
} // namespace

int WriteTiff(const TFastDIB& image, const QString& fileName, int dpi, QString* error)
{
    // Only 24-bit pictures are taken; other depths are refused, not converted.
    if (!hasPixels(image) || image.Info.Header.BitCount != 24) {
        if (error)
            *error = QStringLiteral("No picture to write");
        return -1;
    }
    const auto fill = [&](QFileDevice& device, QString& reason) {
        TiffFailure failure;
        tiffout::Handle handle;
        handle.tif = openTiffDevice(&device, "w", &failure);
        TIFF* tif = handle.tif;
        // Each field is set only while every step before it succeeded, so the first failure skips
        // the rest, the strips included.
        bool ok = tif != nullptr;
        ok = ok && TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.Info.Header.Width));
        ok = ok && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.AbsHeight));
        ok = ok && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        ok = ok && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        ok = ok && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
        ok = ok && TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        ok = ok && TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
        ok = ok && TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
        // Horizontal differencing stores each sample as its difference from the one to its left,
        // which LZW then packs better; the picture stays lossless.
        ok = ok && TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL));
        // Without a dpi the file carries no resolution tags.
        if (ok && dpi > 0) {
            ok = TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH))
                && TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpi))
                && TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpi));
        }
        // The directory is written after the strips, so it can record their offsets and sizes.
        ok = ok && tiffout::writeStrips(tif, image) && TIFFWriteDirectory(tif);
        if (!ok)
            reason = failure.text[0] ? QString::fromLocal8Bit(failure.text) : QStringLiteral("The TIFF writer failed");
        return ok;
    };
    return writeFileAtomically(fileName, fill, error);
}
