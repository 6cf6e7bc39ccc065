// Size, time and a hash of a file's bytes; the hash is taken in blocks of one length whatever the
// pieces the bytes come in, so a reader's, a writer's and a whole read give the same value.
#include "project/FileStamp.h"

#include <QFileInfo>
#include <QHashFunctions>

#include <algorithm>

namespace {

constexpr qsizetype HashBlock = 64 * 1024;
constexpr qint64 ReadChunk = qint64(1) << 20;

qint64 modifiedMs(const QFileInfo& info)
{
    return info.lastModified().toMSecsSinceEpoch();
}

// Adds what is left of `file` to `hash`; false when it cannot be read to its end.
bool hashRest(QFile& file, FileStamp::Hash& hash)
{
    QByteArray chunk(ReadChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(chunk.data(), ReadChunk);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        hash.add(chunk.constData(), got);
    }
}

// The hash of the whole file; false when it cannot be read to its end.
bool hashFileBytes(const QString& fileName, FileStamp::Hash& hash)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) && hashRest(file, hash);
}

} // namespace

// ---- the hash ----

void FileStamp::Hash::add(const char* data, qint64 size)
{
    m_bytes += size;
    if (!m_block.empty()) {
        const qint64 take = std::min<qint64>(HashBlock - qsizetype(m_block.size()), size);
        m_block.insert(m_block.end(), data, data + take);
        data += take;
        size -= take;
        if (qsizetype(m_block.size()) < HashBlock)
            return;
        m_state = qHashBits(m_block.data(), size_t(HashBlock), m_state);
        m_block.clear();
    }
    // Whole blocks straight from the caller's bytes: most bytes are never copied.
    for (; size >= HashBlock; data += HashBlock, size -= HashBlock)
        m_state = qHashBits(data, size_t(HashBlock), m_state);
    if (size > 0) {
        m_block.reserve(size_t(HashBlock));
        m_block.insert(m_block.end(), data, data + size);
    }
}

quint64 FileStamp::Hash::value() const
{
    return m_block.empty() ? quint64(m_state) : quint64(qHashBits(m_block.data(), m_block.size(), m_state));
}

// ---- the stamp ----

FileStamp FileStamp::written(const QString& fileName, const Hash& written)
{
    FileStamp stamp;
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.isFile())
        return stamp;
    stamp.m_fileName = fileName;
    // The size written, not the size found: a file put in its place since is not this one.
    stamp.m_size = written.bytes();
    stamp.m_modifiedMs = modifiedMs(info);
    stamp.m_hash = written.value();
    stamp.m_hashKnown = true;
    return stamp;
}

bool FileStamp::changedOnDisk() const
{
    if (isNone())
        return false;
    const QFileInfo info(m_fileName);
    if (!info.exists())
        return false;
    if (!info.isFile() || info.size() != m_size || modifiedMs(info) != m_modifiedMs)
        return true;
    if (!m_hashKnown)
        return false;
    Hash hash;
    return !hashFileBytes(m_fileName, hash) || hash.bytes() != m_size || hash.value() != m_hash;
}

FileStamp FileStamp::asItIsNow() const
{
    const QFileInfo info(m_fileName);
    if (isNone() || !info.isFile())
        return *this;
    FileStamp now;
    now.m_fileName = m_fileName;
    now.m_size = info.size();
    now.m_modifiedMs = modifiedMs(info);
    return now;
}

// ---- the reading device ----

StampedFile::StampedFile(const QString& fileName)
    : m_file(fileName)
{
}

bool StampedFile::open(OpenMode mode)
{
    if ((mode & ~(ReadOnly | Text)) != 0 || !(mode & ReadOnly)) {
        setErrorString(QStringLiteral("The file is opened for reading only."));
        return false;
    }
    if (!m_file.open(QIODevice::ReadOnly)) {
        setErrorString(m_file.errorString());
        return false;
    }
    // Of the file opened, not of the name: another file may take the name while this one is read.
    m_size = m_file.size();
    m_modifiedMs = m_file.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
    m_hash = {};
    m_jumped = false;
    m_failed = false;
    // The file buffers small reads already.
    return QIODevice::open(ReadOnly | Unbuffered);
}

void StampedFile::close()
{
    QIODevice::close();
    m_file.close();
}

qint64 StampedFile::size() const
{
    return m_file.isOpen() ? m_file.size() : 0;
}

bool StampedFile::seek(qint64 pos)
{
    if (pos != QIODevice::pos())
        m_jumped = true;
    return m_file.seek(pos) && QIODevice::seek(pos);
}

FileStamp StampedFile::stamp()
{
    FileStamp stamp;
    if (!isOpen() || m_failed)
        return stamp;
    if (m_jumped) {
        m_hash = {};
        if (!m_file.seek(0))
            return stamp;
    }
    if (!hashRest(m_file, m_hash))
        return stamp;
    m_jumped = true; // the file's position is no longer the reader's
    stamp.m_fileName = m_file.fileName();
    stamp.m_size = m_size;
    stamp.m_modifiedMs = m_modifiedMs;
    stamp.m_hash = m_hash.value();
    stamp.m_hashKnown = true;
    return stamp;
}

qint64 StampedFile::readData(char* data, qint64 maxSize)
{
    const qint64 got = m_file.read(data, maxSize);
    if (got > 0) {
        m_hash.add(data, got);
    } else if (got < 0) {
        m_failed = true;
        setErrorString(m_file.errorString());
    }
    return got;
}

qint64 StampedFile::writeData(const char*, qint64)
{
    return -1;
}
