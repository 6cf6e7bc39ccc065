// BMP rows into a 24-bit image.
#include "image/BmpRows.h"

#include "image/BmpHeader.h"
#include "image/TFastDIB.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Rows read between two looks at the stop request.
constexpr int BmpRunRows = 32;
// Run-length commands decoded between two looks at the stop request, however few rows they cross.
constexpr int BmpRunCommands = 1 << 16;
// Bytes of run-length data read from the file at a time.
constexpr qint64 BmpRunBlockBytes = 1 << 16;

constexpr quint32 BmpCompressionNone = 0, BmpRle8 = 1, BmpRle4 = 2;

// The run-length data, a byte at a time from blocks of the file.
class BmpRunBytes {
public:
    explicit BmpRunBytes(QIODevice& source)
        : m_source(source)
        , m_block(std::size_t(BmpRunBlockBytes))
    {
    }
    // False at the end of the file or a failed read.
    bool get(quint8& byte)
    {
        if (m_at == m_end) {
            const qint64 got = m_source.read(reinterpret_cast<char*>(m_block.data()), BmpRunBlockBytes);
            if (got <= 0)
                return false;
            m_at = 0;
            m_end = got;
        }
        byte = m_block[std::size_t(m_at++)];
        return true;
    }

private:
    QIODevice& m_source;
    std::vector<quint8> m_block;
    qint64 m_at = 0, m_end = 0;
};

// The toolkit decodes run-length data into rows of one byte an index, top row first, each row
// padded to 4 bytes; a run that passes a row's end goes on into the padding and the next row of
// that memory. Positions here count in that memory; only the bytes that stand for a pixel show.
class BmpIndexRows {
public:
    BmpIndexRows(TFastDIB& out, const quint32* table, qint64 width, qint64 height, bool topDown)
        : m_out(out)
        , m_table(table)
        , m_width(width)
        , m_height(height)
        , m_stride((width + 3) / 4 * 4)
        , m_topDown(topDown)
    {
    }
    // Where row `y` of the decoding (counted from the bottom) starts.
    qint64 rowStart(qint64 y) const { return (m_height - 1 - y) * m_stride; }
    // Nothing is written past the bottom row's last pixel.
    qint64 end() const { return rowStart(0) + m_width; }

    // `count` indices from `at`, the i-th being index(i).
    template <class Index>
    void put(qint64 at, qint64 count, Index index)
    {
        for (qint64 i = 0; i < count;) {
            const qint64 row = (at + i) / m_stride, column = (at + i) % m_stride;
            const qint64 span = std::min(count - i, m_stride - column);
            const qint64 shown = std::min(span, m_width - column);
            if (shown > 0) {
                // The toolkit turns the rows of a top-down file over once they are decoded.
                const qint64 y = m_topDown ? m_height - 1 - row : row;
                auto* to = static_cast<quint8*>(m_out.Scanlines[memoryRow(m_out, int(y))]) + column * 3;
                for (qint64 k = 0; k < shown; ++k, to += 3) {
                    const quint32 c = m_table[index(i + k) & 0xFF];
                    to[0] = quint8(c);
                    to[1] = quint8(c >> 8);
                    to[2] = quint8(c >> 16);
                }
            }
            i += span;
        }
    }

private:
    TFastDIB& m_out;
    const quint32* m_table;
    qint64 m_width, m_height, m_stride;
    bool m_topDown;
};

} // namespace

BmpRows::BmpRows(QIODevice& source)
    : m_source(&source)
{
}

bool BmpRows::fail(const QString& why)
{
    m_error = why;
    return false;
}

bool BmpRows::readHeader()
{
    if (!m_source->seek(0))
        return fail(m_source->errorString());
    const QByteArray head = m_source->read(BmpHeader::MaxBytes);
    BmpHeader header;
    switch (ReadBmpHeader(reinterpret_cast<const uchar*>(head.constData()), head.size(), header)) {
    case BmpHeader::Status::NotBmp:
        return fail(QStringLiteral("No BMP header"));
    case BmpHeader::Status::CutShort:
        if (header.size == 12 || header.size == 40 || header.size == 108 || header.size == 124)
            return fail(QStringLiteral("The BMP header is cut short"));
        return true;
    case BmpHeader::Status::UnknownSize:
        return true; // headers of other sizes stay with the toolkit
    case BmpHeader::Status::Read:
        break;
    }
    if (header.core()) {
        // The toolkit reads these sizes as signed.
        m_width = qint16(quint16(header.width));
        m_height = qint16(quint16(header.height));
        if (m_width <= 0 || m_height <= 0)
            return fail(QStringLiteral("The BMP header names no size"));
    } else if (header.size == 40 || header.size == 108 || header.size == 124) {
        if (header.width <= 0 || header.height == 0 || header.height == std::numeric_limits<qint32>::min())
            return fail(QStringLiteral("The BMP header names no size"));
        m_width = header.width;
        m_height = qAbs(qint64(header.height));
        m_topDown = header.height < 0;
        m_dpmX = header.xPelsPerMeter;
        m_dpmY = header.yPelsPerMeter;
    } else {
        return true; // headers of other sizes stay with the toolkit
    }
    const int bits = header.bitCount;
    const quint32 compression = header.compression;
    // Bit fields, 16 bits and transparency stay with the toolkit.
    if (header.planes != 1)
        return true;
    if (compression == BmpRle8 || compression == BmpRle4) {
        if (bits != (compression == BmpRle8 ? 8 : 4))
            return true;
    } else if (compression != BmpCompressionNone) {
        return true;
    }
    if (bits == 32 && header.alphaMask == 0xFF000000u)
        return true;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return true;

    qint64 tableEnd = header.headersEnd();
    if (bits <= 8) {
        // Indices beyond the table's end are black, as the toolkit widens them.
        const qint64 entries = header.colorsUsed ? header.colorsUsed : 1u << bits;
        if (entries < 1 || entries > 256 || (bits == 1 && entries != 2))
            return true;
        const int entryBytes = header.core() ? 3 : 4;
        if (!m_source->seek(tableEnd))
            return fail(m_source->errorString());
        const QByteArray table = m_source->read(entries * entryBytes);
        // The toolkit wants more of the file after the table.
        if (table.size() != entries * entryBytes || m_source->atEnd())
            return fail(QStringLiteral("The BMP colour table is cut short"));
        m_table.fill(0);
        for (qint64 i = 0; i < entries; ++i) {
            const auto* e = reinterpret_cast<const uchar*>(table.constData()) + i * entryBytes;
            m_table[std::size_t(i)] = quint32(e[0]) | quint32(e[1]) << 8 | quint32(e[2]) << 16;
        }
        tableEnd += entries * entryBytes;
    }
    // The rows start where the file says, but never inside the headers or the table.
    m_dataAt = qMax(header.pixelOffset, tableEnd);
    m_runLength = compression != BmpCompressionNone;
    m_bits = bits;
    return true;
}

bool BmpRows::read(TFastDIB& image, const Step& step)
{
    if (!takes() || m_width > std::numeric_limits<qint32>::max() / 32 || m_height > std::numeric_limits<qint32>::max())
        return fail(QStringLiteral("The picture's size cannot be read"));
    TFastDIB out;
    out.UseGDI = image.UseGDI;
    out.SetSize(int(m_width), int(m_height), 24);
    if (!out.Bits || !out.Scanlines)
        return fail(QStringLiteral("Out of memory"));
    if (!m_source->seek(m_dataAt))
        return fail(m_source->errorString());
    if (!(m_runLength ? readRunLength(out, step) : readPlain(out, step)))
        return false;
    image.Assign(out);
    out.Release();
    return true;
}

bool BmpRows::readPlain(TFastDIB& out, const Step& step)
{
    const int width = int(m_width), height = int(m_height);
    const qint64 rowBytes = (qint64(width) * m_bits + 31) / 32 * 4;
    std::vector<uchar> run(std::size_t(rowBytes) * BmpRunRows);
    const quint32* table = m_table.data();
    for (int done = 0; done < height;) {
        const int rows = qMin(BmpRunRows, height - done);
        const qint64 bytes = rowBytes * rows;
        if (m_source->read(reinterpret_cast<char*>(run.data()), bytes) != bytes)
            return fail(QStringLiteral("The file is cut short"));
        for (int i = 0; i < rows; ++i) {
            const int fileRow = done + i;
            const int y = m_topDown ? fileRow : height - 1 - fileRow; // rows stored bottom first
            const uchar* __restrict from = run.data() + std::size_t(i) * std::size_t(rowBytes);
            auto* __restrict to = static_cast<uchar*>(out.Scanlines[memoryRow(out, y)]);
            switch (m_bits) {
            case 24: // blue, green, red already
                std::memcpy(to, from, std::size_t(width) * 3);
                break;
            case 32:
                for (int x = 0; x < width; ++x, from += 4, to += 3) {
                    to[0] = from[0];
                    to[1] = from[1];
                    to[2] = from[2];
                }
                break;
            default: {
                const int bits = m_bits;
                const unsigned mask = (1u << bits) - 1;
                for (int x = 0; x < width; ++x, to += 3) {
                    const int bit = x * bits;
                    const quint32 c = table[(from[bit >> 3] >> (8 - bits - (bit & 7))) & mask];
                    to[0] = quint8(c);
                    to[1] = quint8(c >> 8);
                    to[2] = quint8(c >> 16);
                }
                break;
            }
            }
        }
        done += rows;
        if (step && !step(done, height))
            return fail(QStringLiteral("Cancelled"));
    }
    return true;
}

// Byte pairs: a count and an index to repeat (at 4 bits two alternating indices), or 0 and an
// escape: 0 ends the row, 1 the picture, 2 moves by the next two bytes, more are that many
// indices one by one. Where the data is damaged, this goes the toolkit's way, byte for byte.
bool BmpRows::readRunLength(TFastDIB& out, const Step& step)
{
    const qint64 w = m_width, h = m_height;
    const bool fourBit = m_bits == 4;
    // Pixels the data leaves alone show index 0. A few bytes may claim a large picture: the
    // filling can be stopped too.
    if (m_table[0] != 0) {
        const quint32 c = m_table[0];
        for (int y = 0; y < out.AbsHeight; ++y) {
            if (y % BmpRunRows == 0 && y > 0 && step && !step(0, h))
                return fail(QStringLiteral("Cancelled"));
            auto* to = static_cast<quint8*>(out.Scanlines[y]);
            for (qint64 x = 0; x < w; ++x, to += 3) {
                to[0] = quint8(c);
                to[1] = quint8(c >> 8);
                to[2] = quint8(c >> 16);
            }
        }
    }
    BmpIndexRows rows(out, m_table.data(), w, h, m_topDown);
    BmpRunBytes in(*m_source);
    const qint64 end = rows.end();
    qint64 at = rows.rowStart(0);
    qint64 x = 0, y = 0;
    qint64 nextStep = BmpRunRows;
    int commands = 0;
    quint8 byte = 0;
    while (y < h) {
        if (++commands == BmpRunCommands || y >= nextStep) {
            commands = 0;
            nextStep = (y / BmpRunRows + 1) * BmpRunRows;
            if (step && !step(y, h))
                return fail(QStringLiteral("Cancelled"));
        }
        if (!in.get(byte))
            break; // the data ends: the rest stays as it is
        if (byte > 0) {
            const qint64 count = std::min<qint64>(byte, end - at);
            if (fourBit) {
                // A missing index byte leaves the count in its place, as in the toolkit.
                byte = quint8(count);
                in.get(byte);
                const quint8 pair = byte;
                rows.put(at, count, [pair](qint64 i) { return (i & 1) ? pair & 0x0F : pair >> 4; });
            } else {
                quint8 index = 0;
                if (!in.get(index))
                    break;
                rows.put(at, count, [index](qint64) { return index; });
            }
            x += count;
            at += count;
            continue;
        }
        if (!in.get(byte) || byte == 1)
            break; // the end of the picture
        if (byte == 0) { // the end of a row
            x = 0;
            ++y;
            at = rows.rowStart(y);
        } else if (byte == 2) { // a move right and up, kept inside the picture
            quint8 right = 0, up = 0;
            if (!in.get(right) || !in.get(up))
                break;
            x = std::min(x + right, w - 1);
            y = std::min(y + up, h - 1);
            at = rows.rowStart(y) + x;
        } else { // indices one by one, their bytes padded to an even count
            const qint64 count = std::min<qint64>(byte, end - at);
            std::array<quint8, 255> indices{};
            if (fourBit) {
                byte = quint8(count);
                for (qint64 i = 0; i + 1 < count; i += 2) {
                    in.get(byte); // a missing byte repeats the one before, as in the toolkit
                    indices[std::size_t(i)] = byte >> 4;
                    indices[std::size_t(i + 1)] = byte & 0x0F;
                }
                if (count & 1) {
                    quint8 last = byte;
                    in.get(last);
                    indices[std::size_t(count - 1)] = last >> 4;
                }
                if ((((count & 3) + 1) & 2) == 2) {
                    quint8 padding = 0;
                    in.get(padding);
                }
                rows.put(at, count, [&indices](qint64 i) { return indices[std::size_t(i)]; });
            } else {
                for (qint64 i = 0; i < count; ++i)
                    if (!in.get(indices[std::size_t(i)]))
                        return fail(QStringLiteral("The file is cut short"));
                if (count & 1) {
                    quint8 padding = 0;
                    in.get(padding);
                }
                rows.put(at, count, [&indices](qint64 i) { return indices[std::size_t(i)]; });
            }
            x += count;
            at += count;
        }
    }
    if (step && !step(h, h))
        return fail(QStringLiteral("Cancelled"));
    return true;
}
