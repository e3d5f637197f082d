#pragma once

#include "capture_frame.h"
#include "capture_summary.h"

#include <string_view>
#include <vector>

// Reads one capture format. The caller hands it the file in pieces of any size, in order, each
// starting where the one before ended (a piece may end inside a line or an object), then calls
// finish() once. The reader never touches the file system and keeps only a bounded state between
// pieces, so a caller can read a file of any size with a progress bar and stop between two pieces.
// Nothing a file holds makes a reader crash, hang or grow without bound: what it does not
// understand is counted in its summary.
class CaptureReader {
public:
    virtual ~CaptureReader() = default;

    // Reads the next piece, appending the frames it completes to out.
    virtual void read(std::string_view piece, std::vector<CaptureFrame>& out) = 0;
    // The file has ended: reads what the last piece left open.
    virtual void finish(std::vector<CaptureFrame>& out) = 0;

    const CaptureSummary& summary() const { return summary_; }

protected:
    void add(std::vector<CaptureFrame>& out, const CaptureFrame& frame)
    {
        out.push_back(frame);
        ++summary_.frames;
        if (frame.has(CaptureFrame::Error))
            ++summary_.errorFrames;
    }
    void noteNotUnderstood(const CapturePlace& place, std::string_view text);
    void noteFdFrame(const CapturePlace& place);
    // kind: a plural noun that names what was skipped.
    void noteSkipped(std::string_view kind, const CapturePlace& place);

    CaptureSummary summary_;
};
