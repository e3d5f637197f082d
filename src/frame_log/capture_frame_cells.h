#pragma once

#include "capture_frame.h"

#include <QString>
#include <QtGlobal>

// The cells of a capture read from another tool's file: the frame log's columns (frame_log_cells.h),
// then the frame's type. The time keeps the file's microseconds: "12.345.678", seconds,
// milliseconds, microseconds; a remote frame shows its length and no data.
namespace CaptureFrameCells {

constexpr int kTypeColumn = 12;
constexpr int kColumnCount = 13;
constexpr int kTypeWidth = 130;
constexpr int kCobIdWidth = 78;

QString headerText(int column);
// A null string for a cell that shows nothing.
QString text(const CaptureFrame& frame, qint64 number, int column);
// "Standard", "Extended" or "Error", then "remote" and "Tx" where they apply: "Extended remote Tx".
// The console's CSV reader reads the same words back.
QString typeText(const CaptureFrame& frame);
// Writes the time as the cells show it; at most 22 chars.
char* writeTime(char* out, int64_t microseconds);

} // namespace CaptureFrameCells
