// File preview popup.
#include "workspace/TF_Preview.h"

#include "platform/Dialogs.h"
#include "image/TFastDIB.h"
#include "image/ToolkitBitmap.h"
#include "project/Helpers.h"
#include "project/Settings.h"
#include "project/ErrorLog.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <new>

// Guarded pointer to the one preview popup; it reads as null once that popup has been destroyed.
QPointer<TF_Preview> F_Preview;

namespace {

// a * b / c rounded half away from zero, as MulDiv does, in 64 bits: (width - 1) * 65536 of a
// wide scan does not fit 32 bits.
qint64 mulDiv64(qint64 a, qint64 b, qint64 c)
{
    // The product is taken in 64 bits before dividing. Half of c is added or subtracted so the
    // result rounds away from zero: mulDiv64(3, 1, 2) gives (3 + 1) / 2 = 2, and mulDiv64(-3, 1,
    // 2) gives -2.
    const qint64 product = a * b;
    return (product >= 0 ? product + c / 2 : product - c / 2) / c;
}

// On any failure the bitmap is left unchanged and false comes back: for an empty name, an
// unreadable picture, or an allocation failure while decoding.
bool loadWithReader(QImage& bitmap, const QString& fileName, const char* format)
{
    if (fileName.isEmpty())
        return false;
    try {
        QImageReader reader(fileName, format);
        // Stored orientation tags are not applied, so the picture is shown as its pixels are
        // stored.
        reader.setAutoTransform(false);
        QImage picture = reader.read();
        if (picture.isNull())
            return false;
        bitmap = std::move(picture);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

void SmoothFitBitmap(const QImage& Src, QImage& Dst)
{
    // Both images are forced to three bytes per pixel, which the 3 * col indexing below relies on.
    const QImage src = Src.format() == QImage::Format_RGB888 ? Src : Src.convertToFormat(QImage::Format_RGB888);
    if (Dst.format() != QImage::Format_RGB888)
        Dst = Dst.convertToFormat(QImage::Format_RGB888);
    if (src.isNull() || Dst.isNull())
        return;
    if (src.size() == Dst.size()) {
        Dst = src.copy();
        return;
    }
    const int sw = src.width(), sh = src.height();
    const int dw = Dst.width(), dh = Dst.height();
    // The steps are 16.16 fixed point, spreading the source's last index over the target size.
    // With 101 source columns and 51 target columns, the step is 100 * 65536 / 51, rounded to
    // 128502, which is about 1.96 pixels.
    const qint64 sx = mulDiv64(sw - 1, 65536, dw);
    const qint64 sy = mulDiv64(sh - 1, 65536, dh);
    qint64 y = 0;
    for (int row = 0; row < dh; ++row, y += sy) {
        // Clamped so the last rows never read past the source.
        const int upper = int(qMin<qint64>(y >> 16, sh - 1));
        const int lower = upper < sh - 1 ? upper + 1 : upper;
        const qint64 fy = y & 0xFFFF;
        // The two weights sum to 65537: a full white stays 255 after the shift.
        const qint64 wUpper = 65536 - fy;
        const qint64 wLower = fy + 1;
        const uchar* up = src.constScanLine(upper);
        const uchar* down = src.constScanLine(lower);
        uchar* out = Dst.scanLine(row);
        qint64 x = 0;
        for (int col = 0; col < dw; ++col, x += sx) {
            const qint64 fx = x & 0xFFFF;
            const int left = int(qMin<qint64>(x >> 16, sw - 1));
            const int right = left < sw - 1 ? left + 1 : left; // a one-column picture has no right neighbour
            // Each row weight is split between the left and right pixels by the column fraction.
            // The remainder goes left, so both parts always add up to the row weight.
            const qint64 upRight = fx * wUpper / 65536, upLeft = wUpper - upRight;
            const qint64 downRight = fx * wLower / 65536, downLeft = wLower - downRight;
            for (int ch = 0; ch < 3; ++ch) {
                const qint64 sum = up[3 * left + ch] * upLeft + up[3 * right + ch] * upRight
                                   + down[3 * left + ch] * downLeft + down[3 * right + ch] * downRight;
                // The four weights total 65537, so the sum is at most 255 * 65537, and after the
                // shift it still fits a byte.
                out[3 * col + ch] = uchar(sum >> 16);
            }
        }
    }
}

bool LoadJPEGBitmap(QImage& Bitmap, const QString& FileName)
{
    return loadWithReader(Bitmap, FileName, "jpeg");
}

bool LoadPNGBitmap(QImage& Bitmap, const QString& FileName)
{
    return loadWithReader(Bitmap, FileName, "png");
}

// The popup floats above the other windows and never takes the keyboard focus, so typing stays in
// the window the user is working in.
TF_Preview::TF_Preview(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    giveWayToQuestions(this);
    setWindowTitle(QStringLiteral("Preview"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The platform draws no glass frame; a little translucency stands in for the alpha blend.
    setWindowOpacity(0.95);
    resize(315, 244);
    Timer1 = new QTimer(this);
    Timer1->setInterval(300);
    connect(Timer1, &QTimer::timeout, this, &TF_Preview::Timer1Timer);
}

void TF_Preview::Timer1Timer()
{
    // With previews switched off the timer runs on until the popup is closed.
    if (!SettingFilePreview)
        return;
    // SelectedFile is only called when it is set; unset, there is no file, so nothing is shown.
    const QString file = SelectedFile ? SelectedFile() : QString();
    if (!file.isEmpty() && IsImageFileName(file))
        ApplyFilename(file);
    // After one poll with previews on, polling stops, whether or not a picture was shown.
    Timer1->stop();
}

void TF_Preview::ApplyFilename(const QString& Value)
{
    m_filename = Value;
    // The upper-cased suffix matches "bmp" and "BMP" alike; any other suffix, including "JPEG",
    // returns without showing anything.
    const QString ext = QFileInfo(Value).suffix().toUpper();
    QImage picture;
    if (ext == QLatin1String("BMP")) {
        TFastDIB dib;
        QString error;
        if (!dib.LoadFromFile(Value, &error)) {
            ErrorLog::AddLog(0, QStringLiteral("Preview of %1: %2").arg(Value, error));
            return;
        }
        DIBToBitmap(dib, picture);
    } else if (ext == QLatin1String("PNG") || ext == QLatin1String("JPG")) {
        const bool loaded = ext == QLatin1String("PNG") ? LoadPNGBitmap(picture, Value) : LoadJPEGBitmap(picture, Value);
        if (!loaded) {
            // Unlike a BMP failure, a PNG or JPG failure is not logged.
            Timer1->stop();
            return;
        }
    } else {
        return;
    }
    if (picture.isNull() || picture.width() <= 0)
        return;

    const int w = width();
    // The height follows the picture's aspect at the popup's current width. For a 315-wide popup
    // and a 1000×500 picture: 315 * 500 / 1000 = 157.5, which rounds to 158.
    const qint64 h = mulDiv64(w, picture.height(), picture.width());
    B = QImage(w, int(std::clamp<qint64>(h, 1, 32767)), QImage::Format_RGB888);
    if (B.isNull())
        return;
    SmoothFitBitmap(picture, B);
    // The window is 20 pixels taller than the scaled picture.
    resize(w, B.height() + 20);
    show();
    update();
}

void TF_Preview::showEvent(QShowEvent* event)
{
    // Each time it is shown, the popup is placed 20 pixels right of and below the cursor.
    move(QCursor::pos() + QPoint(20, 20));
    QWidget::showEvent(event);
}

void TF_Preview::closeEvent(QCloseEvent* event)
{
    Timer1->stop();
    QWidget::closeEvent(event);
}

void TF_Preview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // B is null until the first picture has loaded.
    painter.drawImage(0, 0, B);
}
