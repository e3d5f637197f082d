#pragma once

#include "capture_file_reader.h"
#include "capture_recorder.h"
#include "frame_log_snapshot.h"
#include "travik.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

// Every frame the log has received, as the 17-byte records the library delivered, in fixed-size
// chunks: appending never moves stored records, and the largest single allocation is one chunk.
// A stored record never changes, so a snapshot can be read on another thread while appends go on.
//
// While recording, the records also go to a capture file (capture_recorder.h); once a chunk is on
// disk and more than kRecentChunks chunks behind the newest, the store lets go of it and reads its
// records back from the file when asked, so its memory stays bounded however long the capture.
class FrameLogStore {
public:
    static constexpr qint64 kChunkRecords = FrameLogSnapshot::kChunkRecords;
    static constexpr qint64 kRecentChunks = 2;

    using Chunk = std::shared_ptr<TCanFrame[]>;
    // Returns a new chunk of kChunkRecords records, or throws std::bad_alloc.
    using ChunkAllocator = std::function<Chunk()>;

    FrameLogStore();
    // Finishes the capture file: what is left is written and it is marked complete.
    ~FrameLogStore();
    FrameLogStore(const FrameLogStore&) = delete;
    FrameLogStore& operator=(const FrameLogStore&) = delete;

    qint64 size() const { return size_; }

    // Makes room for `count` more records; throws std::bad_alloc and leaves the store as it was
    // when memory runs out. After it, append() of up to `count` records allocates nothing.
    void reserveMore(qint64 count);
    // Copies frames[0..count-1] to the end.
    void append(const TCanFrame* frames, qint64 count);

    // The record at index (0 <= index < size()); a zero record when the capture file cannot give it.
    TCanFrame at(qint64 index) const;

    // Begins a segment at the next record. A segment that has no record yet is replaced.
    void beginSegment(const FrameLogSegment& segment);
    // In order of their first record; empty until the first beginSegment().
    const std::vector<FrameLogSegment>& segments() const { return segments_; }

    // The records stored so far; it shares the chunks, it copies no record.
    FrameLogSnapshot snapshot() const;

    // Records every record, those stored so far and all to come, to a capture file at path, made
    // when the first record is stored. Only once per store.
    void recordTo(const QString& path);
    bool isRecording() const { return recorder_ != nullptr; }
    QString recordingPath() const;
    // Moves the capture file; false with *error when it stays where it was.
    bool moveRecording(const QString& path, QString* error);
    // Once writing the file failed, records stay in memory from there on.
    bool recordingFailed() const;
    QString recordingError() const;
    // Records on the file so far.
    qint64 recordsOnDisk() const;
    // Waits until every record stored so far is on the file.
    void flushRecording();

    // Fills an empty store from a capture file, read-only: its records stay on disk. Returns false
    // when the file is not a capture; *problem says what was wrong or left out (empty when whole).
    bool openCapture(const QString& path, QString* problem);
    bool isReadOnly() const { return readOnly_; }

    // Bytes this store holds on the heap: the chunks in memory and the chunk index.
    qint64 bytesAllocated() const;

    // Replaces how chunks are allocated, so that running out of memory can be tried.
    void setChunkAllocator(ChunkAllocator allocator);

private:
    void evictWritten();
    std::vector<CaptureFileReader::Run> runs() const;
    QString filePath() const;
    CaptureFileReader& fileReader() const;

    std::vector<Chunk> chunks_;
    std::vector<FrameLogSegment> segments_;
    ChunkAllocator allocate_;
    qint64 size_ = 0;
    std::unique_ptr<CaptureRecorder> recorder_;
    // Chunks below this index are no longer in memory.
    qint64 evicted_ = 0;
    bool readOnly_ = false;
    QString openedPath_;
    std::vector<CaptureFileReader::Run> openedRuns_;
    mutable std::unique_ptr<CaptureFileReader> reader_;
};
