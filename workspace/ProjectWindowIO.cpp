// The project file readers and writers as the image window uses them: their hooks drive the
// progress box and its Cancel, the measurement tree, the captions, the scroll bars and the
// questions about missing images, and notice when the window goes while events run. A project file
// (.jex4 or .jex) is read into a document of its own on a worker, which a window takes over at the
// end.
#include "controls/TF_Progress.h"
#include "image/TFastDIB.h"
#include "platform/Delphi.h"
#include "platform/Dialogs.h"
#include "platform/PathKind.h"
#include "project/ErrorLog.h"
#include "project/Helpers.h"
#include "project/JEX3Project.h"
#include "project/JEX4_Objects.h"
#include "project/ProjectDocument.h"
#include "project/ProjectIO.h"
#include "project/ProjectXML.h"
#include "project/Settings.h"
#include "project/TJEXProject.h"
#include "project/TStitchObject.h"
#include "workspace/ActiveImageWindow.h"
#include "workspace/PictureDecodeBox.h"
#include "workspace/ProjectReadBox.h"
#include "workspace/ProjectWindowIO.h"
#include "workspace/TF_Measurements.h"
#include "workspace/TF_SMDI.h"
#include "workspace/TRichTextEditor.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>

#include <functional>
#include <optional>

namespace {

const QString kImageFilter = QStringLiteral("Supported image files|*.jpg;*.bmp;*.png");

class WindowHooks : public ProjectIOHooks {
public:
    // `progress`: the progress box shows the steps.
    WindowHooks(TF_SMDI* window, bool progress)
        : m_window(window)
        , m_progress(progress)
    {
    }

    void begin(const QString& title, const QString& text) override
    {
        if (!m_progress || !F_Progress)
            return;
        F_Progress->L_1->setText(title);
        F_Progress->L_2->setText(text);
        F_Progress->PB->setValue(0);
        F_Progress->Tag = 0; // a box already on screen gets no show event to clear an old cancel
        F_Progress->show();
    }

    void setSteps(int count) override
    {
        if (!m_progress || !F_Progress)
            return;
        F_Progress->PB->setRange(0, qMax(0, count));
        F_Progress->PB->setValue(0);
    }

    // Text, step (which processes pending events), repaint.
    void step(const QString& text) override
    {
        if (!m_progress || !F_Progress)
            return;
        if (!text.isNull())
            F_Progress->L_2->setText(text);
        F_Progress->DoStep();
        if (F_Progress)
            F_Progress->repaint();
    }

    void end() override
    {
        if (m_progress && F_Progress)
            F_Progress->hide(); // it stays on top and would hide the boxes below
    }

    void readPixels(TStitchObject& image) override
    {
        if (m_window)
            m_window->ReloadImage(&image);
    }

    std::unique_ptr<PictureDecodeView> decodeView(const QString& fileName) override
    {
        if (!m_window)
            return nullptr;
        return std::make_unique<PictureDecodeBox>(m_window, fileName);
    }

    void imageRead(TStitchObject& image) override
    {
        if (m_window)
            m_window->ResampleStitchObjects(&image);
    }

    void clear(ProjectDocument&) override
    {
        if (m_window)
            m_window->ClearData(true, true);
    }

    QObject* view() override { return m_window.data(); }

protected:
    QPointer<TF_SMDI> m_window;
    bool m_progress;
};

// Asks where a missing image is now. `gone`: whoever asked went meanwhile, which cancels.
ProjectIOHooks::Located askLocation(const QString& fileName, const QString& projectFile,
                                    const std::function<bool()>& gone)
{
    using Located = ProjectIOHooks::Located;
    // A path to a folder, pipe or device is there, but no picture: say so rather than "missing".
    const PathKind kind = pathKind(fileName);
    const QString problem = kind == PathKind::Missing
                                ? QStringLiteral("Can´t locate image \r\n") + fileName
                                : QStringLiteral("The image \r\n") + fileName + QStringLiteral("\r\nis ")
                                      + pathKindText(kind) + QStringLiteral(", not a picture file.");
    const int answer = MessageDlg(problem + QStringLiteral("\r\n\r\nDo you want to search for the image now?"),
                                  mtConfirmation, mbYesNoCancel);
    if (gone() || (answer != mrYes && answer != mrNo))
        return {Located::Cancel, QString()};
    if (answer == mrNo)
        return {};
    FileDialogRequest request;
    request.title = QStringLiteral("Locate image");
    request.filter = kImageFilter;
    request.initialDir = ExtractFileDir(projectFile);
    request.fileName = ExtractFileName(fileName);
    const FileDialogAnswer located = dialogs().openFile(request);
    if (gone())
        return {Located::Cancel, QString()};
    if (!located.accepted || located.fileName().isEmpty())
        return {};
    return {Located::Found, located.fileName()};
}

// What a .jex4 read away from the window's thread asks of it: where a missing image is, above the
// progress box, and the box gone before the boxes at the read's end.
class AwayReadHooks : public ProjectIOHooks {
public:
    AwayReadHooks(ProjectReadBox& box, const std::function<bool()>& gone)
        : m_box(box)
        , m_gone(gone)
    {
    }

    Located locateImage(const QString& fileName, const QString& projectFile) override
    {
        m_box.showNow();
        return askLocation(fileName, projectFile, m_gone);
    }

    void end() override { m_box.hide(); }

private:
    ProjectReadBox& m_box;
    const std::function<bool()>& m_gone;
};

// Reads into `read` away from this thread; `data`, when given, holds the file's bytes.
int readAway(ProjectDocument& read, const QString& fileName, const std::function<bool()>& gone, QStringList* notes,
             const QByteArray* data)
{
    const std::function<bool()> wanted = gone ? gone : [] { return false; };
    ProjectReadBox box(QStringLiteral("Loading project ") + ShortenText(fileName, 50), fileName, wanted);
    AwayReadHooks hooks(box, wanted);
    return data ? ReadProjectXMLDataAway(read, *data, fileName, hooks, notes)
                : ReadProjectXMLAway(read, fileName, hooks, notes);
}

// The window reads into a document of its own, and takes it over when the read is kept.
int loadIntoWindow(TF_SMDI* window, const QString& fileName, QStringList* notes, const QByteArray* data)
{
    Q_ASSERT(window);
    QPointer<TF_SMDI> w(window);
    ProjectDocument read;
    read.DPI = window->DPI; // a file without project data keeps the window's
    const int result = readAway(read, fileName, [w] { return !w || w->Closing; }, notes, data);
    if (result != ProjectRead && result != ProjectReadDamaged)
        return result;
    if (!w || w->Closing)
        return ProjectCancelled;
    TakeOverProject(w, read);
    return result;
}

// What a .jex import away from the window's thread asks of it: an image that could not be read is
// said here, and the box goes before the boxes at the import's end. The project is named by the
// window that takes it over.
class ImportAwayHooks : public ProjectIOHooks {
public:
    explicit ImportAwayHooks(ProjectReadBox* box)
        : m_box(box)
    {
    }

    void imageNotRead(const QString& fileName, const QString& reason, bool cancelled) override
    {
        if (cancelled) {
            ErrorLog::AddLog(3, reason); // the user asked for it: no box
            return;
        }
        if (m_box)
            m_box->hide();
        ReportImageLoadFailure(fileName, reason);
    }

    void end() override
    {
        if (m_box)
            m_box->hide();
    }

    QString newProjectName() override { return QString(); }

private:
    ProjectReadBox* m_box;
};

// A .jex import: the window shows the images as they come and goes when nothing is kept.
class ImportHooks : public WindowHooks {
public:
    ImportHooks(TF_SMDI* window, bool interactive)
        : WindowHooks(window, interactive)
    {
    }

    // Closed, or closing: a window that closed itself is deleted only once events run.
    bool cancelled() override { return !m_window || m_window->Closing; }

    bool addImage(ProjectDocument& doc, const QString& fileName, bool readPixels) override
    {
        // The file's own picture: no edit of the project it is read into.
        const bool wasChanged = doc.isChanged();
        if (!cancelled())
            m_window->LoadImage(fileName, readPixels);
        if (cancelled())
            return false;
        doc.setChanged(wasChanged);
        return true;
    }

    QString newProjectName() override { return NewProjectName(m_window); }

    void abandoned() override { DiscardImageWindow(m_window); }
};

} // namespace

int SaveProjectXML(TF_SMDI* window, const QString& fileName, bool showProgress)
{
    Q_ASSERT(window);
    if (!window)
        return -1;
    // Whoever edits part of the project elsewhere (the notes) hands over the newest first.
    window->document().announceSaving();

    // Events run between the box's start and the first step, as they did when it showed.
    class SaveHooks : public WindowHooks {
    public:
        using WindowHooks::WindowHooks;
        void begin(const QString& title, const QString& text) override
        {
            if (!m_progress)
                return;
            WindowHooks::begin(title, text);
            QCoreApplication::processEvents();
        }
    };
    QPointer<TF_SMDI> guard(window);
    const bool progress = showProgress && F_Progress;
    SaveHooks hooks(window, progress);
    const int result = SaveProjectXML(window->document(), fileName, hooks);
    if (result == 0 && progress && guard)
        guard->SetCaption();
    return result;
}

int ReadProjectAway(ProjectDocument& read, const QString& fileName, const std::function<bool()>& gone,
                    QStringList* notes)
{
    return readAway(read, fileName, gone, notes, nullptr);
}

void TakeOverProject(TF_SMDI* window, ProjectDocument& read, bool fillTree)
{
    Q_ASSERT(window);
    const int scrollX = read.ScrollX;
    const int scrollY = read.ScrollY;
    window->ClearData(true, true); // the trees let go first
    // The zoom before the pictures come: their zoomed copies are then asked for once each.
    window->setZoom(read.Zoom);
    read.Zoom = window->zoom();
    window->document().takeOver(read);
    for (const auto& object : window->DrawList)
        object->MDIForm = window;
    for (const auto& so : window->StitchList)
        if (so->FD && so->FD->Bits)
            window->ResampleStitchObjects(so.get());
    if (fillTree && F_Measurements)
        F_Measurements->FillMeasurements(window, false);
    // The scroll position once the canvas has its size.
    window->UpdateArea();
    window->SB_H->setValue(scrollX);
    window->SB_V->setValue(scrollY);
    window->SetCaption();
}

int LoadProjectXML(TF_SMDI* window, const QString& fileName, QStringList* notes)
{
    return loadIntoWindow(window, fileName, notes, nullptr);
}

int LoadProjectXMLData(TF_SMDI* window, const QByteArray& data, const QString& fileName, QStringList* notes)
{
    return loadIntoWindow(window, fileName, notes, &data);
}

JEX3ReadOutcome ReadJEX3Records(TF_SMDI* window, QIODevice& source, bool interactive)
{
    Q_ASSERT(window);
    ImportHooks hooks(window, false);
    return ReadJEX3Records(window->document(), source, hooks, interactive);
}

TF_SMDI* ImportJEX3Project(const QString& fileName, bool interactive, bool* damaged, QString* missingImage)
{
    if (damaged)
        *damaged = false;
    if (missingImage)
        missingImage->clear();
    if (!QFileInfo(fileName).isFile())
        return nullptr;

    // Read first, while no window shows it: an import that fails or is cancelled opens nothing.
    ProjectDocument read;
    read.DPI = NormalizedStandardDPI(SettingStandardDPI); // as a new window starts
    JEX3Import result;
    {
        std::optional<ProjectReadBox> box;
        if (interactive)
            box.emplace(QStringLiteral("Importing JEX3 project ") + ShortenText(fileName, 40), fileName);
        ImportAwayHooks hooks(box ? &*box : nullptr);
        result = ImportJEX3DocumentAway(read, fileName, hooks, interactive, missingImage);
    }
    if (result != JEX3Import::Imported && result != JEX3Import::Damaged)
        return nullptr;
    if (damaged)
        *damaged = result == JEX3Import::Damaged;

    QPointer<TF_SMDI> w = CreateImageWindow();
    QCoreApplication::processEvents();
    if (!w)
        return nullptr;
    TakeOverProject(w, read, !interactive); // activating the window fills the tree
    if (result == JEX3Import::Damaged) {
        w->Project->Name = NewProjectName(w);
        w->SetCaption();
    }
    // Pictures not read: closing has nothing of them to ask about.
    w->fImageLoadError = !interactive && !w->StitchList.empty();
    if (interactive) {
        w->SmoothDraw(true);
        w->FormActivate();
        if (w)
            w->setFocus();
        if (w)
            w->SetCaption();
    }
    return w;
}

bool FitsJEX3(const TF_SMDI* window)
{
    return window && FitsJEX3(window->document());
}

QByteArray JEX3ProjectBytes(const TF_SMDI* window)
{
    Q_ASSERT(window);
    return JEX3ProjectBytes(window->document());
}

int ExportJEX3Project(TF_SMDI* window, const QString& fileName)
{
    return ExportJEX3Project(window ? &window->document() : nullptr, fileName);
}
