// Keeping windows on the screens: a placement restored from another session may have been made
// on a larger screen or on a monitor that is gone, and comes back whole, title bar reachable.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The window's outer rectangle (title bar and borders included) moved and shrunk into the area:
// no larger than the area, and where it cannot lie wholly inside, its top left corner (where the
// title bar starts) is.
QRect FitFrameInto(const QRect& frame, const QRect& available);

// Places a top-level window with the top left corner of its frame at `framePos` and its inside
// `size` large, moved and shrunk into the available area of the screen that shows its middle
// (else most of it, else the primary screen) unless it lies within the area of a screen already.
// Until the window manager has told the frame, a title bar of the style's height stands in for it.
void PlaceWindowOnScreen(QWidget* window, const QPoint& framePos, const QSize& size);

// Moves and shrinks a top-level window that does not lie within the available area of any screen
// as PlaceWindowOnScreen does; one that lies within one stays exactly where it is. Nothing for a
// child widget.
void FitWindowIntoScreen(QWidget* window);
