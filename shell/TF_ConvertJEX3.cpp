// The batch converter's two pages, its folder scan with the busy box and its conversion loop with
// the progress box.
#include "shell/TF_ConvertJEX3.h"

#include "platform/Delphi.h"
#include "platform/Dialogs.h"
#include "platform/ShellOpen.h"
#include "project/ErrorLog.h"
#include "project/JEX3Project.h"
#include "workspace/ProjectWindowIO.h"
#include "project/ProjectDocument.h"
#include "project/ProjectIO.h"
#include "project/ProjectXML.h"
#include "project/Settings.h"
#include "project/TJEXProject.h"
#include "shell/TF_FileManager.h"
#include "controls/TF_Progress.h"
#include "controls/TF_Progress2.h"
#include "shell/TFindFile.h"
#include "controls/TPageControlEx.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <exception>

namespace {

// The computer's folders and files with the columns of the older program's folder tree: the
// toolkit's four and the attributes as letters.
class FolderTreeModel : public QFileSystemModel {
public:
    using QFileSystemModel::QFileSystemModel;

    // Index of the extra fifth column, placed after the file system model's Name, Size, Type and
    // Modified columns, which are 0 to 3.
    static constexpr int AttributesColumn = 4;

    // Children of any column other than 0 report no columns, so only name cells can expand; the
    // root and column-0 items report five (AttributesColumn + 1).
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.column() > 0 ? 0 : AttributesColumn + 1;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Columns 0 to 3 come unchanged from the file system model; only column 4 is computed
        // here.
        if (index.column() != AttributesColumn)
            return QFileSystemModel::data(index, role);
        // The attributes column supplies display text only; icons, alignment, tooltips and other
        // roles stay empty.
        if (role != Qt::DisplayRole)
            return QVariant();
        // Attributes are read fresh from the entry's path each time the cell is asked for, so
        // nothing is cached.
        const TAttrOptions attrs = TFindFile::EntryAttributes(filePath(index));
        QString letters;
        // Letters are appended in the fixed order R, H, S, D, A, each only when its bit is set. A
        // read-only folder gives "RD", and an entry with none of the five bits gives an empty
        // cell.
        for (const auto& [bit, letter] : {std::pair{ffReadOnly, 'R'}, {ffHidden, 'H'}, {ffSystem, 'S'},
                                          {ffDirectory, 'D'}, {ffArchive, 'A'}})
            if (attrs & bit)
                letters += QLatin1Char(letter);
        return letters;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Only horizontal display captions are replaced; vertical headers and other roles fall
        // through to the base model.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            static const char* const captions[] = {"Name", "Size", "Type", "Modified", "Attributes"};
            // The bounds check keeps captions[] from being read past its five entries.
            if (section >= 0 && section <= AttributesColumn)
                return QString::fromLatin1(captions[section]);
        }
        return QFileSystemModel::headerData(section, orientation, role);
    }
};

// The progress box belongs to the main window, which this modal window blocks: during the
// conversion it is lent to this window, so that its Cancel button can be pressed.
class ProgressBoxLoan {
public:
    // Makes `borrower` the parent of the global progress box and passes on the box's own window
    // flags, so it stays a separate top-level box rather than becoming an embedded child.
    explicit ProgressBoxLoan(QWidget* borrower)
        : m_box(F_Progress)
    {
        // With no box, or with a box that already belongs to the borrower, there is nothing to
        // lend. Clearing m_box makes the destructor leave the box alone.
        if (!m_box || m_box->parentWidget() == borrower) {
            m_box = nullptr;
            return;
        }
        // The previous parent is remembered so that the destructor can give the box back to it.
        m_owner = m_box->parentWidget();
        m_box->setParent(borrower, m_box->windowFlags());
    }
    // Runs when the loan leaves its scope, whether by a normal end, a break or an exception. It
    // hides the box and returns it to its former parent.
    ~ProgressBoxLoan()
    {
        // This check covers a loan that never happened and also a box deleted during the loan,
        // because a QPointer becomes null when its object is destroyed.
        if (!m_box)
            return;
        m_box->hide();
        // If the former parent was deleted meanwhile, m_owner is null and the box is left without
        // a parent.
        m_box->setParent(m_owner, m_box->windowFlags());
    }
    // Copies are forbidden because two destructors would each try to return the same box.
    ProgressBoxLoan(const ProgressBoxLoan&) = delete;
    ProgressBoxLoan& operator=(const ProgressBoxLoan&) = delete;

private:
    // Guarded pointers are used because either object may be deleted while events are processed
    // during the loan.
    QPointer<TF_Progress> m_box;
    QPointer<QWidget> m_owner;
};

// A file of this name beside it, in any letter case: the older system did not tell "CORE.JEX4"
// from "core.jex4", and neither is written over.
QString existingFileNamed(const QString& fileName)
{
    // The exact name is tried first, so the folder listing is read only when that name is missing.
    if (QFileInfo::exists(fileName))
        return fileName;
    // absoluteDir resolves a relative name against the current directory.
    const QFileInfo wanted(fileName);
    const QDir folder = wanted.absoluteDir();
    // Folders and hidden or system entries are compared too, so a folder bearing the target name
    // also blocks the write. The first match is returned in its own spelling.
    for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (SameText(name, wanted.fileName()))
            return folder.filePath(name);
    // An empty result means no clash; callers test it with isEmpty().
    return QString();
}

// Builds the bold 14-pixel title label that sits at the top of each page.
QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(14);
    label->setFont(font);
    return label;
}

} // namespace

// The title and close-button hints leave the tool window without minimise or maximise buttons.
TF_ConvertJEX3::TF_ConvertJEX3(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Convert JEX3 projects"));
    setMinimumSize(640, 480);
    resize(760, 560);
    setSizeGripEnabled(true);
    // setAutoFillBackground is needed for the white palette colour to actually be painted behind
    // the pages.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    // One finder serves for the dialog's whole life and is reconfigured by FindIt before each
    // scan.
    FileFind = new TFindFile(this);
    FileFind->setRecurse(true);
    FileFind->setFilter(QStringLiteral("*.*"));
    // Each run starts with an empty result list.
    FileFind->setBeforeExecute([](TFindFile* sender) { sender->Files().clear(); });
    // The finder calls back for each folder it enters. FileFindNewPath moves the results so far
    // into the list and gives the user a chance to cancel.
    FileFind->setOnNewPath([this](TFindFile*, const QString& newPath, bool& abort) { FileFindNewPath(newPath, abort); });
    // Nothing is needed after the run, because FindIt fills the list itself once Execute returns.
    FileFind->setAfterExecute([](TFindFile*) {});

    PCE = new TPageControlEx(this);
    createFirstPage();
    createSecondPage();
    // The tabs are hidden, so pages change only through the dialog's own buttons.
    for (int i = 0; i < PCE->count(); ++i)
        PCE->setTabVisible(i, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(PCE);
}

TF_ConvertJEX3::~TF_ConvertJEX3() = default;

void TF_ConvertJEX3::createFirstPage()
{
    // Page 1 holds a tree over the whole file system, with the choice of a recursive search.
    TS_1 = new QWidget;
    VETModel = new FolderTreeModel(this);
    VETModel->setReadOnly(true);
    // Drives are included so that the roots are listed; "." and ".." are left out.
    VETModel->setFilter(QDir::AllEntries | QDir::Drives | QDir::NoDotAndDotDot);
    VETModel->setOption(QFileSystemModel::DontUseCustomDirectoryIcons);
    // Setting the root path starts the model loading and watching from the file system root.
    VETModel->setRootPath(QDir::rootPath());

    VET = new QTreeView(TS_1);
    VET->setModel(VETModel);
    VET->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VET->setUniformRowHeights(true);
    VET->header()->resizeSection(0, 280);

    CB_Recurse = new QCheckBox(QStringLiteral("Search folders recursively"), TS_1);
    // Recursive search is the default; B_Cont1Click copies this box into the finder just before
    // each scan.
    CB_Recurse->setChecked(true);
    B_Cont1 = new QPushButton(QStringLiteral("Continue"), TS_1);
    connect(B_Cont1, &QPushButton::clicked, this, &TF_ConvertJEX3::B_Cont1Click);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(CB_Recurse);
    bottom->addStretch(1);
    bottom->addWidget(B_Cont1);
    auto* layout = new QVBoxLayout(TS_1);
    layout->addWidget(heading(QStringLiteral("Select folder to search for JEX3 files"), TS_1));
    layout->addWidget(VET, 1);
    layout->addLayout(bottom);
    PCE->addTab(TS_1, QStringLiteral("TS_1"));
}

void TF_ConvertJEX3::createSecondPage()
{
    // Page 2 holds the found .JEX files, the keep/delete choice and the start button.
    TS_2 = new QWidget;
    LB_Files = new QListWidget(TS_2);
    LB_Files->setUniformItemSizes(true); // thousands of rows lay out at once
    // A right click emits customContextMenuRequested, which the lambda below turns into the menu.
    LB_Files->setContextMenuPolicy(Qt::CustomContextMenu);

    // The menu is built once and reused for every right click.
    PM = new QMenu(this);
    PM_OpenFolder = PM->addAction(QStringLiteral("Open folder"), this, &TF_ConvertJEX3::PM_OpenFolderClick);
    PM_DeleteFromList =
        PM->addAction(QStringLiteral("Delete from list"), this, &TF_ConvertJEX3::PM_DeleteFromListClick);
    PM_DeleteFile = PM->addAction(QStringLiteral("Delete file"), this, &TF_ConvertJEX3::PM_DeleteFileClick);
    // Each acts on the selected entry; none while the list is being worked through.
    connect(PM, &QMenu::aboutToShow, this, [this] {
        const bool any = !m_busy && !selectedEntry().isEmpty();
        for (QAction* a : {PM_OpenFolder, PM_DeleteFromList, PM_DeleteFile})
            a->setEnabled(any);
    });
    // The click position arrives in viewport coordinates; mapToGlobal turns it into the screen
    // position that popup expects.
    connect(LB_Files, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PM->popup(LB_Files->viewport()->mapToGlobal(at)); });

    // FillList rewrites this label after each batch of results.
    L_Count = new QLabel(QStringLiteral("0 JEX3 files found"), TS_2);

    auto* after = new QGroupBox(QStringLiteral("After converting "), TS_2);
    RB_Keep = new QRadioButton(QStringLiteral("keep files"), after);
    // Keeping the files is the default. ConvertJEX3File receives RB_Delete's state once for each
    // file, through convertOne.
    RB_Keep->setChecked(true);
    RB_Delete = new QRadioButton(QStringLiteral("delete files"), after);
    auto* afterLayout = new QHBoxLayout(after);
    afterLayout->addWidget(RB_Keep);
    afterLayout->addWidget(RB_Delete);
    afterLayout->addStretch(1);

    B_Convert = new QPushButton(QStringLiteral("Start conversion"), TS_2);
    connect(B_Convert, &QPushButton::clicked, this, &TF_ConvertJEX3::B_ConvertClick);
    B_Close = new QPushButton(QStringLiteral("&Close"), TS_2);
    // Close goes through closeEvent, which refuses while m_busy is set.
    connect(B_Close, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(after, 1);
    buttons->addWidget(B_Convert);
    buttons->addWidget(B_Close);
    auto* layout = new QVBoxLayout(TS_2);
    layout->addWidget(heading(QStringLiteral("Convert selection to JEX4 files"), TS_2));
    layout->addWidget(LB_Files, 1);
    layout->addWidget(L_Count);
    layout->addLayout(buttons);
    PCE->addTab(TS_2, QStringLiteral("TS_2"));
}

void TF_ConvertJEX3::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example when a minimised window is
    // restored. Only a show requested by the program resets the page and the folder.
    if (event->spontaneous())
        return;
    PCE->setCurrentWidget(TS_1);
    // The tree starts at the folder selected in the file manager window, or at the home folder
    // when that window is absent or has nothing selected.
    const QString browsed = F_FileManager ? F_FileManager->SelectedPath() : QString();
    SelectFolder(browsed.isEmpty() ? QDir::homePath() : browsed);
}

void TF_ConvertJEX3::closeEvent(QCloseEvent* event)
{
    // The loops below run events: closing meanwhile would pull the list from under them.
    if (m_busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape arrives here and, like closing, is refused while a scan or conversion runs.
void TF_ConvertJEX3::reject()
{
    if (!m_busy)
        QDialog::reject();
}

void TF_ConvertJEX3::SelectFolder(const QString& path)
{
    const QModelIndex index = VETModel->index(QFileInfo(path).absoluteFilePath());
    // A path the model cannot resolve leaves the current selection unchanged.
    if (!index.isValid())
        return;
    VET->setCurrentIndex(index);
    VET->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

QString TF_ConvertJEX3::SelectedFolder() const
{
    const QModelIndex current = VET->currentIndex();
    if (!current.isValid())
        return QString();
    const QString path = VETModel->filePath(current);
    // When a file is selected, its containing folder is scanned. With nothing selected the result
    // is empty.
    return VETModel->isDir(current) ? path : ExtractFileDir(path);
}

// Keeps the first max-16 characters, adds "...", and keeps the last 16. For example, a
// 50-character path with max 30 gives 14 + 3 + 16 = 33 characters; for max below 16 the head is
// empty.
QString TF_ConvertJEX3::AbbreviatePath(const QString& path, int max)
{
    if (path.size() <= max)
        return path;
    return path.left(std::max(0, max - 16)) + QStringLiteral("...") + path.right(16);
}

void TF_ConvertJEX3::ExploreFolder(const QString& folder)
{
    // A folder that cannot be opened is only logged as a type-0 entry, without a dialog.
    if (!ShellOpenFolder(folder))
        ErrorLog::AddLog(0, QStringLiteral("The folder ") + folder + QStringLiteral(" could not be opened"));
}

// Appends only entries whose extension reads ".JEX" in any letter case and keeps what is already
// listed. The count label always shows the whole list's size.
void TF_ConvertJEX3::FillList()
{
    for (const QString& entry : FileFind->Files())
        if (ExtractFileExt(entry).toUpper() == QStringLiteral(".JEX"))
            LB_Files->addItem(entry);
    L_Count->setText(QString::number(LB_Files->count()) + QStringLiteral(" JEX3 files found"));
}

void TF_ConvertJEX3::ClearList()
{
    LB_Files->clear();
}

// The click is ignored while a scan or conversion is running.
void TF_ConvertJEX3::B_Cont1Click()
{
    if (m_busy)
        return;
    // Page 2 is shown before the scan starts, so the list can be seen growing as folders are
    // reported.
    PCE->setCurrentWidget(TS_2);
    FileFind->setRecurse(CB_Recurse->isChecked());
    FindIt();
}

void TF_ConvertJEX3::FindIt()
{
    // Setting m_busy blocks closing, Escape and the list menu while the scan processes events.
    m_busy = true;
    FileFind->setAbort(true);
    FileFind->setDirectory(SelectedFolder());
    FileFind->setFilter(QStringLiteral("*.*"));
    // A fresh busy box is made for each scan. F_Progress2 lets FileFindNewPath reach it, and the
    // QPointer tells whether it was deleted while events ran.
    QPointer<TF_Progress2> busy = new TF_Progress2(this);
    F_Progress2 = busy;
    busy->show();
    // Lets the busy box paint before the scan starts working.
    QCoreApplication::processEvents();
    FileFind->setAbort(false);
    // An exception from the scan is logged without a dialog; the entries gathered since the last
    // folder report are still listed below.
    try {
        FileFind->Execute();
    } catch (const std::exception& e) {
        ErrorLog::Error(QStringLiteral("Error scanning ") + FileFind->Directory() + QStringLiteral(": ")
                               + QString::fromLocal8Bit(e.what()),
                           false);
    }
    if (busy)
        busy->hide();
    // Lets the hidden busy box disappear from the screen before the list is filled.
    QCoreApplication::processEvents();
    FillList();
    // Deleting a null pointer does nothing, so a box that was already destroyed causes no second
    // deletion.
    delete busy;
    m_busy = false;
}

void TF_ConvertJEX3::FileFindNewPath(const QString& newPath, bool& abort)
{
    // The results gathered so far go into the list; emptying the finder's list afterwards keeps
    // the next report and the final FillList from adding them again.
    FillList();
    FileFind->Files().clear();
    TF_Progress2* busy = F_Progress2;
    if (!busy)
        return;
    // A Cancel press marks the box with TagCancelled. Answering Yes sets `abort`, which is handed
    // back to the finder.
    if (busy->Tag == TF_Progress2::TagCancelled
        && MessageDlg(QStringLiteral("Cancel directory scan?"), mtConfirmation, mbYesNo) == mrYes) {
        abort = true;
        return;
    }
    // Tested again because the question box ran events while it was open, during which the busy
    // box may have gone.
    if (!F_Progress2)
        return;
    // After a No answer, or when nothing was pressed, the tag is reset, so the user is asked again
    // only after another Cancel press.
    busy->Tag = 0;
    if (!busy->GIF->isRunning())
        busy->GIF->start(); // stopped by Cancel; the scan goes on
    busy->L_Info->setText(QStringLiteral("Scanning directory ") + AbbreviatePath(newPath, 30));
    QCoreApplication::processEvents();
}

void TF_ConvertJEX3::B_ConvertClick()
{
    if (m_busy)
        return;
    // From here on, closing, Escape and the list menu are refused until the loop ends.
    m_busy = true;
    m_converted = 0;
    QPointer<TF_ConvertJEX3> self(this);
    {
        // The progress box stays lent until this block ends, which is after the result message has
        // been closed.
        ProgressBoxLoan loan(this);
        QPointer<TF_Progress> progress = F_Progress;
        // The count is fixed before the loop; the list cannot change meanwhile because the menu is
        // disabled while m_busy is set.
        const int count = LB_Files->count();
        if (progress) {
            progress->L_1->setText(QStringLiteral("Converting projects"));
            progress->L_2->clear();
            // The value is set to i before file i is converted, so with 4 files the bar shows 0,
            // 1, 2 and 3 during the work.
            progress->PB->setRange(0, count);
            progress->PB->setValue(0);
            progress->show();
            progress->repaint();
        }
        try {
            for (int i = 0; i < count; ++i) {
                const QString file = LB_Files->item(i)->text();
                if (progress) {
                    progress->L_2->setText(QStringLiteral("Converting ") + file);
                    progress->PB->setValue(i);
                }
                // Lets the box repaint and its Cancel button be pressed; closing the dialog is
                // still refused because m_busy is set.
                QCoreApplication::processEvents();
                // Any non-zero Tag counts as a cancel request. It is reset before the question, so
                // a No answer continues and a later press asks again.
                if (progress && progress->Tag != 0) {
                    progress->Tag = 0;
                    if (MessageDlg(QStringLiteral("Cancel conversion?"), mtConfirmation, mbYesNo) == mrYes)
                        break;
                }
                // Only files that were actually written are counted.
                if (convertOne(file))
                    ++m_converted;
            }
        } catch (const std::exception& e) {
            ErrorLog::Error(QStringLiteral("Error converting projects: ") + QString::fromLocal8Bit(e.what()), false);
        }
        // The message appears after a normal end, after a Yes to cancel, and after an exception.
        ShowMessage(QString::number(m_converted) + QStringLiteral(" files converted!"));
        if (progress)
            progress->hide();
    }
    m_busy = false;
    // The dialog closes after every run, whether or not anything was converted.
    close();
}

bool TF_ConvertJEX3::convertOne(const QString& fileName)
{
    // RB_Delete is read anew for each file.
    return ConvertJEX3File(fileName, RB_Delete->isChecked());
}

// Returns true only when the .jex4 file was written; deleting the source is a separate step whose
// failure is only logged.
bool ConvertJEX3File(const QString& fileName, bool deleteSource)
{
    if (!QFileInfo(fileName).isFile())
        return false; // gone since the scan
    // A document of its own, without a window: a long list keeps nothing of the files before.
    ProjectDocument doc;
    // As a new window starts: a file without a resolution record keeps this one.
    doc.DPI = NormalizedStandardDPI(SettingStandardDPI);
    // Default hooks serve both the import and the save below.
    ProjectIOHooks hooks;
    QString missingImage;
    // Results other than Imported and Damaged end here. `missingImage` is tested below as the name
    // of an image the import did not find.
    const JEX3Import read = ImportJEX3Document(doc, fileName, hooks, false, &missingImage);
    if (read != JEX3Import::Imported && read != JEX3Import::Damaged)
        return false; // the import has said why

    // Only the extension changes, so "C:/a/Core.JEX" becomes "C:/a/Core.jex4".
    const QString target = ChangeFileExt(fileName, QStringLiteral(".jex4"));
    const QString existing = existingFileNamed(target);
    if (read == JEX3Import::Damaged) {
        // Only part of it could be read: a converted part would pass for the whole project, and
        // with "delete files" the rest would be gone. The file stays for an import by hand.
        ErrorLog::AddLog(0, QStringLiteral("The file ") + fileName + QStringLiteral(" is damaged and was not converted"));
        return false;
    }
    // An existing target in any letter case is never written over. A message box reports this for
    // each such file and holds the loop until it is closed.
    if (!existing.isEmpty()) {
        ShowMessage(QStringLiteral("File") + existing + QStringLiteral(" already exists!\r\nThis file will not be converted!"));
        return false;
    }
    // A non-zero result from the save means failure; the source is kept and nothing more is logged
    // here.
    if (SaveProjectXML(doc, target, hooks) != 0)
        return false;
    // Type 2, which the log window shows with the information icon.
    ErrorLog::AddLog(2, QStringLiteral("JEX3 project ") + fileName + QStringLiteral(" converted to ") + target);
    if (deleteSource && !missingImage.isEmpty()) {
        // The new file cannot name the image it never found: only the source still does.
        ErrorLog::AddLog(0, QStringLiteral("The file ") + fileName + QStringLiteral(" was not deleted: its image ")
                                   + missingImage + QStringLiteral(" was not found, and only this file names it"));
    } else if (deleteSource) {
        QFile source(fileName);
        // A failed deletion is logged, but the file still counts as converted.
        if (!source.remove())
            ErrorLog::AddLog(0, QStringLiteral("The file ") + fileName + QStringLiteral(" could not be deleted: ")
                                       + source.errorString());
    }
    return true;
}

QString TF_ConvertJEX3::selectedEntry() const
{
    QListWidgetItem* item = LB_Files->currentItem();
    // The current item counts only while it is actually selected; otherwise the result is empty
    // and the menu actions do nothing.
    return item && item->isSelected() ? item->text() : QString();
}

void TF_ConvertJEX3::PM_OpenFolderClick()
{
    const QString entry = selectedEntry();
    if (m_busy || entry.isEmpty())
        return;
    // The folder is opened only for an entry that is still a file on disk.
    if (QFileInfo(entry).isFile())
        ExploreFolder(ExtractFileDir(entry));
}

void TF_ConvertJEX3::PM_DeleteFromListClick()
{
    const QString entry = selectedEntry();
    if (m_busy || entry.isEmpty())
        return;
    const int row = LB_Files->currentRow();
    if (MessageDlg(QStringLiteral("Delete ") + entry + QStringLiteral(" from list?"), mtConfirmation, mbYesNo) == mrYes)
        delete LB_Files->takeItem(row);
}

void TF_ConvertJEX3::PM_DeleteFileClick()
{
    const QString entry = selectedEntry();
    if (m_busy || entry.isEmpty())
        return;
    const int row = LB_Files->currentRow();
    // Asked as what it does: a question about the list alone would delete a file unasked.
    if (MessageDlg(QStringLiteral("Delete file ") + entry + QStringLiteral("?"), mtConfirmation, mbYesNo) != mrYes)
        return;
    QFile file(entry);
    // The file is removed first; its entry leaves the list only when the removal succeeds, and a
    // failure shows the system's reason.
    if (!file.remove()) {
        ShowMessage(QStringLiteral("The file ") + entry + QStringLiteral(" could not be deleted!\r\n\r\n")
                    + file.errorString());
        return;
    }
    delete LB_Files->takeItem(row);
    ShowMessage(entry + QStringLiteral(" successfully deleted!"));
}
