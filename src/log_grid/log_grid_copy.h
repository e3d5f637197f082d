#pragma once

#include <QString>

class QAbstractItemModel;

// Rows of a table model as tab-separated text for the clipboard: the header line, then one line
// per row with each cell's display text exactly as the grid shows it.
namespace LogGridCopy {

// The most rows one copy takes: about 5 MB of text, which a bug report or a spreadsheet still
// takes in a moment. Saving the log is the way to keep more.
constexpr int kRowLimit = 100000;

QString text(const QAbstractItemModel& model, int firstRow, int lastRow);

} // namespace LogGridCopy
