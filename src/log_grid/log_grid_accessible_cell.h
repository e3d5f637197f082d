#pragma once

#include <QAccessible>
#include <QPointer>

class LogGridView;

// One cell of the log grid for assistive tools, or a header cell (row -1). It holds only its place
// and reads the text from the model when asked, so appended rows never make it stale.
class LogGridAccessibleCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // The header cell of a column of the view's table; null when there is none.
    using HeaderCellFunction = QAccessibleInterface* (*)(LogGridView* view, int column);

    LogGridAccessibleCell(LogGridView* view, int row, int column, HeaderCellFunction headerCell);

    void* interface_cast(QAccessible::InterfaceType type) override;
    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    int columnIndex() const override;
    int rowIndex() const override;
    int columnExtent() const override;
    int rowExtent() const override;
    QAccessibleInterface* table() const override;

private:
    bool isHeader() const { return row_ < 0; }

    QPointer<LogGridView> view_;
    int row_;
    int column_;
    HeaderCellFunction headerCell_;
};
