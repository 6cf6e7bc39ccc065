// Image information window.
#include "workspace/TF_ImageInfo.h"

#include "image/TFastDIB.h"
#include "platform/ShownText.h"
#include "project/TStitchObject.h"
#include "workspace/ImageTreeModel.h"
#include "workspace/TF_PathInfo.h"
#include "workspace/TF_SMDI.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

#include <libexif/exif-data.h>

#include <cmath>
#include <memory>

// Held through a QPointer, so it reads as null once the dialog is destroyed; the image-information
// command in the project window checks it before setting SO and calling exec.
QPointer<TF_ImageInfo> F_ImageInfo;

namespace {

// Lets std::unique_ptr give back the reference that exif_data_new_from_file hands out, on every
// return path of ReadImageExif.
struct ExifDataDeleter {
    void operator()(ExifData* d) const { exif_data_unref(d); }
};

// Searches the IFDs from the first to the last and returns the first entry with the tag, so a tag
// stored in two IFDs is read from the lower one; null when no IFD has it.
ExifEntry* findEntry(ExifData* data, ExifTag tag)
{
    for (int i = 0; i < EXIF_IFD_COUNT; ++i)
        if (ExifEntry* e = exif_content_get_entry(data->ifd[i], tag))
            return e;
    return nullptr;
}

QString asciiOf(ExifData* data, ExifTag tag)
{
    ExifEntry* e = findEntry(data, tag);
    // An absent tag, a tag of another format and an entry without data all give an empty string,
    // which the callers treat as not known.
    if (!e || e->format != EXIF_FORMAT_ASCII || !e->data)
        return {};
    // The length stops at the first zero byte or at the entry's size, whichever comes first, so an
    // unterminated value is not read past its end; trimmed drops the padding around the text.
    return QString::fromLatin1(reinterpret_cast<const char*>(e->data), int(qstrnlen(reinterpret_cast<const char*>(e->data), e->size)))
        .trimmed();
}

// Signed and unsigned rationals alike; false when absent.
bool rationalOf(ExifData* data, ExifTag tag, qint64& num, qint64& den)
{
    ExifEntry* e = findEntry(data, tag);
    // Only the first component is read, so an entry needs at least one, and its data.
    if (!e || e->components < 1 || !e->data)
        return false;
    const ExifByteOrder order = exif_data_get_byte_order(data);
    // One rational takes two 32-bit words, hence the eight bytes; the words are read in the file's
    // own byte order.
    if (e->format == EXIF_FORMAT_RATIONAL && e->size >= 8) {
        const ExifRational r = exif_get_rational(e->data, order);
        num = r.numerator;
        den = r.denominator;
        return true;
    }
    if (e->format == EXIF_FORMAT_SRATIONAL && e->size >= 8) {
        const ExifSRational r = exif_get_srational(e->data, order);
        num = r.numerator;
        den = r.denominator;
        return true;
    }
    // Any other format, such as a SHORT, counts as absent.
    return false;
}

// Empty when the tag is missing or its denominator is zero, since FractionText gives nothing for a
// zero denominator.
QString rationalText(ExifData* data, ExifTag tag)
{
    qint64 num = 0, den = 0;
    if (!rationalOf(data, tag, num, den))
        return {};
    return FractionText(num, den);
}

} // namespace

// The fraction is not reduced: 10 and 4 give "10/4", 300 and 1 give "300", and any numerator over
// zero gives an empty string.
QString FractionText(qint64 numerator, qint64 denominator)
{
    if (denominator == 0)
        return {};
    if (denominator == 1)
        return QString::number(numerator);
    return QString::number(numerator) + QLatin1Char('/') + QString::number(denominator);
}

ImageExifInfo ReadImageExif(const QString& fileName)
{
    ImageExifInfo info;
    // An empty name, a folder or a missing file gives the default-built info, as does a file in
    // which libexif finds no EXIF block.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return info;
    // encodeName turns the name into the file system's 8-bit form for the C API.
    std::unique_ptr<ExifData, ExifDataDeleter> data(exif_data_new_from_file(QFile::encodeName(fileName).constData()));
    if (!data)
        return info;
    ExifData* d = data.get();

    // The time the picture was taken wins; the plain date-time tag stands in when it is missing.
    QString stamp = asciiOf(d, EXIF_TAG_DATE_TIME_ORIGINAL);
    if (stamp.isEmpty())
        stamp = asciiOf(d, EXIF_TAG_DATE_TIME);
    // An empty or badly formed stamp gives an invalid QDateTime, which ImageInfoLines shows as an
    // empty date.
    info.dateTime = QDateTime::fromString(stamp, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    info.cameraModel = asciiOf(d, EXIF_TAG_MODEL);

    const QString x = rationalText(d, EXIF_TAG_X_RESOLUTION);
    const QString y = rationalText(d, EXIF_TAG_Y_RESOLUTION);
    // Either axis alone is enough for a line; the missing side is left empty, as in " x 300 inch".
    if (!x.isEmpty() || !y.isEmpty()) {
        QString unit;
        // A SHORT unit of 2 adds " inch" and 3 adds " cm"; any other value, or no unit tag, leaves
        // the numbers bare. For 300/1, 300/1 and unit 2 the line reads "300 x 300 inch".
        if (ExifEntry* e = findEntry(d, EXIF_TAG_RESOLUTION_UNIT); e && e->format == EXIF_FORMAT_SHORT && e->size >= 2) {
            const int u = exif_get_short(e->data, exif_data_get_byte_order(d));
            unit = u == 3 ? QStringLiteral(" cm") : u == 2 ? QStringLiteral(" inch") : QString();
        }
        info.resolution = x + QStringLiteral(" x ") + y + unit;
    }
    info.focalLength = rationalText(d, EXIF_TAG_FOCAL_LENGTH);

    qint64 num = 0, den = 0;
    // The exposure time is in seconds: 1/250 gives 4 ms. Without it the shutter speed value is
    // read as a power of two: 8/1 gives 1000 × 2^-8 = 3.90625 ms. With neither, or with a zero
    // denominator, shutterSpeedMs keeps the value ImageExifInfo starts with.
    if (rationalOf(d, EXIF_TAG_EXPOSURE_TIME, num, den) && den != 0)
        info.shutterSpeedMs = 1000.0 * double(num) / double(den);
    else if (rationalOf(d, EXIF_TAG_SHUTTER_SPEED_VALUE, num, den) && den != 0)
        info.shutterSpeedMs = 1000.0 * std::pow(2.0, -double(num) / double(den));
    // The aperture value is shown as its raw fraction, not turned into another scale.
    info.apertureValue = rationalText(d, EXIF_TAG_APERTURE_VALUE);
    info.imageUID = asciiOf(d, EXIF_TAG_IMAGE_UNIQUE_ID);
    return info;
}

qint64 BytesToKiB(qint64 bytes)
{
    // Rounds to the nearest KiB under the current rounding mode, which by default sends halves to
    // the even number: 1536 bytes give 2, 2560 bytes also give 2, 1000 bytes give 1.
    return qint64(std::nearbyint(double(bytes) / 1024.0));
}

QStringList ImageInfoLines(const QString& fileName, int width, int height, qint64 pixelBytes, qint64 fileSize,
                           const ImageExifInfo& exif)
{
    QStringList lines;
    lines << fileName << QString();
    lines << QStringLiteral("Width:  ") + QString::number(width) + QStringLiteral(" px");
    lines << QStringLiteral("Height: ") + QString::number(height) + QStringLiteral(" px");
    lines << QStringLiteral("Size:") + QString::number(BytesToKiB(pixelBytes)) + QStringLiteral(" KiB");
    // A negative file size is how the caller says the image has no file on disk.
    if (fileSize >= 0)
        lines << QStringLiteral("File size:") + QString::number(BytesToKiB(fileSize)) + QStringLiteral(" KiB");
    else
        lines << QStringLiteral("File not saved to disk!");
    // The EXIF section is always written; fields that were not found show only their labels.
    lines << QString() << QStringLiteral("EXIF data");
    QString date;
    // The date follows the system locale, with a short date and a long time.
    if (exif.dateTime.isValid()) {
        const QLocale locale = QLocale::system();
        date = locale.toString(exif.dateTime.date(), QLocale::ShortFormat) + QLatin1Char(' ')
            + locale.toString(exif.dateTime.time(), QLocale::LongFormat);
    }
    lines << QStringLiteral("Date: ") + date;
    lines << QStringLiteral("Camera model: ") + exif.cameraModel;
    lines << QStringLiteral("Resolution: ") + exif.resolution;
    lines << QStringLiteral("Focal length: ") + exif.focalLength;
    // The 'g' format keeps six significant digits: 4 shows as "4", 3.90625 as "3.90625".
    lines << QStringLiteral("Shutter speed: ") + QString::number(exif.shutterSpeedMs, 'g') + QStringLiteral(" ms");
    lines << QStringLiteral("Aperture value: ") + exif.apertureValue;
    lines << QStringLiteral("Image UID: ") + exif.imageUID;
    return lines;
}

// A Qt::Tool window, so it stays above its parent; BuildInfoWindow makes its icon, name label,
// text box and OK button.
TF_ImageInfo::TF_ImageInfo(QWidget* parent)
    : QDialog(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Image information"));
    const InfoWindowParts parts = BuildInfoWindow(this, ImageTreeModel::IL_SO(13));
    I_Icon = parts.icon;
    L_ImageName = parts.name;
    M_ImageInfo = parts.memo;
    B_Ok = parts.ok;
    connect(B_Ok, &QPushButton::clicked, this, &TF_ImageInfo::B_OkClick);
}

void TF_ImageInfo::UpdateInfo()
{
    // Both are cleared first, so with no image set the window shows nothing rather than the
    // previous image.
    L_ImageName->clear();
    M_ImageInfo->clear();
    TStitchObject* so = SO.get();
    if (!so)
        return;
    L_ImageName->setText(ShownText(QFileInfo(so->filename).fileName()));
    // The full copy's pixel bytes: whole padded rows, without the header's 32-bit limit.
    const qint64 pixelBytes = so->FD ? qint64(so->FD->BWidth) * so->FD->AbsHeight : 0;
    // The name is turned to forward slashes and stripped of "." and ".." parts before the file is
    // looked up.
    const QFileInfo file(QDir::cleanPath(QDir::fromNativeSeparators(so->filename)));
    // -1 when the image has no name or no regular file behind it, which ImageInfoLines reports as
    // not saved.
    const qint64 fileSize = !so->filename.isEmpty() && file.isFile() ? file.size() : -1;
    const ImageExifInfo exif = ReadImageExif(so->filename);
    // For example, a BWidth of 12000 bytes and an AbsHeight of 9000 rows make 108,000,000 pixel
    // bytes, shown as 105469 KiB.
    M_ImageInfo->setPlainText(
        ImageInfoLines(ShownText(so->filename), so->Width, so->Height, pixelBytes, fileSize, exif).join(QLatin1Char('\n')));
}

void TF_ImageInfo::FormShow()
{
    // Centres before refreshing, so each show by the program places the window and then shows the
    // current SO.
    CentreOnMainWindow(this);
    UpdateInfo();
}

void TF_ImageInfo::B_OkClick()
{
    accept();
}

void TF_ImageInfo::showEvent(QShowEvent* event)
{
    // Only shows started by the program, through show or exec, refresh the text; a spontaneous one
    // from the window system, such as restoring from minimised, keeps it.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}
