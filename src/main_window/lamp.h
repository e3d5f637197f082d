#pragma once

#include <QColor>
#include <QWidget>

// A status lamp: a circle filled with one colour (white until it is first set).
class Lamp : public QWidget {
    Q_OBJECT

public:
    explicit Lamp(QWidget* parent = nullptr);

    QColor brushColor() const { return color_; }
    void setBrushColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_ = Qt::white;
};
