#include "capture_frame_cells.h"

#include "ascii_digits.h"
#include "frame_log_cells.h"
#include "frame_log_writer.h"

namespace CaptureFrameCells {

namespace {

QString latin1(const char* text, const char* end)
{
    return QString::fromLatin1(text, static_cast<int>(end - text));
}

} // namespace

QString headerText(int column)
{
    return column == kTypeColumn ? FrameLogWriter::typeHeader() : FrameLogCells::headerText(column);
}

char* writeTime(char* out, int64_t microseconds)
{
    namespace digits = travik::digits;
    uint64_t rest = static_cast<uint64_t>(microseconds);
    if (microseconds < 0) {
        *out++ = '-';
        rest = 0 - rest;
    }
    out = digits::writeDecimal(out, rest / 1000000);
    *out++ = '.';
    out = digits::writeDecimalPadded(out, rest / 1000 % 1000, 3);
    *out++ = '.';
    return digits::writeDecimalPadded(out, rest % 1000, 3);
}

QString typeText(const CaptureFrame& frame)
{
    QString text = frame.has(CaptureFrame::Error)      ? QStringLiteral("Error")
                   : frame.has(CaptureFrame::Extended) ? QStringLiteral("Extended")
                                                       : QStringLiteral("Standard");
    if (frame.has(CaptureFrame::Remote))
        text += QStringLiteral(" remote");
    if (frame.has(CaptureFrame::Transmitted))
        text += QStringLiteral(" Tx");
    return text;
}

QString text(const CaptureFrame& frame, qint64 number, int column)
{
    namespace digits = travik::digits;
    char buffer[32];
    switch (column) {
    case FrameLogCells::Number:
        return latin1(buffer, digits::writeDecimal(buffer, static_cast<quint64>(number)));
    case FrameLogCells::Time:
        return latin1(buffer, writeTime(buffer, frame.time));
    case FrameLogCells::CobId:
        return latin1(buffer, digits::writeHex(buffer, frame.id, FrameLogCells::kCobIdDigits));
    case FrameLogCells::NByte:
        return latin1(buffer, digits::writeDecimal(buffer, frame.bytes));
    case kTypeColumn:
        return typeText(frame);
    default:
        break;
    }
    const int byte = column - FrameLogCells::FirstData;
    if (byte < 0 || byte >= FrameLogCells::kDataCells || byte >= frame.bytes || frame.has(CaptureFrame::Remote))
        return {};
    return latin1(buffer, digits::writeDecimal(buffer, frame.data[byte]));
}

} // namespace CaptureFrameCells
