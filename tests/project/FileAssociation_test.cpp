// File associations: the mime package and desktop entry land in the test's own XDG data folder,
// registering twice changes nothing, and paths that cannot stand in a desktop entry are refused.
#include "project/FileAssociation.h"

#include "support/TestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testhelpers::fileBytes;

// Reads the data folder from XDG_DATA_HOME. The first test fails if it is unset, so every expected
// path is built under it.
QString dataHome()
{
    return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
}

// The path is only written into the desktop entry. It does not have to exist.
const QString program = QStringLiteral("/opt/jex4/bin/jex4");

TEST(FileAssociation, FilesGoIntoTheUsersDataFolder)
{
    ASSERT_FALSE(dataHome().isEmpty());
    EXPECT_EQ(FileAssociationMimePackagePath(), dataHome() + "/mime/packages/jex4-project-files.xml");
    EXPECT_EQ(FileAssociationDesktopFilePath(), dataHome() + "/applications/jex4.desktop");
}

TEST(FileAssociation, RegisterWritesBothTypesAndTheProgram)
{
    // Expects no registration at the start of the test, then expects one right after a successful
    // RegisterFileAssociations call.
    EXPECT_FALSE(FileAssociationsRegistered());
    ASSERT_TRUE(RegisterFileAssociations(program));
    EXPECT_TRUE(FileAssociationsRegistered());

    const QByteArray mime = fileBytes(FileAssociationMimePackagePath());
    EXPECT_TRUE(mime.contains("<mime-type type=\"application/x-jex4-project\">"));
    EXPECT_TRUE(mime.contains("<glob pattern=\"*.jex4\"/>"));
    EXPECT_TRUE(mime.contains("<mime-type type=\"application/x-jex-project\">"));
    EXPECT_TRUE(mime.contains("<glob pattern=\"*.jex\"/>"));
    EXPECT_TRUE(mime.contains("<comment>JEX4_Project_File</comment>"));
    EXPECT_TRUE(mime.contains("<comment>JEX_Project_File</comment>"));

    // Splits the file on newlines so that whole lines are compared, not substrings.
    const QList<QByteArray> desktop = fileBytes(FileAssociationDesktopFilePath()).split('\n');
    EXPECT_EQ(desktop.first(), QByteArray("[Desktop Entry]"));
    EXPECT_TRUE(desktop.contains("Type=Application"));
    EXPECT_TRUE(desktop.contains("Exec=\"/opt/jex4/bin/jex4\" %f"));
    EXPECT_TRUE(desktop.contains("MimeType=application/x-jex4-project;application/x-jex-project;"));
}

TEST(FileAssociation, RegisteringTwiceLeavesTheSameFiles)
{
    ASSERT_TRUE(RegisterFileAssociations(program));
    const QByteArray mime = fileBytes(FileAssociationMimePackagePath());
    const QByteArray desktop = fileBytes(FileAssociationDesktopFilePath());
    ASSERT_TRUE(RegisterFileAssociations(program));
    EXPECT_EQ(fileBytes(FileAssociationMimePackagePath()), mime);
    EXPECT_EQ(fileBytes(FileAssociationDesktopFilePath()), desktop);
    EXPECT_TRUE(FileAssociationsRegistered());
}

// Deleting the desktop file and replacing the mime package with foreign content each make the
// check fail, so it looks at content as well as at whether the files exist.
TEST(FileAssociation, AMissingOrForeignFileIsNotRegistered)
{
    ASSERT_TRUE(RegisterFileAssociations(program));
    ASSERT_TRUE(QFile::remove(FileAssociationDesktopFilePath()));
    EXPECT_FALSE(FileAssociationsRegistered());

    // Registering again rewrites the deleted desktop file before the mime package is damaged.
    ASSERT_TRUE(RegisterFileAssociations(program));
    QFile mime(FileAssociationMimePackagePath());
    ASSERT_TRUE(mime.open(QIODevice::WriteOnly | QIODevice::Truncate));
    mime.write("<mime-info/>");
    mime.close();
    EXPECT_FALSE(FileAssociationsRegistered());
}

TEST(FileAssociation, TheRunningProgramIsTheDefault)
{
    // With no argument, the canonical path of the running executable is used.
    ASSERT_TRUE(RegisterFileAssociations());
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    EXPECT_TRUE(fileBytes(FileAssociationDesktopFilePath()).contains(("Exec=\"" + self + "\" %f").toUtf8()));
}

// Per the rows, a quote, a dollar sign, a backtick and a backslash each get a backslash, and that
// backslash is doubled again in the file. A percent sign is doubled. A path with a newline or a
// tab yields an empty string, which means it is refused.
TEST(FileAssociation, ExecLineQuotesAndEscapes)
{
    const struct {
        const char* path;
        const char* exec; // as written in the file
    } rows[] = {
        {"/usr/bin/jex4", R"("/usr/bin/jex4" %f)"},
        {"/opt/a b/jex4", R"("/opt/a b/jex4" %f)"},
        {"/opt/a\"b/jex4", R"("/opt/a\\"b/jex4" %f)"},
        {"/opt/$HOME/jex4", R"("/opt/\\$HOME/jex4" %f)"},
        {"/opt/a`b/jex4", R"("/opt/a\\`b/jex4" %f)"},
        {"/opt/a\\b/jex4", R"("/opt/a\\\\b/jex4" %f)"},
        {"/opt/100%/jex4", R"("/opt/100%%/jex4" %f)"},
        {"/opt/a\nb/jex4", ""},
        {"/opt/a\tb/jex4", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(DesktopExecLine(QString::fromUtf8(r.path)), QString::fromUtf8(r.exec)) << r.path;
}

TEST(FileAssociation, RefusedPathWritesNothing)
{
    // A refused path must write neither file, not even the mime package.
    EXPECT_FALSE(RegisterFileAssociations(QStringLiteral("/opt/evil\nExec=rm -rf ~/jex4")));
    EXPECT_FALSE(QFileInfo::exists(FileAssociationDesktopFilePath()));
    EXPECT_FALSE(QFileInfo::exists(FileAssociationMimePackagePath()));
    EXPECT_FALSE(FileAssociationsRegistered());
}

// After this test XDG_DATA_HOME points below a plain file, so creating the folder fails and
// registration must report failure.
TEST(FileAssociation, UnwritableDataFolderIsAFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A data folder below a plain file cannot be made, not even by root.
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("file/share")).toLocal8Bit());
    EXPECT_FALSE(RegisterFileAssociations(program));
    EXPECT_FALSE(FileAssociationsRegistered());
}

TEST(FileAssociation, MimeDatabaseIsUpdatedWhenTheToolIsInstalled)
{
    // The test is skipped when the tool is missing. When it is present, registration must have run
    // it, so that globs2 in the data folder lists both patterns.
    if (QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty())
        GTEST_SKIP() << "update-mime-database is not installed";
    ASSERT_TRUE(RegisterFileAssociations(program));
    const QByteArray globs = fileBytes(dataHome() + "/mime/globs2");
    EXPECT_TRUE(globs.contains("application/x-jex4-project:*.jex4")) << globs.constData();
    EXPECT_TRUE(globs.contains("application/x-jex-project:*.jex")) << globs.constData();
}

} // namespace
