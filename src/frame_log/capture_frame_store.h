#pragma once

#include "capture_frame.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The frames of a capture read from another tool's file, 24 bytes each, in fixed-size chunks: growing
// never moves or copies stored frames, and the largest single allocation is one chunk. Filled on the
// reading thread, then handed whole to the window's model; nothing else is kept per frame.
class CaptureFrameStore {
public:
    static constexpr size_t kChunkFrames = 65536;

    size_t size() const { return size_; }
    // 0 <= index < size().
    const CaptureFrame& at(size_t index) const { return chunks_[index / kChunkFrames][index % kChunkFrames]; }

    // Appends frames[0..count-1]; throws std::bad_alloc, keeping the frames stored before, when
    // memory runs out.
    void append(const CaptureFrame* frames, size_t count);

    // Heap bytes held for the frames and the chunk index.
    size_t bytesAllocated() const;

private:
    std::vector<std::unique_ptr<CaptureFrame[]>> chunks_;
    size_t size_ = 0;
};
