#pragma once

#include "capture_file_format.h"
#include "travik.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Writes the frame log's records to a capture file on a thread of its own, so a slow disk never
// holds up the window: records reach the file within a quarter second of being logged, and the disk
// confirms them every second (capture_file_writer.h). The log hands over its chunks as it fills
// them; a stored record never changes, so the thread reads them while the log goes on growing.
class CaptureRecorder {
public:
    using Chunk = std::shared_ptr<const TCanFrame[]>;

    static constexpr int kWriteIntervalMs = 250;
    static constexpr int kSyncIntervalMs = 1000;

    CaptureRecorder(QString path, qint64 chunkRecords);
    // Writes what is left, marks the capture finished and waits for the thread.
    ~CaptureRecorder();
    CaptureRecorder(const CaptureRecorder&) = delete;
    CaptureRecorder& operator=(const CaptureRecorder&) = delete;

    // From the log's thread, in order: every chunk as it is added, each segment before its first
    // record is stored, and the count of records stored so far.
    void addChunk(Chunk chunk);
    void beginSegment(qint64 firstRecord, const capture_file::SegmentHeader& segment);
    void stored(qint64 records);

    // Records on the file (readable by others) so far; it only grows.
    qint64 written() const { return written_.load(std::memory_order_acquire); }
    // Where the records of the segment that begins at firstRecord lie in the file.
    static qint64 recordsOffset(int segmentIndex, qint64 firstRecord);

    // Writes everything stored so far, with the disk's confirmation; returns when done.
    void flush();
    // Moves the capture to another file and goes on recording there; false with *error when it
    // could not be moved (recording then goes on where it was).
    bool moveTo(const QString& path, QString* error);
    QString path() const;

    // Once a write failed, nothing more is written; the file keeps what it had.
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    QString errorString() const;

private:
    struct Pending {
        qint64 firstRecord;
        capture_file::SegmentHeader header;
    };
    struct Request;

    void run();
    void writeStored(std::unique_lock<std::mutex>& lock);

    const qint64 chunkRecords_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    QString path_;
    QString error_;
    std::vector<Chunk> chunks_; // chunk k holds records k * chunkRecords_ on; null once written
    std::deque<Pending> segments_;
    qint64 stored_ = 0;
    qint64 flushRequested_ = 0;
    qint64 flushDone_ = 0;
    QString moveTarget_;
    bool moveRequested_ = false;
    bool moveOk_ = false;
    QString moveError_;
    bool stop_ = false;
    std::atomic<qint64> written_{0};
    std::atomic<bool> failed_{false};
    std::thread thread_;
};
