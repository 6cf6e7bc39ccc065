/*
 * Connects libtiff to a Qt device through client callbacks: reads, writes, seeks and sizes go to
 * the device, closing leaves it open, and mapping is refused. openTiffDevice sets open options so
 * errors land in the caller's TiffFailure, warnings are dropped and an optional allocation bound
 * applies.
 */
#include "image/TiffDevice.h"

#include <QIODevice>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int onError(TIFF*, void* user, const char*, const char* format, va_list ap)
{
    auto* failure = static_cast<TiffFailure*>(user);
    // Only the first message is kept; vsnprintf cuts it to the 200-byte buffer and ends it with a
    // zero.
    if (!failure->text[0])
        std::vsnprintf(failure->text, sizeof failure->text, format, ap);
    return 1; // handled: nothing on the console
}

int onWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

QIODevice* deviceOf(thandle_t handle)
{
    return static_cast<QIODevice*>(handle);
}

tmsize_t readProc(thandle_t handle, void* data, tmsize_t size)
{
    return tmsize_t(deviceOf(handle)->read(static_cast<char*>(data), qint64(size)));
}

tmsize_t writeProc(thandle_t handle, void* data, tmsize_t size)
{
    QIODevice* device = deviceOf(handle);
    // Returning -1 makes libtiff treat the write as failed, as for a device opened only for
    // reading.
    if (!device->isWritable())
        return -1;
    return tmsize_t(device->write(static_cast<const char*>(data), qint64(size)));
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    QIODevice* device = deviceOf(handle);
    qint64 to = qint64(offset);
    // Makes the offset absolute: SEEK_END with offset -8 on a 100-byte device seeks to 92.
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
    return 0; // the device belongs to the caller
}

toff_t sizeProc(thandle_t handle)
{
    return toff_t(deviceOf(handle)->size());
}

int mapProc(thandle_t, void**, toff_t*)
{
    // Returning 0 reports that no mapping was made.
    return 0;
}

void unmapProc(thandle_t, void*, toff_t) {}

} // namespace

TIFF* openTiffDevice(QIODevice* device, const char* mode, TiffFailure* failure, tmsize_t maxSingleAlloc)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        // strncpy stops one byte short, so the struct's zeroed last byte ends the text.
        if (!failure->text[0])
            std::strncpy(failure->text, "Out of memory", sizeof failure->text - 1);
        return nullptr;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, failure);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, nullptr);
    if (maxSingleAlloc > 0)
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, maxSingleAlloc);
    // "m": no mapping.
    const std::string modeWithoutMapping = std::string(mode) + 'm';
    TIFF* tif = TIFFClientOpenExt("picture", modeWithoutMapping.c_str(), device, readProc, writeProc, seekProc,
                                  closeProc, sizeProc, mapProc, unmapProc, options);
    // The options are freed whether or not the open succeeded.
    TIFFOpenOptionsFree(options);
    return tif;
}
