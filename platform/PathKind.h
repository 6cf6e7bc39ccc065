// What a path names, asked of the file system without opening it: pictures and projects are read
// only from regular files, since a pipe or a device named in a file would block the reader or never end.
#pragma once

#include <QString>

enum class PathKind { Missing, File, Folder, Pipe, Device, Socket, LinkToNowhere };

// Links are followed; one that ends nowhere (its target gone, or a loop) is LinkToNowhere.
PathKind pathKind(const QString& path);

// "a folder", "a pipe", "a device", "a socket", "a link that leads nowhere"; empty for Missing and File.
QString pathKindText(PathKind kind);

// A name that held bytes which are no text in the system's encoding: reading it replaced them with
// U+FFFD, and no file answers to the name any more. Such a file cannot be opened or written under it.
bool isUnusableFileName(const QString& path);
