#pragma once

#include "travik.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace travik::send {

// A frame due at an offset from the start of a stream (a capture being replayed).
struct TimedFrame {
    int64_t offsetNs = 0;
    TCanFrame frame{};
};

// How a stream plays.
struct StreamOptions {
    // Frames held at most: the caller feeds more as they go out, so memory stays bounded however
    // long the stream.
    std::size_t capacity = 4096;
    // Stream time per real time: 2 plays twice as fast. Must be above 0.
    double speed = 1.0;
    // A frame this much behind its deadline counts as late; the stream's clock then moves on by the
    // delay, so later frames keep their spacing instead of following in a burst.
    int64_t lateAfterNs = 1'000'000;
    // Every frame due as soon as the one before has gone, whatever its offset: the engine reads the
    // status after each and, when the adapter refused one, holds the next back (backOff). Nothing
    // counts as late.
    bool backToBack = false;
};

// One-shot frames at offsets, played against absolute deadlines: offset 0 is due when the stream
// begins, and each offset divided by the speed after it. Pausing freezes the stream's position;
// resuming and a new speed carry on from it. No clock and no thread of its own.
class FrameStream {
public:
    struct Take {
        TCanFrame frame{};
        bool late = false;
    };

    explicit FrameStream(const StreamOptions& options = {});

    void begin(int64_t nowNs);
    // Queues frames in offset order (a frame whose offset is below its predecessor's is due at
    // once); returns how many fitted. The rest are for a later call.
    std::size_t feed(const TimedFrame* frames, std::size_t count);
    std::size_t space() const { return capacity_ - frames_.size(); }
    std::size_t pending() const { return frames_.size(); }

    void pause(int64_t nowNs);
    void resume(int64_t nowNs);
    bool isPaused() const { return paused_; }
    // False (and no change) for a speed that is not above 0.
    bool setSpeed(double speed, int64_t nowNs);

    // When the next frame is due; nothing while paused or empty.
    std::optional<int64_t> nextDue() const;
    std::optional<Take> takeDue(int64_t nowNs);
    // The next frame waits until untilNs, and those after it keep their spacing from it.
    void backOff(int64_t untilNs);
    bool isBackToBack() const { return backToBack_; }

private:
    // The stream offset reached at nowNs.
    int64_t positionAt(int64_t nowNs) const;
    int64_t deadlineOf(int64_t offsetNs) const;

    std::size_t capacity_;
    double speed_;
    int64_t lateAfterNs_;
    bool backToBack_;
    std::deque<TimedFrame> frames_;
    // Real time originNs_ plays stream offset originOffsetNs_.
    int64_t originNs_ = 0;
    int64_t originOffsetNs_ = 0;
    bool paused_ = false;
    int64_t lastOffsetNs_ = 0;
};

} // namespace travik::send
