#include "log_grid_copy.h"

#include <QAbstractItemModel>

#include <algorithm>

namespace LogGridCopy {

QString text(const QAbstractItemModel& model, int firstRow, int lastRow)
{
    const int columns = model.columnCount();
    QString text;
    // A log line is about 50 characters; growing by doubling would copy the text several times.
    text.reserve(static_cast<int>(std::min<qint64>((static_cast<qint64>(lastRow) - firstRow + 2) * 56, 1 << 28)));
    for (int column = 0; column < columns; ++column) {
        if (column > 0)
            text += QLatin1Char('\t');
        text += model.headerData(column, Qt::Horizontal).toString();
    }
    text += QLatin1Char('\n');
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = 0; column < columns; ++column) {
            if (column > 0)
                text += QLatin1Char('\t');
            text += model.data(model.index(row, column)).toString();
        }
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace LogGridCopy
