// Older project file .jex on a bare document: records laid out by hand from the format's table and
// compared with the writer, files built record by record (sound, of the wrong kinds, with huge
// values) read through the import, and round trips through the writer and the reader. What the
// import into a window adds (its progress box, the window kept or discarded) is tested with the
// window, in tests/workspace/ProjectWindowIO_test.cpp.
#include "project/JEX3Project.h"

#include "image/TFastDIB.h"
#include "platform/FakeDialogs.h"
#include "project/ErrorLog.h"
#include "project/Helpers.h"
#include "project/ProjectDocument.h"
#include "project/ProjectIO.h"
#include "project/Settings.h"
#include "project/TJEXProject.h"
#include "project/TStitchObject.h"
#include "support/FolderTest.h"
#include "support/JEX3Records.h"
#include "support/ProjectObjects.h"
#include "support/QStringPrinter.h"
#include "support/TestHelpers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <limits>
#include <memory>

#include <sys/resource.h>

namespace {

using testhelpers::addImage;
using testhelpers::addIndex;
using testhelpers::addMeasurement;
using testhelpers::fileBytes;
using testhelpers::pointsOf;
using testhelpers::writeFileBytes;

// Gives the test dialogs as a FakeDialogs so that tests can read back the message boxes through
// shown(); the static_cast is valid only while dialogs() really is a FakeDialogs in this test
// binary.
FakeDialogs& fake()
{
    return static_cast<FakeDialogs&>(dialogs());
}

using testhelpers::jex3ImageRecord;
using testhelpers::jex3PointRecord;
using testhelpers::jex3Record;
using testhelpers::jex3ResolutionRecord;

// Has no state of its own, so the record tests run on the codec functions alone, without the
// settings fixture.
class JEX3RecordTest : public testing::Test {};

class JEX3ProjectTest : public testhelpers::FreshSettingsTest {
protected:


    // A default ProjectIOHooks passed unchanged to every import call below.
    ProjectIOHooks hooks;
};

} // namespace

// ---- records ---------------------------------------------------------------------------------

TEST_F(JEX3RecordTest, WriterLaysOutEachKindAsTheTableSays)
{
    // One row per record kind: the record as the writer takes it, and the 296 bytes that the table
    // helpers lay out by hand for it.
    struct Case {
        const char* what;
        JEX3Record record;
        QByteArray expected;
    } cases[] = {
        {"image", JEX3ImageRecord(QStringLiteral("C:\\Kerne\\Eiche 3.jpg")), jex3ImageRecord("C:\\Kerne\\Eiche 3.jpg")},
        {"resolution", JEX3ResolutionRecord(2400), jex3ResolutionRecord(2400)},
        {"index point", JEX3PointRecord(false, {1234, 56}, QStringLiteral("Frost \u00b4\u00e9\u20ac"), 3),
         jex3PointRecord(0, 1234, 56, 3, "Frost \xB4\xE9\x80")},
        {"measurement point", JEX3PointRecord(true, {2147483647, 0}, QString(), 1),
         jex3PointRecord(1, 2147483647, 0, 1)},
        {"letters outside the code page", JEX3PointRecord(true, {1, 2}, QStringLiteral("\u0414\u0443\u0431"), 1),
         jex3PointRecord(1, 1, 2, 1, "???")},
        {"text cut to 255 bytes", JEX3PointRecord(false, {7, 8}, QString(300, QLatin1Char('x')), 2),
         jex3PointRecord(0, 7, 8, 2, QByteArray(255, 'x'))},
    };
    // Compares byte by byte rather than whole arrays, so a failure names the first offset where
    // the writer leaves the table.
    for (const Case& c : cases) {
        const QByteArray bytes = EncodeJEX3Record(c.record);
        // The size is asserted first so that the loop below never indexes past the end of a short
        // record.
        ASSERT_EQ(bytes.size(), 296) << c.what;
        for (int i = 0; i < 296; ++i)
            ASSERT_EQ(quint8(bytes[i]), quint8(c.expected[i])) << c.what << ": first difference at byte " << i;
    }
}

TEST_F(JEX3RecordTest, ReaderTakesTheTextByItsLengthAndLeavesFillerAlone)
{
    // The last argument fills the unused text bytes with 0x55, so a reader that ran past the
    // length byte would pick up 'U' characters.
    const QByteArray bytes = jex3PointRecord(1, 300, 400, 2, "Riss \xE9", char(0x55));
    const JEX3Record r = DecodeJEX3Record(bytes.constData());
    EXPECT_EQ(r.text, QStringLiteral("Riss \u00e9"));
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.x, 300);
    EXPECT_EQ(r.y, 400);
    EXPECT_EQ(r.number, 2);
    // The floating position mirrors the integer one: 300 and 400 come back as 300.0 and 400.0.
    EXPECT_EQ(r.fx, 300.0);
    EXPECT_EQ(r.fy, 400.0);

    // Every byte value in the text survives the way through the code page and back.
    QByteArray all(255, '\0');
    // Text bytes 1 to 255 fill the whole 255-byte field, so decoding and then encoding must give
    // back the record unchanged, byte for byte.
    for (int i = 0; i < 255; ++i)
        all[i] = char(i + 1);
    const QByteArray full = jex3PointRecord(0, 0, 0, 0, all);
    EXPECT_EQ(EncodeJEX3Record(DecodeJEX3Record(full.constData())), full);
}

// The two coordinates alone mark the header records: -9,-9 is the image and -10,-10 the
// resolution, whatever the kind byte holds. A mixed pair such as -9,-10, or any other negative
// coordinate (-1,5 or 5,-1), gives Other. Otherwise a kind of 0 is an index point and any nonzero
// kind, up to 255, is a measurement point.
TEST_F(JEX3RecordTest, KindFollowsTheIntegerPosition)
{
    struct Case {
        qint32 x, y;
        quint8 kind;
        JEX3RecordType type;
    } cases[] = {
        {-9, -9, 0, JEX3RecordType::Image},
        {-9, -9, 1, JEX3RecordType::Image},
        {-10, -10, 0, JEX3RecordType::Resolution},
        {-9, -10, 0, JEX3RecordType::Other},
        {-10, -9, 0, JEX3RecordType::Other},
        {-1, 5, 0, JEX3RecordType::Other},
        {5, -1, 1, JEX3RecordType::Other},
        {std::numeric_limits<qint32>::min(), 0, 0, JEX3RecordType::Other},
        {0, 0, 0, JEX3RecordType::IndexPoint},
        {0, 0, 1, JEX3RecordType::MeasurementPoint},
        {10, 20, 255, JEX3RecordType::MeasurementPoint},
    };
    for (const Case& c : cases) {
        JEX3Record r;
        r.x = c.x;
        r.y = c.y;
        r.kind = c.kind;
        EXPECT_EQ(RecordType(r), c.type) << c.x << ", " << c.y << " kind " << int(c.kind);
    }
}

// ---- import ----------------------------------------------------------------------------------

TEST_F(JEX3ProjectTest, HeaderRecordsAloneGiveAPathWithoutPoints)
{
    // Creates core.jpg, the image that the image record names, so that the interactive import
    // below has a file to find.
    picture(QStringLiteral("core.jpg"), 30, 20, "JPG");
    const QString jex = write(QStringLiteral("core.jex"), jex3ImageRecord("core.jpg") + jex3ResolutionRecord(1600));
    ProjectDocument doc;
    ASSERT_EQ(ImportJEX3Document(doc, jex, hooks, true), JEX3Import::Imported);
    EXPECT_EQ(doc.StitchList.size(), 1u);
    EXPECT_EQ(doc.DPI, 1600);
    ASSERT_EQ(doc.PathList.size(), 1u);
    EXPECT_TRUE(doc.PathList[0]->ObjectList.empty());
}

TEST_F(JEX3ProjectTest, ResolutionOfZeroOrLessIsReadAs1200)
{
    for (qint32 dpi : {0, -300, std::numeric_limits<qint32>::min()}) {
        // Cleared on each pass, so that logged() sees only this pass's message about the
        // resolution.
        ErrorLog::ClearLog();
        const QString jex = write(QStringLiteral("r.jex"), jex3ImageRecord("x") + jex3ResolutionRecord(dpi));
        ProjectDocument doc;
        ASSERT_EQ(ImportJEX3Document(doc, jex, hooks, false), JEX3Import::Imported) << dpi;
        EXPECT_EQ(doc.DPI, 1200) << dpi;
        EXPECT_TRUE(logged(QStringLiteral("Project file %1: a resolution of %2 dpi was read as 1200 dpi.").arg(jex).arg(dpi)))
            << dpi;
    }
}

TEST_F(JEX3ProjectTest, ManyPointsWithHugeValuesReadInFull)
{
    // Records for 2000 indexes, each followed by one measurement of kind 255, with the extreme
    // qint32 values in position, number and resolution. None of these may overflow or be dropped.
    QByteArray bytes = jex3ImageRecord("x") + jex3ResolutionRecord(std::numeric_limits<qint32>::max());
    const int indexes = 2000;
    for (int i = 0; i < indexes; ++i) {
        bytes += jex3PointRecord(0, i, std::numeric_limits<qint32>::max(), std::numeric_limits<qint32>::min(),
                             QByteArray(255, char(0x80 + i % 100)));
        bytes += jex3PointRecord(255, std::numeric_limits<qint32>::max(), i, i);
    }
    const QString jex = write(QStringLiteral("big.jex"), bytes);
    ProjectDocument doc;
    ASSERT_EQ(ImportJEX3Document(doc, jex, hooks, false), JEX3Import::Imported);
    EXPECT_EQ(doc.DPI, std::numeric_limits<qint32>::max());
    const TPath& path = *doc.PathList[0];
    // Each index record starts a new index, and the measurement after it joins that index, so 4000
    // point records give 2000 indexes. The last measurement is the one written with x = max and y
    // = 1999.
    ASSERT_EQ(path.ObjectList.size(), size_t(indexes));
    EXPECT_EQ(path.ObjectList.back()->Comment.size(), 255);
    EXPECT_EQ(path.ObjectList.back()->ObjectList[0]->Pos, QPoint(std::numeric_limits<qint32>::max(), indexes - 1));
}

// ---- export and round trip -------------------------------------------------------------------

TEST_F(JEX3ProjectTest, ExportWritesTheFirstImageAndPathRecordByRecord)
{
    ProjectDocument doc;
    doc.DPI = 2400;
    addImage(doc)->filename = QStringLiteral("/Kerne/Eiche 3.jpg");
    // The format holds one image and one path, so only the first image and the first path reach
    // the file.
    addImage(doc)->filename = QStringLiteral("/Kerne/second.jpg"); // not written
    TPath* path = doc.newPath(QString());
    TIndex* first = addIndex(*path, {10, 20}); // no comment
    addMeasurement(*first, {40, 21})->Comment = QStringLiteral("Frost \u00e9");
    addMeasurement(*first, {70, 22});
    TIndex* second = addIndex(*path, {100, 23});
    second->Comment = QString(300, QLatin1Char('c'));
    addMeasurement(*second, {130, 24});
    auto other = std::make_unique<TPath>();
    addIndex(*other, {5, 5}); // not written
    doc.PathList.push_back(std::move(other));

    const QString target = file(QStringLiteral("out.jex"));
    // Set beforehand so that the next check shows that a successful export clears Changed.
    doc.Project->Changed = true;
    ASSERT_EQ(ExportJEX3Project(&doc, target), 0);
    EXPECT_FALSE(doc.Project->Changed);
    // The point number is the index's place in the path, counted from 1, and each measurement
    // repeats its index's number. The 300-character comment is cut to 255 bytes.
    const QByteArray expected = jex3ImageRecord("/Kerne/Eiche 3.jpg") + jex3ResolutionRecord(2400)
        + jex3PointRecord(0, 10, 20, 1) + jex3PointRecord(1, 40, 21, 1, "Frost \xE9") + jex3PointRecord(1, 70, 22, 1)
        + jex3PointRecord(0, 100, 23, 2, QByteArray(255, 'c')) + jex3PointRecord(1, 130, 24, 2);
    EXPECT_EQ(fileBytes(target), expected);
    // The in-memory writer must give exactly the bytes that the file export wrote.
    EXPECT_EQ(JEX3ProjectBytes(doc), expected);
    EXPECT_TRUE(fake().shown().isEmpty());
}

TEST_F(JEX3ProjectTest, ProjectWhoseLastPathWasDeletedWritesTheTwoHeaderRecords)
{
    ProjectDocument doc;
    doc.DPI = 1600;
    addImage(doc)->filename = QStringLiteral("core.bmp");
    // Deleting the path it just made leaves the document with no path, yet the export still writes
    // the image and resolution records.
    doc.deletePath(doc.newPath(QString())); // its last path
    const QString target = file(QStringLiteral("out.jex"));
    ASSERT_EQ(ExportJEX3Project(&doc, target), 0);
    EXPECT_EQ(fileBytes(target), jex3ImageRecord("core.bmp") + jex3ResolutionRecord(1600));
}

TEST_F(JEX3ProjectTest, RoundTripThroughWriterAndReaderKeepsWhatTheFormatHolds)
{
    const QString image = picture(QStringLiteral("scans/Eiche.jpg"), 80, 50, "JPG");
    ProjectDocument doc;
    doc.DPI = 3200;
    addImage(doc)->filename = image;
    TPath* path = doc.newPath(QString());
    for (int i = 0; i < 3; ++i) {
        TIndex* index = addIndex(*path, {10 + 100 * i, 5 + i});
        index->Comment = i == 1 ? QStringLiteral("Astl\u00f6ch \u00b4\u20ac") : QString();
        for (int m = 1; m <= i + 1; ++m)
            addMeasurement(*index, {10 + 100 * i + 20 * m, 5 + i})->Comment = QStringLiteral("m%1").arg(m);
    }
    // Elsewhere than its image, so that only the image record can bring the image back.
    const QString target = file(QStringLiteral("projects/Eiche.jex"));
    // The target folder is created first, since the export is not shown creating it.
    QDir().mkpath(file(QStringLiteral("projects")));
    ASSERT_EQ(ExportJEX3Project(&doc, target), 0);

    // Interactive import loads the image (Loaded is true); non-interactive import only records its
    // filename. Both must yield the same points and write back the same bytes.
    for (bool interactive : {true, false}) {
        ProjectDocument back;
        ASSERT_EQ(ImportJEX3Document(back, target, hooks, interactive), JEX3Import::Imported) << interactive;
        EXPECT_EQ(back.DPI, 3200) << interactive;
        ASSERT_EQ(back.StitchList.size(), 1u) << interactive;
        EXPECT_EQ(back.StitchList[0]->filename, image) << interactive;
        EXPECT_EQ(back.StitchList[0]->Loaded, interactive) << interactive;
        EXPECT_EQ(pointsOf(*back.PathList[0]), pointsOf(*path)) << interactive;
        EXPECT_EQ(JEX3ProjectBytes(back), fileBytes(target, "<missing>")) << interactive;
    }
    EXPECT_TRUE(fake().shown().isEmpty());
}

TEST_F(JEX3ProjectTest, FailedExportSaysSoAndKeepsTheOldFile)
{
    ProjectDocument doc;
    addImage(doc)->filename = QStringLiteral("core.jpg");
    addIndex(*doc.newPath(QString()), {1, 1});
    const QString blocker = write(QStringLiteral("plain file"), "x");
    const QString keep = write(QStringLiteral("keep.jex"), "old");

    // A path below a plain file can't be created, so the export returns -1 and shows one error box
    // that names the path.
    EXPECT_EQ(ExportJEX3Project(&doc, blocker + QStringLiteral("/inside.jex")), -1);
    ASSERT_EQ(fake().shown().size(), 1);
    EXPECT_TRUE(fake().shown()[0].text.startsWith(QStringLiteral("An error occured while saving to ") + blocker))
        << fake().shown()[0].text.toStdString();

    // A file-size limit fails the write part-way, as a full disk would, and binds root too.
    struct rlimit saved;
    // With SIGXFSZ ignored, exceeding the limit makes the write fail with an error instead of
    // killing the process. 500 bytes is less than the two header records (592 bytes), so the
    // export fails part way.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 500;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    doc.Project->Changed = true;
    const int rc = ExportJEX3Project(&doc, keep);
    // The old limit and handler are put back before any assertion, so that later file writes in
    // the run are not bound by the 500-byte limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(rc, -1);
    // A failed export leaves the project marked as changed and the old file untouched.
    EXPECT_TRUE(doc.Project->Changed);
    EXPECT_EQ(fileBytes(keep), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no temporary left behind
    EXPECT_EQ(fake().shown().size(), 2);

    ProjectDocument empty;
    // A document with no image doesn't fit the format, so the export returns -1 and creates no
    // file.
    EXPECT_EQ(ExportJEX3Project(&empty, file(QStringLiteral("none.jex"))), -1);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("none.jex"))));
}

// The check for the .png extension ignores case, as a.PNG shows. A document with no path still
// fits, but one with no image does not.
TEST_F(JEX3ProjectTest, OnlyOneNonPngImageAndOnePathFitTheFormat)
{
    struct Case {
        const char* what;
        QStringList images;
        int paths;
        bool fits;
    } cases[] = {
        {"one jpg, one path", {QStringLiteral("a.jpg")}, 1, true},
        {"one bmp, no path", {QStringLiteral("a.bmp")}, 0, true},
        {"no image", {}, 1, false},
        {"a png", {QStringLiteral("a.PNG")}, 1, false},
        {"two images", {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}, 1, false},
        {"two paths", {QStringLiteral("a.jpg")}, 2, false},
    };
    for (const Case& c : cases) {
        ProjectDocument doc;
        for (const QString& name : c.images)
            addImage(doc)->filename = name;
        for (int i = 0; i < c.paths; ++i)
            doc.PathList.push_back(std::make_unique<TPath>());
        EXPECT_EQ(FitsJEX3(doc), c.fits) << c.what;
    }
}
