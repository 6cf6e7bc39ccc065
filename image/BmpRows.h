// BMP files read a run of rows at a time straight into a 24-bit image: the picture is never held at
// another depth beside the image, and the reader can stop between any two runs.
// Hides the headers' variants, the colour table, run-length data and the order of the rows.
#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <functional>

class QIODevice;
class TFastDIB;

class BmpRows {
public:
    // Reads from the start of the device, which must outlive the reader.
    explicit BmpRows(QIODevice& source);

    // Reads the headers and the colour table. False: no readable BMP header (lastError says why).
    bool readHeader();
    qint64 width() const { return m_width; }
    qint64 height() const { return m_height; }
    // Kinds read here: plain rows of 24 bits, of 32 bits without alpha, and of 1, 4 or 8 bits
    // through a colour table; run-length data at 8 and 4 bits, decoded as the toolkit decodes it.
    // Bit fields, 16 bits and transparency are not taken.
    bool takes() const { return m_bits != 0; }
    // Resolution in dots per metre from the file, 0 when it names none.
    qint32 dotsPerMeterX() const { return m_dpmX; }
    qint32 dotsPerMeterY() const { return m_dpmY; }

    // Fills `image` (sized here, 24 bits) row by row; `step` is told the rows done of all there
    // are after each run and returns false to stop. False when the file is cut short, memory ran
    // out or `step` stopped it; `image` is then as it was. Run-length data that ends early leaves
    // the rest of the picture in the colour of index 0, as a fresh buffer of indices would show.
    bool read(TFastDIB& image, const std::function<bool(qint64 done, qint64 total)>& step);

    QString lastError() const { return m_error; }

private:
    using Step = std::function<bool(qint64 done, qint64 total)>;
    bool fail(const QString& why);
    bool readPlain(TFastDIB& out, const Step& step);
    bool readRunLength(TFastDIB& out, const Step& step);

    QIODevice* m_source;
    QString m_error;
    qint64 m_width = 0, m_height = 0;
    bool m_topDown = false;           // the first row in the file is the picture's top
    int m_bits = 0;                   // bits a pixel of a taken kind; 0: not taken
    bool m_runLength = false;         // run-length data at m_bits (8 or 4)
    qint64 m_dataAt = 0;              // where the rows start in the file
    std::array<quint32, 256> m_table{}; // blue, green, red of each index, from the low byte up
    qint32 m_dpmX = 0, m_dpmY = 0;
};
