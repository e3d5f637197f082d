#include "frame_log_cells.h"

#include "frame_time.h"

namespace FrameLogCells {

namespace {

// The cells are formatted for every visible row on each repaint; these build the text in a local
// buffer so that the returned string is the only allocation.
QString decimal(quint64 value)
{
    constexpr int kCapacity = 20; // 18446744073709551615
    QChar digits[kCapacity];
    int first = kCapacity;
    do {
        digits[--first] = QLatin1Char(static_cast<char>('0' + value % 10));
        value /= 10;
    } while (value != 0);
    return QString(digits + first, kCapacity - first);
}

// Uppercase, zero-padded to at least minDigits, no prefix.
QString hex(quint32 value, int minDigits)
{
    constexpr int kCapacity = 8;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QChar digits[kCapacity];
    int first = kCapacity;
    do {
        digits[--first] = QLatin1Char(kDigits[value & 0xFU]);
        value >>= 4;
    } while (value != 0);
    while (first > 0 && kCapacity - first < minDigits)
        digits[--first] = QLatin1Char('0');
    return QString(digits + first, kCapacity - first);
}

} // namespace

QString text(const TCanFrame& frame, qint64 number, int column)
{
    switch (column) {
    case Number:
        return decimal(static_cast<quint64>(number));
    case Time:
        return travik::formatFrameTime(frame.Time);
    case CobId:
        return hex(frame.CobId, 3);
    case NByte:
        return decimal(frame.NByte);
    default:
        break;
    }
    const int byte = column - FirstData;
    // The record holds 8 data bytes: a count above 8 shows those 8 and no more.
    if (byte < 0 || byte >= kDataCells || byte >= frame.NByte)
        return {};
    return decimal(frame.Data[byte]);
}

} // namespace FrameLogCells
