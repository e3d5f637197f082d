#include "frame_log_writer.h"

#include "ascii_digits.h"
#include "frame_log_cells.h"

#include <QIODevice>

#include <new>

namespace digits = travik::digits;

namespace {

constexpr size_t kBufferBytes = 4 << 20;
// Where memory is short (a 32-bit console near the end of its address space) a save still works
// with a buffer this small, in more writes.
constexpr size_t kSmallestBufferBytes = 64 << 10;
// Room for the longest line of either format, with plenty to spare.
constexpr size_t kLineRoom = 256;
constexpr uint32_t kExtendedIdMask = 0x1FFFFFFF;
constexpr int kStandardIdDigits = 3;
constexpr int kExtendedIdDigits = 8;
constexpr uint64_t kTicksPerSecond = 10000; // 100 us stamps
constexpr uint64_t kMicrosecondsPerTick = 100;
constexpr int kCandumpSecondDigits = 10;
constexpr uint64_t kPaddedSecondsLimit = 10'000'000'000;

// A CSV field, quoted when it holds a separator, a quote or a line break.
QByteArray csvField(const QString& text)
{
    QByteArray field = text.toUtf8();
    if (field.contains(',') || field.contains('"') || field.contains('\n') || field.contains('\r'))
        field = '"' + field.replace("\"", "\"\"") + '"';
    return field;
}

// Text a spreadsheet keeps as text: ="text", unquoted, as spreadsheets evaluate it.
char* openTextCell(char* out)
{
    *out++ = '=';
    *out++ = '"';
    return out;
}

char* closeTextCell(char* out)
{
    *out++ = '"';
    return out;
}

} // namespace

FrameLogWriter::FrameLogWriter(Settings settings) : settings_(std::move(settings)) {}

QString FrameLogWriter::hexDataHeader()
{
    return QStringLiteral("Data (hex)");
}

QString FrameLogWriter::typeHeader()
{
    return QStringLiteral("Type");
}

QString FrameLogWriter::errorString() const
{
    return error_;
}

FrameLogWriter::Result FrameLogWriter::write(const FrameLogSnapshot& frames, QIODevice& out,
                                             const std::atomic<bool>& cancel, std::atomic<qint64>* written)
{
    error_.clear();
    if (!buffer_ && !allocateBuffer())
        return Result::Failed;
    char* const begin = buffer_.get();
    char* const full = begin + bufferBytes_ - kLineRoom;
    char* end = begin;
    if (settings_.format == Format::Csv) {
        const QByteArray header = csvHeaderLine();
        if (!flush(out, std::copy(header.begin(), header.end(), end)))
            return Result::Failed;
    }
    FrameLogTimeline timeline(frames.segments());
    qint64 index = 0;
    while (index < frames.size()) {
        if (cancel.load(std::memory_order_relaxed))
            return Result::Cancelled;
        qint64 length = 0;
        const TCanFrame* run = frames.run(index, &length);
        if (!run) {
            error_ = QStringLiteral("the capture file could not be read: ") + frames.errorString();
            return Result::Failed;
        }
        for (qint64 i = 0; i < length; ++i) {
            const FrameLogTimeline::Place place = timeline.next(index + i, run[i]);
            end = settings_.format == Format::Candump ? writeCandumpLine(end, run[i], place)
                                                      : writeCsvLine(end, run[i], index + i + 1, place);
            if (end >= full) {
                if (!flush(out, end))
                    return Result::Failed;
                end = begin;
                if (written)
                    written->store(index + i + 1, std::memory_order_relaxed);
                if (cancel.load(std::memory_order_relaxed))
                    return Result::Cancelled;
            }
        }
        index += length;
    }
    if (!flush(out, end))
        return Result::Failed;
    if (written)
        written->store(index, std::memory_order_relaxed);
    return Result::Written;
}

bool FrameLogWriter::allocateBuffer()
{
    for (size_t bytes = kBufferBytes; bytes >= kSmallestBufferBytes; bytes /= 2) {
        try {
            buffer_.reset(new char[bytes]);
            bufferBytes_ = bytes;
            return true;
        } catch (const std::bad_alloc&) {
        }
    }
    error_ = QStringLiteral("there is not enough free memory to write it");
    return false;
}

bool FrameLogWriter::flush(QIODevice& out, const char* end)
{
    const char* data = buffer_.get();
    const qint64 size = end - data;
    if (size == 0)
        return true;
    if (out.write(data, size) == size)
        return true;
    error_ = out.errorString();
    if (error_.isEmpty())
        error_ = QStringLiteral("the device took only part of the data");
    return false;
}

char* FrameLogWriter::writeCandumpLine(char* out, const TCanFrame& frame, const FrameLogTimeline::Place& place) const
{
    *out++ = '(';
    const uint64_t seconds = place.time / kTicksPerSecond;
    out = seconds < kPaddedSecondsLimit ? digits::writeDecimalPadded(out, seconds, kCandumpSecondDigits)
                                        : digits::writeDecimal(out, seconds);
    *out++ = '.';
    out = digits::writeDecimalPadded(out, (place.time % kTicksPerSecond) * kMicrosecondsPerTick, 6);
    *out++ = ')';
    *out++ = ' ';
    const QByteArray& name = settings_.interfaceName;
    out = std::copy(name.begin(), name.end(), out);
    *out++ = ' ';
    if (place.extended)
        out = digits::writeHex(out, frame.CobId & kExtendedIdMask, kExtendedIdDigits);
    else
        out = digits::writeHex(out, frame.CobId, kStandardIdDigits);
    *out++ = '#';
    const int bytes = FrameLogCells::shownDataBytes(frame);
    for (int b = 0; b < bytes; ++b)
        out = digits::writeHexByte(out, frame.Data[b]);
    *out++ = '\n';
    return out;
}

char* FrameLogWriter::writeCsvLine(char* out, const TCanFrame& frame, qint64 number, const FrameLogTimeline::Place& place)
{
    // The texts of the grid's cells (FrameLogCells), spelled by the same digit writers; the time is
    // the log's own, across segments.
    out = digits::writeDecimal(out, static_cast<uint64_t>(number));
    *out++ = ',';
    out = closeTextCell(digits::writeFrameTime(openTextCell(out), place.time));
    *out++ = ',';
    out = closeTextCell(digits::writeHex(openTextCell(out), frame.CobId, FrameLogCells::kCobIdDigits));
    *out++ = ',';
    out = digits::writeDecimal(out, frame.NByte);
    const int bytes = FrameLogCells::shownDataBytes(frame);
    for (int b = 0; b < FrameLogCells::kDataCells; ++b) {
        *out++ = ',';
        if (b < bytes)
            out = digits::writeDecimal(out, frame.Data[b]);
    }
    *out++ = ',';
    if (bytes > 0) {
        out = openTextCell(out);
        for (int b = 0; b < bytes; ++b) {
            if (b > 0)
                *out++ = ' ';
            out = digits::writeHexByte(out, frame.Data[b]);
        }
        out = closeTextCell(out);
    }
    *out++ = ',';
    static constexpr char kStandard[] = "Standard";
    static constexpr char kExtended[] = "Extended";
    out = place.extended ? std::copy(kExtended, kExtended + sizeof kExtended - 1, out)
                         : std::copy(kStandard, kStandard + sizeof kStandard - 1, out);
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

QByteArray FrameLogWriter::csvHeaderLine() const
{
    QByteArray line("\xEF\xBB\xBF");
    for (int column = 0; column < FrameLogCells::Count; ++column) {
        line += csvField(settings_.headers.value(column));
        line += ',';
    }
    line += csvField(hexDataHeader());
    line += ',';
    line += csvField(typeHeader());
    line += "\r\n";
    return line;
}
