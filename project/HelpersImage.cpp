// The shared routines that work on image buffers: picture files in and out, and gray values.
// Picture files are read only in the formats the program names, chosen by extension and confirmed
// by content, and only when their pixels fit the file's size and the memory left.
#include "project/Helpers.h"
#include "project/PictureDecode.h"

#include "image/BmpRows.h"
#include "image/DepthConversion.h"
#include "image/FastJPG.h"
#include "image/PngRows.h"
#include "image/TFastDIB.h"
#include "image/TiffRows.h"
#include "image/ToolkitBitmap.h"
#include "platform/Memory.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStringList>
#include <QPainter>
#include <QtEndian>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

namespace {

// Scans of whole cores exceed Qt's default limit of 256 MB many times over; our own check against
// the memory left comes first, this one stays as a last guard.
constexpr int pictureAllocationLimitMB = 8192;

// Deflate (PNG) gives at most 1032 bytes for one byte of input.
constexpr qint64 MaxDeflateRatio = 1032;

qint64 g_memoryLimit = 0; // 0: what the machine has available

void raiseAllocationLimit()
{
    if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < pictureAllocationLimitMB)
        QImageReader::setAllocationLimit(pictureAllocationLimitMB);
}

enum class PictureKind { Jpeg, Bmp, Png, Tiff, Gif };

struct PictureFormat {
    PictureKind kind;
    const char* qtFormat; // the toolkit's reader for it
    const char* name;     // in messages
};

// Every extension the reader takes, with its format; the open dialogs' filters come from here too.
const struct {
    const char* extension;
    PictureFormat format;
} kPictureExtensions[] = {
    {"jpg", {PictureKind::Jpeg, "jpeg", "JPEG"}}, {"jpeg", {PictureKind::Jpeg, "jpeg", "JPEG"}},
    {"bmp", {PictureKind::Bmp, "bmp", "BMP"}},    {"png", {PictureKind::Png, "png", "PNG"}},
    {"tif", {PictureKind::Tiff, "tiff", "TIFF"}}, {"tiff", {PictureKind::Tiff, "tiff", "TIFF"}},
    {"gif", {PictureKind::Gif, "gif", "GIF"}},
};

std::optional<PictureFormat> formatByExtension(const QString& fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    for (const auto& e : kPictureExtensions)
        if (ext == QLatin1String(e.extension))
            return e.format;
    return std::nullopt;
}

// The signature each format's files begin with.
bool contentConfirms(PictureKind kind, const QByteArray& head)
{
    switch (kind) {
    case PictureKind::Jpeg:
        return head.startsWith("\xFF\xD8\xFF");
    case PictureKind::Bmp:
        return head.startsWith("BM");
    case PictureKind::Png:
        return head.startsWith("\x89PNG\r\n\x1A\n");
    case PictureKind::Tiff: // classic and big TIFF, either byte order
        return head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))
            || head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4));
    case PictureKind::Gif:
        return head.startsWith("GIF87a") || head.startsWith("GIF89a");
    }
    return false;
}

qint64 rowBytes24(qint64 width)
{
    return (width * 24 + 31) / 32 * 4;
}

// Sizes from headers multiply past 64 bits; such a product stands for "too much".
qint64 times(qint64 a, qint64 b)
{
    qint64 product = 0;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<qint64>::max() : product;
}

[[noreturn]] void refuse(const QString& fileName, const QString& why)
{
    throw EInvalidGraphic(QStringLiteral("Cannot read image %1: %2").arg(fileName, why));
}

// Picture files and embedded pictures share one size limit, so every picture a project holds can
// be embedded and read back.
void checkPictureSize(const QString& fileName, qint64 width, qint64 height)
{
    if (!PictureFitsLimit(width, height))
        refuse(fileName, QStringLiteral("a picture of %1 x %2 pixels is too large").arg(width).arg(height));
}

// Bytes that reading the picture will hold at its peak must be there before any is allocated.
void checkMemory(const QString& fileName, qint64 width, qint64 height, qint64 peakBytes)
{
    const qint64 limit = PictureMemoryLimit();
    if (peakBytes > limit)
        refuse(fileName, QStringLiteral("a picture of %1 x %2 pixels needs %3 MB of memory, more than the %4 MB that can be spared")
                             .arg(width)
                             .arg(height)
                             .arg((peakBytes + (1 << 20) - 1) >> 20)
                             .arg(limit >> 20));
}

// What the file's size allows, for the formats whose compression has a bound: an uncompressed
// bitmap needs all its rows, a PNG cannot inflate beyond deflate's ratio.
void checkFileSize(const QString& fileName, PictureKind kind, const QByteArray& head, qint64 fileSize)
{
    const auto* h = reinterpret_cast<const uchar*>(head.constData());
    if (kind == PictureKind::Png && head.size() >= 26) {
        const qint64 width = qFromBigEndian<quint32>(h + 16);
        const qint64 height = qFromBigEndian<quint32>(h + 20);
        const int bitDepth = h[24];
        const int channels = std::array<int, 7>{1, 0, 3, 1, 2, 0, 4}[qMin<int>(h[25], 6)];
        const qint64 filtered = times(height, 1 + (width * bitDepth * qMax(1, channels) + 7) / 8);
        if (filtered > times(fileSize, MaxDeflateRatio))
            refuse(fileName, QStringLiteral("the file is too short for a picture of %1 x %2 pixels").arg(width).arg(height));
    } else if (kind == PictureKind::Bmp && head.size() >= 34) {
        const qint64 offset = qFromLittleEndian<quint32>(h + 10);
        const quint32 headerSize = qFromLittleEndian<quint32>(h + 14);
        qint64 width = 0, height = 0;
        int bitCount = 0;
        quint32 compression = 0;
        if (headerSize == 12) {
            width = qFromLittleEndian<quint16>(h + 18);
            height = qFromLittleEndian<quint16>(h + 20);
            bitCount = qFromLittleEndian<quint16>(h + 24);
        } else {
            width = qFromLittleEndian<qint32>(h + 18);
            height = qAbs(qint64(qFromLittleEndian<qint32>(h + 22)));
            bitCount = qFromLittleEndian<quint16>(h + 28);
            compression = qFromLittleEndian<quint32>(h + 30);
        }
        // Run-length data may skip any part of the picture; only plain rows have a known size.
        const bool plainRows = compression == 0 || compression == 3 || compression == 6;
        if (plainRows && width > 0 && bitCount > 0
            && times((width * bitCount + 31) / 32 * 4, height) > fileSize - offset)
            refuse(fileName, QStringLiteral("the file is too short for a picture of %1 x %2 pixels").arg(width).arg(height));
    }
}

// The toolkit's resolution for a picture that names none.
qint32 defaultDotsPerMeter()
{
    return QImage(1, 1, QImage::Format_Mono).dotsPerMeterX();
}

// JPEG straight into the image's buffer, gray ones widened to 24 bits row by row; damage the
// decoder only warns about fails the read. False: the codec does not take this kind of JPEG
// (neither gray nor three colours).
bool loadJpeg(TFastDIB& image, const QString& fileName, QFile& file, PictureDecodeControl* control)
{
    const qint64 size = file.size();
    const uchar* data = file.map(0, size);
    QByteArray copy;
    if (!data) {
        copy = file.readAll();
        if (copy.size() != size)
            refuse(fileName, file.errorString());
        data = reinterpret_cast<const uchar*>(copy.constData());
    }
    TFastJPG jpg;
    jpg.MaxImageBytes = PictureMemoryLimit();
    if (jpg.ReadParams(data, size) != 0)
        refuse(fileName, jpg.lastError());
    const qint64 width = jpg.Props.JPGWidth;
    const qint64 height = jpg.Props.JPGHeight;
    const quint32 channels = jpg.Props.JPGChannels;
    if (channels != 1 && channels != 3)
        return false;
    checkPictureSize(fileName, width, height);
    checkMemory(fileName, width, height, times(rowBytes24(width), height));

    TFastDIB loaded;
    loaded.UseGDI = image.UseGDI;
    jpg.AttachImage(&loaded);
    jpg.GrayAs24 = true;
    qint64 rows = 0; // counted by the decoder's calls below, so it lives as long as the decode
    if (control) {
        jpg.Stop = control->stopFlag();
        jpg.RowsDecoded = [control, &rows, height](const quint8* const*, int count, qint64) {
            rows += count;
            control->setProgress(rows, height);
        };
    }
    if (jpg.LoadMem(data, size) != 0) {
        if (control)
            control->checkStop(fileName);
        refuse(fileName, jpg.lastError());
    }
    if (loaded.Info.Header.BitCount != 24) {
        SetPixelDepth(loaded, 24);
        if (loaded.Info.Header.BitCount != 24)
            refuse(fileName, QStringLiteral("not enough memory"));
    }
    if (loaded.Info.Header.XPelsPerMeter == 0 || loaded.Info.Header.YPelsPerMeter == 0)
        loaded.Info.Header.XPelsPerMeter = loaded.Info.Header.YPelsPerMeter = defaultDotsPerMeter();
    image.Assign(loaded);
    loaded.Release();
    return true;
}

// A row reader's road: its header and the kinds it takes, the size and memory checks, then its
// rows into a new 24-bit image with progress and stop; `resolution` sets the image's from the
// file's. False: a kind the reader leaves to the toolkit.
template <class Rows, class Resolution>
bool loadRows(TFastDIB& image, const QString& fileName, QFile& file, PictureDecodeControl* control,
              Resolution resolution)
{
    if (!file.seek(0))
        refuse(fileName, file.errorString());
    Rows rows(file);
    if (!rows.readHeader())
        refuse(fileName, rows.lastError());
    if (!rows.takes())
        return false;
    const qint64 width = rows.width(), height = rows.height();
    checkPictureSize(fileName, width, height);
    checkMemory(fileName, width, height, times(rowBytes24(width), height));

    TFastDIB loaded;
    loaded.UseGDI = image.UseGDI;
    const bool read = rows.read(loaded, [control](qint64 done, qint64 total) {
        if (!control)
            return true;
        control->setProgress(done, total);
        return !control->stopRequested();
    });
    if (!read) {
        if (control)
            control->checkStop(fileName);
        refuse(fileName, rows.lastError());
    }
    resolution(rows, loaded.Info.Header.XPelsPerMeter, loaded.Info.Header.YPelsPerMeter);
    image.Assign(loaded);
    loaded.Release();
    return true;
}

// PNG a few rows at a time, the rows' transparency laid on white as the toolkit's drawing does.
// False: an interlaced picture with transparency, which needs the whole picture first.
bool loadPng(TFastDIB& image, const QString& fileName, QFile& file, PictureDecodeControl* control)
{
    return loadRows<PngRows>(image, fileName, file, control, [](const PngRows& png, auto& x, auto& y) {
        // A file that names no resolution gets the toolkit's.
        const bool named = png.dotsPerMeterX() > 0 && png.dotsPerMeterY() > 0;
        x = named ? png.dotsPerMeterX() : defaultDotsPerMeter();
        y = named ? png.dotsPerMeterY() : defaultDotsPerMeter();
    });
}

// TIFF a strip or a row of tiles at a time. False: a kind of TIFF the row reader does not take.
bool loadTiff(TFastDIB& image, const QString& fileName, QFile& file, PictureDecodeControl* control)
{
    return loadRows<TiffRows>(image, fileName, file, control, [](const TiffRows& tiff, auto& x, auto& y) {
        // Each direction keeps the toolkit's resolution when the file names none for it.
        x = tiff.dotsPerMeterX() > 0 ? tiff.dotsPerMeterX() : defaultDotsPerMeter();
        y = tiff.dotsPerMeterY() > 0 ? tiff.dotsPerMeterY() : defaultDotsPerMeter();
    });
}

// BMP rows a run at a time, run-length data included. False: a kind of BMP the row reader does not
// take (bit fields, 16 bits, transparency).
bool loadBmp(TFastDIB& image, const QString& fileName, QFile& file, PictureDecodeControl* control)
{
    return loadRows<BmpRows>(image, fileName, file, control, [](const BmpRows& bmp, auto& x, auto& y) {
        // The toolkit takes any resolution but none.
        x = bmp.dotsPerMeterX() != 0 ? bmp.dotsPerMeterX() : defaultDotsPerMeter();
        y = bmp.dotsPerMeterY() != 0 ? bmp.dotsPerMeterY() : defaultDotsPerMeter();
    });
}

// The toolkit's decoders read the picture in one call; the file they read from is where a stop
// is seen and where their progress shows, one read at a time.
class WatchedFile : public QIODevice {
public:
    WatchedFile(const QString& fileName, PictureDecodeControl* control, int progressTo)
        : m_file(fileName)
        , m_control(control)
        , m_progressTo(progressTo)
    {
    }
    bool openFile() { return m_file.open(QIODevice::ReadOnly) && open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    QString fileErrorString() const { return m_file.errorString(); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_file.size(); }
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && m_file.seek(pos); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_control && m_control->stopRequested())
            return -1; // the decoder fails its read and returns
        const qint64 got = m_file.read(data, maxSize);
        if (m_control && got > 0)
            m_control->setProgress(m_file.pos(), m_file.size(), 0, m_progressTo);
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile m_file;
    PictureDecodeControl* m_control;
    int m_progressTo;
};

// The decoding takes most of the time of a toolkit read; the widening to 24 bits the rest.
constexpr int DecodeShare = PictureDecodeControl::Steps * 4 / 5;
// Rows widened at a time: a small strip stays in the processor's cache.
constexpr int StripRows = 32;

// The decoded picture into the image as 24-bit blue-green-red rows, a strip at a time, so that no
// second full-size copy of it is held; transparent parts are laid on white, as drawing it onto a
// fresh bitmap does. Progress runs from step `progressFrom` to the end.
void takeRows(TFastDIB& image, const QImage& picture, const QString& fileName, PictureDecodeControl* control,
              int progressFrom = DecodeShare)
{
    const int width = picture.width();
    const int height = picture.height();
    TFastDIB out;
    out.UseGDI = image.UseGDI;
    out.SetSize(width, height, 24);
    if (!out.Bits || !out.Scanlines)
        refuse(fileName, QStringLiteral("not enough memory"));
    const bool alpha = picture.hasAlphaChannel();
    const qint64 rowBytes = qint64(width) * 3;
    for (int top = 0; top < height; top += StripRows) {
        if (control)
            control->checkStop(fileName);
        const int rows = qMin(StripRows, height - top);
        QImage strip;
        if (alpha) {
            strip = QImage(width, rows, QImage::Format_RGB32);
            if (strip.isNull())
                refuse(fileName, QStringLiteral("not enough memory"));
            strip.fill(Qt::white);
            QPainter painter(&strip);
            painter.drawImage(0, 0, picture, 0, top, width, rows);
            painter.end();
            strip = strip.convertToFormat(QImage::Format_BGR888);
        } else {
            // A view of the decoded rows, widened by the toolkit's own conversion.
            QImage view(picture.constScanLine(top), width, rows, picture.bytesPerLine(), picture.format());
            if (picture.format() == QImage::Format_Indexed8 || picture.format() == QImage::Format_Mono
                || picture.format() == QImage::Format_MonoLSB)
                view.setColorTable(picture.colorTable());
            strip = view.convertToFormat(QImage::Format_BGR888);
        }
        if (strip.isNull())
            refuse(fileName, QStringLiteral("not enough memory"));
        for (int y = 0; y < rows; ++y)
            std::memcpy(out.Scanlines[memoryRow(out, top + y)], strip.constScanLine(y), size_t(rowBytes));
        if (control)
            control->setProgress(top + rows, height, progressFrom, PictureDecodeControl::Steps);
    }
    // Resolution travels with the image (dots per metre in both).
    out.Info.Header.XPelsPerMeter = picture.dotsPerMeterX();
    out.Info.Header.YPelsPerMeter = picture.dotsPerMeterY();
    image.Assign(out);
    out.Release();
}

// The scanner's two layouts (gray, and red-green-blue bytes) straight into 24-bit rows on the
// calling thread alone: the toolkit's conversion would spread each strip over threads of its own.
void takeScanRows(TFastDIB& image, const QImage& picture, const QString& name, PictureDecodeControl* control)
{
    const int width = picture.width();
    const int height = picture.height();
    const bool gray = picture.format() == QImage::Format_Grayscale8;
    TFastDIB out;
    out.UseGDI = image.UseGDI;
    out.SetSize(width, height, 24);
    if (!out.Bits || !out.Scanlines)
        refuse(name, QStringLiteral("not enough memory"));
    for (int y = 0; y < height; ++y) {
        if (control && y % StripRows == 0) {
            control->checkStop(name);
            if (y > 0)
                control->setProgress(y, height);
        }
        const uchar* from = picture.constScanLine(y);
        auto* to = reinterpret_cast<uchar*>(out.Scanlines[memoryRow(out, y)]);
        if (gray) {
            for (int x = 0; x < width; ++x, to += 3) {
                to[0] = to[1] = to[2] = from[x];
            }
        } else {
            for (int x = 0; x < width; ++x, from += 3, to += 3) {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
            }
        }
    }
    if (control)
        control->setProgress(height, height);
    out.Info.Header.XPelsPerMeter = picture.dotsPerMeterX();
    out.Info.Header.YPelsPerMeter = picture.dotsPerMeterY();
    image.Assign(out);
    out.Release();
}

// Any of the formats through the toolkit's reader for that format alone.
void loadThroughToolkit(TFastDIB& image, const QString& fileName, const PictureFormat& format, const QByteArray& head,
                        PictureDecodeControl* control)
{
    raiseAllocationLimit();
    WatchedFile file(fileName, control, DecodeShare);
    if (!file.openFile())
        refuse(fileName, file.fileErrorString());
    QImageReader reader(&file, format.qtFormat);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false); // pixels as stored, as the other image roads give them
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        refuse(fileName, reader.errorString());
    if (format.kind == PictureKind::Gif && head.size() >= 10) {
        // A GIF's frame is drawn onto its logical screen, which is what the reader gives.
        const auto* h = reinterpret_cast<const uchar*>(head.constData());
        size = size.expandedTo(QSize(qFromLittleEndian<quint16>(h + 6), qFromLittleEndian<quint16>(h + 8)));
    }
    const qint64 width = size.width(), height = size.height();
    checkPictureSize(fileName, width, height);
    // The decoded picture and the image's own rows.
    const QImage::Format decoded = reader.imageFormat();
    const int decodedBits = decoded == QImage::Format_Invalid ? 64 : QImage::toPixelFormat(decoded).bitsPerPixel();
    checkMemory(fileName, width, height, times((width * decodedBits + 31) / 32 * 4 + rowBytes24(width), height));

    QImage picture = reader.read();
    if (control)
        control->checkStop(fileName);
    if (picture.isNull())
        refuse(fileName, reader.errorString());
    if (picture.width() > width || picture.height() > height)
        refuse(fileName, QStringLiteral("the picture is larger than its header says"));
    // The hand-over fills a buffer of its own first, so a failure leaves `image` untouched.
    takeRows(image, picture, fileName, control);
}

// A copy of the image at its own size and depth, which DIBToGraphic may then empty.
int savePicture(const TFastDIB& image, const QString& fileName, const QByteArray& format, int quality, int dpi,
                QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return -1;
    };
    if (!image.Bits || image.Info.Header.Width <= 0 || image.AbsHeight <= 0)
        return fail(QStringLiteral("There is no image to save"));
    try {
        TFastDIB copy;
        copy.UseGDI = false;
        copy.SetSizeIndirect(image.Info);
        ConvertPixels(image, copy);
        QImage graphic;
        DIBToGraphic(copy, graphic);
        if (graphic.isNull())
            return fail(QStringLiteral("Not enough memory"));
        if (dpi > 0) {
            graphic.setDotsPerMeterX(DotsPerMetre(dpi));
            graphic.setDotsPerMeterY(DotsPerMetre(dpi));
        }
        return WritePicture(graphic, fileName, format, quality, error);
    } catch (const std::bad_alloc&) {
        return fail(QStringLiteral("Not enough memory"));
    }
}

} // namespace

qint64 PictureMemoryLimit()
{
    if (g_memoryLimit > 0)
        return g_memoryLimit;
    // An eighth stays for the rest of the program and the system: a picture that takes all that
    // is left would only push the machine into swapping.
    const qint64 available = AvailableMemoryBytes();
    return available > 0 ? available - available / 8 : qint64(pictureAllocationLimitMB) << 20;
}

void SetPictureMemoryLimit(qint64 bytes)
{
    g_memoryLimit = qMax<qint64>(0, bytes);
}

QString PictureFilePatterns()
{
    QStringList patterns;
    for (const auto& e : kPictureExtensions)
        patterns << QStringLiteral("*.") + QLatin1String(e.extension);
    return patterns.join(QLatin1Char(';'));
}

int DecodePictureFile(TFastDIB& image, const QString& fileName, PictureDecodeControl* control)
{
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return -1;
    const std::optional<PictureFormat> format = formatByExtension(fileName);
    if (!format)
        throw EInvalidGraphic(QStringLiteral("Unknown picture file extension (.%1) of %2")
                                  .arg(QFileInfo(fileName).suffix(), fileName));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        refuse(fileName, file.errorString());
    const QByteArray head = file.peek(64);
    if (!contentConfirms(format->kind, head))
        refuse(fileName, QStringLiteral("the file is no %1 picture").arg(QLatin1String(format->name)));
    TFastDIB decoded;
    decoded.UseGDI = image.UseGDI;
    try {
        checkFileSize(fileName, format->kind, head, file.size());
        const bool read = (format->kind == PictureKind::Jpeg && loadJpeg(decoded, fileName, file, control))
            || (format->kind == PictureKind::Png && loadPng(decoded, fileName, file, control))
            || (format->kind == PictureKind::Tiff && loadTiff(decoded, fileName, file, control))
            || (format->kind == PictureKind::Bmp && loadBmp(decoded, fileName, file, control));
        if (!read) {
            file.close();
            loadThroughToolkit(decoded, fileName, *format, head, control);
        }
        // A stop asked for after the last rows is still a stop: the picture does not open.
        if (control)
            control->checkStop(fileName);
    } catch (const std::bad_alloc&) {
        refuse(fileName, QStringLiteral("not enough memory"));
    } catch (const EPictureCancelled&) {
        throw;
    } catch (const EInvalidGraphic&) {
        // A decoder stopped on request fails as if damaged: it was cancelled.
        if (control)
            control->checkStop(fileName);
        throw;
    }
    image.Assign(decoded);
    decoded.Release();
    return 0;
}

void DecodePictureImage(TFastDIB& image, const QImage& picture, const QString& name, PictureDecodeControl* control)
{
    if (picture.isNull())
        refuse(name, QStringLiteral("there is no picture"));
    const qint64 width = picture.width(), height = picture.height();
    checkPictureSize(name, width, height);
    // The picture is in memory already; only its 24-bit rows are added.
    checkMemory(name, width, height, times(rowBytes24(width), height));
    TFastDIB rows;
    rows.UseGDI = image.UseGDI;
    try {
        if (picture.format() == QImage::Format_Grayscale8 || picture.format() == QImage::Format_RGB888)
            takeScanRows(rows, picture, name, control);
        else
            takeRows(rows, picture, name, control, 0);
    } catch (const std::bad_alloc&) {
        refuse(name, QStringLiteral("not enough memory"));
    }
    if (control)
        control->checkStop(name); // asked after the last row: still a stop
    image.Assign(rows);
    rows.Release();
}

int SaveDIBAsPNG(const TFastDIB& image, const QString& fileName, int dpi, QString* error)
{
    return savePicture(image, fileName, "png", -1, dpi, error);
}

int SaveDIBAsJPEG(const TFastDIB& image, const QString& fileName, int dpi, QString* error)
{
    return savePicture(image, fileName, "jpg", ImageJPEGQuality, dpi, error);
}

int DotsPerMetre(int dpi)
{
    return int(std::lround(dpi / 0.0254));
}

int GetGrayValue(const TFastDIB& image, int x, int y)
{
    const int width = image.Info.Header.Width;
    const int height = image.AbsHeight;
    if (!image.Scanlines || x < 0 || y < 0 || x >= width || y >= height)
        return -1;
    // Row y counts from the top of the picture; a bottom-up image keeps that row last in memory.
    const int memoryRow = image.Info.Header.Height > 0 ? height - 1 - y : y;
    const TFColor c = image.GetPixel(memoryRow, x);
    return (c.r + c.g + c.b) / 3;
}
