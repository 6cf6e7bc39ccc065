// A 24-bit image into a TIFF file over libtiff, through the program's atomic file replacement.
#include "image/TiffWrite.h"

#include "image/TFastDIB.h"
#include "platform/AtomicFile.h"

#include <QFileDevice>

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {
namespace tiffout {

struct Failure {
    char text[200] = {};
};

int onError(TIFF*, void* user, const char*, const char* format, va_list ap)
{
    auto* failure = static_cast<Failure*>(user);
    if (!failure->text[0]) // the first one says what went wrong; the rest follow from it
        std::vsnprintf(failure->text, sizeof failure->text, format, ap);
    return 1; // handled: nothing on the console
}

int onWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

QFileDevice* deviceOf(thandle_t handle)
{
    return static_cast<QFileDevice*>(handle);
}

tmsize_t readProc(thandle_t handle, void* data, tmsize_t size)
{
    return tmsize_t(deviceOf(handle)->read(static_cast<char*>(data), qint64(size)));
}

tmsize_t writeProc(thandle_t handle, void* data, tmsize_t size)
{
    return tmsize_t(deviceOf(handle)->write(static_cast<const char*>(data), qint64(size)));
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    QFileDevice* device = deviceOf(handle);
    qint64 to = qint64(offset);
    if (whence == SEEK_CUR)
        to += device->pos();
    else if (whence == SEEK_END)
        to += device->size();
    if (to < 0 || !device->seek(to))
        return toff_t(-1);
    return toff_t(device->pos());
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return toff_t(deviceOf(handle)->size());
}

int mapProc(thandle_t, void**, toff_t*)
{
    return 0;
}

void unmapProc(thandle_t, void*, toff_t) {}

// Closes the handle however the write ends; the directory goes out with the close.
struct Handle {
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
    const uint32_t rowsPerStrip = TIFFDefaultStripSize(tif, 0);
    if (!TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip))
        return false;
    const size_t rowBytes = size_t(width) * 3;
    std::vector<quint8> strip(rowBytes * rowsPerStrip);
    uint32_t index = 0;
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
        if (TIFFWriteEncodedStrip(tif, index, strip.data(), tmsize_t(rows * rowBytes)) < 0)
            return false;
    }
    return true;
}

} // namespace tiffout
} // namespace

int WriteTiff(const TFastDIB& image, const QString& fileName, int dpi, QString* error)
{
    if (!hasPixels(image) || image.Info.Header.BitCount != 24) {
        if (error)
            *error = QStringLiteral("No picture to write");
        return -1;
    }
    const auto fill = [&](QFileDevice& device, QString& reason) {
        tiffout::Failure failure;
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (!options) {
            reason = QStringLiteral("Out of memory");
            return false;
        }
        TIFFOpenOptionsSetErrorHandlerExtR(options, tiffout::onError, &failure);
        TIFFOpenOptionsSetWarningHandlerExtR(options, tiffout::onWarning, nullptr);
        tiffout::Handle handle;
        // "m": no mapping of a file being written.
        handle.tif = TIFFClientOpenExt("picture", "wm", &device, tiffout::readProc, tiffout::writeProc,
                                       tiffout::seekProc, tiffout::closeProc, tiffout::sizeProc, tiffout::mapProc,
                                       tiffout::unmapProc, options);
        TIFFOpenOptionsFree(options);
        TIFF* tif = handle.tif;
        bool ok = tif != nullptr;
        ok = ok && TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.Info.Header.Width));
        ok = ok && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.AbsHeight));
        ok = ok && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        ok = ok && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        ok = ok && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
        ok = ok && TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        ok = ok && TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
        ok = ok && TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
        ok = ok && TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL));
        if (ok && dpi > 0) {
            ok = TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH))
                && TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpi))
                && TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpi));
        }
        ok = ok && tiffout::writeStrips(tif, image) && TIFFWriteDirectory(tif);
        if (!ok)
            reason = failure.text[0] ? QString::fromLocal8Bit(failure.text) : QStringLiteral("The TIFF writer failed");
        return ok;
    };
    return writeFileAtomically(fileName, fill, error);
}
