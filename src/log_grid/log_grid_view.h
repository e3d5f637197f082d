#pragma once

#include "log_grid_selection.h"

#include <QAbstractScrollArea>
#include <QModelIndex>
#include <QPointer>
#include <QVector>

class QAbstractItemModel;
class QAction;
class QPainter;

// A read-only text grid for very long table models: fixed row height, fixed column widths, a header
// row that stays at the top and a first column that stays at the left, painted like a grid's fixed
// cells. It keeps nothing per row: the vertical scroll bar counts rows (its value is the first
// visible row), so it reaches INT_MAX rows with no pixel arithmetic on the whole table, and a row
// insertion costs only a scroll range update, plus a repaint when the new rows are on screen.
// Inserted rows never move the first visible row.
//
// Whole rows are selected (click, Shift+click, Shift+arrows, Ctrl+A) and copied as tab-separated
// text (Ctrl+C, or "Copy" in the context menu, which lists the view's actions). Assistive tools
// read it as a table (log_grid_accessible.h).
//
// It reads the model through rowCount, columnCount, data and headerData only: each cell's display
// text, and its background and foreground colours where the model gives them (Qt::BackgroundRole,
// Qt::ForegroundRole; not in selected rows, which show the selection's colours).
class LogGridView : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int kDefaultColumnWidth = 64;

    explicit LogGridView(QWidget* parent = nullptr);

    // The model is not owned; the view forgets it when it is destroyed.
    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const;

    // Widths of the first columns in pixels; further columns get kDefaultColumnWidth.
    void setColumnWidths(const QVector<int>& widths);
    int columnWidth(int column) const;
    // The height of every row, the header row included.
    void setRowHeight(int pixels);
    int rowHeight() const;
    // Rows painted blank under the header while the model has none, so that an empty table still
    // looks like one. They are no rows: nothing selects, copies or reads them.
    void setPlaceholderRows(int rows);
    int placeholderRows() const;

    int firstVisibleRow() const;
    // Rows that fit whole below the header.
    int visibleRowCount() const;
    void scrollToTop();
    void scrollToBottom();
    // Scrolls as little as needed to show the cell whole.
    void scrollTo(const QModelIndex& index);

    // The cell keyboard moves start from; invalid when there is none. Setting it selects its row.
    QModelIndex currentIndex() const;
    void setCurrentIndex(const QModelIndex& index);

    const LogGridSelection& selection() const;
    void selectAll();
    void clearSelection();
    // Puts the selected rows on the clipboard, at most LogGridCopy::kRowLimit of them, with the
    // header line; copyLimited() says when rows were left out.
    void copySelection();
    QAction* copyAction() const;
    QAction* selectAllAction() const;

    // The data cell under a viewport point; invalid over the header or past the last row or column.
    QModelIndex indexAt(const QPoint& point) const;
    // The cell's rectangle in viewport coordinates; empty when it is scrolled out of sight.
    QRect visualRect(const QModelIndex& index) const;
    // The header cell's rectangle in viewport coordinates.
    QRect headerRect(int column) const;

signals:
    // A copy took only the first `copied` of the `selected` rows.
    void copyLimited(qint64 copied, qint64 selected);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct ColumnSpan {
        int column;
        int left;
        int width;
    };

    int rowCount() const;
    int columnCount() const;
    int tableWidth() const;
    // The columns that meet the viewport, column 0 last so that it covers what scrolls under it.
    QVector<ColumnSpan> visibleColumns() const;
    void updateScrollRanges();
    void updateRows(int first, int last);
    void setCurrentCell(int row, int column);
    // Moves the current cell, selecting its row or, with extend, the rows from the anchor to it.
    void moveTo(int row, int column, bool extend);
    void changeSelection(const LogGridSelection& selection);

    void paintHeader(QPainter& painter, const QVector<ColumnSpan>& columns);
    void paintRows(QPainter& painter, const QVector<ColumnSpan>& columns, int first, int last);
    void paintFocus(QPainter& painter, const QRect& rect, bool selected);

    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsRemoved(const QModelIndex& parent, int first, int last);
    void onModelReset();
    void onColumnsChanged();

    QPointer<QAbstractItemModel> model_;
    QVector<int> columnWidths_;
    int rowHeight_;
    int placeholderRows_ = 0;
    int currentRow_ = -1;
    int currentColumn_ = -1;
    LogGridSelection selection_;
    QAction* copyAction_;
    QAction* selectAllAction_;
};
