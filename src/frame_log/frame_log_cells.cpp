#include "frame_log_cells.h"

#include "ascii_digits.h"

namespace FrameLogCells {

namespace {

// The cells are formatted for every visible row on each repaint: the text is built in a local
// buffer, so the returned string is the only allocation.
QString latin1(const char* text, const char* end)
{
    return QString::fromLatin1(text, static_cast<int>(end - text));
}

} // namespace

QString text(const TCanFrame& frame, qint64 number, int column)
{
    namespace digits = travik::digits;
    char buffer[24];
    switch (column) {
    case Number:
        return latin1(buffer, digits::writeDecimal(buffer, static_cast<quint64>(number)));
    case Time:
        return latin1(buffer, digits::writeFrameTime(buffer, frame.Time));
    case CobId:
        return latin1(buffer, digits::writeHex(buffer, frame.CobId, kCobIdDigits));
    case NByte:
        return latin1(buffer, digits::writeDecimal(buffer, frame.NByte));
    default:
        break;
    }
    const int byte = column - FirstData;
    if (byte < 0 || byte >= shownDataBytes(frame))
        return {};
    return latin1(buffer, digits::writeDecimal(buffer, frame.Data[byte]));
}

} // namespace FrameLogCells
