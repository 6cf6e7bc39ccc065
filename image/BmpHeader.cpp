// BMP headers from a file's first bytes.
#include "image/BmpHeader.h"

#include <QtEndian>

// The 12 mask bytes after a 40-byte header with compression 3 are counted whether or not the bytes
// reached them. For example, 14 + 40 + 12 = 66 for such a header, and 14 + 108 = 122 for a
// 108-byte header, whose masks lie inside it.
qint64 BmpHeader::headersEnd() const
{
    const bool masksAfter = size == InfoSize && compression == 3;
    return FileHeaderBytes + size + (masksAfter ? 12 : 0);
}

BmpHeader::Status ReadBmpHeader(const uchar* bytes, qint64 count, BmpHeader& header)
{
    // Clears the fields first, so no status leaves fields from an earlier read; on CutShort the
    // caller still sees pixelOffset and size.
    header = BmpHeader();
    // 18 bytes are the least that reach the size field at offset 14.
    if (count < BmpHeader::FileHeaderBytes + 4 || bytes[0] != 'B' || bytes[1] != 'M')
        return BmpHeader::Status::NotBmp;
    header.pixelOffset = qFromLittleEndian<quint32>(bytes + 10);
    header.size = qFromLittleEndian<quint32>(bytes + 14);
    switch (header.size) {
    case BmpHeader::CoreSize:
    case BmpHeader::InfoSize:
    case 52:
    case 56:
    case 108:
    case 124:
        break;
    default:
        return BmpHeader::Status::UnknownSize;
    }
    if (count < BmpHeader::FileHeaderBytes + header.size)
        return BmpHeader::Status::CutShort;

    const uchar* h = bytes + BmpHeader::FileHeaderBytes;
    // The OS/2 sizes are read as unsigned 16-bit values, so they are never negative here.
    if (header.core()) {
        header.width = qFromLittleEndian<quint16>(h + 4);
        header.height = qFromLittleEndian<quint16>(h + 6);
        header.planes = qFromLittleEndian<quint16>(h + 8);
        header.bitCount = qFromLittleEndian<quint16>(h + 10);
        return BmpHeader::Status::Read;
    }
    header.width = qFromLittleEndian<qint32>(h + 4);
    header.height = qFromLittleEndian<qint32>(h + 8);
    header.planes = qFromLittleEndian<quint16>(h + 12);
    header.bitCount = qFromLittleEndian<quint16>(h + 14);
    header.compression = qFromLittleEndian<quint32>(h + 16);
    header.xPelsPerMeter = qFromLittleEndian<qint32>(h + 24);
    header.yPelsPerMeter = qFromLittleEndian<qint32>(h + 28);
    header.colorsUsed = qFromLittleEndian<quint32>(h + 32);
    header.colorsImportant = qFromLittleEndian<quint32>(h + 36);
    // The masks sit at the same place whether they end a 40-byte header or lie inside a longer one.
    const bool masksAfter = header.size == BmpHeader::InfoSize && header.compression == 3;
    // Headers longer than 40 bytes hold the masks inside them, and the check above made sure the
    // bytes cover the header. A 40-byte header with compression 3 read from only 60 bytes keeps
    // hasMasks false and its masks at 0.
    if (header.size > BmpHeader::InfoSize || (masksAfter && count >= header.headersEnd())) {
        header.hasMasks = true;
        header.redMask = qFromLittleEndian<quint32>(h + 40);
        header.greenMask = qFromLittleEndian<quint32>(h + 44);
        header.blueMask = qFromLittleEndian<quint32>(h + 48);
        // A 52-byte header holds only the red, green and blue masks.
        if (header.size >= 56)
            header.alphaMask = qFromLittleEndian<quint32>(h + 52);
    }
    return BmpHeader::Status::Read;
}
