#include "frame_log_store.h"

#include <algorithm>
#include <cstring>

FrameLogStore::FrameLogStore()
    // Uninitialised: pages are touched as records arrive.
    : allocate_([] { return Chunk(new TCanFrame[kChunkRecords]); })
{
}

void FrameLogStore::reserveMore(qint64 count)
{
    if (count <= 0)
        return;
    const qint64 neededChunks = (size_ + count + kChunkRecords - 1) / kChunkRecords;
    const auto needed = static_cast<size_t>(neededChunks);
    if (needed <= chunks_.size())
        return;
    // Grow the index first: a failure then leaves no half-added chunk behind.
    if (needed > chunks_.capacity())
        chunks_.reserve(std::max(needed, chunks_.capacity() * 2));
    std::vector<Chunk> added;
    added.reserve(needed - chunks_.size());
    while (chunks_.size() + added.size() < needed)
        added.push_back(allocate_());
    for (Chunk& chunk : added)
        chunks_.push_back(std::move(chunk));
}

void FrameLogStore::append(const TCanFrame* frames, qint64 count)
{
    if (count <= 0)
        return;
    reserveMore(count);
    qint64 copied = 0;
    while (copied < count) {
        const qint64 offset = size_ % kChunkRecords;
        const qint64 run = std::min(count - copied, kChunkRecords - offset);
        TCanFrame* target = &chunks_[static_cast<size_t>(size_ / kChunkRecords)][static_cast<size_t>(offset)];
        std::memcpy(target, frames + copied, static_cast<size_t>(run) * sizeof(TCanFrame));
        copied += run;
        size_ += run;
    }
}

void FrameLogStore::beginSegment(const FrameLogSegment& segment)
{
    if (!segments_.empty() && segments_.back().firstFrame == size_)
        segments_.pop_back();
    segments_.push_back(segment);
    segments_.back().firstFrame = size_;
}

FrameLogSnapshot FrameLogStore::snapshot() const
{
    const auto used = static_cast<size_t>((size_ + kChunkRecords - 1) / kChunkRecords);
    // A segment that has no record yet is not part of what was logged.
    std::vector<FrameLogSegment> segments = segments_;
    if (!segments.empty() && segments.back().firstFrame == size_)
        segments.pop_back();
    return FrameLogSnapshot({chunks_.begin(), chunks_.begin() + static_cast<std::ptrdiff_t>(used)}, size_,
                            std::move(segments));
}

qint64 FrameLogStore::bytesAllocated() const
{
    const auto chunkBytes = static_cast<qint64>(chunks_.size()) * kChunkRecords * static_cast<qint64>(sizeof(TCanFrame));
    const auto indexBytes = static_cast<qint64>(chunks_.capacity() * sizeof(Chunk));
    return chunkBytes + indexBytes;
}

void FrameLogStore::setChunkAllocator(ChunkAllocator allocator)
{
    allocate_ = std::move(allocator);
}
