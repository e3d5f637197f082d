#include "log_grid_accessible_cell.h"

#include "log_grid_view.h"

#include <QAbstractItemModel>

LogGridAccessibleCell::LogGridAccessibleCell(LogGridView* view, int row, int column, HeaderCellFunction headerCell)
    : view_(view), row_(row), column_(column), headerCell_(headerCell)
{
}

void* LogGridAccessibleCell::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableCellInterface)
        return static_cast<QAccessibleTableCellInterface*>(this);
    return nullptr;
}

bool LogGridAccessibleCell::isValid() const
{
    const QAbstractItemModel* model = view_ ? view_->model() : nullptr;
    return model && row_ < model->rowCount() && column_ < model->columnCount();
}

QObject* LogGridAccessibleCell::object() const
{
    return nullptr;
}

QWindow* LogGridAccessibleCell::window() const
{
    return view_ ? view_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* LogGridAccessibleCell::parent() const
{
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
}

QAccessibleInterface* LogGridAccessibleCell::child(int) const
{
    return nullptr;
}

int LogGridAccessibleCell::childCount() const
{
    return 0;
}

int LogGridAccessibleCell::indexOfChild(const QAccessibleInterface*) const
{
    return -1;
}

QAccessibleInterface* LogGridAccessibleCell::childAt(int, int) const
{
    return nullptr;
}

QString LogGridAccessibleCell::text(QAccessible::Text t) const
{
    if (t != QAccessible::Name || !isValid())
        return {};
    const QAbstractItemModel* model = view_->model();
    if (isHeader())
        return model->headerData(column_, Qt::Horizontal).toString();
    return model->data(model->index(row_, column_)).toString();
}

void LogGridAccessibleCell::setText(QAccessible::Text, const QString&) {}

QRect LogGridAccessibleCell::rect() const
{
    if (!isValid())
        return {};
    const QRect local = isHeader() ? view_->headerRect(column_) : view_->visualRect(view_->model()->index(row_, column_));
    if (local.isEmpty())
        return {};
    return QRect(view_->viewport()->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::Role LogGridAccessibleCell::role() const
{
    return isHeader() ? QAccessible::ColumnHeader : QAccessible::Cell;
}

QAccessible::State LogGridAccessibleCell::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    if (isHeader())
        return state;
    state.selectable = true;
    state.selected = isSelected();
    state.focusable = true;
    const QModelIndex current = view_->currentIndex();
    state.focused = view_->hasFocus() && current.row() == row_ && current.column() == column_;
    state.invisible = rect().isEmpty();
    state.readOnly = true;
    return state;
}

bool LogGridAccessibleCell::isSelected() const
{
    return !isHeader() && view_ && view_->selection().contains(row_);
}

QList<QAccessibleInterface*> LogGridAccessibleCell::columnHeaderCells() const
{
    QAccessibleInterface* header = view_ && !isHeader() ? headerCell_(view_.data(), column_) : nullptr;
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
}

QList<QAccessibleInterface*> LogGridAccessibleCell::rowHeaderCells() const
{
    return {};
}

int LogGridAccessibleCell::columnIndex() const
{
    return column_;
}

int LogGridAccessibleCell::rowIndex() const
{
    return row_;
}

int LogGridAccessibleCell::columnExtent() const
{
    return 1;
}

int LogGridAccessibleCell::rowExtent() const
{
    return 1;
}

QAccessibleInterface* LogGridAccessibleCell::table() const
{
    return parent();
}
