// File kinds told without opening: every kind a project may name in place of a picture, and names
// that the toolkit cannot use because their bytes are no UTF-8.
#include "platform/PathKind.h"

#include "support/QStringPrinter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

QByteArray bytesOf(const QString& path)
{
    return QFile::encodeName(path);
}

// Standard input replaced by a pipe while it lives, so that /dev/stdin is a pipe whatever ran the test.
struct PipeAsStdin {
    int ends[2] = {-1, -1};
    int saved = -1;
    PipeAsStdin()
    {
        if (::pipe(ends) != 0)
            return;
        saved = ::dup(0);
        ::dup2(ends[0], 0);
    }
    ~PipeAsStdin()
    {
        if (saved >= 0) {
            ::dup2(saved, 0);
            ::close(saved);
        }
        for (int end : ends)
            if (end >= 0)
                ::close(end);
    }
};

} // namespace

TEST(PathKind, TellsEachKindWithoutOpeningIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto at = [&dir](const char* name) { return dir.filePath(QLatin1String(name)); };
    QFile plain(at("core.png"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ASSERT_TRUE(QDir().mkpath(at("folder")));
    ASSERT_EQ(::mkfifo(bytesOf(at("pipe")).constData(), 0600), 0);
    ASSERT_EQ(::symlink("loop b", bytesOf(at("loop a")).constData()), 0);
    ASSERT_EQ(::symlink("loop a", bytesOf(at("loop b")).constData()), 0);
    ASSERT_EQ(::symlink("nothing here", bytesOf(at("dangling")).constData()), 0);
    ASSERT_EQ(::symlink("core.png", bytesOf(at("link to file")).constData()), 0);
    ASSERT_EQ(::symlink("folder", bytesOf(at("link to folder")).constData()), 0);
    // A socket: the path must fit sockaddr_un, so it is made in the current folder's short form.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = bytesOf(at("s"));
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    PipeAsStdin stdinPipe;
    ASSERT_GE(stdinPipe.saved, 0);

    struct Row {
        const char* what;
        QString path;
        PathKind kind;
        const char* text;
    } rows[] = {
        {"file", at("core.png"), PathKind::File, ""},
        {"link to a file", at("link to file"), PathKind::File, ""},
        {"missing", at("gone.png"), PathKind::Missing, ""},
        {"empty name", QString(), PathKind::Missing, ""},
        {"below a file", at("core.png/x.png"), PathKind::Missing, ""},
        {"folder", at("folder"), PathKind::Folder, "a folder"},
        {"link to a folder", at("link to folder"), PathKind::Folder, "a folder"},
        {"pipe", at("pipe"), PathKind::Pipe, "a pipe"},
        {"standard input", QStringLiteral("/dev/stdin"), PathKind::Pipe, "a pipe"},
        {"device", QStringLiteral("/dev/zero"), PathKind::Device, "a device"},
        {"socket", at("s"), PathKind::Socket, "a socket"},
        {"link loop", at("loop a"), PathKind::LinkToNowhere, "a link that leads nowhere"},
        {"dangling link", at("dangling"), PathKind::LinkToNowhere, "a link that leads nowhere"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(pathKind(row.path), row.kind);
        EXPECT_EQ(pathKindText(row.kind), QLatin1String(row.text));
    }
    ::close(listener);
}

// The toolkit reads a name's bytes as UTF-8 and cannot give them back: such a file can be neither
// opened nor written under the name it shows.
TEST(PathKind, NamesWhoseBytesAreNoUtf8AreUnusableNotMissing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray folder = bytesOf(dir.path());
    const QByteArray raw = folder + "/core\xFF.jex4";
    const QByteArray rawFolder = folder + "/Kerne \xE9t\xE9";
    // The toolkit cannot remove what it cannot name.
    struct RemoveRaw {
        QByteArray file, folder;
        ~RemoveRaw()
        {
            ::unlink(file.constData());
            ::unlink((folder + "/core.jex4").constData());
            ::rmdir(folder.constData());
        }
    } removeRaw{raw, rawFolder};
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString shown = QFile::decodeName(raw);
    ASSERT_TRUE(shown.contains(QChar(QChar::ReplacementCharacter)));
    EXPECT_NE(bytesOf(shown), raw) << "the toolkit would give the bytes back: then such names can be opened";
    EXPECT_FALSE(QFile::exists(shown));

    // A folder of such a name holds the file.
    ASSERT_EQ(::mkdir(rawFolder.constData(), 0700), 0);
    const int inside = ::open((rawFolder + "/core.jex4").constData(), O_CREAT | O_WRONLY | O_EXCL, 0600);
    ASSERT_GE(inside, 0);
    ::close(inside);

    // U+FFFD written as UTF-8 is a name like any other.
    const QString real = dir.filePath(QStringLiteral("real \uFFFD.jex4"));
    QFile realFile(real);
    ASSERT_TRUE(realFile.open(QIODevice::WriteOnly));
    realFile.close();

    struct Row {
        const char* what;
        QString name;
        bool unusable;
    } rows[] = {
        {"file name", shown, true},
        {"folder name", QFile::decodeName(rawFolder + "/core.jex4"), true},
        {"U+FFFD in a real name", real, false},
        {"U+FFFD in a missing name", dir.filePath(QStringLiteral("other \uFFFD.jex4")), false},
        {"plain missing name", dir.filePath(QStringLiteral("gone.jex4")), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(isUnusableFileName(row.name), row.unusable);
    }
}
