// Tool-window helpers.
#include "workspace/ToolWindows.h"

#include "platform/ScreenFit.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QRect>
#include <QTimer>
#include <QVariant>

namespace {

constexpr char kDockedMinimumHeight[] = "jex4DockedMinimumHeight";

} // namespace

QDockWidget* CarrierOf(const QWidget* form)
{
    return form ? qobject_cast<QDockWidget*>(form->parentWidget()) : nullptr;
}

void SetClientHeight(QWidget* form, int height)
{
    if (!form)
        return;
    height = qBound(form->minimumHeight(), height, form->maximumHeight());
    if (form->height() == height)
        return;
    QDockWidget* dock = CarrierOf(form);
    if (!dock) {
        form->resize(form->width(), height);
        return;
    }
    // The carrier's title bar and margins stay as they are.
    const int extra = dock->height() - form->height();
    auto* frame = qobject_cast<QMainWindow*>(dock->parentWidget());
    if (dock->isFloating() || !frame) {
        dock->resize(dock->width(), height + extra);
    } else {
        // Docked at a side, the window shares a column whose heights the user sets: a window that
        // sized itself there would take them from the project tree at every relayout. It takes
        // the height the column gives it.
        const Qt::DockWidgetArea at = frame->dockWidgetArea(dock);
        if (at == Qt::LeftDockWidgetArea || at == Qt::RightDockWidgetArea)
            return;
        frame->resizeDocks({dock}, {height + extra}, Qt::Vertical);
    }
    // A carrier that is not laid out yet (hidden) passes nothing on to the form.
    if (!dock->isVisible())
        form->resize(form->width(), height);
}

void ShowToolWindow(QWidget* form, bool visible)
{
    if (!form)
        return;
    if (QDockWidget* dock = CarrierOf(form)) {
        // A floating carrier that shows settles at its minimum size once the event loop turns:
        // it gets back the size it had, or the form's own when it never had one.
        const bool floatingUp = visible && !dock->isVisible() && dock->isFloating();
        QSize size = dock->size();
        if (size.width() < dock->minimumSizeHint().width() || size.height() < dock->minimumSizeHint().height())
            size = dock->sizeHint();
        dock->setVisible(visible);
        if (floatingUp)
            QTimer::singleShot(0, dock, [dock, size] {
                if (dock->isFloating() && dock->isVisible()) {
                    dock->resize(size);
                    FitWindowIntoScreen(dock);
                }
            });
    }
    form->setVisible(visible);
}

void SetDockedMinimumHeight(QWidget* form, int height)
{
    if (form)
        form->setProperty(kDockedMinimumHeight, qMax(0, height));
}

int DockedMinimumHeight(const QWidget* form)
{
    return form ? form->property(kDockedMinimumHeight).toInt() : 0;
}

namespace {

// The window that stands where the form is placed: the dock widget a floating form sits in, or
// the form itself.
QWidget* placedWindow(QWidget* form)
{
    QDockWidget* dock = CarrierOf(form);
    return dock && dock->isFloating() ? dock : form;
}

} // namespace

void ApplyPlacement(QWidget* form, const FormPlacement& placement)
{
    if (!form)
        return;
    // A docked window sits where its dock puts it; only its size carries over. One of its own
    // comes back on the screens as they are now.
    QWidget* window = placedWindow(form);
    if (window->isWindow())
        PlaceWindowOnScreen(window, QPoint(placement.Left, placement.Top), QSize(placement.Width, placement.Height));
    else
        window->resize(placement.Width, placement.Height);
}

void TakePlacement(const QWidget* form, FormPlacement& placement)
{
    if (!form)
        return;
    // Inside a dock the position is the dock's; the last free-standing one is kept.
    const QWidget* window = placedWindow(const_cast<QWidget*>(form));
    if (window->isWindow()) {
        placement.Top = window->pos().y();
        placement.Left = window->pos().x();
    }
    placement.Width = window->width();
    placement.Height = window->height();
}

DockRect DockRectOf(const QRect& bounds)
{
    if (bounds.isEmpty())
        return DockRect{};
    return DockRect{bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()};
}
