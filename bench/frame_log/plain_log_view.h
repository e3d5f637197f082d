#pragma once

#include <QAbstractScrollArea>

#include <array>

class QAbstractItemModel;

// The smallest table that shows a long model with fixed row heights: it keeps no per-row state,
// scrolls by whole rows and paints only the visible cells. Here to measure what an append costs
// when the view does no per-row work, against QTableView whose vertical header does.
class PlainLogView : public QAbstractScrollArea {
public:
    // The console's column widths.
    static constexpr std::array<int, 12> kColumnWidths{46, 126, 58, 42, 28, 30, 32, 31, 32, 31, 34, 33};

    PlainLogView(QAbstractItemModel& model, int rowHeight, QWidget* parent = nullptr);

    void scrollToBottom();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int visibleRows() const;
    void updateScrollRange();

    QAbstractItemModel& model_;
    int rowHeight_;
};
