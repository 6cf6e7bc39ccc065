// What the tool windows do as an image window closes: they hear it through one notifier, so the
// order in which they let go of its pixels and objects is theirs to keep.
#include "workspace/ActiveImageWindow.h"

#include "image/TFastDIB.h"
#include "project/ProjectDocument.h"
#include "project/TArea.h"
#include "project/TJEXObject.h"
#include "project/TJEXProject.h"
#include "project/TStitchObject.h"
#include "shell/TF_AdjustDPI.h"
#include "workspace/MeasurementTreeModel.h"
#include "workspace/TF_Contrast.h"
#include "workspace/TF_Grayscale.h"
#include "workspace/TF_Measurements.h"
#include "workspace/TF_SMDI.h"
#include "workspace/TF_Tracker.h"

#include "support/ImageWindowTest.h"
#include "support/ProjectObjects.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

using testhelpers::addImage;
using testhelpers::ImageWindowTest;

class ImageWindowNotices : public ImageWindowTest {
protected:
    void TearDown() override
    {
        delete F_Grayscale.data();
        delete F_Contrast.data();
        delete F_AdjustDPI.data();
        delete F_Tracker.data();
        ImageWindowTest::TearDown();
    }
};

// The dialogs and the profile working on the window's pixels let go while the pixels are still
// there; a calibration of the window ends with it.
TEST_F(ImageWindowNotices, WhatWorksOnAClosingWindowLetsGoWhileItsPixelsAreThere)
{
    TStitchObject* so = addImage(*w, 0, 0, 64, 48);
    ASSERT_NE(so->FD, nullptr);
    so->FD->SetSize(64, 48, 24);
    ASSERT_NE(so->FD->Bits, nullptr);
    F_Grayscale = new TF_Grayscale;
    F_Contrast = new TF_Contrast;
    F_AdjustDPI = new TF_AdjustDPI;
    F_Tracker = new TF_Tracker;
    F_Grayscale->MDI = w.data();
    F_Contrast->MDI = w.data();
    F_AdjustDPI->MDIForm = w.data();
    F_Tracker->MDI = w.data();
    F_Grayscale->show();
    F_Contrast->show();
    F_AdjustDPI->show();
    QCoreApplication::processEvents();

    struct Seen {
        bool asked = false;
        bool pixels = false;
        bool grayscale = true;
        bool contrast = true;
        bool calibration = true;
        bool tracker = true;
    } seen;
    // Connected after the tool windows, so it hears the closing after all of them.
    QObject probe;
    QObject::connect(&ActiveImageWindow::instance(), &ActiveImageWindow::closing, &probe, [&](TF_SMDI* closing) {
        seen.asked = closing == w.data();
        seen.pixels = !w->StitchList.empty() && w->StitchList[0]->FD && w->StitchList[0]->FD->Bits;
        seen.grayscale = F_Grayscale->isVisible();
        seen.contrast = F_Contrast->isVisible();
        seen.calibration = F_AdjustDPI->isVisible();
        seen.tracker = F_Tracker->MDI == w.data();
    });
    w->FormClose();

    ASSERT_TRUE(seen.asked);
    EXPECT_TRUE(seen.pixels);
    EXPECT_FALSE(seen.grayscale);
    EXPECT_FALSE(seen.contrast);
    EXPECT_FALSE(seen.calibration);
    EXPECT_FALSE(seen.tracker);
    EXPECT_TRUE(w->StitchList.empty());
}

// The measurement tree empties before the document frees the objects its rows show, whoever
// clears them.
TEST_F(ImageWindowNotices, TheTreeLetsGoOfTheRowsBeforeTheObjectsGo)
{
    TPath* path = w->CurrentPath;
    ASSERT_NE(path, nullptr);
    TIndex* index = w->document().newIndex(path, 10, 10);
    w->document().newMeasurement(path, index, 20, 10);
    tool->FillMeasurements(w, false);
    ASSERT_GT(tool->VST->model()->rowCount(), 0);

    int rowsWhenCleared = -1;
    bool objectsThere = false;
    QObject probe;
    QObject::connect(&w->document(), &ProjectDocument::aboutToClear, &probe, [&] {
        rowsWhenCleared = tool->VST->model()->rowCount();
        objectsThere = !w->PathList.empty() && !w->PathList[0]->ObjectList.empty();
    });
    w->ClearData(true, false);

    EXPECT_EQ(rowsWhenCleared, 0);
    EXPECT_TRUE(objectsThere);
    EXPECT_EQ(tool->MDIForm(), nullptr);
}

// The tool windows ask for the active image window: the one in the notifier's area's active
// sub-window; none without an area, for a sub-window that holds no image window and for a window
// that is closing.
TEST_F(ImageWindowNotices, TheActiveChildIsTheImageWindowOfTheAreasActiveSubWindow)
{
    ActiveImageWindow& windows = ActiveImageWindow::instance();
    const QPointer<QMdiArea> areaBefore = windows.area;
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    QWidget other;
    QMdiSubWindow* imageSub = area.addSubWindow(w.data());
    QMdiSubWindow* otherSub = area.addSubWindow(&other);
    imageSub->show();
    otherSub->show();

    struct Row {
        const char* what;
        QMdiArea* area;
        QMdiSubWindow* active;
        bool closing;
        TF_SMDI* expected;
    } rows[] = {
        {"no area", nullptr, imageSub, false, nullptr},
        {"the image window active", &area, imageSub, false, w.data()},
        {"another window active", &area, otherSub, false, nullptr},
        {"the image window closing", &area, imageSub, true, nullptr},
    };
    for (const Row& r : rows) {
        windows.area = r.area;
        area.setActiveSubWindow(r.active);
        w->Closing = r.closing;
        EXPECT_EQ(ActiveImageChild(), r.expected) << r.what;
    }

    w->Closing = false;
    windows.area = areaBefore;
    // The fixture frees the image window; the area lets go of it and of the other first.
    imageSub->setWidget(nullptr);
    otherSub->setWidget(nullptr);
    w->setParent(nullptr);
    other.setParent(nullptr);
}

} // namespace

namespace {

// A document filled anew is shown whole wherever it was filled: the tree shows its points, the
// canvas is measured and fitted into the window, the caption names the project.
TEST_F(ImageWindowNotices, ALoadedDocumentIsShownWhole)
{
    tool->FillMeasurements(nullptr, false);
    addImage(*w, 0, 0, 20000, 15000);
    TIndex* index = w->document().newIndex(w->CurrentPath, 100, 100);
    w->document().newMeasurement(w->CurrentPath, index, 300, 100);
    w->Project->Name = QStringLiteral("Oak 12");
    ASSERT_GT(20000 / w->GetZoomDiv(w->zoom()), w->PB->width()) << "the window starts too close to hold it";

    w->document().announceLoaded();

    EXPECT_EQ(tool->MDIForm(), w.data());
    EXPECT_GT(tool->VST->model()->rowCount(), 0);
    EXPECT_EQ(w->Area->width(), 20000);
    EXPECT_LE(20000 / w->GetZoomDiv(w->zoom()), w->PB->width()) << "fitted into the window";
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("Oak 12"))) << w->windowTitle().toStdString();
}

} // namespace
