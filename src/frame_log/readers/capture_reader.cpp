#include "capture_reader.h"

void CaptureReader::noteNotUnderstood(const CapturePlace& place, std::string_view text)
{
    if (summary_.notUnderstood++ == 0) {
        summary_.firstNotUnderstood = place;
        summary_.firstNotUnderstoodText = CaptureSummary::shortened(text);
    }
}

void CaptureReader::noteFdFrame(const CapturePlace& place)
{
    if (summary_.fdFrames++ == 0)
        summary_.firstFdFrame = place;
}

void CaptureReader::noteSkipped(std::string_view kind, const CapturePlace& place)
{
    for (CaptureSkipped& s : summary_.skipped) {
        if (s.kind == kind) {
            ++s.count;
            return;
        }
    }
    summary_.skipped.push_back({std::string(kind), 1, place});
}
