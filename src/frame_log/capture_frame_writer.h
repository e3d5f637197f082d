#pragma once

#include "capture_frame_store.h"
#include "capture_summary.h"

#include <QMetaType>
#include <QString>

#include <atomic>

// Writes the frames of a capture read from another tool's file (capture_frame_store.h) to a file,
// for a capture window's Save As. The file is written under a temporary name and takes its own only
// when complete, so a cancelled or failed save leaves nothing behind.
//
// candump log: as the frame log writes it (frame_log_writer.h), and with what the frame log has no
// flag for: a remote frame "123#R2", an error frame with candump's error flag in its identifier
// ("20000004#..."), " T" after a frame the file marks as sent. Times are Unix time when the file gave
// the capture's start in it, otherwise from the capture's start.
//
// CSV: the frame log's CSV, times in microseconds ("12.345.678") and the type with its flags
// ("Extended remote Tx"); a remote frame has its length and no data.
//
// Capture file: the console's own (capture_file_format.h): 17-byte records, the identifier type per
// segment (a new segment, counting on, wherever it changes), times in 100 us. Remote, error and Tx
// flags have no place in it and are not kept.
class CaptureFrameWriter {
public:
    enum class Format { Candump, Csv, Capture };
    enum class Result { Written, Cancelled, Failed };

    static Result write(const CaptureFrameStore& frames, const CaptureStart& start, Format format,
                        const QString& path, const std::atomic<bool>& cancel, std::atomic<qint64>* written,
                        QString* error);
};

Q_DECLARE_METATYPE(CaptureFrameWriter::Result)
