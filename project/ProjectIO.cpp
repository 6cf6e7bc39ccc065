// The hooks a bare document reads and writes with, and reading an image's pixels from its file.
#include "project/ProjectIO.h"

#include "image/DepthConversion.h"
#include "image/TFastDIB.h"
#include "platform/Dialogs.h"
#include "project/ErrorLog.h"
#include "project/Helpers.h"
#include "project/PictureDecode.h"
#include "project/ProjectDocument.h"

#include <QFileInfo>
#include "project/TStitchObject.h"


#include <algorithm>
#include <exception>
#include <new>

void ProjectIOHooks::begin(const QString&, const QString&) {}
void ProjectIOHooks::setSteps(int) {}
void ProjectIOHooks::step(const QString&) {}
void ProjectIOHooks::readProgress(qint64, qint64) {}
bool ProjectIOHooks::cancelled() { return false; }
void ProjectIOHooks::end() {}

ProjectIOHooks::Located ProjectIOHooks::locateImage(const QString&, const QString&)
{
    return {};
}

bool ProjectIOHooks::addImage(ProjectDocument& doc, const QString& fileName, bool readPixels)
{
    auto image = std::make_unique<TStitchObject>();
    for (const auto& so : doc.StitchList)
        image->x = int(std::max<qint64>(image->x, qint64(so->x) + so->Width));
    image->filename = fileName;
    if (readPixels) {
        try {
            ReadImagePixels(*image);
        } catch (const EPictureCancelled& e) {
            imageNotRead(fileName, e.message(), true);
            return false;
        } catch (const EInvalidGraphic& e) {
            imageNotRead(fileName, e.message(), false);
            return false;
        } catch (const std::bad_alloc&) {
            imageNotRead(fileName, QStringLiteral("Not enough memory"), false);
            return false;
        } catch (const std::exception& e) {
            imageNotRead(fileName, QString::fromLocal8Bit(e.what()), false);
            return false;
        }
    }
    doc.addImage(std::move(image));
    return true;
}

void ProjectIOHooks::imageNotRead(const QString&, const QString& reason, bool cancelled)
{
    ErrorLog::AddLog(cancelled ? 3 : 0, reason);
}

void ProjectIOHooks::readPixels(TStitchObject& image)
{
    if (ReadImagePixels(image))
        imageRead(image);
}

std::unique_ptr<PictureDecodeView> ProjectIOHooks::decodeView(const QString&)
{
    return nullptr;
}

void ProjectIOHooks::imageRead(TStitchObject&) {}
void ProjectIOHooks::showImages() {}
void ProjectIOHooks::imageCaption() {}

QString ProjectIOHooks::newProjectName()
{
    return QStringLiteral("New Project 1");
}

void ProjectIOHooks::clear(ProjectDocument& doc)
{
    doc.clear(true, true);
}

void ProjectIOHooks::viewRead(ProjectDocument& doc, int zoom, int scrollX, int scrollY)
{
    if (zoom >= 1 && zoom <= 999)
        doc.Zoom = zoom;
    doc.ScrollX = scrollX;
    doc.ScrollY = scrollY;
}

void ProjectIOHooks::readDone(ProjectDocument& doc, int scrollX, int scrollY)
{
    doc.ScrollX = scrollX;
    doc.ScrollY = scrollY;
}

void ProjectIOHooks::abandoned() {}

QObject* ProjectIOHooks::view()
{
    return nullptr;
}

bool ReadImagePixels(TStitchObject& image, const std::function<bool()>& stillThere)
{
    // However the read ends, the image counts as loaded and its size is that of FD; an image
    // that went while its picture decoded is not touched.
    struct Finish {
        TStitchObject& so;
        const std::function<bool()>& there;
        ~Finish()
        {
            if (there && !there())
                return;
            so.Loaded = true;
            so.Width = so.FD->Info.Header.Width;
            so.Height = so.FD->AbsHeight;
        }
    } finish{image, stillThere};

    if (image.filename.isEmpty())
        return false;
    const QString fileName = image.filename;
    TFastDIB temp;
    // Missing: -1, nothing read. Undecodable: EInvalidGraphic passes to the caller, FD unchanged.
    const int read = LoadPictureToDIB(temp, fileName);
    if (stillThere && !stillThere())
        throw EPictureCancelled(fileName);
    if (read < 0)
        return false;
    SetPixelDepth(temp, 24);
    if (temp.Info.Header.BitCount != 24)
        throw EInvalidGraphic(QStringLiteral("Not enough memory for image ") + image.filename);

    const int w = temp.Info.Header.Width;
    const int h = temp.AbsHeight;
    // A border that would leave nothing keeps at least the middle pixel row or column.
    const int border = std::clamp(image.DropBorder, 0, qMax(0, (qMin(w, h) - 1) / 2));
    if (border == 0) {
        image.FD->Assign(temp);
        temp.Release();
    } else {
        image.FD->SetSize(w - 2 * border, h - 2 * border, 24);
        if (!image.FD->Bits)
            throw EInvalidGraphic(QStringLiteral("Not enough memory for image ") + image.filename);
        image.FD->CopyRect(temp, 0, 0, w - 2 * border, h - 2 * border, border, border);
    }
    image.FT->makeSharedCopy(*image.FD);
    return true;
}

namespace {

// Another name is another file: the save dialog has asked about replacing it.
bool stampedAs(const ProjectDocument& doc, const QString& fileName)
{
    return !doc.OnDisk.isNone()
        && QFileInfo(doc.OnDisk.fileName()).absoluteFilePath() == QFileInfo(fileName).absoluteFilePath();
}

} // namespace

bool MayOverwriteProjectFile(ProjectDocument& doc, const QString& fileName)
{
    if (!stampedAs(doc, fileName) || !doc.OnDisk.changedOnDisk())
        return true;
    if (MessageDlg(QStringLiteral("The file ") + fileName
                       + QStringLiteral(" was changed by another program since it was opened.\r\nOverwrite it?"),
                   mtWarning, mbYesNo, 0, mbNo) // Return must not write over their work
        == mrYes)
        return true;
    doc.setChanged(true);
    return false;
}

ProjectOverwriteAsked::ProjectOverwriteAsked(ProjectDocument& doc, const QString& fileName)
    : m_doc(&doc)
    , m_before(doc.OnDisk)
{
    m_may = MayOverwriteProjectFile(doc, fileName);
    // The file as it is now was looked at (its bytes read, or the user asked): the project file's
    // write need not read it again.
    if (m_may && stampedAs(doc, fileName)) {
        m_allowed = doc.OnDisk.asItIsNow();
        doc.OnDisk = m_allowed;
    }
}

ProjectOverwriteAsked::~ProjectOverwriteAsked()
{
    // A save that wrote the project file stamped it anew.
    if (m_doc && !m_allowed.isNone() && m_doc->OnDisk == m_allowed)
        m_doc->OnDisk = m_before;
}
