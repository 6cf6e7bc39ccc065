// The Image menu's commands on an image window with their dialogs (amount, border, resample,
// rotate): the dialogs' own reactions, the gates, Cancel, and that OK runs the operation with the
// dialog's values, checked against the operation run directly on a copy.
#include "workspace/ImageCommands.h"
#include "workspace/TF_SMDI.h"

#include "image/Geometry.h"
#include "image/NeighbourFilters.h"
#include "image/Resample.h"
#include "image/TFastDIB.h"
#include "project/JEX4_Objects.h"
#include "controls/TColorPickerButton.h"
#include "controls/TFloatEdit.h"
#include "controls/TF_Progress.h"
#include "controls/TThinTrackBar.h"
#include "workspace/TF_AddBorder.h"
#include "workspace/TF_Resample.h"
#include "workspace/TF_Rotate.h"
#include "workspace/TF_SelectAmount.h"

#include "support/ImageWindowTest.h"
#include "support/ModalDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

using testhelpers::fdPixel;
using testhelpers::whenShown;

// Same size and same bytes, padding included.
::testing::AssertionResult sameImage(const TFastDIB& a, const TFastDIB& b)
{
    // Width comes from the header and height from AbsHeight, since a DIB header's height may carry
    // a sign for the row order.
    if (a.Info.Header.Width != b.Info.Header.Width || a.AbsHeight != b.AbsHeight)
        return ::testing::AssertionFailure() << "sizes " << a.Info.Header.Width << " x " << a.AbsHeight << " and "
                                             << b.Info.Header.Width << " x " << b.AbsHeight;
    // Scans row by row through fdPixel and names the first differing pixel, so a failure points at
    // where the two images part.
    for (int y = 0; y < a.AbsHeight; ++y)
        for (int x = 0; x < a.Info.Header.Width; ++x)
            if (fdPixel(a, x, y) != fdPixel(b, x, y))
                return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << ")";
    return ::testing::AssertionSuccess();
}

// Each test adds its own images to the base fixture's window and answers the commands' modal
// dialogs through whenShown handlers armed beforehand.
class ImageCommands : public testhelpers::ImageWindowTest {
protected:
    void TearDown() override
    {
        // The dialogs live for the run; the next test makes its own over its own window.
        delete F_SelectAmount.data();
        delete F_AddBorder.data();
        delete F_Resample.data();
        testhelpers::ImageWindowTest::TearDown();
    }

    TStitchObject* addImage(const QImage& img, int x = 0)
    {
        // Builds a stitch object of the picture's size at column x; the pixels go in as RGB888,
        // and UpdateArea lets the window take in the new image.
        auto so = std::make_unique<TStitchObject>();
        so->FD->LoadFromHandle(img.convertToFormat(QImage::Format_RGB888)); // project images are 24-bit
        so->x = x;
        so->Width = img.width();
        so->Height = img.height();
        // The raw pointer is taken before the move, because std::move empties the unique_ptr.
        TStitchObject* raw = so.get();
        w->document().addImage(std::move(so), false);
        w->UpdateArea();
        return raw;
    }

    // A copy of the first image's pixels as they are now.
    std::unique_ptr<TFastDIB> firstCopy()
    {
        // The copy is owned by the test, so later commands on the window leave it as the picture
        // from before.
        auto copy = std::make_unique<TFastDIB>();
        copy->MakeCopy(*w->StitchList.front()->FD, true);
        return copy;
    }

    void addIndexPoint()
    {
        // An index object at (3, 3) on the first path, with its Path back-pointer set; the gate
        // test expects its presence to make the commands refuse with EmptyProjectText.
        auto i = std::make_unique<TIndex>();
        i->Pos = {3, 3};
        i->Path = w->PathList.front().get();
        w->PathList.front()->ObjectList.push_back(std::move(i));
    }
};

} // namespace

// ---- the dialogs ----

TEST_F(ImageCommands, BorderDialogSymmetricCopiesLeftIntoTheOthers)
{
    // Ticking Symmetric copies Left into Top, Right and Bottom and disables them; while it is
    // ticked they follow Left; clearing it re-enables them, and they keep 7 when Left moves to 3.
    TF_AddBorder d;
    d.SE_Left->setValue(15);
    d.CB_Symmetric->click();
    for (QSpinBox* e : {d.SE_Top, d.SE_Right, d.SE_Bottom}) {
        EXPECT_EQ(e->value(), 15);
        EXPECT_FALSE(e->isEnabled());
    }
    d.SE_Left->setValue(7);
    EXPECT_EQ(d.SE_Bottom->value(), 7);
    d.CB_Symmetric->click();
    d.SE_Left->setValue(3);
    EXPECT_EQ(d.SE_Top->value(), 7) << "cleared: the other sides keep their widths";
    EXPECT_TRUE(d.SE_Top->isEnabled());
}

TEST_F(ImageCommands, ResampleDialogKeepsTheAspectRatio)
{
    // 1000 x 800 is a ratio of 1.25, shown with the locale's decimal point; the dialog starts in
    // pixel mode with the percent group disabled.
    addImage(testhelpers::patterned(1000, 800));
    TF_Resample d;
    d.f = w;
    d.show();
    EXPECT_EQ(d.CB_Keep->text(), QStringLiteral("Keep aspect ratio (1") + QLocale().decimalPoint() + QStringLiteral("25:1)"));
    EXPECT_EQ(d.SE_PixelWidth->value(), 1000);
    EXPECT_EQ(d.SE_PixelHeight->value(), 800);
    EXPECT_TRUE(d.GB_PixelSize->isEnabled());
    EXPECT_FALSE(d.GB_Percent->isEnabled());

    // With the box ticked each pixel field drives the other: width 500 gives 500 / 1.25 = 400, and
    // height 200 gives 200 x 1.25 = 250.
    d.SE_PixelWidth->setValue(500);
    EXPECT_EQ(d.SE_PixelHeight->value(), 400);
    d.SE_PixelHeight->setValue(200);
    EXPECT_EQ(d.SE_PixelWidth->value(), 250);

    // In percent mode 50 percent of width also sets 50 percent of height, and the pixel fields
    // become 500 x 400.
    d.RB_Percent->click();
    EXPECT_FALSE(d.GB_PixelSize->isEnabled());
    EXPECT_TRUE(d.GB_Percent->isEnabled());
    d.SE_PercentX->setValue(50);
    EXPECT_EQ(d.SE_PercentY->value(), 50);
    EXPECT_EQ(d.SE_PixelWidth->value(), 500);
    EXPECT_EQ(d.SE_PixelHeight->value(), 400);

    // With the box cleared, percent height 25 changes only the height, 25 percent of 800 being
    // 200, while the width stays 500.
    d.CB_Keep->setChecked(false);
    d.SE_PercentY->setValue(25);
    EXPECT_EQ(d.SE_PercentX->value(), 50);
    EXPECT_EQ(d.SE_PixelHeight->value(), 200);
    EXPECT_EQ(d.SE_PixelWidth->value(), 500);
    // B_OkClick stores the pixel fields as resultX and resultY.
    d.B_OkClick();
    EXPECT_EQ(d.resultX, 500);
    EXPECT_EQ(d.resultY, 200);

    // Shown again: the image's size and 100 percent, typed in pixels.
    d.show();
    EXPECT_EQ(d.SE_PixelWidth->value(), 1000);
    EXPECT_EQ(d.SE_PercentY->value(), 100);
    EXPECT_TRUE(d.RB_Pixel->isChecked());
    EXPECT_TRUE(d.GB_PixelSize->isEnabled());
    EXPECT_FALSE(d.GB_Percent->isEnabled());
}

TEST_F(ImageCommands, ResampleDialogWithTheBoxClearedChangesEachFieldAlone)
{
    addImage(testhelpers::patterned(1000, 800));
    TF_Resample d;
    d.f = w;
    const struct {
        const char* field;
        QSpinBox* TF_Resample::*edit;
        int value;
        int width, height, percentX, percentY; // afterwards
    } rows[] = {
        {"width", &TF_Resample::SE_PixelWidth, 500, 500, 800, 100, 100},
        {"height", &TF_Resample::SE_PixelHeight, 200, 1000, 200, 100, 100},
        // A percentage always sets its own pixel field.
        {"percent width", &TF_Resample::SE_PercentX, 50, 500, 800, 50, 100},
        {"percent height", &TF_Resample::SE_PercentY, 25, 1000, 200, 100, 25},
    };
    // Each row shows the dialog again, which resets it to 1000 x 800 and 100 percent, then clears
    // the box and sets one field through a pointer to member; a percent field also sets its own
    // pixel field, 50 percent of 1000 giving 500.
    for (const auto& r : rows) {
        d.show();
        d.CB_Keep->setChecked(false);
        (d.*r.edit)->setValue(r.value);
        EXPECT_EQ(d.SE_PixelWidth->value(), r.width) << r.field;
        EXPECT_EQ(d.SE_PixelHeight->value(), r.height) << r.field;
        EXPECT_EQ(d.SE_PercentX->value(), r.percentX) << r.field;
        EXPECT_EQ(d.SE_PercentY->value(), r.percentY) << r.field;
        d.hide();
    }
}

// The side kept by the aspect box is rounded to the nearest pixel, from either field, whatever the image's height.
TEST_F(ImageCommands, ResampleDialogRoundsTheKeptSide)
{
    // Each row empties the window and adds its image before showing the dialog, so the dialog
    // reads that size; 1001 x 800 is a ratio of 1.25125, making width 500 a height of 399.6,
    // rounded to 400, and height 333 a width of 416.67, rounded to 417.
    TF_Resample d;
    d.f = w;
    using R = TF_Resample;
    const struct {
        const char* name;
        QSize image;
        QSpinBox* TF_Resample::*edit;
        int value;
        QSpinBox* TF_Resample::*kept;
        int expected;
    } rows[] = {
        {"width 500 gives a height of 399.6", {1001, 800}, &R::SE_PixelWidth, 500, &R::SE_PixelHeight, 400},
        {"width 300 gives a height of 239.76", {1001, 800}, &R::SE_PixelWidth, 300, &R::SE_PixelHeight, 240},
        {"height 333 gives a width of 416.67", {1001, 800}, &R::SE_PixelHeight, 333, &R::SE_PixelWidth, 417},
        {"a one-pixel row keeps its ratio too", {40, 1}, &R::SE_PixelHeight, 2, &R::SE_PixelWidth, 80},
    };
    for (const auto& r : rows) {
        while (!w->StitchList.empty()) w->document().takeBackImage(w->StitchList.back().get());
        addImage(testhelpers::patterned(r.image.width(), r.image.height()));
        d.show();
        (d.*r.edit)->setValue(r.value);
        EXPECT_EQ((d.*r.kept)->value(), r.expected) << r.name;
        d.hide();
    }
}

TEST_F(ImageCommands, AmountDialogGoesFromOneToTenAndEnterCancels)
{
    // The amount bar clamps to 1..10: 0 becomes 1 and 11 becomes 10.
    TF_SelectAmount d;
    d.TB_Amount->setValue(0);
    EXPECT_EQ(d.TB_Amount->value(), 1) << "every amount runs the filter at least once";
    d.TB_Amount->setValue(11);
    EXPECT_EQ(d.TB_Amount->value(), 10);

    addImage(testhelpers::patterned(20, 10));
    const auto before = firstCopy();
    bool closed = false;
    // The handler runs once the modal dialog is up; if Return did not close it, reject ends it, so
    // SharpenCommand still returns and the checks fail rather than block.
    whenShown<TF_SelectAmount>([&closed](TF_SelectAmount* s) {
        QTest::keyClick(s, Qt::Key_Return);
        closed = !s->isVisible();
        if (!closed)
            s->reject();
    });
    SharpenCommand(*w);
    EXPECT_TRUE(closed) << "Enter answers the dialog";
    EXPECT_TRUE(sameImage(*w->StitchList.front()->FD, *before)) << "and it is Cancel's";
    EXPECT_FALSE(w->StitchList.front()->ImageChanged);
}

TEST_F(ImageCommands, RotateDialogAngleEditSelectsFree)
{
    // A new rotate dialog starts at 90 degrees clockwise; clicking into the angle edit switches
    // the choice to free.
    TF_Rotate d;
    d.show();
    QApplication::setActiveWindow(&d);
    EXPECT_TRUE(d.RB_90->isChecked());
    EXPECT_TRUE(d.CB_Clockwise->isChecked());
    QTest::mouseClick(d.FE_Angle, Qt::LeftButton);
    EXPECT_TRUE(d.RB_Free->isChecked());
    // The whole angle is selected, so that what is typed replaces it.
    QCoreApplication::processEvents();
    EXPECT_EQ(d.FE_Angle->selectedText(), d.FE_Angle->text());
    // Typing over the selection leaves 45, not the old angle with 45 appended.
    QTest::keyClicks(d.FE_Angle, QStringLiteral("45"));
    EXPECT_EQ(d.FE_Angle->Value(), 45);
}

// ---- the commands ----

TEST_F(ImageCommands, GatesRefuseSeveralImagesAndMeasurements)
{
    // The commands are plain function pointers, so one loop runs all three gates.
    struct Case {
        const char* name;
        void (*command)(TF_SMDI&);
    };
    const Case commands[] = {{"border", &AddBorderCommand},
                             {"resample", &ResampleCommand},
                             {"rotate", &RotateCommand}};
    // Two images side by side make each command answer with SingleImagesText.
    addImage(testhelpers::patterned(20, 10));
    addImage(testhelpers::patterned(20, 10, 1), 20);
    for (const Case& c : commands) {
        c.command(*w);
        // QList::value gives an empty string when no message was shown, so a missing message fails
        // the comparison instead of reading out of range.
        EXPECT_EQ(dialogs->shownTexts().value(dialogs->shownTexts().size() - 1), SingleImagesText) << c.name;
    }
    // With one image left and a measurement added, the answer becomes EmptyProjectText; six
    // messages in all, and the image untouched.
    w->document().takeBackImage(w->StitchList.back().get());
    addIndexPoint();
    const auto before = firstCopy();
    for (const Case& c : commands) {
        c.command(*w);
        EXPECT_EQ(dialogs->shownTexts().value(dialogs->shownTexts().size() - 1), EmptyProjectText) << c.name;
    }
    EXPECT_EQ(dialogs->shownTexts().size(), 6);
    EXPECT_TRUE(sameImage(*w->StitchList.front()->FD, *before));
    EXPECT_FALSE(w->StitchList.front()->ImageChanged);
}

TEST_F(ImageCommands, CancelLeavesTheImage)
{
    struct Case {
        const char* name;
        void (*command)(TF_SMDI&);
        std::function<void()> answer;
    };
    // Border and resample change a field before Cancel, so a value typed but not confirmed must
    // not reach the image; soften is ended through reject rather than through its button.
    const Case cases[] = {
        {"sharpen", &SharpenCommand, [] { whenShown<TF_SelectAmount>([](auto* d) { d->B_Cancel->click(); }); }},
        {"soften", &SoftenCommand, [] { whenShown<TF_SelectAmount>([](auto* d) { d->reject(); }); }},
        {"border", &AddBorderCommand, [] { whenShown<TF_AddBorder>([](auto* d) {
             d->SE_Left->setValue(5);
             d->B_Cancel->click();
         }); }},
        {"resample", &ResampleCommand, [] { whenShown<TF_Resample>([](auto* d) {
             d->SE_PixelWidth->setValue(3);
             d->B_Cancel->click();
         }); }},
        {"rotate", &RotateCommand, [] { whenShown<TF_Rotate>([](auto* d) { d->B_Cancel->click(); }); }},
    };
    addImage(testhelpers::patterned(20, 10));
    const auto before = firstCopy();
    for (const Case& c : cases) {
        c.answer();
        c.command(*w);
        EXPECT_TRUE(sameImage(*w->StitchList.front()->FD, *before)) << c.name;
        EXPECT_FALSE(w->StitchList.front()->ImageChanged) << c.name;
    }
    // Cancel raises no message box in any case.
    EXPECT_TRUE(dialogs->shownTexts().isEmpty());
}

TEST_F(ImageCommands, SharpenAndSoftenRunAsOftenAsTheAmountSays)
{
    addImage(testhelpers::patterned(30, 20));
    addImage(testhelpers::patterned(30, 20, 5), 30);
    // The expected images run the filters directly on copies, sharpen three times at strength 1
    // and then soften twice, for both images, since each command works on every image of the
    // window.
    std::vector<std::unique_ptr<TFastDIB>> expected;
    for (const auto& so : w->StitchList) {
        auto e = std::make_unique<TFastDIB>();
        e->MakeCopy(*so->FD, true);
        for (int i = 0; i < 3; ++i)
            SharpenPixels(*e, 1);
        for (int i = 0; i < 2; ++i)
            SoftenPixels(*e);
        expected.push_back(std::move(e));
    }
    whenShown<TF_SelectAmount>([](TF_SelectAmount* d) {
        d->TB_Amount->setValue(3);
        d->B_Apply->click();
    });
    SharpenCommand(*w);
    whenShown<TF_SelectAmount>([](TF_SelectAmount* d) {
        // Sharpen and soften share the amount bar, so soften opens at the 3 left by sharpen.
        EXPECT_EQ(d->TB_Amount->value(), 3) << "the amount stays from the last use";
        d->TB_Amount->setValue(2);
        d->B_Apply->click();
    });
    SoftenCommand(*w);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(sameImage(*w->StitchList[i]->FD, *expected[i])) << "image " << i;
        EXPECT_TRUE(w->StitchList[i]->ImageChanged);
    }
}

TEST_F(ImageCommands, AddBorderTakesTheDialogsWidthsAndColour)
{
    addImage(testhelpers::patterned(100, 50));
    const auto before = firstCopy();
    // Top 99 is overwritten when Symmetric copies Left's 10 to every side, so 100 x 50 becomes 120
    // x 70 and the first pixel moves to (10, 10).
    whenShown<TF_AddBorder>([](TF_AddBorder* d) {
        d->SE_Left->setValue(10);
        d->SE_Top->setValue(99);
        d->CB_Symmetric->click();
        // Read as $00BBGGRR, 0x00302010 is red 0x10, green 0x20 and blue 0x30, hence qRgb(0x10,
        // 0x20, 0x30) below.
        d->CPB->setColor(0x00302010); // $00BBGGRR
        d->B_Ok->click();
    });
    AddBorderCommand(*w);
    const TStitchObject& so = *w->StitchList.front();
    ASSERT_EQ(so.FD->Info.Header.Width, 120);
    ASSERT_EQ(so.FD->AbsHeight, 70);
    EXPECT_EQ(so.Width, 120);
    EXPECT_EQ(fdPixel(*so.FD, 0, 0), qRgb(0x10, 0x20, 0x30));
    EXPECT_EQ(fdPixel(*so.FD, 119, 69), qRgb(0x10, 0x20, 0x30));
    EXPECT_EQ(fdPixel(*so.FD, 10, 10), fdPixel(*before, 0, 0));
    EXPECT_EQ(fdPixel(*so.FD, 109, 59), fdPixel(*before, 99, 49));
    EXPECT_TRUE(so.ImageChanged);
}

TEST_F(ImageCommands, AddBorderPutsEachWidthOnItsSide)
{
    addImage(testhelpers::patterned(100, 50));
    const auto before = firstCopy();
    // Symmetric is cleared first if ticked, so that each side keeps its own width.
    whenShown<TF_AddBorder>([](TF_AddBorder* d) {
        if (d->CB_Symmetric->isChecked())
            d->CB_Symmetric->click();
        d->SE_Left->setValue(1);
        d->SE_Left->setValue(0); // a side may have none
        d->SE_Top->setValue(2);
        d->SE_Right->setValue(3);
        d->SE_Bottom->setValue(4);
        d->CPB->setColor(0x00302010);
        d->B_Ok->click();
    });
    AddBorderCommand(*w);
    const TFastDIB& fd = *w->StitchList.front()->FD;
    // Left 0 and right 3 give 100 + 3 = 103 columns; top 2 and bottom 4 give 50 + 6 = 56 rows, so
    // the original (0, 0) lands at (0, 2) and (99, 49) at (99, 51).
    ASSERT_EQ(fd.Info.Header.Width, 103);
    ASSERT_EQ(fd.AbsHeight, 56);
    const QRgb border = qRgb(0x10, 0x20, 0x30);
    EXPECT_EQ(fdPixel(fd, 0, 2), fdPixel(*before, 0, 0)) << "left 0, top 2";
    EXPECT_EQ(fdPixel(fd, 99, 51), fdPixel(*before, 99, 49));
    EXPECT_EQ(fdPixel(fd, 0, 1), border);
    EXPECT_EQ(fdPixel(fd, 100, 51), border) << "right 3";
    EXPECT_EQ(fdPixel(fd, 99, 52), border) << "bottom 4";
}

TEST_F(ImageCommands, ResampleTakesTheDialogsSizeAndAsksBeforeChangingTheAspect)
{
    // percentY 0 leaves the aspect box ticked with only percentX typed; a non-zero answer is
    // queued for the aspect question and must be used up.
    const struct {
        const char* name;
        QSize image;
        int percentX, percentY; // percentY 0: the aspect box keeps it
        int answer;             // to the aspect question; 0: none may be asked
        QSize size;
        int dpi;
    } rows[] = {
        {"aspect kept", {1000, 800}, 50, 0, 0, {500, 400}, 600},
        {"aspect changed, declined", {1000, 800}, 50, 100, mrNo, {1000, 800}, 1200},
        {"aspect changed, accepted", {1000, 800}, 50, 100, mrYes, {500, 800}, 600},
        {"a pixel of rounding is no change", {1001, 800}, 33, 0, 0, {330, 264}, 396},
    };
    // The DPI follows the width's scale from 1200: 50 percent gives 600, a declined change keeps
    // the size and 1200, and 1001 at 33 percent gives 330 x 264 at 396, a rounding that raises no
    // aspect question.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        while (!w->StitchList.empty()) w->document().takeBackImage(w->StitchList.back().get());
        // Each row starts from 1200 DPI, so the expected DPI depends on that row alone.
        w->document().setStartResolution(1200);
        addImage(testhelpers::patterned(r.image.width(), r.image.height()));
        const auto before = firstCopy();
        // Messages pile up over the rows, so the aspect question is counted from here on.
        const int asked = int(dialogs->shownTexts().count(AspectChangeText));
        if (r.answer)
            dialogs->answerMessage(r.answer);
        whenShown<TF_Resample>([&r](TF_Resample* d) {
            d->RB_Percent->click();
            d->CB_Keep->setChecked(r.percentY == 0);
            d->SE_PercentX->setValue(r.percentX);
            if (r.percentY)
                d->SE_PercentY->setValue(r.percentY);
            d->B_Ok->click();
        });
        ResampleCommand(*w);
        EXPECT_EQ(dialogs->shownTexts().count(AspectChangeText) - asked, r.answer ? 1 : 0);
        // No queued answer may be left over, so a queued answer means the question was asked
        // exactly once.
        EXPECT_EQ(dialogs->unusedAnswers(), 0);
        TFastDIB expected;
        expected.SetSize(r.size.width(), r.size.height(), 24);
        // The expected pixels come from ResizeNearest on the copy at the row's size; for the
        // declined row that is the unchanged size.
        ResizeNearest(*before, expected);
        EXPECT_TRUE(sameImage(*w->StitchList.front()->FD, expected));
        EXPECT_EQ(QSize(w->StitchList.front()->Width, w->StitchList.front()->Height), r.size);
        EXPECT_EQ(w->DPI, r.dpi);
    }
}

// Each choice of the dialog against the operation it must run, on a copy of the picture.
TEST_F(ImageCommands, RotateMapsTheChoiceToTheOperation)
{
    struct Case {
        const char* name;
        int button; // 0: 90, 1: 180, 2: 270, 3: free
        bool clockwise;
        double angle;
        std::function<void(const TFastDIB&, TFastDIB&)> expected;
    };
    // Builds the free-rotation reference: RotatedSize sizes the target, then RotateAngle turns it
    // by the same angle.
    auto free = [](double angle) {
        return [angle](const TFastDIB& src, TFastDIB& dst) {
            RotatedSize(src, dst, angle);
            RotateAngle(src, dst, true, angle);
        };
    };
    // Only 90 degrees uses the quarter-turn operations; 180 and 270 go through the free rotation,
    // and a counter-clockwise angle a runs as 360 - a clockwise, so 270 becomes 90 and 30 becomes
    // 330.
    const Case cases[] = {
        {"90 clockwise", 0, true, 0, [](const TFastDIB& s, TFastDIB& d) { Rotate90CW(s, d); }},
        {"90 counter-clockwise", 0, false, 0, [](const TFastDIB& s, TFastDIB& d) { Rotate90CCW(s, d); }},
        {"180", 1, false, 0, free(180)},
        {"270 clockwise", 2, true, 0, free(270)},
        {"270 counter-clockwise turns 90 through the free rotation", 2, false, 0, free(90)},
        {"free 30 clockwise", 3, true, 30, free(30)},
        {"free 30 counter-clockwise is 330 clockwise", 3, false, 30, free(330)},
    };
    for (const Case& c : cases) {
        while (!w->StitchList.empty()) w->document().takeBackImage(w->StitchList.back().get());
        addImage(testhelpers::patterned(31, 17, 2));
        const auto before = firstCopy();
        whenShown<TF_Rotate>([&c](TF_Rotate* d) {
            QRadioButton* buttons[] = {d->RB_90, d->RB_180, d->RB_270, d->RB_Free};
            buttons[c.button]->setChecked(true);
            d->CB_Clockwise->setChecked(c.clockwise);
            d->FE_Angle->setValue(c.angle);
            d->B_Ok->click();
        });
        RotateCommand(*w);
        TFastDIB expected;
        c.expected(*before, expected);
        EXPECT_TRUE(sameImage(*w->StitchList.front()->FD, expected)) << c.name;
        // The object's Width must follow its rotated pixels.
        EXPECT_EQ(w->StitchList.front()->Width, expected.Info.Header.Width) << c.name;
    }
}

// ---- wide scans ----

// 40000 pixels wide: 16.16 positions of 32 bits would wrap beyond 32767.
TEST_F(ImageCommands, OperationsOnImagesWiderThan32767Pixels)
{
    constexpr int W = 40000, H = 3;
    // Red and green hold the low and high bytes of x and blue holds 50 times y, so each pixel
    // tells where it came from.
    auto colour = [](int x, int y) { return qRgb(x & 255, (x >> 8) & 255, y * 50); };
    QImage img(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            img.setPixel(x, y, colour(x, y));

    addImage(img);
    // Clockwise quarter turn: 40000 x 3 becomes 3 x 40000, and the top row's last pixel,
    // colour(39999, 0), ends at the bottom of the right column.
    w->Rotate90(true);
    const TFastDIB* fd = w->StitchList.front()->FD.get();
    ASSERT_EQ(fd->Info.Header.Width, H);
    ASSERT_EQ(fd->AbsHeight, W);
    EXPECT_EQ(fdPixel(*fd, H - 1, W - 1), colour(W - 1, 0)) << "clockwise: the top row becomes the right column";

    while (!w->StitchList.empty()) w->document().takeBackImage(w->StitchList.back().get());
    addImage(img);
    // About the centre x = 20000, column x samples 2 x 20000 - x = W - x; row 1 is the centre row
    // and maps to itself, and the listed columns straddle 32767.
    w->RotateFree(180, true);
    fd = w->StitchList.front()->FD.get();
    ASSERT_EQ(fd->Info.Header.Width, W);
    // The turn is about the centre pixel (W div 2, H div 2): column x samples W - x exactly.
    for (int x : {1, 20000, 32767, 32768, 39999})
        EXPECT_EQ(fdPixel(*fd, x, 1), colour(W - x, 1)) << "column " << x;

    while (!w->StitchList.empty()) w->document().takeBackImage(w->StitchList.back().get());
    addImage(img);
    // As the checks read it, the widths are left 2, top 1, right 3 and bottom 1 in black: the
    // width grows by 5, source (39999, 0) lands at (40001, 1), and column W + 4 is border.
    w->AddBorder(2, 1, 3, 1, false, 0);
    fd = w->StitchList.front()->FD.get();
    ASSERT_EQ(fd->Info.Header.Width, W + 5);
    EXPECT_EQ(fdPixel(*fd, 39999 + 2, 1), colour(39999, 0));
    EXPECT_EQ(fdPixel(*fd, W + 4, 2), qRgb(0, 0, 0));

    while (!w->StitchList.empty()) w->document().takeBackImage(w->StitchList.back().get());
    addImage(img);
    // At half width, column x covers source columns 2x and 2x + 1 and takes 2x + 1, so column
    // 16384 reads 32769, beyond 32767.
    w->Resample(W / 2, H);
    fd = w->StitchList.front()->FD.get();
    ASSERT_EQ(fd->Info.Header.Width, W / 2);
    for (int x : {0, 16384, 19999})
        EXPECT_EQ(fdPixel(*fd, x, 2), colour(2 * x + 1, 2)) << "column " << x << " samples the centre of its span";
}

// A turn of a big picture drives the progress box band by band and puts the box back as it was.
TEST_F(ImageCommands, FreeRotationOfABigPictureStepsTheProgressBox)
{
    // The progress box is a global that the rotation drives; the test creates it here and deletes
    // it at the end.
    F_Progress = new TF_Progress;
    addImage(QImage(2000, 2000, QImage::Format_RGB888));
    int shownWhileWorking = 0;
    // F_Progress as context ends the connection with the box; a step counts only while the box is
    // visible and Cancel hidden.
    QObject::connect(F_Progress->PB, &QProgressBar::valueChanged, F_Progress, [&] {
        if (F_Progress->isVisible() && F_Progress->B_Cancel->isHidden())
            ++shownWhileWorking;
    });
    w->RotateFree(10, true);
    // 32 steps for the 2000-pixel picture, each taken while the box showed without Cancel;
    // afterwards the box is hidden and Cancel is back, visible and enabled.
    EXPECT_EQ(F_Progress->PB->maximum(), 32);
    EXPECT_EQ(F_Progress->PB->value(), 32);
    EXPECT_EQ(shownWhileWorking, 32) << "the box shows without Cancel while it steps";
    EXPECT_FALSE(F_Progress->isVisible());
    EXPECT_FALSE(F_Progress->B_Cancel->isHidden());
    EXPECT_TRUE(F_Progress->B_Cancel->isEnabled());
    delete F_Progress.data();
}
