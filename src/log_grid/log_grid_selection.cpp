#include "log_grid_selection.h"

#include <algorithm>

void LogGridSelection::clear()
{
    anchor_ = first_ = last_ = -1;
}

void LogGridSelection::selectRow(int row)
{
    if (row < 0) {
        clear();
        return;
    }
    anchor_ = row;
    span(row, row);
}

void LogGridSelection::extendTo(int row)
{
    if (row < 0)
        return;
    if (anchor_ < 0)
        anchor_ = row;
    span(anchor_, row);
}

void LogGridSelection::selectAll(int rowCount)
{
    if (rowCount <= 0) {
        clear();
        return;
    }
    anchor_ = 0;
    span(0, rowCount - 1);
}

void LogGridSelection::rowsInserted(int first, int count)
{
    if (isEmpty() || count <= 0)
        return;
    const auto shifted = [first, count](int row) { return row >= first ? row + count : row; };
    anchor_ = shifted(anchor_);
    if (first_ >= first) {
        first_ += count;
        last_ += count;
    } else if (last_ >= first) {
        // Rows inserted inside the run join it.
        last_ += count;
    }
}

void LogGridSelection::rowsRemoved(int first, int last)
{
    if (isEmpty() || last < first)
        return;
    if (first <= last_ && last >= first_) {
        clear();
        return;
    }
    const int count = last - first + 1;
    if (first_ > last) {
        first_ -= count;
        last_ -= count;
    }
    if (anchor_ > last)
        anchor_ -= count;
    else if (anchor_ >= first)
        anchor_ = first_;
}

void LogGridSelection::span(int from, int to)
{
    first_ = std::min(from, to);
    last_ = std::max(from, to);
}
