// The toolkit draws a bar's long lines pixel by pixel and hands every few hundred pixels to its
// thread pool; a whole bar painted at every wheel step thus cost the step as much as the zoomed
// copy on a busy machine, though only the slider moves.
#include "workspace/ViewScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

QRect ViewScrollBar::sliderArea() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this).adjusted(-2, -2, 2, 2);
}

// The arrows may look otherwise at the ends of the range: there the whole bar is painted.
bool ViewScrollBar::atAnEnd() const
{
    return value() <= minimum() || value() >= maximum();
}

void ViewScrollBar::sliderChange(SliderChange change)
{
    if (m_sliderShown.isNull() || m_shownAtEnd || atAnEnd()) {
        QScrollBar::sliderChange(change);
        return;
    }
    // The slider's old place still shows until the next paint, however many changes come first.
    update(QRegion(m_sliderShown) + sliderArea());
}

void ViewScrollBar::paintEvent(QPaintEvent* event)
{
    QScrollBar::paintEvent(event);
    m_sliderShown = sliderArea();
    m_shownAtEnd = atAnEnd();
}
