// Names, comments and captions from outside are bounded wherever the program shows them, and kept
// whole in the model and the file. A project whose every name is a hundred thousand characters long
// goes through each title, menu, tree cell, tooltip, label, status panel, log line and box.
#include "platform/Dialogs.h"
#include "platform/ShownText.h"
#include "project/JEX4_Objects.h"
#include "project/ProjectXML.h"
#include "workspace/ProjectWindowIO.h"
#include "shell/DockPanel.h"
#include "shell/RAXOLink.h"
#include "shell/RecentFiles.h"
#include "shell/TF_CloseManager.h"
#include "shell/TF_ErrorLog.h"
#include "shell/TF_Export.h"
#include "shell/TF_Main.h"
#include "support/MainWindowTest.h"
#include "support/ModalDialogs.h"
#include "support/ProjectObjects.h"
#include "workspace/ImageTreeModel.h"
#include "workspace/MeasurementTreeModel.h"
#include "workspace/TF_ImageInfo.h"
#include "workspace/TF_Measurements.h"
#include "workspace/TF_PathInfo.h"
#include "workspace/TF_SMDI.h"

#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Every huge text has this many characters, and the test expects each site to show far fewer than
// that, with its middle cut out.
constexpr qsizetype HugeLength = 100'000;

// A recognisable head and tail around a hundred thousand letters of one kind.
QString huge(char letter)
{
    // The text is built as "Head", then 99,992 copies of the letter, then "Tail". For example,
    // huge('P') starts "HeadPPPP…" and ends "…PPPPTail". The site loop checks only the first 40
    // characters of that: "Head" and 36 of the letter.
    QString text(HugeLength, QLatin1Char(letter));
    text.replace(0, 4, QStringLiteral("Head"));
    text.replace(text.size() - 4, 4, QStringLiteral("Tail"));
    return text;
}

// This fixture shows the main window. Each project it builds puts a different huge text into each
// field, so a site that shows the wrong field fails the check on that text's head.
class ShownTexts : public testhelpers::ShownMainWindowTest {
protected:
    // The error log window is made with the main window as its parent. Without it, the "log
    // window" site would have no log to read.
    void addWindows() override { F_ErrorLog = new TF_ErrorLog(main.get()); }

    // A new project whose name, image, path, points and arrow carry the huge texts, shown in the
    // project window.
    TF_SMDI* hugeProject()
    {
        // The new project goes through the same action a user would trigger. Events are then
        // processed so that its window exists before ActiveMDIChild is asked for it. If no window
        // came up, the function returns nullptr and the caller's ASSERT stops the test.
        main->A_NewProject->trigger();
        QCoreApplication::processEvents();
        TF_SMDI* w = main->ActiveMDIChild();
        if (!w)
            return nullptr;
        w->Project->Name = projectName;
        TStitchObject* so = testhelpers::addImage(*w, 0, 0, 8, 8);
        // The image is given real 8 x 8 24-bit pixels, matching the 8 x 8 object added at (0, 0).
        // It is also marked embedded, loaded and changed, so it carries the huge file name as a
        // project image.
        so->filename = imageName; // embedded pictures keep any name the file gave
        so->Embedded = true;
        so->FD->SetSize(8, 8, 24);
        so->Loaded = true;
        so->ImageChanged = true;
        // This relies on the new project already holding a path. Calling front() on an empty list
        // is undefined.
        TPath* path = w->PathList.front().get();
        path->Name = pathName;
        path->Comment = pathComment;
        // An index at (2, 2) and a measurement under it at (6, 2) both carry the same huge
        // comment. The reload at the end checks both comments.
        TIndex* index = testhelpers::addIndex(*path, QPoint(2, 2), pointComment);
        testhelpers::addMeasurement(*index, QPoint(6, 2), pointComment);
        // The arrow is owned through a unique_ptr, and moving it into DrawList hands that
        // ownership to the document.
        auto arrow = std::make_unique<TArrow>();
        arrow->Name = QStringLiteral("Arrow");
        arrow->caption = caption;
        arrow->Path = path;
        arrow->x2 = QPoint(6, 6);
        w->document().DrawList.push_back(std::move(arrow));
        // These steps run after all fields are set, so that the caption, the Projects menu and the
        // measurement tree are rebuilt from the huge texts. Processing events afterwards lets the
        // queued updates reach the widgets before the sites read them.
        w->document().setCurrentPath(path);
        w->SetCaption();
        main->UpdateProjectList();
        F_Measurements->FillMeasurements(w, false);
        QCoreApplication::processEvents();
        return w;
    }

    // Each field gets its own letter. The first 40 characters of one text never appear in another,
    // so a site that shows a different field fails.
    const QString projectName = huge('P');
    const QString imageName = huge('I');
    const QString pathName = huge('N');
    const QString pathComment = huge('C');
    const QString pointComment = huge('M');
    const QString caption = huge('A');
};

// The cell of the first row of `model` whose object is `object`.
QVariant cell(const ObjectTreeModel& model, const TJEXObject* object, int column, int role = Qt::DisplayRole)
{
    // When the object has no node, the cell is an empty QVariant. Its toString() is empty, which
    // fails the contains check instead of crashing.
    const TreeNode* node = model.findNode(object);
    return node ? model.data(model.indexFromNode(node, column), role) : QVariant();
}

TEST_F(ShownTexts, EverySiteShowsABoundedTextAndTheFileKeepsTheWholeOne)
{
    TF_SMDI* w = hugeProject();
    ASSERT_NE(w, nullptr);
    TPath* path = w->PathList.front().get();
    TIndex* index = path->ObjectList.front().get();
    TStitchObject* so = w->StitchList.front().get();
    MeasurementTreeModel& tree = *F_Measurements->measurementModel();
    ImageTreeModel& images = *F_Measurements->imageModel();
    // The link site below sends this GUID, so an empty one would leave the path unfound and the
    // caption unshown.
    ASSERT_FALSE(path->GUID.isEmpty()); // the link finds the path by it

    struct Site {
        const char* where;
        QString text;  // its huge text, whose head and tail must show
        qsizetype max; // characters the site may show in all
        std::function<QString()> shown;
    };
    // A site may show the bounded name plus 40 characters of its own words, such as a window
    // title's prefix.
    const qsizetype name = ShownTextMax + 40; // a name with the site's own words around it
    const qsizetype message = ShownMessageMax;
    // Every lambda captures by reference and runs in list order inside the loop. Their effects add
    // up: the status hint, the link update and the log row all stay in place for the sites after
    // them.
    std::vector<Site> sites = {
        {"image window title", projectName, name, [&] { return w->windowTitle(); }},
        {"project window title", pathName, name, [&] { return F_Measurements->windowTitle(); }},
        {"project window's dock title", pathName, name,
         [&] {
             QDockWidget* dock = main->P_Dock->dockWidgetOf(F_Measurements);
             // When the window is not docked, this string replaces the title. It has no "Head", so
             // the site fails.
             return dock ? dock->windowTitle() : QStringLiteral("not docked");
         }},
        {"measurement tree: path name", pathName, name,
         [&] { return cell(tree, path, MeasurementTreeModel::ColName).toString(); }},
        {"measurement tree: path comment", pathComment, name,
         [&] { return cell(tree, path, MeasurementTreeModel::ColComment).toString(); }},
        {"measurement tree: point comment", pointComment, name,
         [&] { return cell(tree, index, MeasurementTreeModel::ColComment).toString(); }},
        {"image tree: project row", projectName, name,
         [&] {
             // The first child of the image tree's root is taken as the project row. If the root
             // has no children, the empty string fails the check.
             const TreeNode* root = images.root()->childCount() > 0 ? images.root()->child(0) : nullptr;
             return root ? images.data(images.indexFromNode(root), Qt::DisplayRole).toString() : QString();
         }},
        {"image tree: image row", imageName, name, [&] { return cell(images, so, ImageTreeModel::ColName).toString(); }},
        {"image tree: image tooltip", imageName, name,
         [&] { return cell(images, so, ImageTreeModel::ColName, Qt::ToolTipRole).toString(); }},
        {"Projects menu", projectName, name,
         [&] {
             // The new project's entry is taken as the last action in the Projects menu.
             const QList<QAction*> items = main->M_Projects->actions();
             return items.isEmpty() ? QString() : items.last()->text();
         }},
        {"recent files menu", projectName, name,
         [&] {
             const QString saved = dir.path() + QStringLiteral("/saved.jex4");
             // Opening the file for writing creates it empty. The temporary QFile closes it at the
             // end of the statement.
             QFile(saved).open(QIODevice::WriteOnly); // the menu lists files that exist
             THistoryList list;
             list.addFilename(saved, projectName);
             QMenu menu;
             const QList<QAction*> items = list.fillMenu(&menu);
             return items.isEmpty() ? QString() : items.first()->text();
         }},
        {"status bar hint", pathName, name,
         [&] {
             // The hint string is split at "|", and the site reads the part shown in the first
             // status panel.
             main->ApplicationEventsHint(QStringLiteral("Path|") + pathName);
             return main->SB_MainPanel1->text();
         }},
        {"path information", pathName, name,
         [&] {
             // The info windows are made standalone. Setting their fields and calling UpdateInfo
             // is enough to fill the labels that are read.
             TF_PathInfo info;
             info.Path = path;
             info.DPI = w->DPI;
             info.UpdateInfo();
             return info.L_PathName->text();
         }},
        {"image information: name", imageName, name,
         [&] {
             TF_ImageInfo info;
             info.SO = so;
             info.UpdateInfo();
             return info.L_ImageName->text();
         }},
        {"image information: lines", imageName, message,
         [&] {
             TF_ImageInfo info;
             info.SO = so;
             info.UpdateInfo();
             return info.M_ImageInfo->toPlainText();
         }},
        {"export: series", pathName, name,
         [&] {
             TF_Export exportWindow;
             exportWindow.MDI = w;
             exportWindow.FormShow();
             QTreeWidgetItem* row = exportWindow.VSTP->topLevelItem(0);
             return row ? row->text(0) : QString();
         }},
        {"close-project dialog: image", imageName, name,
         [&] {
             TF_CloseManager closing;
             // MakeReport fills the close dialog's image list from the project. The image's name
             // sits in column 1 of the first row.
             closing.MakeReport(w);
             QTreeWidgetItem* row = closing.VST_SO->topLevelItem(0);
             return row ? row->text(1) : QString();
         }},
        {"link: reference caption", caption, name,
         [&] {
             // The path is found by its GUID, and the huge caption travels as the sixth field. The
             // status panel of the project's window then shows it.
             main->Link->DoRefSam({QStringLiteral("RAXO"), QString(), QStringLiteral("REFSAM"), QString(), path->GUID,
                                   caption, QString(), QStringLiteral("{none}"), QString()});
             return w->SB_UpdateRAXO->text();
         }},
        {"log window", imageName, message,
         [&] {
             // AddLog is static, and other log lines may already exist, so the site reads column 2
             // of the last row.
             TF_ErrorLog::AddLog(3, QStringLiteral("Image ") + imageName + QStringLiteral(" could not be read"));
             const int rows = F_ErrorLog->VST_Log->topLevelItemCount();
             return rows > 0 ? F_ErrorLog->VST_Log->topLevelItem(rows - 1)->text(2) : QString();
         }},
        {"message box", pathName, message,
         [&] {
             QString text;
             // The handler has to be registered before messageDlg runs its modal box. It copies
             // the text and rejects the box, so the call returns.
             testhelpers::whenShown<QMessageBox>([&text](QMessageBox* box) {
                 text = box->text();
                 box->reject();
             });
             WidgetDialogs real;
             real.messageDlg(QStringLiteral("Delete Path ") + pathName + QStringLiteral(" and all contained objects?"),
                             mtConfirmation, mbYesNo, 0);
             return text;
         }},
    };
    // Each site is checked three ways: its length is within its bound, it holds the text's first
    // 40 characters, and it holds "...". A failure prints only the first 80 shown characters.
    for (const Site& site : sites) {
        SCOPED_TRACE(site.where);
        const QString shown = site.shown();
        EXPECT_LE(shown.size(), site.max);
        // The text is there, its middle given up: the site did not just drop it.
        EXPECT_TRUE(shown.contains(site.text.left(40))) << shown.left(80).toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("..."))) << shown.left(80).toStdString();
    }

    // Shown everywhere, the texts are whole in the model and go whole to the file and back.
    const QString file = dir.path() + QStringLiteral("/huge.jex4");
    // The return value 0 is what this test accepts as a successful save.
    ASSERT_EQ(SaveProjectXML(w, file, false), 0);
    TF_SMDI back;
    // Loading into a fresh window means every compared field comes from the file, not from memory
    // that is still left over.
    ASSERT_EQ(LoadProjectXML(&back, file), ProjectRead);
    // The counts are asserted first, so every front() below refers to an element that exists.
    ASSERT_EQ(back.PathList.size(), 1u);
    ASSERT_EQ(back.StitchList.size(), 1u);
    ASSERT_EQ(back.DrawList.size(), 1u);
    const TPath& read = *back.PathList.front();
    ASSERT_EQ(read.ObjectList.size(), 1u);
    ASSERT_EQ(read.ObjectList.front()->ObjectList.size(), 1u);
    // EXPECT_TRUE reports only the expression on failure. It does not print the
    // hundred-thousand-character values.
    EXPECT_TRUE(back.Project->Name == projectName);
    EXPECT_TRUE(back.StitchList.front()->filename == imageName);
    EXPECT_TRUE(read.Name == pathName);
    EXPECT_TRUE(read.Comment == pathComment);
    EXPECT_TRUE(read.ObjectList.front()->Comment == pointComment);
    EXPECT_TRUE(read.ObjectList.front()->ObjectList.front()->Comment == pointComment);
    // The cast returns nullptr if the reloaded drawing is not an arrow, and the ASSERT stops the
    // test before the dereference.
    const auto* arrow = dynamic_cast<const TArrow*>(back.DrawList.front().get());
    ASSERT_NE(arrow, nullptr);
    EXPECT_TRUE(arrow->caption == caption);
}

} // namespace
