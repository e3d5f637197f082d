#include "log_grid_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

LogGridScrollBar::LogGridScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

void LogGridScrollBar::sliderChange(SliderChange change)
{
    const Picture now = picture();
    if (change == SliderRangeChange && now == drawn_)
        return;
    drawn_ = now;
    QScrollBar::sliderChange(change);
}

LogGridScrollBar::Picture LogGridScrollBar::picture() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Picture picture;
    picture.handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    picture.canGoBack = value() > minimum();
    picture.canGoOn = value() < maximum();
    return picture;
}
