// The headers at the start of a BMP file, read in one place for every reader of them: the file
// header, the info header in its Windows and OS/2 forms, and the channel masks. It says what the
// bytes hold; which kinds a reader takes, and how it widens them, stays with the reader.
#pragma once

#include <QtGlobal>

struct BmpHeader {
    // What reading the bytes came to.
    enum class Status {
        Read,
        NotBmp,      // shorter than a file header and an info header's size, or no "BM"
        UnknownSize, // an info header of none of the sizes below
        CutShort,    // the bytes end inside the info header
    };
    static constexpr qint64 FileHeaderBytes = 14;
    static constexpr quint32 CoreSize = 12; // OS/2: 16-bit sizes, three-byte colour entries
    static constexpr quint32 InfoSize = 40;
    // Everything any header holds before the colour table, the masks after a 40-byte one included.
    static constexpr qint64 MaxBytes = FileHeaderBytes + 124 + 12;

    qint64 pixelOffset = 0; // where the file header says the rows start
    quint32 size = 0;       // of the info header: 12, 40, 52, 56, 108 or 124
    qint32 width = 0;       // OS/2: the 16-bit fields read unsigned
    qint32 height = 0;      // negative: rows stored top first (Windows headers only)
    quint16 planes = 0;
    quint16 bitCount = 0;
    quint32 compression = 0; // 0 plain, 1 run-length at 8 bits, 2 at 4 bits, 3 masks; OS/2: 0
    qint32 xPelsPerMeter = 0, yPelsPerMeter = 0;
    quint32 colorsUsed = 0, colorsImportant = 0;
    // Inside headers of 52 bytes and more, or the 12 bytes after a 40-byte one with compression 3,
    // when the bytes reach them; alpha inside headers of 56 bytes and more.
    bool hasMasks = false;
    quint32 redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;

    bool core() const { return size == CoreSize; }
    // Where the colour table starts: after the info header and the masks that follow a 40-byte one.
    qint64 headersEnd() const;
};

// Reads the headers from the first `count` bytes of a file (BmpHeader::MaxBytes are enough).
BmpHeader::Status ReadBmpHeader(const uchar* bytes, qint64 count, BmpHeader& header);
