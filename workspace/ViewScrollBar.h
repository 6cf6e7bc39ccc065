// The image window's scroll bars: a change of range or position paints the bar anew only where
// its slider was and is, not along its whole length.
#pragma once

#include <QRect>
#include <QScrollBar>

class ViewScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect sliderArea() const; // the slider's rectangle with the edge its outline may reach
    bool atAnEnd() const;
    QRect m_sliderShown;       // where the last paint put the slider; null: never painted
    bool m_shownAtEnd = false; // the slider stood at an end then
};
