// What every capture reader must do with any bytes: never crash, hang or read out of bounds; hand out
// only frames the record can hold; and read the same frames and summary however the file is split
// into pieces.
#pragma once

#include "capture_reader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace capture_fuzz {

inline void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

template <typename Make>
int readEveryWay(const uint8_t* data, size_t size, Make make)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<CaptureReader> whole = make();
    std::vector<CaptureFrame> frames;
    whole->read(bytes, frames);
    whole->finish(frames);

    const CaptureSummary& summary = whole->summary();
    check(summary.frames == static_cast<int64_t>(frames.size()));
    int64_t errors = 0;
    for (const CaptureFrame& f : frames) {
        check(f.bytes <= 8 && f.flags <= 0x0F);
        check(f.id <= (f.has(CaptureFrame::Extended) || f.has(CaptureFrame::Error) ? 0x1FFFFFFFU : 0x7FFU));
        if (f.has(CaptureFrame::Remote)) {
            for (uint8_t b : f.data)
                check(b == 0);
        }
        errors += f.has(CaptureFrame::Error) ? 1 : 0;
    }
    check(summary.errorFrames == errors);
    check(!summary.describe().empty());

    // Pieces of 1 to 17 bytes, as the first byte says.
    const size_t piece = size > 0 ? 1 + data[0] % 17 : 1;
    std::unique_ptr<CaptureReader> pieces = make();
    std::vector<CaptureFrame> again;
    for (size_t at = 0; at < size; at += piece)
        pieces->read(bytes.substr(at, piece), again);
    pieces->finish(again);
    check(frames == again);
    check(pieces->summary() == summary);
    return 0;
}

} // namespace capture_fuzz
