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
// The identifier is shown with at least this many hexadecimal digits.
constexpr int kCobIdDigits = 3;

// The header row's texts and the columns' widths in pixels, as every view of a frame log shows them.
QString headerText(int column);
extern const int kColumnWidths[Count];

// Data bytes that have a cell text: NByte, but never more than the record's 8.
inline int shownDataBytes(const TCanFrame& frame)
{
    return frame.NByte < kDataCells ? frame.NByte : kDataCells;
}

// Text of `column` for `frame`, the log's frame number `number` (counted from 1). A null string
// for a cell that shows nothing: a data cell at or beyond NByte. Never reads past the record.
QString text(const TCanFrame& frame, qint64 number, int column);

} // namespace FrameLogCells
