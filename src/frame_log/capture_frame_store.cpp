#include "capture_frame_store.h"

#include <algorithm>

void CaptureFrameStore::append(const CaptureFrame* frames, size_t count)
{
    while (count > 0) {
        const size_t offset = size_ % kChunkFrames;
        if (offset == 0 && size_ / kChunkFrames == chunks_.size()) {
            chunks_.reserve(chunks_.size() + 1);
            chunks_.push_back(std::make_unique_for_overwrite<CaptureFrame[]>(kChunkFrames));
        }
        const size_t n = std::min(count, kChunkFrames - offset);
        std::copy(frames, frames + n, &chunks_[size_ / kChunkFrames][offset]);
        size_ += n;
        frames += n;
        count -= n;
    }
}

size_t CaptureFrameStore::bytesAllocated() const
{
    return chunks_.size() * kChunkFrames * sizeof(CaptureFrame) +
           chunks_.capacity() * sizeof(std::unique_ptr<CaptureFrame[]>);
}
