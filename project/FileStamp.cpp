// Size, time and a hash of a file's bytes.
#include "project/FileStamp.h"

#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>

namespace {

constexpr qint64 StampHashChunk = qint64(1) << 20;

// A hash of the whole file (not for security: another writer is no attacker); false when it
// cannot be read to its end.
bool hashFileBytes(const QString& fileName, quint64& hash)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray chunk(StampHashChunk, Qt::Uninitialized);
    size_t h = 0;
    for (;;) {
        const qint64 got = file.read(chunk.data(), StampHashChunk);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        h = qHashBits(chunk.constData(), size_t(got), h);
    }
    hash = quint64(h);
    return true;
}

} // namespace

FileStamp FileStamp::of(const QString& fileName)
{
    FileStamp stamp;
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.isFile())
        return stamp;
    quint64 hash = 0;
    if (!hashFileBytes(fileName, hash))
        return stamp;
    stamp.m_fileName = fileName;
    stamp.m_size = info.size();
    stamp.m_modifiedMs = info.lastModified().toMSecsSinceEpoch();
    stamp.m_hash = hash;
    return stamp;
}

bool FileStamp::changedOnDisk() const
{
    if (isNone())
        return false;
    const QFileInfo info(m_fileName);
    if (!info.exists())
        return false;
    if (!info.isFile() || info.size() != m_size || info.lastModified().toMSecsSinceEpoch() != m_modifiedMs)
        return true;
    quint64 hash = 0;
    return !hashFileBytes(m_fileName, hash) || hash != m_hash;
}
