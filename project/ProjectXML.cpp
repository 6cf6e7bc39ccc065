// Writer and reader of the project file .jex4. The writer streams the document through the atomic
// file writer so that a failed save leaves the old file; the reader runs expat over the bytes and
// fills the document element by element, as the events come. What they ask of a view goes through
// the hooks.
#include "project/ProjectXML.h"

#include "image/DepthConversion.h"
#include "image/FastJPG.h"
#include "image/TFastDIB.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"
#include "platform/Delphi.h"
#include "platform/Dialogs.h"
#include "platform/PathKind.h"
#include "project/ErrorLog.h"
#include "project/FileStamp.h"
#include "project/Helpers.h"
#include "project/PictureDecode.h"
#include "project/JEX4_Objects.h"
#include "project/ProjectDocument.h"
#include "project/ProjectIO.h"
#include "project/Settings.h"
#include "project/TJEXProject.h"
#include "project/TStitchObject.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QtEndian>

#include <expat.h>

#include <cstring>
#include <exception>
#include <limits>
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <memory>
#include <unordered_map>
#include <vector>

bool IsTrueText(const QString& text)
{
    return text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

namespace {

// A picture file we may read: a device or pipe named in a hostile project would block the reader.
bool isImageFile(const QString& name)
{
    return !name.isEmpty() && QFileInfo(name).isFile();
}

int dibWidth(const TFastDIB* dib)
{
    return dib && dib->Bits ? dib->Info.Header.Width : 0;
}

int dibHeight(const TFastDIB* dib)
{
    return dib && dib->Bits ? dib->AbsHeight : 0;
}

// ---- embedded pictures --------------------------------------------------------------------------

// Pictures read from project files keep their JPEG bytes (TStitchObject::Kept): saving an
// unchanged picture writes the same JPEG again instead of compressing the decoded pixels once
// more, which would lose a little with every save. A picture that could not be decoded is kept
// too (its bytes, or its text when that is no Base64), for an image still without pixels: saving
// the damaged project must not throw away what a repair might recover.

// Over the pixel bytes of each row, without the padding, top row first: the order the JPEG
// decoder delivers them in, so a picture just read is fingerprinted row by row while its rows are
// still in the cache. Taken over every picture read and saved, so it runs at memory speed: four
// lanes of 64-bit words, each step invertible in its word, so any changed word changes its lane.
class PixelFingerprint {
public:
    void addRow(const uchar* p, qint64 n)
    {
        quint64 w[4];
        for (; n >= 32; n -= 32, p += 32) {
            std::memcpy(w, p, 32);
            for (int k = 0; k < 4; ++k)
                m_lane[k] = step(m_lane[k], w[k]);
        }
        for (; n >= 8; n -= 8, p += 8) {
            std::memcpy(w, p, 8);
            m_lane[0] = step(m_lane[0], w[0]);
        }
        for (; n > 0; --n, ++p)
            m_lane[1] = step(m_lane[1], *p);
    }

    size_t value() const { return size_t(step(step(step(m_lane[0], m_lane[1]), m_lane[2]), m_lane[3])); }

private:
    static quint64 step(quint64 lane, quint64 word)
    {
        constexpr quint64 m1 = 0x9E3779B97F4A7C15ull, m2 = 0xC2B2AE3D27D4EB4Full;
        return std::rotl(lane ^ (word * m1), 31) * m2;
    }

    quint64 m_lane[4] = {1, 2, 3, 4};
};

size_t pixelHash(const TFastDIB& dib)
{
    PixelFingerprint print;
    const qint64 rowBytes = (qint64(dib.Info.Header.Width) * dib.Info.Header.BitCount + 7) / 8;
    const bool bottomUp = dib.Info.Header.Height > 0;
    for (int y = 0; y < dib.AbsHeight; ++y)
        print.addRow(static_cast<const uchar*>(dib.Scanlines[bottomUp ? dib.AbsHeight - 1 - y : y]), rowBytes);
    return print.value();
}

void keepPicture(TStitchObject& so, TKeptPicture kept, size_t hash)
{
    kept.width = so.FD->Info.Header.Width;
    kept.height = so.FD->AbsHeight;
    kept.pixelHash = hash;
    so.Kept = std::move(kept);
}

bool keptSizeMatches(const TStitchObject& so)
{
    const TKeptPicture& kept = so.Kept;
    return so.FD && !(kept.jpeg.isEmpty() && kept.text.isEmpty()) && kept.width == so.FD->Info.Header.Width
           && kept.height == so.FD->AbsHeight;
}

// What the image was read with, while its pixels are still those; none otherwise.
const TKeptPicture* keptPicture(const TStitchObject& so)
{
    if (!keptSizeMatches(so) || so.Kept.pixelHash != pixelHash(*so.FD))
        return nullptr;
    return &so.Kept;
}

// Base64 as QByteArray::toBase64 writes it (padded, no line breaks). Three bytes at a time, each
// half of their 24 bits looked up as a pair of letters in a table that stays in the cache.
char* base64Triples(const uchar* in, qsizetype triples, char* out)
{
    static const std::array<std::array<char, 2>, 4096> pairs = [] {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::array<std::array<char, 2>, 4096> p;
        for (int i = 0; i < 4096; ++i)
            p[size_t(i)] = {alphabet[i >> 6], alphabet[i & 63]};
        return p;
    }();
    for (qsizetype t = 0; t < triples; ++t, in += 3, out += 4) {
        const quint32 bits = quint32(in[0]) << 16 | quint32(in[1]) << 8 | in[2];
        std::memcpy(out, pairs[bits >> 12].data(), 2);
        std::memcpy(out + 2, pairs[bits & 4095].data(), 2);
    }
    return out;
}

// The last one or two bytes with their padding.
void base64Tail(const uchar* in, qsizetype n, char* out)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const quint32 bits = quint32(in[0]) << 16 | (n > 1 ? quint32(in[1]) << 8 : 0);
    out[0] = alphabet[bits >> 18];
    out[1] = alphabet[(bits >> 12) & 63];
    out[2] = n > 1 ? alphabet[(bits >> 6) & 63] : '=';
    out[3] = '=';
}

// Base64 of bytes that come in pieces, written to the device as they come: the picture being
// compressed goes to the file while its pieces are still in the cache, and neither the JPEG nor
// its text is ever held whole. Up to two bytes wait for the next piece.
class Base64Writer {
public:
    explicit Base64Writer(QIODevice& out)
        : m_out(out)
    {
    }

    bool add(const uchar* in, qint64 n)
    {
        while (m_waiting > 0 && m_waiting < 3 && n > 0) {
            m_wait[m_waiting++] = *in++;
            --n;
        }
        const qint64 triples = n / 3;
        m_text.resize(qsizetype(4 + 4 * triples));
        char* out = m_text.data();
        if (m_waiting == 3) {
            out = base64Triples(m_wait, 1, out);
            m_waiting = 0;
        }
        out = base64Triples(in, qsizetype(triples), out);
        const qsizetype letters = out - m_text.constData();
        for (qint64 i = 3 * triples; i < n; ++i)
            m_wait[m_waiting++] = in[i];
        return m_out.write(m_text.constData(), letters) == letters;
    }

    bool finish()
    {
        if (m_waiting == 0)
            return true;
        char out[4];
        base64Tail(m_wait, m_waiting, out);
        m_waiting = 0;
        return m_out.write(out, 4) == 4;
    }

private:
    QIODevice& m_out;
    uchar m_wait[3];
    int m_waiting = 0;
    QByteArray m_text; // reused for every piece
};

// Padded Base64 without line breaks, as our writer makes it, decoded four letters at a time (the
// toolkit's decoder goes letter by letter and took as long as the JPEG decoding) into the memory
// of its own text, which becomes the bytes: no second block of tens of megabytes per picture. Any
// other text is left as it was (what was overwritten is made again from the bytes it gave) and
// false returned; the caller hands it to the toolkit's strict decoding.
const std::array<qint16, 256>& base64Values()
{
    static const std::array<qint16, 256> value = [] {
        std::array<qint16, 256> v;
        v.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            v[uchar(alphabet[i])] = qint16(i);
        return v;
    }();
    return value;
}

bool decodePlainBase64InPlace(QByteArray& text)
{
    const std::array<qint16, 256>& value = base64Values();
    const qsizetype n = text.size();
    if (n == 0 || n % 4 != 0)
        return false;
    const qsizetype pad = text.endsWith("==") ? 2 : text.endsWith('=') ? 1 : 0;
    // Each group of four letters is read before its three bytes are written, at or below it.
    auto* p = reinterpret_cast<uchar*>(text.data());
    const qsizetype quads = n / 4 - (pad ? 1 : 0);
    qsizetype q = 0;
    for (; q < quads; ++q) {
        const uchar* in = p + 4 * q;
        const int a = value[in[0]], b = value[in[1]], c = value[in[2]], d = value[in[3]];
        if ((a | b | c | d) < 0)
            break;
        const quint32 bits = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        uchar* o = p + 3 * q;
        o[0] = uchar(bits >> 16);
        o[1] = uchar(bits >> 8);
        o[2] = uchar(bits);
    }
    bool plain = q == quads;
    if (plain && pad) {
        const uchar* in = p + 4 * q;
        const int a = value[in[0]], b = value[in[1]], c = pad == 1 ? value[in[2]] : 0;
        if ((a | b | c) < 0) {
            plain = false;
        } else {
            const quint32 bits = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6;
            uchar* o = p + 3 * q;
            o[0] = uchar(bits >> 16);
            if (pad == 1)
                o[1] = uchar(bits >> 8);
        }
    }
    if (!plain) {
        // The groups before q were plain: their letters are the Base64 of their bytes. Made again
        // from the last group down, each group's bytes lie below its letters.
        for (qsizetype r = q - 1; r >= 0; --r) {
            uchar bytes[3];
            std::memcpy(bytes, p + 3 * r, 3);
            base64Triples(bytes, 1, reinterpret_cast<char*>(p + 4 * r));
        }
        return false;
    }
    text.resize(n / 4 * 3 - pad);
    text.squeeze();
    return true;
}

// Base64 letters decoded as they stream past, into bytes that grow at the end: the text of a
// picture is never held whole, and each piece is decoded while it is still in the cache. A group
// of four letters split between two pieces waits in the carry. Stops at the first byte that is no
// letter, which the caller judges: padding and the end of the section, or text that is no plain
// Base64.
class Base64Stream {
public:
    explicit Base64Stream(QByteArray& out)
        : m_out(out)
    {
    }

    // Letters taken from `p`, up to the first byte that is none.
    qsizetype add(const char* p, qsizetype n)
    {
        const std::array<qint16, 256>& value = base64Values();
        const auto* in = reinterpret_cast<const uchar*>(p);
        qsizetype i = 0;
        while (m_carried > 0 && i < n) {
            if (value[in[i]] < 0)
                return i;
            m_carry[m_carried++] = in[i++];
            if (m_carried == 4) {
                const qsizetype at = m_out.size();
                m_out.resize(at + 3);
                put(value, m_carry, reinterpret_cast<uchar*>(m_out.data() + at));
                m_carried = 0;
            }
        }
        const qsizetype at = m_out.size();
        m_out.resize(at + (n - i) / 4 * 3 + 2); // two more for the last word's spare bytes
        uchar* o = reinterpret_cast<uchar*>(m_out.data() + at);
        // Eight letters give six bytes, stored as one word whose last two bytes the next one
        // overwrites: byte by byte, the stores into memory not yet in the cache held the decoding up.
        for (; n - i >= 8; i += 8, o += 6) {
            const uchar* q = in + i;
            const qint64 a = value[q[0]], b = value[q[1]], c = value[q[2]], d = value[q[3]];
            const qint64 e = value[q[4]], f = value[q[5]], g = value[q[6]], h = value[q[7]];
            if ((a | b | c | d | e | f | g | h) < 0)
                break;
            const quint64 bits = quint64(a) << 58 | quint64(b) << 52 | quint64(c) << 46 | quint64(d) << 40
                                 | quint64(e) << 34 | quint64(f) << 28 | quint64(g) << 22 | quint64(h) << 16;
            qToBigEndian(bits, o);
        }
        for (; n - i >= 4 && put(value, in + i, o); i += 4, o += 3) {
        }
        m_out.resize(o - reinterpret_cast<const uchar*>(m_out.constData()));
        for (; i < n && value[in[i]] >= 0; ++i)
            m_carry[m_carried++] = in[i]; // fewer than four: either the piece or the letters end
        return i;
    }

    int carried() const { return m_carried; }

    // The last group, of two or three letters before its padding.
    void finish()
    {
        const std::array<qint16, 256>& value = base64Values();
        const quint32 bits = quint32(value[m_carry[0]]) << 18 | quint32(value[m_carry[1]]) << 12
                             | (m_carried > 2 ? quint32(value[m_carry[2]]) << 6 : 0);
        m_out.append(char(bits >> 16));
        if (m_carried > 2)
            m_out.append(char(bits >> 8));
        m_carried = 0;
    }

    // The letters taken so far: those of the bytes (whole groups give back the same letters) and
    // the carry.
    QByteArray text() const
    {
        const qsizetype triples = m_out.size() / 3;
        QByteArray letters(triples * 4 + m_carried, Qt::Uninitialized);
        char* end = base64Triples(reinterpret_cast<const uchar*>(m_out.constData()), triples, letters.data());
        std::memcpy(end, m_carry, size_t(m_carried));
        return letters;
    }

private:
    // One group of four letters into three bytes; false, writing nothing, when one is no letter.
    static bool put(const std::array<qint16, 256>& value, const uchar* in, uchar* o)
    {
        const int a = value[in[0]], b = value[in[1]], c = value[in[2]], d = value[in[3]];
        if ((a | b | c | d) < 0)
            return false;
        const quint32 bits = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        o[0] = uchar(bits >> 16);
        o[1] = uchar(bits >> 8);
        o[2] = uchar(bits);
        return true;
    }

    QByteArray& m_out;
    uchar m_carry[4] = {};
    int m_carried = 0;
};

// ---- writing ------------------------------------------------------------------------------------

// The document's bytes, made straight into one block that goes to the file in large pieces. They
// are the bytes QXmlStreamWriter made for this document before (no indentation, attributes in
// double quotes, '<', '>', '&', '"' and the three line characters as references, "/>" for an
// element without content, a line break after the root): made through it, each attribute cost a
// text object, its escaped copy and its conversion to UTF-8, and a million points took sixteen
// times as long as writing their bytes.
class XmlBytes {
public:
    explicit XmlBytes(QIODevice& out)
        : m_out(out)
    {
        m_block.resize(Block);
        m_at = m_block.data();
        m_end = m_at + Block;
        put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    }

    // `name` is one of the file's element names (ASCII).
    void startElement(const char* name)
    {
        closeStartTag();
        room(qsizetype(std::strlen(name)) + 1);
        *m_at++ = '<';
        put(name);
        m_open.push_back(name);
        m_startTag = true;
    }

    void endElement()
    {
        Q_ASSERT(!m_open.empty());
        const char* name = m_open.back();
        m_open.pop_back();
        if (m_startTag) {
            put("/>");
            m_startTag = false;
            return;
        }
        room(qsizetype(std::strlen(name)) + 3);
        put("</");
        put(name);
        *m_at++ = '>';
    }

    void attribute(const char* name, QStringView text)
    {
        attributeStart(name);
        escaped(text);
        room(1);
        *m_at++ = '"';
    }

    // A name of the numbering is written from its number, without a text.
    void attribute(const char* name, const ObjectText& text)
    {
        char number[ObjectText::NumberedChars];
        const int n = text.numberedLatin1(number);
        if (n < 0) {
            attribute(name, QStringView(text.text()));
            return;
        }
        attributeStart(name);
        bytes(number, n);
        room(1);
        *m_at++ = '"';
    }

    void attribute(const char* name, qint64 number)
    {
        attributeStart(name);
        room(24);
        m_at = std::to_chars(m_at, m_end, number).ptr;
        *m_at++ = '"';
    }

    void attribute(const char* name, int number) { attribute(name, qint64(number)); }

    void attribute(const char* name, bool flag)
    {
        attributeStart(name);
        put(flag ? "true\"" : "false\"");
    }

    // The number as FloatToStr writes it.
    void attribute(const char* name, double number)
    {
        attributeStart(name);
        room(FloatToStrChars + 1);
        m_at += FloatToStrBytes(number, m_at);
        *m_at++ = '"';
    }

    // Text that needs no escaping: ASCII without '<', '&' or '"'.
    void plainAttribute(const char* name, const QByteArray& text)
    {
        attributeStart(name);
        bytes(text.constData(), text.size());
        room(1);
        *m_at++ = '"';
    }

    // Ends the open start tag: raw bytes may follow, through device() after flush().
    void closeStartTag()
    {
        if (!m_startTag)
            return;
        room(1);
        *m_at++ = '>';
        m_startTag = false;
    }

    // Closes every element and ends the document; false when a write to the device failed.
    bool finish()
    {
        while (!m_open.empty())
            endElement();
        room(1);
        *m_at++ = '\n';
        return flush();
    }

    // The bytes made so far go to the device; false when it did not take them all.
    bool flush()
    {
        const qint64 n = m_at - m_block.constData();
        if (n > 0 && m_out.write(m_block.constData(), n) != n)
            m_failed = true;
        m_at = m_block.data();
        return !m_failed;
    }

    QIODevice& device() { return m_out; }

private:
    static constexpr qsizetype Block = qsizetype(1) << 18;
    // A text is escaped this many UTF-16 units at a time; each may take six bytes ("&quot;").
    static constexpr qsizetype TextPiece = Block / 8;

    // Room for `n` more bytes in the block; one longer than the block goes out by itself.
    void room(qsizetype n)
    {
        if (m_end - m_at >= n)
            return;
        flush();
        if (n > m_end - m_at) {
            const qsizetype grown = n + Block;
            m_block.resize(grown);
            m_at = m_block.data();
            m_end = m_at + grown;
        }
    }

    void put(const char* text) { bytes(text, qsizetype(std::strlen(text))); }

    void bytes(const char* data, qsizetype n)
    {
        if (n > Block) {
            flush();
            if (m_out.write(data, n) != n)
                m_failed = true;
            return;
        }
        room(n);
        std::memcpy(m_at, data, size_t(n));
        m_at += n;
    }

    void attributeStart(const char* name)
    {
        room(qsizetype(std::strlen(name)) + 3);
        *m_at++ = ' ';
        put(name);
        *m_at++ = '=';
        *m_at++ = '"';
    }

    // UTF-8 of the text with XML's references. Characters XML 1.0 cannot carry (control characters
    // other than tab and line ends, unpaired surrogates, U+FFFE and U+FFFF) are left out: the
    // toolkit's writer stopped at the first one, and one stray character in a comment would make
    // the project unsavable.
    void escaped(QStringView text)
    {
        const char16_t* p = text.utf16();
        const char16_t* const end = p + text.size();
        while (p < end) {
            const char16_t* pieceEnd = end - p > TextPiece ? p + TextPiece : end;
            if (pieceEnd < end && QChar::isHighSurrogate(pieceEnd[-1]))
                ++pieceEnd; // a pair stays in one piece
            room(6 * (pieceEnd - p));
            char* o = m_at;
            for (; p < pieceEnd; ++p) {
                const char16_t u = *p;
                if (u < 0x80) {
                    switch (u) {
                    case u'<': std::memcpy(o, "&lt;", 4); o += 4; break;
                    case u'>': std::memcpy(o, "&gt;", 4); o += 4; break;
                    case u'&': std::memcpy(o, "&amp;", 5); o += 5; break;
                    case u'"': std::memcpy(o, "&quot;", 6); o += 6; break;
                    case u'\t': std::memcpy(o, "&#9;", 4); o += 4; break;
                    case u'\n': std::memcpy(o, "&#10;", 5); o += 5; break;
                    case u'\r': std::memcpy(o, "&#13;", 5); o += 5; break;
                    default:
                        if (u >= 0x20)
                            *o++ = char(u);
                    }
                } else if (u < 0x800) {
                    *o++ = char(0xC0 | (u >> 6));
                    *o++ = char(0x80 | (u & 0x3F));
                } else if (QChar::isHighSurrogate(u)) {
                    if (p + 1 < end && QChar::isLowSurrogate(p[1])) {
                        const char32_t c = QChar::surrogateToUcs4(u, p[1]);
                        *o++ = char(0xF0 | (c >> 18));
                        *o++ = char(0x80 | ((c >> 12) & 0x3F));
                        *o++ = char(0x80 | ((c >> 6) & 0x3F));
                        *o++ = char(0x80 | (c & 0x3F));
                        ++p;
                    }
                } else if (!QChar::isLowSurrogate(u) && u < 0xFFFE) {
                    *o++ = char(0xE0 | (u >> 12));
                    *o++ = char(0x80 | ((u >> 6) & 0x3F));
                    *o++ = char(0x80 | (u & 0x3F));
                }
            }
            m_at = o;
        }
    }

    QIODevice& m_out;
    QByteArray m_block;
    char* m_at = nullptr;
    char* m_end = nullptr;
    std::vector<const char*> m_open; // names of the elements not yet ended
    bool m_startTag = false;         // the last element's start tag is not yet closed
    bool m_failed = false;
};

// Pixels that exist nowhere else are always embedded: an image that came from a project file, and
// one without a file (pasted, scanned, or its file gone). The others follow the setting.
bool embedsImage(const TStitchObject& so)
{
    if (SettingEmbedImages || so.Embedded)
        return true;
    return dibWidth(so.FD.get()) > 0 && !isImageFile(so.filename);
}

// Writes the image as JPEG of quality 100 in Base64 to the file; nothing for an image without
// pixels. Throws when pixels exist but cannot be encoded or written: an empty or cut section would
// drop them (the file is then not committed).
void writeEmbeddedPicture(TStitchObject& so, int number, QFileDevice& file)
{
    if (dibWidth(so.FD.get()) <= 0 || dibHeight(so.FD.get()) <= 0)
        return;
    Base64Writer base64(file);
    TFastJPG jpg;
    jpg.AttachImage(so.FD.get());
    jpg.Props.Quality = 100;
    if (jpg.SaveInPieces([&](const quint8* data, qint64 size) { return base64.add(data, size); }) != 0 || !base64.finish())
        throw std::runtime_error(QStringLiteral("Image %1 (%2) could not be embedded: %3")
                                     .arg(number)
                                     .arg(so.filename, file.error() != QFileDevice::NoError ? file.errorString() : jpg.lastError())
                                     .toStdString());
}

// The JPEG an image was read with, in Base64, a piece at a time: no block of its whole text.
void writeKeptPicture(const QByteArray& jpeg, QFileDevice& file)
{
    constexpr qsizetype Piece = qsizetype(1) << 18;
    Base64Writer base64(file);
    bool written = true;
    for (qsizetype at = 0; written && at < jpeg.size(); at += Piece)
        written = base64.add(reinterpret_cast<const uchar*>(jpeg.constData()) + at, qMin(Piece, jpeg.size() - at));
    if (!written || !base64.finish())
        throw std::runtime_error(file.errorString().toStdString());
}

// A picture JPEG cannot hold, or one the reader would refuse, is found before anything is written
// or marked embedded: the user learns at once why, and the old file stays as it was.
void checkEmbeddable(const ProjectDocument& doc)
{
    for (size_t i = 0; i < doc.StitchList.size(); ++i) {
        const TStitchObject& so = *doc.StitchList[i];
        // A picture of the size of the one read was within the limits when it was read; its
        // fingerprint is taken once, when it is written.
        if (!embedsImage(so) || keptSizeMatches(so))
            continue;
        const bool hasPixels = dibWidth(so.FD.get()) > 0;
        const qint64 width = hasPixels ? dibWidth(so.FD.get()) : so.Width;
        const qint64 height = hasPixels ? dibHeight(so.FD.get()) : so.Height;
        QString why;
        if (width > MaxJPGDimension || height > MaxJPGDimension)
            why = QStringLiteral("an embedded picture can be at most %1 pixels wide and high").arg(MaxJPGDimension);
        else if (!PictureFitsLimit(width, height))
            why = QStringLiteral("an embedded picture can hold at most %1 MB of pixels").arg(MaxPictureBytes() >> 20);
        if (!why.isEmpty())
            throw std::runtime_error(QStringLiteral("Image %1 (%2) could not be embedded: it is %3 x %4 pixels, and %5. "
                                                    "The project was not saved.")
                                         .arg(i + 1)
                                         .arg(so.filename)
                                         .arg(width)
                                         .arg(height)
                                         .arg(why)
                                         .toStdString());
    }
}

void writePoint(XmlBytes& xml, const char* element, const TJEXObject& p)
{
    xml.startElement(element);
    xml.attribute("Name", p.Name);
    xml.attribute("Comment", p.Comment);
    xml.attribute("XPOS", p.Pos.x());
    xml.attribute("YPOS", p.Pos.y());
    xml.attribute("Distance", p.distance);
    xml.attribute("SW", p.SapWood);
}

void writeCorners(XmlBytes& xml, QPoint x1, QPoint x2)
{
    xml.attribute("x1x", x1.x());
    xml.attribute("x1y", x1.y());
    xml.attribute("x2x", x2.x());
    xml.attribute("x2y", x2.y());
}

void writeDrawObject(XmlBytes& xml, const TDrawObject& object)
{
    if (auto* a = dynamic_cast<const TArrow*>(&object)) {
        xml.startElement("DrawObject");
        xml.attribute("Name", a->Name);
        xml.attribute("Type", 1);
        writeCorners(xml, a->x1, a->x2);
        xml.attribute("Color", a->Color);
        xml.attribute("Width", a->Width);
        xml.attribute("TipWidth", a->TipWidth);
        xml.attribute("BaseWidth", a->BaseWidth);
        xml.attribute("TipType", int(a->TipType));
        xml.attribute("BaseType", int(a->BaseType));
        xml.attribute("Caption", QStringView(a->caption));
        xml.endElement();
    } else if (auto* r = dynamic_cast<const TRectangle*>(&object)) {
        xml.startElement("DrawObject");
        xml.attribute("Name", r->Name);
        xml.attribute("Type", 2);
        writeCorners(xml, r->x1, r->x2);
        xml.attribute("PColor", r->PColor);
        xml.attribute("BColor", r->BColor);
        xml.attribute("PWidth", r->PWidth);
        xml.attribute("Transparent", r->Transparent);
        xml.endElement();
    }
}

const char* const kWindowClosed = "The image window was closed while its project was being saved.";

// Streams the whole document into the device; false when the XML writer failed (the device says
// why), throws when the document went away. `filesGone` receives the images embedded only because
// their files went away since they were read.
bool writeDocument(QFileDevice& file, const QPointer<ProjectDocument>& doc, ProjectIOHooks& hooks, QStringList& filesGone)
{
    XmlBytes xml(file);
    xml.startElement("JEX4");

    TJEXProject& project = *doc->Project;
    xml.startElement("ProjectData");
    xml.attribute("Name", QStringView(project.Name));
    xml.plainAttribute("Notes", Cp1252::fromUnicode(project.Notes).toBase64());
    xml.attribute("Paths", qint64(doc->PathList.size()));
    xml.attribute("DPI", doc->DPI);
    xml.attribute("Zoom", doc->Zoom);
    xml.attribute("CurXPos", doc->ScrollX);
    xml.attribute("CurYPos", doc->ScrollY);
    xml.attribute("RALVisible", bool(SettingRALVisible));
    xml.attribute("ImageCount", qint64(doc->StitchList.size()));

    const int n = int(doc->StitchList.size());
    hooks.setSteps(n + 2);
    // Progress steps run events: the user may close the window or change its images meanwhile.
    for (int i = 0; i < n; ++i) {
        hooks.step(QStringLiteral("Encoding image %1/%2").arg(i + 1).arg(n));
        if (!doc)
            throw std::runtime_error(kWindowClosed);
        if (i >= int(doc->StitchList.size()))
            break;
        TStitchObject& so = *doc->StitchList[size_t(i)];
        const bool embed = embedsImage(so);
        const TKeptPicture* kept = nullptr;
        if (embed && !SettingEmbedImages && !so.Embedded && !so.filename.isEmpty())
            filesGone << QStringLiteral("Image %1 (%2)").arg(i + 1).arg(so.filename);
        if (embed) {
            if (!so.Loaded)
                hooks.readPixels(so);
            so.Embedded = true;
            kept = keptPicture(so);
        }
        xml.startElement("Image");
        xml.attribute("Embedded", embed);
        xml.attribute("FileName", QStringView(so.filename));
        xml.attribute("XPos", so.x);
        xml.attribute("YPos", so.y);
        xml.attribute("DropBorder", so.DropBorder);
        xml.attribute("Visible", so.Visible);
        if (embed) {
            // The section goes to the file as it is made, past the block: tens of megabytes of
            // text per scan. It is Base64, or the text of such a section as it was read (any UTF-8
            // but never "]]>"), so nothing in it needs escaping.
            xml.closeStartTag();
            xml.flush();
            file.write("<![CDATA[");
            if (kept && !kept->jpeg.isEmpty())
                writeKeptPicture(kept->jpeg, file);
            else if (kept)
                file.write(kept->text);
            else
                writeEmbeddedPicture(so, i + 1, file);
            file.write("]]>");
        }
        xml.endElement();
    }

    hooks.step(QStringLiteral("Formatting measurement data"));
    if (!doc)
        throw std::runtime_error(kWindowClosed);
    // Each path's drawn objects in the list's order, gathered in one pass: looked up per path, a
    // project of many paths and objects took paths x objects steps at every save.
    std::unordered_map<const TPath*, std::vector<const TDrawObject*>> drawnOn;
    for (const auto& object : doc->DrawList)
        if (const TPath* owner = object->Path.get())
            drawnOn[owner].push_back(object.get());
    for (const auto& path : doc->PathList) {
        xml.startElement("Path");
        xml.attribute("Name", path->Name);
        xml.attribute("Comment", path->Comment);
        xml.attribute("Visible", path->visible);
        xml.attribute("Expanded", path->expanded);
        xml.attribute("Pith", path->Pith);
        xml.attribute("GUID", QStringView(path->GUID));
        if (const auto drawn = drawnOn.find(path.get()); drawn != drawnOn.end())
            for (const TDrawObject* object : drawn->second)
                writeDrawObject(xml, *object);
        for (const auto& index : path->ObjectList) {
            writePoint(xml, "Index", *index);
            for (const auto& m : index->ObjectList) {
                writePoint(xml, "Measurement", *m);
                xml.endElement();
            }
            xml.endElement();
        }
        xml.endElement();
    }

    hooks.step(QStringLiteral("Saving project file"));
    if (!doc)
        throw std::runtime_error(kWindowClosed);
    return xml.finish(); // ProjectData and JEX4
}

// Writes the whole document; throws with the reason on any failure, leaving the old file. `written`
// takes the bytes as they go, for the stamp of the file.
void writeProject(const QPointer<ProjectDocument>& doc, const QString& fileName, ProjectIOHooks& hooks,
                  QStringList& filesGone, FileStamp::Hash& written)
{
    checkEmbeddable(*doc);
    QString error;
    const auto fill = [&doc, &hooks, &filesGone](QFileDevice& device, QString& reason) {
        if (writeDocument(device, doc, hooks, filesGone))
            return true;
        reason = QStringLiteral("The document could not be written.");
        return false;
    };
    const auto tap = [&written](const char* data, qint64 size) { written.add(data, size); };
    if (writeFileAtomically(fileName, fill, &error, tap) != 0)
        throw std::runtime_error(error.toStdString());
}

} // namespace

int SaveProjectXML(ProjectDocument& doc, const QString& fileName, ProjectIOHooks& hooks)
{
    if (!CanWriteFile(fileName, true) || !MayOverwriteProjectFile(doc, fileName))
        return -1;

    QPointer<ProjectDocument> guard(&doc);
    hooks.begin(QStringLiteral("Saving project"), QStringLiteral("Creating XML core..."));
    QString failure;
    QStringList filesGone;
    FileStamp::Hash written;
    try {
        if (!guard)
            throw std::runtime_error(kWindowClosed);
        writeProject(guard, fileName, hooks, filesGone, written);
    } catch (const std::bad_alloc&) {
        failure = QStringLiteral("Out of memory.");
    } catch (const std::exception& e) {
        failure = QString::fromStdString(e.what());
    }
    hooks.end();
    if (!failure.isEmpty()) {
        ErrorLog::Error(QStringLiteral("An error occured while saving to ") + fileName + QStringLiteral("\r\n\r\n")
                               + failure,
                           true);
        return -1;
    }
    // Nothing is lost, but the project file grew by the picture: say why.
    for (const QString& image : filesGone)
        ErrorLog::AddLog(3, QStringLiteral("Project ") + fileName + QStringLiteral(": the file of ") + image
                                + QStringLiteral(" is gone, so its picture is now kept inside the project."));
    guard->OnDisk = FileStamp::written(fileName, written);
    guard->setChanged(false); // the caption and the project row follow
    return 0;
}

// ---- reading ------------------------------------------------------------------------------------

namespace {

// The element name compared in upper case; only ASCII letters fold, as the names are ASCII.
bool isElement(const char* name, const char* upper)
{
    for (; *name && *upper; ++name, ++upper) {
        const char c = (*name >= 'a' && *name <= 'z') ? char(*name - 'a' + 'A') : *name;
        if (c != *upper)
            return false;
    }
    return *name == 0 && *upper == 0;
}

// Attribute names are matched exactly; expat gives name/value pairs ending in a null name.
const char* attribute(const char** atts, const char* name)
{
    for (; atts && atts[0]; atts += 2)
        if (std::strcmp(atts[0], name) == 0)
            return atts[1];
    return nullptr;
}

QString quoted(const char* value)
{
    return QLatin1Char('"') + ShortenText(QString::fromUtf8(value), 40) + QLatin1Char('"');
}

// Why a project cannot be read from a name that is no regular file.
QString notAFileText(const QString& fileName)
{
    if (isUnusableFileName(fileName))
        return unusableFileNameText() + QStringLiteral(" Rename the file and open it again.");
    const PathKind kind = pathKind(fileName);
    if (kind != PathKind::Missing)
        return QStringLiteral("It is ") + pathKindText(kind) + QStringLiteral(", not a project file.");
    return QStringLiteral("The file does not exist.");
}

// The file as it is read: the bytes from `pos` on are not yet given to expat.
struct ReadBuffer {
    QByteArray data;
    qsizetype pos = 0;
    bool atEnd = false;

    qsizetype left() const { return data.size() - pos; }
    const char* at() const { return data.constData() + pos; }
};

class ProjectReader {
public:
    // `hooks` are asked while the file is read, `shown` before and after, on the thread that asked
    // for the read: the same hooks when the read runs there.
    ProjectReader(ProjectDocument& doc, ProjectIOHooks& hooks, ProjectIOHooks& shown, const QString& fileName)
        : m_doc(&doc)
        , m_hooks(hooks)
        , m_shown(shown)
        , m_fileName(fileName)
    {
    }

    // Empties the document for the read.
    void start();
    // Reads the file, or `source` when given: on any thread, asking `hooks` only.
    void read(QIODevice* source = nullptr);
    // Says how the read went, and returns the result.
    int report(QStringList* notes);

private:
    enum class State { Running, Cancelled, Failed };
    static constexpr int MaxNotes = 100; // a hostile file could damage every element

    static constexpr int TreeEveryImageUpTo = 64;

    void readFrom(QIODevice* source, const QString& openFailure);
    void parse(QIODevice& source);
    void tellProgress(QIODevice& source, qint64 unread);
    // Reads at least a chunk, or `wanted` bytes; false: the read failed.
    bool readMore(QIODevice& source, QByteArray& into, bool& atEnd, qint64 wanted = 0);
    qint64 leastPiece() const; // shortest piece to give expat next
    bool feed(const char* data, qint64 size, bool last);           // false: the read ended
    void readPlainPicture(QIODevice& source, ReadBuffer& in);
    void refillTree(bool always = false);
    void finish();
    void fail(const QString& reason);
    void cancel();
    void stop();
    void damage(const QString& note);
    void unreadable(const QString& image);
    bool running() const { return m_state == State::Running; }

    QString text(const char** atts, const char* name) const;
    // The element a note is about, made into a text only when a note is written: a file of a
    // million points would otherwise format a million texts nobody reads.
    struct Where {
        const char* format; // Latin-1, "%1" and "%2" standing for the numbers
        int first = 0;
        int second = 0;
        QString text() const;
    };
    int integer(const char** atts, const char* name, int defaultValue, const Where& where);
    bool flag(const char** atts, const char* name) const;

    void startElement(const char* name, const char** atts);
    void endElement();
    void projectData(const char** atts);
    void image(const char** atts);
    void path(const char** atts);
    void indexPoint(const char** atts);
    void measurementPoint(const char** atts);
    void drawObject(const char** atts);
    void setPoint(TJEXObject& p, const char** atts, const Where& where);
    void takePicture();
    QString imageName() const { return QStringLiteral("Image %1").arg(m_imageNumber); }

    static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** atts);
    static void XMLCALL onEnd(void* self, const XML_Char* name);
    static void XMLCALL onText(void* self, const XML_Char* s, int len);
    static void XMLCALL onCdataStart(void* self);
    static void XMLCALL onCdataEnd(void* self);
    static void XMLCALL onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int);
    template <class F>
    static void guarded(void* self, F&& body);

    QPointer<ProjectDocument> m_doc; // none once the window owning it went while events ran
    ProjectIOHooks& m_hooks;
    ProjectIOHooks& m_shown;
    QString m_fileName;
    int m_dpiBefore = 0;       // what the project data sets, for a read that fails
    bool m_ralVisible = false; // the program-wide setting the project data gives, set once it is kept
    bool m_hasRALVisible = false;
    XML_Parser m_parser = nullptr;
    State m_state = State::Running;
    QString m_failure;
    QStringList m_notes;
    int m_droppedNotes = 0;
    QStringList m_unreadable; // images whose files could not be read, with the reason
    int m_droppedUnreadable = 0;

    // Where the reading stands. The refs read as none when the object went while events ran.
    ObjectRef<TPath> m_path;
    ObjectRef<TIndex> m_index;
    ObjectRef<TStitchObject> m_image; // target of a picture section; none outside its element
    QString m_imageFolder;            // where the user located the last missing image
    int m_depth = 0;
    int m_imageDepth = 0; // depth of the open Image element whose image was made; 0 none
    bool m_imageHasPicture = false;
    bool m_inPicture = false;
    QByteArray m_picture; // Base64 text of the picture section, gathered from its pieces
    QByteArray m_decoded; // the section's bytes when readPlainPicture decoded its text already
    qint64 m_fed = 0;     // bytes given to expat, which counts its positions in them
    qint64 m_cdataAt = -1; // where expat saw the last section start
    XML_Size m_skippedLine = 0;    // the line of sections expat did not see, and their length
    XML_Size m_skippedColumns = 0;
    int m_treeImages = 0;  // images shown when they were last shown
    int m_imageNumber = 0;
    int m_pathNumber = 0;
    int m_pointNumber = 0; // within the path
    int m_drawNumber = 0;
    int m_curX = 0, m_curY = 0; // scroll positions, applied once the canvas has its size
};

void ProjectReader::start()
{
    m_shown.begin(QStringLiteral("Loading project ") + ShortenText(m_fileName, 50), QString());
    m_dpiBefore = m_doc ? m_doc->DPI : 0;
    if (m_doc) {
        m_shown.clear(*m_doc);
        m_doc->Project->Filename = m_fileName;
        m_doc->Project->Changed = false; // a repair below marks it changed
    }
}

void ProjectReader::read(QIODevice* source)
{
    if (source) {
        readFrom(source, QString());
        return;
    }
    // Only a regular file: a device or pipe given as a project would never end.
    if (!QFileInfo(m_fileName).isFile()) {
        readFrom(nullptr, notAFileText(m_fileName));
        return;
    }
    StampedFile file(m_fileName);
    if (!file.open()) {
        readFrom(nullptr, QStringLiteral("The file cannot be opened: ") + file.errorString());
        return;
    }
    readFrom(&file, QString());
    if (m_doc && running())
        m_doc->OnDisk = file.stamp();
}

void ProjectReader::readFrom(QIODevice* source, const QString& openFailure)
{
    try {
        if (!openFailure.isEmpty())
            fail(openFailure);
        else
            parse(*source);
        if (running())
            finish();
    } catch (const std::bad_alloc&) {
        fail(QStringLiteral("Out of memory."));
    } catch (const std::exception& e) {
        fail(QString::fromLocal8Bit(e.what()));
    }
}

int ProjectReader::report(QStringList* notes)
{
    if (notes) {
        *notes = m_notes;
        if (m_state == State::Failed)
            *notes << m_failure;
    }
    if (m_state == State::Cancelled || !m_doc)
        return ProjectCancelled;

    if (m_state == State::Failed) {
        // Nothing half read stays, and the document does not pose as this project.
        m_shown.clear(*m_doc);
        *m_doc->Project = TJEXProject();
        m_doc->DPI = m_dpiBefore;
        m_shown.abandoned();
        m_shown.end(); // a box that stays on top would hide the error
        ErrorLog::Error(QStringLiteral("The project file ") + m_fileName + QStringLiteral(" could not be read.\r\n\r\n")
                               + m_failure,
                           true);
        return ProjectReadFailed;
    }

    if (m_hasRALVisible)
        SettingRALVisible = m_ralVisible;
    // Up to ten lines for a box, and how many more there were.
    const auto shownLines = [](const QStringList& lines, int dropped) {
        QStringList shown = lines.mid(0, 10);
        const int more = int(lines.size()) - int(shown.size()) + dropped;
        if (more > 0)
            shown << QStringLiteral("... and %1 more.").arg(more);
        return shown.join(QStringLiteral("\r\n"));
    };
    const bool damaged = !m_notes.isEmpty() || m_droppedNotes > 0;
    if (damaged || !m_unreadable.isEmpty()) {
        // What was left out or repaired is not in the file: closing must offer to save the repair.
        m_doc->Project->Changed = true;
        m_shown.end();
    }
    if (damaged) {
        for (const QString& note : m_notes)
            ErrorLog::AddLog(3, QStringLiteral("Project file ") + m_fileName + QStringLiteral(": ") + note);
        MessageDlg(QStringLiteral("The project file ") + m_fileName
                       + QStringLiteral(" is damaged. What could be read was loaded; these parts were left out or "
                                        "repaired:\r\n\r\n")
                       + shownLines(m_notes, m_droppedNotes),
                   mtWarning, TMsgDlgButtons{mbOK});
    }
    if (!m_unreadable.isEmpty()) {
        for (const QString& image : m_unreadable)
            ErrorLog::AddLog(3, QStringLiteral("Project file ") + m_fileName + QStringLiteral(": ") + image
                                    + QStringLiteral(" The image was kept without pixels."));
        MessageDlg(QStringLiteral("The project file ") + m_fileName
                       + QStringLiteral(" was loaded, but these images could not be read and were kept without "
                                        "pixels:\r\n\r\n")
                       + shownLines(m_unreadable, m_droppedUnreadable),
                   mtWarning, TMsgDlgButtons{mbOK});
    }
    return damaged ? ProjectReadDamaged : ProjectRead;
}

// Position of `needle` in `text` from `from` on, or -1. The first letter is found by memchr,
// which runs many bytes per step over the long Base64 runs that hold no such letter.
qsizetype findText(const QByteArray& text, const char* needle, qsizetype from)
{
    const qsizetype length = qsizetype(std::strlen(needle));
    const char* const begin = text.constData();
    const char* const end = begin + text.size();
    for (const char* p = begin + from; end - p >= length; ++p) {
        p = static_cast<const char*>(std::memchr(p, needle[0], size_t(end - p - length + 1)));
        if (!p)
            return -1;
        if (std::memcmp(p, needle, size_t(length)) == 0)
            return p - begin;
    }
    return -1;
}

constexpr char kCdataOpen[] = "<![CDATA[";
constexpr qsizetype kCdataOpenLength = sizeof kCdataOpen - 1;
constexpr qint64 kChunk = ProjectReadChunk;
// Pieces of a picture's text: small enough to be decoded from the cache the read put them in.
constexpr qint64 kPictureChunk = ProjectPictureReadChunk;
// An unfinished token up to this long may be rescanned with every piece.
constexpr qint64 kShortToken = 4096;
// Expat takes a piece's length as an int, and feed may give it a piece twice this long.
constexpr qint64 kLongestPiece = qint64(1) << 29;

thread_local ProjectReadStatistics t_readStatistics;

void ProjectReader::parse(QIODevice& source)
{
    t_readStatistics = {};
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                                         &XML_ParserFree);
    if (!parser)
        throw std::bad_alloc();
    m_parser = parser.get();
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, &onStart, &onEnd);
    XML_SetCharacterDataHandler(m_parser, &onText);
    XML_SetCdataSectionHandler(m_parser, &onCdataStart, &onCdataEnd);
    XML_SetStartDoctypeDeclHandler(m_parser, &onDoctype);

    ReadBuffer in;
    bool shortPiece = false; // the last piece was shorter than what expat held (see leastPiece)
    while (running()) {
        // A piece that ends at a section start may be shorter than what expat holds (see
        // leastPiece), but the next one is not: each rescan is paid for by as many new bytes. A
        // section start passed over goes to expat unseen by us, and its picture is read letter by
        // letter.
        const qsizetype least = qsizetype(leastPiece());
        // Reads when less than a section start is left: only those few bytes move.
        if (!in.atEnd && in.left() < least + kCdataOpenLength) {
            // To the front of the same block: a block taken anew for each read would be pages
            // the system has to give the process again, megabyte after megabyte.
            const qsizetype left = in.left();
            std::memmove(in.data.data(), in.at(), size_t(left));
            in.data.resize(left);
            in.pos = 0;
            if (!readMore(source, in.data, in.atEnd, least + kCdataOpenLength - in.left()))
                break;
            continue;
        }
        const qsizetype from = qMin(in.pos + (shortPiece ? least : 0), in.data.size());
        const qsizetype open = findText(in.data, kCdataOpen, from);
        if (open < 0) {
            // The last bytes may begin a section start: they wait for the next read.
            const qsizetype n = in.atEnd ? in.left() : qMax<qsizetype>(0, in.left() - (kCdataOpenLength - 1));
            const bool going = feed(in.at(), n, in.atEnd);
            in.pos += n;
            shortPiece = false;
            if (!going)
                break;
            tellProgress(source, in.left());
            if (in.atEnd)
                break;
            continue;
        }
        const qsizetype text = open + kCdataOpenLength;
        if (!feed(in.at(), text - in.pos, false))
            break;
        shortPiece = text - in.pos < least;
        in.pos = text;
        tellProgress(source, in.left());
        // Only when expat saw these very bytes start a section (not, say, inside a comment).
        if (m_inPicture && m_cdataAt == m_fed - kCdataOpenLength)
            readPlainPicture(source, in);
    }
    m_parser = nullptr;
}

void ProjectReader::tellProgress(QIODevice& source, qint64 unread)
{
    if (!source.isSequential())
        m_hooks.readProgress(source.pos() - unread, source.size());
}

bool ProjectReader::readMore(QIODevice& source, QByteArray& into, bool& atEnd, qint64 wanted)
{
    const qint64 bytes = qMax(kChunk, wanted);
    const qsizetype old = into.size();
    if (into.capacity() < old + bytes)
        into.reserve(qMax(old + bytes, 2 * into.capacity())); // doubling: a long section grows in few steps
    into.resize(old + bytes);
    const qint64 got = source.read(into.data() + old, bytes);
    into.resize(old + qMax<qint64>(got, 0));
    if (got < 0) {
        fail(QStringLiteral("The file cannot be read: ") + source.errorString());
        return false;
    }
    atEnd = got == 0;
    return true;
}

qint64 ProjectReader::leastPiece() const
{
    // Expat scans an unfinished token again from its start whenever it is given more: in pieces of
    // fixed length, a long comment or attribute would cost its length squared. Pieces at least as
    // long as what it holds make each rescan no longer than the new bytes. Short tokens are not
    // worth waiting for.
    const XML_Index at = XML_GetCurrentByteIndex(m_parser);
    const qint64 held = at < 0 ? 0 : m_fed - qint64(at);
    return held <= kShortToken ? 0 : qMin(held, kLongestPiece);
}

bool ProjectReader::feed(const char* data, qint64 size, bool last)
{
    do {
        // A rest shorter than the piece goes with it: alone, it would cost expat a rescan.
        const qint64 most = qMax(kChunk, leastPiece());
        const int piece = int(size < 2 * most ? size : most);
        const XML_Index at = XML_GetCurrentByteIndex(m_parser);
        t_readStatistics.fed += piece;
        t_readStatistics.scanned += piece + (at < 0 ? 0 : m_fed - qint64(at));
        if (XML_Parse(m_parser, data, piece, last && piece == size) == XML_STATUS_ERROR) {
            const XML_Size line = XML_GetCurrentLineNumber(m_parser);
            const XML_Size skipped = line == m_skippedLine ? m_skippedColumns : 0;
            if (running())
                fail(QStringLiteral("It is not a well-formed XML document: %1 (line %2, column %3).")
                         .arg(QString::fromLatin1(XML_ErrorString(XML_GetErrorCode(m_parser))))
                         .arg(qulonglong(line))
                         .arg(qulonglong(XML_GetCurrentColumnNumber(m_parser) + skipped) + 1));
            return false;
        }
        m_fed += piece;
        data += piece;
        size -= piece;
        if (!running())
            return false;
    } while (size > 0);
    return true;
}

// Expat has just reported the start of a picture's section, whose text begins at the read
// position. Plain Base64 (all our writer writes) is decoded here as it is read, piece by piece
// through one small block, and expat is given an empty section in its place: it would have
// delivered the same characters, and has no markup or line break to see in them. Any other text
// goes through expat after all, from the letters the bytes were decoded from.
void ProjectReader::readPlainPicture(QIODevice& source, ReadBuffer& in)
{
    QByteArray bytes;
    // A file says how much is left: room for all it can hold at once (up to a bound), so the bytes
    // are not moved while they grow. Pages never written are never touched; the rest goes back.
    if (!source.isSequential()) {
        constexpr qint64 kMostReserved = qint64(512) << 20;
        const qint64 left = in.left() + qMax<qint64>(0, source.size() - source.pos());
        bytes.reserve(qsizetype(qMin(left / 4 * 3 + 3, kMostReserved)));
    }
    Base64Stream base64(bytes);
    qsizetype letters = 0;
    bool ownBlock = false;
    // The padding and the section's end, "==]]>" at the longest, are judged when all of it is in.
    constexpr qsizetype kLookahead = 5;
    for (;;) {
        const qsizetype took = base64.add(in.at(), in.left());
        in.pos += took;
        letters += took;
        if (in.atEnd || in.left() >= kLookahead)
            break;
        // The few bytes not taken go to the front of a block of its own, read into again and
        // again while it stays in the cache.
        const qsizetype kept = in.left();
        if (!ownBlock) {
            QByteArray block;
            block.reserve(kLookahead + kPictureChunk);
            block.append(in.at(), kept);
            in.data = std::move(block);
            ownBlock = true;
        } else {
            std::memmove(in.data.data(), in.at(), size_t(kept));
        }
        in.data.resize(kept + kPictureChunk);
        in.pos = 0;
        const qint64 got = source.read(in.data.data() + kept, kPictureChunk);
        in.data.resize(kept + qMax<qint64>(got, 0));
        if (got < 0) {
            fail(QStringLiteral("The file cannot be read: ") + source.errorString());
            return;
        }
        in.atEnd = got == 0;
        // A picture's text may be most of the file.
        tellProgress(source, in.left());
        if (m_hooks.cancelled()) {
            cancel();
            return;
        }
    }

    const qsizetype left = in.left();
    const char* const at = in.at();
    const int carried = base64.carried();
    const qsizetype pad = carried == 0 ? 0 : carried == 2 ? 2 : carried == 3 ? 1 : -1;
    bool plain = pad >= 0 && letters + pad > 0 && left >= pad + 3;
    for (qsizetype k = 0; plain && k < pad; ++k)
        plain = at[k] == '=';
    plain = plain && std::memcmp(at + pad, "]]>", 3) == 0;
    if (plain) {
        if (pad > 0)
            base64.finish();
        in.pos += pad;
        letters += pad;
        bytes.squeeze();
        m_decoded = std::move(bytes);
        // Error positions on this line count the characters expat did not see.
        const XML_Size line = XML_GetCurrentLineNumber(m_parser);
        if (line != m_skippedLine) {
            m_skippedLine = line;
            m_skippedColumns = 0;
        }
        m_skippedColumns += XML_Size(letters);
        return;
    }

    // No plain Base64: the text as it was, up to the section's end.
    QByteArray text = base64.text();
    bytes = QByteArray();
    qsizetype from = qMax<qsizetype>(0, text.size() - 2);
    text.append(in.at(), in.left());
    in.data = QByteArray();
    in.pos = 0;
    qsizetype close;
    while ((close = findText(text, "]]>", from)) < 0 && !in.atEnd) {
        from = qMax<qsizetype>(0, text.size() - 2);
        if (!readMore(source, text, in.atEnd))
            return;
    }
    if (close < 0) {
        // No end: expat reads the rest and says what is wrong.
        in.data = std::move(text);
        return;
    }
    in.data = text.mid(close);
    text.truncate(close);
    feed(text.constData(), text.size(), false); // onText gathers it again
}

void ProjectReader::refillTree(bool always)
{
    // The tree is built anew each time, over all images: refilled after every image of a large
    // project, the reading would grow with the square of the images. Small projects show every
    // image as it comes; beyond that the tree follows each doubling, and the end.
    const int images = int(m_doc->StitchList.size());
    if (images == m_treeImages)
        return;
    if (!always && images > TreeEveryImageUpTo && images < 2 * m_treeImages)
        return;
    m_doc->announceImages();
    m_hooks.showImages();
    m_treeImages = images;
}

void ProjectReader::finish()
{
    if (!m_doc || m_hooks.cancelled()) {
        cancel();
        return;
    }
    refillTree(true);
    // The points were numbered and given their widths as they came: the file's names and widths
    // are provisional.
    m_hooks.readDone(*m_doc, m_curX, m_curY);
}

void ProjectReader::stop()
{
    if (m_parser)
        XML_StopParser(m_parser, XML_FALSE);
}

void ProjectReader::fail(const QString& reason)
{
    if (!running())
        return;
    m_state = State::Failed;
    m_failure = reason;
    stop();
}

void ProjectReader::cancel()
{
    if (!running())
        return;
    m_state = State::Cancelled;
    stop();
}

void ProjectReader::damage(const QString& note)
{
    if (m_notes.size() < MaxNotes)
        m_notes << note;
    else
        ++m_droppedNotes;
}

void ProjectReader::unreadable(const QString& image)
{
    if (m_unreadable.size() < MaxNotes)
        m_unreadable << image;
    else
        ++m_droppedUnreadable;
}

QString ProjectReader::Where::text() const
{
    QString t = QString::fromLatin1(format);
    if (t.contains(QLatin1String("%2")))
        return t.arg(first).arg(second);
    return t.contains(QLatin1String("%1")) ? t.arg(first) : t;
}

QString ProjectReader::text(const char** atts, const char* name) const
{
    const char* v = attribute(atts, name);
    return v && *v ? QString::fromUtf8(v) : QString(); // an empty text costs nothing
}

// Decimal digits after an optional minus, as the writer writes numbers, read without a text
// object; anything else goes to TryStrToInt, which gives the same value for these.
bool plainInteger(const char* v, int& value)
{
    const bool negative = *v == '-';
    const char* p = v + (negative ? 1 : 0);
    if (!*p)
        return false;
    qint64 n = 0;
    for (int digits = 0; *p; ++p) {
        if (*p < '0' || *p > '9' || ++digits > 9)
            return false;
        n = n * 10 + (*p - '0');
    }
    value = int(negative ? -n : n);
    return true;
}

int ProjectReader::integer(const char** atts, const char* name, int defaultValue, const Where& where)
{
    const char* v = attribute(atts, name);
    if (!v || !*v)
        return defaultValue;
    int value;
    if (plainInteger(v, value) || TryStrToInt(QString::fromUtf8(v), value))
        return value;
    damage(QStringLiteral("%1: \"%2\" %3 is not a whole number; %4 was used.")
               .arg(where.text(), QLatin1String(name), quoted(v))
               .arg(defaultValue));
    return defaultValue;
}

bool ProjectReader::flag(const char** atts, const char* name) const
{
    // "TRUE" in any case: no other UTF-8 text folds to it, so the bytes tell.
    const char* v = attribute(atts, name);
    return v && (v[0] | 0x20) == 't' && (v[1] | 0x20) == 'r' && (v[2] | 0x20) == 'u' && (v[3] | 0x20) == 'e'
           && v[4] == 0;
}

// No C++ exception may unwind through expat's frames: each one ends the read as a failure.
template <class F>
void ProjectReader::guarded(void* self, F&& body)
{
    auto* r = static_cast<ProjectReader*>(self);
    if (!r->running())
        return; // events can still arrive after a stop
    try {
        body(*r);
    } catch (const std::bad_alloc&) {
        r->fail(QStringLiteral("Out of memory."));
    } catch (const std::exception& e) {
        r->fail(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        r->fail(QStringLiteral("Unknown error."));
    }
}

void XMLCALL ProjectReader::onStart(void* self, const XML_Char* name, const XML_Char** atts)
{
    guarded(self, [&](ProjectReader& r) { r.startElement(name, atts); });
}

void XMLCALL ProjectReader::onEnd(void* self, const XML_Char*)
{
    guarded(self, [&](ProjectReader& r) { r.endElement(); });
}

void XMLCALL ProjectReader::onText(void* self, const XML_Char* s, int len)
{
    guarded(self, [&](ProjectReader& r) {
        if (r.m_inPicture)
            r.m_picture.append(s, len);
    });
}

void XMLCALL ProjectReader::onCdataStart(void* self)
{
    guarded(self, [&](ProjectReader& r) {
        r.m_inPicture = r.m_imageDepth > 0 && r.m_image;
        r.m_picture.clear();
        r.m_cdataAt = XML_GetCurrentByteIndex(r.m_parser);
    });
}

void XMLCALL ProjectReader::onCdataEnd(void* self)
{
    guarded(self, [&](ProjectReader& r) {
        if (r.m_inPicture)
            r.takePicture();
        r.m_inPicture = false;
        r.m_picture = QByteArray();
        r.m_decoded = QByteArray();
    });
}

// A project file never has a document type declaration. Refused before its internal subset is
// read, it can neither expand entities nor give every element attribute defaults of any size.
void XMLCALL ProjectReader::onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    guarded(self, [&](ProjectReader& r) {
        r.fail(QStringLiteral("It has a document type declaration (entities or attribute defaults), which a project "
                              "file never has."));
    });
}

void ProjectReader::startElement(const char* name, const char** atts)
{
    ++m_depth;
    if (m_depth == 1 && !isElement(name, "JEX4")) {
        fail(QStringLiteral("It is not a JEX4 project file."));
        return;
    }
    // Events ran during the last image: the window may be gone or Cancel pressed.
    if (!m_doc || m_hooks.cancelled()) {
        cancel();
        return;
    }
    // The points first: a file holds many more of them than of anything else.
    if (isElement(name, "MEASUREMENT"))
        measurementPoint(atts);
    else if (isElement(name, "INDEX"))
        indexPoint(atts);
    else if (isElement(name, "PROJECTDATA"))
        projectData(atts);
    else if (isElement(name, "IMAGE"))
        image(atts);
    else if (isElement(name, "PATH"))
        path(atts);
    else if (isElement(name, "DRAWOBJECT"))
        drawObject(atts);
}

void ProjectReader::endElement()
{
    if (m_imageDepth == m_depth) {
        TStitchObject* so = m_image;
        if (so && so->Embedded && !m_imageHasPicture)
            damage(imageName() + QStringLiteral(" (") + so->filename
                   + QStringLiteral(") is marked embedded but holds no picture; it was kept without pixels."));
        m_image = nullptr;
        m_imageDepth = 0;
    }
    --m_depth;
}

void ProjectReader::projectData(const char** atts)
{
    ProjectDocument* w = m_doc;
    const Where where{"Project data"};
    w->Project->Name = text(atts, "Name");
    const QByteArray notes = QByteArray(attribute(atts, "Notes") ? attribute(atts, "Notes") : "");
    const auto decoded = QByteArray::fromBase64Encoding(notes, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded)
        w->Project->Notes = Cp1252::toUnicode(*decoded);
    else
        damage(QStringLiteral("The project notes are not valid Base64 and were left out."));

    int dpi = integer(atts, "DPI", DefaultStandardDPI, where);
    if (dpi <= 0) {
        ErrorLog::AddLog(3, QStringLiteral("Project file %1: a resolution of %2 dpi was read as %3 dpi.")
                                   .arg(m_fileName)
                                   .arg(dpi)
                                   .arg(DefaultStandardDPI));
        dpi = DefaultStandardDPI;
    }
    w->DPI = dpi;
    const int zoom = integer(atts, "Zoom", 10, where); // zooms out of range are refused
    m_curX = integer(atts, "CurXPos", 0, where);
    m_curY = integer(atts, "CurYPos", 0, where);
    m_hooks.viewRead(*w, zoom, m_curX, m_curY);
    m_ralVisible = flag(atts, "RALVisible"); // a program-wide setting: set once the read is kept
    m_hasRALVisible = true;
    const int count = integer(atts, "ImageCount", 1, where);
    m_hooks.setSteps(qMax(0, count));
}

void ProjectReader::image(const char** atts)
{
    ++m_imageNumber;
    const bool embedded = flag(atts, "Embedded");
    QString name = text(atts, "FileName");
    if (!isImageFile(name) && !m_imageFolder.isEmpty())
        name = m_imageFolder + ExtractFileName(name);
    // An embedded image needs no file: asking would offer to drop pixels the project holds.
    if (!isImageFile(name) && !embedded) {
        const PathKind kind = pathKind(name);
        const ProjectIOHooks::Located located = m_hooks.locateImage(name, m_fileName);
        if (!m_doc || located.answer == ProjectIOHooks::Located::Cancel) {
            cancel();
            return;
        }
        if (located.answer == ProjectIOHooks::Located::Skip || located.fileName.isEmpty()) {
            // A path to something that is no picture is a fault of the file, and saving would drop
            // the image from it: a repair.
            if (kind != PathKind::Missing) {
                m_doc->Project->Changed = true;
                ErrorLog::AddLog(3, QStringLiteral("Project file %1: %2 (%3) is %4, not a picture file; the image was left out.")
                                           .arg(m_fileName, imageName(), name, pathKindText(kind)));
            }
            return;
        }
        name = located.fileName;
        m_doc->Project->Changed = true;
        m_imageFolder = ExtractFilePath(name);
    }

    m_hooks.step(QStringLiteral("Loading image ") + ShortenText(name, 50));
    m_hooks.imageCaption();
    if (!m_doc || m_hooks.cancelled()) {
        cancel();
        return;
    }

    ProjectDocument* w = m_doc;
    const QString where = imageName();
    const Where at{"Image %1", m_imageNumber};
    auto created = std::make_unique<TStitchObject>();
    TStitchObject* so = created.get();
    so->filename = name;
    so->Embedded = embedded;
    so->x = integer(atts, "XPos", 0, at);
    so->y = integer(atts, "YPos", 0, at);
    so->DropBorder = integer(atts, "DropBorder", 5, at);
    so->Visible = flag(atts, "Visible");
    // The border is cut off every side of the picture read from the file: keep at least one pixel.
    int maxBorder = std::numeric_limits<int>::max();
    if (!embedded) {
        const QSize size = QImageReader(name).size();
        if (size.isValid())
            maxBorder = qMax(0, (qMin(size.width(), size.height()) - 1) / 2);
    }
    const int border = qBound(0, so->DropBorder, maxBorder);
    if (border != so->DropBorder) {
        damage(QStringLiteral("%1: the drop border %2 does not fit the picture; %3 was used.")
                   .arg(where)
                   .arg(so->DropBorder)
                   .arg(border));
        so->DropBorder = border;
    }
    // Announced with the tree's refills: one announcement per image of a large project would have
    // the views go over all images at each.
    w->addImage(std::move(created), false);
    const ObjectRef<TStitchObject> alive(so);
    if (!embedded) {
        try {
            m_hooks.readPixels(*so);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const EPictureCancelled& e) {
            // The user's choice, not damage: the file still names the picture, so closing offers
            // to save and the next read tries it again.
            ErrorLog::AddLog(3, QStringLiteral("Project file %1: %2 (%3) was kept without pixels: %4")
                                    .arg(m_fileName, where, name, e.message()));
            if (m_doc)
                m_doc->Project->Changed = true;
        } catch (const std::exception& e) {
            // A fault of the picture file, not of the project's: the project names it still.
            unreadable(QStringLiteral("%1 (%2) could not be read: %3").arg(where, name, QString::fromLocal8Bit(e.what())));
        }
        // Events ran while the picture decoded: the window, or this image, may be gone.
        if (!m_doc || m_hooks.cancelled()) {
            cancel();
            return;
        }
        if (!alive)
            return; // taken out of the project meanwhile
    }
    so->Width = dibWidth(so->FD.get());
    so->Height = dibHeight(so->FD.get());
    so->Loaded = true;
    refillTree();
    m_image = so;
    m_imageDepth = m_depth;
    m_imageHasPicture = false;
}

void ProjectReader::takePicture()
{
    TStitchObject* so = m_image;
    if (!so || !m_doc)
        return;
    const QString where = imageName() + QStringLiteral(" (") + so->filename + QLatin1Char(')');
    QByteArray base64 = m_picture;
    QByteArray decoded = std::move(m_decoded); // plain Base64, decoded already while it was read
    m_decoded = QByteArray();
    if (decoded.isEmpty()) {
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        // Our writer puts no line breaks into the text: then it is shared, not copied.
        if (std::any_of(base64.cbegin(), base64.cend(), blank))
            base64.removeIf(blank);
        if (base64.isEmpty()) {
            damage(where + QStringLiteral(": the embedded picture is empty; the image was kept without pixels."));
            m_imageHasPicture = true; // reported once
            return;
        }
    }
    m_imageHasPicture = true;
    // An undecodable picture goes back into the file as it came on saving, unless pixels came
    // meanwhile: its bytes when the text was Base64, else the text.
    auto keepUndecodable = [&] {
        if (dibWidth(so->FD.get()) != 0)
            return;
        TKeptPicture kept;
        if (!decoded.isEmpty())
            kept.jpeg = decoded;
        else
            kept.text = m_picture;
        keepPicture(*so, std::move(kept), pixelHash(*so->FD));
    };
    if (decoded.isEmpty() && !decodePlainBase64InPlace(decoded = base64)) {
        auto strict = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        if (strict)
            decoded = std::move(strict.decoded);
        else
            decoded.clear();
    }
    if (decoded.isEmpty()) {
        damage(where + QStringLiteral(": the embedded picture is not valid Base64; the image was kept without pixels."));
        keepUndecodable();
        return;
    }
    auto dib = std::make_unique<TFastDIB>();
    TFastJPG jpg;
    jpg.AttachImage(dib.get());
    PixelFingerprint print;
    int loaded = -1;
    bool stopped = false;
    {
        // Decoded on a worker while the windows keep answering; they may close meanwhile.
        const std::unique_ptr<PictureDecodeView> view = m_hooks.decodeView(so->filename);
        RunPictureDecode([&](PictureDecodeControl& control) {
            qint64 rowsDone = 0;
            jpg.Stop = control.stopFlag();
            jpg.RowsDecoded = [&](const quint8* const* rows, int count, qint64 rowBytes) {
                for (int i = 0; i < count; ++i)
                    print.addRow(rows[i], rowBytes);
                rowsDone += count;
                control.setProgress(rowsDone, jpg.Props.JPGHeight);
            };
            loaded = jpg.LoadMem(reinterpret_cast<const quint8*>(decoded.constData()), decoded.size());
            stopped = control.stopRequested();
        });
    }
    if (!m_doc || m_hooks.cancelled()) {
        cancel();
        return;
    }
    if (!m_image)
        return; // taken out of the project meanwhile
    if (stopped) {
        // The user's choice, not damage: the picture goes back into the file as it came.
        ErrorLog::AddLog(3, QStringLiteral("Project file %1: %2 was kept without pixels: %3")
                                .arg(m_fileName, where, EPictureCancelled(so->filename).message()));
        m_doc->Project->Changed = true;
        keepUndecodable();
        return;
    }
    if (loaded != 0) {
        damage(where + QStringLiteral(": the embedded picture is no readable JPEG (") + jpg.lastError()
               + QStringLiteral("); the image was kept without pixels."));
        keepUndecodable();
        return;
    }
    const bool decodedAt24 = dib->Info.Header.BitCount == 24; // else the rows seen were gray
    SetPixelDepth(*dib, 24);
    if (dib->Info.Header.BitCount != 24)
        throw std::bad_alloc(); // the conversion found no memory for its buffer
    so->FD = std::move(dib);
    so->Width = dibWidth(so->FD.get());
    so->Height = dibHeight(so->FD.get());
    so->Loaded = true;
    // As for pictures read from files: the tracker reads FT, and zooms below 1:1 show FZ.
    so->FT->makeSharedCopy(*so->FD);
    m_hooks.imageRead(*so);
    TKeptPicture kept;
    kept.jpeg = decoded;
    keepPicture(*so, std::move(kept), decodedAt24 ? print.value() : pixelHash(*so->FD));
}

void ProjectReader::path(const char** atts)
{
    ProjectDocument* w = m_doc;
    ++m_pathNumber;
    m_pointNumber = 0;
    // A measurement point before this path's first index point must not join the previous path.
    m_index = nullptr;
    w->CurrentIndex = nullptr;
    auto created = std::make_unique<TPath>();
    TPath* p = created.get();
    p->Name = text(atts, "Name");
    p->Comment = text(atts, "Comment");
    p->visible = flag(atts, "Visible");
    p->expanded = flag(atts, "Expanded");
    p->Pith = flag(atts, "Pith");
    p->GUID = text(atts, "GUID");
    if (p->GUID.isEmpty())
        p->GUID = NewGUIDString();
    w->PathList.push_back(std::move(created));
    m_path = p;
    w->CurrentPath = p;
}

// The name the file gives is not read: the document names the point by its place.
void ProjectReader::setPoint(TJEXObject& p, const char** atts, const Where& where)
{
    p.Comment = text(atts, "Comment");
    const int x = integer(atts, "XPOS", 0, where);
    const int y = integer(atts, "YPOS", 0, where);
    p.Pos = QPoint(x, y);
    // The platform's Boolean texts; the writer's two are known without a text object.
    const char* v = attribute(atts, "SW");
    bool sw = false;
    if (v && std::strcmp(v, "true") == 0)
        sw = true;
    else if (v && std::strcmp(v, "false") != 0)
        sw = TryStrToBool(QString::fromUtf8(v), sw) && sw;
    p.SapWood = sw;
}

void ProjectReader::indexPoint(const char** atts)
{
    TPath* p = m_path;
    if (!p)
        return;
    auto created = std::make_unique<TIndex>();
    TIndex* i = created.get();
    setPoint(*i, atts, Where{"Path %1, point %2", m_pathNumber, ++m_pointNumber});
    ProjectDocument::appendIndex(p, std::move(created));
    m_index = i;
    m_doc->CurrentIndex = i;
}

void ProjectReader::measurementPoint(const char** atts)
{
    TIndex* i = m_index;
    if (!i)
        return;
    auto created = std::make_unique<TMeasurement>();
    TMeasurement* m = created.get();
    setPoint(*m, atts, Where{"Path %1, point %2", m_pathNumber, ++m_pointNumber});
    m->Path = i->Path ? i->Path.get() : m_path.get();
    ProjectDocument::appendMeasurement(i, std::move(created));
}

void ProjectReader::drawObject(const char** atts)
{
    ProjectDocument* w = m_doc;
    const Where where{"Drawing object %1", ++m_drawNumber};
    const int type = integer(atts, "Type", 0, where);
    auto byte = [&](const char* name, int defaultValue) { return quint8(qBound(0, integer(atts, name, defaultValue, where), 255)); };
    auto point = [&](const char* x, const char* y) { return QPoint(integer(atts, x, 0, where), integer(atts, y, 0, where)); };
    std::unique_ptr<TDrawObject> created;
    if (type == 1) {
        auto a = std::make_unique<TArrow>();
        a->x1 = point("x1x", "x1y");
        a->x2 = point("x2x", "x2y");
        a->Color = integer(atts, "Color", 0, where);
        a->Width = integer(atts, "Width", 3, where);
        a->TipWidth = integer(atts, "TipWidth", 10, where);
        a->BaseWidth = integer(atts, "BaseWidth", 10, where);
        a->TipType = byte("TipType", 0);
        a->BaseType = byte("BaseType", 0);
        a->caption = text(atts, "Caption");
        created = std::move(a);
    } else if (type == 2) {
        auto r = std::make_unique<TRectangle>();
        r->x1 = point("x1x", "x1y");
        r->x2 = point("x2x", "x2y");
        r->PColor = integer(atts, "PColor", 0, where);
        r->BColor = integer(atts, "BColor", 0, where);
        r->PWidth = integer(atts, "PWidth", 1, where);
        r->Transparent = flag(atts, "Transparent");
        created = std::move(r);
    } else {
        return;
    }
    created->Name = text(atts, "Name");
    created->Path = m_path.get();
    created->MDIForm = m_hooks.view();
    w->DrawList.push_back(std::move(created));
}

} // namespace

int LoadProjectXML(ProjectDocument& doc, const QString& fileName, ProjectIOHooks& hooks, QStringList* notes)
{
    ProjectReader reader(doc, hooks, hooks, fileName);
    reader.start();
    reader.read();
    return reader.report(notes);
}

const ProjectReadStatistics& LastProjectReadStatistics()
{
    return t_readStatistics;
}

int LoadProjectXMLData(ProjectDocument& doc, const QByteArray& data, const QString& fileName, ProjectIOHooks& hooks,
                       QStringList* notes)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    ProjectReader reader(doc, hooks, hooks, fileName);
    reader.start();
    reader.read(&buffer);
    return reader.report(notes);
}

namespace {

// What a read on a worker asks: it fills the document itself, which nothing shows meanwhile, tells
// its progress and texts through the control and sees the stop there, and takes its questions to
// the caller's hooks on the caller's thread.
class AwayHooks : public ProjectIOHooks {
public:
    explicit AwayHooks(ProjectIOHooks& shown)
        : m_shown(shown)
    {
    }
    void setControl(PictureDecodeControl* control) { m_control = control; }

    void step(const QString& text) override
    {
        if (!text.isNull())
            m_control->setText(text);
    }
    void readProgress(qint64 done, qint64 total) override { m_control->setProgress(done, total); }
    bool cancelled() override { return m_control->stopRequested(); }
    Located locateImage(const QString& fileName, const QString& projectFile) override
    {
        Located located;
        m_control->callOnWaitingThread([&] { located = m_shown.locateImage(fileName, projectFile); });
        return located;
    }

private:
    ProjectIOHooks& m_shown;
    PictureDecodeControl* m_control = nullptr;
};

// Reads on a worker while this thread runs its events, then reports here.
int readAway(ProjectDocument& doc, const QString& fileName, ProjectIOHooks& hooks, QStringList* notes,
             const QByteArray* data)
{
    AwayHooks away(hooks);
    ProjectReader reader(doc, away, hooks, fileName);
    reader.start();
    RunPictureDecode(
        [&](PictureDecodeControl& control) {
            away.setControl(&control);
            if (!data) {
                reader.read();
                return;
            }
            QBuffer buffer;
            buffer.setData(*data);
            buffer.open(QIODevice::ReadOnly);
            reader.read(&buffer);
        },
        fileName);
    // What the worker logged is handed to this thread: it comes before what is said from here on.
    if (QCoreApplication* app = QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
    return reader.report(notes);
}

} // namespace

int ReadProjectXMLAway(ProjectDocument& doc, const QString& fileName, ProjectIOHooks& hooks, QStringList* notes)
{
    return readAway(doc, fileName, hooks, notes, nullptr);
}

int ReadProjectXMLDataAway(ProjectDocument& doc, const QByteArray& data, const QString& fileName,
                           ProjectIOHooks& hooks, QStringList* notes)
{
    return readAway(doc, fileName, hooks, notes, &data);
}
