/*
 * Tests how the tab control handles hidden tabs. When every tab is hidden, the tab bar goes away
 * and the current page fills the whole control, and code can still switch between pages whose tabs
 * are hidden. The fixture shows a 300x200 control with three label pages, so geometry and
 * visibility can be checked directly.
 */
#include "controls/TPageControlEx.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class TPageControlExTest : public testing::Test {
protected:
    void SetUp() override
    {
        pce.resize(300, 200);
        for (int i = 0; i < 3; ++i)
            pages[i] = new QLabel(QStringLiteral("page %1").arg(i));
        pce.addTab(pages[0], QStringLiteral("One"));
        pce.addTab(pages[1], QStringLiteral("Two"));
        pce.addTab(pages[2], QStringLiteral("Three"));
        pce.show();
    }
    void hideAllTabs()
    {
        for (int i = 0; i < pce.count(); ++i)
            pce.setTabVisible(i, false);
        // Processing events lets the control relayout and apply the hide and show changes before
        // the tests read geometry or visibility.
        QCoreApplication::processEvents();
    }
    // The page's rectangle in the control's coordinates.
    QRect pageRect(int i) const { return QRect(pages[i]->mapTo(&pce, QPoint(0, 0)), pages[i]->size()); }

    TPageControlEx pce;
    QLabel* pages[3] = {};
};

} // namespace

TEST_F(TPageControlExTest, WithoutTabsTheCurrentPageCoversTheControl)
{
    hideAllTabs();
    EXPECT_FALSE(pce.tabBar()->isVisible());
    // With no visible tab the page must equal the control's whole rectangle, leaving no strip for
    // the bar.
    EXPECT_EQ(pageRect(pce.currentIndex()), pce.rect());
}

TEST_F(TPageControlExTest, HidingTheTabsKeepsTheCurrentPageShown)
{
    pce.setCurrentIndex(1);
    QSignalSpy changed(&pce, &TPageControlEx::currentChanged);
    hideAllTabs();
    EXPECT_EQ(pce.currentIndex(), 1);
    EXPECT_TRUE(pages[1]->isVisible());
    // Hiding the tabs must not change the current index, so currentChanged must not be emitted
    // either.
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(TPageControlExTest, CodeSwitchesPagesWhoseTabsAreHidden)
{
    hideAllTabs();
    QSignalSpy changed(&pce, &TPageControlEx::currentChanged);
    // Each target differs from the page shown before, so every switch emits currentChanged exactly
    // once; the first signal carries 2 and the third carries 1.
    for (int target : {2, 0, 1}) {
        pce.setCurrentWidget(pages[target]);
        QCoreApplication::processEvents();
        EXPECT_EQ(pce.currentIndex(), target);
        EXPECT_EQ(pce.currentWidget(), pages[target]);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pages[i]->isVisible(), i == target) << "target " << target << " page " << i;
        EXPECT_EQ(pageRect(target), pce.rect());
    }
    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 2);
    EXPECT_EQ(changed.at(2).at(0).toInt(), 1);
}

TEST_F(TPageControlExTest, OutOfRangeIndexLeavesThePage)
{
    pce.setCurrentIndex(1);
    // Index 3 is past the last of three pages, -1 is no page, and nullptr is no widget; all three
    // are ignored, so page 1 stays.
    pce.setCurrentIndex(3);
    pce.setCurrentIndex(-1);
    pce.setCurrentWidget(nullptr);
    EXPECT_EQ(pce.currentIndex(), 1);
}

TEST_F(TPageControlExTest, VisibleTabsSitAbovePagesThatFillTheRest)
{
    QCoreApplication::processEvents();
    ASSERT_TRUE(pce.tabBar()->isVisible());
    const QRect page = pageRect(0);
    EXPECT_EQ(page.left(), 0);
    EXPECT_EQ(page.right(), pce.width() - 1);
    EXPECT_EQ(page.bottom(), pce.height() - 1);
    // The page starts on the row just below the bar and fills the full width and the rest of the
    // height.
    EXPECT_EQ(page.top(), pce.tabBar()->geometry().bottom() + 1);
}

TEST_F(TPageControlExTest, ClickingATabSwitchesThePage)
{
    QCoreApplication::processEvents();
    QSignalSpy changed(&pce, &TPageControlEx::currentChanged);
    // tabRect gives tab 2's rectangle in the bar's coordinates, so the click lands on the tab
    // labelled Three.
    QTest::mouseClick(pce.tabBar(), Qt::LeftButton, {}, pce.tabBar()->tabRect(2).center());
    EXPECT_EQ(pce.currentIndex(), 2);
    EXPECT_TRUE(pages[2]->isVisible());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 2);
}

TEST_F(TPageControlExTest, ShowingOneTabAgainBringsTheBarBack)
{
    hideAllTabs();
    // One visible tab is enough to bring the bar back; the tab's text survives being hidden.
    pce.setTabVisible(1, true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pce.tabBar()->isVisible());
    EXPECT_EQ(pce.tabText(1), QStringLiteral("Two"));
    EXPECT_FALSE(pce.isTabVisible(0));
    EXPECT_TRUE(pce.isTabVisible(1));
}
