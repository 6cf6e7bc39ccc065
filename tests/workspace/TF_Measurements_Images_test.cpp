// The image tree's commands on a shown image window: drawing order, visibility, removal,
// extraction into a new project, saving under a new name, reverting, and the whole-canvas export,
// also on a full disk.
#include "workspace/TF_Measurements.h"

#include "image/TFastDIB.h"
#include "platform/FakeDialogs.h"
#include "project/TArea.h"
#include "project/TJEXProject.h"
#include "project/TStitchObject.h"
#include "shell/TF_ErrorLog.h"
#include "controls/TF_Progress.h"
#include "workspace/ImageTreeModel.h"
#include "workspace/MeasurementTreeModel.h"
#include "workspace/MeasurementTreeView.h"
#include "workspace/TF_SMDI.h"

#include "support/ImageWindowTest.h"
#include "support/SmallDisk.h"
#include "support/TestHelpers.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QFile>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace {

using testhelpers::fdPixel;
using testhelpers::patterned;

// FD is `img`, as large and pixel for pixel; the first difference is named.
::testing::AssertionResult isPicture(const TFastDIB& fd, const QImage& img)
{
    // Width is read from the header and height from AbsHeight; checking the size first keeps the
    // pixel loop below inside both pictures.
    if (fd.Info.Header.Width != img.width() || fd.AbsHeight != img.height())
        return ::testing::AssertionFailure() << "size " << fd.Info.Header.Width << " x " << fd.AbsHeight;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (fdPixel(fd, x, y) != (img.pixel(x, y) | 0xFF000000u))
                return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << ")";
    return ::testing::AssertionSuccess();
}

// Each test gets the window `w`, the tool and the scripted `dialogs` from ImageWindowTest; this
// fixture adds a temporary folder for picture files and a list of the extra windows that commands
// open.
class ImageTree : public testhelpers::ImageWindowTest {
protected:
    void SetUp() override
    {
        ImageWindowTest::SetUp();
        // Every file the tests write lives in this folder, so without it the test stops here.
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        // QPointer turns null once its window has been destroyed, and deleting null does nothing,
        // so windows already closed are skipped; they go before the base fixture tears down `w`.
        for (QPointer<TF_SMDI>& extra : others)
            delete extra.data();
        ImageWindowTest::TearDown();
    }

    // A picture file of the given size; each seed gives other pixels.
    QString writeImage(const QString& name, int width, int height, int seed)
    {
        const QString file = dir.filePath(name);
        // EXPECT rather than ASSERT, so a failed save is recorded but the path is still returned
        // to the caller.
        EXPECT_TRUE(patterned(width, height, seed).save(file));
        return file;
    }

    // `count` images of 40 x 30 from files, side by side, the tree bound and filled.
    void loadImages(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(w->LoadImage(writeImage(QStringLiteral("i%1.png").arg(i), 40, 30, i), true), 0);
        // The trees are filled once after all loads, so they show every image just loaded.
        tool->FillMeasurements(w, false);
    }

    // Selects exactly these images' rows, as clicks in the tree do.
    void selectImages(const QList<TStitchObject*>& images)
    {
        // Clearing first makes the selection exactly the given rows, and the Rows flag selects
        // every column of each row.
        QItemSelectionModel* sel = tool->VST_SO->selectionModel();
        sel->clearSelection();
        for (TStitchObject* so : images)
            sel->select(tool->imageModel()->indexFromNode(tool->imageModel()->findNode(so)),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The tool is told of the new selection before a command is triggered, so tests can check
        // the actions' enabled state right after this call.
        tool->AM_MeasurementsUpdate();
    }

    // The images' rows in the tree, top to bottom.
    QList<TStitchObject*> treeOrder() const
    {
        QList<TStitchObject*> order;
        // allNodes also yields rows that are no images, such as the project root; imageOf gives
        // null for those, so only image rows are collected.
        for (TreeNode* node : tool->imageModel()->allNodes())
            if (TStitchObject* so = tool->imageModel()->imageOf(node))
                order << so;
        return order;
    }

    QList<TStitchObject*> drawingOrder() const
    {
        QList<TStitchObject*> order;
        // StitchList owns the images; its order is the order the window draws them in.
        for (const auto& so : w->StitchList)
            order << so.get();
        return order;
    }

    // Windows the commands opened; closed at the end without asking.
    TF_SMDI* newWindowBesides(const QList<TF_SMDI*>& before)
    {
        // The first image window not in `before` is taken as the one the command opened; it is
        // kept in `others` so TearDown deletes it, and null is returned if none opened.
        for (TF_SMDI* candidate : ImageWindows())
            if (!before.contains(candidate)) {
                others << candidate;
                return candidate;
            }
        return nullptr;
    }

    QTemporaryDir dir;
    QList<QPointer<TF_SMDI>> others;
};

// Images added and image commands reach both trees as the document's notices, row by row: neither
// tree is rebuilt, the user's selection, expansion and scroll position stay, every image row whose
// cells changed is announced, and the rows end as a rebuild shows them.
TEST_F(ImageTree, TreesFollowAddedImagesAndImageCommandsRowByRow)
{
    // A real picture 20 x 30 with its own seed, and a file whose bytes are no picture at all.
    const QString dropped = writeImage(QStringLiteral("dropped.png"), 20, 30, 7);
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    ASSERT_NO_FATAL_FAILURE(testhelpers::writeFileBytes(broken, "not a picture"));
    struct Road {
        const char* name;
        std::function<void()> run;
        // Three images are loaded before each road, so this is 4 where a road adds one and 3 where
        // it adds none or fails.
        size_t images; // the window's images afterwards
    };
    const Road roads[] = {
        {"a picture dropped", [&] { w->AcceptFiles({dropped}); }, 4},
        {"a picture that cannot be read dropped",
         [&] {
             // Reading the broken file shows a message, so its answer is queued before the drop.
             dialogs->answerMessage(mrOk);
             w->AcceptFiles({broken});
         },
         3},
        {"a picture file loaded", [&] { ASSERT_EQ(w->LoadImage(dropped, true), 0); }, 4},
        {"a clipboard picture merged",
         [&] {
             QGuiApplication::clipboard()->setImage(patterned(10, 10, 3));
             w->MergeFromClipBoard();
         },
         4},
        {"resampled", [&] { w->Resample(80, 60); }, 3},
        {"mirrored", [&] { w->Mirror(true); }, 3},
        {"inverted", [&] { w->DoInvert(); }, 3},
    };
    ImageTreeModel* images = tool->imageModel();
    // Each image's row as the user sees it: texts, icons and hint.
    auto rows = [images] {
        std::map<const TStitchObject*, QString> shown;
        for (TreeNode* node : images->allNodes())
            if (const TStitchObject* so = images->imageOf(node))
                shown[so] = images->index(node->row(), ImageTreeModel::ColName, images->indexFromNode(node->parent())).data().toString()
                    + QStringLiteral(" | ") + images->index(node->row(), ImageTreeModel::ColSize, images->indexFromNode(node->parent())).data().toString()
                    + QStringLiteral(" | ") + QString::number(images->IconSlot(node)) + QStringLiteral(" ")
                    + QString::number(images->StateIconSlot(node)) + QStringLiteral(" | ") + images->Hint(node);
        return shown;
    };
    // The tool is shown and exposed so both trees get real geometry and the measurement tree gets
    // a working scroll bar.
    tool->resize(400, 200);
    tool->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tool.data(), 30000));
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        // Each road starts from a fresh document: path "Core" with two index points holding 3 and
        // 40 measurements; the 40 rows make the tree taller than 200 pixels, so it can scroll.
        w->document().clear(true, true);
        TPath* path = w->document().newPath(QStringLiteral("Core"));
        TIndex* first = w->document().newIndex(path, 5, 5);
        for (int k = 0; k < 3; ++k)
            w->document().newMeasurement(path, first, 6 + k, 5);
        TIndex* second = w->document().newIndex(path, 10, 5);
        for (int k = 0; k < 40; ++k)
            w->document().newMeasurement(path, second, 11 + k, 5);
        // Both index points start open, so the collapse below is a change of the user's that the
        // updates must keep.
        first->expanded = second->expanded = true;
        loadImages(3);
        // The user's view: the second image selected, the first index point closed, a point of
        // the second selected, the measurement tree scrolled down.
        TStitchObject* kept = w->StitchList[1].get();
        selectImages({kept});
        MeasurementTreeModel* points = tool->measurementModel();
        // Persistent indexes follow their rows through inserts and removals, so after the road
        // they still point at the same rows; a model reset would leave them invalid.
        const QPersistentModelIndex firstRow(points->indexFromNode(tool->GetNodeByObject(first)));
        const QPersistentModelIndex pointRow(points->indexFromNode(tool->GetNodeByObject(second->ObjectList.front().get())));
        tool->VST->collapse(firstRow);
        tool->VST->selectionModel()->select(pointRow, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QCoreApplication::processEvents();
        // Setting the scroll value and then asserting it proves the tree really scrolls; otherwise
        // the later scroll check would prove nothing.
        tool->VST->verticalScrollBar()->setValue(1);
        QCoreApplication::processEvents();
        ASSERT_EQ(tool->VST->verticalScrollBar()->value(), 1);

        const auto before = rows();
        std::set<const TStitchObject*> announced;
        // Every image whose row lies in a dataChanged range is recorded, from the top row to the
        // bottom row under top's parent.
        const QMetaObject::Connection changes = QObject::connect(
            images, &QAbstractItemModel::dataChanged, [&](const QModelIndex& top, const QModelIndex& bottom) {
                for (int row = top.row(); row <= bottom.row(); ++row)
                    announced.insert(images->imageOf(images->nodeFromIndex(top.siblingAtRow(row))));
            });
        QSignalSpy resets(points, &QAbstractItemModel::modelReset);
        QSignalSpy imageResets(images, &QAbstractItemModel::modelReset);
        {
            // The testers check both models' consistency only while the road runs; they go out of
            // scope before the rebuild below.
            QAbstractItemModelTester pointsTester(points, QAbstractItemModelTester::FailureReportingMode::Fatal);
            QAbstractItemModelTester imagesTester(images, QAbstractItemModelTester::FailureReportingMode::Fatal);
            r.run();
            QCoreApplication::processEvents();
        }
        // The handler holds `announced` by reference, which ends with this iteration, so it must
        // be disconnected first.
        QObject::disconnect(changes);
        // An ASSERT that fails inside a road's lambda only leaves the lambda, so the fatal failure
        // is caught here.
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(w->StitchList.size(), r.images);
        EXPECT_EQ(resets.count(), 0) << "the measurement tree was rebuilt";
        EXPECT_EQ(imageResets.count(), 0) << "the image tree was rebuilt";
        EXPECT_TRUE(tool->VST_SO->selectionModel()->isSelected(images->indexFromNode(images->findNode(kept))));
        EXPECT_TRUE(tool->VST->selectionModel()->isSelected(pointRow));
        EXPECT_FALSE(tool->VST->isExpanded(firstRow));
        EXPECT_EQ(tool->VST->verticalScrollBar()->value(), 1);
        const auto followed = rows();
        for (const auto& [so, shown] : followed) {
            // Only rows that existed before and look different now must have been announced; rows
            // of newly added images arrive as inserted rows instead.
            if (before.count(so) && before.at(so) != shown) {
                EXPECT_TRUE(announced.count(so)) << "not announced: " << shown.toStdString();
            }
        }

        // A fresh fill is the reference: the row-by-row updates must leave the same texts, icons
        // and hints as a rebuild.
        tool->FillMeasurements(w, false);
        EXPECT_TRUE(followed == rows()) << "the rows differ from a rebuild's";
    }
    // The picture put on the clipboard by the merge road would otherwise outlive the test.
    QGuiApplication::clipboard()->clear();
}

TEST_F(ImageTree, DrawingOrderCommandsSwapTwoImages)
{
    struct Row {
        const char* name;
        // A pointer to one of the tool's QAction members, applied to the tool with ->* below.
        QAction* TF_Measurements::*command;
        int selected;
        // With four images, "send the third to back" gives {2, 1, 0, 3}: the third and the first
        // trade places; "move the second to front" gives {0, 3, 2, 1}, trading with the last, and
        // the two "one" commands trade with a neighbour.
        std::vector<int> order; // former positions, in the new drawing order
    };
    const Row rows[] = {
        {"send the third to back", &TF_Measurements::PM_SOSendToBack, 2, {2, 1, 0, 3}},
        {"move the second to front", &TF_Measurements::PM_SOMoveToFront, 1, {0, 3, 2, 1}},
        {"one up from the third", &TF_Measurements::PM_SOOneUp, 2, {0, 2, 1, 3}},
        {"one down from the second", &TF_Measurements::PM_SOOneDown, 1, {0, 2, 1, 3}},
        {"one up from the first", &TF_Measurements::PM_SOOneUp, 0, {0, 1, 2, 3}},
        {"one down from the last", &TF_Measurements::PM_SOOneDown, 3, {0, 1, 2, 3}},
        {"send the first to back", &TF_Measurements::PM_SOSendToBack, 0, {0, 1, 2, 3}},
    };
    loadImages(4);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QList<TStitchObject*> before = drawingOrder();
        selectImages({before[r.selected]});
        // Even at the ends of the list the command stays enabled; triggering it there leaves the
        // order as it was, as the last three rows check.
        QAction* command = tool->*r.command;
        ASSERT_TRUE(command->isEnabled());
        command->trigger();
        QList<TStitchObject*> expected;
        for (int i : r.order)
            expected << before[i];
        EXPECT_EQ(drawingOrder(), expected);
        EXPECT_EQ(treeOrder(), expected) << "the tree is rebuilt in the new order";
        // Back to the first order (by place on the canvas, which the swaps leave) for the next row.
        for (size_t i = 0; i < w->StitchList.size(); ++i)
            for (size_t j = i + 1; j < w->StitchList.size(); ++j)
                if (w->StitchList[j]->x < w->StitchList[i]->x)
                    w->document().swapImages(i, j);
        // The tree is refilled after the direct swaps, so the next row starts with tree and
        // drawing order agreeing.
        tool->FillProject(w);
    }
}

TEST_F(ImageTree, TheImageOnTopIsTheLastDrawn)
{
    // Two overlapping images: what the window shows where they overlap follows the order.
    loadImages(2);
    // The second image is moved onto the first's place, so the two overlap completely.
    w->StitchList[1]->x = 0;
    w->UpdateArea();
    // At this zoom SmoothDraw paints into B_Background, and ToScreen maps canvas point (5, 5) to
    // its pixel there.
    w->setZoom(10);
    w->SmoothDraw(true);
    const QPoint at = w->ToScreen(QPoint(5, 5));
    const QRgb shownFirst = w->B_Background.pixel(at);
    // Before any command, the pixel shown is the second image's: the last in StitchList is drawn
    // on top.
    EXPECT_EQ(shownFirst | 0xFF000000u, fdPixel(*w->StitchList[1]->FD, 5, 5));
    selectImages({w->StitchList[1].get()});
    // After sending it to back, the former top image is at index 0, so StitchList[1] is the image
    // that was underneath.
    tool->PM_SOSendToBack->trigger();
    // Selected images lie on top of the others; without a selection the order alone counts.
    tool->VST_SO->selectionModel()->clearSelection();
    EXPECT_EQ(w->B_Background.pixel(at) | 0xFF000000u, fdPixel(*w->StitchList[1]->FD, 5, 5))
        << "the former bottom image is on top now";
    // The two images come from different seeds, so a pixel change proves the order changed what is
    // shown.
    EXPECT_NE(w->B_Background.pixel(at), shownFirst);
}

TEST_F(ImageTree, VisibleIsOfferedForImageRowsOnlyAndHidesTheImage)
{
    loadImages(1);
    TStitchObject* so = w->StitchList[0].get();
    // The first node is the project row, which is no image.
    TreeNode* root = tool->imageModel()->allNodes().front();
    ASSERT_EQ(tool->imageModel()->imageOf(root), nullptr);

    tool->VST_SO->selectionModel()->select(tool->imageModel()->indexFromNode(root),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The project row gets the project menu, where Visible is disabled and unchecked while export
    // of the whole canvas stays possible.
    EXPECT_EQ(tool->VST_SOGetPopupMenu(root), tool->PAB_Project);
    EXPECT_FALSE(tool->PM_SOVisible->isEnabled());
    EXPECT_FALSE(tool->PM_SOVisible->isChecked());
    EXPECT_TRUE(tool->A_ExportImageToSingleFile->isEnabled());

    selectImages({so});
    TreeNode* row = tool->imageModel()->findNode(so);
    EXPECT_EQ(tool->VST_SOGetPopupMenu(row), tool->PAB_SO);
    EXPECT_TRUE(tool->PM_SOVisible->isEnabled());
    EXPECT_TRUE(tool->PM_SOVisible->isChecked());

    w->SmoothDraw(true);
    const QImage shown = w->B_Background.copy();
    // Visible is toggled on the image; the repaint waits for the event loop.
    tool->PM_SOVisible->trigger();
    EXPECT_FALSE(so->Visible);
    QCoreApplication::processEvents(); // the window repaints once the event loop runs
    EXPECT_NE(w->B_Background, shown) << "the window repaints without the image";
    // Asking for the row's menu again is done before checking that the action follows the image's
    // hidden state.
    tool->VST_SOGetPopupMenu(row);
    EXPECT_FALSE(tool->PM_SOVisible->isChecked());
    tool->PM_SOVisible->trigger();
    EXPECT_TRUE(so->Visible);
    QCoreApplication::processEvents();
    // Showing the image again must restore the very picture painted before it was hidden.
    EXPECT_EQ(w->B_Background, shown);
}

TEST_F(ImageTree, RemoveAsksForTheSelectedImagesAndMarksTheProjectChangedWhenItRemoves)
{
    struct Row {
        const char* name;
        int answer;
        int left;
    };
    // "Yes" removes the two selected of three images, leaving one; "No" leaves all three.
    for (const Row& r : {Row{"yes", mrYes, 1}, Row{"no", mrNo, 3}}) {
        SCOPED_TRACE(r.name);
        while (!w->StitchList.empty()) w->document().takeBackImage(w->StitchList.back().get());
        w->UpdateArea();
        tool->FillMeasurements(w, false);
        loadImages(3);
        // Cleared after loading, so only the removal itself can set it.
        w->Project->Changed = false;
        TStitchObject* keep = w->StitchList[1].get();
        selectImages({w->StitchList[0].get(), w->StitchList[2].get()});
        ASSERT_TRUE(tool->A_RemoveImage->isEnabled());
        dialogs->answerMessage(r.answer);
        tool->A_RemoveImage->trigger();
        // The question counts the selected images; the text includes its trailing space.
        EXPECT_EQ(dialogs->shown().last().text, QStringLiteral("Remove 2 images from project? "));
        EXPECT_EQ(dialogs->shown().last().buttons, mbYesNo);
        ASSERT_EQ(int(w->StitchList.size()), r.left);
        EXPECT_EQ(w->Project->Changed, r.answer == mrYes);
        EXPECT_EQ(treeOrder(), drawingOrder());
        if (r.answer == mrYes) {
            EXPECT_EQ(w->StitchList[0].get(), keep);
            // The image left is the middle one, covering x 40 to 80, and the canvas must end at
            // 80.
            EXPECT_EQ(w->Area->width(), 80) << "the canvas ends where the image that is left ends";
            // Two nodes: the project row and the one image left.
            EXPECT_EQ(tool->imageModel()->allNodes().size(), 2);
        }
    }
    EXPECT_TRUE(dialogs->errors().isEmpty()) << dialogs->errors().join('\n').toStdString();
}

TEST_F(ImageTree, ExtractNeedsAFileAndTakesTheImageIntoANewProject)
{
    loadImages(2);
    TStitchObject* fromFile = w->StitchList[1].get();
    // The extracted window must carry this resolution, as checked further down.
    w->document().setStartResolution(2400);

    // A scanned image has no file yet.
    ASSERT_EQ(w->LoadImageFromHandle(patterned(20, 10, 9)), 3);
    tool->FillMeasurements(w, false);
    selectImages({w->StitchList[2].get()});
    QList<TF_SMDI*> before = ImageWindows();
    tool->A_ExtractImage->trigger();
    EXPECT_EQ(dialogs->shown().last().text, QStringLiteral("The image must be saved first!"));
    EXPECT_EQ(ImageWindows(), before);

    // From its file: a new window reads it; the old project keeps the image.
    selectImages({fromFile});
    tool->A_ExtractImage->trigger();
    TF_SMDI* extracted = newWindowBesides(before);
    ASSERT_NE(extracted, nullptr);
    ASSERT_EQ(extracted->StitchList.size(), 1u);
    // The new window reads the same file, so its pixels are the second file's, seed 1.
    EXPECT_EQ(extracted->StitchList[0]->filename, fromFile->filename);
    EXPECT_TRUE(isPicture(*extracted->StitchList[0]->FD, patterned(40, 30, 1)));
    EXPECT_EQ(extracted->DPI, 2400) << "the picture keeps its resolution";
    EXPECT_EQ(tool->MDIForm(), extracted);
    EXPECT_EQ(w->StitchList.size(), 3u);

    // Embedded: the pixels the project holds, not the file's.
    tool->FillMeasurements(w, false);
    fromFile->Embedded = true;
    // The first pixel is set to a colour the file does not have, so the copy proves it took the
    // project's pixels.
    fromFile->FD->SetPixel(0, 0, TFColor{1, 2, 3});
    selectImages({fromFile});
    before = ImageWindows();
    tool->A_ExtractImage->trigger();
    TF_SMDI* embedded = newWindowBesides(before);
    ASSERT_NE(embedded, nullptr);
    ASSERT_EQ(embedded->StitchList.size(), 1u);
    const TStitchObject& copy = *embedded->StitchList[0];
    EXPECT_EQ(copy.filename, QStringLiteral("Unsaved"));
    EXPECT_TRUE(copy.ImageChanged);
    EXPECT_TRUE(embedded->Project->Changed);
    EXPECT_EQ(copy.Width, 40);
    EXPECT_EQ(copy.Height, 30);
    // The colour set as {1, 2, 3} reads back with r 3 and b 1, so TFColor's initializer order is
    // blue first and red last.
    EXPECT_EQ(copy.FD->GetPixel(0, 0).r, 3);
    EXPECT_EQ(copy.FD->GetPixel(0, 0).b, 1);
    EXPECT_EQ(fdPixel(*copy.FD, 7, 5), fdPixel(*fromFile->FD, 7, 5));
    EXPECT_EQ(embedded->Area->width(), 40);
    EXPECT_EQ(tool->MDIForm(), embedded);
    // Both new projects are marked unchanged, so TearDown closes their windows without asking.
    for (TF_SMDI* made : {extracted, embedded})
        made->Project->Changed = false;
}

TEST_F(ImageTree, SaveImageAsOffersTheImagesTypeAndAppendsTheChosenOne)
{
    struct Row {
        const char* name;
        QString file;       // the image's file name before
        int offeredType;    // the dialog's type when it opens
        QString answer;     // the name typed
        int chosenType;
        QString saved;      // the file written
    };
    const QString d = dir.path() + QLatin1Char('/');
    // Filter indexes as the rows use them: 1 is BMP, 2 is JPEG, 3 is PNG; an upper-case ".PNG"
    // still offers PNG, a bare typed name gets the chosen type's extension, and an image without a
    // name is offered JPEG.
    const Row rows[] = {
        {"PNG in capitals, JPEG chosen, no extension typed", d + "upper.PNG", 3, d + "out", 2, d + "out.jpg"},
        {"BMP kept", d + "pic.bmp", 1, d + "pic2.bmp", 1, d + "pic2.bmp"},
        {"no file name: JPEG", QString(), 2, d + "named", 3, d + "named.png"},
    };
    loadImages(1);
    w->document().setStartResolution(1200);
    TStitchObject* so = w->StitchList[0].get();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row gives the image its name and marks it changed, and clears the project's flag,
        // so the save's own effects show.
        so->filename = r.file;
        so->ImageChanged = true;
        w->Project->Changed = false;
        selectImages({so});
        dialogs->answerFile(r.answer, r.chosenType);
        tool->A_SaveImageAs->trigger();
        const FileDialogRequest& asked = dialogs->shown().last().request;
        EXPECT_EQ(asked.filterIndex, r.offeredType);
        if (!r.file.isEmpty()) {
            EXPECT_EQ(asked.fileName, QFileInfo(r.file).fileName());
            // Canonical paths are compared because the temporary folder's path may reach it
            // through links.
            EXPECT_EQ(QFileInfo(asked.initialDir).canonicalFilePath(), QFileInfo(dir.path()).canonicalFilePath());
        }
        EXPECT_EQ(so->filename, r.saved);
        EXPECT_FALSE(so->ImageChanged);
        EXPECT_TRUE(w->Project->Changed);
        ASSERT_TRUE(QFile::exists(r.saved));
        QImageReader reader(r.saved);
        // The reader tells the format from the content; for JPEG it reports "jpeg" while the file
        // ends in ".jpg".
        EXPECT_EQ(reader.format(), r.chosenType == 2 ? QByteArray("jpeg") : QFileInfo(r.saved).suffix().toLatin1());
        const QImage written = reader.read();
        EXPECT_TRUE(isPicture(*so->FD, written.convertToFormat(QImage::Format_RGB32))
                    || r.chosenType == 2) << "lossless formats keep every pixel";
        // The project's resolution, not the screen's 96 dpi.
        EXPECT_NEAR(written.dotsPerMeterX() * 0.0254, 1200, 0.5);
        EXPECT_NEAR(written.dotsPerMeterY() * 0.0254, 1200, 0.5);
    }

    // Cancelled: nothing changes.
    so->ImageChanged = true;
    w->Project->Changed = false;
    // The image stays selected from the last row; cancelling the file dialog must change neither
    // flag.
    dialogs->cancelFile();
    tool->A_SaveImageAs->trigger();
    EXPECT_TRUE(so->ImageChanged);
    EXPECT_FALSE(w->Project->Changed);
    EXPECT_TRUE(dialogs->errors().isEmpty()) << dialogs->errors().join('\n').toStdString();
}

TEST_F(ImageTree, AFailedImageSaveKeepsTheNameButStillMarksTheProjectChanged)
{
    loadImages(1);
    TStitchObject* so = w->StitchList[0].get();
    const QString before = so->filename;
    so->ImageChanged = true;
    w->Project->Changed = false;
    selectImages({so});
    // A folder that does not exist cannot take the file.
    dialogs->answerFile(dir.filePath(QStringLiteral("missing/out.png")), 3);
    tool->A_SaveImageAs->trigger();
    EXPECT_EQ(so->filename, before);
    EXPECT_TRUE(so->ImageChanged);
    // Even though the save failed and the image keeps its name and changed mark, the project is
    // marked changed.
    EXPECT_TRUE(w->Project->Changed);
    EXPECT_TRUE(dialogs->shown().last().text.startsWith(QStringLiteral("Error saving image ")));
}

TEST_F(ImageTree, RevertReadsTheFileAgainAndKeepsChangesItCannotReplace)
{
    loadImages(1);
    TStitchObject* so = w->StitchList[0].get();
    const QImage original = patterned(40, 30, 0);
    selectImages({so});

    // Inverting changes the pixels, so reverting must read the file, seed 0, back in.
    w->DoInvert();
    ASSERT_TRUE(so->ImageChanged);
    ASSERT_FALSE(isPicture(*so->FD, original));
    tool->A_RevertImage->trigger();
    EXPECT_TRUE(isPicture(*so->FD, original));
    EXPECT_FALSE(so->ImageChanged);
    // Reverting asks no question first.
    EXPECT_EQ(dialogs->callCount(), 0) << "no question before reverting";

    struct Row {
        const char* name;
        QByteArray content; // empty: the file is gone
    };
    // The damaged file is the PNG signature followed by bytes that are no picture data, 16 bytes
    // in all.
    for (const Row& r : {Row{"missing file", {}}, Row{"damaged file", QByteArray("\x89PNG\r\n\x1a\n broken", 16)}}) {
        SCOPED_TRACE(r.name);
        const QString file = so->filename;
        // The file is removed; for the damaged row it is written again with the broken bytes.
        QFile::remove(file);
        if (!r.content.isEmpty()) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(r.content);
        }
        w->DoInvert();
        tool->A_RevertImage->trigger();
        // The file cannot be read, so the inverted pixels and the changed mark remain.
        EXPECT_TRUE(so->ImageChanged) << "the changed pixels are still all there is";
        EXPECT_FALSE(isPicture(*so->FD, original));
        EXPECT_TRUE(dialogs->shown().last().text.startsWith(QStringLiteral("Error loading image ") + file));
        EXPECT_EQ(dialogs->shown().last().type, mtError);
        // A good file is written again, so the next revert succeeds and clears the mark, and the
        // next row starts from a readable file.
        ASSERT_TRUE(patterned(40, 30, 0).save(file));
        tool->A_RevertImage->trigger();
        EXPECT_FALSE(so->ImageChanged);
    }
}

TEST_F(ImageTree, ExportWritesTheWholeCanvasInTheChosenTypeAndRestoresTheView)
{
    loadImages(2);
    w->document().setStartResolution(1200);
    w->setZoom(5); // 6:1, so the canvas is larger than the window and scrolls
    ASSERT_GT(w->SB_H->maximum(), 0);
    w->SB_H->setValue(w->SB_H->maximum() / 2);
    w->SB_V->setValue(w->SB_V->maximum());
    // The scroll positions are kept so each export can be checked to restore zoom and scrolling.
    const int h = w->SB_H->value(), v = w->SB_V->value();

    const struct {
        const char* typed;
        int chosenType;
        const char* written;
        QByteArray magic, format;
    } rows[] = {
        {"canvas.png", 3, "canvas.png", QByteArray("\x89PNG"), "png"},
        {"canvas", 2, "canvas.jpg", QByteArray("\xFF\xD8\xFF"), "jpeg"},
        {"canvas.bmp", 1, "canvas.bmp", QByteArray("BM"), "bmp"},
        {"named.png", 2, "named.png", QByteArray("\x89PNG"), "png"}, // the name says the type
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.typed);
        const QString file = dir.filePath(QString::fromLatin1(r.written));
        // Answers are used in order: first No to the question about measurement paths, then the
        // file dialog's name and type.
        dialogs->answerMessage(mrNo);
        dialogs->answerFile(dir.filePath(QString::fromLatin1(r.typed)), r.chosenType);
        tool->A_ExportImageToSingleFile->trigger();
        // A default extension would be put on a bare name by the dialog, whatever type was chosen.
        EXPECT_TRUE(dialogs->shown().last().request.defaultExt.isEmpty());
        // shown() keeps every message of the test, so first() is the question asked by the first
        // export.
        EXPECT_EQ(dialogs->shown().first().text, QStringLiteral("Add measurement paths to image?"));
        EXPECT_EQ(dialogs->shown().first().buttons, mbYesNoCancel);
        EXPECT_EQ(w->zoom(), 5);
        EXPECT_EQ(w->SB_H->value(), h);
        EXPECT_EQ(w->SB_V->value(), v);

        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.read(r.magic.size()), r.magic);
        written.close();
        QImageReader reader(file);
        EXPECT_EQ(reader.format(), r.format);
        const QImage picture = reader.read();
        // Two 40 x 30 images side by side give 80 x 30, at one canvas pixel per picture pixel
        // whatever the view's zoom.
        ASSERT_EQ(picture.size(), QSize(80, 30));
        EXPECT_NEAR(picture.dotsPerMeterX() * 0.0254, 1200, 0.5);
        EXPECT_NEAR(picture.dotsPerMeterY() * 0.0254, 1200, 0.5);
        if (r.format == "jpeg")
            continue; // lossy
        const QImage canvas = picture.convertToFormat(QImage::Format_RGB32);
        // Points in each image; the image's own x is the canvas x minus its offset, so (79, 17) is
        // pixel (39, 17) of the second image, which starts at x 40.
        for (QPoint p : {QPoint(0, 0), QPoint(39, 29), QPoint(40, 0), QPoint(79, 17)}) {
            const TStitchObject& so = *w->StitchList[p.x() < 40 ? 0 : 1];
            EXPECT_EQ(canvas.pixel(p), fdPixel(*so.FD, p.x() - so.x, p.y())) << p.x() << ", " << p.y();
        }
    }

    // Cancel at the question asks nothing more and writes nothing.
    const QString file = dir.filePath(QStringLiteral("canvas.png"));
    QFile::remove(file);
    const int calls = dialogs->callCount();
    // Cancel at the paths question ends the export, so the count rises by exactly one and no file
    // dialog follows.
    dialogs->answerMessage(mrCancel);
    tool->A_ExportImageToSingleFile->trigger();
    EXPECT_EQ(dialogs->callCount(), calls + 1);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(dialogs->errors().isEmpty()) << dialogs->errors().join('\n').toStdString();
}

// On a full disk the export and the save say so, keep the old file and mark nothing saved. PNG is
// left out: the toolkit's encoder leaks when its write fails, and this file runs with the leak check.
TEST_F(ImageTree, ExportAndSaveAsOnAFullDiskKeepTheOldFileAndMarkNothingSaved)
{
    testhelpers::SmallDisk disk;
    // Without a small disk to fill, the test is skipped.
    SKIP_WITHOUT_SMALL_DISK(disk);
    loadImages(2);
    TStitchObject* so = w->StitchList[0].get();
    const QString before = so->filename;
    const struct {
        const char* target;
        int chosenType;
        bool export_; // the whole canvas; else "Save image as" of the first image
    } rows[] = {
        {"canvas.bmp", 1, true}, {"canvas.jpg", 2, true},
        {"image.bmp", 1, false}, {"image.jpg", 2, false},
    };
    // 3000 bytes written to the target first, which a failed write must leave untouched.
    const QByteArray old(3000, 'o');
    for (const auto& r : rows) {
        SCOPED_TRACE(r.target);
        const QString file = disk.path(QString::fromLatin1(r.target));
        // The disk is emptied and the old file written, then every free byte is filled, so the new
        // write cannot fit.
        disk.empty();
        QFile::remove(file);
        ASSERT_NO_FATAL_FAILURE(testhelpers::writeFileBytes(file, old));
        so->ImageChanged = true;
        selectImages({so});
        ASSERT_TRUE(disk.fillLeaving(0));
        // The message count before the command, so the check below proves a new message was shown.
        const int shown = dialogs->shown().size();
        if (r.export_)
            dialogs->answerMessage(mrNo); // no paths
        dialogs->answerFile(file, r.chosenType);
        (r.export_ ? tool->A_ExportImageToSingleFile : tool->A_SaveImageAs)->trigger();
        ASSERT_GT(dialogs->shown().size(), shown);
        EXPECT_EQ(dialogs->shown().last().type, mtError);
        EXPECT_TRUE(dialogs->shown().last().text.startsWith(QStringLiteral("Error saving image ") + file))
            << dialogs->shown().last().text.toStdString();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), old);
        // The folder holds only the target, so the failed write left no temporary file behind.
        EXPECT_EQ(disk.entries(), QStringList{QString::fromLatin1(r.target)}) << "no temporary is left";
        EXPECT_TRUE(so->ImageChanged);
        EXPECT_EQ(so->filename, before);
        f.close();

        // With room again the same command goes through: the failure was the disk's alone.
        disk.empty();
        if (r.export_)
            dialogs->answerMessage(mrNo);
        dialogs->answerFile(file, r.chosenType);
        (r.export_ ? tool->A_ExportImageToSingleFile : tool->A_SaveImageAs)->trigger();
        EXPECT_FALSE(QImage(file).isNull());
        // The export writes the canvas without clearing the image's changed mark; the save clears
        // it.
        EXPECT_EQ(so->ImageChanged, r.export_) << "only the save marks the image saved";
        // The name set by the save is put back and its file removed, so the next row starts as
        // this one did.
        so->filename = before;
        QFile::remove(file);
    }
    // Every queued answer was used, so each command asked exactly the questions the rows expect.
    EXPECT_EQ(dialogs->unusedAnswers(), 0);
    EXPECT_TRUE(dialogs->errors().isEmpty()) << dialogs->errors().join('\n').toStdString();
}

TEST_F(ImageTree, AnExportCancelledWhilePaintingWritesNoFile)
{
    loadImages(2);
    const int zoom = w->zoom();
    auto* progress = new TF_Progress;
    // The export uses this progress box through the global F_Progress.
    F_Progress = progress;
    const QString file = dir.filePath(QStringLiteral("canvas.bmp"));
    // Queued in order: Yes to adding the paths, the file name with BMP, and Yes to "Cancel image
    // export?".
    dialogs->answerMessage(mrYes);
    dialogs->answerFile(file, 1);
    dialogs->answerMessage(mrYes); // "Cancel image export?"
    // Cancel is pressed while the box runs its first events.
    QTimer::singleShot(0, progress, [progress] { progress->Tag = TF_Progress::TagCancelled; });
    tool->A_ExportImageToSingleFile->trigger();
    EXPECT_EQ(dialogs->shownTexts().last(), QStringLiteral("Cancel image export?"));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(progress->isVisible());
    // The cancelled export leaves no file, hides the box and restores the zoom.
    EXPECT_EQ(w->zoom(), zoom);
    delete progress;
}

} // namespace
