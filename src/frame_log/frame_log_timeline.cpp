#include "frame_log_timeline.h"

#include <algorithm>

namespace {

constexpr uint32_t kLargestStandardId = 0x7FF;
constexpr qint64 kTicksPerMillisecond = 10;
constexpr qint64 kStampRange = qint64(1) << 32;

} // namespace

FrameLogTimeline::FrameLogTimeline(const std::vector<FrameLogSegment>& segments) : segments_(segments) {}

FrameLogTimeline::Place FrameLogTimeline::next(qint64 index, const TCanFrame& frame)
{
    while (nextSegment_ < segments_.size() && segments_[nextSegment_].firstFrame <= index)
        begin(segments_[nextSegment_++]);
    if (counting_ && frame.Time < lastStamp_)
        ++wraps_;
    counting_ = true;
    lastStamp_ = frame.Time;
    const qint64 time = base_ + wraps_ * kStampRange + frame.Time;
    end_ = std::max(end_, time);
    return {static_cast<uint64_t>(time), extended_ || frame.CobId > kLargestStandardId};
}

void FrameLogTimeline::begin(const FrameLogSegment& segment)
{
    extended_ = segment.extended;
    if (!segment.timeRestarted)
        return;
    const qint64 sinceFirst = (segment.startedAtMs - segments_.front().startedAtMs) * kTicksPerMillisecond;
    base_ = std::max(end_, sinceFirst);
    wraps_ = 0;
    counting_ = false;
}
