// File kinds through lstat and stat on the name's bytes.
#include "platform/PathKind.h"

#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <sys/stat.h>

PathKind pathKind(const QString& path)
{
    if (path.isEmpty())
        return PathKind::Missing;
    const QByteArray name = QFile::encodeName(path);
    struct stat own {};
    if (::lstat(name.constData(), &own) != 0)
        return PathKind::Missing;
    struct stat target = own;
    if (S_ISLNK(own.st_mode) && ::stat(name.constData(), &target) != 0)
        return PathKind::LinkToNowhere;
    const mode_t mode = target.st_mode;
    if (S_ISREG(mode))
        return PathKind::File;
    if (S_ISDIR(mode))
        return PathKind::Folder;
    if (S_ISFIFO(mode))
        return PathKind::Pipe;
    if (S_ISSOCK(mode))
        return PathKind::Socket;
    return PathKind::Device; // character and block devices
}

QString pathKindText(PathKind kind)
{
    switch (kind) {
    case PathKind::Folder: return QStringLiteral("a folder");
    case PathKind::Pipe: return QStringLiteral("a pipe");
    case PathKind::Device: return QStringLiteral("a device");
    case PathKind::Socket: return QStringLiteral("a socket");
    case PathKind::LinkToNowhere: return QStringLiteral("a link that leads nowhere");
    case PathKind::Missing:
    case PathKind::File: break;
    }
    return QString();
}

bool isUnusableFileName(const QString& path)
{
    // U+FFFD may also be a real character of a name, of a file that is there or not.
    if (!path.contains(QChar(QChar::ReplacementCharacter)) || pathKind(path) != PathKind::Missing)
        return false;
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (pathKind(folder) != PathKind::Folder)
        return isUnusableFileName(folder);
    // An entry of the folder whose bytes read as this name but are not the name's own bytes.
    const QString wanted = info.fileName();
    const QByteArray own = QFile::encodeName(wanted);
    DIR* entries = ::opendir(QFile::encodeName(folder).constData());
    if (!entries)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArray bytes(entry->d_name);
        if (bytes != own && QFile::decodeName(bytes) == wanted) {
            found = true;
            break;
        }
    }
    ::closedir(entries);
    return found;
}

QString unusableFileNameText()
{
    return QStringLiteral("The file's name holds bytes that are not UTF-8 text, and this program cannot use such a name.");
}
