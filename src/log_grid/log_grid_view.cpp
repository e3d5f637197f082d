#include "log_grid_view.h"

#include "log_grid_accessible.h"
#include "log_grid_copy.h"
#include "log_grid_scroll_bar.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QStyleOptionHeader>

#include <algorithm>

namespace {

constexpr int kTextLeftMargin = 2;
constexpr int kTextRightMargin = 3;
constexpr int kHorizontalStep = 20;

QPoint eventPoint(const QMouseEvent* event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return event->position().toPoint();
#else
    return event->pos();
#endif
}

// Whether the text fits the width by the advances of its characters, which the font keeps: most
// cells are a few digits, which then need no shaping to tell.
bool fitsByCharacters(const QFontMetrics& metrics, const QString& text, int width)
{
    constexpr int kMostCharacters = 32;
    if (text.size() > kMostCharacters)
        return false;
    int advance = 0;
    for (const QChar character : text) {
        if (character.isSurrogate())
            return false;
        advance += metrics.horizontalAdvance(character);
        if (advance > width)
            return false;
    }
    return true;
}

QString fitted(const QFontMetrics& metrics, const QString& text, int width)
{
    if (fitsByCharacters(metrics, text, width) || metrics.horizontalAdvance(text) <= width)
        return text;
    return metrics.elidedText(text, Qt::ElideRight, width);
}

} // namespace

LogGridView::LogGridView(QWidget* parent)
    : QAbstractScrollArea(parent), rowHeight_(fontMetrics().height() + 4)
{
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBar(new LogGridScrollBar(Qt::Vertical, this));
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(kHorizontalStep);
    updateScrollRanges();

    copyAction_ = new QAction(tr("Copy"), this);
    copyAction_->setObjectName(QStringLiteral("copyAction"));
    copyAction_->setShortcut(QKeySequence::Copy);
    connect(copyAction_, &QAction::triggered, this, &LogGridView::copySelection);
    selectAllAction_ = new QAction(tr("Select All"), this);
    selectAllAction_->setObjectName(QStringLiteral("selectAllAction"));
    selectAllAction_->setShortcut(QKeySequence::SelectAll);
    connect(selectAllAction_, &QAction::triggered, this, &LogGridView::selectAll);
    for (QAction* action : {copyAction_, selectAllAction_}) {
        action->setShortcutContext(Qt::WidgetShortcut);
        addAction(action);
    }
    setContextMenuPolicy(Qt::ActionsContextMenu);
    LogGridAccessible::install();
}

void LogGridView::setModel(QAbstractItemModel* model)
{
    if (model_ == model)
        return;
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_) {
        connect(model_, &QAbstractItemModel::rowsInserted, this, &LogGridView::onRowsInserted);
        connect(model_, &QAbstractItemModel::rowsRemoved, this, &LogGridView::onRowsRemoved);
        connect(model_, &QAbstractItemModel::modelReset, this, &LogGridView::onModelReset);
        connect(model_, &QObject::destroyed, this, &LogGridView::onModelReset);
        connect(model_, &QAbstractItemModel::columnsInserted, this, &LogGridView::onColumnsChanged);
        connect(model_, &QAbstractItemModel::columnsRemoved, this, &LogGridView::onColumnsChanged);
        connect(model_, &QAbstractItemModel::columnsMoved, this, &LogGridView::onColumnsChanged);
        connect(model_, &QAbstractItemModel::rowsMoved, this, [this] { viewport()->update(); });
        connect(model_, &QAbstractItemModel::layoutChanged, this, [this] { viewport()->update(); });
        connect(model_, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    updateRows(topLeft.row(), bottomRight.row());
                });
        connect(model_, &QAbstractItemModel::headerDataChanged, this,
                [this](Qt::Orientation orientation) {
                    if (orientation == Qt::Horizontal)
                        viewport()->update(0, 0, viewport()->width(), rowHeight_);
                });
    }
    onModelReset();
}

QAbstractItemModel* LogGridView::model() const
{
    return model_;
}

void LogGridView::setColumnWidths(const QVector<int>& widths)
{
    columnWidths_ = widths;
    for (int& width : columnWidths_)
        width = std::max(0, width);
    updateScrollRanges();
    viewport()->update();
}

int LogGridView::columnWidth(int column) const
{
    if (column < 0)
        return 0;
    return column < columnWidths_.size() ? columnWidths_.at(column) : kDefaultColumnWidth;
}

void LogGridView::setRowHeight(int pixels)
{
    rowHeight_ = std::max(1, pixels);
    updateScrollRanges();
    viewport()->update();
}

int LogGridView::rowHeight() const
{
    return rowHeight_;
}

void LogGridView::setPlaceholderRows(int rows)
{
    placeholderRows_ = std::max(0, rows);
    viewport()->update();
}

int LogGridView::placeholderRows() const
{
    return placeholderRows_;
}

int LogGridView::firstVisibleRow() const
{
    return verticalScrollBar()->value();
}

int LogGridView::visibleRowCount() const
{
    return std::max(1, (viewport()->height() - rowHeight_) / rowHeight_);
}

void LogGridView::scrollToTop()
{
    verticalScrollBar()->setValue(0);
}

void LogGridView::scrollToBottom()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogGridView::scrollTo(const QModelIndex& index)
{
    if (!index.isValid() || index.model() != model_)
        return;
    const int row = index.row();
    const int first = firstVisibleRow();
    if (row < first)
        verticalScrollBar()->setValue(row);
    else if (static_cast<qint64>(row) >= static_cast<qint64>(first) + visibleRowCount())
        verticalScrollBar()->setValue(row - visibleRowCount() + 1);

    // Column 0 never scrolls; the others scroll in the room to its right.
    if (index.column() == 0)
        return;
    int left = 0;
    for (int column = 1; column < index.column(); ++column)
        left += columnWidth(column);
    const int room = std::max(0, viewport()->width() - columnWidth(0));
    QScrollBar* bar = horizontalScrollBar();
    if (left < bar->value())
        bar->setValue(left);
    else if (left + columnWidth(index.column()) > bar->value() + room)
        bar->setValue(left + columnWidth(index.column()) - room);
}

QModelIndex LogGridView::currentIndex() const
{
    if (!model_ || currentRow_ < 0)
        return {};
    return model_->index(currentRow_, currentColumn_);
}

void LogGridView::setCurrentIndex(const QModelIndex& index)
{
    if (index.isValid() && index.model() == model_)
        moveTo(index.row(), index.column(), false);
    else
        setCurrentCell(-1, -1);
}

const LogGridSelection& LogGridView::selection() const
{
    return selection_;
}

void LogGridView::selectAll()
{
    LogGridSelection all;
    all.selectAll(model_ && model_->rowCount() > 0 && columnCount() > 0 ? model_->rowCount() : 0);
    changeSelection(all);
}

void LogGridView::clearSelection()
{
    changeSelection(LogGridSelection());
}

void LogGridView::copySelection()
{
    if (!model_ || selection_.isEmpty())
        return;
    const qint64 selected = selection_.size();
    const int last = static_cast<int>(std::min<qint64>(selection_.last(), selection_.first() + qint64(LogGridCopy::kRowLimit) - 1));
    QGuiApplication::clipboard()->setText(LogGridCopy::text(*model_, selection_.first(), last));
    const qint64 copied = static_cast<qint64>(last) - selection_.first() + 1;
    if (copied < selected)
        emit copyLimited(copied, selected);
}

QAction* LogGridView::copyAction() const
{
    return copyAction_;
}

QAction* LogGridView::selectAllAction() const
{
    return selectAllAction_;
}

QModelIndex LogGridView::indexAt(const QPoint& point) const
{
    if (!model_ || point.y() < rowHeight_ || point.y() >= viewport()->height())
        return {};
    const qint64 row = firstVisibleRow() + static_cast<qint64>((point.y() - rowHeight_) / rowHeight_);
    if (row >= rowCount())
        return {};
    const QVector<ColumnSpan> columns = visibleColumns();
    // Column 0 is painted over the others, so it wins where they overlap.
    for (auto span = columns.crbegin(); span != columns.crend(); ++span) {
        if (point.x() >= span->left && point.x() < span->left + span->width)
            return model_->index(static_cast<int>(row), span->column);
    }
    return {};
}

QRect LogGridView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != model_)
        return {};
    const qint64 offset = static_cast<qint64>(index.row()) - firstVisibleRow();
    if (offset < 0 || offset > visibleRowCount())
        return {};
    const int top = rowHeight_ + static_cast<int>(offset) * rowHeight_;
    for (const ColumnSpan& span : visibleColumns()) {
        if (span.column == index.column())
            return QRect(span.left, top, span.width, rowHeight_);
    }
    return {};
}

QRect LogGridView::headerRect(int column) const
{
    for (const ColumnSpan& span : visibleColumns()) {
        if (span.column == column)
            return QRect(span.left, 0, span.width, rowHeight_);
    }
    return {};
}

int LogGridView::rowCount() const
{
    return model_ ? std::max(0, model_->rowCount()) : 0;
}

int LogGridView::columnCount() const
{
    return model_ ? std::max(0, model_->columnCount()) : 0;
}

int LogGridView::tableWidth() const
{
    int width = 0;
    for (int column = 0; column < columnCount(); ++column)
        width += columnWidth(column);
    return width;
}

QVector<LogGridView::ColumnSpan> LogGridView::visibleColumns() const
{
    QVector<ColumnSpan> spans;
    const int columns = columnCount();
    if (columns == 0)
        return spans;
    const int fixedWidth = columnWidth(0);
    int left = fixedWidth - horizontalScrollBar()->value();
    for (int column = 1; column < columns && left < viewport()->width(); ++column) {
        const int width = columnWidth(column);
        if (left + width > fixedWidth && width > 0)
            spans.append({column, left, width});
        left += width;
    }
    spans.append({0, 0, fixedWidth});
    return spans;
}

void LogGridView::updateScrollRanges()
{
    const int visible = visibleRowCount();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setPageStep(visible);
    vertical->setRange(0, std::max(0, rowCount() - visible));

    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setPageStep(std::max(1, viewport()->width() - columnWidth(0)));
    horizontal->setRange(0, std::max(0, tableWidth() - viewport()->width()));
}

void LogGridView::updateRows(int first, int last)
{
    const qint64 top = static_cast<qint64>(first) - firstVisibleRow();
    const qint64 bottom = static_cast<qint64>(last) - firstVisibleRow();
    if (bottom < 0 || top > visibleRowCount())
        return;
    const int y = rowHeight_ + static_cast<int>(std::max<qint64>(top, 0)) * rowHeight_;
    const int end = rowHeight_ + static_cast<int>(std::min<qint64>(bottom, visibleRowCount()) + 1) * rowHeight_;
    viewport()->update(0, y, viewport()->width(), end - y);
}

void LogGridView::setCurrentCell(int row, int column)
{
    if (row == currentRow_ && column == currentColumn_)
        return;
    updateRows(currentRow_, currentRow_);
    currentRow_ = row;
    currentColumn_ = row < 0 ? -1 : column;
    updateRows(currentRow_, currentRow_);
    LogGridAccessible::currentChanged(this);
}

void LogGridView::moveTo(int row, int column, bool extend)
{
    LogGridSelection selection = selection_;
    if (extend)
        selection.extendTo(row);
    else
        selection.selectRow(row);
    changeSelection(selection);
    setCurrentCell(row, column);
}

void LogGridView::changeSelection(const LogGridSelection& selection)
{
    if (selection.first() == selection_.first() && selection.last() == selection_.last()) {
        selection_ = selection;
        return;
    }
    const LogGridSelection old = selection_;
    selection_ = selection;
    updateRows(old.first(), old.last());
    updateRows(selection_.first(), selection_.last());
    LogGridAccessible::selectionChanged(this);
}

void LogGridView::onRowsInserted(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    const int count = last - first + 1;
    if (currentRow_ >= first)
        currentRow_ += count;
    selection_.rowsInserted(first, count);
    LogGridAccessible::rowsInserted(this, first, last);
    // The scroll bar keeps its value: the same row stays at the top.
    updateScrollRanges();
    // Rows from the first inserted one down move or appear; nothing above them changes, unless the
    // first rows take the place of the placeholders.
    if (count == rowCount() && placeholderRows_ > 0)
        viewport()->update();
    else
        updateRows(first, std::max(first, rowCount() - 1));
}

void LogGridView::onRowsRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    if (currentRow_ > last)
        currentRow_ -= last - first + 1;
    else if (currentRow_ >= first)
        setCurrentCell(-1, -1);
    selection_.rowsRemoved(first, last);
    LogGridAccessible::modelChanged(this);
    updateScrollRanges();
    viewport()->update();
}

void LogGridView::onModelReset()
{
    currentRow_ = -1;
    currentColumn_ = -1;
    selection_.clear();
    LogGridAccessible::modelChanged(this);
    updateScrollRanges();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void LogGridView::onColumnsChanged()
{
    if (currentColumn_ >= columnCount())
        setCurrentCell(-1, -1);
    updateScrollRanges();
    viewport()->update();
}

void LogGridView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRanges();
}

void LogGridView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(eventPoint(event));
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    if (event->button() == Qt::LeftButton && index.isValid()) {
        moveTo(index.row(), index.column(), extend);
        scrollTo(index);
    } else if (event->button() == Qt::RightButton && index.isValid() && !selection_.contains(index.row())) {
        // The context menu acts on the row under the pointer unless it is already selected.
        moveTo(index.row(), index.column(), false);
    }
    event->accept();
}

void LogGridView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void LogGridView::keyPressEvent(QKeyEvent* event)
{
    const int rows = rowCount();
    const int columns = columnCount();
    if (rows == 0 || columns == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    qint64 row = currentRow_ < 0 ? firstVisibleRow() : currentRow_;
    int column = currentColumn_ < 0 ? 0 : currentColumn_;
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Up: --row; break;
    case Qt::Key_Down: ++row; break;
    case Qt::Key_Left: --column; break;
    case Qt::Key_Right: ++column; break;
    case Qt::Key_PageUp: row -= visibleRowCount(); break;
    case Qt::Key_PageDown: row += visibleRowCount(); break;
    case Qt::Key_Home:
        if (control)
            row = 0;
        else
            column = 0;
        break;
    case Qt::Key_End:
        if (control)
            row = rows - 1;
        else
            column = columns - 1;
        break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    if (currentRow_ < 0) {
        // The first key only picks a cell to start from.
        row = firstVisibleRow();
        column = 0;
    }
    row = std::clamp<qint64>(row, 0, rows - 1);
    column = std::clamp(column, 0, columns - 1);
    moveTo(static_cast<int>(row), column, event->modifiers() & Qt::ShiftModifier);
    scrollTo(currentIndex());
    event->accept();
}

void LogGridView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    painter.fillRect(dirty, palette().base());
    if (columnCount() == 0)
        return;
    const QVector<ColumnSpan> columns = visibleColumns();
    if (dirty.top() < rowHeight_)
        paintHeader(painter, columns);
    // Only the rows in the region, each once (a translucent background must not blend twice): rows
    // that changed far apart do not repaint those between them. The region's rectangles come in
    // order from the top.
    const qint64 first = firstVisibleRow();
    // While the model has no row, its placeholder rows are painted blank.
    const qint64 rows = rowCount() > 0 ? rowCount() : placeholderRows_;
    qint64 painted = first - 1;
    for (const QRect& part : event->region()) {
        const qint64 top = std::max(painted + 1, first + std::max(0, part.top() - rowHeight_) / rowHeight_);
        const qint64 bottom = std::min<qint64>(rows - 1, first + (part.bottom() - rowHeight_) / rowHeight_);
        if (part.bottom() < rowHeight_ || top > bottom)
            continue;
        paintRows(painter, columns, static_cast<int>(top), static_cast<int>(bottom));
        painted = bottom;
    }
}

void LogGridView::paintHeader(QPainter& painter, const QVector<ColumnSpan>& columns)
{
    const QFontMetrics metrics = fontMetrics();
    const int last = columnCount() - 1;
    for (const ColumnSpan& span : columns) {
        QStyleOptionHeader option;
        option.initFrom(this);
        option.state |= QStyle::State_Raised;
        option.state &= ~QStyle::State_HasFocus;
        option.rect = QRect(span.left, 0, span.width, rowHeight_);
        option.section = span.column;
        option.orientation = Qt::Horizontal;
        option.textAlignment = Qt::AlignCenter;
        option.position = last == 0                 ? QStyleOptionHeader::OnlyOneSection
                          : span.column == 0        ? QStyleOptionHeader::Beginning
                          : span.column == last     ? QStyleOptionHeader::End
                                                    : QStyleOptionHeader::Middle;
        const QString text = model_->headerData(span.column, Qt::Horizontal).toString();
        option.text = fitted(metrics, text, std::max(0, span.width - kTextLeftMargin - kTextRightMargin));
        // Styles may leave a clip or pen behind.
        painter.save();
        style()->drawControl(QStyle::CE_Header, &option, &painter, this);
        painter.restore();
    }
}

void LogGridView::paintRows(QPainter& painter, const QVector<ColumnSpan>& columns, int first, int last)
{
    const QFontMetrics metrics = fontMetrics();
    const QPalette& colours = palette();
    QStyleOption styleOption;
    styleOption.initFrom(this);
    const QColor lineColour(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &styleOption, this)));
    QVector<QLine> lines;
    const int firstVisible = firstVisibleRow();
    const bool focused = hasFocus();
    // The baseline of text centred in a row, from the row's top.
    const int baseline = (rowHeight_ - 1 - metrics.height()) / 2 + metrics.ascent();
    const bool placeholders = rowCount() == 0;
    for (int row = first; row <= last; ++row) {
        const int top = rowHeight_ + (row - firstVisible) * rowHeight_;
        const bool selected = selection_.contains(row);
        for (const ColumnSpan& span : columns) {
            const QRect cell(span.left, top, span.width, rowHeight_);
            const QModelIndex index = model_->index(row, span.column);
            if (selected)
                painter.fillRect(cell, colours.highlight());
            else if (span.column == 0)
                painter.fillRect(cell, colours.button());
            if (placeholders)
                continue;
            // The model's own background, drawn over the grid's (a translucent one blends with it).
            const QVariant background = selected ? QVariant() : model_->data(index, Qt::BackgroundRole);
            if (background.isValid())
                painter.fillRect(cell, qvariant_cast<QBrush>(background));
            if (focused && row == currentRow_ && span.column == currentColumn_)
                paintFocus(painter, cell.adjusted(0, 0, -1, -1), selected);

            const QString text = model_->data(index).toString();
            if (text.isEmpty())
                continue;
            const QRect textRect = cell.adjusted(kTextLeftMargin, 0, -kTextRightMargin, -1);
            const QVariant foreground = selected ? QVariant() : model_->data(index, Qt::ForegroundRole);
            painter.setPen(selected               ? colours.highlightedText().color()
                           : foreground.isValid() ? qvariant_cast<QColor>(foreground)
                           : span.column == 0     ? colours.buttonText().color()
                                                  : colours.text().color());
            // One line from a baseline: drawing into a rectangle would lay the text out as a paragraph.
            painter.drawText(QPoint(textRect.left(), baseline + top), fitted(metrics, text, textRect.width()));
        }
    }
    // The grid lines, one per row and one per column rather than two per cell. A scrolled column's
    // right edge is never under column 0, so no line crosses it.
    int right = 0;
    for (const ColumnSpan& span : columns) {
        right = std::max(right, span.left + span.width - 1);
        lines.append(QLine(span.left + span.width - 1, rowHeight_ + (first - firstVisible) * rowHeight_,
                           span.left + span.width - 1, rowHeight_ + (last - firstVisible + 1) * rowHeight_ - 1));
    }
    for (int row = first; row <= last; ++row) {
        const int bottom = rowHeight_ + (row - firstVisible + 1) * rowHeight_ - 1;
        lines.append(QLine(0, bottom, right, bottom));
    }
    painter.setPen(lineColour);
    painter.drawLines(lines);
}

void LogGridView::paintFocus(QPainter& painter, const QRect& rect, bool selected)
{
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect;
    option.backgroundColor = palette().color(selected ? QPalette::Highlight : QPalette::Base);
    painter.save();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    painter.restore();
}

void LogGridView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    updateRows(currentRow_, currentRow_);
}

void LogGridView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    updateRows(currentRow_, currentRow_);
}
