#include "workspace/ActiveImageWindow.h"

#include "workspace/TF_SMDI.h"

#include <QMdiArea>
#include <QMdiSubWindow>

ActiveImageWindow& ActiveImageWindow::instance()
{
    static ActiveImageWindow* one = new ActiveImageWindow; // lives as long as the program
    return *one;
}

void ActiveImageWindow::activate(TF_SMDI* w)
{
    m_window = w;
    emit activated(w);
}

void ActiveImageWindow::closed(TF_SMDI* w)
{
    if (m_window == w)
        m_window = nullptr;
    emit windowClosed(w);
}

TF_SMDI* ActiveImageWindow::activeChild() const
{
    if (!area)
        return nullptr;
    QMdiSubWindow* sub = area->activeSubWindow();
    if (!sub) {
        // An area without focus (the frame inactive) still has a current window.
        sub = area->currentSubWindow();
    }
    auto* w = sub ? qobject_cast<TF_SMDI*>(sub->widget()) : nullptr;
    return (w && !w->Closing) ? w : nullptr;
}
