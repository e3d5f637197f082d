#pragma once

#include "identifier_stats.h"

#include <QString>

#include <cstdint>

// The columns of the overview and the text of each cell, formatted when asked (nothing is stored
// as text). Times are the timeline's 100 us ticks: intervals and periods in milliseconds with one
// decimal, the time since last seen in seconds with one decimal.
namespace OverviewCells {

enum Column {
    Identifier = 0,
    Length = 1,
    FirstData = 2,
    Count = 10,
    Interval = 11,
    Period = 12,
    LastSeen = 13,
    ColumnCount = 14
};
constexpr int kDataCells = Count - FirstData;
// Ticks in one step of "last seen": a tenth of a second.
constexpr uint64_t kLastSeenStep = IdentifierStats::kTicksPerSecond / 10;

QString header(int column);

// 3 hexadecimal digits for a standard identifier, 8 for an extended one, as the log writes them.
QString identifierText(uint32_t id, bool extended);

// The mean period in ticks, rounded; 0 while the entry has no interval in its run.
uint64_t meanPeriod(const IdentifierEntry& entry);

// A null string for a cell that shows nothing: a data byte beyond the frame's bytes, an interval or
// a period not known yet.
QString text(const IdentifierEntry& entry, int column, uint64_t now);
// The row of identifiers that found the table full: the frame count and the time since last seen.
QString otherText(const OtherIdentifiers& other, int column, uint64_t now);

} // namespace OverviewCells
