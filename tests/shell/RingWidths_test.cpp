// Ring widths have one owner, the document: after every change that reads, moves or maps points,
// and after every change of how widths are shown, each point keeps the distance to the point
// before it in its path, and the measurement tree and the exports show that distance in the
// chosen unit at the window's resolution. Painting only shows the widths.
#include "platform/Delphi.h"
#include "project/Exports.h"
#include "project/ProjectXML.h"
#include "project/TJEXProject.h"
#include "project/TStitchObject.h"
#include "samples/SampleCore.h"
#include "shell/RAXOLink.h"
#include "shell/TF_CloseManager.h"
#include "controls/TF_Progress.h"
#include "workspace/MeasurementTreeModel.h"
#include "workspace/ProjectWindowIO.h"
#include "workspace/TF_SMDI.h"

#include "support/JEX3Records.h"
#include "support/MainWindowTest.h"
#include "support/ModalDialogs.h"
#include "support/ProjectObjects.h"
#include "support/TestHelpers.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using testhelpers::addIndex;
using testhelpers::addMeasurement;
using testhelpers::whenShown;

// Units per inch of the length units 0 to 6 (cm, mm, 1/10 mm, 1/100 mm, inch, 1/10 inch,
// 1/100 inch); 7 is pixels.
double unitsPerInch(int units)
{
    // Indexed directly by SettingUnits, so callers pass only 0 to 6; the width check routes unit 7
    // away before it gets here. Example: unit 1 (mm) gives 25.4, so 600 pixels at 1200 per inch
    // are 0.5 inch, which is 12.7 mm.
    const double perInch[] = {2.54, 25.4, 254.0, 2540.0, 1.0, 10.0, 100.0};
    return perInch[units];
}

// Each test of this fixture runs against the shown main window of the base class.
class RingWidths : public testhelpers::ShownMainWindowTest {
protected:
    void addWindows() override
    {
        // The two windows go into the globals F_Progress and F_CloseManager as children of the
        // main window; closeWindow depends on F_CloseManager being there.
        F_Progress = new TF_Progress(main.get());
        F_CloseManager = new TF_CloseManager(main.get());
    }

    static void settle()
    {
        // processEvents alone leaves deferred deletions waiting, so the posted DeferredDelete
        // events are sent too; windows closed by the last step are then gone before the next one
        // starts.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A saved project of one picture: path "A" with two index points of three slanting steps
    // each, path "B" with one of two. The file holds widths that no position gives: a reading
    // must work them out.
    QString writeProject()
    {
        // The picture is 300 by 120 pixels, so every point placed below lies on it.
        samples::CoreRecipe recipe;
        recipe.width = 300;
        recipe.height = 120;
        const QString picture = path(QStringLiteral("core.png"));
        EXPECT_TRUE(samples::makeCore(recipe).save(picture, "PNG"));
        // settle runs between the trigger and ActiveMDIChild, so the new project's window is there
        // and active when it is read.
        main->A_NewProject->trigger();
        settle();
        TF_SMDI* w = main->ActiveMDIChild();
        EXPECT_EQ(w->LoadImage(picture, true), 0);
        // The widths in the unit are worked out later from w->DPI, so the resolution is fixed
        // before any point is placed.
        w->document().setStartResolution(1200);
        TPath* a = w->PathList.front().get();
        a->Name = QStringLiteral("A");
        a->GUID = QStringLiteral("{A}");
        for (int i = 0; i < 2; ++i) {
            TIndex* index = addIndex(*a, QPoint(20 + 130 * i, 30 + 7 * i));
            // With m = 1, 2, 3, the y offset 5m - 2(m % 2) is 3, 10, 13, so the first index point
            // (20,30) gets rings at (51,33), (82,40), (113,43). Each step is 31 across but 3, 7, 3
            // down, which gives unequal widths such as hypot(31,3) ≈ 31.145.
            for (int m = 1; m <= 3; ++m)
                addMeasurement(*index, QPoint(20 + 130 * i + 31 * m, 30 + 7 * i + 5 * m - 2 * (m % 2)));
        }
        // Path "B" has its index point at (40,90), so its ring widths are hypot(37,11) and
        // hypot(36,-6).
        TPath* b = w->document().newPath(QStringLiteral("B"));
        b->GUID = QStringLiteral("{B}");
        TIndex* index = addIndex(*b, QPoint(40, 90));
        addMeasurement(*index, QPoint(77, 101));
        addMeasurement(*index, QPoint(113, 95));
        for (const auto& p : w->PathList)
            for (const auto& i : p->ObjectList) {
                // The index points get the wrong value as well as the rings, because each point's
                // width is checked, index points included.
                i->distance = 12345;
                for (const auto& m : i->ObjectList)
                    m->distance = 12345;
            }
        const QString file = path(QStringLiteral("core.jex4"));
        // The saved file is the one every row reopens; SaveProjectXML returns 0 on success.
        EXPECT_EQ(SaveProjectXML(w, file, false), 0);
        w->document().setChanged(false);
        // The window is closed so that each row opens its own copy of the file rather than finding
        // this window still open.
        closeWindow(w);
        return file;
    }

    void closeWindow(TF_SMDI* w)
    {
        w->document().setChanged(false); // nothing here is to be kept
        // The handler is registered before CloseMDI is triggered because the close-manager dialog
        // opens during that call.
        whenShown<TF_CloseManager>([](TF_CloseManager* d) { d->B_Ok->click(); });
        main->ActivateMDIChild(w);
        main->CloseMDI->trigger();
        settle();
    }

    static void clickAt(TF_SMDI* w, QPoint canvas, Qt::KeyboardModifiers keys = {})
    {
        // Canvas coordinates go through ToScreen, so the clicks land on the right point wherever
        // the picture is scrolled or scaled.
        const QPoint p = w->ToScreen(canvas);
        // A move with no button is fed to the window's handler before the click, so the click
        // comes at the position it last saw.
        w->PBMouseMove(Qt::NoButton, keys, p.x(), p.y());
        QTest::mouseClick(w->PB, Qt::LeftButton, keys, p);
    }

    static void dragWith(TF_SMDI* w, QPoint from, QPoint to, Qt::KeyboardModifiers keys)
    {
        const QPoint a = w->ToScreen(from);
        const QPoint b = w->ToScreen(to);
        // There is one move with the button and the modifiers held, then a release that carries no
        // modifiers.
        QTest::mousePress(w->PB, Qt::LeftButton, keys, a);
        w->PBMouseMove(Qt::LeftButton, keys, b.x(), b.y());
        QTest::mouseRelease(w->PB, Qt::LeftButton, {}, b);
    }

    static TMeasurement* measurementAt(TF_SMDI* w, int index, int m)
    {
        // The index and ring positions are zero-based and refer to the first path.
        return w->PathList.front()->ObjectList[size_t(index)]->ObjectList[size_t(m)].get();
    }

    static void selectInTree(TJEXObject* o)
    {
        // The object is selected alone and the tree is then updated, so the tree actions and the
        // Alt drags that follow act on it.
        F_Measurements->SelectOnly(o);
        F_Measurements->AM_MeasurementsUpdate();
    }

    // Every point's width against the distance to the point before it in its path, worked out
    // here; and the width in the chosen unit at the window's resolution, as the exports and the
    // tree show it.
    static void expectTrueWidths(TF_SMDI* w)
    {
        // The tree is checked only while the measurement window shows w; otherwise tree stays null
        // and only the point distances and the export are compared.
        MeasurementTreeModel* tree = F_Measurements->MDIForm() == w ? F_Measurements->measurementModel() : nullptr;
        for (const auto& path : w->PathList) {
            SCOPED_TRACE(path->Name.toStdString());
            std::vector<double> expected; // of the measurement points, in the unit
            // previous runs across index points and rings of the whole path and starts again for
            // each path, so a path's first point must have width 0. The second index point of "A",
            // (150,37), is measured from (113,43): hypot(37,-6) ≈ 37.48.
            const TJEXObject* previous = nullptr;
            auto check = [&](const TJEXObject& point) {
                const double pixels = previous ? std::hypot(double(point.Pos.x() - previous->Pos.x()),
                                                            double(point.Pos.y() - previous->Pos.y()))
                                               : 0.0;
                // The tolerance is in pixels, so a width only rounded or scaled from the file
                // fails here.
                EXPECT_NEAR(point.distance, pixels, 1e-9) << point.Name.toStdString();
                previous = &point;
                // Example: 31.145 pixels at 1200 per inch in unit 3 (1/100 mm) give 31.145 / 1200
                // * 2540 ≈ 65.92.
                return SettingUnits == 7 ? pixels : pixels / w->DPI * unitsPerInch(SettingUnits);
            };
            for (const auto& index : path->ObjectList) {
                // Index points are checked against their neighbours but do not enter expected,
                // because only rings appear in the tree and the export.
                check(*index);
                for (const auto& m : index->ObjectList) {
                    const double width = check(*m);
                    expected.push_back(width);
                    if (!tree)
                        continue;
                    const QModelIndex cell =
                        tree->indexFromNode(F_Measurements->GetNodeByObject(m.get()), MeasurementTreeModel::ColDistance);
                    // The cell must hold exactly the text FloatToStrF makes, with fixed notation,
                    // precision 4 and SettingDigits decimals.
                    EXPECT_EQ(cell.data().toString(), FloatToStrF(width, ffFixed, 4, SettingDigits))
                        << "tree row of " << m->Name.toStdString();
                }
            }
            // ringValues exports the path in the chosen unit at the window's resolution. The count
            // must match before the values are compared, with an error bound that grows with
            // widths above 1.
            const QVector<double> exported = exactWidthsOf(ringValues(*path, SettingUnits, w->DPI));
            ASSERT_EQ(exported.size(), qsizetype(expected.size()));
            for (qsizetype k = 0; k < exported.size(); ++k)
                EXPECT_NEAR(exported[k], expected[size_t(k)], 1e-9 * std::max(1.0, expected[size_t(k)])) << "ring " << k;
        }
    }
};

TEST_F(RingWidths, EveryChangeLeavesTheWidthsOfThePositionsAtTheWindowsResolution)
{
    // The pristine file is written once; each row copies it, so every change starts from the same
    // saved project with its wrong widths.
    const QString pristine = writeProject();
    ASSERT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
    samples::CoreRecipe recipe;
    recipe.width = 300;
    recipe.height = 120;
    // This JPG is the picture named by the older project file written next.
    ASSERT_TRUE(samples::makeCore(recipe).save(path(QStringLiteral("older.jpg")), "JPG"));
    // The older record format holds an image record, a resolution record of 2400 and five point
    // records; the import row expects exactly five points from them.
    testhelpers::writeFileBytes(path(QStringLiteral("older.jex")),
                                testhelpers::jex3ImageRecord("C:\\Kerne\\older.jpg") + testhelpers::jex3ResolutionRecord(2400)
                                    + testhelpers::jex3PointRecord(0, 10, 20, 1) + testhelpers::jex3PointRecord(1, 43, 24, 1)
                                    + testhelpers::jex3PointRecord(1, 70, 31, 1) + testhelpers::jex3PointRecord(0, 101, 22, 2)
                                    + testhelpers::jex3PointRecord(1, 133, 17, 2));

    struct Change {
        const char* what;
        // The run returns a window because the import opens a new window, which is then the one to
        // check.
        std::function<TF_SMDI*(TF_SMDI*)> run; // the window to look at afterwards
    };
    // Each change is applied alone to a freshly opened copy, so a failure points at that one
    // change.
    const Change changes[] = {
        {"the project read", [](TF_SMDI* w) { return w; }},
        {"an older project imported",
         [this](TF_SMDI*) {
             // A QAction whose text is the file path is handed to DynamicMenuExecute, which opens
             // the file as a menu entry does; the imported window then becomes the active child.
             QAction entry(path(QStringLiteral("older.jex")));
             main->DynamicMenuExecute(&entry);
             settle();
             TF_SMDI* imported = main->ActiveMDIChild();
             EXPECT_EQ(imported->Project->Filename, path(QStringLiteral("older.jex")));
             EXPECT_EQ(testhelpers::pointsOf(*imported->PathList.front()).size(), 5u);
             return imported;
         }},
        {"the resolution entered",
         [this](TF_SMDI* w) {
             // The answer is queued before the right click because the resolution is asked for
             // during that click.
             fake->answerInput(QStringLiteral("600"));
             w->SB_DPIMouseDown(Qt::RightButton);
             EXPECT_EQ(w->DPI, 600);
             return w;
         }},
        {"the unit chosen",
         [](TF_SMDI* w) {
             // Index 1 of the unit box must also set SettingUnits to 1, which the widths are then
             // converted with.
             F_Measurements->CB_Units->setCurrentIndex(1);
             EXPECT_EQ(SettingUnits, 1);
             return w;
         }},
        {"the picture moved left of the canvas origin",
         [](TF_SMDI* w) {
             const QPoint before = measurementAt(w, 0, 0)->Pos;
             // The picture moves by (-40, -9) and the points end up (40, 9) further along, so they
             // are rewritten too and their widths must follow.
             w->document().moveImages({w->StitchList.front().get()}, QPoint(-40, -9));
             w->UpdateArea();
             EXPECT_EQ(measurementAt(w, 0, 0)->Pos, before + QPoint(40, 9));
             return w;
         }},
        {"resampled to two thirds",
         [](TF_SMDI* w) {
             // 300 by 120 scaled to 200 by 80 shrinks both sides by two thirds.
             w->Resample(200, 80);
             return w;
         }},
        {"resampled wider only",
         [](TF_SMDI* w) {
             // Only x is scaled here, by 1.3, so a step of (31,3) becomes (40.3,3); slanted widths
             // change by different factors and cannot be scaled by one number.
             w->Resample(390, 120);
             return w;
         }},
        {"mirrored both ways",
         [](TF_SMDI* w) {
             w->Mirror(true);
             w->Mirror(false);
             return w;
         }},
        {"a border added",
         [](TF_SMDI* w) {
             w->AddBorder(7, 3, 0, 11, false, 0);
             return w;
         }},
        {"measuring clicks on the anchor line",
         [](TF_SMDI* w) {
             // Two clicks in anchor mode set the line. Strict anchoring is then switched on, and
             // the new index point with its two rings is placed by three clicks.
             w->A_AnchorPoint->trigger();
             clickAt(w, QPoint(10, 60));
             clickAt(w, QPoint(290, 75));
             w->SB_AnchorStrict->click();
             EXPECT_TRUE(w->SB_AnchorStrict->isChecked());
             w->A_NewIndex->trigger();
             clickAt(w, QPoint(200, 10));
             clickAt(w, QPoint(237, 110));
             clickAt(w, QPoint(251, 20));
             // With no current path the row records a failure and still returns w, so the widths
             // are checked without touching a null path.
             if (!w->CurrentPath) {
                 ADD_FAILURE() << "no current path";
                 return w;
             }
             const TIndex* index = w->CurrentPath->ObjectList.back().get();
             EXPECT_EQ(index->Pos.x(), 200);
             EXPECT_NE(index->Pos.y(), 10) << "snapped to the line";
             EXPECT_EQ(index->ObjectList.size(), 2u);
             return w;
         }},
        {"a point dragged with Alt",
         [](TF_SMDI* w) {
             // The ring is selected first so that the Alt drag moves it, and it must land exactly
             // on the offset of the drag.
             selectInTree(measurementAt(w, 0, 1));
             const QPoint from = measurementAt(w, 0, 1)->Pos;
             dragWith(w, from, from + QPoint(9, -4), Qt::AltModifier);
             EXPECT_EQ(measurementAt(w, 0, 1)->Pos, from + QPoint(9, -4));
             return w;
         }},
        {"an index point dragged with Alt and Shift, its rings along",
         [](TF_SMDI* w) {
             // The second index point of the first path is dragged with Alt and Shift, which the
             // row expects to move it by exactly (-12, 6).
             TIndex* index = w->PathList.front()->ObjectList[1].get();
             selectInTree(index);
             const QPoint from = index->Pos;
             dragWith(w, from, from + QPoint(-12, 6), Qt::AltModifier | Qt::ShiftModifier);
             EXPECT_EQ(index->Pos, from + QPoint(-12, 6));
             return w;
         }},
        {"tree: a measurement inserted, an index point inserted",
         [](TF_SMDI* w) {
             selectInTree(measurementAt(w, 0, 1));
             // A ring is inserted next to the second ring of the first index point. An index point
             // is then inserted at the first ring of the second, which makes three index points.
             F_Measurements->PM_InsertMeasurement->trigger();
             selectInTree(measurementAt(w, 1, 0));
             F_Measurements->A_InsertIndex->trigger();
             EXPECT_EQ(w->PathList.front()->ObjectList.size(), 3u);
             return w;
         }},
        {"tree: a measurement and an index point deleted",
         [this](TF_SMDI* w) {
             selectInTree(measurementAt(w, 0, 1));
             // Each delete asks for confirmation, so a Yes is queued before each trigger; deleting
             // one of the two index points leaves one.
             fake->answerMessage(mrYes);
             F_Measurements->PM_DeleteMeasurements->trigger();
             selectInTree(w->PathList.front()->ObjectList[0].get());
             fake->answerMessage(mrYes);
             F_Measurements->PM_DeleteIndex->trigger();
             EXPECT_EQ(w->PathList.front()->ObjectList.size(), 1u);
             return w;
         }},
        {"the link shows a ring of each path",
         [this](TF_SMDI* w) {
             // The message asks the link to show ring 4 of path {A} and ring 1 of path {B}; the
             // widths must stay as they were.
             main->Link->HandleMessage(RAXOMessage{{QStringLiteral("RAXO"), QStringLiteral("1"),
                                                       QStringLiteral("DRAGRING"), QString(), QStringLiteral("{A}"),
                                                       QStringLiteral("4"), QString(), QStringLiteral("{B}"),
                                                       QStringLiteral("1")}});
             return w;
         }},
    };
    // The row number gives each copy its own file name, since QFile::copy does not overwrite a
    // file that exists.
    int row = 0;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // The unit is reset both in the global and in the box because the unit row changes it and
        // rows must not depend on each other.
        SettingUnits = 3;
        F_Measurements->CB_Units->setCurrentIndex(3);
        const QString file = path(QStringLiteral("row%1.jex4").arg(++row));
        ASSERT_TRUE(QFile::copy(pristine, file));
        TF_SMDI* opened = main->ProcessLoadProject(file);
        ASSERT_NE(opened, nullptr);
        TF_SMDI* w = c.run(opened);
        // A fatal failure inside run only returns from the lambda, so it is checked here before
        // the window is used.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(w, nullptr);
        // The widths are checked right after the change and again once queued events have run, so
        // work done later by the event loop must keep them too.
        expectTrueWidths(w);
        settle();
        expectTrueWidths(w);
        // After an import both the imported and the opened window are closed, and the list must
        // then be empty so that the next row starts alone.
        if (w != opened)
            closeWindow(w);
        closeWindow(opened);
        ASSERT_TRUE(main->MDIChildren().isEmpty());
        EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
    }
}

} // namespace
