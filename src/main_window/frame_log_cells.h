#pragma once

#include "travik.h"

#include <QString>
#include <QtGlobal>

// The columns of the frame log and the text of each cell.
namespace FrameLogCells {

enum Column {
    Number = 0,
    Time = 1,
    CobId = 2,
    NByte = 3,
    FirstData = 4,
    Count = 12
};
constexpr int kDataCells = Count - FirstData;

// Text of `column` for `frame`, the log's frame number `number` (counted from 1). A null string
// for a cell that shows nothing: a data cell at or beyond NByte. Never reads past the record.
QString text(const TCanFrame& frame, qint64 number, int column);

} // namespace FrameLogCells
