// TIFF files written from a 24-bit image over libtiff: 8-bit RGB, LZW with horizontal
// differencing (lossless), the resolution in dots per inch, a strip of rows at a time straight from
// the image's rows. Hides libtiff's handles and error callbacks.
#pragma once

#include <QString>

class TFastDIB;

// Writes the image as a TIFF file; the file is replaced only when the whole picture was written.
// `dpi` above 0 goes into the file as its resolution. 0 written; -1 failed (no 24-bit pixels, or
// the file could not be written), the reason in *error when given.
int WriteTiff(const TFastDIB& image, const QString& fileName, int dpi, QString* error = nullptr);
