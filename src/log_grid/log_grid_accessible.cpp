#include "log_grid_accessible.h"

#include "log_grid_accessible_cell.h"
#include "log_grid_view.h"

#include <QAbstractItemModel>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// Data cell interfaces kept at most; past it the cache starts over once the call that made them is
// done. Tools ask about the visible cells, a few hundred, so this is rarely reached.
constexpr int kCachedCellLimit = 4096;
// selectedCells() lists at most this many: a tool that asks for the cells of a million selected
// rows gets the first ones rather than a frozen window.
constexpr int kListedCellLimit = 1024;

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("LogGridView") && object && object->isWidgetType())
        return new LogGridAccessible(static_cast<LogGridView*>(object));
    return nullptr;
}

LogGridAccessible* tableOf(LogGridView* view)
{
    auto* table = QAccessible::queryAccessibleInterface(view);
    return table ? static_cast<LogGridAccessible*>(table->tableInterface()) : nullptr;
}

QAccessibleInterface* headerCellOf(LogGridView* view, int column)
{
    LogGridAccessible* table = view ? tableOf(view) : nullptr;
    return table ? table->headerCell(column) : nullptr;
}

void deleteAll(QHash<qint64, QAccessible::Id>& cells)
{
    for (QAccessible::Id id : std::exchange(cells, {}))
        QAccessible::deleteAccessibleInterface(id);
}

} // namespace

LogGridAccessible::LogGridAccessible(LogGridView* view) : QAccessibleWidget(view, QAccessible::Table) {}

LogGridAccessible::~LogGridAccessible()
{
    forgetCells();
}

void LogGridAccessible::install()
{
    // Qt keeps one entry per factory, however often it is installed.
    QAccessible::installFactory(factory);
}

void LogGridAccessible::currentChanged(LogGridView* view)
{
    if (!QAccessible::isActive() || !view->hasFocus())
        return;
    const QModelIndex current = view->currentIndex();
    LogGridAccessible* table = tableOf(view);
    if (!table || !current.isValid())
        return;
    QAccessibleEvent event(table->cellAt(current.row(), current.column()), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void LogGridAccessible::selectionChanged(LogGridView* view)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(view, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&event);
}

void LogGridAccessible::rowsInserted(LogGridView* view, int first, int last)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTableModelChangeEvent event(view, QAccessibleTableModelChangeEvent::RowsInserted);
    event.setFirstRow(first);
    event.setLastRow(last);
    QAccessible::updateAccessibility(&event);
}

void LogGridAccessible::modelChanged(LogGridView* view)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTableModelChangeEvent event(view, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&event);
}

LogGridView* LogGridAccessible::view() const
{
    return static_cast<LogGridView*>(object());
}

void* LogGridAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

int LogGridAccessible::childCount() const
{
    const qint64 cells = (static_cast<qint64>(rowCount()) + 1) * columnCount();
    return static_cast<int>(std::min<qint64>(cells, INT_MAX));
}

QAccessibleInterface* LogGridAccessible::child(int index) const
{
    const int columns = columnCount();
    if (index < 0 || columns == 0 || index >= childCount())
        return nullptr;
    return cachedCell(index / columns - 1, index % columns);
}

int LogGridAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const QAccessibleTableCellInterface* cell =
        child ? const_cast<QAccessibleInterface*>(child)->tableCellInterface() : nullptr;
    if (!cell || cell->table() != this)
        return -1;
    // Header cells are row -1.
    const qint64 index = (static_cast<qint64>(cell->rowIndex()) + 1) * columnCount() + cell->columnIndex();
    return index < INT_MAX ? static_cast<int>(index) : -1;
}

QAccessibleInterface* LogGridAccessible::childAt(int x, int y) const
{
    const QPoint point = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(point);
    if (index.isValid())
        return cellAt(index.row(), index.column());
    for (int column = 0; column < columnCount(); ++column) {
        if (view()->headerRect(column).contains(point))
            return headerCell(column);
    }
    return nullptr;
}

QAccessibleInterface* LogGridAccessible::focusChild() const
{
    const QModelIndex current = view()->currentIndex();
    return current.isValid() ? cellAt(current.row(), current.column()) : nullptr;
}

QAccessibleInterface* LogGridAccessible::caption() const
{
    return nullptr;
}

QAccessibleInterface* LogGridAccessible::summary() const
{
    return nullptr;
}

QAccessibleInterface* LogGridAccessible::cellAt(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    return cachedCell(row, column);
}

QAccessibleInterface* LogGridAccessible::headerCell(int column) const
{
    if (column < 0 || column >= columnCount())
        return nullptr;
    return cachedCell(-1, column);
}

int LogGridAccessible::selectedCellCount() const
{
    return static_cast<int>(std::min<qint64>(view()->selection().size() * columnCount(), INT_MAX));
}

QList<QAccessibleInterface*> LogGridAccessible::selectedCells() const
{
    QList<QAccessibleInterface*> cells;
    const LogGridSelection& selection = view()->selection();
    for (int row = selection.first(); row >= 0 && row <= selection.last(); ++row) {
        for (int column = 0; column < columnCount() && cells.size() < kListedCellLimit; ++column)
            cells.append(cellAt(row, column));
        if (cells.size() >= kListedCellLimit)
            break;
    }
    return cells;
}

QString LogGridAccessible::columnDescription(int column) const
{
    const QAbstractItemModel* model = view()->model();
    return model ? model->headerData(column, Qt::Horizontal).toString() : QString();
}

QString LogGridAccessible::rowDescription(int) const
{
    return {};
}

int LogGridAccessible::selectedColumnCount() const
{
    return 0;
}

int LogGridAccessible::selectedRowCount() const
{
    return static_cast<int>(std::min<qint64>(view()->selection().size(), INT_MAX));
}

int LogGridAccessible::columnCount() const
{
    const QAbstractItemModel* model = view()->model();
    return model ? std::max(0, model->columnCount()) : 0;
}

int LogGridAccessible::rowCount() const
{
    const QAbstractItemModel* model = view()->model();
    return model ? std::max(0, model->rowCount()) : 0;
}

QList<int> LogGridAccessible::selectedColumns() const
{
    return {};
}

QList<int> LogGridAccessible::selectedRows() const
{
    QList<int> rows;
    const LogGridSelection& selection = view()->selection();
    for (int row = selection.first(); row >= 0 && row <= selection.last() && rows.size() < kListedCellLimit; ++row)
        rows.append(row);
    return rows;
}

bool LogGridAccessible::isColumnSelected(int) const
{
    return false;
}

bool LogGridAccessible::isRowSelected(int row) const
{
    return view()->selection().contains(row);
}

bool LogGridAccessible::selectRow(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    view()->setCurrentIndex(view()->model()->index(row, 0));
    return true;
}

bool LogGridAccessible::selectColumn(int)
{
    return false;
}

bool LogGridAccessible::unselectRow(int row)
{
    const LogGridSelection& selection = view()->selection();
    if (selection.size() != 1 || !selection.contains(row))
        return false;
    view()->clearSelection();
    return true;
}

bool LogGridAccessible::unselectColumn(int)
{
    return false;
}

void LogGridAccessible::modelChange(QAccessibleTableModelChangeEvent* event)
{
    // Rows appended at the end leave every cell where it was.
    if (event->modelChangeType() == QAccessibleTableModelChangeEvent::RowsInserted && event->firstRow() >= 0
        && event->lastRow() == rowCount() - 1)
        return;
    forgetCells();
}

QAccessibleInterface* LogGridAccessible::cachedCell(int row, int column) const
{
    if (row < 0) {
        if (QAccessibleInterface* cell = QAccessible::accessibleInterface(headerCells_.value(column)))
            return cell;
        auto* cell = new LogGridAccessibleCell(view(), row, column, headerCellOf);
        headerCells_.insert(column, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    const qint64 key = static_cast<qint64>(row) * columnCount() + column;
    if (QAccessibleInterface* cell = QAccessible::accessibleInterface(cells_.value(key)))
        return cell;
    auto* cell = new LogGridAccessibleCell(view(), row, column, headerCellOf);
    cells_.insert(key, QAccessible::registerAccessibleInterface(cell));
    // Not now: a caller may still hold cells that this call, or the calls around it, handed out.
    if (cells_.size() > kCachedCellLimit)
        trimLater();
    return cell;
}

void LogGridAccessible::trimLater() const
{
    if (trimPending_)
        return;
    trimPending_ = true;
    // Through the view: this interface may have been replaced by then, and the call is dropped
    // with the view.
    LogGridView* grid = view();
    QMetaObject::invokeMethod(
        grid,
        [grid] {
            if (LogGridAccessible* table = tableOf(grid)) {
                table->trimPending_ = false;
                if (table->cells_.size() > kCachedCellLimit)
                    table->forgetDataCells();
            }
        },
        Qt::QueuedConnection);
}

void LogGridAccessible::forgetDataCells() const
{
    deleteAll(cells_);
}

void LogGridAccessible::forgetCells() const
{
    deleteAll(cells_);
    deleteAll(headerCells_);
}
