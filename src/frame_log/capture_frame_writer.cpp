#include "capture_frame_writer.h"

#include "ascii_digits.h"
#include "capture_file_writer.h"
#include "capture_frame_cells.h"
#include "frame_log_cells.h"
#include "frame_log_writer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <memory>

namespace {

namespace digits = travik::digits;

constexpr size_t kBufferBytes = 1 << 20;
// Longest line either text format writes for one frame, with room to spare.
constexpr size_t kLongestLine = 256;
constexpr uint32_t kCandumpErrorFlag = 0x20000000;
constexpr int64_t kMicrosecondsPerTick = 100;
constexpr size_t kRecordBatch = 4096;

char* writeText(char* out, const char* text)
{
    while (*text != 0)
        *out++ = *text++;
    return out;
}

char* writeCandumpLine(char* out, const CaptureFrame& frame, int64_t base)
{
    int64_t time = base + frame.time;
    *out++ = '(';
    if (time < 0) {
        *out++ = '-';
        time = -time;
    }
    out = digits::writeDecimalPadded(out, static_cast<uint64_t>(time) / 1000000, 10);
    *out++ = '.';
    out = digits::writeDecimalPadded(out, static_cast<uint64_t>(time) % 1000000, 6);
    out = writeText(out, ") can0 ");
    if (frame.has(CaptureFrame::Error))
        out = digits::writeHex(out, frame.id | kCandumpErrorFlag, 8);
    else
        out = digits::writeHex(out, frame.id, frame.has(CaptureFrame::Extended) ? 8 : 3);
    *out++ = '#';
    if (frame.has(CaptureFrame::Remote)) {
        *out++ = 'R';
        if (frame.bytes > 0)
            *out++ = static_cast<char>('0' + frame.bytes);
    } else {
        for (int b = 0; b < frame.bytes && b < 8; ++b)
            out = digits::writeHexByte(out, frame.data[b]);
    }
    if (frame.has(CaptureFrame::Transmitted))
        out = writeText(out, " T");
    *out++ = '\n';
    return out;
}

char* writeCsvLine(char* out, const CaptureFrame& frame, qint64 number)
{
    const int shown = frame.has(CaptureFrame::Remote) ? 0 : std::min<int>(frame.bytes, 8);
    out = digits::writeDecimal(out, static_cast<uint64_t>(number));
    out = writeText(out, ",=\"");
    out = CaptureFrameCells::writeTime(out, frame.time);
    out = writeText(out, "\",=\"");
    out = digits::writeHex(out, frame.id, FrameLogCells::kCobIdDigits);
    out = writeText(out, "\",");
    out = digits::writeDecimal(out, frame.bytes);
    for (int b = 0; b < 8; ++b) {
        *out++ = ',';
        if (b < shown)
            out = digits::writeDecimal(out, frame.data[b]);
    }
    *out++ = ',';
    if (shown > 0) {
        out = writeText(out, "=\"");
        for (int b = 0; b < shown; ++b) {
            if (b > 0)
                *out++ = ' ';
            out = digits::writeHexByte(out, frame.data[b]);
        }
        *out++ = '"';
    }
    *out++ = ',';
    out = writeText(out, CaptureFrameCells::typeText(frame).toLatin1().constData());
    return writeText(out, "\r\n");
}

QByteArray csvHeader()
{
    QStringList headers;
    for (int column = 0; column < CaptureFrameCells::kColumnCount; ++column) {
        if (column == CaptureFrameCells::kTypeColumn)
            headers << FrameLogWriter::hexDataHeader();
        headers << CaptureFrameCells::headerText(column);
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + headers.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

CaptureFrameWriter::Result writeText(const CaptureFrameStore& frames, const CaptureStart& start,
                                     CaptureFrameWriter::Format format, const QString& path,
                                     const std::atomic<bool>& cancel, std::atomic<qint64>* written, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return CaptureFrameWriter::Result::Failed;
    }
    const bool csv = format == CaptureFrameWriter::Format::Csv;
    const int64_t base = start.known && !start.localTime ? start.microseconds : 0;
    auto buffer = std::make_unique<char[]>(kBufferBytes);
    char* out = buffer.get();
    if (csv) {
        const QByteArray header = csvHeader();
        out = std::copy(header.begin(), header.end(), out);
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        if (static_cast<size_t>(out - buffer.get()) > kBufferBytes - kLongestLine) {
            if (file.write(buffer.get(), out - buffer.get()) != out - buffer.get()) {
                *error = file.errorString();
                return CaptureFrameWriter::Result::Failed;
            }
            out = buffer.get();
            if (cancel.load(std::memory_order_relaxed))
                return CaptureFrameWriter::Result::Cancelled;
            if (written != nullptr)
                written->store(static_cast<qint64>(i), std::memory_order_relaxed);
        }
        out = csv ? writeCsvLine(out, frames.at(i), static_cast<qint64>(i) + 1)
                  : writeCandumpLine(out, frames.at(i), base);
    }
    if (file.write(buffer.get(), out - buffer.get()) != out - buffer.get() || !file.commit()) {
        *error = file.errorString();
        return CaptureFrameWriter::Result::Failed;
    }
    if (written != nullptr)
        written->store(static_cast<qint64>(frames.size()), std::memory_order_relaxed);
    return CaptureFrameWriter::Result::Written;
}

CaptureFrameWriter::Result writeCapture(const CaptureFrameStore& frames, const CaptureStart& start,
                                        const QString& path, const std::atomic<bool>& cancel,
                                        std::atomic<qint64>* written, QString* error)
{
    const QFileInfo target(path);
    const QString temporary = target.dir().filePath(QStringLiteral(".%1.part").arg(target.fileName()));
    const int64_t startMs = start.known ? start.microseconds / 1000 : QDateTime::currentMSecsSinceEpoch();
    CaptureFileWriter writer;
    const auto fail = [&] {
        *error = writer.errorString();
        writer.finish();
        QFile::remove(temporary);
        return CaptureFrameWriter::Result::Failed;
    };
    if (!writer.create(temporary, startMs))
        return fail();
    TCanFrame records[kRecordBatch];
    size_t batched = 0;
    bool extended = false;
    for (size_t i = 0; i <= frames.size(); ++i) {
        const bool end = i == frames.size();
        const CaptureFrame* frame = end ? nullptr : &frames.at(i);
        const bool wide = frame != nullptr && (frame->has(CaptureFrame::Extended) || frame->has(CaptureFrame::Error));
        if (batched > 0 && (end || batched == kRecordBatch || wide != extended)) {
            if (!writer.append(records, static_cast<qint64>(batched)))
                return fail();
            batched = 0;
            if (cancel.load(std::memory_order_relaxed)) {
                writer.finish();
                QFile::remove(temporary);
                return CaptureFrameWriter::Result::Cancelled;
            }
            if (written != nullptr)
                written->store(static_cast<qint64>(i), std::memory_order_relaxed);
        }
        if (end)
            break;
        if (i == 0 || wide != extended) {
            capture_file::SegmentHeader segment;
            segment.extended = wide;
            segment.timeRestarted = i == 0;
            segment.startedAtMs = startMs;
            if (!writer.beginSegment(segment))
                return fail();
            extended = wide;
        }
        TCanFrame& record = records[batched++];
        record.CobId = frame->id;
        record.NByte = frame->bytes;
        std::copy(std::begin(frame->data), std::end(frame->data), record.Data);
        // The record's stamp counts on from the capture's start and wraps as the adapter's does.
        record.Time = static_cast<uint32_t>(static_cast<uint64_t>(std::max<int64_t>(frame->time, 0)) /
                                            kMicrosecondsPerTick);
    }
    if (!writer.finish()) {
        QFile::remove(temporary);
        *error = writer.errorString();
        return CaptureFrameWriter::Result::Failed;
    }
    QFile::remove(path);
    if (!QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        *error = QStringLiteral("the file could not be given its name");
        return CaptureFrameWriter::Result::Failed;
    }
    if (written != nullptr)
        written->store(static_cast<qint64>(frames.size()), std::memory_order_relaxed);
    return CaptureFrameWriter::Result::Written;
}

} // namespace

CaptureFrameWriter::Result CaptureFrameWriter::write(const CaptureFrameStore& frames, const CaptureStart& start,
                                                     Format format, const QString& path,
                                                     const std::atomic<bool>& cancel, std::atomic<qint64>* written,
                                                     QString* error)
{
    return format == Format::Capture ? writeCapture(frames, start, path, cancel, written, error)
                                     : writeText(frames, start, format, path, cancel, written, error);
}
