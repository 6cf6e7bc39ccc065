/*
 * Tests the progress box the way a caller uses it: a loop sets the labels and the bar, calls
 * DoStep once per unit of work and checks Tag after each call to stop early. DoStep processes
 * pending events, so a click or timer queued with zero delay before a step is delivered inside
 * that step. This lets the cancel tests place a cancel at an exact step. The tests expect a
 * cancelled Tag to stay set until the box is shown again.
 */
#include "controls/TF_Progress.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Queues a real mouse click on the button; it arrives only when the loop processes events.
void queueClick(QPushButton* button)
{
    // The zero-delay single shot holds the click back until DoStep processes events, so it lands
    // in the step it was queued before. With the button as context, the timer is dropped if the
    // button is destroyed first.
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
}

// The caller protocol: reset, run up to `steps` steps, poll the flag after each.
// Returns the number of steps done; `beforeStep(i)` runs before step i (1-based).
template <typename BeforeStep>
int runLoop(TF_Progress& box, int steps, BeforeStep beforeStep)
{
    box.L_1->setText(QStringLiteral("Converting projects"));
    box.PB->setValue(0);
    box.PB->setMaximum(steps);
    box.show();
    int done = 0;
    // The loop counts 1..steps, so after a full run the bar's value equals its maximum, e.g. 20 of
    // 20.
    for (int i = 1; i <= steps; ++i) {
        beforeStep(i);
        box.L_2->setText(QString::number(i));
        box.DoStep();
        // The step is counted before Tag is checked, so a cancel delivered during step i still
        // reports i steps done.
        ++done;
        if (box.Tag == TF_Progress::TagCancelled)
            break;
    }
    box.hide();
    return done;
}

} // namespace

// These are the values straight after construction, before any caller changes the bar; a Tag of 0
// means not cancelled.
TEST(TF_Progress, StartsWithItsDesignState)
{
    TF_Progress box;
    EXPECT_EQ(box.size(), QSize(498, 100));
    EXPECT_EQ(box.PB->minimum(), 0);
    EXPECT_EQ(box.PB->maximum(), 8);
    EXPECT_EQ(box.PB->value(), 1);
    EXPECT_EQ(box.B_Cancel->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(box.L_1->font().bold());
    EXPECT_FALSE(box.L_2->font().bold());
    EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(box.Tag, 0);
}

TEST(TF_Progress, DoStepAdvancesByOneAndStopsAtTheEnd)
{
    TF_Progress box;
    box.PB->setValue(0);
    box.PB->setMaximum(3);
    // Starting at 0 with maximum 3, four steps give 1, 2, 3 and then 3 again, so DoStep never
    // pushes the value past the maximum.
    const int expected[] = {1, 2, 3, 3};
    for (int want : expected) {
        box.DoStep();
        EXPECT_EQ(box.PB->value(), want);
    }
}

TEST(TF_Progress, DoStepDeliversQueuedEvents)
{
    TF_Progress box;
    bool delivered = false;
    // The zero-delay timer can fire only if DoStep runs the event loop, so a true flag proves the
    // step processes queued events.
    QTimer::singleShot(0, &box, [&] { delivered = true; });
    box.DoStep();
    EXPECT_TRUE(delivered);
}

TEST(TF_Progress, LoopStopsAtTheStepWhereCancelArrives)
{
    TF_Progress box;
    // The click is queued before step 7 and delivered during it, so the loop ends with 7 steps
    // done and the bar at 7 of 100.
    const int done = runLoop(box, 100, [&](int i) {
        if (i == 7)
            queueClick(box.B_Cancel);
    });
    EXPECT_EQ(done, 7);
    EXPECT_EQ(box.PB->value(), 7);
    EXPECT_EQ(box.Tag, TF_Progress::TagCancelled);
}

TEST(TF_Progress, LoopWithoutCancelRunsToTheEnd)
{
    TF_Progress box;
    EXPECT_EQ(runLoop(box, 20, [](int) {}), 20);
    EXPECT_EQ(box.PB->value(), 20);
    EXPECT_EQ(box.Tag, 0);
}

TEST(TF_Progress, CancelPressedTwiceKeepsTheFlagAndStopsOnce)
{
    TF_Progress box;
    const int done = runLoop(box, 50, [&](int i) {
        if (i == 3) {
            // Both clicks arrive during step 3; the second finds the flag already set, and the
            // loop still stops after 3 steps.
            queueClick(box.B_Cancel);
            queueClick(box.B_Cancel);
        }
    });
    EXPECT_EQ(done, 3);
    EXPECT_EQ(box.Tag, TF_Progress::TagCancelled);
    // A late click after the loop has stopped changes nothing either.
    box.B_Cancel->click();
    EXPECT_EQ(box.Tag, TF_Progress::TagCancelled);
}

TEST(TF_Progress, EscapeCancelsWithoutClosingTheBox)
{
    TF_Progress box;
    box.show();
    // Escape must set the cancel flag and leave the box open, so the caller's loop still decides
    // when to hide it.
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_EQ(box.Tag, TF_Progress::TagCancelled);
    EXPECT_TRUE(box.isVisible());
}

TEST(TF_Progress, ShowingAgainAfterACancelledRunClearsTheFlag)
{
    TF_Progress box;
    runLoop(box, 10, [&](int i) {
        if (i == 2)
            queueClick(box.B_Cancel);
    });
    ASSERT_EQ(box.Tag, TF_Progress::TagCancelled);
    // runLoop shows the box again, which must reset Tag to 0, so this run completes all 10 steps.
    EXPECT_EQ(runLoop(box, 10, [](int) {}), 10);
    EXPECT_EQ(box.Tag, 0);
}

// DoStep lets other events run, so a window the loop works on can vanish mid-loop.
TEST(TF_Progress, AGuardedWindowDeletedDuringAStepIsSeenAsGone)
{
    TF_Progress box;
    auto* window = new QWidget;
    window->show();
    QPointer<QWidget> guard(window);
    box.show();
    int done = 0;
    for (int i = 1; i <= 100; ++i) {
        if (i == 4)
            QTimer::singleShot(0, window, [window] { delete window; });
        box.DoStep();
        if (!guard)
            break;
        ++done;
    }
    EXPECT_EQ(done, 3);
    EXPECT_TRUE(guard.isNull());
}
