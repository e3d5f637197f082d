#pragma once

#include <QtGlobal>

#include <algorithm>
#include <vector>

// A stretch of the log that one connection delivered: it begins at a successful Init DLL, whose
// identifier type holds for its frames (the 17-byte record has no extended flag) and from which the
// adapter counts its time stamps, or at a change of identifier type by Set Boudrate, where the time
// stamps go on counting.
struct FrameLogSegment {
    // Index of the segment's first frame in the log.
    qint64 firstFrame = 0;
    bool extended = false;
    // Wall-clock time the segment began, in milliseconds since 1970-01-01 UTC.
    qint64 startedAtMs = 0;
    // False when the adapter went on counting from the segment before.
    bool timeRestarted = true;
};

// The segment that holds frame `index`: the last one beginning at or before it. Segments are in
// order of firstFrame; null when there is none.
inline const FrameLogSegment* segmentOf(const std::vector<FrameLogSegment>& segments, qint64 index)
{
    const auto after = std::upper_bound(segments.begin(), segments.end(), index,
                                        [](qint64 i, const FrameLogSegment& s) { return i < s.firstFrame; });
    return after == segments.begin() ? nullptr : &*(after - 1);
}
