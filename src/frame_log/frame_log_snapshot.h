#pragma once

#include "frame_log_segment.h"
#include "travik.h"

#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <vector>

// The frames of the log up to a given count, sharing the log's chunks: taken on the GUI thread, it
// can be read on any thread while the log goes on growing, since a stored record never changes.
class FrameLogSnapshot {
public:
    static constexpr qint64 kChunkRecords = 65536;

    FrameLogSnapshot() = default;
    FrameLogSnapshot(std::vector<std::shared_ptr<const TCanFrame[]>> chunks, qint64 size,
                     std::vector<FrameLogSegment> segments = {})
        : chunks_(std::move(chunks)), segments_(std::move(segments)), size_(size)
    {
    }

    qint64 size() const { return size_; }
    // The segments that begin at or before the snapshot's last frame, in order.
    const std::vector<FrameLogSegment>& segments() const { return segments_; }

    const TCanFrame& at(qint64 index) const
    {
        return chunks_[static_cast<size_t>(index / kChunkRecords)][static_cast<size_t>(index % kChunkRecords)];
    }

    // The records from index on that lie one after the other in memory: *length of them, at least
    // one for index < size().
    const TCanFrame* run(qint64 index, qint64* length) const
    {
        const qint64 offset = index % kChunkRecords;
        *length = std::min(kChunkRecords - offset, size_ - index);
        return &at(index);
    }

private:
    std::vector<std::shared_ptr<const TCanFrame[]>> chunks_;
    std::vector<FrameLogSegment> segments_;
    qint64 size_ = 0;
};
