#pragma once

#include "frame_log_snapshot.h"
#include "frame_log_timeline.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <memory>

class QIODevice;

// Writes logged frames to a device as a candump log or as CSV. Lines are built by hand into a large
// buffer from digit tables and written in big blocks: no string object per frame. Each frame's time
// and identifier type come from the segments of the log (frame_log_timeline.h): the time grows
// across wraps of the stamp and across Init DLLs, and each frame keeps its own connection's type.
//
// candump log, as `candump -l` writes it: "(0000000012.345600) can0 123#11223344", the time in
// seconds with 6 decimals, 3 hexadecimal identifier digits for a standard frame and 8 for an
// extended one, uppercase data bytes. Bits above the 29 of an extended identifier are not written
// (candump would read them as error and remote flags). The record has no remote flag, so no frame is
// written as remote.
//
// CSV: RFC 4180 fields separated by ",", CRLF line ends, UTF-8 with a byte order mark (so that
// spreadsheets read the "N°" right). A header line, then one line per frame with 14 fields:
//   1  N°          frame number from 1, decimal
//   2  Time        the time as the grid spells it, seconds.milliseconds.tenths ("12.345.6")
//   3  COB-ID      identifier, uppercase hexadecimal, at least 3 digits, all 32 bits of the record
//   4  Nbyte       the record's byte count, decimal (may exceed 8)
//   5-12 B1..B8    data bytes in decimal, empty from Nbyte on
//   13 Data (hex)  the data bytes in uppercase hexadecimal, separated by spaces ("0A FF"); empty
//                  when there are none
//   14 Type        "Standard" or "Extended"
// Fields 2, 3 and 13, when not empty, are written as a formula that yields the text, ="1E3"
// (unquoted), so that a spreadsheet keeps them as text instead of reading "1E3" as 1000, "012" as
// 12 or a time as a date. A reader takes the text between =" and the closing ".
class FrameLogWriter {
public:
    enum class Format { Candump, Csv };
    enum class Result { Written, Cancelled, Failed };

    struct Settings {
        Format format = Format::Candump;
        // The interface name of a candump line.
        QByteArray interfaceName = QByteArrayLiteral("can0");
        // The grid's column headers, for the CSV header line.
        QStringList headers;
    };

    explicit FrameLogWriter(Settings settings);

    // Writes every frame of the snapshot to out, which must be open for writing. Stops with
    // Cancelled once cancel is true, and with Failed when the device refuses a write or no write
    // buffer can be had (errorString() then says why). written, when given, counts the frames
    // written so far.
    Result write(const FrameLogSnapshot& frames, QIODevice& out, const std::atomic<bool>& cancel,
                 std::atomic<qint64>* written = nullptr);
    QString errorString() const;

    // The headers of the CSV columns after the grid's.
    static QString hexDataHeader();
    static QString typeHeader();

private:
    char* writeCandumpLine(char* out, const TCanFrame& frame, const FrameLogTimeline::Place& place) const;
    static char* writeCsvLine(char* out, const TCanFrame& frame, qint64 number, const FrameLogTimeline::Place& place);
    QByteArray csvHeaderLine() const;
    bool flush(QIODevice& out, const char* end);
    // The largest buffer memory allows, down to a small one; false when not even that can be had.
    bool allocateBuffer();

    Settings settings_;
    std::unique_ptr<char[]> buffer_;
    std::size_t bufferBytes_ = 0;
    QString error_;
};
