#include "platform/ScreenFit.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

QRect FitFrameInto(const QRect& frame, const QRect& available)
{
    const int w = qMin(frame.width(), available.width());
    const int h = qMin(frame.height(), available.height());
    // Right and bottom first, then left and top: a frame larger than the area keeps its top left.
    const int x = qMax(available.left(), qMin(frame.left(), available.left() + available.width() - w));
    const int y = qMax(available.top(), qMin(frame.top(), available.top() + available.height() - h));
    return QRect(x, y, w, h);
}

namespace {

QScreen* screenShowing(const QRect& frame)
{
    if (QScreen* s = QGuiApplication::screenAt(frame.center()))
        return s;
    QScreen* best = nullptr;
    qint64 most = 0;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect common = s->availableGeometry() & frame;
        const qint64 area = qint64(common.width()) * common.height();
        if (area > most) {
            most = area;
            best = s;
        }
    }
    return best ? best : QGuiApplication::primaryScreen();
}

bool onAScreen(const QRect& frame)
{
    for (QScreen* s : QGuiApplication::screens())
        if (s->availableGeometry().contains(frame))
            return true;
    return false;
}

// The frame around the window's inside: as the window manager told it, or, before it has, a
// title bar and thin borders as the style draws them.
QMargins frameMargins(const QWidget* window)
{
    const QRect inside = window->geometry();
    const QRect outer = window->frameGeometry();
    const QMargins told(inside.left() - outer.left(), inside.top() - outer.top(), outer.right() - inside.right(),
                        outer.bottom() - inside.bottom());
    if (!told.isNull() || window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return told;
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    const int border = qMax(1, window->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, window));
    return QMargins(border, title + border, border, border);
}

// A shown window moved by its inside would put the title bar above the point while the window
// manager has not told the frame yet: the frame itself is placed.
void moveFrameTo(QWidget* window, const QPoint& framePos)
{
    if (window->testAttribute(Qt::WA_WState_Created) && window->windowHandle())
        window->windowHandle()->setFramePosition(framePos);
    else
        window->move(framePos); // not made yet: a move places the frame
}

void place(QWidget* window, QRect frame, const QMargins& margins)
{
    if (!onAScreen(frame)) {
        if (QScreen* screen = screenShowing(frame)) {
            const QRect available = screen->availableGeometry();
            frame = FitFrameInto(frame, available);
            window->resize(frame.size().shrunkBy(margins));
            // The window may not shrink as far as asked: place what it became.
            frame = FitFrameInto(QRect(frame.topLeft(), window->size().grownBy(margins)), available);
        }
    } else {
        window->resize(frame.size().shrunkBy(margins));
    }
    moveFrameTo(window, frame.topLeft());
}

} // namespace

void PlaceWindowOnScreen(QWidget* window, const QPoint& framePos, const QSize& size)
{
    if (!window || !window->isWindow())
        return;
    const QMargins margins = frameMargins(window);
    place(window, QRect(framePos, size.grownBy(margins)), margins);
}

void FitWindowIntoScreen(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    const QMargins margins = frameMargins(window);
    const QRect frame = window->geometry().marginsAdded(margins);
    if (!onAScreen(frame))
        place(window, frame, margins);
}
