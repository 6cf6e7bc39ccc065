// QSaveFile's commit() alone does not look at a failure of the last buffered bytes: it would rename
// a cut-short file over the good one and report success. Everything is flushed and checked first.
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

#include <sys/statvfs.h>

#include <new>

namespace {

// The toolkit takes a write the disk cut short for a write done, with no error and no reason, and
// a flush cut short fails without the system's reason. What is left is written once more: on a
// full disk that write fails with the reason, and a writer that does not look at what a write
// returned cannot leave a short file behind a success.
class WholeWritesSaveFile : public QSaveFile {
public:
    WholeWritesSaveFile(const QString& fileName, const AtomicTap& written)
        : QSaveFile(fileName)
        , m_written(written)
    {
    }
    bool cutShort() const { return m_cutShort; }

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        qint64 done = 0;
        while (done < len) {
            const qint64 n = QSaveFile::writeData(data + done, len - done);
            if (n <= 0) {
                m_cutShort = true;
                return -1;
            }
            if (m_written)
                m_written(data + done, n);
            done += n;
        }
        return done;
    }

private:
    const AtomicTap& m_written;
    bool m_cutShort = false;
};

// Less than this left on the disk after a failed write: the disk is what stopped it.
constexpr qint64 NearlyFullBytes = 64 * 1024;

QString folderOf(const QString& fileName)
{
    return QFileInfo(fileName).absolutePath();
}

// A write cut short by a full disk does not always say so: the system call that still wrote a
// part reports no error, and the toolkit then has none to give ("Unknown error"). What is left on
// the disk tells, asked while the cut-short temporary still holds its part.
bool diskFull(const QFileDevice& file, const QString& fileName)
{
    if (file.error() == QFileDevice::ResourceError) // the toolkit's word for "no space left"
        return true;
    struct statvfs disk;
    if (::statvfs(QFile::encodeName(folderOf(fileName)).constData(), &disk) != 0)
        return false;
    return qint64(disk.f_bavail) * qint64(disk.f_frsize) < NearlyFullBytes;
}

// The disk's own words stay in the message: "No space left on device" where the system said so.
QString deviceFailure(const QFileDevice& file, const QString& fileName)
{
    if (!diskFull(file, fileName))
        return file.errorString();
    QString system = file.error() != QFileDevice::NoError ? file.errorString() : QString();
    if (system.isEmpty() || system == QLatin1String("Unknown error"))
        system = QString::fromLocal8Bit(std::strerror(ENOSPC));
    return QStringLiteral("The disk is full: %1 could not be written (%2).").arg(QDir::toNativeSeparators(fileName), system);
}

// The new content goes to a file beside the old one, which then takes its place: a folder that
// takes no new file stops every save, even of a file that may itself be written.
QString openFailure(const QSaveFile& file, const QString& fileName)
{
    const QString folder = folderOf(fileName);
    if (QFileInfo(folder).isDir()) {
        QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".jex4-probe-XXXXXX")));
        if (!probe.open())
            return QStringLiteral("The folder %1 is not writable: a file is saved as a new file in its folder, which then "
                                  "takes the old one's place.")
                .arg(QDir::toNativeSeparators(folder));
    }
    return file.errorString();
}

} // namespace

int writeFileAtomically(const QString& fileName, const QByteArray& bytes, QString* error, const AtomicTap& written)
{
    return writeFileAtomically(
        fileName, [&bytes](QFileDevice& device, QString&) { return device.write(bytes) == bytes.size(); }, error,
        written);
}

int writeFileAtomically(const QString& fileName, const AtomicFill& fill, QString* error, const AtomicTap& written)
{
    WholeWritesSaveFile file(fileName, written);
    QString reason;
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        try {
            ok = fill(file, reason);
        } catch (const std::bad_alloc&) {
            ok = false;
            reason = QStringLiteral("Out of memory");
        } catch (...) {
            // A writer that gave up because the device failed says less than the device does.
            if (file.error() == QFileDevice::NoError && !diskFull(file, fileName))
                throw;
            ok = false;
        }
        // A device error wins over the writer's own words: it is the cause. A write cut short
        // leaves none, but a full disk.
        if (ok)
            ok = file.flush();
        if (file.error() != QFileDevice::NoError || file.cutShort() || (!ok && diskFull(file, fileName))) {
            ok = false;
            file.flush(); // what is left of a flush cut short: this time the disk says why
            reason = deviceFailure(file, fileName);
        }
        if (!ok) {
            file.cancelWriting();
        } else if (!file.commit()) {
            ok = false;
            reason = deviceFailure(file, fileName);
        }
    } else {
        reason = openFailure(file, fileName);
    }
    if (ok)
        return 0;
    if (reason.isEmpty())
        reason = QStringLiteral("The file could not be written");
    if (error)
        *error = reason;
    return -1;
}

int copyFileAtomically(const QString& source, const QString& fileName, QString* error)
{
    const QFileInfo from(source);
    const QFileInfo to(fileName);
    if (to.exists() && from.canonicalFilePath() == to.canonicalFilePath())
        return 0;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("The file %1 could not be read (%2).").arg(QDir::toNativeSeparators(source), in.errorString());
        return -1;
    }
    const auto fill = [&in, &source](QFileDevice& device, QString& reason) {
        // A piece at a time: pictures may be larger than the memory left.
        QByteArray piece(qsizetype(1) << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 n = in.read(piece.data(), piece.size());
            if (n < 0) {
                reason = QStringLiteral("The file %1 could not be read (%2).")
                             .arg(QDir::toNativeSeparators(source), in.errorString());
                return false;
            }
            if (n == 0)
                return true;
            if (device.write(piece.constData(), n) != n)
                return false;
        }
    };
    return writeFileAtomically(fileName, fill, error);
}
