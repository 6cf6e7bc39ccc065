// The project file .jex4: one image window's project as UTF-8 XML, images by file name or embedded
// as Base64 JPEG text. Hides the XML libraries (QXmlStreamWriter out, expat in), the embedding and
// the reader's state, which lives for one read only. Reads and writes a ProjectDocument; what they
// ask of a view goes through ProjectIOHooks. The image window's forms are thin wrappers whose hooks
// drive the progress box, the tree and the captions (workspace/ProjectWindowIO.cpp).
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class ProjectDocument;
class ProjectIOHooks;
class QByteArray;

// Results of the reader.
enum : int {
    ProjectRead = 0,        // read; the project is marked changed when an image was located
                            // elsewhere, since the file still names the old place, or an image
                            // file could not be read (a box and log lines have said why; the
                            // image is kept without pixels, still named by the project)
    ProjectReadDamaged = 1, // read in part: damaged parts were left out or repaired, and a warning
                            // box and log lines have said which; the project is marked changed
    ProjectCancelled = -1,  // the user cancelled, or the window was closed meanwhile
    ProjectReadFailed = -2, // nothing read: the file is missing, unreadable or not well formed; an
                            // error box and a log line have said why, and the window holds nothing
                            // of the file and does not bear its name
};

// Writes the document, replacing the file only when all of it was written. 0 written (the project
// is no longer marked changed); -1 not written (an error box has told the user why, or the user
// chose not to replace what another program wrote there since; an existing file is as it was).
int SaveProjectXML(ProjectDocument& doc, const QString& fileName, ProjectIOHooks& hooks);

// Empties the document and reads the file into it; one of the results above, the document left
// consistent whatever it is (after a cancel: what was read by then). `notes` as below.
int LoadProjectXML(ProjectDocument& doc, const QString& fileName, ProjectIOHooks& hooks,
                   QStringList* notes = nullptr);
int LoadProjectXMLData(ProjectDocument& doc, const QByteArray& data, const QString& fileName,
                       ProjectIOHooks& hooks, QStringList* notes = nullptr);

// The same read run away from this thread: a worker fills `doc`, which nothing may show or touch
// meanwhile, while this thread runs its events and the innermost PictureDecodeView on it shows how
// far the read got and passes a Cancel on (see RunPictureDecode). `hooks` are asked on this thread
// only: before and after the read as LoadProjectXML asks them, and for a missing image while it
// runs. The rest of the read asks nothing of them: pixels, progress and the view the file gives go
// into `doc` alone, for whoever takes it over. The read stops at its next element once the view
// asked it to, and the result is then ProjectCancelled. The program-wide setting the file carries
// is set only when the read is kept.
int ReadProjectXMLAway(ProjectDocument& doc, const QString& fileName, ProjectIOHooks& hooks,
                       QStringList* notes = nullptr);
int ReadProjectXMLDataAway(ProjectDocument& doc, const QByteArray& data, const QString& fileName,
                           ProjectIOHooks& hooks, QStringList* notes = nullptr);

// Bytes the reader reads at a time; picture sections may straddle any number of these.
constexpr qint64 ProjectReadChunk = qint64(1) << 20;
// Bytes read at a time once a picture's text runs past the read it began in.
constexpr qint64 ProjectPictureReadChunk = qint64(256) << 10;

// What the last read on this thread asked of expat: the bytes given to it, and the bytes it
// scanned, counting again what it held of an unfinished token each time more came (a long comment
// or attribute given in short pieces is scanned over and over).
struct ProjectReadStatistics {
    qint64 fed = 0;
    qint64 scanned = 0;
};
const ProjectReadStatistics& LastProjectReadStatistics();

// True when the text equals "TRUE", ignoring letter case.
bool IsTrueText(const QString& text);
