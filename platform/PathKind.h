// What a path names, asked of the file system without opening it: pictures and projects are read
// only from regular files, since a pipe or a device named in a file would block the reader or never end.
#pragma once

#include <QString>

enum class PathKind { Missing, File, Folder, Pipe, Device, Socket, LinkToNowhere };

// Links are followed; one that ends nowhere (its target gone, or a loop) is LinkToNowhere.
PathKind pathKind(const QString& path);

// "a folder", "a pipe", "a device", "a socket", "a link that leads nowhere"; empty for Missing and File.
QString pathKindText(PathKind kind);

// A name read from bytes that are no UTF-8 text: the file is there, but the toolkit put U+FFFD in
// place of those bytes and cannot give them back, so nothing reaches the file by this name.
bool isUnusableFileName(const QString& path);

// What the user is told about such a name, one sentence; the caller adds what to do.
QString unusableFileNameText();
