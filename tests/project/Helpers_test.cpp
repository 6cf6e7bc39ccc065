// Shared routines: texts, geometry, identifiers, folders and file probes, the outside-program run,
// the admin test and text drawing.
#include "project/Helpers.h"

#include "JexVersion.h"
#include "platform/Dialogs.h"
#include "platform/FakeDialogs.h"
#include "project/Settings.h"
#include "support/PermissionsBind.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <unistd.h>

namespace {

using testhelpers::writeFileBytes;

// --- Texts ------------------------------------------------------------------------------------

TEST(SplitDelimited, FollowsTheDelimitedTextRules)
{
    // Each row gives a delimiter, an input text and the parts expected. The rows cover empty and
    // blank input, empty fields in the middle and at either end, blanks acting as separators
    // outside quotes, quoted groups, doubled quotes inside quotes, an unclosed quote, a tab, and a
    // delimiter other than a comma.
    const struct {
        char delimiter;
        const char* text;
        QStringList parts;
    } rows[] = {
        {',', "a,b,c", {"a", "b", "c"}},
        {',', "", {}},
        {',', "   ", {}},
        {',', " a , b ", {"a", "b"}},
        {',', "a,,b", {"a", "", "b"}},
        {',', "a,", {"a", ""}},
        {',', ",a", {"", "a"}},
        {',', "a b,c", {"a", "b", "c"}},             // blanks separate outside quotes
        {',', "\"a b\",c", {"a b", "c"}},            // quotes group
        {',', "\"a,b\",c", {"a,b", "c"}},
        {',', "\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}}, // doubled quote inside quotes
        {',', "\"open", {"open"}},                   // a missing closing quote takes the rest
        {',', "\"ab\"cd,e", {"ab", "cd", "e"}},
        {';', "a;b,c", {"a", "b,c"}},
        {',', "a\tb", {"a", "b"}},
    };
    for (const auto& r : rows) {
        // The list starts with a stray entry, so the expected parts also prove that SplitDelimited
        // replaces the list's contents rather than appending to them.
        QStringList list = {"left over"};
        SplitDelimited(QLatin1Char(r.delimiter), QString::fromLatin1(r.text), list);
        EXPECT_EQ(list, r.parts) << r.text;
    }
}

TEST(SplitDelimited, StopsAtANulCharacter)
{
    QStringList list;
    // The NUL is added with QChar because a string literal would end at it. The expected result
    // shows that everything from the NUL on, including ",c", is ignored.
    SplitDelimited(QLatin1Char(','), QStringLiteral("a,b") + QChar(u'\0') + QStringLiteral(",c"), list);
    EXPECT_EQ(list, QStringList({"a", "b"}));
}

TEST(ShortenText, KeepsHeadAndTailAroundThreeDots)
{
    const QString sixty = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX");
    ASSERT_EQ(sixty.size(), 60);
    // Each row gives a text, a maximum length and the exact result. A maximum at or above the text
    // length returns the text unchanged. A small, zero or negative maximum still yields the three
    // dots, with a shorter or empty tail.
    const struct {
        QString text;
        int max;
        QString expected;
    } rows[] = {
        {sixty, 50, sixty.left(21) + "..." + sixty.right(26)},
        {sixty, 60, sixty},
        {sixty, 61, sixty},
        {sixty, 59, sixty.left(25) + "..." + sixty.right(30)},
        {QStringLiteral("abcdefghij"), 9, QStringLiteral("...fghij")}, // head 0
        {QStringLiteral("abcdefghij"), 4, QStringLiteral("...hij")},   // a negative head gives nothing
        {QStringLiteral("abc"), 0, QStringLiteral("...c")},
        {QStringLiteral("abc"), -10, QStringLiteral("...")},
        {QString(), 0, QString()},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ShortenText(r.text, r.max), r.expected) << r.text.toStdString() << " max " << r.max;
    // Only this case is checked to come out at exactly the maximum: 21 head characters + 3 dots +
    // 26 tail characters = 50.
    EXPECT_EQ(ShortenText(sixty, 50).size(), 50);
}

TEST(NewGUIDString, IsUpperCaseInBracesAndNewEachTime)
{
    // The braces and upper-case hex digits are part of the required form. 38 characters = 32 hex
    // digits + 4 hyphens + 2 braces, which is the size checked below.
    static const QRegularExpression form(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    const QString a = NewGUIDString();
    const QString b = NewGUIDString();
    EXPECT_EQ(a.size(), 38);
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(form.match(b).hasMatch()) << b.toStdString();
    // Only two consecutive calls are compared, so this shows a fresh value per call, not
    // uniqueness over many calls.
    EXPECT_NE(a, b);
}

TEST(FileNames, BaseNameAndImageExtensions)
{
    // Backslash and slash both count as folder separators, and only the last extension is removed.
    // A dot in a folder name ("/a.b/core") is not taken as an extension, and a path ending in a
    // separator gives an empty base name.
    const struct {
        const char* path;
        const char* base;
    } bases[] = {
        {"C:\\data\\core.jpg", "core"}, {"/data/core.jpg", "core"}, {"core.tar.gz", "core.tar"},
        {"/a.b/core", "core"},          {"plain", "plain"},         {"/data/", ""},
    };
    for (const auto& r : bases)
        EXPECT_EQ(FileBaseName(QString::fromLatin1(r.path)), QString::fromLatin1(r.base)) << r.path;

    // Only .jpg, .bmp, .png and .tif match, in any letter case. The longer .jpeg and .tiff do not,
    // nor does a bare "jpg" with no dot, nor an extension that appears only on a folder or before
    // a further extension.
    const struct {
        const char* name;
        bool image;
    } images[] = {
        {"a.jpg", true},   {"a.JPG", true},    {"a.Bmp", true},   {"a.png", true},  {"a.tif", true},
        {"a.jpeg", false}, {"a.tiff", false},  {"a.gif", false},  {"jpg", false},   {"a.jpg.txt", false},
        {"C:\\x.y\\a.TIF", true}, {"/x.jpg/a", false},
    };
    for (const auto& r : images)
        EXPECT_EQ(IsImageFileName(QString::fromLatin1(r.name)), r.image) << r.name;
}

// --- Geometry ---------------------------------------------------------------------------------

TEST(Geometry, PointDistance)
{
    // A 3-4-5 triangle: dx 3 and dy 4 give a distance of 5.
    EXPECT_DOUBLE_EQ(PointDistance(QPoint(1, 2), QPoint(4, 6)), 5.0);
    EXPECT_DOUBLE_EQ(PointDistance(QPoint(7, 7), QPoint(7, 7)), 0.0);
    // The difference overflows 32 bits.
    EXPECT_DOUBLE_EQ(PointDistance(QPoint(-2000000000, 0), QPoint(2000000000, 0)), 4e9);
    // The same check on the y axis: 2e9 − (−2e9) = 4e9 is larger than the int range, so the
    // expected result shows that the difference is not taken in int.
    EXPECT_DOUBLE_EQ(PointDistance(QPoint(0, -2000000000), QPoint(0, 2000000000)), 4e9);

    EXPECT_DOUBLE_EQ(PointDistanceF(QPointF(0.5, 0.5), QPointF(3.5, 4.5)), 5.0);
    EXPECT_DOUBLE_EQ(PointDistanceF(QPointF(1, 1), QPointF(1, 1)), 0.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN coordinate makes PointDistanceF return -1 instead of a NaN distance.
    EXPECT_DOUBLE_EQ(PointDistanceF(QPointF(nan, 0), QPointF(0, 0)), -1.0);
}

TEST(Geometry, PerpendicularEnds)
{
    // Each row gives the two points, the distance d and the two expected ends. From the rows, the
    // ends are the first point plus and minus d times the unit vector (−dy, dx)/length. For
    // (10,20)→(13,24), the unit vector is (−0.8, 0.6); times 5 this is (−4, 3), giving (6,23) and
    // (14,17).
    const struct {
        int x1, y1, x2, y2;
        double d;
        QPoint a, b;
    } rows[] = {
        {5, 5, 5, 5, 3, {5, 5}, {5, 5}},         // coinciding points: the first point twice
        {0, 0, 10, 0, 3, {0, 3}, {0, -3}},       // horizontal line: a vertical bar
        {0, 0, 0, 10, 3, {-3, 0}, {3, 0}},       // vertical line: a horizontal bar
        {10, 20, 13, 24, 5, {6, 23}, {14, 17}},  // 3-4-5 triangle
        {0, 0, 10, 0, 2.5, {0, 2}, {0, -2}},     // halves go to the even neighbour
        {0, 1, 10, 1, 2.5, {0, 4}, {0, -2}},     // 3.5 -> 4, -1.5 -> -2
    };
    // The last two rows pin the rounding: 2.5 and −2.5 become 2 and −2, while 1 + 2.5 = 3.5
    // becomes 4 and 1 − 2.5 = −1.5 becomes −2. Halves therefore go to the even integer.
    for (const auto& r : rows) {
        const auto [a, b] = PerpendicularEnds(r.x1, r.y1, r.x2, r.y2, r.d);
        EXPECT_EQ(a, r.a) << r.x1 << "," << r.y1 << " -> " << r.x2 << "," << r.y2 << " d " << r.d;
        EXPECT_EQ(b, r.b) << r.x1 << "," << r.y1 << " -> " << r.x2 << "," << r.y2 << " d " << r.d;
    }
}

TEST(Geometry, ResamplerIndex)
{
    const struct {
        int setting, expected;
    } rows[] = {{1, 0}, {2, 11}, {3, 14}, {0, 99}, {4, 99}, {-1, 99}};
    for (const auto& r : rows)
        EXPECT_EQ(ResamplerIndex(r.setting, 99), r.expected) << r.setting;
}

// Bounding box of the dark pixels of a white image.
QRect inkBox(const QImage& image)
{
    // Uniting a null QRect with a 1×1 rect yields that rect, so the box grows from the first dark
    // pixel found. An image with no pixel darker than gray 128 returns a null rect, which the
    // caller's isEmpty check catches.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(TextOutRotated, TurnsCounterClockwiseAboutTheAlignedReferencePoint)
{
    // Each row gives an angle, an alignment, a description used in failure messages, and a test on
    // the ink box. The bounds allow one pixel on either side of (100,100). Width greater than
    // height means the text runs horizontally, and height greater than width means it runs
    // vertically. At 90 degrees with top-left alignment the ink lies above the point, which shows
    // the turn is counter-clockwise.
    const struct {
        int angle;
        Qt::Alignment align;
        const char* where; // of the ink relative to the reference point (100, 100)
        std::function<bool(const QRect&)> holds;
    } rows[] = {
        {0, Qt::AlignLeft | Qt::AlignTop, "right and below",
         [](const QRect& r) { return r.left() >= 99 && r.top() >= 99 && r.width() > r.height(); }},
        {0, Qt::AlignLeft | Qt::AlignBottom, "right and above",
         [](const QRect& r) { return r.left() >= 99 && r.bottom() <= 100 && r.width() > r.height(); }},
        {0, Qt::AlignRight | Qt::AlignTop, "left and below",
         [](const QRect& r) { return r.right() <= 101 && r.top() >= 99; }},
        {90, Qt::AlignLeft | Qt::AlignTop, "above, running upward",
         [](const QRect& r) { return r.bottom() <= 101 && r.left() >= 99 && r.height() > r.width(); }},
        {90, Qt::AlignLeft | Qt::AlignBottom, "above and left",
         [](const QRect& r) { return r.bottom() <= 101 && r.right() <= 101 && r.height() > r.width(); }},
        {180, Qt::AlignLeft | Qt::AlignTop, "left and above",
         [](const QRect& r) { return r.right() <= 101 && r.bottom() <= 101 && r.width() > r.height(); }},
    };
    for (const auto& r : rows) {
        // A fresh white image for each row keeps ink from earlier rows out of the box.
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The painter lives in its own block so that it is destroyed, ending the painting,
            // before inkBox reads the pixels.
            QPainter painter(&image);
            QFont font(QStringLiteral("DejaVu Sans"));
            // A pixel size fixes the glyph height in image pixels, whatever the screen resolution.
            font.setPixelSize(16);
            painter.setFont(font);
            painter.setPen(Qt::black);
            TextOutRotated(&painter, r.angle, 100, 100, QStringLiteral("MMMMMM"), r.align);
        }
        const QRect box = inkBox(image);
        ASSERT_FALSE(box.isEmpty()) << r.angle << " " << r.where;
        EXPECT_TRUE(r.holds(box)) << "angle " << r.angle << ": ink should be " << r.where << " of (100, 100), is at "
                                  << box.left() << "," << box.top() << " " << box.width() << "x" << box.height();
    }
}

// --- Program, version, accounts ---------------------------------------------------------------

TEST(ProgramVersion, TextAndVersionOfTheProgramFile)
{
    // The version globals are saved and then restored after the check. A failing EXPECT does not
    // return early, so the restore always runs and later tests see the real values.
    const quint16 major = VersionMajor, minor = VersionMinor, build = VersionBuild;
    VersionMajor = 4;
    VersionMinor = 12;
    VersionBuild = 345;
    EXPECT_EQ(ProgramVersionText(), QStringLiteral("JEX 4.12.345"));
    VersionMajor = major;
    VersionMinor = minor;
    VersionBuild = build;

    quint16 a = 99, b = 99, c = 99, d = 99;
    // The test program's own file is read. Its parts must be major, minor, 0 and build, in that
    // order.
    ASSERT_TRUE(GetFileVersionParts(QCoreApplication::applicationFilePath(), &a, &b, &c, &d));
    EXPECT_EQ(a, JexVersion::Major);
    EXPECT_EQ(b, JexVersion::Minor);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(d, JexVersion::Build);
    // All four out-pointers may be null; the call still reports success.
    EXPECT_TRUE(GetFileVersionParts(QCoreApplication::applicationFilePath(), nullptr, nullptr, nullptr, nullptr));

    a = 99;
    // A file without version data returns false and leaves the out value untouched, still 99.
    EXPECT_FALSE(GetFileVersionParts(QStringLiteral("/bin/sh"), &a, nullptr, nullptr, nullptr));
    EXPECT_EQ(a, 99);
    EXPECT_FALSE(GetFileVersionParts(QStringLiteral("/no/such/file"), &a, nullptr, nullptr, nullptr));
    EXPECT_FALSE(GetFileVersionParts(QString(), &a, nullptr, nullptr, nullptr));
}

TEST(IsUserAdmin, RootOrSudoOrWheel)
{
    // An account is admin when its uid is 0, or when its groups include exactly "sudo" or "wheel".
    // The "sudoers" and "Wheel" row shows that matching is on whole names and is case-sensitive.
    const struct {
        uint uid;
        QStringList groups;
        bool admin;
    } rows[] = {
        {0, {}, true},
        {1000, {"users"}, false},
        {1000, {"users", "sudo"}, true},
        {1000, {"wheel"}, true},
        {1000, {"sudoers", "Wheel"}, false},
        {1000, {}, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(IsAdminAccount(r.uid, r.groups), r.admin) << r.uid << " " << r.groups.join(',').toStdString();
}

TEST(IsUserAdmin, TestsCanPutAnAnswerInPlace)
{
    // An installed probe decides IsUserAdmin's answer. Passing an empty function at 282 removes it
    // again.
    SetUserAdminProbe([] { return false; });
    EXPECT_FALSE(IsUserAdmin());
    SetUserAdminProbe([] { return true; });
    EXPECT_TRUE(IsUserAdmin());
    SetUserAdminProbe({});
    // Without a probe the answer depends on the account running the tests, so it is checked only
    // under an effective uid of 0.
    if (geteuid() == 0) {
        EXPECT_TRUE(IsUserAdmin());
    }
}

// --- Folders and file probes ------------------------------------------------------------------

TEST(Folders, DataFolderIsJex4InTheDocumentsFolder)
{
    const QString documents = GetMyDocumentsFolder();
    ASSERT_FALSE(documents.isEmpty());
    // The documents folder must lie under HOME, and the data folder is that path plus "/JEX4".
    EXPECT_TRUE(documents.startsWith(QString::fromLocal8Bit(qgetenv("HOME")))) << documents.toStdString();
    EXPECT_EQ(GetDataFolder(), documents + QStringLiteral("/JEX4"));
}

TEST(Folders, TempFolderIsPrivateAndStable)
{
    // The temporary folder ends with a slash and is the same on a second call. It is not the
    // system temporary folder, has no group or other permission bits, and is owned by the
    // effective user.
    const QString folder = GetTempFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.endsWith(QLatin1Char('/')));
    EXPECT_EQ(GetTempFolder(), folder);
    EXPECT_NE(QDir::cleanPath(folder), QDir::cleanPath(QDir::tempPath()));
    const QFileInfo info(folder);
    EXPECT_TRUE(info.isDir());
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                    | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_EQ(info.ownerId(), geteuid());
}

// Each test gets its own temporary folder and a FakeDialogs put in place of the current dialogs.
// setDialogs takes ownership of the fake and returns the one it replaced, which TearDown puts
// back. The raw fake pointer is valid only while that fake is installed.
class FileProbeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        fake = new FakeDialogs;
        previous = setDialogs(std::unique_ptr<Dialogs>(fake));
    }
    void TearDown() override { setDialogs(std::move(previous)); }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // QTemporaryDir removes the folder and its contents when the fixture is destroyed.
    QTemporaryDir dir;
    FakeDialogs* fake = nullptr;
    std::unique_ptr<Dialogs> previous;
};

TEST_F(FileProbeTest, CanWriteFileLeavesFilesAsTheyWere)
{
    writeFileBytes(path("existing.jex4"), "keep me");
    // Probing an existing file must leave its bytes unchanged.
    EXPECT_TRUE(CanWriteFile(path("existing.jex4"), true));
    QFile existing(path("existing.jex4"));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("keep me"));

    EXPECT_TRUE(CanWriteFile(path("new.jex4"), true));
    // Probing a name that did not exist must not leave a file behind, and success never shows a
    // dialog.
    EXPECT_FALSE(QFileInfo::exists(path("new.jex4"))) << "the probe file must not stay behind";
    EXPECT_EQ(fake->callCount(), 0);
}

TEST_F(FileProbeTest, CanWriteFileFailsAndTellsWhenAsked)
{
    writeFileBytes(path("plainfile"), "x");
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    const struct {
        const char* why;
        QString fileName;
    } rows[] = {
        {"missing folder", path("missing/a.jex4")},
        {"a file in place of the folder", path("plainfile/a.jex4")},
        {"a folder in place of the file", path("folder")},
        {"no name", QString()},
    };
    for (const auto& r : rows) {
        // With the second argument false, failure is silent: the fake records no dialog.
        EXPECT_FALSE(CanWriteFile(r.fileName, false)) << r.why;
        EXPECT_EQ(fake->callCount(), 0) << r.why;

        // The OK answer is queued for the error box that the next call is expected to show.
        fake->answerMessage(mrOk);
        EXPECT_FALSE(CanWriteFile(r.fileName, true)) << r.why;
        ASSERT_EQ(fake->shown().size(), 1) << r.why;
        const auto& box = fake->shown().first();
        // The message holds the file name exactly as passed, even when it is empty, and uses CR LF
        // line breaks.
        EXPECT_EQ(box.text, QStringLiteral("An error occured while saving to ") + r.fileName
                                + QStringLiteral("\r\n\r\nPlease make sure you have write permissions for this file/folder."));
        EXPECT_EQ(box.type, mtError);
        EXPECT_EQ(box.buttons, TMsgDlgButtons{mbOK});
        EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
        fake = new FakeDialogs;
        // The unique_ptr returned here holds the previous fake and is discarded, which destroys
        // it. From here on, fake points only to the new, empty fake, so shown() counts from zero
        // for the next row.
        setDialogs(std::unique_ptr<Dialogs>(fake));
    }
    // The failed probes neither removed the folder nor created the missing one.
    EXPECT_TRUE(QDir(path("folder")).exists());
    EXPECT_FALSE(QFileInfo::exists(path("missing")));
}

TEST_F(FileProbeTest, CanWriteFolderMakesAndRemovesAProbe)
{
    // Both forms, with and without a trailing slash, must work and leave the folder empty.
    EXPECT_TRUE(CanWriteFolder(dir.path()));
    EXPECT_TRUE(CanWriteFolder(dir.path() + QLatin1Char('/')));
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "the probe file must be gone";

    writeFileBytes(path("plainfile"), "x");
    EXPECT_FALSE(CanWriteFolder(path("missing")));
    EXPECT_FALSE(CanWriteFolder(path("plainfile")));
    EXPECT_FALSE(CanWriteFolder(QString()));
    QDir(dir.path()).mkdir(QStringLiteral("readonly"));
    // The folder gets owner read and execute only, so creating a probe file inside it must fail.
    QFile::setPermissions(path("readonly"), QFile::ReadOwner | QFile::ExeOwner);
    testhelpers::PermissionsBind bind; // as root too
    ASSERT_TRUE(bind.active());
    EXPECT_FALSE(CanWriteFolder(path("readonly")));
}

TEST_F(FileProbeTest, MessageDlgWithCheckBoxAsksThroughTheDialogs)
{
    const struct {
        int answer;
        bool checked;
        int result;
    } rows[] = {{mrYes, true, mrYes}, {mrNo, false, mrNo}, {mrNo, true, mrNo}};
    // All three answers are queued first; the three calls below use them in order.
    for (const auto& r : rows)
        fake->answerCheckBox(r.answer, r.checked);
    for (const auto& r : rows) {
        // The flag starts opposite to the queued box state, so equality afterwards shows that the
        // call writes the state back.
        bool checked = !r.checked;
        EXPECT_EQ(MessageDlgWithCheckBox(QStringLiteral("Search for updates"), QStringLiteral("text"),
                                         QStringLiteral("Don't ask again"), checked),
                  r.result);
        EXPECT_EQ(checked, r.checked);
    }
    // One dialog per call, and the caption is passed through unchanged.
    ASSERT_EQ(fake->shown().size(), 3);
    EXPECT_EQ(fake->shown().first().caption, QStringLiteral("Search for updates"));
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

TEST_F(FileProbeTest, IsShellFolderAsksTheModel)
{
    writeFileBytes(path("file.jpg"), "x");
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    QFileSystemModel model;
    // The index lookups below need the model rooted at the temporary folder. IsShellFolder's
    // answer is then checked for a folder and a file in it.
    model.setRootPath(dir.path());
    const QModelIndex file = model.index(path("file.jpg"));
    const QModelIndex folder = model.index(path("sub"));
    ASSERT_TRUE(file.isValid());
    ASSERT_TRUE(folder.isValid());
    EXPECT_FALSE(IsShellFolder(model, file));
    EXPECT_TRUE(IsShellFolder(model, folder));
}

// --- RunAndCapture ----------------------------------------------------------------------------

TEST(RunAndCapture, GathersOutputAndGivesTheExitCode)
{
    const struct {
        const char* why;
        QString script;
        QString output;
        int exitCode;
    } rows[] = {
        {"plain output", QStringLiteral("printf 'hello world'"), QStringLiteral("hello world"), 0},
        {"exit code", QStringLiteral("printf 'before'; exit 3"), QStringLiteral("before"), 3},
        {"short blocks with pauses", QStringLiteral("printf a; sleep 0.2; printf b; sleep 0.2; printf c"),
         QStringLiteral("abc"), 0},
        {"a character split between two blocks", QStringLiteral("printf '\\303'; sleep 0.2; printf '\\244'"),
         QString::fromUtf8("\xC3\xA4"), 0},
        {"standard error is not output", QStringLiteral("printf out; printf err >&2"), QStringLiteral("out"), 0},
        {"no input to wait for", QStringLiteral("cat; printf done"), QStringLiteral("done"), 0},
        {"crash", QStringLiteral("printf partial; kill -SEGV $$"), QStringLiteral("partial"), -1},
    };
    for (const auto& r : rows) {
        QString output;
        const int rc = RunAndCapture(QStringLiteral("/bin/sh -c \"") + r.script + QLatin1Char('"'),
                                     [&output](const QString& text) { output += text; });
        EXPECT_EQ(output, r.output) << r.why;
        EXPECT_EQ(rc, r.exitCode) << r.why;
    }
}

TEST(RunAndCapture, LargeOutputNeitherStallsNorIsCut)
{
    // Far beyond a pipe's buffer; a reader that waits for the end first would hang here.
    QString output;
    // The script writes 20000 lines, line0 to line19999. Counting each line's bytes gives 60 + 630
    // + 7200 + 81000 + 100000 = 188890 bytes.
    const int rc = RunAndCapture(QStringLiteral("/bin/sh -c \"i=0; while [ $i -lt 20000 ]; do echo line$i; i=$((i+1)); done\""),
                                 [&output](const QString& text) { output += text; });
    EXPECT_EQ(rc, 0);
    // SkipEmptyParts drops the empty piece after the final newline, so exactly 20000 lines are
    // expected.
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 20000);
    EXPECT_EQ(lines.first(), QStringLiteral("line0"));
    EXPECT_EQ(lines.last(), QStringLiteral("line19999"));
}

TEST(RunAndCapture, MissingProgramOrEmptyCommand)
{
    int calls = 0;
    const auto count = [&calls](const QString&) { ++calls; };
    // A program that does not exist and an empty command both return -1 without the callback ever
    // running.
    EXPECT_EQ(RunAndCapture(QStringLiteral("/no/such/program --flag"), count), -1);
    EXPECT_EQ(RunAndCapture(QString(), count), -1);
    EXPECT_EQ(calls, 0);
}

} // namespace
