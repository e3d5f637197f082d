#pragma once

#include <QAccessibleWidget>
#include <QHash>

class LogGridView;

// What assistive tools (AT-SPI on Linux, UI Automation on Windows) see of the log grid: a table with
// a header row, its row count and every cell's text, the selected rows and the current cell.
// Interfaces exist only for cells a tool has asked about, and only the last few thousand are kept,
// so a log of millions of rows costs nothing per row. As Qt's own tables do, the cell interfaces are
// registered with QAccessible, which owns them; a cell handed out stays valid at least until control
// returns to the event loop, where a cache over its bound is emptied (tools keep cells by their
// QAccessible::Id, never by pointer). While no tool listens, the view's hooks below return at once.
class LogGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit LogGridAccessible(LogGridView* view);
    ~LogGridAccessible() override;

    // Installs the factory that gives every LogGridView this interface.
    static void install();

    // Hooks the view calls; each tells listening tools what changed.
    static void currentChanged(LogGridView* view);
    static void selectionChanged(LogGridView* view);
    static void rowsInserted(LogGridView* view, int first, int last);
    static void modelChanged(LogGridView* view);

    LogGridView* view() const;

    // QAccessibleInterface: the children are the header cells, then the cells row by row.
    void* interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override;
    QAccessibleInterface* summary() const override;
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int row) override;
    bool unselectColumn(int column) override;
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

    // The header cell of a column (row -1 in the cache's terms).
    QAccessibleInterface* headerCell(int column) const;

private:
    QAccessibleInterface* cachedCell(int row, int column) const;
    // Empties the cache of data cells later, from the event loop, once it has grown past its bound.
    void trimLater() const;
    void forgetDataCells() const;
    void forgetCells() const;

    // row * columns + column -> the registered cell interface.
    mutable QHash<qint64, QAccessible::Id> cells_;
    // column -> the registered header cell; a few, kept until the model changes.
    mutable QHash<qint64, QAccessible::Id> headerCells_;
    mutable bool trimPending_ = false;
};
