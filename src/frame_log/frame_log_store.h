#pragma once

#include "frame_log_snapshot.h"
#include "travik.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

// Every frame the log has received, as the 17-byte records the library delivered, in fixed-size
// chunks: appending never moves stored records, and the largest single allocation is one chunk.
// A stored record never changes, so a snapshot can be read on another thread while appends go on.
class FrameLogStore {
public:
    static constexpr qint64 kChunkRecords = FrameLogSnapshot::kChunkRecords;

    using Chunk = std::shared_ptr<TCanFrame[]>;
    // Returns a new chunk of kChunkRecords records, or throws std::bad_alloc.
    using ChunkAllocator = std::function<Chunk()>;

    FrameLogStore();

    qint64 size() const { return size_; }

    // Makes room for `count` more records; throws std::bad_alloc and leaves the store as it was
    // when memory runs out. After it, append() of up to `count` records allocates nothing.
    void reserveMore(qint64 count);
    // Copies frames[0..count-1] to the end.
    void append(const TCanFrame* frames, qint64 count);

    // The record at index (0 <= index < size()).
    const TCanFrame& at(qint64 index) const
    {
        return chunks_[static_cast<size_t>(index / kChunkRecords)][static_cast<size_t>(index % kChunkRecords)];
    }

    // Begins a segment at the next record. A segment that has no record yet is replaced.
    void beginSegment(const FrameLogSegment& segment);
    // In order of their first record; empty until the first beginSegment().
    const std::vector<FrameLogSegment>& segments() const { return segments_; }

    // The records stored so far; it shares the chunks, it copies no record.
    FrameLogSnapshot snapshot() const;

    // Bytes this store holds on the heap: the chunks and the chunk index.
    qint64 bytesAllocated() const;

    // Replaces how chunks are allocated, so that running out of memory can be tried.
    void setChunkAllocator(ChunkAllocator allocator);

private:
    std::vector<Chunk> chunks_;
    std::vector<FrameLogSegment> segments_;
    ChunkAllocator allocate_;
    qint64 size_ = 0;
};
