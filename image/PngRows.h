// PNG files read a few rows at a time straight into a 24-bit image, over libpng: the picture is
// never held at another depth beside the image, and the reader can stop between any two runs of
// rows. Hides libpng's error jumps (every failure comes back as a status) and its transformations.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class QIODevice;
class TFastDIB;

class PngRows {
public:
    // Reads from the device's position; the device must outlive the reader.
    explicit PngRows(QIODevice& source);
    ~PngRows();
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;

    // Reads the header. False: no readable PNG header (lastError says why).
    bool readHeader();
    qint64 width() const;
    qint64 height() const;
    // Interlaced pictures with transparency need the whole picture before it can be laid on
    // white: this reader does not take them.
    bool takes() const;
    // Resolution in dots per metre from the file, 0 when it names none.
    qint32 dotsPerMeterX() const;
    qint32 dotsPerMeterY() const;

    // Fills `image` (sized here, 24 bits, transparent parts laid on white) row by row; `step` is
    // told the rows done of all there are after each run and returns false to stop. False when
    // the file is damaged, memory ran out or `step` stopped it; `image` is then as it was.
    bool read(TFastDIB& image, const std::function<bool(qint64 done, qint64 total)>& step);

    QString lastError() const;

private:
    // Each step of libpng returns here when it gives up: false.
    bool readRun(unsigned char** rows, int count);
    bool readEnd();

    struct State;
    std::unique_ptr<State> d;
};
