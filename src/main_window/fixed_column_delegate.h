#pragma once

#include <QStyledItemDelegate>

// Paints a column in the button-face colour of a grid's fixed column (the log's frame numbers).
class FixedColumnDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
