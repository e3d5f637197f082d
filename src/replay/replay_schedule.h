#pragma once

#include "capture_frame.h"
#include "frame_stream.h"
#include "replay_options.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace travik::replay {

// Frames in a capture the adapter cannot send as they were captured; the schedule passes over them.
struct ReplaySkips {
    uint64_t errorFrames = 0;
    // The adapter's frame record has no remote flag: sent, they would be data frames.
    uint64_t remoteFrames = 0;
    // Extended on a standard connection or standard on an extended one.
    uint64_t otherType = 0;

    uint64_t total() const { return errorFrames + remoteFrames + otherType; }
};

// Turns a capture's frames into the send engine's timed frames, a bounded number at a time, so a
// capture of any length is played without a copy of it. Offsets are capture time: the stream's speed
// scales them. The first frame played is due at offset 0, each one after at the pause before it in the
// capture (a clock stepping back counts as no pause), a pause above maxGapUs cut to maxGapUs. A new
// pass follows the last frame of the one before after the mean pause between the frames of the first
// pass (1 ms when it played one frame only), cut the same way. Pure: no clock, no thread.
class ReplaySchedule {
public:
    using FrameAt = std::function<CaptureFrame(std::size_t row)>;

    static constexpr int64_t kLonePassGapUs = 1000;

    ReplaySchedule(std::size_t frameCount, FrameAt frameAt, ReplayOptions options);

    // Writes up to max frames to out and returns how many; looks at no more than maxRows rows while
    // doing so, so a long run of frames out of scope never holds the caller up. 0 with done() true at
    // the end (never while looping, unless a pass played nothing).
    std::size_t fill(send::TimedFrame* out, std::size_t max, std::size_t maxRows = 65536);
    bool done() const { return done_; }

    // 1 for the first pass.
    uint64_t pass() const { return pass_; }
    // Rows of the present pass looked at, of rowsPerPass().
    std::size_t rowsDone() const { return cursor_; }
    std::size_t rowsPerPass() const;
    const ReplaySkips& skips() const { return skips_; }

private:
    std::size_t rowAt(std::size_t index) const;
    // Whether the frame can go out, counting it in skips_ when not.
    bool playable(const CaptureFrame& frame);
    int64_t cut(int64_t gapUs) const;

    std::size_t frameCount_;
    FrameAt frameAt_;
    ReplayOptions options_;

    uint64_t pass_ = 1;
    std::size_t cursor_ = 0;
    bool done_ = false;
    ReplaySkips skips_;

    // The capture time of the last frame played and its offset in the stream.
    bool playedInPass_ = false;
    bool playedAny_ = false;
    int64_t lastTimeUs_ = 0;
    int64_t offsetUs_ = 0;
    // The first pass's frames and the stream time they took, for the pause between passes.
    uint64_t firstPassFrames_ = 0;
    int64_t firstPassSpanUs_ = 0;
    std::optional<int64_t> passGapUs_;
};

} // namespace travik::replay
