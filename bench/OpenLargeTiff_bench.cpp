// Reading a 20000 x 20000 gray TIFF of one deflate strip (a whole core scanned in gray) into an
// image: the peak memory beside the 24-bit pixels, and the time beside libtiff's own reading of the
// same rows at their 8 bits and beside writing the 24-bit pixels once into fresh memory, which no
// reader can beat (the system's first touch of each page dominates both). Beside them the road
// through the toolkit (its whole picture, then widened a strip at a time), as the program read TIFF
// files before. Each measurement runs in a fresh process, so its peak memory (maxrss) is its own;
// the roads alternate, and the figures are medians. The file is made on first use and kept in the
// temporary folder. Beside it the same rings in 48-bit RGB (16 bits a sample, as scanners give
// them), read by the program and through the toolkit, for their peaks, and 48-bit RGB stored
// uncompressed in a quarter of the pixels, whose peak shows whether the file itself is held beside
// the picture. Quick mode reads pictures of 2500 x 2500 (1250 x 1250 uncompressed), once.
#include "ChildMeasure.h"
#include "Quick.h"
#include "image/TFastDIB.h"
#include "project/Helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QProcess>

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const int Side = bench::quick() ? 2500 : 20000;
const int Runs = bench::repetitions(5);

QString tiffFile()
{
    return QDir::temp().filePath(QStringLiteral("jex4-bench-gray-deflate-%1.tif").arg(Side));
}

QString rgb48File()
{
    return QDir::temp().filePath(QStringLiteral("jex4-bench-rgb48-deflate-%1.tif").arg(Side));
}

// Half the side: the file alone is twice the 24-bit pixels.
const int PlainSide = Side / 2;

QString rgb48PlainFile()
{
    return QDir::temp().filePath(QStringLiteral("jex4-bench-rgb48-none-%1.tif").arg(PlainSide));
}

int sideOf(const QString& name)
{
    return name == rgb48PlainFile() ? PlainSide : Side;
}

qint64 pixelBytes(int side = Side)
{
    return qint64((side * 24 + 31) / 32 * 4) * side;
}

// Growth rings in gray, as on a sanded core, or in 48-bit RGB; every row in the one strip.
bool makeTiff(const QString& name)
{
    const bool plain = name == rgb48PlainFile();
    const bool rgb48 = name == rgb48File() || plain;
    const int side = sideOf(name);
    if (QFileInfo(name).size() > 0)
        return true;
    const QString part = name + QStringLiteral(".part");
    TIFF* tif = TIFFOpen(QFile::encodeName(part).constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(side));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(side));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(rgb48 ? 16 : 8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(rgb48 ? 3 : 1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(rgb48 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(plain ? COMPRESSION_NONE : COMPRESSION_ADOBE_DEFLATE));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(side));
    std::vector<uchar> row(static_cast<std::size_t>(side) * (rgb48 ? 6 : 1));
    for (int x = 0; x < side; ++x) {
        const uchar gray = uchar(((x / (40 + x / 2000)) & 1) ? 90 : 170);
        if (!rgb48) {
            row[std::size_t(x)] = gray;
            continue;
        }
        const uint16_t rgb[3] = {uint16_t(gray * 257 + 31), uint16_t(gray * 200), uint16_t(gray * 150 + x % 97)};
        std::memcpy(row.data() + std::size_t(x) * 6, rgb, sizeof rgb);
    }
    bool written = true;
    for (int y = 0; y < side && written; ++y)
        written = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
    TIFFClose(tif);
    return written && QFile::rename(part, name);
}

// The road before: the toolkit's whole picture, then widened to 24 bits a strip at a time.
bool throughToolkit(const QString& name, TFastDIB& image)
{
    QImageReader reader(name, "tiff");
    const QImage picture = reader.read();
    if (picture.isNull())
        return false;
    image.SetSize(picture.width(), picture.height(), 24);
    if (!image.Scanlines)
        return false;
    for (int top = 0; top < picture.height(); top += 32) {
        const int rows = std::min(32, picture.height() - top);
        const QImage view(picture.constScanLine(top), picture.width(), rows, picture.bytesPerLine(), picture.format());
        const QImage strip = view.convertToFormat(QImage::Format_BGR888);
        for (int y = 0; y < rows; ++y)
            std::memcpy(image.Scanlines[memoryRow(image, top + y)], strip.constScanLine(y), std::size_t(picture.width()) * 3);
    }
    return true;
}

// libtiff's rows at their own 8 bits, the reference for the time.
bool throughLibtiff(const QString& name)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(name).constData(), "r");
    if (!tif)
        return false;
    std::vector<uchar> pixels(std::size_t(Side) * std::size_t(Side));
    bool read = true;
    for (int y = 0; y < Side && read; ++y)
        read = TIFFReadScanline(tif, pixels.data() + std::size_t(y) * std::size_t(Side), uint32_t(y), 0) >= 0;
    TIFFClose(tif);
    return read;
}

// Each byte of a fresh 24-bit image written once: the floor for any reader.
bool touchOnly(TFastDIB& image)
{
    image.SetSize(Side, Side, 24);
    if (!image.Scanlines)
        return false;
    for (int y = 0; y < Side; ++y)
        std::memset(image.Scanlines[y], 0x5A, std::size_t(image.BWidth));
    return true;
}

// One measurement in this process: prints "seconds peak_KiB before_KiB".
int measure(const QString& mode, const QString& name)
{
    const qint64 before = bench::peakKiB();
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    TFastDIB image;
    image.UseGDI = false;
    if (mode == QLatin1String("program"))
        done = LoadPictureToDIB(image, name) == 0 && image.Info.Header.Width == sideOf(name);
    else if (mode == QLatin1String("toolkit"))
        done = throughToolkit(name, image);
    else if (mode == QLatin1String("libtiff"))
        done = throughLibtiff(name);
    else if (mode == QLatin1String("touch"))
        done = touchOnly(image);
    if (!done)
        return 1;
    bench::printFigures(timer.nsecsElapsed() * 1e-9, before);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the toolkit's image plug-ins
    bench::numbersInC(); // the measuring child prints its figures for this process to read
    QImageReader::setAllocationLimit(0);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--measure"))
        return measure(args[2], args[3]);
    if (args.size() == 3 && args[1] == QLatin1String("--make"))
        return makeTiff(args[2]) ? 0 : 1;

    const QString name = tiffFile();
    if (!bench::madeByChild(args[0], name) || !bench::madeByChild(args[0], rgb48File())
        || !bench::madeByChild(args[0], rgb48PlainFile()))
        return 1;
    std::printf("%d x %d gray TIFF, one deflate strip, %.2f MB, %.2f GB of 24-bit pixels; %d runs each, alternating, "
                "medians\n",
                Side, Side, QFileInfo(name).size() / 1e6, pixelBytes() / 1e9, Runs);
    std::vector<double> seconds, peaks, toolkitSeconds, toolkitPeaks, libtiffSeconds, touchSeconds, ratios, touchRatios;
    for (int i = 0; i < Runs; ++i) {
        const bench::Figures program = bench::once(args[0], QStringLiteral("program"), name);
        const bench::Figures libtiff = bench::once(args[0], QStringLiteral("libtiff"), name);
        const bench::Figures toolkit = bench::once(args[0], QStringLiteral("toolkit"), name);
        const bench::Figures touch = bench::once(args[0], QStringLiteral("touch"), name);
        if (program.seconds <= 0 || libtiff.seconds <= 0 || toolkit.seconds <= 0 || touch.seconds <= 0)
            return 1;
        touchSeconds.push_back(touch.seconds);
        touchRatios.push_back(program.seconds / touch.seconds);
        seconds.push_back(program.seconds);
        peaks.push_back(program.peakBytes);
        libtiffSeconds.push_back(libtiff.seconds);
        toolkitSeconds.push_back(toolkit.seconds);
        toolkitPeaks.push_back(toolkit.peakBytes);
        ratios.push_back(program.seconds / libtiff.seconds);
    }
    std::vector<double> rgb48Seconds, rgb48Peaks, rgb48ToolkitSeconds, rgb48ToolkitPeaks;
    for (int i = 0; i < Runs; ++i) {
        const bench::Figures program = bench::once(args[0], QStringLiteral("program"), rgb48File());
        const bench::Figures toolkit = bench::once(args[0], QStringLiteral("toolkit"), rgb48File());
        if (program.seconds <= 0 || toolkit.seconds <= 0)
            return 1;
        rgb48Seconds.push_back(program.seconds);
        rgb48Peaks.push_back(program.peakBytes);
        rgb48ToolkitSeconds.push_back(toolkit.seconds);
        rgb48ToolkitPeaks.push_back(toolkit.peakBytes);
    }
    std::vector<double> plainSeconds, plainPeaks, plainToolkitSeconds, plainToolkitPeaks;
    for (int i = 0; i < Runs; ++i) {
        const bench::Figures program = bench::once(args[0], QStringLiteral("program"), rgb48PlainFile());
        const bench::Figures toolkit = bench::once(args[0], QStringLiteral("toolkit"), rgb48PlainFile());
        if (program.seconds <= 0 || toolkit.seconds <= 0)
            return 1;
        plainSeconds.push_back(program.seconds);
        plainPeaks.push_back(program.peakBytes);
        plainToolkitSeconds.push_back(toolkit.seconds);
        plainToolkitPeaks.push_back(toolkit.peakBytes);
    }
    std::printf("%-52s %8.3f s   peak %6.2f GiB\n", "read into an image", bench::median(seconds), bench::median(peaks) / (1 << 30));
    std::printf("%-52s %8.3f s   peak %6.2f GiB\n", "the toolkit's whole picture, then widened (before)",
                bench::median(toolkitSeconds), bench::median(toolkitPeaks) / (1 << 30));
    std::printf("%-52s %8.3f s\n", "libtiff's rows at 8 bits (reference)", bench::median(libtiffSeconds));
    std::printf("%-52s %8.3f s\n", "fresh 24-bit pixels written once (the floor)", bench::median(touchSeconds));
    std::printf("ratio peak memory / 24-bit pixels = %.2fx\n", bench::median(peaks) / pixelBytes());
    std::printf("ratio peak memory through the toolkit / 24-bit pixels = %.2fx\n", bench::median(toolkitPeaks) / pixelBytes());
    std::printf("ratio read into an image / libtiff = %.2fx\n", bench::median(ratios));
    std::printf("ratio read into an image / fresh pixels written once = %.2fx\n", bench::median(touchRatios));
    std::printf("48-bit RGB TIFF of the same size, one deflate strip, %.2f MB\n", QFileInfo(rgb48File()).size() / 1e6);
    std::printf("%-52s %8.3f s   peak %6.2f GiB\n", "48-bit RGB read into an image", bench::median(rgb48Seconds),
                bench::median(rgb48Peaks) / (1 << 30));
    std::printf("%-52s %8.3f s   peak %6.2f GiB\n", "48-bit RGB through the toolkit, widened (before)",
                bench::median(rgb48ToolkitSeconds), bench::median(rgb48ToolkitPeaks) / (1 << 30));
    std::printf("ratio 48-bit RGB peak memory / 24-bit pixels = %.2fx\n", bench::median(rgb48Peaks) / pixelBytes());
    std::printf("ratio 48-bit RGB peak memory through the toolkit / 24-bit pixels = %.2fx\n",
                bench::median(rgb48ToolkitPeaks) / pixelBytes());
    std::printf("%d x %d 48-bit RGB TIFF, uncompressed, %.2f MB, %.2f GB of 24-bit pixels\n", PlainSide, PlainSide,
                QFileInfo(rgb48PlainFile()).size() / 1e6, pixelBytes(PlainSide) / 1e9);
    std::printf("%-52s %8.3f s   peak %6.2f GiB\n", "uncompressed 48-bit RGB read into an image", bench::median(plainSeconds),
                bench::median(plainPeaks) / (1 << 30));
    std::printf("%-52s %8.3f s   peak %6.2f GiB\n", "uncompressed 48-bit RGB through the toolkit, widened",
                bench::median(plainToolkitSeconds), bench::median(plainToolkitPeaks) / (1 << 30));
    std::printf("ratio uncompressed 48-bit RGB peak memory / 24-bit pixels = %.2fx\n",
                bench::median(plainPeaks) / pixelBytes(PlainSide));
    std::printf("ratio uncompressed 48-bit RGB peak memory through the toolkit / 24-bit pixels = %.2fx\n",
                bench::median(plainToolkitPeaks) / pixelBytes(PlainSide));
    return 0;
}
