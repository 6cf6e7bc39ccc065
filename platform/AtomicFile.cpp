// QSaveFile's commit() alone does not look at a failure of the last buffered bytes: it would rename
// a cut-short file over the good one and report success. Everything is flushed and checked first.
#include "platform/AtomicFile.h"

#include <QSaveFile>

#include <new>

namespace {

// The toolkit takes a write the disk cut short for a write done, with no error and no reason, and
// a flush cut short fails without the system's reason. What is left is written once more: on a
// full disk that write fails with the reason, and a writer that does not look at what a write
// returned cannot leave a short file behind a success.
class WholeWritesSaveFile : public QSaveFile {
public:
    using QSaveFile::QSaveFile;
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
            done += n;
        }
        return done;
    }

private:
    bool m_cutShort = false;
};

} // namespace

int writeFileAtomically(const QString& fileName, const QByteArray& bytes, QString* error)
{
    return writeFileAtomically(
        fileName, [&bytes](QFileDevice& device, QString&) { return device.write(bytes) == bytes.size(); }, error);
}

int writeFileAtomically(const QString& fileName, const AtomicFill& fill, QString* error)
{
    WholeWritesSaveFile file(fileName);
    QString reason;
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        try {
            ok = fill(file, reason);
        } catch (const std::bad_alloc&) {
            ok = false;
            reason = QStringLiteral("Out of memory");
        }
        // A device error wins over the writer's own words: it is the cause.
        if (ok)
            ok = file.flush();
        if (file.error() != QFileDevice::NoError || file.cutShort()) {
            ok = false;
            file.flush(); // what is left of a flush cut short: this time the disk says why
            if (file.error() != QFileDevice::NoError)
                reason = file.errorString();
        }
        if (!ok) {
            file.cancelWriting();
        } else if (!file.commit()) {
            ok = false;
            reason = file.errorString();
        }
    } else {
        reason = file.errorString();
    }
    if (ok)
        return 0;
    if (reason.isEmpty())
        reason = QStringLiteral("The file could not be written");
    if (error)
        *error = reason;
    return -1;
}
