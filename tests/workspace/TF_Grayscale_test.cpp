// The grayscale dialog on an image window: what it shows when opened, the reactions of its
// controls, the preview against the chain run on a reduced copy, OK on the chosen image or on all,
// Cancel, and the zoom limits.
#include "workspace/TF_Grayscale.h"

#include "image/TFastDIB.h"
#include "project/TStitchObject.h"
#include "controls/TThinTrackBar.h"
#include "workspace/AdjustPreview.h"
#include "workspace/ImageCommands.h"
#include "workspace/TF_Histogram.h"

#include "support/ImageWindowTest.h"
#include "support/ModalDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

using testhelpers::whenShown;

// The same test as in the contrast tests: size and stride first, then all bytes, with the product
// taken in qint64.
bool sameBytesGrayscale(const TFastDIB& a, const TFastDIB& b)
{
    return a.Info.Header.Width == b.Info.Header.Width && a.AbsHeight == b.AbsHeight && a.BWidth == b.BWidth
        && std::memcmp(a.Bits, b.Bits, size_t(qint64(a.BWidth) * a.AbsHeight)) == 0;
}

std::unique_ptr<TFastDIB> copyOfGrayscale(const TFastDIB& d)
{
    auto c = std::make_unique<TFastDIB>();
    c->MakeCopy(d, true);
    return c;
}

// The expected result is ApplyGrayscaleChain run with the given settings on a copy, leaving the
// source as it was.
std::unique_ptr<TFastDIB> filtered(const TFastDIB& d, const GrayscaleSettings& s)
{
    auto c = copyOfGrayscale(d);
    ApplyGrayscaleChain(*c, s);
    return c;
}

class Grayscale : public testhelpers::ImageWindowTest {
protected:
    void SetUp() override
    {
        testhelpers::ImageWindowTest::SetUp();
        // Two 45 by 30 images at x 0 and 45, listed as disc0.bmp and disc1.bmp.
        for (int i = 0; i < 2; ++i) {
            auto so = std::make_unique<TStitchObject>();
            so->FD->LoadFromHandle(testhelpers::patterned(45, 30, i).convertToFormat(QImage::Format_RGB888));
            // FT starts equal to FD so that OK and Cancel can be checked against the tracker's
            // copy.
            so->FT->MakeCopy(*so->FD, true);
            so->filename = QStringLiteral("/scans/disc%1.bmp").arg(i);
            so->x = i * 45;
            so->Width = 45;
            so->Height = 30;
            w->document().addImage(std::move(so), false);
        }
        w->UpdateArea();
        for (const auto& so : w->StitchList)
            before.push_back(copyOfGrayscale(*so->FD));
    }
    void TearDown() override
    {
        // The dialog is kept between showings, so it is deleted here to keep its ticked groups out
        // of the next test.
        delete F_Grayscale.data();
        testhelpers::ImageWindowTest::TearDown();
    }

    std::vector<std::unique_ptr<TFastDIB>> before;
};

} // namespace

TEST_F(Grayscale, OpensWithFreeWeightsThresholdAndFirstImage)
{
    TF_Grayscale d;
    d.MDI = w;
    // This value is set before show, to prove that showing resets the threshold to 128.
    d.TB_Threshold->setValue(10);
    d.show();
    EXPECT_EQ(d.CB_PreviewImage->count(), 2);
    EXPECT_EQ(d.CB_PreviewImage->currentText(), QStringLiteral("disc0.bmp"));
    EXPECT_EQ(d.TB_Threshold->value(), 128);
    // The opening reduction is 3, so the 45-pixel image previews 15 pixels wide, as checked below.
    EXPECT_EQ(d.BW_Size, 3);
    EXPECT_TRUE(d.RB_Free->isChecked());
    // The Free weights are 30, 59 and 11, which sum to 100.
    EXPECT_EQ(d.SE_Red->value(), 30);
    EXPECT_EQ(d.SE_Green->value(), 59);
    EXPECT_EQ(d.SE_Blue->value(), 11);
    EXPECT_FALSE(d.GB_EdgeDetection->isVisible());
    EXPECT_EQ(d.GrayPreviewDIB->Info.Header.Width, 15);
    d.reject();
}

TEST_F(Grayscale, ControlsTickTheirGroupAndPresetsWriteTheWeights)
{
    TF_Grayscale d;
    d.MDI = w;
    d.show();
    // The Neutral preset ticks the grayscale group and writes the weights 33, 34 and 33.
    d.RB_Neutral->click();
    EXPECT_TRUE(d.CB_GrayScale->isChecked());
    EXPECT_TRUE(d.RB_Neutral->isChecked()) << "a preset's weights do not select Free";
    EXPECT_EQ(d.SE_Red->value(), 33);
    EXPECT_EQ(d.SE_Green->value(), 34);
    EXPECT_EQ(d.SE_Blue->value(), 33);
    // Editing a weight by hand after a preset switches the choice back to Free.
    d.SE_Red->setValue(40);
    EXPECT_TRUE(d.RB_Free->isChecked());

    d.SE_Higher->setValue(30);
    EXPECT_TRUE(d.CB_BrightnessSlicing->isChecked());
    d.CB_Bits[3]->click();
    EXPECT_TRUE(d.CB_Bitplane->isChecked());

    // The preview shows the chain as set, on the copy reduced three times.
    TFastDIB reduced;
    // The copy is reduced three times, the starting zoom, so it matches the preview.
    ReducedCopy(*before[0], reduced, 3);
    EXPECT_TRUE(sameBytesGrayscale(*d.GrayPreviewDIB, *filtered(reduced, d.Settings())));

    // Reset unticks all four groups, and the preview becomes the plain reduced copy.
    d.B_Reset->click();
    for (QCheckBox* c : {d.CB_BlackWhite, d.CB_GrayScale, d.CB_Bitplane, d.CB_BrightnessSlicing})
        EXPECT_FALSE(c->isChecked());
    EXPECT_TRUE(sameBytesGrayscale(*d.GrayPreviewDIB, reduced));
    d.reject();
}

// Each control inside a group ticks it, and the preview shows the chain as then set.
TEST_F(Grayscale, EveryControlInAGroupTicksItAndThePreviewFollows)
{
    TF_Grayscale d;
    d.MDI = w;
    d.show();
    TFastDIB reduced;
    ReducedCopy(*before[0], reduced, 3);
    const struct {
        const char* name;
        // A pointer to the checkbox member of the group that the row's control belongs to.
        QCheckBox* TF_Grayscale::*group;
        std::function<void(TF_Grayscale&)> use;
    } rows[] = {
        {"lower threshold", &TF_Grayscale::CB_BrightnessSlicing, [](TF_Grayscale& g) { g.SE_Lower->setValue(100); }},
        {"slice width", &TF_Grayscale::CB_BrightnessSlicing, [](TF_Grayscale& g) { g.SE_Higher->setValue(40); }},
        {"slice invert", &TF_Grayscale::CB_BrightnessSlicing, [](TF_Grayscale& g) { g.CB_InvertSlice->click(); }},
        {"slice keeps values", &TF_Grayscale::CB_BrightnessSlicing,
         [](TF_Grayscale& g) { g.CB_KeepGrayScalesSlice->click(); }},
        {"include slice", &TF_Grayscale::CB_BrightnessSlicing, [](TF_Grayscale& g) { g.CB_IncludeSlice->click(); }},
        {"bit 0", &TF_Grayscale::CB_Bitplane, [](TF_Grayscale& g) { g.CB_Bits[0]->click(); }},
        {"bits keep values", &TF_Grayscale::CB_Bitplane, [](TF_Grayscale& g) { g.CB_KeepGrayscales->click(); }},
        {"bits invert", &TF_Grayscale::CB_Bitplane, [](TF_Grayscale& g) { g.CB_Invert->click(); }},
        {"threshold", &TF_Grayscale::CB_BlackWhite, [](TF_Grayscale& g) {
             // The threshold row ticks its group with the group's own box first, then moves the
             // bar.
             g.CB_BlackWhite->click();
             g.TB_Threshold->setValue(60);
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts from Reset, so only the row's control can have ticked the group, as the
        // assert checks.
        d.B_Reset->click();
        ASSERT_FALSE((d.*r.group)->isChecked());
        r.use(d);
        EXPECT_TRUE((d.*r.group)->isChecked());
        EXPECT_TRUE(sameBytesGrayscale(*d.GrayPreviewDIB, *filtered(reduced, d.Settings())));
    }
    d.reject();
}

TEST_F(Grayscale, AnotherImageIsPreviewed)
{
    TF_Grayscale d;
    d.MDI = w;
    d.show();
    d.CB_GrayScale->click();
    d.CB_PreviewImage->setCurrentIndex(1);
    // The signal is emitted by hand because setCurrentIndex does not emit activated.
    emit d.CB_PreviewImage->activated(1);
    TFastDIB reduced;
    ReducedCopy(*before[1], reduced, 3);
    // The preview should be the second image reduced three times, with grayscale on.
    EXPECT_TRUE(sameBytesGrayscale(*d.GrayPreviewDIB, *filtered(reduced, d.Settings())));
    d.reject();
}

TEST_F(Grayscale, ShowingAndResetPutThePreviewBackInItsCorner)
{
    TF_Grayscale d;
    d.MDI = w;
    d.show();
    const struct {
        const char* name;
        std::function<void()> act;
    } rows[] = {
        {"shown again", [&d] {
             d.hide();
             d.show();
         }},
        {"Reset", [&d] { d.B_Reset->click(); }},
    };
    for (const auto& r : rows) {
        // Panning by (30,20) moves the offset from the corner (1,1) to (31,21). Each row's action
        // must then bring it back.
        d.PB_Preview->onPan(QPoint(30, 20));
        ASSERT_EQ(QPoint(d.BW_X, d.BW_Y), QPoint(31, 21));
        r.act();
        EXPECT_EQ(QPoint(d.BW_X, d.BW_Y), QPoint(1, 1)) << r.name;
    }
    d.reject();
}

TEST_F(Grayscale, ZoomStopsAtOneAndSixtyOne)
{
    TF_Grayscale d;
    d.MDI = w;
    d.show();
    // Each ZoomBy(120) lowers BW_Size by one, so two steps from 3 reach 1 and the rest are held
    // there. Each ZoomBy(-120) raises it by one: fifty-eight steps reach 61, and it stops there.
    for (int i = 0; i < 5; ++i)
        d.ZoomBy(120);
    EXPECT_EQ(d.BW_Size, 1);
    for (int i = 0; i < 80; ++i)
        d.ZoomBy(-120);
    EXPECT_EQ(d.BW_Size, 61);
    d.reject();
}

// Over the dialog or its preview a wheel step up zooms in, down out; a sideways step has no
// vertical part and does nothing.
TEST_F(Grayscale, WheelZoomsByItsVerticalPartOnly)
{
    TF_Grayscale d;
    d.MDI = w;
    d.show();
    const struct {
        QPoint angle;
        int size;
    } rows[] = {{{0, 120}, 2}, {{0, -120}, 4}, {{120, 0}, 3}, {{-120, 0}, 3}, {{-120, 120}, 2}};
    for (QWidget* target : {static_cast<QWidget*>(&d), static_cast<QWidget*>(d.PB_Preview)}) {
        for (const auto& r : rows) {
            SCOPED_TRACE(testing::Message() << r.angle.x() << "/" << r.angle.y() << (target == &d ? " on the dialog" : " on the preview"));
            // BW_Size is set directly rather than by zooming, so every row starts from 3.
            d.BW_Size = 3;
            QWheelEvent wheel(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), r.angle, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &wheel);
            EXPECT_EQ(d.BW_Size, r.size);
        }
    }
    d.reject();
}

TEST_F(Grayscale, OkFiltersTheChosenImageOrAll)
{
    struct Case {
        const char* name;
        bool all;
        int chosen;
    };
    const Case cases[] = {{"chosen second image", false, 1}, {"all images", true, 0}};
    for (const Case& c : cases) {
        for (size_t i = 0; i < 2; ++i) {
            // Each case restores the pixels and flags from the baselines, because the previous
            // case's OK changed them.
            w->StitchList[i]->FD->MakeCopy(*before[i], true);
            w->StitchList[i]->ImageChanged = false;
        }
        GrayscaleSettings expected;
        whenShown<TF_Grayscale>([&](TF_Grayscale* d) {
            d->CB_PreviewImage->setCurrentIndex(c.chosen);
            d->CB_ApplyAll->setChecked(c.all);
            d->CB_BlackWhite->click();
            d->TB_Threshold->setValue(90);
            // The settings are read just before OK, so the expectation uses what the dialog
            // applied.
            expected = d->Settings();
            d->B_Ok->click();
        });
        GrayscaleCommand(*w);
        ASSERT_TRUE(expected.BlackWhite) << c.name;
        for (size_t i = 0; i < 2; ++i) {
            const bool changes = c.all || int(i) == c.chosen;
            const TStitchObject& so = *w->StitchList[i];
            // Changed images must equal the chain run on the full-size baseline; the others keep
            // their bytes.
            EXPECT_TRUE(sameBytesGrayscale(*so.FD, changes ? *filtered(*before[i], expected) : *before[i])) << c.name << ", image " << i;
            // FT must equal FD whether or not the image changed.
            EXPECT_TRUE(sameBytesGrayscale(*so.FT, *so.FD)) << c.name << ": the tracker's copy follows, image " << i;
            EXPECT_EQ(so.ImageChanged, changes) << c.name << ", image " << i;
        }
        // The group stays ticked for the next showing; untick it for the next case.
        F_Grayscale->CB_BlackWhite->setChecked(false);
    }
}

// The histogram opened alongside goes with the dialog.
TEST_F(Grayscale, ClosingClosesTheHistogram)
{
    F_Histogram = new TF_Histogram;
    F_Histogram->show();
    TF_Grayscale d;
    d.MDI = w;
    d.show();
    // Rejecting the dialog also hides the histogram shown alongside.
    d.reject();
    EXPECT_FALSE(F_Histogram->isVisible());
    delete F_Histogram.data();
}

TEST_F(Grayscale, CancelChangesNothing)
{
    whenShown<TF_Grayscale>([](TF_Grayscale* d) {
        d->CB_ApplyAll->setChecked(true);
        // The grayscale group is ticked with ApplyAll set, and then Cancel is clicked. Neither
        // image nor its tracker copy changes, and no image is marked changed.
        d->CB_GrayScale->click();
        d->B_Cancel->click();
    });
    GrayscaleCommand(*w);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(sameBytesGrayscale(*w->StitchList[i]->FD, *before[i]));
        EXPECT_TRUE(sameBytesGrayscale(*w->StitchList[i]->FT, *before[i])) << "the tracker keeps its copy";
        EXPECT_FALSE(w->StitchList[i]->ImageChanged);
    }
}
