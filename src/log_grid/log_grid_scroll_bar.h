#pragma once

#include <QRect>
#include <QScrollBar>

// The log grid's vertical scroll bar. Every read appends rows and so widens the range, which makes a
// plain QScrollBar repaint itself, and with it the grid's frame and the window behind it, although
// with thousands of rows the handle has not moved by a pixel. This one repaints on a range change
// only when what it draws has changed: the handle's place and size, and which arrows are enabled.
class LogGridScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit LogGridScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;

private:
    struct Picture {
        QRect handle;
        bool canGoBack = false;
        bool canGoOn = false;
        bool operator==(const Picture& other) const
        {
            return handle == other.handle && canGoBack == other.canGoBack && canGoOn == other.canGoOn;
        }
    };
    Picture picture() const;

    Picture drawn_;
};
