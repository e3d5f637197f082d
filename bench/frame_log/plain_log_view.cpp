#include "plain_log_view.h"

#include <QAbstractItemModel>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

PlainLogView::PlainLogView(QAbstractItemModel& model, int rowHeight, QWidget* parent)
    : QAbstractScrollArea(parent), model_(model), rowHeight_(rowHeight)
{
    verticalScrollBar()->setSingleStep(1);
    connect(&model_, &QAbstractItemModel::rowsInserted, this, [this] {
        updateScrollRange();
        viewport()->update();
    });
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, [this] {
        updateScrollRange();
        viewport()->update();
    });
    updateScrollRange();
}

void PlainLogView::scrollToBottom()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

int PlainLogView::visibleRows() const
{
    return std::max(1, viewport()->height() / rowHeight_);
}

void PlainLogView::updateScrollRange()
{
    verticalScrollBar()->setPageStep(visibleRows());
    verticalScrollBar()->setRange(0, std::max(0, model_.rowCount() - visibleRows()));
}

void PlainLogView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void PlainLogView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().base());
    const int first = verticalScrollBar()->value();
    const int last = std::min(model_.rowCount(), first + visibleRows() + 1);
    for (int row = first; row < last; ++row) {
        const int top = (row - first) * rowHeight_;
        int left = 0;
        for (int column = 0; column < static_cast<int>(kColumnWidths.size()); ++column) {
            const int width = kColumnWidths[static_cast<size_t>(column)];
            const QString text = model_.data(model_.index(row, column)).toString();
            painter.drawText(QRect(left + 2, top, width - 4, rowHeight_), Qt::AlignLeft | Qt::AlignVCenter, text);
            left += width;
        }
    }
}
