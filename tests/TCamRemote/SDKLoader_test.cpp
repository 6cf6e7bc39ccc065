// Loading of the camera SDK libraries: version notes read from fixture files, the lookup folders,
// the checks before a library is opened, name resolution and the freeing at process end. The
// libraries here are copies of zlib with a version note appended, which the system's loader ignores.
#include "TCamRemote/Sources/SDKLoader.h"

#include "support/TestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <zlib.h>

#include <stdexcept>

namespace {

// Four bytes, lowest first: for example, 0x00010000 becomes 00 00 01 00.
QByteArray le32SDKLoader(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// The 52-byte note of a file of version major.minor.release.build.
QByteArray versionNote(int major, int minor, int release, int build)
{
    QByteArray note = le32SDKLoader(0xFEEF04BD) + le32SDKLoader(0x00010000);
    note += le32SDKLoader(quint32(major) << 16 | quint32(minor)) + le32SDKLoader(quint32(release) << 16 | quint32(build));
    note += le32SDKLoader(quint32(major) << 16 | quint32(minor)) + le32SDKLoader(quint32(release) << 16 | quint32(build));
    // The seven zero words bring the note to its full 52 bytes, which a reader needs before it
    // accepts a block.
    for (int i = 0; i < 7; ++i)
        note += le32SDKLoader(0);
    return note;
}

// A new file each time, as an update replaces a file: rewriting a loaded library in place would
// change the code under the running process.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    testhelpers::writeFileBytes(path, bytes);
}

// Returns the message of a std::runtime_error, or a fixed text when nothing is thrown. Any other
// exception type passes through to the test.
std::string raisedText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(nothing raised)";
}

// Every test looks up files only where it says: its own folders, no library path of the shell.
class SdkFolders : public testing::Test {
protected:
    // Saves both variables, points the SDK path at the two temporary folders in the order
    // first:second, and clears the library path so that folders from the shell cannot match.
    void SetUp() override
    {
        m_savedSdkPath = qgetenv("JEX4_CAMERA_SDK_PATH");
        m_savedLibraryPath = qgetenv("LD_LIBRARY_PATH");
        qputenv("JEX4_CAMERA_SDK_PATH", QFile::encodeName(m_first.path() + QLatin1Char(':') + m_second.path()));
        qunsetenv("LD_LIBRARY_PATH");
    }
    void TearDown() override
    {
        qputenv("JEX4_CAMERA_SDK_PATH", m_savedSdkPath);
        qputenv("LD_LIBRARY_PATH", m_savedLibraryPath);
    }
    QString first(const QString& name) const { return m_first.filePath(name); }
    QString second(const QString& name) const { return m_second.filePath(name); }

private:
    // Each test gets new, empty folders, which are removed when the fixture is destroyed.
    QTemporaryDir m_first;
    QTemporaryDir m_second;
    QByteArray m_savedSdkPath;
    QByteArray m_savedLibraryPath;
};

// --- The version note -------------------------------------------------------------------------

TEST_F(SdkFolders, VersionNoteIsTheFirstAlignedCompleteBlock)
{
    const QByteArray note = versionNote(2, 13, 20, 6);
    const QByteArray otherNote = versionNote(1, 3, 0, 6);
    const QByteArray megabyte(1024 * 1024, 'x');
    // A signature followed by a structure word other than 0x00010000, padded to 52 bytes; the rows
    // show it is skipped rather than read.
    const QByteArray wrongStructure = le32SDKLoader(0xFEEF04BD) + le32SDKLoader(0x00020000) + QByteArray(44, '\0');
    // Alignment is counted from the file's start in 4-byte steps: 400 and 16 leading bytes keep
    // the note aligned, but 2 do not. The megabyte rows start the note 20 or 4 bytes before the
    // 1048576-byte mark, so the search must not stop there. "cut short" lacks only the last byte,
    // which shows that a block must be complete.
    const struct {
        const char* what;
        QByteArray bytes;
        std::optional<SdkFileVersion> version;
    } rows[] = {
        {"note alone", note, SdkFileVersion{2, 13, 20, 6}},
        {"after code bytes", QByteArray(400, '\x90') + note + QByteArray(9, 'z'), SdkFileVersion{2, 13, 20, 6}},
        {"first of two", note + otherNote, SdkFileVersion{2, 13, 20, 6}},
        {"across the first megabyte", megabyte.left(megabyte.size() - 20) + note, SdkFileVersion{2, 13, 20, 6}},
        {"signature across the first megabyte", megabyte.left(megabyte.size() - 4) + note, SdkFileVersion{2, 13, 20, 6}},
        {"deep in the file", megabyte + megabyte + megabyte + otherNote, SdkFileVersion{1, 3, 0, 6}},
        {"misaligned only", QByteArray(2, 'a') + note + QByteArray(2, 'a'), std::nullopt},
        {"misaligned, then aligned", QByteArray(2, 'a') + note + QByteArray(2, 'a') + otherNote, SdkFileVersion{1, 3, 0, 6}},
        {"other structure version, then a note", wrongStructure + otherNote, SdkFileVersion{1, 3, 0, 6}},
        {"other structure version only", wrongStructure, std::nullopt},
        {"cut short", QByteArray(16, 'a') + note.left(51), std::nullopt},
        {"signature only", note.left(4), std::nullopt},
        {"no note", megabyte, std::nullopt},
        {"empty", QByteArray(), std::nullopt},
        {"highest numbers", versionNote(65535, 65535, 65535, 65535), SdkFileVersion{65535, 65535, 65535, 65535}},
    };
    // One path, replaced for each row; writeFile removes the old file first.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        writeFile(first(QStringLiteral("note.bin")), r.bytes);
        EXPECT_EQ(ReadFileVersionNote(first(QStringLiteral("note.bin"))), r.version);
    }
    // A missing file and a folder both give no version rather than an error.
    EXPECT_EQ(ReadFileVersionNote(first(QStringLiteral("missing.bin"))), std::nullopt);
    EXPECT_EQ(ReadFileVersionNote(QDir::tempPath()), std::nullopt) << "a folder is no file";
}

// --- Where files are looked up ----------------------------------------------------------------

TEST_F(SdkFolders, SearchFoldersAreProgramThenSdkPathThenLibraryPath)
{
    // Empty entries from doubled, leading or trailing colons are dropped, and the order is kept.
    // The program's own folder always comes first, ahead of both variables.
    qputenv("JEX4_CAMERA_SDK_PATH", "/opt/a::/opt/b:");
    qputenv("LD_LIBRARY_PATH", ":/usr/c");
    const QStringList expected = {QCoreApplication::applicationDirPath(), "/opt/a", "/opt/b", "/usr/c"};
    EXPECT_EQ(CameraSdkSearchFolders(), expected);

    qunsetenv("JEX4_CAMERA_SDK_PATH");
    qunsetenv("LD_LIBRARY_PATH");
    // With both variables unset, only the program's folder remains.
    EXPECT_EQ(CameraSdkSearchFolders(), QStringList{QCoreApplication::applicationDirPath()});
}

TEST_F(SdkFolders, FindsTheFirstFolderHoldingTheNameInAnyCase)
{
    writeFile(first(QStringLiteral("EDSDK.DLL")), "1");
    writeFile(second(QStringLiteral("EDSDK.DLL")), "2");
    writeFile(second(QStringLiteral("PRSDK.DLL")), "3");
    // Two spellings of one name in the same folder, used to show which one wins.
    writeFile(first(QStringLiteral("cdsdk.dll")), "4");
    writeFile(first(QStringLiteral("CDSDK.dll")), "5");

    EXPECT_EQ(FindCameraSdkFile(QStringLiteral("EDSDK.DLL")), first(QStringLiteral("EDSDK.DLL")));
    // A request in one case finds a file spelt in another and returns the path as it is spelt on
    // disk.
    EXPECT_EQ(FindCameraSdkFile(QStringLiteral("PRSDK.dll")), second(QStringLiteral("PRSDK.DLL")));
    EXPECT_EQ(FindCameraSdkFile(QStringLiteral("CDSDK.dll")), first(QStringLiteral("CDSDK.dll"))) << "the exact name wins";
    EXPECT_EQ(FindCameraSdkFile(QStringLiteral("EdsImage.dll")), QString());
    // An empty name finds nothing, just as an absent file does.
    EXPECT_EQ(FindCameraSdkFile(QString()), QString());
    // Only bare names are looked up: a path never leaves the search folders.
    EXPECT_EQ(FindCameraSdkFile(QStringLiteral("../") + QDir(first(QString())).dirName() + QStringLiteral("/EDSDK.DLL")), QString());
}

// --- CheckFileVersion -------------------------------------------------------------------------

TEST_F(SdkFolders, CheckFileVersionWantsExactlyTheVersion)
{
    const std::string incorrect = " is of incorrect file version. Please update the redist files from TCamRemote zip-file";
    writeFile(first(QStringLiteral("EDSDK.DLL")), QByteArray(64, 'e') + versionNote(2, 13, 20, 6));
    writeFile(first(QStringLiteral("PRSDK.DLL")), versionNote(1, 1, 0, 20));
    writeFile(first(QStringLiteral("MLib.dll")), QByteArray(4096, 'm'));
    // The lookup stops at the first folder holding the name. The note-less MLib.dll there is
    // reported as not found, and the second folder's correct copy is never read.
    writeFile(second(QStringLiteral("MLib.dll")), versionNote(1, 3, 0, 6)); // hidden by the note-less first

    const struct {
        const char* file;
        SdkFileVersion version;
        std::string raised; // empty: passes
    } rows[] = {
        {"EDSDK.DLL", {2, 13, 20, 6}, ""},
        {"EDSDK.DLL", {2, 13, 20, 7}, "EDSDK.DLL" + incorrect},
        {"EDSDK.DLL", {2, 13, 20, 5}, "EDSDK.DLL" + incorrect},
        {"EDSDK.DLL", {2, 13, 21, 6}, "EDSDK.DLL" + incorrect},
        {"EDSDK.DLL", {2, 14, 20, 6}, "EDSDK.DLL" + incorrect},
        {"EDSDK.DLL", {3, 13, 20, 6}, "EDSDK.DLL" + incorrect},
        {"PRSDK.dll", {1, 1, 0, 20}, ""},
        {"PRSDK.dll", {1, 1, 0, 12}, "PRSDK.dll" + incorrect},
        {"EdsImage.dll", {2, 13, 0, 0}, "EdsImage.dll could not be found"},
        {"MLib.dll", {1, 3, 0, 6}, "MLib.dll could not be found"},
    };
    for (const auto& r : rows) {
        // The build number is added because rows for one file differ mostly in version.
        SCOPED_TRACE(std::string(r.file) + " " + std::to_string(r.version.Build));
        // CheckFileVersion takes the four parts separately and throws std::runtime_error on any
        // mismatch in any part.
        const std::string raised = raisedText([&] {
            CheckFileVersion(QString::fromLatin1(r.file), r.version.Major, r.version.Minor, r.version.Release, r.version.Build);
        });
        EXPECT_EQ(raised, r.raised.empty() ? "(nothing raised)" : r.raised);
    }
}

// --- Entry point names ------------------------------------------------------------------------

TEST(UndecoratedEntryPointName, StripsOnlyTheStdcallDecoration)
{
    // A name is undecorated only when it has a leading underscore, a non-empty middle, and an '@'
    // followed by digits alone up to the end; the last '@' counts, so "_a@b@8" gives "a@b". Any
    // other shape, the empty name included, comes back unchanged.
    const struct {
        const char* name;
        const char* exported;
    } rows[] = {
        {"_EdsCreateStream@8", "EdsCreateStream"},
        {"_CDGetReleaseControlFaculty@8", "CDGetReleaseControlFaculty"},
        {"_X@12", "X"},
        {"EdsGetEvent", "EdsGetEvent"},
        {"PR_StartSDK", "PR_StartSDK"},
        {"_X@", "_X@"},
        {"_X@8a", "_X@8a"},
        {"X@8", "X@8"},
        {"_@8", "_@8"},
        {"_a@b@8", "a@b"},
        {"", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(UndecoratedEntryPointName(r.name), QByteArray(r.exported)) << r.name;
}

// --- Loading a library ------------------------------------------------------------------------

// The binding unit of the fixture library: its variables and its description.
using ZlibVersionFn = const char* (*)();
// Set through the entry-point tables' setters and reset in each SetUp, so a test sees only what
// its own load stored.
ZlibVersionFn gZlibVersion = nullptr;
void* gDeflateEnd = nullptr;
void* gMissing = nullptr;

// The runtime file first, the library second; the failure test expects the runtime file to be
// reported before the library is looked at.
const SdkRuntimeFile kFiles[] = {
    {"ZRuntime.dll", {1, 2, 3, 4}},
    {"ZTEST.DLL", {2, 13, 20, 6}},
};
// "_deflateEnd@4" must be found under its undecorated name, deflateEnd, and the test compares it
// with dlsym for that name.
const SdkEntryPoint kEntryPoints[] = {
    {"zlibVersion", [](void* a) { gZlibVersion = reinterpret_cast<ZlibVersionFn>(a); }},
    {"_deflateEnd@4", [](void* a) { gDeflateEnd = a; }},
};
// zlib exports no ZNoSuchEntry, so a load with this table must fail as a whole.
const SdkEntryPoint kEntryPointsWithMissing[] = {
    {"zlibVersion", [](void* a) { gZlibVersion = reinterpret_cast<ZlibVersionFn>(a); }},
    {"_deflateEnd@4", [](void* a) { gDeflateEnd = a; }},
    {"ZNoSuchEntry", [](void* a) { gMissing = a; }},
};

// The fixture library is a copy of the zlib shared object this program is linked to, with a
// version note appended.
class SdkLoading : public SdkFolders {
protected:
    void SetUp() override
    {
        SdkFolders::SetUp();
        Dl_info info{};
        // dladdr gives the path of the object holding zlibVersion; zero means failure.
        ASSERT_NE(dladdr(reinterpret_cast<void*>(&zlibVersion), &info), 0);
        QFile zlib(QFile::decodeName(info.dli_fname));
        ASSERT_TRUE(zlib.open(QIODevice::ReadOnly));
        m_zlibBytes = zlib.readAll();
        gZlibVersion = nullptr;
        gDeflateEnd = nullptr;
        gMissing = nullptr;
    }
    // The library as the stand-ins are: the shared object followed by its version note.
    void writeLibrary(int build) { writeFile(first(QStringLiteral("ZTEST.DLL")), m_zlibBytes + versionNote(2, 13, 20, build)); }
    // The runtime file is only a note, which is enough for its version check.
    void writeRuntime() { writeFile(first(QStringLiteral("ZRuntime.dll")), versionNote(1, 2, 3, 4)); }
    // Opening with RTLD_NOLOAD takes a reference only if the library is already mapped, so it is
    // closed again at once to leave the count unchanged.
    bool libraryIsOpen() const
    {
        void* handle = dlopen(QFile::encodeName(first(QStringLiteral("ZTEST.DLL"))).constData(), RTLD_NOW | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    }

private:
    QByteArray m_zlibBytes;
};

TEST_F(SdkLoading, LoadsOnceAndResolvesDecoratedNames)
{
    writeRuntime();
    writeLibrary(6);
    // The unit name, the file to open, its version table and its entry points; the second table
    // entry names the same file as the second field.
    SdkModule library{"ZTEST", "ZTEST.DLL", kFiles, kEntryPoints};
    LoadSdkLibrary(library);
    ASSERT_TRUE(library.Loaded);
    ASSERT_NE(library.Handle, nullptr);
    EXPECT_TRUE(libraryIsOpen());
    ASSERT_NE(gZlibVersion, nullptr);
    // The copy holds the same bytes as the program's zlib, so both report the same version string.
    EXPECT_STREQ(gZlibVersion(), zlibVersion());
    EXPECT_EQ(gDeflateEnd, dlsym(library.Handle, "deflateEnd"));
    // A different path gives a separate mapping, so the copy's functions sit at other addresses.
    EXPECT_NE(gDeflateEnd, reinterpret_cast<void*>(&deflateEnd)) << "the copy's own function, not the program's zlib";

    // A second load compares no versions: the files may have gone meanwhile.
    QFile::remove(first(QStringLiteral("ZRuntime.dll")));
    writeLibrary(7);
    // The handle must stay the same: the second call opens nothing.
    void* const handle = library.Handle;
    EXPECT_NO_THROW(LoadSdkLibrary(library));
    EXPECT_EQ(library.Handle, handle);
}

TEST_F(SdkLoading, FailuresLeaveTheLibraryUnloadedAndCheckAgain)
{
    SdkModule library{"ZTEST", "ZTEST.DLL", kFiles, kEntryPoints};

    // The runtime file comes first: the library is not touched while it is missing.
    writeLibrary(6);
    // With build 6 the library itself would pass; only the missing runtime file fails the load.
    EXPECT_EQ(raisedText([&] { LoadSdkLibrary(library); }), "ZRuntime.dll could not be found");
    EXPECT_FALSE(library.Loaded);
    EXPECT_FALSE(libraryIsOpen());

    writeRuntime();
    writeLibrary(7);
    EXPECT_EQ(raisedText([&] { LoadSdkLibrary(library); }),
              "ZTEST.DLL is of incorrect file version. Please update the redist files from TCamRemote zip-file");
    EXPECT_FALSE(library.Loaded);
    EXPECT_FALSE(libraryIsOpen());

    // The right version, but no shared object behind it.
    writeFile(first(QStringLiteral("ZTEST.DLL")), QByteArray(100, 'x') + versionNote(2, 13, 20, 6));
    EXPECT_EQ(raisedText([&] { LoadSdkLibrary(library); }), "ZTEST.DLL could not be loaded");
    EXPECT_FALSE(library.Loaded);

    writeLibrary(6);
    // The same SdkModule that failed three times now loads, because a failure leaves Loaded false
    // and every check runs again.
    EXPECT_NO_THROW(LoadSdkLibrary(library));
    EXPECT_TRUE(library.Loaded);
    EXPECT_NE(gZlibVersion, nullptr);
}

TEST_F(SdkLoading, MissingEntryPointIsAnErrorNamingUnitAndName)
{
    writeRuntime();
    writeLibrary(6);
    SdkModule library{"ZTEST", "ZTEST.DLL", kFiles, kEntryPointsWithMissing};
    // Two attempts, since the second must fail just like the first, with no handle or partly set
    // variables carried over.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(raisedText([&] { LoadSdkLibrary(library); }), "ZTEST: entry point ZNoSuchEntry is missing in ZTEST.DLL");
        EXPECT_FALSE(library.Loaded);
        EXPECT_EQ(library.Handle, nullptr);
        // zlibVersion and deflateEnd resolve before ZNoSuchEntry fails, so the load must clear
        // them again.
        EXPECT_EQ(gZlibVersion, nullptr) << "no variable keeps an address of a library that was let go";
        EXPECT_EQ(gDeflateEnd, nullptr);
        EXPECT_FALSE(libraryIsOpen());
    }
}

// --- Freeing at process end -------------------------------------------------------------------

QList<void*> gClosed;

// The closer runs when the chain is destroyed, newest registration first; Close does the same at
// once, and a second Close finds nothing left.
TEST(SdkExitChain, ClosesInReverseOrderOfRegistrationOnce)
{
    int a = 0, b = 0, c = 0;
    gClosed.clear();
    {
        // The closer is captureless, so it records into the global list.
        SdkExitChain chain([](void* handle) { gClosed.append(handle); });
        chain.Register(&a);
        chain.Register(&b);
        chain.Register(&c);
        EXPECT_TRUE(gClosed.isEmpty());
    }
    // Registered a, b, c, the handles come back as c, b, a.
    EXPECT_EQ(gClosed, (QList<void*>{&c, &b, &a}));

    gClosed.clear();
    SdkExitChain chain([](void* handle) { gClosed.append(handle); });
    chain.Register(&a);
    chain.Close();
    // The second Close adds nothing: each handle is closed once.
    chain.Close();
    EXPECT_EQ(gClosed, QList<void*>{&a});
}

} // namespace
