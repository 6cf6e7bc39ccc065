// The older project file .jex: a flat run of 296-byte little-endian records holding one image
// name, the resolution and the index and measurement points of one path, texts in Windows-1252.
// Hides the record layout; the import fills a document, the export writes one. The image window's
// forms are thin wrappers around them (workspace/ProjectWindowIO.cpp).
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QtGlobal>

class ProjectDocument;
class ProjectIOHooks;
class QIODevice;

inline constexpr int JEX3RecordSize = 296;
inline constexpr int JEX3TextMax = 255; // bytes of a record's text
inline constexpr qint32 JEX3ImageMarker = -9;
inline constexpr qint32 JEX3ResolutionMarker = -10;

// One record as it lies in the file.
struct JEX3Record {
    QString text;       // the file's bytes decoded from Windows-1252
    quint8 kind = 0;    // 0 index point; any other value a measurement point
    double fx = 0.0;    // the positions again as doubles; written, never read
    double fy = 0.0;
    qint32 x = 0;       // canvas pixels, or a marker
    qint32 y = 0;
    qint32 number = 0;  // image: 0; resolution: dots per inch; point: 1-based index-point position

    bool operator==(const JEX3Record&) const = default;
};

enum class JEX3RecordType { Image, Resolution, IndexPoint, MeasurementPoint, Other };

// By the integer position: both markers -9 image, both -10 resolution, both not negative a
// point of the record's kind; anything else is ignored by the reader.
JEX3RecordType RecordType(const JEX3Record& record);

JEX3Record JEX3ImageRecord(const QString& imageFile);
JEX3Record JEX3ResolutionRecord(int dpi);
JEX3Record JEX3PointRecord(bool measurement, QPoint pos, const QString& comment, int number);

// Exactly JEX3RecordSize bytes; the text cut to 255 bytes, reserved and unused bytes 0.
QByteArray EncodeJEX3Record(const JEX3Record& record);
// Reads one record from JEX3RecordSize bytes.
JEX3Record DecodeJEX3Record(const char* bytes);

// How reading the records ended.
struct JEX3ReadOutcome {
    enum Status {
        Read,         // every record read
        Damaged,      // the file ends inside a record, cannot be read on, or does not begin with
                      // an image record; the window holds the complete records before the damage
        ImageMissing, // interactive: the image record names a missing file while the window had
                      // no image; reading stopped there
        ImageNotRead, // the image record's file could not be read (said); reading stopped there
    };
    Status status = Read;
    int records = 0;      // complete records read
    QString missingImage; // the name a record gives to an image that was not found (ImageMissing
                          // interactive; otherwise reading went on without it)
};

// Reads the records of `source` into the document: the resolution into DPI, the points into its
// first path. The first image record while the document has no image adds that image through the
// hooks when the file exists (the pixels only when interactive). Shows nothing; the import does.
JEX3ReadOutcome ReadJEX3Records(ProjectDocument& doc, QIODevice& source, ProjectIOHooks& hooks, bool interactive);

// How an import into a document ended.
enum class JEX3Import {
    Imported, // the project bears the file's name
    Damaged,  // what was read stays as a new project without a file, marked changed
    Failed,   // nothing to keep (said, but for a file that does not exist)
    Stopped,  // the window went, or an image could not be read (said)
};

// Reads the older project into the document: the images beside the file, then its records. Says
// what the window import says, but for the progress box's start. `missingImage` as below.
JEX3Import ImportJEX3Document(ProjectDocument& doc, const QString& fileName, ProjectIOHooks& hooks, bool interactive,
                              QString* missingImage = nullptr);

// The same import run away from this thread: a worker fills `doc`, which nothing may show or touch
// meanwhile, while this thread runs its events and the innermost PictureDecodeView on it shows how
// far the import got and passes a Cancel on (see RunPictureDecode); a cancelled import is Stopped.
// `hooks` are asked on this thread only: for an image that could not be read (imageNotRead) while
// it runs, and at its end as ImportJEX3Document asks them; the images' pixels are read on the
// worker.
JEX3Import ImportJEX3DocumentAway(ProjectDocument& doc, const QString& fileName, ProjectIOHooks& hooks,
                                  bool interactive, QString* missingImage = nullptr);

// The projects this format holds: exactly one image, which is not a PNG file, and at most one path.
bool FitsJEX3(const ProjectDocument& doc);
// Shown when a project that does not fit is to be written in this format.
extern const QString JEX3RefusalText;

// The records of the document's first image and first path, as ExportJEX3Project writes them;
// the document must have an image.
QByteArray JEX3ProjectBytes(const ProjectDocument& doc);

// Writes the document's first image and path in this format, replacing the file only when all of
// it was written. 0 written, and the project no longer marked changed; -1 not written (an error
// box has said why, or the user chose not to replace what another program wrote there since; an
// existing file is as it was). Callers refuse projects that do not fit first.
int ExportJEX3Project(ProjectDocument* doc, const QString& fileName);
