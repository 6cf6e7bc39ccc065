// Image information: sizes in KiB, fractions, the EXIF fields read from a file that has them and
// from one that has none, the window's texts, a missing file, a freed image, and the image tree's
// command that opens the window.
#include "workspace/TF_ImageInfo.h"

#include "image/TFastDIB.h"
#include "platform/FakeDialogs.h"
#include "project/JEX4_Objects.h"
#include "project/TStitchObject.h"
#include "workspace/ImageTreeModel.h"
#include "workspace/TF_Measurements.h"
#include "workspace/TF_SMDI.h"

#include "support/ModalDialogs.h"
#include "support/ProjectObjects.h"
#include "support/QStringPrinter.h"
#include "support/TestHelpers.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

#include <libexif/exif-data.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>

namespace {

using testhelpers::addImage;
using testhelpers::whenShown;
using testhelpers::writeFileBytes;

// Adds one ASCII entry whose component count and byte size both include the terminating zero, so
// "Cam" takes 4 bytes. exif_content_add_entry takes its own reference, so the unref at the end
// leaves the entry alive inside the directory.
void addAscii(ExifData* d, ExifIfd ifd, ExifTag tag, const char* text)
{
    ExifEntry* e = exif_entry_new();
    const size_t n = std::strlen(text) + 1;
    e->tag = tag;
    e->format = EXIF_FORMAT_ASCII;
    e->components = n;
    e->size = unsigned(n);
    e->data = static_cast<unsigned char*>(std::malloc(n));
    std::memcpy(e->data, text, n);
    exif_content_add_entry(d->ifd[ifd], e);
    exif_entry_unref(e);
}

// One unsigned rational is two 4-byte longs, 8 bytes in all. It is written in Intel order to match
// the byte order that jpegWithExif gives the whole block.
void addRational(ExifData* d, ExifIfd ifd, ExifTag tag, ExifLong num, ExifLong den)
{
    ExifEntry* e = exif_entry_new();
    e->tag = tag;
    e->format = EXIF_FORMAT_RATIONAL;
    e->components = 1;
    e->size = 8;
    e->data = static_cast<unsigned char*>(std::malloc(8));
    exif_set_rational(e->data, EXIF_BYTE_ORDER_INTEL, ExifRational{num, den});
    exif_content_add_entry(d->ifd[ifd], e);
    exif_entry_unref(e);
}

// One 2-byte short, stored in the same Intel byte order as the rational entries.
void addShort(ExifData* d, ExifIfd ifd, ExifTag tag, ExifShort value)
{
    ExifEntry* e = exif_entry_new();
    e->tag = tag;
    e->format = EXIF_FORMAT_SHORT;
    e->components = 1;
    e->size = 2;
    e->data = static_cast<unsigned char*>(std::malloc(2));
    exif_set_short(e->data, EXIF_BYTE_ORDER_INTEL, value);
    exif_content_add_entry(d->ifd[ifd], e);
    exif_entry_unref(e);
}

// A 16 x 8 JPEG encoded in memory by Qt with no EXIF block. It serves as the file without EXIF and
// as the body into which jpegWithExif splices its segment.
QByteArray plainJpeg()
{
    QImage image(16, 8, QImage::Format_RGB888);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// A small JPEG with an EXIF block holding the fields the window shows.
QByteArray jpegWithExif()
{
    // The fields go into both directories, IFD 0 and the EXIF sub-directory, because the reader
    // looks each one up where the test places it.
    ExifData* d = exif_data_new();
    exif_data_set_byte_order(d, EXIF_BYTE_ORDER_INTEL);
    addAscii(d, EXIF_IFD_0, EXIF_TAG_MODEL, "Scanner 9000");
    addRational(d, EXIF_IFD_0, EXIF_TAG_X_RESOLUTION, 300, 1);
    addRational(d, EXIF_IFD_0, EXIF_TAG_Y_RESOLUTION, 600, 1);
    addShort(d, EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT, 2);
    addAscii(d, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, "2024:05:06 07:08:09");
    addRational(d, EXIF_IFD_EXIF, EXIF_TAG_FOCAL_LENGTH, 50, 1);
    addRational(d, EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_TIME, 1, 250);
    addRational(d, EXIF_IFD_EXIF, EXIF_TAG_APERTURE_VALUE, 28, 10);
    addAscii(d, EXIF_IFD_EXIF, EXIF_TAG_IMAGE_UNIQUE_ID, "0123456789abcdef");
    unsigned char* block = nullptr;
    unsigned int size = 0;
    // exif_data_save_data allocates the serialised block itself. It is copied into a QByteArray,
    // and the raw buffer is then freed with free.
    exif_data_save_data(d, &block, &size);
    exif_data_unref(d);
    const QByteArray exif(reinterpret_cast<const char*>(block), int(size));
    std::free(block);

    const QByteArray jpeg = plainJpeg();
    // Inserts an APP1 segment (marker FF E1) right after the start-of-image marker. Its big-endian
    // length counts the two length bytes plus the payload, so a 100-byte EXIF block gives 102,
    // written as 0x00 0x66. The plain JPEG's remaining bytes follow unchanged, so Qt and libexif
    // both still read the result.
    QByteArray out = jpeg.left(2); // SOI
    out += char(0xFF);
    out += char(0xE1);
    const int length = exif.size() + 2;
    out += char(length >> 8);
    out += char(length & 0xFF);
    out += exif;
    out += jpeg.mid(2);
    return out;
}

TEST(ImageInfoTexts, KiBAndFractions)
{
    // BytesToKiB rounds to the nearest KiB, and the table expects halves to go to the even
    // neighbour. 3000000/1024 = 2929.69 becomes 2930; 512 is 0.5 and becomes 0; 1536 is 1.5 and
    // becomes 2; 2560 is 2.5 and becomes 2. 5000000000 needs more than 32 bits: 4882812.5 becomes
    // 4882812.
    const struct {
        qint64 bytes;
        qint64 kib;
    } sizes[] = {{0, 0}, {3000000, 2930}, {512, 0}, {1536, 2}, {2560, 2}, {1024, 1}, {5000000000LL, 4882812}};
    for (const auto& c : sizes)
        EXPECT_EQ(BytesToKiB(c.bytes), c.kib) << c.bytes;

    // FractionText keeps 28/10 unreduced and drops a denominator of 1. It returns an empty string
    // for a zero denominator, and a negative numerator keeps its sign.
    EXPECT_EQ(FractionText(28, 10), QStringLiteral("28/10"));
    EXPECT_EQ(FractionText(50, 1), QStringLiteral("50"));
    EXPECT_EQ(FractionText(5, 0), QString());
    EXPECT_EQ(FractionText(-1, 3), QStringLiteral("-1/3"));
}

TEST(ImageInfoTexts, ExifFieldsOfAFile)
{
    QTemporaryDir dir;
    const QString withExif = dir.filePath(QStringLiteral("with.jpg"));
    const QString without = dir.filePath(QStringLiteral("without.jpg"));
    ASSERT_NO_FATAL_FAILURE(writeFileBytes(withExif, jpegWithExif()));
    ASSERT_NO_FATAL_FAILURE(writeFileBytes(without, plainJpeg()));

    // The exposure of 1/250 s must come back as 4 ms. The resolution line joins both rationals and
    // the unit text. The aperture stays the raw fraction.
    const ImageExifInfo e = ReadImageExif(withExif);
    EXPECT_EQ(e.dateTime, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    EXPECT_EQ(e.cameraModel, QStringLiteral("Scanner 9000"));
    EXPECT_EQ(e.resolution, QStringLiteral("300 x 600 inch"));
    EXPECT_EQ(e.focalLength, QStringLiteral("50"));
    EXPECT_DOUBLE_EQ(e.shutterSpeedMs, 4.0);
    EXPECT_EQ(e.apertureValue, QStringLiteral("28/10"));
    EXPECT_EQ(e.imageUID, QStringLiteral("0123456789abcdef"));

    // Three inputs have no EXIF to read: a plain JPEG, a path that does not exist and an empty
    // name. Each one must leave every field at its default, with an invalid date and a shutter
    // speed of 0.
    for (const QString& name : {without, dir.filePath(QStringLiteral("missing.jpg")), QString()}) {
        SCOPED_TRACE(name.toStdString());
        const ImageExifInfo none = ReadImageExif(name);
        EXPECT_FALSE(none.dateTime.isValid());
        EXPECT_TRUE(none.cameraModel.isEmpty());
        EXPECT_TRUE(none.resolution.isEmpty());
        EXPECT_TRUE(none.focalLength.isEmpty());
        EXPECT_EQ(none.shutterSpeedMs, 0.0);
        EXPECT_TRUE(none.apertureValue.isEmpty());
        EXPECT_TRUE(none.imageUID.isEmpty());
    }
}

TEST(ImageInfoTexts, MemoLines)
{
    ImageExifInfo e;
    e.dateTime = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    e.cameraModel = QStringLiteral("Cam");
    e.shutterSpeedMs = 0.5;
    // The expected date is built with the same system locale, short date plus long time, so the
    // comparison holds in any locale.
    const QString date = QLocale::system().toString(QDate(2024, 5, 6), QLocale::ShortFormat) + QLatin1Char(' ')
        + QLocale::system().toString(QTime(7, 8, 9), QLocale::LongFormat);
    // A size of 3000000 bytes gives 2930 KiB and a file size of 2048 gives 2 KiB. Fields left
    // unset in e still get their label with nothing after it.
    EXPECT_EQ(ImageInfoLines(QStringLiteral("/scans/a.jpg"), 1000, 1000, 3000000, 2048, e),
              (QStringList{"/scans/a.jpg", "", "Width:  1000 px", "Height: 1000 px", "Size:2930 KiB",
                           "File size:2 KiB", "", "EXIF data", "Date: " + date, "Camera model: Cam",
                           "Resolution: ", "Focal length: ", "Shutter speed: 0.5 ms", "Aperture value: ",
                           "Image UID: "}));
    // With an empty name and a file size of -1, the sixth memo line (index 5) becomes the
    // not-saved notice.
    EXPECT_EQ(ImageInfoLines(QString(), 0, 0, 0, -1, {}).value(5), QStringLiteral("File not saved to disk!"));
}

TEST(ImageInfoWindow, ShowsTheImageOnEveryShowing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("core.jpg"));
    const QByteArray bytes = jpegWithExif();
    ASSERT_NO_FATAL_FAILURE(writeFileBytes(file, bytes));

    // A 1000 x 1000 buffer at 24 bits gives 3000000 bytes, shown as "Size:2930 KiB" even though
    // the JPEG on disk is small.
    auto so = std::make_unique<TStitchObject>();
    so->filename = file;
    so->FD->SetSize(1000, 1000, 24); // rows of 3000 bytes
    so->Width = 1000;
    so->Height = 1000;

    TF_ImageInfo w;
    // The title and button text are already set by the constructor, before any image is attached.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Image information"));
    EXPECT_EQ(w.B_Ok->text(), QStringLiteral("&Ok"));
    // The window reads SO each time it is shown. Removing the file below therefore changes what
    // the next showing prints.
    w.SO = so.get();
    w.show();
    // The lambda re-reads the memo on every call, so it always reflects the latest showing. In the
    // memo, index 0 is the path, 4 the size, 5 the file size and 9 the camera model.
    const auto lines = [&] { return w.M_ImageInfo->toPlainText().split(QLatin1Char('\n')); };
    EXPECT_EQ(w.L_ImageName->text(), QStringLiteral("core.jpg"));
    EXPECT_EQ(lines().value(0), file);
    EXPECT_EQ(lines().value(4), QStringLiteral("Size:2930 KiB"));
    // The expected file size is computed from the very bytes written, through BytesToKiB.
    EXPECT_EQ(lines().value(5), QStringLiteral("File size:") + QString::number(BytesToKiB(bytes.size())) + " KiB");
    EXPECT_EQ(lines().value(9), QStringLiteral("Camera model: Scanner 9000"));
    // Ok hides the window, and it can be shown again.
    w.B_Ok->click();
    EXPECT_FALSE(w.isVisible());

    // The file goes away: the next showing says so and the EXIF lines are empty.
    ASSERT_TRUE(QFile::remove(file));
    w.show();
    EXPECT_EQ(lines().value(5), QStringLiteral("File not saved to disk!"));
    EXPECT_EQ(lines().value(9), QStringLiteral("Camera model: "));
    w.hide();

    // Once the object is destroyed, the next showing leaves both the label and the memo empty.
    so.reset();
    w.show();
    EXPECT_TRUE(w.L_ImageName->text().isEmpty());
    EXPECT_TRUE(w.M_ImageInfo->toPlainText().isEmpty());
    w.hide();
}

class ImageInfoCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // FakeDialogs are installed first, and the tool is published through the global
        // F_Measurements, which the command uses.
        setDialogs(std::make_unique<FakeDialogs>());
        tool = std::make_unique<TF_Measurements>();
        F_Measurements = tool.get();
        w = new TF_SMDI;
        // The window must survive a close, so that TearDown alone deletes it through the QPointer.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    void TearDown() override
    {
        // Both windows are deleted and pending deleteLater calls are flushed. Only then are the
        // tool, the global and the dialogs removed, in reverse order of SetUp.
        delete F_ImageInfo.data();
        delete w.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tool.reset();
        F_Measurements = nullptr;
        setDialogs(nullptr);
    }

    void selectOnly(const TJEXObject* o)
    {
        // A failing ASSERT here leaves only this helper. The caller keeps running, with a fatal
        // failure recorded.
        const QModelIndex idx = tool->imageModel()->indexFromNode(tool->imageModel()->findNode(o));
        ASSERT_TRUE(idx.isValid());
        // ClearAndSelect with Rows makes o's row the only selected row.
        tool->VST_SO->selectionModel()->select(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    std::unique_ptr<TF_Measurements> tool;
    QPointer<TF_SMDI> w;
};

TEST_F(ImageInfoCommand, ShowsTheSelectedImageModally)
{
    // The command needs F_ImageInfo to exist; the next test shows that nothing opens without it.
    F_ImageInfo = new TF_ImageInfo;
    addImage(*w, 0, 0, 100, 80)->filename = QStringLiteral("/nowhere/first.png");
    TStitchObject* second = addImage(*w, 100, 0, 120, 80);
    second->filename = QStringLiteral("/nowhere/second.png");
    // FillMeasurements builds the image tree from w's images, which selectOnly then searches.
    tool->FillMeasurements(w, false);
    selectOnly(second);

    QString name;
    QStringList shown;
    // whenShown runs the callback once the modal window appears. Clicking Ok there ends the modal
    // loop, so trigger returns.
    whenShown<TF_ImageInfo>([&](TF_ImageInfo* d) {
        name = d->L_ImageName->text();
        shown = d->M_ImageInfo->toPlainText().split(QLatin1Char('\n'));
        d->B_Ok->click();
    });
    tool->A_ImageInformation->trigger();
    EXPECT_EQ(name, QStringLiteral("second.png"));
    EXPECT_EQ(shown.value(2), QStringLiteral("Width:  120 px"));
    // The "/nowhere" path does not exist on disk, so the file-size line shows the notice.
    EXPECT_EQ(shown.value(5), QStringLiteral("File not saved to disk!"));
    EXPECT_FALSE(F_ImageInfo->isVisible());
}

TEST_F(ImageInfoCommand, WithoutTheWindowOrAnImageRowNothingOpens)
{
    TStitchObject* so = addImage(*w);
    tool->FillMeasurements(w, false);
    selectOnly(so);
    // F_ImageInfo is still null here, so the command has no window to open.
    ASSERT_FALSE(F_ImageInfo);
    tool->A_ImageInformation->trigger();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The root row is the project, not an image.
    F_ImageInfo = new TF_ImageInfo;
    // index(0, 0) is the root row, which holds the project and not an image.
    tool->VST_SO->selectionModel()->select(tool->imageModel()->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tool->A_ImageInformation->trigger();
    EXPECT_FALSE(F_ImageInfo->isVisible());
}

} // namespace
