// TIFF files read a strip of rows at a time straight into a 24-bit image, over libtiff: the picture
// is never held at another depth beside the image, and the reader can stop between any two strips.
// Hides libtiff's handles, its error callbacks and the layouts of strips and tiles.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class QIODevice;
class TFastDIB;

class TiffRows {
public:
    // Reads the first picture of the file from the device, which must outlive the reader.
    explicit TiffRows(QIODevice& source);
    ~TiffRows();
    TiffRows(const TiffRows&) = delete;
    TiffRows& operator=(const TiffRows&) = delete;

    // Reads the header. False: no readable TIFF header (lastError says why).
    bool readHeader();
    qint64 width() const;
    qint64 height() const;
    // Kinds read here, in strips or tiles of any compression libtiff decodes: gray of 1, 8 or
    // 16 bits, 8-bit palettes, RGB of 8 or 16 bits with or without one alpha sample, one sample
    // after the other, and 8-bit RGB in separate planes; alpha lays the picture on white as the
    // toolkit's drawing does. Others (gray with alpha, other planes, YCbCr, CMYK, floating
    // point) are not taken.
    bool takes() const;
    // Resolution in dots per metre from the file, 0 when it names none.
    qint32 dotsPerMeterX() const;
    qint32 dotsPerMeterY() const;

    // Fills `image` (sized here, 24 bits) row by row; `step` is told the rows done of all there
    // are (of every plane, where samples lie apart) after each run and returns false to stop. False when the file is damaged, memory ran
    // out or `step` stopped it; `image` is then as it was.
    bool read(TFastDIB& image, const std::function<bool(qint64 done, qint64 total)>& step);

    QString lastError() const;

private:
    struct State;
    std::unique_ptr<State> d;
};
