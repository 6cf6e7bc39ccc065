// libtiff on a Qt device, for the TIFF row reader and the TIFF writer alike.
#pragma once

#include <tiffio.h>

class QIODevice;

// The first error libtiff reports on a handle: the ones after it follow from it.
struct TiffFailure {
    char text[200] = {};
};

// Opens libtiff on `device` in `mode` ("r" or "w"). Errors go into `failure` instead of the
// console, warnings nowhere, and the file is never mapped: a memory monitor would count every page
// of it beside the picture. `maxSingleAlloc` bounds one allocation of libtiff's (0: its own bound).
// Null when the device holds no TIFF, or cannot take one; `failure` then says why where it can.
TIFF* openTiffDevice(QIODevice* device, const char* mode, TiffFailure* failure, tmsize_t maxSingleAlloc = 0);
