#include "replay_schedule.h"

#include <algorithm>

namespace travik::replay {

ReplaySchedule::ReplaySchedule(std::size_t frameCount, FrameAt frameAt, ReplayOptions options)
    : frameCount_(frameCount), frameAt_(std::move(frameAt)), options_(std::move(options))
{
    if (options_.rows) {
        auto& rows = *options_.rows;
        rows.erase(std::remove_if(rows.begin(), rows.end(), [&](std::size_t row) { return row >= frameCount_; }),
                   rows.end());
    }
    done_ = rowsPerPass() == 0;
}

std::size_t ReplaySchedule::rowsPerPass() const
{
    return options_.rows ? options_.rows->size() : frameCount_;
}

std::size_t ReplaySchedule::rowAt(std::size_t index) const
{
    return options_.rows ? (*options_.rows)[index] : index;
}

bool ReplaySchedule::playable(const CaptureFrame& frame)
{
    if (options_.identifiers && !options_.identifiers->contains(frame.id))
        return false;
    if (frame.has(CaptureFrame::Error))
        ++skips_.errorFrames;
    else if (frame.has(CaptureFrame::Remote))
        ++skips_.remoteFrames;
    else if (frame.has(CaptureFrame::Extended) != options_.extendedConnection)
        ++skips_.otherType;
    else
        return true;
    return false;
}

int64_t ReplaySchedule::cut(int64_t gapUs) const
{
    gapUs = std::max<int64_t>(gapUs, 0);
    return options_.maxGapUs > 0 ? std::min(gapUs, options_.maxGapUs) : gapUs;
}

std::size_t ReplaySchedule::fill(send::TimedFrame* out, std::size_t max, std::size_t maxRows)
{
    std::size_t written = 0;
    std::size_t looked = 0;
    while (!done_ && written < max && looked < maxRows) {
        if (cursor_ == rowsPerPass()) {
            if (!options_.loop || !playedInPass_) {
                done_ = true;
                break;
            }
            if (!passGapUs_) {
                passGapUs_ = firstPassFrames_ > 1 ? cut(firstPassSpanUs_ / int64_t(firstPassFrames_ - 1))
                                                  : cut(kLonePassGapUs);
            }
            ++pass_;
            cursor_ = 0;
            playedInPass_ = false;
        }
        const CaptureFrame frame = frameAt_(rowAt(cursor_++));
        ++looked;
        if (!playable(frame))
            continue;
        if (!playedAny_)
            offsetUs_ = 0;
        else if (!playedInPass_)
            offsetUs_ += *passGapUs_;
        else
            offsetUs_ += cut(frame.time - lastTimeUs_);
        if (pass_ == 1) {
            if (playedAny_)
                firstPassSpanUs_ = offsetUs_;
            ++firstPassFrames_;
        }
        lastTimeUs_ = frame.time;
        playedAny_ = true;
        playedInPass_ = true;

        send::TimedFrame& timed = out[written++];
        timed = {};
        timed.offsetNs = options_.backToBack ? 0 : offsetUs_ * 1000;
        timed.frame.CobId = frame.id;
        timed.frame.NByte = std::min<uint8_t>(frame.bytes, 8);
        std::copy(frame.data, frame.data + timed.frame.NByte, timed.frame.Data);
    }
    if (cursor_ == rowsPerPass() && (!options_.loop || !playedInPass_))
        done_ = true;
    return written;
}

} // namespace travik::replay
