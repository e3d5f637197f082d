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

const int kColumnWidths[Count] = {46, 126, 58, 42, 28, 30, 32, 31, 32, 31, 34, 33};

QString headerText(int column)
{
    switch (column) {
    case Number:
        return QStringLiteral("N\u00B0");
    case Time:
        return QStringLiteral("Time");
    case CobId:
        return QStringLiteral("COB-ID");
    case NByte:
        return QStringLiteral("Nbyte");
    default:
        break;
    }
    const int byte = column - FirstData;
    return byte >= 0 && byte < kDataCells ? QStringLiteral("B") + QString::number(byte + 1) : QString();
}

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
