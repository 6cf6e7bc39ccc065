// PNG rows into a 24-bit image over libpng.
#include "image/PngRows.h"

#include "image/TFastDIB.h"

#include <QIODevice>

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace {

// Rows read per call: few enough to stay in the processor's cache, and to stop soon.
constexpr int RunRows = 32;

// Filled from inside libpng's error handler; zeroed at start and written at most 199 characters at
// a time, so it always ends in a zero byte.
struct ErrorText {
    char text[200] = {};
};

// Called from libpng's frames: the jump back is libpng's own, nothing is thrown through them.
[[noreturn]] void onError(png_structp png, png_const_charp message)
{
    // The pointer handed to png_create_read_struct in readHeader.
    auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
    std::strncpy(error->text, message ? message : "PNG error", sizeof error->text - 1);
    // Lands at the setjmp of whichever of readHeader, readRun or readEnd is running.
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors stop a read.
void onWarning(png_structp, png_const_charp) {}

void readFromDevice(png_structp png, png_bytep data, png_size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    qint64 done = 0;
    // QIODevice::read may return fewer bytes than asked, so reading repeats; 0 or -1 raises a
    // libpng error, which jumps back through onError.
    while (done < qint64(length)) {
        const qint64 got = device->read(reinterpret_cast<char*>(data) + done, qint64(length) - done);
        if (got <= 0)
            png_error(png, "The file is cut short or could not be read");
        done += got;
    }
}

// Qt's blend of a non-premultiplied pixel onto white, so the picture looks as the toolkit drew it.
inline quint8 onWhite(unsigned c, unsigned a)
{
    // c * a / 255 with rounding, then the white share 255 - a added. c 0 and a 0 give 255; c 200
    // and a 255 give 200.
    unsigned t = c * a + 0x80;
    t = (t + (t >> 8)) >> 8;
    return quint8(t + 255 - a);
}

} // namespace

// Owns the libpng read and info structures; the destructor frees them.
struct PngRows::State {
    QIODevice* source = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ErrorText error;
    png_uint_32 width = 0, height = 0;
    int passes = 1;
    bool alpha = false;
    bool interlaced = false;
    qint32 dpmX = 0, dpmY = 0;
};

PngRows::PngRows(QIODevice& source)
    : d(std::make_unique<State>())
{
    d->source = &source;
}

PngRows::~PngRows()
{
    // info is null if its creation failed; the read struct is freed either way.
    if (d->png)
        png_destroy_read_struct(&d->png, d->info ? &d->info : nullptr, nullptr);
}

// Must come before read: sets the transforms and fills size, resolution and the alpha and
// interlace flags. Any libpng error returns false.
bool PngRows::readHeader()
{
    d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d->error, onError, onWarning);
    if (!d->png)
        return false;
    d->info = png_create_info_struct(d->png);
    if (!d->info)
        return false;
    State* s = d.get();
    // setjmp gives nonzero when onError jumps back here.
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_set_read_fn(s->png, s->source, readFromDevice);
    png_read_info(s->png, s->info);
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(s->png, s->info, &s->width, &s->height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    // Only resolutions in dots per metre are kept; a pHYs giving just the aspect leaves both at 0.
    if (png_get_pHYs(s->png, s->info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
        s->dpmX = qint32(resX);
        s->dpmY = qint32(resY);
    }

    // Whatever the file holds comes out as 8-bit blue-green-red, with alpha where it has any.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(s->png);
    if (!(colorType & PNG_COLOR_MASK_COLOR) && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(s->png);
    s->alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    // Palette or single-colour transparency becomes an alpha channel too.
    if (png_get_valid(s->png, s->info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(s->png);
        s->alpha = true;
    }
    if (bitDepth == 16)
        png_set_scale_16(s->png);
    if (!(colorType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(s->png);
    png_set_bgr(s->png);
    s->interlaced = interlace != PNG_INTERLACE_NONE;
    // 7 passes for Adam7 interlacing, 1 otherwise; every pass reads every row.
    s->passes = png_set_interlace_handling(s->png);
    png_read_update_info(s->png, s->info);
    // The transforms must yield exactly 3 or 4 bytes per pixel; anything else fails through the
    // jump back.
    if (png_get_rowbytes(s->png, s->info) != png_size_t(s->width) * (s->alpha ? 4 : 3))
        png_error(s->png, "Unexpected row layout");
    return true;
}

qint64 PngRows::width() const
{
    return d->width;
}

qint64 PngRows::height() const
{
    return d->height;
}

bool PngRows::takes() const
{
    // With interlacing, later passes complete the rows left by earlier ones; alpha rows pass
    // through the strip, which each run overwrites, so that mix is refused.
    return !(d->interlaced && d->alpha);
}

qint32 PngRows::dotsPerMeterX() const
{
    return d->dpmX;
}

qint32 PngRows::dotsPerMeterY() const
{
    return d->dpmY;
}

QString PngRows::lastError() const
{
    return QString::fromLatin1(d->error.text);
}

bool PngRows::read(TFastDIB& image, const std::function<bool(qint64 done, qint64 total)>& step)
{
    if (!d->png || !takes() || d->width == 0 || d->height == 0)
        return false;
    const int width = int(d->width);
    const int height = int(d->height);
    // Decoded into a local image: on any failure image is left as it was.
    TFastDIB out;
    out.UseGDI = image.UseGDI;
    out.SetSize(width, height, 24);
    if (!out.Bits || !out.Scanlines) {
        std::strncpy(d->error.text, "Out of memory", sizeof d->error.text - 1);
        return false;
    }
    // Transparent rows arrive with alpha in a strip of their own and are laid on white from there.
    std::vector<png_byte> strip(d->alpha ? std::size_t(width) * 4 * RunRows : 0);
    std::vector<png_bytep> rows(RunRows);
    // Rows over all passes: 100 rows interlaced give 700.
    const qint64 total = qint64(height) * d->passes;
    qint64 done = 0;
    for (int pass = 0; pass < d->passes; ++pass) {
        for (int top = 0; top < height; top += RunRows) {
            const int count = qMin(RunRows, height - top);
            for (int i = 0; i < count; ++i)
                rows[std::size_t(i)] = d->alpha ? strip.data() + std::size_t(i) * width * 4
                                                : static_cast<png_bytep>(out.Scanlines[memoryRow(out, top + i)]);
            if (!readRun(rows.data(), count))
                return false;
            if (d->alpha) {
                for (int i = 0; i < count; ++i) {
                    const png_byte* from = strip.data() + std::size_t(i) * width * 4;
                    auto* to = static_cast<quint8*>(out.Scanlines[memoryRow(out, top + i)]);
                    for (int x = 0; x < width; ++x, from += 4, to += 3) {
                        to[0] = onWhite(from[0], from[3]);
                        to[1] = onWhite(from[1], from[3]);
                        to[2] = onWhite(from[2], from[3]);
                    }
                }
            }
            done += count;
            // A step returning false cancels the read.
            if (step && !step(done, total)) {
                std::strncpy(d->error.text, "Cancelled", sizeof d->error.text - 1);
                return false;
            }
        }
    }
    if (!readEnd())
        return false;
    image.Assign(out);
    out.Release();
    return true;
}

bool PngRows::readRun(png_bytep* rows, int count)
{
    png_structp png = d->png;
    // The jump buffer must be set in a frame still live when libpng jumps, so each call into
    // libpng sets its own.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_rows(png, rows, nullptr, png_uint_32(count));
    return true;
}

bool PngRows::readEnd()
{
    png_structp png = d->png;
    if (setjmp(png_jmpbuf(png)))
        return false;
    // Reads the chunks after the image data; a file cut short fails here.
    png_read_end(png, nullptr);
    return true;
}
