#pragma once

#include "frame_log_snapshot.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <memory>

class QIODevice;

// Writes logged frames to a device as a candump log or as CSV. Lines are built by hand into a large
// buffer from digit tables and written in big blocks: no string object per frame.
//
// candump log, as `candump -l` writes it: "(0000000012.345600) can0 123#11223344", the time from the
// record's 100 us stamp, 3 hexadecimal identifier digits for a standard frame and 8 for an extended
// one, uppercase data bytes. The record has no extended flag: the connection's identifier type says
// which, and an identifier above 0x7FF is always written as extended, since no standard one is that
// large. Bits above the 29 of an extended identifier are not written (candump would read them as
// error and remote flags). The record has no remote flag either, so no frame is written as remote.
//
// CSV (RFC 4180, UTF-8 with a byte order mark so spreadsheets read the "N°" right, CRLF lines): the
// grid's columns with the texts its cells show, then the data bytes in hexadecimal ("0A FF").
class FrameLogWriter {
public:
    enum class Format { Candump, Csv };
    enum class Result { Written, Cancelled, Failed };

    struct Settings {
        Format format = Format::Candump;
        // The connection's identifier type.
        bool extendedIds = false;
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

    // The header of the CSV data column.
    static QString hexDataHeader();

private:
    char* writeCandumpLine(char* out, const TCanFrame& frame) const;
    static char* writeCsvLine(char* out, const TCanFrame& frame, qint64 number);
    QByteArray csvHeaderLine() const;
    bool flush(QIODevice& out, const char* end);
    // The largest buffer memory allows, down to a small one; false when not even that can be had.
    bool allocateBuffer();

    Settings settings_;
    std::unique_ptr<char[]> buffer_;
    std::size_t bufferBytes_ = 0;
    QString error_;
};
