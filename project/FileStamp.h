// What a project file was when this program last read or wrote it, so a save can tell that another
// program (or a second instance) wrote it since and ask before replacing that work. Shares its pair
// with the hash of the bytes and the reading device that stamp a file as its bytes pass, so that
// neither a load nor a save reads the file again only to stamp it.
#pragma once

#include <QFile>
#include <QIODevice>
#include <QString>

#include <vector>

class FileStamp {
public:
    // A hash of a file's bytes (not for security: another writer is no attacker), the same for the
    // same bytes in whatever pieces they are added. Valid within one run of the program.
    class Hash {
    public:
        void add(const char* data, qint64 size);
        quint64 value() const;
        qint64 bytes() const { return m_bytes; }

    private:
        std::size_t m_state = 0x9e3779b97f4a7c15u; // not 0: the toolkit's fast hash wants a seed
        qint64 m_bytes = 0;
        std::vector<char> m_block; // the bytes of the block not yet full
    };

    // The file this program has just written with the bytes `written`: what it wrote is hashed
    // already, so it is not read back. None when no file is there.
    static FileStamp written(const QString& fileName, const Hash& written);

    bool isNone() const { return m_fileName.isEmpty(); }
    QString fileName() const { return m_fileName; }

    // True when the file at this stamp's name is no longer the one stamped. A file that is gone
    // counts as unchanged (nothing of anyone's would be lost by writing it), as does no stamp.
    // Size and time tell most changes; where both agree, the bytes decide, as a rewrite within one
    // tick of the clock, or a copy that kept the time, leaves them alike: the file is then read once.
    bool changedOnDisk() const;

    // The file at this stamp's name as it is now, known by its size and time alone: for the moments
    // between a question answered and the write it allowed, which need not read the file once more.
    // This stamp as it is when no file is there.
    FileStamp asItIsNow() const;

    bool operator==(const FileStamp&) const = default;

private:
    QString m_fileName; // empty: no stamp
    qint64 m_size = -1;
    qint64 m_modifiedMs = 0;
    quint64 m_hash = 0;
    bool m_hashKnown = false; // else size and time alone say whether the file is the one stamped

    friend class StampedFile;
};

// A project file opened for a reader, which stamps the bytes as the reader takes them: a load reads
// the file once. The size and time are those of the file opened, before its first byte is read; a
// file put in its place meanwhile is another one.
class StampedFile : public QIODevice {
public:
    explicit StampedFile(const QString& fileName);

    // Only for reading.
    bool open(OpenMode mode = ReadOnly) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;

    // The stamp of the file read; what the reader left is read to the end first. None when the
    // file could not be read.
    FileStamp stamp();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    QFile m_file;
    FileStamp::Hash m_hash;
    qint64 m_size = -1;
    qint64 m_modifiedMs = 0;
    bool m_jumped = false; // the reader went elsewhere than on: the hash is of no order of the bytes
    bool m_failed = false;
};
