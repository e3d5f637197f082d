#pragma once

#include <QtGlobal>

// The selected rows of the log grid: one run of rows between an anchor row and the row last moved
// to, or nothing. Selecting a row sets the anchor; extending keeps it, as Shift+click and
// Shift+arrows do in a list.
class LogGridSelection {
public:
    bool isEmpty() const { return first_ < 0; }
    // The first and last selected row; -1 when nothing is selected.
    int first() const { return first_; }
    int last() const { return last_; }
    qint64 size() const { return isEmpty() ? 0 : static_cast<qint64>(last_) - first_ + 1; }
    bool contains(int row) const { return !isEmpty() && row >= first_ && row <= last_; }

    void clear();
    // The row alone, and the anchor on it.
    void selectRow(int row);
    // From the anchor (this row when there is none) to row.
    void extendTo(int row);
    // Rows 0 to rowCount - 1, the anchor on the first.
    void selectAll(int rowCount);

    // Keeps the same rows selected when rows are inserted or removed before them; a removal that
    // takes a selected row clears the selection.
    void rowsInserted(int first, int count);
    void rowsRemoved(int first, int last);

private:
    void span(int from, int to);

    int anchor_ = -1;
    int first_ = -1;
    int last_ = -1;
};
