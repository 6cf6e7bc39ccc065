// The draw-object editor and the repaint monitor.
#include "workspace/TF_EditDrawObject.h"

#include "platform/ShownText.h"
#include "project/JEX4_Objects.h"
#include "controls/TColorPickerButton.h"
#include "controls/TPageControlEx.h"
#include "support/ImageWindowTest.h"
#include "workspace/TF_Monitor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

class EditDrawObject : public testhelpers::ImageWindowTest {
protected:
    void SetUp() override
    {
        ImageWindowTest::SetUp();
        // A later test selects the current path, so the window must have one.
        ASSERT_NE(static_cast<TPath*>(w->CurrentPath), nullptr);
        // The monitor counts SmoothDraw calls. repaints() reads that counter, and the tests
        // compare it before and after each change.
        F_Monitor = new TF_Monitor;
    }

    void TearDown() override
    {
        // The editor and the monitor are both deleted through data(), so neither carries into the
        // next test.
        delete F_EditDrawObject.data();
        delete F_Monitor.data();
        ImageWindowTest::TearDown();
    }

    TArrow* newArrow()
    {
        // The arrow command appends a new arrow to DrawList and opens the editor on it. The cast
        // yields null if the last object is not an arrow.
        w->A_ArrowExecute();
        return dynamic_cast<TArrow*>(w->DrawList.back().get());
    }
    TRectangle* newRectangle()
    {
        w->A_RectangleExecute();
        return dynamic_cast<TRectangle*>(w->DrawList.back().get());
    }
    // The number of SmoothDraw calls since the monitor was made.
    int repaints() const { return F_Monitor->iSmoothDraw; }
};

TEST_F(EditDrawObject, NewArrowOpensItsPageFilledFromTheArrow)
{
    TArrow* arrow = newArrow();
    ASSERT_NE(arrow, nullptr);
    TF_EditDrawObject* e = F_EditDrawObject;
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(e->windowTitle(), QStringLiteral("Edit Object"));
    EXPECT_EQ(e->ADO.get(), arrow);
    EXPECT_EQ(e->PCE->currentWidget(), e->TSS_Arrow);
    // The first two tabs are hidden, so only the arrow's page can be reached.
    EXPECT_FALSE(e->PCE->isTabVisible(0));
    EXPECT_FALSE(e->PCE->isTabVisible(1));
    EXPECT_EQ(e->HelpContext, 5007);
    // The arrow's starting values are width 3, colour 0x00FFFF, tip style 3 of 4, base style 0,
    // both end sizes 10, and an empty caption.
    EXPECT_EQ(e->SE_Width->value(), 3);
    EXPECT_EQ(e->CPB_Color->color(), 0x00FFFF);
    EXPECT_EQ(e->CB_Tip->currentIndex(), 3);
    EXPECT_EQ(e->CB_Base->currentIndex(), 0);
    EXPECT_EQ(e->SE_TipSize->value(), 10);
    EXPECT_EQ(e->SE_BaseSize->value(), 10);
    EXPECT_TRUE(e->E_ArrowCaption->text().isEmpty());
    EXPECT_EQ(e->SE_TipSize->maximum(), 2000);
    EXPECT_EQ(e->SE_Width->maximum(), 20);
    EXPECT_EQ(e->CB_Tip->count(), 4);
}

TEST_F(EditDrawObject, ArrowPageChangesReachTheArrowAtOnce)
{
    TArrow* arrow = newArrow();
    TF_EditDrawObject* e = F_EditDrawObject;
    int before = repaints();
    // keyClicks types "Oak" one key at a time. Each key writes the caption and repaints, which
    // gives three repaints.
    QTest::keyClicks(e->E_ArrowCaption, QStringLiteral("Oak"));
    EXPECT_EQ(arrow->caption, QStringLiteral("Oak"));
    EXPECT_EQ(repaints(), before + 3); // one repaint per key

    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<bool()> applied;
    };
    // The cases run in order on the same arrow, so each leaves its value for the checks after the
    // loop. 2000 is the tip size box's maximum, as asserted in the test above.
    const Case cases[] = {
        {"width", [&] { e->SE_Width->setValue(7); }, [&] { return arrow->Width == 7; }},
        {"colour", [&] { e->CPB_Color->setColor(0x102030); }, [&] { return arrow->Color == 0x102030; }},
        {"tip", [&] { e->CB_Tip->setCurrentIndex(1); }, [&] { return arrow->TipType == 1; }},
        {"base", [&] { e->CB_Base->setCurrentIndex(2); }, [&] { return arrow->BaseType == 2; }},
        {"tip size", [&] { e->SE_TipSize->setValue(2000); }, [&] { return arrow->TipWidth == 2000; }},
        {"base size", [&] { e->SE_BaseSize->setValue(1); }, [&] { return arrow->BaseWidth == 1; }},
    };
    for (const Case& c : cases) {
        before = repaints();
        c.change();
        EXPECT_TRUE(c.applied()) << c.what;
        // Each control change gives exactly one repaint.
        EXPECT_EQ(repaints(), before + 1) << c.what;
    }
    // Every control is read on each change, not only the one changed.
    EXPECT_EQ(arrow->Width, 7);
    EXPECT_EQ(arrow->Color, 0x102030);
    EXPECT_EQ(arrow->TipType, 1);
    EXPECT_EQ(arrow->caption, QStringLiteral("Oak"));
}

// A caption from a file may be megabytes long: the editor shows it bounded and leaves it whole
// while other controls change, until the caption itself is edited.
TEST_F(EditDrawObject, HugeCaptionShowsBoundedAndStaysWholeUntilEdited)
{
    TArrow* arrow = newArrow();
    ASSERT_NE(arrow, nullptr);
    // "Head" followed by 100,000 'A's, far longer than the edit shows.
    const QString huge = QStringLiteral("Head") + QString(100'000, QLatin1Char('A'));
    arrow->caption = huge;
    TF_EditDrawObject* e = F_EditDrawObject;
    e->Edit(arrow);
    // ShownText(huge) is the bounded form that the edit holds.
    EXPECT_EQ(e->E_ArrowCaption->text(), ShownText(huge));

    // Changing another control writes the arrow's fields but leaves the long caption whole.
    e->SE_Width->setValue(5);
    EXPECT_EQ(arrow->Width, 5);
    EXPECT_TRUE(arrow->caption == huge) << arrow->caption.size();

    // End then Backspace edits the shown text. The caption therefore becomes the shown text less
    // its last character, and the part that was never shown is gone.
    QTest::keyClick(e->E_ArrowCaption, Qt::Key_End);
    QTest::keyClick(e->E_ArrowCaption, Qt::Key_Backspace);
    EXPECT_EQ(arrow->caption, ShownText(huge).chopped(1));
    // Typed back to what was shown, the caption is what the editor shows.
    QTest::keyClicks(e->E_ArrowCaption, QStringLiteral("A"));
    EXPECT_EQ(arrow->caption, ShownText(huge));
    e->E_ArrowCaption->clear();
    EXPECT_TRUE(arrow->caption.isEmpty());
}

TEST_F(EditDrawObject, OpeningOnARectangleLeavesItUnchanged)
{
    TRectangle* rect = newRectangle();
    ASSERT_NE(rect, nullptr);
    // Values the controls cannot hold as they are: a fill must not write them back.
    rect->PColor = 0x123456;
    rect->BColor = 0xABCDEF;
    rect->PWidth = 40;
    rect->Transparent = false;
    const int before = repaints();
    F_EditDrawObject->Edit(rect);
    TF_EditDrawObject* e = F_EditDrawObject;
    EXPECT_EQ(e->PCE->currentWidget(), e->TSS_Rectangle);
    EXPECT_EQ(e->HelpContext, 5008);
    EXPECT_EQ(e->CPB_R_PenColor->color(), 0x123456);
    EXPECT_EQ(e->CPB_R_BrushColor->color(), 0xABCDEF);
    EXPECT_EQ(e->SE_R_LineWidth->value(), 20);
    EXPECT_FALSE(e->CB_R_Transparent->isChecked());
    EXPECT_EQ(rect->PColor, 0x123456);
    EXPECT_EQ(rect->BColor, 0xABCDEF);
    EXPECT_EQ(rect->PWidth, 40);
    EXPECT_FALSE(rect->Transparent);
    // Edit only fills the page, so no repaint happens.
    EXPECT_EQ(repaints(), before);

    // The arrow page does not write into a rectangle.
    e->SE_Width->setValue(e->SE_Width->value() == 5 ? 6 : 5);
    e->E_ArrowCaption->setText(QStringLiteral("x"));
    EXPECT_EQ(rect->PWidth, 40);
    EXPECT_EQ(repaints(), before);
}

TEST_F(EditDrawObject, RectanglePageChangesSetEveryField)
{
    TRectangle* rect = newRectangle();
    TF_EditDrawObject* e = F_EditDrawObject;
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"line width", [&] { e->SE_R_LineWidth->setValue(9); }},
        {"pen colour", [&] { e->CPB_R_PenColor->setColor(0x0000FF); }},
        {"brush colour", [&] { e->CPB_R_BrushColor->setColor(0xFF0000); }},
        {"transparent", [&] { e->CB_R_Transparent->setChecked(!e->CB_R_Transparent->isChecked()); }},
    };
    for (const Case& c : cases) {
        // The rectangle drifts from the controls; any change takes all four back.
        rect->PColor = rect->BColor = 0x777777;
        rect->PWidth = 1;
        // The flag is set opposite to the box so that it, too, must be rewritten.
        rect->Transparent = !e->CB_R_Transparent->isChecked();
        const int before = repaints();
        c.change();
        EXPECT_EQ(rect->PWidth, e->SE_R_LineWidth->value()) << c.what;
        EXPECT_EQ(rect->PColor, e->CPB_R_PenColor->color()) << c.what;
        EXPECT_EQ(rect->BColor, e->CPB_R_BrushColor->color()) << c.what;
        EXPECT_EQ(rect->Transparent, e->CB_R_Transparent->isChecked()) << c.what;
        EXPECT_EQ(repaints(), before + 1) << c.what;
    }
    EXPECT_EQ(rect->PWidth, 9);
    EXPECT_EQ(rect->PColor, 0x0000FF);
    EXPECT_EQ(rect->BColor, 0xFF0000);
}

TEST_F(EditDrawObject, DeletedObjectIsNotReached)
{
    newArrow();
    TF_EditDrawObject* e = F_EditDrawObject;
    // Clearing the window's selection and its list deletes the arrow. ADO then reads null.
    w->DrawObject = nullptr;
    w->document().DrawList.clear();
    EXPECT_EQ(e->ADO.get(), nullptr);
    const int before = repaints();
    e->E_ArrowCaption->setText(QStringLiteral("gone"));
    e->SE_Width->setValue(12);
    // With the object gone, edits reach nothing and cause no repaint.
    EXPECT_EQ(repaints(), before);
}

TEST_F(EditDrawObject, EditCommandOpensTheEditorOnTheSelectedObject)
{
    TArrow* arrow = newArrow();
    TRectangle* rect = newRectangle();
    // The editor opened by the two commands is deleted, so the Edit action must make a new one.
    delete F_EditDrawObject.data();

    tool->SelectOnly(arrow);
    // Updates the actions' enabled state for the new selection.
    tool->AM_MeasurementsUpdate();
    ASSERT_TRUE(tool->A_EditDO->isEnabled());
    tool->A_EditDO->trigger();
    ASSERT_NE(F_EditDrawObject.data(), nullptr);
    EXPECT_TRUE(F_EditDrawObject->isVisible());
    EXPECT_EQ(F_EditDrawObject->ADO.get(), arrow);

    // Open already: it turns to the other object and its page.
    tool->SelectOnly(rect);
    tool->A_EditDO->trigger();
    EXPECT_EQ(F_EditDrawObject->ADO.get(), rect);
    EXPECT_EQ(F_EditDrawObject->PCE->currentWidget(), F_EditDrawObject->TSS_Rectangle);

    // A path is not a draw object: the editor stays on what it had.
    tool->SelectOnly(w->CurrentPath);
    tool->A_EditDO->trigger();
    EXPECT_EQ(F_EditDrawObject->ADO.get(), rect);

    QTest::mouseClick(F_EditDrawObject->B_Ok, Qt::LeftButton);
    EXPECT_FALSE(F_EditDrawObject->isVisible());
}

TEST_F(EditDrawObject, ListItemsShowTheirEndPictureOnWhite)
{
    TF_EditDrawObject e;
    // One picture for each tip style, four in all.
    ASSERT_EQ(e.IL_Tips.size(), 4);
    // The pictures differ from one another.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_NE(e.IL_Tips[i].toImage(), e.IL_Tips[j].toImage()) << i << " " << j;

    const QSize pic = e.IL_Tips[3].size();
    // The red canvas is 10 pixels larger than the picture each way. The item rectangle starts at
    // (3,3) and is the picture plus a 1-pixel margin on each side.
    QImage canvas(pic + QSize(10, 10), QImage::Format_RGB32);
    canvas.fill(Qt::red);
    const QRect item(3, 3, pic.width() + 2, pic.height() + 2);
    {
        QPainter p(&canvas);
        e.CB_TipDrawItem(&p, item, 3);
    }
    // The item paints white from (2,2) out to one pixel past its bottom-right, one pixel beyond
    // the item on each side. Pixel (1,1) stays red, and the picture sits at the item's top-left
    // plus (1,1).
    EXPECT_EQ(canvas.pixel(2, 2), qRgb(255, 255, 255)); // one pixel beyond the item
    EXPECT_EQ(canvas.pixel(item.right() + 1, item.bottom() + 1), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.copy(QRect(item.topLeft() + QPoint(1, 1), pic)), e.IL_Tips[3].toImage().convertToFormat(QImage::Format_RGB32));
}

TEST_F(EditDrawObject, MonitorCountsEachRepaint)
{
    // The monitor starts hidden with "***" labels. Each SmoothDraw call, whatever its argument,
    // adds one to the count and writes "SmoothDraw" followed by the count.
    EXPECT_EQ(F_Monitor->windowTitle(), QStringLiteral("F_Monitor"));
    EXPECT_FALSE(F_Monitor->isVisible());
    EXPECT_EQ(F_Monitor->L_SmoothDraw->text(), QStringLiteral("***"));
    w->SmoothDraw(false);
    EXPECT_EQ(F_Monitor->iSmoothDraw, 1);
    EXPECT_EQ(F_Monitor->L_SmoothDraw->text(), QStringLiteral("SmoothDraw1"));
    w->SmoothDraw(true);
    EXPECT_EQ(F_Monitor->L_SmoothDraw->text(), QStringLiteral("SmoothDraw2"));
    // Repaints leave the measurements counter and its label untouched.
    EXPECT_EQ(F_Monitor->L_FillMeasurements->text(), QStringLiteral("***"));
    EXPECT_EQ(F_Monitor->iFillMeasurements, 0);
}

} // namespace
