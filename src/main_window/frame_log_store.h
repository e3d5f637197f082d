#pragma once

#include "travik.h"

#include <QtGlobal>

#include <memory>
#include <vector>

// Every frame the log has received, as the 17-byte records the library delivered, in fixed-size
// chunks: appending never moves stored records, and the largest single allocation is one chunk.
class FrameLogStore {
public:
    static constexpr qint64 kChunkRecords = 65536;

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

    // Bytes this store holds on the heap: the chunks and the chunk index.
    qint64 bytesAllocated() const;

private:
    using Chunk = std::unique_ptr<TCanFrame[]>;

    std::vector<Chunk> chunks_;
    qint64 size_ = 0;
};
