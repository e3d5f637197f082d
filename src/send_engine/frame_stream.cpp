#include "frame_stream.h"

#include <algorithm>
#include <cmath>

namespace travik::send {

FrameStream::FrameStream(const StreamOptions& options)
    : capacity_(std::max<std::size_t>(options.capacity, 1)), speed_(options.speed > 0 ? options.speed : 1.0),
      lateAfterNs_(std::max<int64_t>(options.lateAfterNs, 0)), backToBack_(options.backToBack)
{
}

void FrameStream::begin(int64_t nowNs)
{
    originNs_ = nowNs;
    originOffsetNs_ = 0;
    paused_ = false;
}

std::size_t FrameStream::feed(const TimedFrame* frames, std::size_t count)
{
    const std::size_t taken = std::min(count, space());
    for (std::size_t i = 0; i < taken; ++i) {
        TimedFrame frame = frames[i];
        if (backToBack_)
            frame.offsetNs = 0;
        frame.offsetNs = std::max(frame.offsetNs, lastOffsetNs_);
        lastOffsetNs_ = frame.offsetNs;
        frames_.push_back(frame);
    }
    return taken;
}

void FrameStream::pause(int64_t nowNs)
{
    if (paused_)
        return;
    originOffsetNs_ = positionAt(nowNs);
    originNs_ = nowNs;
    paused_ = true;
}

void FrameStream::resume(int64_t nowNs)
{
    if (!paused_)
        return;
    originNs_ = nowNs;
    paused_ = false;
}

bool FrameStream::setSpeed(double speed, int64_t nowNs)
{
    if (!(speed > 0))
        return false;
    if (!paused_) {
        originOffsetNs_ = positionAt(nowNs);
        originNs_ = nowNs;
    }
    speed_ = speed;
    return true;
}

std::optional<int64_t> FrameStream::nextDue() const
{
    if (paused_ || frames_.empty())
        return std::nullopt;
    return deadlineOf(frames_.front().offsetNs);
}

std::optional<FrameStream::Take> FrameStream::takeDue(int64_t nowNs)
{
    const std::optional<int64_t> due = nextDue();
    if (!due || *due > nowNs)
        return std::nullopt;
    Take take{frames_.front().frame, !backToBack_ && nowNs - *due > lateAfterNs_};
    frames_.pop_front();
    if (take.late)
        originNs_ += nowNs - *due;
    return take;
}

void FrameStream::backOff(int64_t untilNs)
{
    if (paused_)
        return;
    originOffsetNs_ = frames_.empty() ? lastOffsetNs_ : frames_.front().offsetNs;
    originNs_ = untilNs;
}

int64_t FrameStream::positionAt(int64_t nowNs) const
{
    if (paused_)
        return originOffsetNs_;
    return originOffsetNs_ + std::llround(double(nowNs - originNs_) * speed_);
}

int64_t FrameStream::deadlineOf(int64_t offsetNs) const
{
    return originNs_ + std::llround(double(offsetNs - originOffsetNs_) / speed_);
}

} // namespace travik::send
