// The resolution calibration wizard: the arithmetic from pixels and a real length to DPI in every
// unit, and the three pages driven by clicks in an image window, with Back, Cancel, Accept, the
// refusals of lengths and points that give no resolution, and a restart from another window.
#include "shell/TF_AdjustDPI.h"

#include "platform/FakeDialogs.h"
#include "project/TJEXProject.h"
#include "controls/TFloatEdit.h"
#include "controls/TPageControlEx.h"
#include "workspace/TF_SMDI.h"

#include "support/ImageWindowTest.h"
#include "workspace/ActiveImageWindow.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <limits>

namespace {

// Checks the unit list against its factors per inch and ComputeDPI against worked cases; both
// functions are static, so they are called on the class, and a wizard object is built only to read
// its combo box.
TEST(CalibrationArithmetic, UnitsAndResolutions)
{
    const char* texts[] = {"cm", "mm", "1/10th mm", "1/100th mm", "inch", "1/10th inch", "1/100 inch"};
    // Units in one inch for each combo entry, in the same order, so the combo index is the index
    // here: 25.4 mm, or 100 hundredths of an inch, make one inch.
    const double perInch[] = {2.54, 25.4, 254, 2540, 1, 10, 100};
    TF_AdjustDPI wizard;
    ASSERT_EQ(wizard.CB_units->count(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(wizard.CB_units->itemText(i), QString::fromLatin1(texts[i]));
        EXPECT_EQ(TF_AdjustDPI::UnitsPerInch(i), perInch[i]) << texts[i];
    }
    // An index outside 0 to 6 gives a factor of 0, which the length check then turns into no
    // resolution.
    EXPECT_EQ(TF_AdjustDPI::UnitsPerInch(-1), 0);
    EXPECT_EQ(TF_AdjustDPI::UnitsPerInch(7), 0);

    struct Row {
        const char* name;
        double pixels, length;
        int unit;
        int dpi;
    };
    // Each row is pixels divided by the length in inches, rounded. 10 mm is 10 / 25.4 = 0.3937
    // inch, and 254 / 0.3937 = 645.16 gives 645. 127 tenths of a mm is half an inch, so 600 px
    // give 1200. Halves go to the even integer: 5 / 2 = 2.5 gives 2 and 7 / 2 = 3.5 gives 4. 1 px
    // over 100 cm is 0.0254 and gives 0. 1e6 px over a millionth of an inch is 1e12 and is clamped
    // to the largest int.
    const Row rows[] = {
        {"254 px over 10 mm", 254, 10, 1, 645}, // 645.16
        {"1200 px over an inch", 1200, 1, 4, 1200},
        {"1200 px over 2.54 cm", 1200, 2.54, 0, 1200},
        {"600 px over 127 tenths of a mm", 600, 127, 2, 1200},
        {"600 px over 1270 hundredths of a mm", 600, 1270, 3, 1200},
        {"300 px over 5 tenths of an inch", 300, 5, 5, 600},
        {"300 px over 25 hundredths of an inch", 300, 25, 6, 1200},
        {"a half goes to the even neighbour", 5, 2, 4, 2},
        {"another half goes up to the even one", 7, 2, 4, 4},
        {"no length", 254, 0, 1, 0},
        {"a negative length", 254, -10, 1, 0},
        {"both points the same", 0, 10, 1, 0},
        {"below 1 DPI", 1, 100, 0, 0},
        {"beyond any integer", 1e6, 0.0001, 6, std::numeric_limits<int>::max()},
    };
    // The factor comes from UnitsPerInch, so a row also fails if its unit index maps to the wrong
    // factor.
    for (const Row& r : rows)
        EXPECT_EQ(TF_AdjustDPI::ComputeDPI(r.pixels, r.length, TF_AdjustDPI::UnitsPerInch(r.unit)), r.dpi) << r.name;
}

// Fixture with one image window w holding a 600 by 120 patterned image at a known resolution, and
// a fresh wizard for each test.
class Calibration : public testhelpers::ImageWindowTest {
protected:
    Calibration()
        : ImageWindowTest({700, 400}, QPoint(20, 20))
    {
    }
    void SetUp() override
    {
        ImageWindowTest::SetUp();
        // The wizard is created per test, so no page, unit or length carries over from an earlier
        // test; TearDown deletes it again.
        F_AdjustDPI = new TF_AdjustDPI;
        // LoadImageFromHandle returns 1 on success; a failed load stops the test here.
        ASSERT_EQ(w->LoadImageFromHandle(testhelpers::patterned(600, 120)), 1);
        w->UpdateArea();
        w->setZoom(10);
        // Both scroll bars are put at 0 so every test picks its points from the same view of the
        // image.
        w->SB_H->setValue(0);
        w->SB_V->setValue(0);
        // 1200 is the resolution the refusal tests expect to find unchanged after a refused or
        // cancelled calibration.
        w->document().setStartResolution(1200);
        // Cleared so a test can see whether the calibration itself marks the project as changed.
        w->Project->Changed = false;
    }
    void TearDown() override
    {
        delete F_AdjustDPI.data();
        ImageWindowTest::TearDown();
    }

    // A left click on the window's resolution button; the wizard starts at the press.
    static void startOn(TF_SMDI* window)
    {
        QTest::mousePress(window->SB_DPI, Qt::LeftButton);
        // The release follows so the button is not left pressed for the next start.
        QTest::mouseRelease(window->SB_DPI, Qt::LeftButton);
    }
    // The mouse comes to the point and clicks there, as the user picks a point.
    void pick(QPoint p)
    {
        // The move comes first so the wizard's coordinate fields and marks follow the point before
        // the click fixes it, as they would with a real mouse.
        w->PBMouseMove(Qt::NoButton, {}, p.x(), p.y());
        QTest::mouseClick(w->PB, Qt::LeftButton, {}, p);
    }
    // Both points picked: the wizard is on its last page.
    void pickBoth(QPoint a, QPoint b)
    {
        startOn(w);
        pick(a);
        // Moving to b before the click lets the second point's fields and the line to the mouse
        // update, as a user's mouse would on its way there.
        w->PBMouseMove(Qt::NoButton, {}, b.x(), b.y());
        pick(b);
    }
    // The page now shown by the wizard's page control; the tests compare it to TS_DPI1, TS_DPI2
    // and TS_DPI3.
    QWidget* page() const { return F_AdjustDPI->PC_AdjustDPI->currentWidget(); }
};

// The wizard comes up over the middle of the main window, and as it ends the main window always
// hears that the cursor follows the image window's mode again.
TEST_F(Calibration, ComesUpOverTheMainWindowAndHandsTheCursorBack)
{
    QWidget frame;
    frame.setGeometry(50, 40, 600, 400);
    frame.show();
    // ActiveImageWindow is a single instance shared by the process, so its mainForm callback is
    // swapped for a local frame here and put back at the end.
    ActiveImageWindow& windows = ActiveImageWindow::instance();
    const auto mainForm = windows.mainForm;
    windows.mainForm = [&frame] { return &frame; };
    QList<TF_SMDI*> told; // the windows whose mode the cursor is to follow
    // Each emission of screenModeChanged is recorded so the test can tell which window was told
    // after Cancel.
    const QMetaObject::Connection listening =
        QObject::connect(&windows, &ActiveImageWindow::screenModeChanged, [&told](TF_SMDI* window) { told.append(window); });

    startOn(w);
    ASSERT_TRUE(F_AdjustDPI->isVisible());
    // The frame at 50,40 with a size of 600 by 400 is where the wizard must center itself, not on
    // the image window.
    EXPECT_EQ(F_AdjustDPI->frameGeometry().center(), frame.frameGeometry().center());
    // Even when the window is back in its select mode already, whose change told it then.
    w->ApplyScreenMode(mmSelect);
    // Cleared after ApplyScreenMode so only a signal sent as the wizard ends is counted.
    told.clear();
    F_AdjustDPI->B_Cancel->click();
    EXPECT_EQ(w->ScreenMode(), mmSelect);
    // The mode stayed mmSelect, so a signal here can only come from the wizard ending.
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last(), w);
    // The connection and the callback are undone so later tests see the shared instance as it was.
    QObject::disconnect(listening);
    windows.mainForm = mainForm;
}

TEST_F(Calibration, TwoPointsAndALengthGiveTheResolution)
{
    startOn(w);
    ASSERT_TRUE(F_AdjustDPI->isVisible());
    // MDIForm is the window being calibrated: the one whose button was clicked.
    EXPECT_EQ(F_AdjustDPI->MDIForm, w);
    EXPECT_EQ(w->ScreenMode(), mmDPIPoint1);
    EXPECT_EQ(page(), F_AdjustDPI->TS_DPI1);

    // Moving without a button only follows the mouse: the coordinates show on the first page while
    // the point is not yet picked.
    w->PBMouseMove(Qt::NoButton, {}, 100, 50);
    EXPECT_EQ(F_AdjustDPI->E_X1->text(), QStringLiteral("100"));
    EXPECT_EQ(F_AdjustDPI->E_Y1->text(), QStringLiteral("50"));
    pick({100, 50});
    EXPECT_EQ(page(), F_AdjustDPI->TS_DPI2);
    w->PBMouseMove(Qt::NoButton, {}, 354, 50);
    EXPECT_EQ(F_AdjustDPI->E_X2->text(), QStringLiteral("354"));
    EXPECT_EQ(F_AdjustDPI->E_Y2->text(), QStringLiteral("50"));
    // The distance of the two points in pixels, here 354 - 100 = 254, shown with two decimals.
    EXPECT_EQ(F_AdjustDPI->E_Distance->text(), QStringLiteral("254.00"));
    pick({354, 50});
    EXPECT_EQ(w->ScreenMode(), mmDPIDone);
    EXPECT_EQ(page(), F_AdjustDPI->TS_DPI3);

    // Index 1 is mm; 254 px over 10 mm give 645 DPI, as in the arithmetic test.
    F_AdjustDPI->CB_units->setCurrentIndex(1);
    F_AdjustDPI->FE_Distance->setText(QStringLiteral("10"));
    EXPECT_EQ(F_AdjustDPI->L_IRes->text(), QStringLiteral("Image resolution 645 DPI"));
    // Another unit recomputes at once: 254 / (10 / 2.54) = 64.5.
    F_AdjustDPI->CB_units->setCurrentIndex(0);
    EXPECT_EQ(F_AdjustDPI->L_IRes->text(), QStringLiteral("Image resolution 65 DPI"));
    // Enter in the length box takes the whole text for the next typing and is no button's.
    QTest::keyClick(F_AdjustDPI->FE_Distance, Qt::Key_Return);
    EXPECT_EQ(F_AdjustDPI->FE_Distance->selectedText(), F_AdjustDPI->FE_Distance->text());
    EXPECT_TRUE(F_AdjustDPI->isVisible());

    F_AdjustDPI->B_Accept->click();
    EXPECT_FALSE(F_AdjustDPI->isVisible());
    // The last unit chosen was cm, so the accepted value is 65, not 645.
    EXPECT_EQ(w->DPI, 65);
    EXPECT_EQ(w->SB_DPI->text(), QStringLiteral("65"));
    EXPECT_EQ(w->ScreenMode(), mmSelect);
    // This is the only message of the test: none of the refusals appears on the way to a valid
    // result.
    EXPECT_EQ(dialogs->shownTexts(), QStringList{QStringLiteral("The DPI resolution was changed to 65 dpi.")});
    // MyDPI keeps the accepted value in the wizard as well.
    EXPECT_EQ(F_AdjustDPI->MyDPI, 65);
}

TEST_F(Calibration, LengthsAndPointsThatGiveNoResolutionAreRefused)
{
    struct Row {
        const char* name;
        QPoint second;
        QString length;
        QString message;
    };
    const QString noLength = QStringLiteral("The real world distance must be greater than 0!");
    // Each row picks a second point and a length in cm. The first three fail on the length, the
    // fourth gives 0 px, and 1 px over 100 cm gives 0.0254 DPI, below 1.
    const Row rows[] = {
        {"no length typed", {354, 50}, QString(), noLength},
        {"a length of 0", {354, 50}, QStringLiteral("0"), noLength},
        {"a negative length", {354, 50}, QStringLiteral("-10"), noLength},
        {"both points the same", {100, 50}, QStringLiteral("10"),
         QStringLiteral("The two points are the same!\r\nClick both ends of a known distance.")},
        {"less than 1 DPI", {101, 50}, QStringLiteral("100"),
         QStringLiteral("The resolution would be less than 1 DPI!\r\nCheck the distance and its unit.")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts a new calibration; this works only because the Cancel at the end of the
        // previous row returned the window to select mode.
        pickBoth({100, 50}, r.second);
        F_AdjustDPI->FE_Distance->setText(r.length);
        // Setting the unit after the text makes sure a recomputation runs with this row's length.
        F_AdjustDPI->CB_units->setCurrentIndex(0);
        EXPECT_TRUE(F_AdjustDPI->L_IRes->text().isEmpty()) << "no result is shown";
        // The count is taken before Accept so that exactly one new message per refusal is
        // required.
        const int shown = int(dialogs->shown().size());
        F_AdjustDPI->B_Accept->click();
        ASSERT_EQ(int(dialogs->shown().size()), shown + 1);
        EXPECT_EQ(dialogs->shown().last().text, r.message);
        EXPECT_EQ(dialogs->shown().last().type, mtError);
        EXPECT_TRUE(F_AdjustDPI->isVisible()) << "the user can correct it";
        // The resolution set in SetUp stays, and the window stays on the last step, waiting for a
        // correction.
        EXPECT_EQ(w->DPI, 1200);
        EXPECT_EQ(w->ScreenMode(), mmDPIDone);

        // Cancel leaves the resolution as it was and the window selecting again.
        F_AdjustDPI->B_Cancel->click();
        EXPECT_FALSE(F_AdjustDPI->isVisible());
        EXPECT_EQ(w->DPI, 1200);
        EXPECT_EQ(w->ScreenMode(), mmSelect);
    }
    // Nothing may be recorded in the dialogs helper's errors() through all rows.
    EXPECT_TRUE(dialogs->errors().isEmpty()) << dialogs->errors().join('\n').toStdString();
}

TEST_F(Calibration, AClearedLengthTakesItsResultAlong)
{
    // With 254 px over 10 mm, a result of 645 DPI shows first.
    pickBoth({100, 50}, {354, 50});
    F_AdjustDPI->CB_units->setCurrentIndex(1);
    F_AdjustDPI->FE_Distance->setText(QStringLiteral("10"));
    ASSERT_FALSE(F_AdjustDPI->L_IRes->text().isEmpty());
    F_AdjustDPI->FE_Distance->clear();
    EXPECT_TRUE(F_AdjustDPI->L_IRes->text().isEmpty());
    F_AdjustDPI->B_Accept->click();
    // Accept with an empty length is refused, so the 645 that was shown and then cleared must not
    // reach the window.
    EXPECT_EQ(w->DPI, 1200) << "the result of a length no longer typed is not taken";
}

TEST_F(Calibration, BackPicksThePointsAgainAndKeepsTheLength)
{
    pickBoth({100, 50}, {354, 50});
    F_AdjustDPI->FE_Distance->setText(QStringLiteral("1"));
    // Back on the third page returns to picking the second point; the first point stays.
    F_AdjustDPI->B_Back3->click();
    EXPECT_EQ(w->ScreenMode(), mmDPIPoint2);
    EXPECT_EQ(page(), F_AdjustDPI->TS_DPI2);
    w->PBMouseMove(Qt::NoButton, {}, 200, 50);
    // DPI2 is the window's second point, which follows the mouse again once picking resumes.
    EXPECT_EQ(w->DPI2, QPoint(200, 50)) << "the end point follows the mouse again";
    F_AdjustDPI->B_Back2->click();
    EXPECT_EQ(w->ScreenMode(), mmDPIPoint1);
    EXPECT_EQ(page(), F_AdjustDPI->TS_DPI1);
    // After Back twice, the new points 0 and 300 give 300 px.
    pick({0, 50});
    w->PBMouseMove(Qt::NoButton, {}, 300, 50);
    pick({300, 50});
    EXPECT_EQ(F_AdjustDPI->FE_Distance->text(), QStringLiteral("1"));
    // Back on the last page, the kept length gives the new points' resolution at once: 300 px over 1 cm.
    EXPECT_EQ(F_AdjustDPI->L_IRes->text(), QStringLiteral("Image resolution 762 DPI"));
    // Index 4 is inch: 300 px over one inch give 300 DPI.
    F_AdjustDPI->CB_units->setCurrentIndex(4);
    EXPECT_EQ(F_AdjustDPI->L_IRes->text(), QStringLiteral("Image resolution 300 DPI"));
}

// The marks of the points go from the window as soon as Back asks for the first point again.
TEST_F(Calibration, BackToTheStartPointTakesItsMarksAway)
{
    // Counts pure red pixels in the painted view; the marks raise this count above what the image
    // alone gives.
    auto redPixels = [this] {
        const QImage shown = w->PB->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                n += shown.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
        return n;
    };
    // Counted before the wizard starts, so red in the patterned image itself is not taken for a
    // mark.
    const int unmarked = redPixels();
    startOn(w);
    pick({100, 50});
    w->PBMouseMove(Qt::NoButton, {}, 354, 50);
    ASSERT_GT(redPixels(), unmarked) << "the start point and the line to the mouse show";
    F_AdjustDPI->B_Back2->click();
    EXPECT_EQ(redPixels(), unmarked);
}

TEST_F(Calibration, ShownAgainItStartsInCentimetresAtTheFirstPoint)
{
    pickBoth({100, 50}, {354, 50});
    F_AdjustDPI->CB_units->setCurrentIndex(4);
    F_AdjustDPI->FE_Distance->setText(QStringLiteral("1"));
    // Cancel hides the wizard; the next start must not reuse the inch unit, the length or the last
    // page.
    F_AdjustDPI->B_Cancel->click();
    startOn(w);
    EXPECT_EQ(F_AdjustDPI->CB_units->currentText(), QStringLiteral("cm"));
    EXPECT_EQ(page(), F_AdjustDPI->TS_DPI1);
    EXPECT_TRUE(F_AdjustDPI->L_IRes->text().isEmpty());
}

TEST_F(Calibration, StartingOnAnotherWindowAsksBeforeItInterrupts)
{
    // A QPointer becomes null if closing the window destroys it; the delete at the end then does
    // nothing.
    QPointer<TF_SMDI> other = new TF_SMDI;
    other->show();
    ASSERT_EQ(other->LoadImageFromHandle(testhelpers::patterned(50, 50)), 1);
    // Cleared so the later check can tell the start of a calibration from a change of the project.
    other->Project->Changed = false;
    startOn(w);
    pick({10, 10});

    // The answer is queued before the start, which asks whether to interrupt the calibration
    // running on w.
    dialogs->answerMessage(mrNo);
    startOn(other);
    EXPECT_EQ(dialogs->shown().last().text, QStringLiteral("This will interrupt the current resolution adaption!\r\nContinue?"));
    EXPECT_EQ(F_AdjustDPI->MDIForm, w);
    // With No, w keeps its first point and waits for the second, and the other window is left in
    // select mode.
    EXPECT_EQ(w->ScreenMode(), mmDPIPoint2);
    EXPECT_EQ(other->ScreenMode(), mmSelect);

    dialogs->answerMessage(mrYes);
    // With Yes, the calibration of w ends and a new one starts on the other window at the first
    // point.
    startOn(other);
    EXPECT_EQ(F_AdjustDPI->MDIForm, other.data());
    EXPECT_TRUE(F_AdjustDPI->isVisible());
    EXPECT_EQ(w->ScreenMode(), mmSelect);
    EXPECT_EQ(other->ScreenMode(), mmDPIPoint1);
    EXPECT_FALSE(other->Project->Changed) << "only the accepted resolution changes the project";
    EXPECT_EQ(page(), F_AdjustDPI->TS_DPI1);

    // Closing the window being calibrated ends its calibration.
    other->Project->Changed = false;
    other->fImageLoadError = true;
    other->close();
    // Lets the events of closing run before the wizard is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(F_AdjustDPI->isVisible());
    // Deleting a null pointer does nothing, so this line holds whether or not close destroyed the
    // window.
    delete other.data();
}

} // namespace
