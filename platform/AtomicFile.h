// The one way the program replaces a file: the bytes go to a temporary file beside the target, and
// the target takes its place only when every byte reached the disk. A failed write (a full disk, no
// permission, a writer that gave up) leaves an existing file as it was and no temporary behind.
#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>

// `written`, when given to a write below, sees the bytes as they go to the file, in order and once
// each: when the write succeeds they are the file's whole content, so a caller need not read the
// file back to know it. A writer that moves back in the device defeats it.
using AtomicTap = std::function<void(const char* data, qint64 size)>;

// Writes the bytes as the file's whole content. Returns 0 when done, -1 when the file could not be
// written; `error` then receives the reason. A full disk and a folder that takes no new file are
// called so, with the file or folder they stopped.
int writeFileAtomically(const QString& fileName, const QByteArray& bytes, QString* error = nullptr,
                        const AtomicTap& written = {});

// For writers that stream into a device (image writers, XML, camera transfers): `fill` writes the
// content into the device and returns false when it failed, optionally with its own reason. The
// target is replaced only when `fill` succeeded and the device took every byte; an exception from
// `fill` passes through and leaves the target as it was too, unless the device had failed before
// it: then the device's reason is the answer, as for a writer that returned false.
using AtomicFill = std::function<bool(QFileDevice& device, QString& reason)>;
int writeFileAtomically(const QString& fileName, const AtomicFill& fill, QString* error = nullptr,
                        const AtomicTap& written = {});

// Copies the file `source` byte for byte into `fileName` as the writes above replace a file. A file
// copied onto itself is left as it is. 0 done; -1 failed, the reason in `error` (a source that cannot
// be read is called so, with its name).
int copyFileAtomically(const QString& source, const QString& fileName, QString* error = nullptr);
