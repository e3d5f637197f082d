#pragma once

#include "capture_file_format.h"
#include "travik.h"

#include <QFile>
#include <QString>

// Writes a capture file (capture_file_format.h) front to back: the header, then segments and their
// records as they come. After a failed write it writes nothing more and cuts the file back to its
// last whole record, so what was recorded before stays readable.
class CaptureFileWriter {
public:
    CaptureFileWriter() = default;
    ~CaptureFileWriter();
    CaptureFileWriter(const CaptureFileWriter&) = delete;
    CaptureFileWriter& operator=(const CaptureFileWriter&) = delete;

    // Creates the file (replacing one of that name) and writes its header.
    bool create(const QString& path, qint64 createdAtMs);
    // Ends the segment being written, if any, and begins the next one.
    bool beginSegment(const capture_file::SegmentHeader& segment);
    // Appends records to the segment being written.
    bool append(const TCanFrame* records, qint64 count);
    // Makes what was written survive a crash of the machine, not only of the process.
    bool sync();
    // Ends the last segment, marks the capture finished and closes the file.
    bool finish();
    // Renames the file (copying it when it goes to another disk), replacing a file of that name, and
    // goes on writing there; false with *error when it stays where it was.
    bool moveTo(const QString& path, QString* error);

    bool isOpen() const { return file_.isOpen(); }
    bool failed() const { return failed_; }
    QString errorString() const { return error_; }
    QString path() const { return file_.fileName(); }
    qint64 recordsWritten() const { return records_; }
    qint64 segmentsWritten() const { return segments_; }

private:
    bool writeAt(qint64 offset, const unsigned char* bytes, qint64 size);
    bool writeEnd(const char* bytes, qint64 size);
    bool endSegment();
    bool fail(const QString& what);

    QFile file_;
    bool failed_ = false;
    QString error_;
    qint64 size_ = 0;
    qint64 records_ = 0;
    qint64 segments_ = 0;
    // Where the count of the segment being written lies; -1 when none is.
    qint64 openCountOffset_ = -1;
    qint64 openSegmentRecords_ = 0;
};
