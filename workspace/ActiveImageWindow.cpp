#include "workspace/ActiveImageWindow.h"

#include "workspace/TF_SMDI.h"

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
