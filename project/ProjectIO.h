// What reading and writing a project asks of whoever shows it: progress and Cancel, a missing
// image, new pixels, the tree, the captions and the view. The defaults show and ask nothing, so a
// bare document reads and writes with them alone; the image window brings its own.
#pragma once

#include "project/FileStamp.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class PictureDecodeView;
class ProjectDocument;
class QObject;
class TStitchObject;

class ProjectIOHooks {
public:
    virtual ~ProjectIOHooks() = default;

    // ---- progress ----
    // A read or write starts: its title and first text, the bar at 0 and Cancel not pressed.
    virtual void begin(const QString& title, const QString& text);
    virtual void setSteps(int count);
    // One step done; a null text keeps the last one. May run events.
    virtual void step(const QString& text);
    // A read is `done` of `total` bytes through its file.
    virtual void readProgress(qint64 done, qint64 total);
    // The user asked to stop, or whoever shows the document went away.
    virtual bool cancelled();
    virtual void end();

    // ---- reading ----
    struct Located {
        enum Answer { Skip, Cancel, Found };
        Answer answer = Skip;
        QString fileName; // Found: where the image is now
    };
    // An image the project names is not at `fileName`; `projectFile` is the file being read.
    virtual Located locateImage(const QString& fileName, const QString& projectFile);
    // Adds the image file as the rightmost image, its pixels read when asked; false when it could
    // not be read (said already) and the read must stop. The default reads into the document and
    // says why it could not through imageNotRead.
    virtual bool addImage(ProjectDocument& doc, const QString& fileName, bool readPixels);
    // The image file's pixels could not be read, as `reason` says; `cancelled`: the user stopped
    // the decode. The default logs the reason.
    virtual void imageNotRead(const QString& fileName, const QString& reason, bool cancelled);
    // Reads the image's pixels from its file (see ReadImagePixels, whose exceptions pass) and
    // tells imageRead when some came.
    virtual void readPixels(TStitchObject& image);
    // Shows a picture of the project (`fileName` names it) being decoded, while the result lives;
    // none: nothing shown and no Cancel.
    virtual std::unique_ptr<PictureDecodeView> decodeView(const QString& fileName);
    // The image got its pixels (read from its file or from the project).
    virtual void imageRead(TStitchObject& image);
    // The images read so far are to be shown (the tree follows each doubling, and the end).
    virtual void showImages();
    // An image is about to be read under the application's caption.
    virtual void imageCaption();
    // The name a project that has none takes.
    virtual QString newProjectName();
    // Empties the document; a view lets go of what shows it first.
    virtual void clear(ProjectDocument& doc);
    // The project data gave the view: the default takes a zoom in 1..999 and the scroll position.
    virtual void viewRead(ProjectDocument& doc, int zoom, int scrollX, int scrollY);
    // Everything was read; the scroll position once more, now that the canvas has its size.
    virtual void readDone(ProjectDocument& doc, int scrollX, int scrollY);
    // The read failed and the document was emptied, or it gave nothing to keep: a view shows it
    // no more before the reason is said.
    virtual void abandoned();
    // The window objects drawn on the document belong to; none for a bare document.
    virtual QObject* view();
};

// Reads the image's pixels from its file, DropBorder (clamped) dropped on every side, as 24 bits.
// However it ends the image counts as loaded and takes the size of its pixels. True when pixels
// were read; false for no file name or a missing file; throws EInvalidGraphic for an undecodable
// one, leaving the pixels as they were. The decode runs events (see LoadPictureToDIB): when
// `stillThere` says the image went meanwhile, it is not touched again and EPictureCancelled
// is raised.
bool ReadImagePixels(TStitchObject& image, const std::function<bool()>& stillThere = {});

// Before `fileName` is written over for the document: when it is the file the document read or
// last wrote and another program changed it since, asks whether to overwrite it. False when the
// user said No: nothing is to be written, and the project is marked changed, as what it shows is
// in no file.
bool MayOverwriteProjectFile(ProjectDocument& doc, const QString& fileName);

// The same question for a save that writes other files before the project file (its images beside
// it): asked before the first of them, so that No leaves every file as it was. While this lives,
// the project file's own write asks again only when the file changed once more meanwhile; a save
// that ends without writing the project file leaves the question to the next save.
class ProjectOverwriteAsked {
public:
    ProjectOverwriteAsked(ProjectDocument& doc, const QString& fileName);
    ~ProjectOverwriteAsked();
    ProjectOverwriteAsked(const ProjectOverwriteAsked&) = delete;
    ProjectOverwriteAsked& operator=(const ProjectOverwriteAsked&) = delete;

    // False when the user said No: nothing is to be written.
    bool mayOverwrite() const { return m_may; }

private:
    QPointer<ProjectDocument> m_doc;
    FileStamp m_before;  // the document's stamp when asked
    FileStamp m_allowed; // what the answer allowed to be written over
    bool m_may = false;
};
