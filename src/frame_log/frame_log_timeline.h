#pragma once

#include "frame_log_segment.h"
#include "travik.h"

#include <QtGlobal>

#include <cstdint>
#include <vector>

// The time and identifier type a file gives each logged frame, across the segments of the log.
//
// The record's 32-bit stamp counts 100 us from the adapter's open and wraps after about 5 days; each
// Init DLL starts it again. Frames are walked in order: within a segment a stamp below the one
// before is a wrap, so the time only grows. A segment that restarted the count begins at its
// wall-clock start less the first segment's, or at the latest time written so far if that is
// later (a clock set back, or an Init sooner than the last frame's stamp); one that went on
// counting (Set Boudrate) keeps the clock of the segment before. Frames before the first segment
// count from 0. The type is the segment's, and an identifier above 0x7FF is always extended.
class FrameLogTimeline {
public:
    struct Place {
        // 100 us units from the start of the log.
        uint64_t time = 0;
        bool extended = false;
    };

    explicit FrameLogTimeline(const std::vector<FrameLogSegment>& segments);

    // The place of frame `index`; frames are given in order from 0.
    Place next(qint64 index, const TCanFrame& frame);

private:
    void begin(const FrameLogSegment& segment);

    const std::vector<FrameLogSegment>& segments_;
    size_t nextSegment_ = 0;
    bool extended_ = false;
    // The time the current count of the adapter's stamps started at.
    qint64 base_ = 0;
    // The stamp of the frame before, and the wraps since the count started.
    uint32_t lastStamp_ = 0;
    qint64 wraps_ = 0;
    bool counting_ = false;
    // The latest time given so far.
    qint64 end_ = 0;
};
