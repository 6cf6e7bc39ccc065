// Windows kept on the screens: a frame fitted into an area, and a window moved onto the screen it
// left or kept exactly where it stands when it is on one already.
#include "platform/ScreenFit.h"

#include "support/TestHelpers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(ScreenFit, AFrameIsMovedAndShrunkIntoTheArea)
{
    // A second monitor right of a first one: its area does not start at 0.
    const QRect area(1920, 0, 1366, 740);
    const struct {
        const char* name;
        QRect frame;
        QRect fitted;
    } rows[] = {
        {"inside stays", {2000, 100, 600, 400}, {2000, 100, 600, 400}},
        {"touching every edge stays", area, area},
        {"beyond the right and the bottom", {3000, 600, 600, 400}, {2686, 340, 600, 400}},
        {"beyond the left and the top", {1000, -300, 600, 400}, {1920, 0, 600, 400}},
        {"larger, starting inside", {2100, 50, 1900, 1000}, {1920, 0, 1366, 740}},
        {"larger, title bar above the area", {1900, -19, 1920, 1080}, {1920, 0, 1366, 740}},
        {"wider only", {2500, 200, 2000, 300}, {1920, 200, 1366, 300}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QRect fitted = FitFrameInto(r.frame, area);
        EXPECT_EQ(fitted, r.fitted) << fitted.x() << "," << fitted.y() << " " << fitted.width() << "x" << fitted.height();
        EXPECT_TRUE(area.contains(fitted));
    }
}

TEST(ScreenFit, AWindowComesOntoTheScreenAndOneOnItStaysPut)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    QWidget window;
    window.setMinimumSize(50, 40);
    window.show();

    const QRect on(area.left() + 20, area.top() + 30, area.width() / 2, area.height() / 2);
    window.setGeometry(on);
    const QRect frameBefore = window.frameGeometry();
    FitWindowIntoScreen(&window);
    EXPECT_EQ(window.geometry(), on) << "on the screen: not touched";
    EXPECT_EQ(window.frameGeometry(), frameBefore);

    const QRect off[] = {
        {area.right() + 200, area.bottom() + 100, 300, 200},
        {area.left() - 900, area.top() - 700, 300, 200},
        {area.left() + 10, area.top() + 10, area.width() * 2, area.height() * 3},
    };
    for (const QRect& r : off) {
        SCOPED_TRACE(testing::Message() << r.x() << "," << r.y() << " " << r.width() << "x" << r.height());
        window.setGeometry(r);
        FitWindowIntoScreen(&window);
        testhelpers::turnEventLoop(); // the window system tells where the frame went
        EXPECT_TRUE(area.contains(window.frameGeometry()));
        EXPECT_GE(window.width(), qMin(r.width(), area.width() / 2)) << "shrunk no more than the screen asks";
    }

    QWidget child(&window);
    child.setGeometry(-500, -500, 100, 100);
    FitWindowIntoScreen(&child);
    EXPECT_EQ(child.geometry(), QRect(-500, -500, 100, 100)) << "a child is its parent's to place";
}

// A placement names where the frame goes: the title bar stands at the point, before the window is
// shown and after; one off the screens comes onto the screen.
TEST(ScreenFit, APlacementPutsTheFrameAtItsPoint)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    const QPoint at = area.topLeft() + QPoint(40, 30);
    const QSize size(area.width() / 3, area.height() / 3);
    for (const bool shownFirst : {false, true}) {
        SCOPED_TRACE(shownFirst ? "shown" : "not shown yet");
        QWidget window;
        if (shownFirst)
            window.show();
        PlaceWindowOnScreen(&window, at, size);
        window.show();
        testhelpers::turnEventLoop();
        EXPECT_EQ(window.frameGeometry().topLeft(), at);
        EXPECT_EQ(window.size(), size);

        PlaceWindowOnScreen(&window, area.bottomRight() + QPoint(50, 50), size);
        testhelpers::turnEventLoop();
        EXPECT_TRUE(area.contains(window.frameGeometry()));
        EXPECT_EQ(window.size(), size);
    }
}

} // namespace
