// Uncompressed BMP rows into a 24-bit image.
#include "image/BmpRows.h"

#include "image/BmpHeader.h"
#include "image/TFastDIB.h"

#include <QIODevice>

#include <cstring>
#include <limits>
#include <vector>

namespace {

// Rows read between two looks at the stop request.
constexpr int BmpRunRows = 32;

constexpr quint32 CompressionNone = 0;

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
    // Run-length data, bit fields, 16 bits and transparency stay with the toolkit.
    if (header.planes != 1 || header.compression != CompressionNone)
        return true;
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
    m_bits = bits;
    return true;
}

bool BmpRows::read(TFastDIB& image, const std::function<bool(qint64 done, qint64 total)>& step)
{
    if (!takes() || m_width > std::numeric_limits<qint32>::max() / 32 || m_height > std::numeric_limits<qint32>::max())
        return fail(QStringLiteral("The picture's size cannot be read"));
    const int width = int(m_width), height = int(m_height);
    const qint64 rowBytes = (qint64(width) * m_bits + 31) / 32 * 4;
    TFastDIB out;
    out.UseGDI = image.UseGDI;
    out.SetSize(width, height, 24);
    if (!out.Bits || !out.Scanlines)
        return fail(QStringLiteral("Out of memory"));
    if (!m_source->seek(m_dataAt))
        return fail(m_source->errorString());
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
    image.Assign(out);
    out.Release();
    return true;
}
