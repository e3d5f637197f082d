#include "overview_cells.h"

#include "ascii_digits.h"

namespace OverviewCells {

namespace {

namespace digits = travik::digits;

QString latin1(const char* text, const char* end)
{
    return QString::fromLatin1(text, static_cast<int>(end - text));
}

// Whole units and one decimal of a count of tenths: 123 gives "12.3".
QString tenthsText(uint64_t tenths)
{
    char buffer[24];
    char* end = digits::writeDecimal(buffer, tenths / 10);
    *end++ = '.';
    *end++ = static_cast<char>('0' + tenths % 10);
    return latin1(buffer, end);
}

QString decimalText(uint64_t value)
{
    char buffer[24];
    return latin1(buffer, digits::writeDecimal(buffer, value));
}

QString lastSeenText(uint64_t lastSeen, uint64_t now)
{
    return tenthsText(now > lastSeen ? (now - lastSeen) / kLastSeenStep : 0);
}

} // namespace

QString header(int column)
{
    switch (column) {
    case Identifier: return QStringLiteral("COB-ID");
    case Length: return QStringLiteral("Nbyte");
    case Count: return QStringLiteral("Count");
    case Interval: return QStringLiteral("Interval (ms)");
    case Period: return QStringLiteral("Period (ms)");
    case LastSeen: return QStringLiteral("Last seen (s)");
    default: break;
    }
    if (column >= FirstData && column < Count)
        return QStringLiteral("B%1").arg(column - FirstData + 1);
    return {};
}

QString identifierText(uint32_t id, bool extended)
{
    char buffer[8];
    return latin1(buffer, digits::writeHex(buffer, id, extended ? 8 : 3));
}

uint64_t meanPeriod(const IdentifierEntry& entry)
{
    if (entry.runIntervals == 0)
        return 0;
    return (entry.lastSeen - entry.runStart + entry.runIntervals / 2) / entry.runIntervals;
}

QString text(const IdentifierEntry& entry, int column, uint64_t now)
{
    switch (column) {
    case Identifier: return identifierText(entry.id, entry.extended != 0);
    case Length: return decimalText(entry.length);
    case Count: return decimalText(entry.count);
    case Interval:
        return entry.flags & IdentifierEntry::kHasInterval ? tenthsText(entry.lastInterval) : QString();
    case Period: return entry.runIntervals > 0 ? tenthsText(meanPeriod(entry)) : QString();
    case LastSeen: return lastSeenText(entry.lastSeen, now);
    default: break;
    }
    const int byte = column - FirstData;
    if (byte < 0 || byte >= entry.shownBytes())
        return {};
    char buffer[2];
    return latin1(buffer, digits::writeHexByte(buffer, entry.data[byte]));
}

QString otherText(const OtherIdentifiers& other, int column, uint64_t now)
{
    switch (column) {
    case Identifier: return QStringLiteral("Others");
    case Count: return decimalText(other.count);
    case LastSeen: return lastSeenText(other.lastSeen, now);
    default: return {};
    }
}

} // namespace OverviewCells
