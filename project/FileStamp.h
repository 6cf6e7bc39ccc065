// What a project file was when this program last read or wrote it, so a save can tell that another
// program (or a second instance) wrote it since and ask before replacing that work.
#pragma once

#include <QString>

class FileStamp {
public:
    // The file as it is now; none when it is not a regular file or cannot be read.
    static FileStamp of(const QString& fileName);

    bool isNone() const { return m_fileName.isEmpty(); }
    QString fileName() const { return m_fileName; }

    // True when the file at this stamp's name is no longer the one stamped. A file that is gone
    // counts as unchanged (nothing of anyone's would be lost by writing it), as does no stamp.
    // Size and time tell most changes; where both agree, the bytes decide, as a rewrite within one
    // tick of the clock, or a copy that kept the time, leaves them alike.
    bool changedOnDisk() const;

private:
    QString m_fileName; // empty: no stamp
    qint64 m_size = -1;
    qint64 m_modifiedMs = 0;
    quint64 m_hash = 0;
};
